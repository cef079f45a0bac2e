#pragma once
// The repair of table files picked by the operator, without windows: the list of the
// tables of the data folder, and each repair through the engine's own.

#include <QString>
#include <QStringList>
#include <functional>

namespace maintenance {

// Adds to `files` the full path of every file matching the mask of `pathWithMask` (the
// mask compared without regard to case) in its folder and, recursively, in every
// sub-folder whose name does not begin with ".". processEvents, when given, runs between
// the folders.
void FindFiles(const QString& pathWithMask, QStringList& files,
               const std::function<void()>& processEvents = {});

// The tables of the data folder as the repair lists them: every "*.DAT" of the folder and
// of its sub-folders, named by the part of the path after the data folder, in
// alphabetical order.
QStringList repairableTables(const QString& dataFolder, const std::function<void()>& processEvents = {});

// Repairs one listed table with exclusive access; false with the reason when it cannot
// (held by another program, damaged beyond repair).
bool repairTable(const QString& dataFolder, const QString& table, const std::function<void(int)>& progress,
                 QString* why = nullptr);

// The line the repair log gets for a table.
QString repairLogLine(const QString& table, bool repaired);

// Orders names as the list of available tables shows them.
bool tableNameLess(const QString& a, const QString& b);

}  // namespace maintenance
