/*
 * Holds one operating-system lock per archive folder for the whole process, on a lock file in the
 * folder that also names its holder. A static map, guarded by a mutex, counts the ArchiveLock
 * objects that share each folder's lock. Only the first tryLock calls acquire, which opens the
 * file, takes the lock without waiting and writes describeSelf over the old text, and only the
 * last unlock calls release. When another process holds the lock, the failed tryLock reads that
 * process's description back through readHolder and parseHolder, and inUseText turns it into a
 * message.
 */
#include "platform/ArchiveLock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSysInfo>

#include "platform/EngineError.h"

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace platform {

const QString ArchiveLock::kFileName = QStringLiteral("VELARO.LCK");

namespace {
#ifdef Q_OS_WIN
using Native = HANDLE;
const Native kNone = INVALID_HANDLE_VALUE;
#else
using Native = int;
constexpr Native kNone = -1;
#endif

// The locks this process holds, by folder, with the number of ArchiveLock objects that
// share each one.
struct Held {
  Native file = kNone;
  int users = 0;
};
QMutex heldMutex;
QHash<QString, Held>& heldLocks() {
  static QHash<QString, Held> locks;
  return locks;
}

// One key per folder, however it is spelled. Links are resolved when the folder exists, and the
// absolute path is used when it does not. On Windows the key is lower-cased, so "C:/Dati" and
// "c:\dati" share one map entry.
QString keyOf(const QString& folder) {
  const QFileInfo info(folder);
  const QString canonical = info.canonicalFilePath();
  QString key = QDir::cleanPath(canonical.isEmpty() ? info.absoluteFilePath() : canonical);
#ifdef Q_OS_WIN
  key = key.toLower();
#endif
  return key;
}

QString lockPath(const QString& key) {
  return key + '/' + ArchiveLock::kFileName;
}

// One key=value line per field, the format parseHolder reads back; the time is ISO local time.
QByteArray describeSelf() {
  const QString text = QStringLiteral("utente=%1\ncomputer=%2\ndal=%3\nprocesso=%4\n")
                           .arg(ArchiveLock::userName(), ArchiveLock::computerName(),
                                QDateTime::currentDateTime().toString(Qt::ISODate))
                           .arg(QCoreApplication::applicationPid());
  return text.toUtf8();
}

// Lines without '=', or with '=' first, and unknown keys are skipped; a missing field stays empty,
// and a process number that cannot be read becomes 0.
ArchiveLock::Holder parseHolder(const QByteArray& bytes) {
  ArchiveLock::Holder h;
  for (const QByteArray& raw : bytes.split('\n')) {
    const QString line = QString::fromUtf8(raw).trimmed();
    const qsizetype eq = line.indexOf('=');
    if (eq <= 0) continue;
    const QString key = line.left(eq), value = line.mid(eq + 1).trimmed();
    if (key == QLatin1String("utente"))
      h.user = value;
    else if (key == QLatin1String("computer"))
      h.computer = value;
    else if (key == QLatin1String("dal"))
      h.since = QDateTime::fromString(value, Qt::ISODate);
    else if (key == QLatin1String("processo"))
      h.pid = value.toLongLong();
  }
  return h;
}

ArchiveLock::Holder readHolder(const QString& key) {
  QFile f(lockPath(key));
  if (!f.open(QIODevice::ReadOnly)) return {};
  // At most 4096 bytes are read; a missing or unreadable file gives an empty Holder, which known()
  // reports as false.
  return parseHolder(f.read(4096));
}

// Opens the lock file and takes the system's lock on it without waiting. `busy` tells a
// lock held by another process apart from a file that cannot be made.
Native acquire(const QString& path, bool* busy, QString* error) {
  *busy = false;
#ifdef Q_OS_WIN
  // OPEN_ALWAYS creates the file when it is missing, and the share flags let other processes open
  // it to read the holder's text.
  const HANDLE h =
      CreateFileW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()),
                  GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    *error = QStringLiteral("impossibile creare il file %1 (errore di sistema %2)")
                 .arg(QDir::toNativeSeparators(path))
                 .arg(GetLastError());
    return kNone;
  }
  // The byte locked lies far past the text, which others must be able to read.
  OVERLAPPED at = {};
  // OffsetHigh 1 puts the one locked byte at 2^32, far past any text written.
  at.OffsetHigh = 1;
  if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    const DWORD why = GetLastError();
    CloseHandle(h);
    // Only these two codes mean another holder; any other failure fills error and leaves busy
    // false.
    if (why == ERROR_LOCK_VIOLATION || why == ERROR_IO_PENDING) {
      *busy = true;
    } else {
      *error = QStringLiteral("impossibile bloccare il file %1 (errore di sistema %2)")
                   .arg(QDir::toNativeSeparators(path))
                   .arg(why);
    }
    return kNone;
  }
  const QByteArray text = describeSelf();
  DWORD written = 0;
  SetFilePointer(h, 0, nullptr, FILE_BEGIN);
  WriteFile(h, text.constData(), DWORD(text.size()), &written, nullptr);
  SetEndOfFile(h);
  FlushFileBuffers(h);
  return h;
