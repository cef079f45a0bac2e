#pragma once
// The web-update component: given the address of the release information file and the
// running version, it fetches "release.inf", verifies its signature, compares the
// versions, asks the operator, downloads the setup with progress, checks its size and
// SHA-256, runs it and ends the program. It works in the background on Qt Network and
// raises its events on the thread that owns it (the user-interface thread); the owner's
// handlers run first, then the component's own message for the same situation.

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <chrono>
#include <memory>

#include "update/ReleaseInfo.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace platform {
class Operator;
}

namespace update {

// How a release is installed: by running the setup program delivered with it.
enum class InstallMethod { ExternalSetup };
// How the versions are compared: number by number.
enum class VersionControl { ByNumber };

// Situations in which the component shows its own message as well.
enum Message : unsigned {
  AskUpgrade = 0x01,
  ConnectionLost = 0x02,
  HostUnreachable = 0x04,
  LostFile = 0x08,
  NoInfoFile = 0x10,
  NoUpdateAvailable = 0x20,
  PasswordRequest = 0x40,
  AllMessages = 0x7f,
};

// Why an update stopped after the release information was read.
enum class AbortReason {
  ConnectionLost,  // the download broke off
  FileMissing,     // the server does not have the setup release.inf names
  NotVerified,     // release.inf or the downloaded file is not the signed release
  WriteFailed,     // the setup could not be saved on this computer
  SetupFailed,     // the setup could not be started
};

// Runs the downloaded setup and ends the program. Tests put a recorder in its place.
class Installer {
 public:
  virtual ~Installer() = default;
  virtual bool runSetup(const QString& path, const QStringList& arguments) = 0;
  virtual void endProgram() = 0;
};

// The real one: the setup starts as a process of its own, and the program leaves its
// event loops so that it ends as after the last window closes.
class SystemInstaller : public Installer {
 public:
  bool runSetup(const QString& path, const QStringList& arguments) override;
  void endProgram() override;
};

// The maker's update server, and the address of release.inf on an update server
// ("http://host[:port][/prefix]"; empty: the maker's).
QString defaultServer();
QUrl releaseInfoUrl(const QString& server);

class WebUpdate : public QObject {
  Q_OBJECT
 public:
  explicit WebUpdate(platform::Operator& op, QObject* parent = nullptr);
  ~WebUpdate() override;

  // Settings, read when a check starts.
  InstallMethod installMethod = InstallMethod::ExternalSetup;
  VersionControl versionControl = VersionControl::ByNumber;
  QString currentVersion;
  QString userName;
  QString password;
  QUrl infoFileUrl;
  // Given to the setup, blank-separated; the program restarts with them after installing.
  QString restartParameters = QStringLiteral(" ");
  // When false, the question that offers the release also says where it is saved.
  bool hideDownloadLocation = true;
  unsigned showMessages = AllMessages;
  // False: only find out (velaro-cli); a newer release raises updateAvailable and the
  // check ends there.
  bool installUpdates = true;
  // The key release.inf is verified with (the built-in one; tests sign with their own).
  QByteArray publicKey = builtInPublicKey();
  // Where the setup is saved; empty: a new folder among the system's temporary files.
  QString downloadFolder;
  // Unset: SystemInstaller.
  Installer* installer = nullptr;
  // A transfer with no data for this long is given up.
  std::chrono::milliseconds stallTimeout{30000};

  // Starts a check and returns at once; the outcome comes through the signals. Ignored
  // while a check is running.
  void checkUpdate();
  bool running() const { return running_; }
  // The release read by the last check, and the technical detail of its last failure.
  const ReleaseInfo& release() const { return release_; }
  QString lastError() const { return lastError_; }
  // Where the last download was saved.
  QString downloadedFile() const { return target_; }

 signals:
  void progress(int percent);
  void noUpdateAvailable();
  void noInfoFile();
  void hostUnreachable();
  void aborted(update::AbortReason reason);
  void beginUpgrade(const update::ReleaseInfo& release);
  void fileStart(const QString& fileName);
  void updateAvailable(const update::ReleaseInfo& release);
  // The end of every check, whatever its outcome (also when the operator declines).
  void finished();

 private:
  void infoFinished();
  void startDownload();
  void consume(const QByteArray& chunk);
  void downloadFinished();
  QString folder();
  void install();
  void stop(const QString& error);
  void abortUpdate(AbortReason reason, const QString& error, Message own, const QString& ownText);
  void ownMessage(Message situation, const QString& text);
  void discardDownload();
  QNetworkReply* get(const QUrl& url);

  platform::Operator& op_;
  QNetworkAccessManager* net_;
  QPointer<QNetworkReply> reply_;
  bool running_ = false;
  bool authTried_ = false;
  QByteArray info_;
  ReleaseInfo release_;
  QString lastError_;
  QString target_;
  QString tempFolder_;
  std::unique_ptr<QFile> part_;
  QCryptographicHash hash_{QCryptographicHash::Sha256};
  qint64 received_ = 0;
  int percent_ = -1;
  bool tooLong_ = false;  // more came than allowed: stopped
  bool writeFailed_ = false;
};

}  // namespace update

Q_DECLARE_METATYPE(update::AbortReason)
