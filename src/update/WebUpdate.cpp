/*
 * Checks the server for a newer release and, when allowed, downloads, verifies and starts its
 * setup, all asynchronously on Qt's event loop. checkUpdate fetches the release file, infoFinished
 * classifies the reply and parses it, and for a newer version either reports it or, after an
 * optional question, calls startDownload. consume streams the setup into a .part file while
 * hashing it, downloadFinished checks size and SHA-256 before renaming, and install starts it and
 * ends the program. Outcomes pass through stop, which clears running_ and emits finished; most
 * emits are followed by a QPointer check, since a slot may delete this object.
 */
#include "update/WebUpdate.h"

#include <QAuthenticator>
#include <QCoreApplication>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include "platform/Operator.h"

namespace update {

namespace {
const QString kTitle = QStringLiteral("Aggiornamento automatico");

int httpStatus(const QNetworkReply* reply) {
  // 0 when there was no HTTP answer, e.g. a failed connection, so the status 400 tests below tell
  // server answers from network errors.
  return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}
}  // namespace

QString defaultServer() {
  return QStringLiteral("http://aggiornamenti.vantrel.it");
}

QUrl releaseInfoUrl(const QString& server) {
  // A blank setting falls back to the default server; trailing slashes are removed so the path
  // does not get a double slash.
  QString base = server.trimmed().isEmpty() ? defaultServer() : server.trimmed();
  while (base.endsWith('/')) base.chop(1);
  return QUrl(base + QStringLiteral("/swupdates/velaro/release.inf"), QUrl::StrictMode);
}

bool SystemInstaller::runSetup(const QString& path, const QStringList& arguments) {
  // Starts the setup as an independent process that outlives this program.
  return QProcess::startDetached(path, arguments);
}

void SystemInstaller::endProgram() {
  // From inside the dialog's own loop: every loop ends, and main() closes the archive and
  // writes the configuration as at any other end.
  QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
}

WebUpdate::WebUpdate(platform::Operator& op, QObject* parent)
    : QObject(parent), op_(op), net_(new QNetworkAccessManager(this)) {
  // Registering the enum lets aborted(AbortReason) travel over queued connections.
  qRegisterMetaType<update::AbortReason>();
  QNetworkProxyFactory::setUseSystemConfiguration(true);
  connect(net_, &QNetworkAccessManager::authenticationRequired, this,
          [this](QNetworkReply*, QAuthenticator* auth) {
            // Left unanswered the request fails, which tells the operator that a password is asked.
            if (userName.isEmpty() || authTried_) return;
            authTried_ = true;
            auth->setUser(userName);
            auth->setPassword(password);
          });
}

WebUpdate::~WebUpdate() {
  // Closing the dialog mid-way stops the transfer without raising anything.
  if (reply_) {
    // Disconnecting first keeps abort from running infoFinished or downloadFinished on an object
    // being destroyed.
    reply_->disconnect(this);
    reply_->abort();
  }
  discardDownload();
}

QNetworkReply* WebUpdate::get(const QUrl& url) {
  QNetworkRequest request(url);
  // Redirects are followed only when they do not go from https to http.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  // The transfer is aborted when no data moves for stallTimeout.
  request.setTransferTimeout(int(stallTimeout.count()));
  request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("VELARO/%1").arg(currentVersion));
  return net_->get(request);
}

