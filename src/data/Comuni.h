#pragma once
// The municipalities table comes with the program: when COMUNI.DAT is missing it is built
// from the list compiled into the executable (Italian municipalities and foreign states,
// whose codes the codice fiscale of persons born abroad uses).

#include <QString>

namespace platform {
class Database;
}

namespace data {

// Makes the lists compiled into the program (":/velaro/comuni.csv", ":/velaro/stati_esteri.csv")
// readable; every reader of them calls it first, since a static library's resources are
// registered only when something of theirs is linked in.
void initResources();

// Creates COMUNI.DAT in the database's folder and fills it; returns the number of rows.
int buildComuni(platform::Database& db);

// Creates "<dataFolder>/COMUNI.DAT" with its own connection (the install step).
int buildComuniFile(const QString& dataFolder);

}  // namespace data
