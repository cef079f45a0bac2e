/*
 * Builds the support e-mail. The subject and body carry the Ente's name, the edition and the
 * version; a responsible line is added only when one is set; a blank line and a placeholder for
 * comments follow. A blank name gives no message.
 */
#include "app/Support.h"

#include "app/AppState.h"

namespace app {

std::optional<platform::MailMessage> supportMessage(const data::EnteConfig& ente) {
  // Blanks are trimmed only for this test; the name itself is used as stored.
  if (ente.DENOMINAZIONE.trimmed().isEmpty()) return std::nullopt;
  platform::MailMessage m;
  m.subject = QStringLiteral("Messaggio da :") + ente.DENOMINAZIONE;
  m.to = {{QStringLiteral("Assistenza Quorvi"), kSupportAddress}};
  m.body << QStringLiteral("Prodotto: VELARO%1").arg(kEditionYear)
         << QStringLiteral("Versione: %1").arg(kVersion) << QStringLiteral("Cliente: ") + ente.DENOMINAZIONE;
  if (!ente.RESPONSABILE.isEmpty()) m.body << QStringLiteral("Responsabile: ") + ente.RESPONSABILE;
  m.body << QString() << QStringLiteral("Inserire qui i Vostri commenti .......");
  return m;
}

}  // namespace app
