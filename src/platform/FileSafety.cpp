#include "platform/FileSafety.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRandomGenerator>

#include "platform/SystemFiles.h"

namespace platform {

bool createOwnerOnly(const QString& path) {
  return system::createOwnerOnly(path);
}

void restrictToOwner(const QString& path) {
  // A file whose access cannot be narrowed stays as the folder gives it; the writers that
  // need it narrowed create their files with createOwnerOnly.
  system::restrictToOwner(path);
}

bool replaceFile(const QString& from, const QString& to, QString* error) {
  return system::replace(from, to, error);
}

bool keepAs(const QString& from, const QString& to) {
  if (QFileInfo::exists(to)) return false;
  if (system::hardLink(from, to)) return true;
  if (!QFile::copy(from, to)) return false;
  restrictToOwner(to);
  return true;
}

void syncFolder(const QString& folder) {
  system::flushFolder(folder);
}

QString temporaryName(const QString& folder, const QString& kind) {
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (;;) {
    QString name = folder + QLatin1String(kTemporaryPrefix) + kind;
    for (int i = 0; i < 6; ++i) name += QLatin1Char(letters[QRandomGenerator::global()->bounded(62)]);
    if (!QFileInfo::exists(name)) return name;
  }
}

namespace {
// A file of the folder that names a temporary kept elsewhere by the same work (a backup's
// partial archive beside its target): removed with the folder.
const QString kElsewhere = QStringLiteral("altrove");

// Whether a running process holds the temporary file `path` (its claim on the open file).
bool heldFile(const QString& path) {
  return system::lockedElsewhere(path);
}

// A folder's lock file stands beside it ("NAME.lock"): it outlives the folder's removal
// by its owner, and it is taken before the folder is made.
QString claimOf(const QString& folder) {
  QString f = QDir::cleanPath(folder);
  return f + QStringLiteral(".lock");
}

bool heldFolder(const QString& folder) {
  const QString file = claimOf(folder);
  if (!QFileInfo::exists(file)) return false;
  QLockFile lock(file);
  lock.setStaleLockTime(0);
  if (!lock.tryLock(0)) return true;
  lock.unlock();
  return false;
}

bool isTemporary(const QString& name) {
  return name.startsWith(QLatin1String(kTemporaryPrefix)) && name.size() > qsizetype(sizeof kTemporaryPrefix);
}

// Removes a stale temporary file and what a library writing it left beside it
// (".~velaro-abc123.XXXXXX").
int removeStaleFile(const QString& path) {
  const QFileInfo info(path);
  if (!isTemporary(info.fileName()) || heldFile(path)) return 0;
  int removed = QFile::remove(path) ? 1 : 0;
  QDir dir = info.absoluteDir();
  for (const QString& entry :
       dir.entryList({info.fileName() + QStringLiteral(".*")}, QDir::Files | QDir::Hidden))
    if (!heldFile(dir.filePath(entry)) && dir.remove(entry)) ++removed;
  return removed;
}
}  // namespace

int removeStaleTemporaries(const QString& path) {
  QDir dir = QFileInfo(path).absoluteDir();
  int removed = 0;
  for (const QFileInfo& entry : dir.entryInfoList(
           QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System | QDir::NoSymLinks,
           QDir::Name)) {
    if (!isTemporary(entry.fileName())) continue;
    if (entry.isDir()) {
      const QString folder = entry.absoluteFilePath();
      if (heldFolder(folder)) continue;
      QFile elsewhere(folder + '/' + kElsewhere);
      if (elsewhere.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : elsewhere.readAll().split('\n'))
          if (!line.isEmpty()) removed += removeStaleFile(QFile::decodeName(line));
        elsewhere.close();
      }
      if (QDir(folder).removeRecursively()) ++removed;
    } else {
      // A library's companion of a live temporary (".~velaro-abc123.XXXXXX") stays too.
      const QString base = entry.fileName().section('.', 0, 1, QString::SectionIncludeLeadingSep);
      if (base != entry.fileName() && QFileInfo::exists(dir.filePath(base))) continue;
      removed += removeStaleFile(entry.absoluteFilePath());
    }
  }
  return removed;
}

bool TemporaryClaim::claimFile(int fd) {
  release();
  if (!system::lockOpenFile(fd)) return false;
  fd_ = fd;
  return true;
}

bool TemporaryClaim::claimFolder(const QString& folder) {
  release();
  // The lock file holds this process's id; a process that died leaves it stale, and the
  // next cleaning takes it over.
  auto* lock = new QLockFile(claimOf(folder));
  lock->setStaleLockTime(0);
  if (!lock->tryLock(0)) {
    delete lock;
    return false;
  }
  lock_.reset(lock);
  restrictToOwner(claimOf(folder));
  return true;
}

bool TemporaryClaim::folderHeld(const QString& folder) {
  return heldFolder(folder);
}

void TemporaryClaim::release() {
  fd_ = -1;  // the lock of a file goes with the file's closing
  lock_.reset();
}

SaveFile::SaveFile(const QString& path) : target_(path) {}

SaveFile::~SaveFile() {
  if (isOpen()) discard();
}

