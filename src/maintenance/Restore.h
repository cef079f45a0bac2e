#pragma once
// The restore of the archive from a backup zip, all or nothing, without windows.

#include <QString>
#include <functional>
#include <optional>

#include "maintenance/Backup.h"

namespace platform {
class Operator;
}

namespace maintenance {

struct RestoreJob {
  QString path;        // the archive to read
  QString dataFolder;  // ending in a separator
  // Asked only when the archive is protected; nothing when the operator gives up.
  std::function<std::optional<QString>()> password;
  // Told each stage of the work (see data::commitRestore; "estratto NOME" after each
  // table is extracted): the tests stop the process there.
  std::function<void(const QString&)> step;
  // Where the archive's VELARO.INI goes once the tables are in place; empty: not restored.
  // An archive without it leaves the file as it is.
  QString settingsFile;
};

struct RestoreResult {
  bool done = false;
  int files = 0;
  bool settings = false;  // the Ente's settings were put back from the archive
};

// Takes from the archive only the entries that are bare names of the program's table
// files (an archive with any entry that carries a folder, "..", a drive or an absolute
// path is refused whole), extracts them into a work folder inside the data folder, checks
// that each one opens as its table and passes the engine's check, and only then puts all
// of them in place together. On any failure the data folder stays exactly as it was and
// the operator is told why.
RestoreResult runRestore(const RestoreJob& job, platform::Operator& op, const WorkEvents& events);

// The question before a restore ("Ripristino archivio di Backup", No the default); true
// only on Yes.
bool confirmRestore(platform::Operator& op);

// The file names of the program's tables ("COMUNI.DAT", ...).
QStringList tableFileNames();

}  // namespace maintenance
