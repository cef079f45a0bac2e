/*
 * Lists and repairs the table files of a data folder. FindFiles walks a folder tree collecting
 * files that match a mask. repairableTables uses it for *.DAT files, makes them relative to the
 * data folder and sorts them with tableNameLess. repairTable runs the engine's repair in the
 * table's own folder and turns engine errors into false with a reason.
 */
#include "maintenance/Repair.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "data/Schema.h"
#include "platform/Database.h"
#include "platform/EngineError.h"

namespace maintenance {

namespace {
// Paths use forward slashes and always end in one, so a name can be appended directly.
QString withSeparator(const QString& folder) {
  const QString f = QDir::fromNativeSeparators(folder);
  return f.endsWith('/') ? f : f + '/';
}
}  // namespace

void FindFiles(const QString& pathWithMask, QStringList& files, const std::function<void()>& processEvents) {
  const QString path = QDir::fromNativeSeparators(pathWithMask);
  const qsizetype cut = path.lastIndexOf('/');
  // A mask with no folder part is looked up in the current folder.
  const QString folder = withSeparator(cut < 0 ? QStringLiteral(".") : path.left(cut));
  const QString mask = path.mid(cut + 1);
  QDir dir(folder);
  dir.setNameFilters({mask});
  for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
    files << folder + name;
  if (processEvents) processEvents();
  for (const QString& sub :
       QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)) {
    // Folders whose name begins with a dot are skipped, though Hidden lists them.
    if (sub.startsWith('.')) continue;
    FindFiles(folder + sub + '/' + mask, files, processEvents);
  }
}

bool tableNameLess(const QString& a, const QString& b) {
  const int c = a.compare(b, Qt::CaseInsensitive);
  // Names equal apart from case fall back to case-sensitive order, so ALFA.DAT sorts before
  // alfa.DAT.
  return c != 0 ? c < 0 : a < b;
}

QStringList repairableTables(const QString& dataFolder, const std::function<void()>& processEvents) {
  const QString folder = withSeparator(dataFolder);
  QStringList found;
  FindFiles(folder + QStringLiteral("*.DAT"), found, processEvents);
  QStringList tables;
  for (const QString& path : found) tables << QDir::toNativeSeparators(path.mid(folder.size()));
  std::sort(tables.begin(), tables.end(), tableNameLess);
  return tables;
}

bool repairTable(const QString& dataFolder, const QString& table, const std::function<void(int)>& progress,
                 QString* why) {
  const QFileInfo file(withSeparator(dataFolder) + QDir::fromNativeSeparators(table));
  platform::Database engine;
  // The engine works in the table's own folder, so a table listed from a sub-folder is repaired
  // there.
  engine.setDirectory(file.absolutePath());
  engine.setSchema(data::currentSchema(), data::olderSchema());
  try {
    // A missing file is reported as an engine error, sharing the one failure path.
    if (!file.isFile())
      throw platform::EngineError(QStringLiteral("file non trovato"), platform::EngineError::Kind::Other);
    engine.connect();
    engine.repairTable(file.fileName(), progress);
    return true;
  } catch (const platform::EngineError& e) {
    if (why) *why = e.message();
    return false;
  }
}

QString repairLogLine(const QString& table, bool repaired) {
  return QStringLiteral("Tabella ") + table +
         (repaired ? QStringLiteral(": Riparata.") : QStringLiteral(": Errore durante la riparazione."));
}

}  // namespace maintenance