bool SaveFile::open(OpenMode mode) {
  if (isOpen()) return false;
  failed_ = cancelled_ = false;
  const QString folder = QFileInfo(target_).absolutePath() + '/';
  for (int attempt = 0; attempt < 100; ++attempt) {
    setFileName(temporaryName(folder));
    if (QFile::open(mode | QIODevice::WriteOnly | QIODevice::NewOnly)) break;
    if (QFileInfo::exists(fileName())) continue;  // taken in between: another name
    return false;
  }
  if (!isOpen()) return false;
  claim_.claimFile(handle());
  if (QFileInfo::exists(target_)) setPermissions(QFile::permissions(target_));
  return true;
}

qint64 SaveFile::writeData(const char* data, qint64 len) {
  const qint64 n = QFile::writeData(data, len);
  if (n != len) failed_ = true;
  return n;
}

void SaveFile::cancelWriting() {
  cancelled_ = true;
}

void SaveFile::discard() {
  const QString temporary = fileName();
  claim_.release();
  close();
  QFile::remove(temporary);
  setFileName(target_);
}

bool SaveFile::commit() {
  if (!isOpen()) return false;
  if (!flush() || failed_ || cancelled_ || error() != QFileDevice::NoError) {
    const QString why = errorString();
    discard();
    if (!why.isEmpty()) setErrorString(why);
    return false;
  }
  const QString temporary = fileName();
  if (!system::flushFile(handle())) {
    setErrorString(QStringLiteral("impossibile scrivere il file sul disco"));
    discard();
    return false;
  }
#ifdef Q_OS_UNIX
  // Renamed while still open and locked: no cleaning can take it in between.
  QString why;
  const bool renamed = replaceFile(temporary, target_, &why);
  claim_.release();
  close();
#else
  // Windows renames no file that is open: should another process's cleaning take the
  // temporary in the moment between, the rename fails with its message and the target stays.
  claim_.release();
  close();
  QString why;
  const bool renamed = replaceFile(temporary, target_, &why);
#endif
  if (!renamed) {
    QFile::remove(temporary);
    setFileName(target_);
    setErrorString(why);
    return false;
  }
  setFileName(target_);
  syncFolder(QFileInfo(target_).absolutePath());
  return true;
}

QString freshName(const QString& base, const QString& suffix) {
  const QString first = base + '.' + suffix;
  if (!QFileInfo::exists(first)) return first;
  for (int n = 2;; ++n) {
    const QString name = QStringLiteral("%1.%2.%3").arg(base).arg(n).arg(suffix);
    if (!QFileInfo::exists(name)) return name;
  }
}

QString describeFileError(const QFileDevice& file) {
  // The system's own words come in English; the common causes are told in Italian.
  static const struct {
    const char* system;
    const char* italian;
  } known[] = {
      {"No space left on device", "il disco è pieno"},
      {"Disk quota exceeded", "lo spazio concesso sul disco è esaurito"},
      {"File too large", "il file è troppo grande per il disco"},
      {"Permission denied", "manca il permesso di scrivere nella cartella o nel file"},
      {"Operation not permitted", "operazione non permessa"},
      {"Read-only file system", "il disco è in sola lettura"},
      {"Input/output error", "errore di lettura o di scrittura sul disco"},
      {"Device or resource busy", "il file è in uso da un altro programma"},
      {"Text file busy", "il file è in uso da un altro programma"},
      {"No such file or directory", "la cartella non esiste"},
      {"Is a directory", "al posto del file c'è una cartella"},
      {"Not a directory", "il percorso non è una cartella"},
      {"Too many open files", "troppi file aperti"},
      {"Access is denied", "accesso negato"},
      {"sharing violation", "il file è in uso da un altro programma"},
  };
  const QString text = file.errorString();
  for (const auto& k : known)
    if (text.contains(QLatin1String(k.system), Qt::CaseInsensitive)) return QString::fromUtf8(k.italian);
  // A device of the program's own (a test's failing disk) words its errors itself.
  if ((file.error() == QFileDevice::NoError || file.error() == QFileDevice::UnspecifiedError) &&
      !text.isEmpty() && text != QLatin1String("Unknown error"))
    return text;
  switch (file.error()) {
    case QFileDevice::OpenError:
      return QStringLiteral("impossibile creare il file");
    case QFileDevice::WriteError:
      return QStringLiteral("scrittura non riuscita (disco pieno o non accessibile)");
    case QFileDevice::ReadError:
      return QStringLiteral("lettura non riuscita");
    case QFileDevice::RenameError:
      return QStringLiteral(
          "impossibile sostituire il file esistente (in uso da un altro programma o in sola lettura)");
    case QFileDevice::PermissionsError:
      return QStringLiteral("permesso negato");
    case QFileDevice::ResourceError:
      return QStringLiteral("risorse del sistema esaurite (disco pieno?)");
    case QFileDevice::AbortError:
      return QStringLiteral("scrittura interrotta");
    case QFileDevice::TimeOutError:
      return QStringLiteral("tempo scaduto");
    case QFileDevice::RemoveError:
      return QStringLiteral("impossibile eliminare il file");
    case QFileDevice::CopyError:
      return QStringLiteral("impossibile copiare il file");
    case QFileDevice::PositionError:
    case QFileDevice::ResizeError:
    case QFileDevice::UnspecifiedError:
    case QFileDevice::FatalError:
    case QFileDevice::NoError:
      break;
  }
  return QStringLiteral("errore del disco");
}

}  // namespace platform
