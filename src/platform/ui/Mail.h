#pragma once
// Composing an e-mail in the operator's own mail program: the message is handed over and
// the program's compose window opens, where the operator edits and sends it. On Windows
// this is Simple MAPI (MAPI32.DLL, loaded when needed); elsewhere a mailto: link opened by
// the desktop, which carries the address, the subject and the body.

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace platform {

struct MailRecipient {
  QString name;     // display name
  QString address;  // e-mail address
  bool operator==(const MailRecipient&) const = default;
};

struct MailMessage {
  QString subject;
  QList<MailRecipient> to;
  QStringList body;  // one entry per line
  bool operator==(const MailMessage&) const = default;
  QString bodyText() const { return body.join(QStringLiteral("\r\n")); }
};

class Mailer {
 public:
  virtual ~Mailer() = default;
  // Opens the compose window with the message. False when no mail program took it; then
  // `error` says why, in Italian. An operator who closes the window without sending is no
  // failure.
  virtual bool compose(const MailMessage& message, QString* error) = 0;
};

// The mail program of the system.
class SystemMailer : public Mailer {
 public:
  bool compose(const MailMessage& message, QString* error) override;
};

// The mailto: link of a message: the addresses of the recipients, subject and body
// percent-encoded (UTF-8), lines ended by CR LF.
QUrl mailtoUrl(const MailMessage& message);

}  // namespace platform