void WebUpdate::checkUpdate() {
  // A second call while a check runs is ignored.
  if (running_) return;
  running_ = true;
  authTried_ = false;
  tooLong_ = false;
  writeFailed_ = false;
  info_.clear();
  release_ = {};
  lastError_.clear();
  target_.clear();
  if (!tempFolder_.isEmpty()) QDir().rmdir(tempFolder_);  // left by a release declined earlier
  tempFolder_.clear();
  const QString scheme = infoFileUrl.scheme().toLower();
  if (!infoFileUrl.isValid() || infoFileUrl.host().isEmpty() || (scheme != "http" && scheme != "https")) {
    // The outcome always comes after this call has returned, as for a real connection.
    QTimer::singleShot(0, this, [this] {
      lastError_ = QStringLiteral("indirizzo del server non valido: %1").arg(infoFileUrl.toString());
      QPointer<WebUpdate> self(this);
      emit hostUnreachable();
      if (!self) return;
      ownMessage(HostUnreachable,
                 QStringLiteral("L'indirizzo del server degli aggiornamenti non è valido:\n%1")
                     .arg(infoFileUrl.toString()));
      stop(lastError_);
    });
    return;
  }
  reply_ = get(infoFileUrl);
  // The body is gathered as it arrives and the transfer cut once it passes kMaxReleaseInfoSize, so
  // an oversized answer is never held whole.
  connect(reply_, &QNetworkReply::readyRead, this, [this] {
    if (!reply_ || tooLong_) return;
    info_ += reply_->readAll();
    if (info_.size() > kMaxReleaseInfoSize) {
      tooLong_ = true;
      reply_->abort();
    }
  });
  connect(reply_, &QNetworkReply::finished, this, &WebUpdate::infoFinished);
}

void WebUpdate::infoFinished() {
  // reply_ is cleared first so the readyRead lambdas and the destructor no longer touch a reply
  // that is finishing.
  QNetworkReply* reply = reply_;
  reply_ = nullptr;
  if (!reply) return;
  reply->deleteLater();
  QPointer<WebUpdate> self(this);
  // Takes what the last readyRead left; isOpen skips a reply already closed by abort.
  if (!tooLong_ && reply->isOpen()) info_ += reply->readAll();
  // An oversized release file is treated as unverified.
  if (tooLong_)
    return abortUpdate(AbortReason::NotVerified, QStringLiteral("release.inf troppo grande"), Message(0), {});

  const int status = httpStatus(reply);
  // Checked before the generic 400 branch so a password request gets its own message.
  if (reply->error() == QNetworkReply::AuthenticationRequiredError || status == 401) {
    lastError_ = reply->errorString();
    emit noInfoFile();
    if (!self) return;
    ownMessage(PasswordRequest,
               QStringLiteral("Il server degli aggiornamenti richiede un nome utente e una password."));
    return stop(lastError_);
  }
  // An error with a status of 400 or more means the server answered, so the file is reported
  // missing; an error without one is handled below as an unreachable server.
  if (reply->error() != QNetworkReply::NoError && status >= 400) {
    lastError_ = QStringLiteral("%1 (HTTP %2)").arg(reply->errorString()).arg(status);
    emit noInfoFile();
    if (!self) return;
    ownMessage(NoInfoFile,
               QStringLiteral("Il file delle informazioni di aggiornamento non è presente sul server:\n%1")
                   .arg(infoFileUrl.toString()));
    return stop(lastError_);
  }
  if (reply->error() != QNetworkReply::NoError) {
    lastError_ = reply->errorString();
    emit hostUnreachable();
    if (!self) return;
    ownMessage(HostUnreachable, QStringLiteral("Il server degli aggiornamenti non risponde:\n%1\n\n%2")
                                    .arg(infoFileUrl.host(), reply->errorString()));
    return stop(lastError_);
  }

  QString why;
  const std::optional<ReleaseInfo> release = parseReleaseInfo(info_, publicKey, &why);
  if (!release)
    return abortUpdate(AbortReason::NotVerified, QStringLiteral("release.inf: %1").arg(why), Message(0), {});
  release_ = *release;

  // Equal or older releases are not offered; e.g. 8.9 published while 8.14 is in use compares as
  // -1.
  if (compareVersions(release_.version, currentVersion) <= 0) {
    emit noUpdateAvailable();
    if (!self) return;
    ownMessage(NoUpdateAvailable,
               QStringLiteral("La versione in uso (%1) è la più recente pubblicata.").arg(currentVersion));
    return stop({});
  }
  // Only reporting: listeners receive the release and nothing is downloaded.
  if (!installUpdates) {
    emit updateAvailable(release_);
    if (!self) return;
    return stop({});
  }
  emit beginUpgrade(release_);
  if (!self) return;
  if (showMessages & AskUpgrade) {
    QString text = QStringLiteral("È disponibile la versione %1 del programma (versione in uso: %2).")
                       .arg(release_.version, currentVersion);
    if (!release_.notes.isEmpty()) text += QStringLiteral("\n\nNovità:\n") + release_.notes.join('\n');
    if (!hideDownloadLocation)
      text += QStringLiteral("\n\nIl file sarà salvato nella cartella %1.")
                  .arg(QDir::toNativeSeparators(folder()));
    text += QStringLiteral(
        "\n\nScaricare e installare l'aggiornamento? Al termine dello scaricamento il programma "
        "verrà chiuso per l'installazione.");
    // A modal question; the QPointer check after it covers the object being deleted while the box
    // was open.
    const bool yes = op_.message(kTitle, text, platform::Icon::Question, platform::Yes | platform::No,
                                 platform::Yes) == platform::Yes;
    if (!self) return;
    if (!yes) return stop({});
  }
  startDownload();
}

