#pragma once
// The copy of an archive from one store to the other: a folder of table files or a database
// on a PostgreSQL server (a postgresql:// URL) on either side. velaro-cli's "migra" runs it;
// the backup and restore of an archive on a server go through a folder of files with it.

#include <QList>
#include <QString>

#include "maintenance/Restore.h"

namespace maintenance {

struct MigrateJob {
  QString source;  // a folder of table files (ending in a separator) or a postgresql:// URL
  QString target;  // the same; a folder must not exist or be empty
  // The rows of a database on a server are replaced (a restore) rather than the copy refused.
  bool replace = false;
};

struct TableSum {
  QString table;
  qint64 rows = 0;
  QString digest;  // the first 16 hex digits of the SHA-256 of every value in key order
};

struct MigrateResult {
  bool done = false;
  QString error;  // in Italian, when not done
  QList<TableSum> tables;
};

// The source is opened read-only and read in one snapshot. Every table of the archive is
// made on the target where missing and copied row by row with its keys; the server's key
// counter goes on after the highest key. At the end the rows of each table are counted and
// summed on both sides, and any difference undoes the whole copy. Nothing is left on the
// target unless every table matches: a server gets it all in one transaction, a folder is
// filled under a temporary name beside it and renamed into place. A database on a server
// that already holds rows is refused (the municipalities of a first opening excepted,
// replaced), unless `replace`.
MigrateResult migrateArchive(const MigrateJob& job);

// The backup of an archive on a server: its tables become files of the embedded store in a
// temporary folder (migrateArchive), which runBackup then writes as for the files: the same
// entries, the same checks. `job.dataFolder` is not used.
BackupResult runServerBackup(BackupJob job, const QString& server, platform::Operator& op,
                             const WorkEvents& events);
// The restore of a backup into an archive on a server: runRestore extracts and checks the
// tables in a temporary folder, where they get today's structure as the program gives it at
// start, and they then replace every row of the server's tables in one transaction. On any
// failure the server's archive stays as it was. `job.dataFolder` is not used.
RestoreResult runServerRestore(RestoreJob job, const QString& server, platform::Operator& op,
                               const WorkEvents& events);

// What the repair says of an archive on a server, where it does nothing.
QString serverRepairText();

// "postgresql://..." with its password left out, or the folder in the system's spelling.
QString describeArchive(const QString& where);

}  // namespace maintenance
