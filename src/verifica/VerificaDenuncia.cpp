#include "verifica/VerificaDenuncia.h"

#include <QHash>

#include "data/Datamodule.h"
#include "data/RecordsIO.h"
#include "platform/Statement.h"

namespace verifica {

std::optional<EsitoVerifica> verificaDenuncia(Tdm& dm, int idDenuncia) {
  platform::Statement d =
      dm.Database1.prepare(QStringLiteral("SELECT * FROM DENUNCE WHERE ID_DENUNCIA = :den"));
  d.bind(QStringLiteral("den"), idDenuncia);
  if (!d.step()) return std::nullopt;
  data::StatementReader denunciaRow(d);
  transmission::Fornitura fornitura;
  fornitura.denuncia = data::readDenuncia(denunciaRow);
  fornitura.ente = dm.config.ente;
  fornitura.today = dm.today();

  QHash<int, data::Comune> comuni;
  platform::Statement c =
      dm.Database1.prepare(QStringLiteral("SELECT CODICE, NOME, PROV, CAP, ID FROM COMUNI"));
  while (c.step())
    comuni.insert(int(c.columnInt(4)),
                  {c.columnText(0), c.columnText(1), c.columnText(2), c.columnText(3), int(c.columnInt(4))});

  VerificaInvio verifica(fornitura);
  platform::Statement st = dm.Database1.prepare(QStringLiteral(
      "SELECT R.*, P.ID_RICHIEDENTE AS P_ID, P.TIPO_RICHIEDENTE, P.PERS_CF, P.PERS_COGNOME, P.PERS_NOME, "
      "P.PERS_SESSO, P.PERS_DNASCITA, P.PERS_CNASCITA, P.PERS_PNASCITA, P.AZ_DENOMINAZIONE, P.AZ_COMUNE, "
      "P.AZ_PROVINCIA, P.ID_COMUNE, P.ID_COMUNE_AZ FROM RICHIESTE R LEFT JOIN RICHIEDENTI P "
      "ON P.ID_RICHIEDENTE = R.ID_RICHIEDENTE WHERE R.ID_DENUNCIA = :den ORDER BY R.ID_DENUNCIA, "
      "R.ID_RICHIESTA"));
  st.bind(QStringLiteral("den"), idDenuncia);
  data::StatementReader row(st);
  transmission::DettaglioInput input;
  input.serviceCode = fornitura.denuncia.TIPO;
  while (st.step()) {
    row.read(input.richiesta);
    if (row.isNull("P_ID")) {
      input.richiedente.reset();
    } else {
      if (!input.richiedente) input.richiedente.emplace();
      row.read(*input.richiedente);
    }
    transmission::visitComuni(input.comuni, input.richiesta, input.richiedente,
                              [&comuni](std::optional<data::Comune>& slot, int id) {
                                const auto it = id > 0 ? comuni.constFind(id) : comuni.constEnd();
                                if (it == comuni.constEnd())
                                  slot.reset();
                                else if (!slot || slot->ID != id)
                                  slot = *it;
                              });
    verifica.aggiungi(input);
  }
  return verifica.esito();
}

}  // namespace verifica