QString WebUpdate::folder() {
  // A folder set by the caller is used as it is.
  if (!downloadFolder.isEmpty()) return downloadFolder;
  // A new folder that only this user can write: nobody can put another file in the place
  // of the verified setup before it runs.
  if (tempFolder_.isEmpty()) {
    // The XXXXXX becomes random characters; autoRemove is off so the folder outlives dir and holds
    // the setup until it runs.
    QTemporaryDir dir(QDir::temp().filePath(QStringLiteral("velaro-aggiornamento-XXXXXX")));
    if (!dir.isValid()) return {};
    dir.setAutoRemove(false);
    tempFolder_ = dir.path();
  }
  return tempFolder_;
}

void WebUpdate::startDownload() {
  QPointer<WebUpdate> self(this);
  const QString dir = folder();
  if (dir.isEmpty() || !QDir().mkpath(dir))
    return abortUpdate(AbortReason::WriteFailed,
                       QStringLiteral("impossibile creare la cartella dell'aggiornamento"), Message(0), {});
  target_ = QDir(dir).filePath(release_.fileName);
  // Written under a .part name and renamed only after every check passes, so the final name only
  // ever holds a verified file.
  part_ = std::make_unique<QFile>(target_ + QStringLiteral(".part"));
  if (!part_->open(QIODevice::WriteOnly | QIODevice::Truncate))
    return abortUpdate(AbortReason::WriteFailed, part_->errorString(), Message(0), {});
  hash_.reset();
  received_ = 0;
  percent_ = 0;
  emit fileStart(release_.fileName);
  if (!self) return;
  emit progress(0);
  if (!self) return;
  // The setup name is resolved against the release file's URL, so it comes from the same folder;
  // isReleaseFileName already kept it a bare name.
  reply_ = get(infoFileUrl.resolved(QUrl(release_.fileName)));
  connect(reply_, &QNetworkReply::readyRead, this, [this] {
    if (reply_) consume(reply_->readAll());
  });
  connect(reply_, &QNetworkReply::finished, this, &WebUpdate::downloadFinished);
}

void WebUpdate::consume(const QByteArray& chunk) {
  if (tooLong_ || writeFailed_ || chunk.isEmpty()) return;
  // Never more than the release declares: a server cannot fill the disk.
  if (received_ + chunk.size() > release_.size) {
    tooLong_ = true;
    if (reply_) reply_->abort();
    return;
  }
  // A short write stops the transfer; downloadFinished reports it as WriteFailed.
  if (part_->write(chunk) != chunk.size()) {
    writeFailed_ = true;
    if (reply_) reply_->abort();
    return;
  }
  hash_.addData(chunk);
  received_ += chunk.size();
  // release_.size is at least 1, so there is no division by zero; e.g. 3000 of 12000 gives 25,
  // emitted once per whole percent.
  const int percent = int(received_ * 100 / release_.size);
  if (percent != percent_) {
    percent_ = percent;
    emit progress(percent);
  }
}

