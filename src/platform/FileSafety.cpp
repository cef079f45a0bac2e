#include "platform/FileSafety.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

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

int removeStaleTemporaries(const QString& path) {
  const QFileInfo info(path);
  QDir dir = info.absoluteDir();
  const QRegularExpression temporary(QRegularExpression::anchoredPattern(
      QRegularExpression::escape(info.fileName()) + QStringLiteral("\\.[A-Za-z0-9]{6}")));
  int removed = 0;
  for (const QString& entry :
       dir.entryList({info.fileName() + QStringLiteral(".*")}, QDir::Files | QDir::Hidden))
    if (temporary.match(entry).hasMatch() && dir.remove(entry)) ++removed;
  return removed;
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
