#include "data/PendingRestore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/FileSafety.h"

namespace data {

namespace {
const QString kWork = QStringLiteral(".ripristino/");
const QString kJournal = QStringLiteral("diario");
const QString kIncoming = QStringLiteral("nuovi/");
const QString kOutgoing = QStringLiteral("vecchi/");

QString withSeparator(const QString& folder) {
  const QString f = QDir::fromNativeSeparators(folder);
  return f.endsWith('/') ? f : f + '/';
}

bool move(const QString& from, const QString& to) {
  return replaceFile(from, to);
}

// The files of the data folder that belong to a table: its file in any case and the
// journals SQLite keeps beside it.
QStringList filesOfTable(const QString& dataFolder, const QString& tableFile) {
  QStringList out;
  const QStringList suffixes = {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"),
                                QStringLiteral("-shm")};
  for (const QString& entry : QDir(dataFolder).entryList(QDir::Files | QDir::Hidden | QDir::System))
    for (const QString& s : suffixes)
      if (entry.compare(tableFile + s, Qt::CaseInsensitive) == 0) out << entry;
  return out;
}

// Moves the remaining old files of each listed table aside and its new file in. Every
// step can be repeated after a stop: a table whose new file has already moved is done.
// False when a file could not be moved (held by another program): the journal then stays
// for the next attempt.
bool rollForward(const QString& dataFolder, const QStringList& tableFiles,
                 const std::function<void(const QString&)>& step) {
  const QString work = dataFolder + kWork;
  QDir().mkpath(work + kOutgoing);
  bool ok = true;
  for (const QString& table : tableFiles) {
    const QString incoming = work + kIncoming + table;
    if (!QFileInfo::exists(incoming)) continue;
    bool cleared = true;
    for (const QString& old : filesOfTable(dataFolder, table))
      cleared = move(dataFolder + old, work + kOutgoing + old) && cleared;
    if (step) step(QStringLiteral("vecchio ") + table);
    if (!cleared || !move(incoming, dataFolder + table)) {
      ok = false;
      continue;
    }
    if (step) step(QStringLiteral("nuovo ") + table);
  }
  platform::syncFolder(dataFolder);
  return ok;
}

QStringList readJournal(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QStringList tables;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (!line.trimmed().isEmpty()) tables << QString::fromUtf8(line.trimmed());
  return tables;
}

void removeWork(const QString& dataFolder) {
  QDir(dataFolder + kWork).removeRecursively();
  platform::syncFolder(dataFolder);
}
}  // namespace

bool replaceFile(const QString& from, const QString& to) {
  return platform::replaceFile(from, to);
}

QString restoreWorkFolder(const QString& dataFolder) {
  return withSeparator(dataFolder) + kWork;
}
QString restoreIncomingFolder(const QString& dataFolder) {
  return restoreWorkFolder(dataFolder) + kIncoming;
}

bool commitRestore(const QString& dataFolderIn, const QStringList& tableFiles, QString* error,
                   const std::function<void(const QString&)>& step) {
  const QString dataFolder = withSeparator(dataFolderIn);
  const QString work = dataFolder + kWork;
  for (const QString& table : tableFiles) {
    if (!QFileInfo::exists(work + kIncoming + table)) {
      if (error) *error = QStringLiteral("manca il file %1 estratto dall'archivio").arg(table);
      return false;
    }
  }
  platform::syncFolder(work + kIncoming);
  platform::SaveFile journal(work + kJournal);
  if (!journal.open(QIODevice::WriteOnly) || journal.write(tableFiles.join('\n').toUtf8() + '\n') < 0 ||
      !journal.commit()) {
    if (error)
      *error = QStringLiteral("impossibile scrivere nella cartella dei dati (%1)").arg(journal.errorString());
    return false;
  }
  platform::syncFolder(work);
  if (step) step(QStringLiteral("diario"));
  if (!rollForward(dataFolder, tableFiles, step)) {
    if (error)
      *error = QStringLiteral(
          "alcuni file della cartella dei dati sono in uso: il ripristino sarà completato al "
          "prossimo avvio del programma");
    return false;
  }
  QFile::remove(work + kJournal);
  platform::syncFolder(work);
  if (step) step(QStringLiteral("fine"));
  removeWork(dataFolder);
  return true;
}

bool restorePending(const QString& dataFolder) {
  return QFileInfo::exists(restoreWorkFolder(dataFolder) + kJournal);
}

void finishPendingRestore(const QString& dataFolderIn) {
  const QString dataFolder = withSeparator(dataFolderIn);
  const QString work = dataFolder + kWork;
  if (!QFileInfo::exists(work)) return;
  // The work of a restore still running in another process (or in this one) is its own.
  if (platform::TemporaryClaim::folderHeld(work)) return;
  if (QFileInfo::exists(work + kJournal)) {
    if (!rollForward(dataFolder, readJournal(work + kJournal), {})) return;
    QFile::remove(work + kJournal);
  }
  removeWork(dataFolder);
}

}  // namespace data