#else
  // O_CLOEXEC keeps the descriptor, and so the lock, out of child processes started by this one.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    *error = QStringLiteral("impossibile creare il file %1 (%2)")
                 .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(errno)));
    return kNone;
  }
  // flock locks the whole file but only as advice, so others can still read the text while it is
  // held.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int why = errno;
    ::close(fd);
    if (why == EWOULDBLOCK) {
      *busy = true;
    } else {
      *error = QStringLiteral("impossibile bloccare il file %1 (%2)")
                   .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(why)));
    }
    return kNone;
  }
  // Written over the text of the holder before, then cut to length: the file is never
  // seen empty.
  const QByteArray text = describeSelf();
  if (::pwrite(fd, text.constData(), size_t(text.size()), 0) == text.size()) {
    // The file is cut and flushed only after the whole text was written.
    if (::ftruncate(fd, text.size()) == 0) ::fsync(fd);
  }
  return fd;
#endif
}

void release(Native file) {
#ifdef Q_OS_WIN
  OVERLAPPED at = {};
  at.OffsetHigh = 1;
  // The same one-byte range at 2^32 that acquire locked.
  UnlockFileEx(file, 0, 1, 0, &at);
  CloseHandle(file);
#else
  ::flock(file, LOCK_UN);
  ::close(file);
#endif
}
}  // namespace

ArchiveLock::ArchiveLock(const QString& folder) : folder_(keyOf(folder)) {}

ArchiveLock::~ArchiveLock() {
  unlock();
}

bool ArchiveLock::tryLock() {
  // A second call on the same object does not count again, so one unlock still matches it.
  if (locked_) return true;
  holder_ = {};
  error_.clear();
  // The mutex covers both the map lookup and acquire, so two threads cannot both open the file for
  // the same folder.
  QMutexLocker guard(&heldMutex);
  auto it = heldLocks().find(folder_);
  if (it != heldLocks().end()) {
    ++it->users;
    locked_ = true;
    return true;
  }
  bool busy = false;
  const Native file = acquire(lockPath(folder_), &busy, &error_);
  if (file == kNone) {
    // The lock byte lies outside the text, so the holder's description is still readable here.
    if (busy) holder_ = readHolder(folder_);
    return false;
  }
  heldLocks().insert(folder_, Held{file, 1});
  locked_ = true;
  return true;
}

void ArchiveLock::unlock() {
  if (!locked_) return;
  // Cleared before the lookup, so a second unlock, or the destructor after one, changes no count.
  locked_ = false;
  QMutexLocker guard(&heldMutex);
  auto it = heldLocks().find(folder_);
  if (it == heldLocks().end()) return;
  // Other objects of this process still share the lock: the system lock stays.
  if (--it->users > 0) return;
  release(it->file);
  heldLocks().erase(it);
}

std::unique_ptr<ArchiveLock> ArchiveLock::hold(const QString& folder) {
  auto lock = std::make_unique<ArchiveLock>(folder);
  if (lock->tryLock()) return lock;
  // A file that could not be made is reported as Other, and a lock held elsewhere as Busy.
  if (!lock->errorString().isEmpty())
    throw EngineError(QStringLiteral("Impossibile riservare l'archivio: %1").arg(lock->errorString()),
                      EngineError::Kind::Other);
  throw EngineError(inUseText(lock->holder()), EngineError::Kind::Busy);
}

bool ArchiveLock::heldHere(const QString& folder) {
  QMutexLocker guard(&heldMutex);
  return heldLocks().contains(keyOf(folder));
}

ArchiveLock::Holder ArchiveLock::currentHolder(const QString& folder) {
  const QString key = keyOf(folder);
  // The file then describes this process itself.
  if (heldHere(folder)) return readHolder(key);
  ArchiveLock probe(folder);
  // If the probe gets the lock, nobody held it and an empty Holder comes back; the probe has
  // rewritten the file with this process's description and lets the lock go when it is destroyed.
  if (probe.tryLock()) return {};
  return probe.holder();
}

QString ArchiveLock::inUseText(const Holder& h) {
  // Empty fields are left out. Example: with no user and no time the text is "L'archivio è in uso
  // da un altro utente."
  QString who = h.user.isEmpty() ? QStringLiteral("un altro utente") : h.user;
  if (!h.computer.isEmpty()) who += QStringLiteral(" sul computer %1").arg(h.computer);
  if (h.since.isValid())
    who +=
        QStringLiteral(" dal %1 alle %2")
            .arg(h.since.toString(QStringLiteral("dd/MM/yyyy")), h.since.toString(QStringLiteral("HH:mm")));
  return QStringLiteral("L'archivio è in uso da %1.").arg(who);
}

QString ArchiveLock::userName() {
  // The first of these that is set and not just spaces wins; "sconosciuto" when none is.
  for (const char* name : {"USERNAME", "USER", "LOGNAME"}) {
    const QString v = qEnvironmentVariable(name).trimmed();
    if (!v.isEmpty()) return v;
  }
  return QStringLiteral("sconosciuto");
}

QString ArchiveLock::computerName() {
  const QString host = QSysInfo::machineHostName();
  return host.isEmpty() ? QStringLiteral("sconosciuto") : host;
}

}  // namespace platform
