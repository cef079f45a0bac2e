#pragma once
// VELARO.INI in the program folder (Windows-1252, standard INI). The older name
// VELARO2007.INI is read instead when it exists, and deleted when the file is written.

#include "data/Config.h"

namespace data {

// Reads the configuration of the program folder; a missing file, section or key gives the
// defaults.
Config readConfig(const QString& programFolder);

// Writes only the keys whose values differ between `before` (what the file held when this
// run last read or wrote it) and `after`, into the file as it is now: keys another program
// or window wrote meanwhile stay. Nothing is written when nothing differs. A file that does
// not exist yet, or the older name still in use, gets every key. Written whole or not at
// all; false with a reason when the file cannot be written.
bool saveConfigChanges(const QString& programFolder, const Config& before, const Config& after,
                       QString* error);

// The configuration file that is read: the older name when it exists, else VELARO.INI
// (which need not exist).
QString configFilePath(const QString& programFolder);

// The file name that exists in the folder without regard to case, or the name itself.
QString findFile(const QString& folder, const QString& name);

}  // namespace data
