#pragma once
// A program folder with its data module for the backup, restore and repair tests, and
// what they need to look at: the rows of every table read through the program, the files
// of the data folder byte by byte, and zip files made to order.

#include <QMap>
#include <memory>

#include "TestFolder.h"
#include "data/Datamodule.h"
#include "maintenance/Backup.h"
#include "platform/ScriptedOperator.h"

namespace testing {

struct Maint {
  TestFolder folder;
  platform::ScriptedOperator op;
  std::unique_ptr<Tdm> dm;

  Maint();
  Tdm& start();
  void stop() { dm.reset(); }
  // Adds declarations, requesters and requests, each row told apart by `tag`.
  void addRows(int denunce, int richiedenti, int richieste, const QString& tag);
  QString backupFolder() const { return folder.path() + "Salvataggi/"; }
};

// Every row of the table, read through the data module's connection, one text per row.
QStringList rowsOf(Tdm& dm, const QString& table);
// The rows of the four tables.
QMap<QString, QStringList> allRows(Tdm& dm);
// Every file under the folder (hidden ones too), by relative path, with its bytes.
QMap<QString, QByteArray> snapshot(const QString& folder);

// A zip with the given entries (name -> bytes), written with libzip.
void writeZip(const QString& path, const QList<QPair<QString, QByteArray>>& entries);
// The entry names of a zip, and the compression method and encryption of each.
struct ZipEntryInfo {
  QString name;
  int compression = -1;
  int encryption = -1;
};
QList<ZipEntryInfo> zipEntries(const QString& path);

QByteArray readAll(const QString& path);

inline maintenance::BackupJob backupJob(const QString& path, const QString& dataFolder) {
  maintenance::BackupJob job;
  job.path = path;
  job.dataFolder = dataFolder;
  return job;
}

}  // namespace testing
