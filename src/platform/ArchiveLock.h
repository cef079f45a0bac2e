#pragma once
// One writer per archive. The data folder holds a small lock file (VELARO.LCK) on which the
// process that writes holds a lock of the operating system for as long as it works; the
// file names who holds it (user, computer, since when, process). The system drops the
// lock when the holder ends in any way (closed, killed, power lost), so a lock is never
// left behind by a dead process: the next one simply takes it. The file itself stays.
//
// Within one process the lock is shared: every ArchiveLock of the same folder holds it
// together, and it is released with the last of them. So a repair or a restore that takes
// it runs as well inside the program (which holds it from start to end) as on its own.
//
//   platform::ArchiveLock lock(folder);
//   if (!lock.tryLock()) op.error("VELARO", platform::ArchiveLock::inUseText(lock.holder()));
//
// or, where a failure must stop the work, `auto held = ArchiveLock::hold(folder);`, which
// throws EngineError (Busy) with the same text.

#include <QDateTime>
#include <QString>
#include <memory>

namespace platform {

class ArchiveLock {
 public:
  struct Holder {
    QString user;
    QString computer;
    QDateTime since;
    qint64 pid = 0;
    bool known() const { return !user.isEmpty() || !computer.isEmpty(); }
  };

  static const QString kFileName;  // "VELARO.LCK"

  explicit ArchiveLock(const QString& folder);
  ~ArchiveLock();
  ArchiveLock(const ArchiveLock&) = delete;
  ArchiveLock& operator=(const ArchiveLock&) = delete;

  // Takes the lock; true when held (also when this process held it already). False when
  // another process holds it (holder() names it) or the lock file cannot be made
  // (errorString() tells why).
  bool tryLock();
  void unlock();
  Holder holder() const { return holder_; }
  QString errorString() const { return error_; }

  // Takes the lock or throws EngineError: Busy with inUseText() when another process holds
  // it, Other when the lock file cannot be made.
  static std::unique_ptr<ArchiveLock> hold(const QString& folder);
  // Whether this process holds the lock of the folder.
  static bool heldHere(const QString& folder);
  // Who holds the lock of the folder now; nothing known when nobody does.
  static Holder currentHolder(const QString& folder);

  // "L'archivio è in uso da Mario Rossi sul computer UFFICIO2 dal 13/12/2026 alle 09:15."
  static QString inUseText(const Holder& holder);
  // The user and computer this process is recorded with.
  static QString userName();
  static QString computerName();

 private:
  QString folder_;
  bool locked_ = false;
  Holder holder_;
  QString error_;
};

}  // namespace platform