void WebUpdate::downloadFinished() {
  QNetworkReply* reply = reply_;
  reply_ = nullptr;
  if (!reply) return;
  reply->deleteLater();
  // Feeds whatever the last readyRead did not take through the same size and write checks.
  if (reply->isOpen()) consume(reply->readAll());
  if (writeFailed_) return abortUpdate(AbortReason::WriteFailed, part_->errorString(), Message(0), {});
  if (tooLong_)
    return abortUpdate(AbortReason::NotVerified,
                       QStringLiteral("il file scaricato è più grande di quanto dichiarato"), Message(0), {});
  if (reply->error() != QNetworkReply::NoError && httpStatus(reply) >= 400)
    return abortUpdate(
        AbortReason::FileMissing,
        QStringLiteral("%1 (HTTP %2)").arg(reply->errorString()).arg(httpStatus(reply)), LostFile,
        QStringLiteral("Il file %1 dell'aggiornamento non è presente sul server.").arg(release_.fileName));
  if (reply->error() != QNetworkReply::NoError)
    return abortUpdate(
        AbortReason::ConnectionLost, reply->errorString(), ConnectionLost,
        QStringLiteral("Il collegamento con il server degli aggiornamenti si è interrotto durante lo "
                       "scaricamento di %1.")
            .arg(release_.fileName));
  // A transfer that ended early without an error still fails here.
  if (received_ != release_.size)
    return abortUpdate(AbortReason::NotVerified,
                       QStringLiteral("scaricati %1 byte invece di %2").arg(received_).arg(release_.size),
                       Message(0), {});
  if (hash_.result() != release_.sha256)
    return abortUpdate(AbortReason::NotVerified,
                       QStringLiteral("lo SHA-256 del file scaricato non corrisponde"), Message(0), {});
  // Flush and close errors are checked before renaming, so a file not fully written is never
  // started.
  if (!part_->flush() || (part_->close(), part_->error() != QFileDevice::NoError))
    return abortUpdate(AbortReason::WriteFailed, part_->errorString(), Message(0), {});
  // Removes a setup left by an earlier download of the same name, since QFile::rename does not
  // overwrite.
  QFile::remove(target_);
  if (!part_->rename(target_))
    return abortUpdate(AbortReason::WriteFailed, part_->errorString(), Message(0), {});
  part_.reset();
  install();
}

void WebUpdate::install() {
  // Adds execute permission for the owner, needed to start the setup where permission bits apply.
  QFile::setPermissions(target_, QFile::permissions(target_) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
  SystemInstaller system;
  // A caller can supply its own Installer; otherwise the system one starts the process and ends
  // the program.
  Installer& setup = installer ? *installer : system;
  if (!setup.runSetup(target_, restartParameters.split(' ', Qt::SkipEmptyParts)))
    return abortUpdate(AbortReason::SetupFailed, QStringLiteral("impossibile avviare %1").arg(target_),
                       Message(0), {});
  QPointer<WebUpdate> self(this);
  // stop emits finished before the program is asked to end; endProgram runs only if no slot
  // deleted this object.
  stop({});
  if (self) setup.endProgram();
}

void WebUpdate::abortUpdate(AbortReason reason, const QString& error, Message own, const QString& ownText) {
  // Removes the partial file and the temporary folder before anything is reported.
  discardDownload();
  lastError_ = error;
  QPointer<WebUpdate> self(this);
  emit aborted(reason);
  if (!self) return;
  // Message(0) passes no own message; in this file only LostFile and ConnectionLost come with one.
  if (own) ownMessage(own, ownText);
  if (self) stop(error);
}

void WebUpdate::ownMessage(Message situation, const QString& text) {
  // A situation is shown only when its flag is in showMessages.
  if (!(showMessages & situation)) return;
  const platform::Icon icon =
      situation == NoUpdateAvailable ? platform::Icon::Information : platform::Icon::Warning;
  op_.message(kTitle, text, icon, platform::Ok, platform::Ok);
}

void WebUpdate::stop(const QString& error) {
  if (!error.isEmpty()) lastError_ = error;
  running_ = false;
  emit finished();
}

void WebUpdate::discardDownload() {
  // Nothing to discard when no download was started.
  if (!part_) return;
  part_->close();
  part_->remove();
  part_.reset();
  if (!tempFolder_.isEmpty()) QDir().rmdir(tempFolder_);  // only when nothing else is in it
  tempFolder_.clear();
}

}  // namespace update
