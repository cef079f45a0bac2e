/*
 * Hands a MailMessage to the system's mail program so the operator can edit and send it. On
 * Windows SystemMailer::compose goes through Simple MAPI's MAPISendMail with the compose dialog;
 * elsewhere it opens the mailto: URL built by mailtoUrl through QDesktopServices. The mailto: form
 * carries only the recipients' addresses, not their display names. Each failure returns false and
 * puts an Italian reason in the optional error string.
 */
#include "platform/ui/Mail.h"

#include <QDesktopServices>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, whose types it uses.
#include <mapi.h>

#include <vector>
#endif

namespace platform {

QUrl mailtoUrl(const MailMessage& message) {
  QStringList addresses;
  for (const MailRecipient& r : message.to) addresses << r.address;
  QByteArray url = "mailto:" + QUrl::toPercentEncoding(addresses.join(','), "@,");
  url += "?subject=" + QUrl::toPercentEncoding(message.subject);
  url += "&body=" + QUrl::toPercentEncoding(message.bodyText());
  // The bytes are already percent-encoded, so they are parsed as they stand rather than encoded
  // again.
  return QUrl::fromEncoded(url, QUrl::StrictMode);
}

#ifdef Q_OS_WIN
namespace {
// Simple MAPI speaks the ANSI code page of the system.
QByteArray ansi(const QString& text) {
  return text.toLocal8Bit();
}

bool composeWithMapi(const MailMessage& message, QString* error) {
  // The library is loaded for each call and freed once MAPISendMail returns.
  HMODULE mapi = LoadLibraryW(L"MAPI32.DLL");
  if (!mapi) {
    if (error)
      *error = QStringLiteral("Nessun programma di posta elettronica installato (MAPI32.DLL non trovata).");
    return false;
  }
  auto send = reinterpret_cast<LPMAPISENDMAIL>(reinterpret_cast<void*>(GetProcAddress(mapi, "MAPISendMail")));
  if (!send) {
    FreeLibrary(mapi);
    if (error)
      *error =
          QStringLiteral("Il programma di posta elettronica non offre l'invio di messaggi (MAPISendMail).");
    return false;
  }
  const QByteArray subject = ansi(message.subject);
  const QByteArray body = ansi(message.bodyText());
  // The converted strings live in these vectors until after the send, because MapiRecipDesc only
  // points into their data.
  std::vector<QByteArray> names, addresses;
  for (const MailRecipient& r : message.to) {
    names.push_back(ansi(r.name));
    // The "SMTP:" prefix gives MAPI the address type along with the address.
    addresses.push_back("SMTP:" + ansi(r.address));
  }
  std::vector<MapiRecipDesc> recipients(message.to.size());
  for (size_t i = 0; i < recipients.size(); ++i) {
    recipients[i] = {};
    recipients[i].ulRecipClass = MAPI_TO;
    recipients[i].lpszName = const_cast<char*>(names[i].constData());
    recipients[i].lpszAddress = const_cast<char*>(addresses[i].constData());
  }
  MapiMessage m{};
  m.lpszSubject = const_cast<char*>(subject.constData());
  m.lpszNoteText = const_cast<char*>(body.constData());
  m.nRecipCount = ULONG(recipients.size());
  // With no recipients a null array goes with a count of zero.
  m.lpRecips = recipients.empty() ? nullptr : recipients.data();
  // MAPI_DIALOG opens the compose window instead of sending at once, and MAPI_LOGON_UI lets the
  // mail program ask for a logon.
  const ULONG result = send(0, 0, &m, MAPI_DIALOG | MAPI_LOGON_UI, 0);
  FreeLibrary(mapi);
  // When the operator closes the window without sending, MAPI reports a user abort, which Mailer's
  // contract does not count as a failure.
  if (result == SUCCESS_SUCCESS || result == MAPI_USER_ABORT) return true;
  if (error)
    *error =
        QStringLiteral("Il programma di posta elettronica non ha accettato il messaggio (codice MAPI %1).")
            .arg(result);
  return false;
}
}  // namespace
#endif

bool SystemMailer::compose(const MailMessage& message, QString* error) {
#ifdef Q_OS_WIN
  return composeWithMapi(message, error);
#else
  // openUrl returns false when no program handles mailto: links.
  if (QDesktopServices::openUrl(mailtoUrl(message))) return true;
  if (error) *error = QStringLiteral("Nessun programma di posta elettronica è configurato sul sistema.");
  return false;
#endif
}

}  // namespace platform
