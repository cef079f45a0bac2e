#pragma once
// Putting restored tables in place of the data folder's, all of them or none, also when
// the program is stopped at any moment in between.
//
// A restore prepares the new table files in a work folder inside the data folder (same
// disk, so every move is a rename). Once all of them are checked it writes a journal that
// lists them: from that moment the restore is decided, and whoever finds the journal (the
// restore itself, or the next start of the program) moves the old files aside and the new
// ones in until none is left, then removes the work folder. A work folder without a
// journal holds only files extracted from an archive and is simply removed: the data
// folder was never touched.

#include <QString>
#include <QStringList>
#include <functional>

namespace data {

// Renames a file, replacing any file of the new name in one step of the file system.
bool replaceFile(const QString& from, const QString& to);

// The work folder of a restore: a hidden folder of the data folder, never listed as a table.
QString restoreWorkFolder(const QString& dataFolder);
// Where the restore puts the table files it has extracted, before they are committed.
QString restoreIncomingFolder(const QString& dataFolder);

// Moves the prepared files (restoreIncomingFolder, by their names, "RICHIESTE.DAT") into
// the data folder, replacing the files of those tables whatever the case of their names,
// with any journal SQLite left beside them. `step` is told each stage ("diario",
// "vecchio NOME", "nuovo NOME", "fine"): a seam for the tests that stop the process there.
// False with the reason when the journal could not be written (nothing changed then);
// once it is written the work is always completed, here or at the next start.
bool commitRestore(const QString& dataFolder, const QStringList& tableFiles, QString* error,
                   const std::function<void(const QString&)>& step = {});

// True when a restore has been decided (its journal written) but not yet completed.
bool restorePending(const QString& dataFolder);

// At start, before the tables are opened: completes a restore whose journal is there,
// removes the leftovers of one that never got so far. A work folder that a running process
// holds (platform::TemporaryClaim) is left to that process.
void finishPendingRestore(const QString& dataFolder);

}  // namespace data
