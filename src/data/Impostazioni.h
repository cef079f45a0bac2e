#pragma once
// The program's settings kept in the archive (table IMPOSTAZIONI): a key and its value as
// text. They travel with the archive in a backup, unlike the configuration file, which
// holds the Ente's data and the state of the run.

#include <QString>

namespace platform {
class Database;
}

namespace data {

// The value stored under `chiave`; `fallback` when none is stored or the table cannot be
// read (an archive of an earlier release, a table file that is damaged).
QString leggiImpostazione(platform::Database& db, const QString& chiave, const QString& fallback = {});

// Stores `valore` under `chiave`, creating the table file when it is missing. Throws
// EngineError when the value cannot be stored.
void scriviImpostazione(platform::Database& db, const QString& chiave, const QString& valore);

}  // namespace data
