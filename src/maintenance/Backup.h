#pragma once
// The backup of the archive into one zip file, without windows: the dialog and velaro-cli
// both run it, the operator being reached through the Operator.

#include <QString>
#include <QStringList>
#include <functional>

#include "maintenance/BackupName.h"

namespace platform {
class Operator;
}

namespace maintenance {

// What a long maintenance job tells its window while it runs.
struct WorkEvents {
  std::function<void(const QString& line)> log;  // a line of the job's log
  std::function<void(int percent)> progress;     // 0 to 100
};

// The archive's entry that holds the Ente's settings.
inline const QString kSettingsEntry = QStringLiteral("VELARO.INI");

struct BackupJob {
  QString path;        // the archive to write, as typed
  QString dataFolder;  // ending in a separator
  QStringList masks = {QStringLiteral("*.dat"), QStringLiteral("*.idx")};
  QString password;  // empty: entries not encrypted; otherwise AES-256
  // The Ente's settings (VELARO.INI), stored beside the tables when the file exists.
  QString settingsFile;
  bool driveLetters = kDriveLetters;
  // How long the copy of the tables waits for other programs' commits before it gives up.
  int waitMs = 30000;
};

struct BackupResult {
  bool done = false;
  QString archive;  // the path written
  int files = 0;
};

// Checks the path (asking to create a missing folder and before overwriting), writes the
// files of the data folder that match the masks at deflate level 9 without folder names,
// reopens the written archive and reads every entry back with its checksum, and only
// then puts it under its name and reports success. An archive it replaces stays as it was
// until the new one is sound; on any failure no new file is left behind.
BackupResult runBackup(const BackupJob& job, platform::Operator& op, const WorkEvents& events);

// The files of the folder (not of its sub-folders) matching any of the masks, compared
// without regard to case; names only, sorted.
QStringList backupFiles(const QString& dataFolder, const QStringList& masks);

// Reopens an archive and reads every entry to its end, so that libzip checks each one
// against its CRC (or, when encrypted, its authentication code). `expected` maps each
// entry name to the size of the file it was made from. Empty when sound, else why not.
QString verifyArchive(const QString& path, const QList<QPair<QString, qint64>>& expected,
                      const QString& password);

}  // namespace maintenance
