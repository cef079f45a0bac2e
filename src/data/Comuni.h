#pragma once
// The municipalities table comes with the program: when COMUNI.DAT is missing it is built
// from the list compiled into the executable (Italian municipalities and foreign states,
// whose codes the codice fiscale of persons born abroad uses).

#include <QString>

namespace platform {
class Database;
}

namespace data {

// Creates COMUNI.DAT in the database's folder and fills it; returns the number of rows.
int buildComuni(platform::Database& db);

// Creates "<dataFolder>/COMUNI.DAT" with its own connection (the install step).
int buildComuniFile(const QString& dataFolder);

}  // namespace data
