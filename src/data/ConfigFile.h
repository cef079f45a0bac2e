#pragma once
// VELARO.INI in the program folder (Windows-1252, standard INI). The older name
// VELARO2007.INI is read instead when it exists, and deleted when the file is written.

#include "data/Config.h"

namespace data {

// Reads the configuration of the program folder; a missing file, section or key gives the
// defaults.
Config readConfig(const QString& programFolder);

// Writes the eleven Ente keys and the two run-state keys (PRIMAESECUZIONE always "0"),
// keeping the file's other keys; false with a reason when the file cannot be written.
bool writeConfig(const QString& programFolder, const Config& config, QString* error);

// The file name that exists in the folder without regard to case, or the name itself.
QString findFile(const QString& folder, const QString& name);

}  // namespace data
