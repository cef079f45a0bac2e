/*
 * Reads and writes text settings by key in the archive's IMPOSTAZIONI table. Reading never throws:
 * it gives the fallback when the database is disconnected, the table is not attached or the engine
 * fails. Writing attaches or creates the table first and lets engine errors reach the caller.
 */
#include "data/Impostazioni.h"

#include "platform/Database.h"
#include "platform/EngineError.h"
#include "platform/Statement.h"

namespace data {

namespace {
const QString kTabella = QStringLiteral("IMPOSTAZIONI");
}

QString leggiImpostazione(platform::Database& db, const QString& chiave, const QString& fallback) {
  // Without a connection or the attached table no query is even prepared.
  if (!db.connected() || !db.isAttached(kTabella)) return fallback;
  try {
    platform::Statement st =
        db.prepare(QStringLiteral("SELECT VALORE FROM IMPOSTAZIONI.IMPOSTAZIONI WHERE CHIAVE = :chiave"));
    st.bind(QStringLiteral("chiave"), chiave);
    return st.step() ? st.columnText(0) : fallback;
  } catch (const platform::EngineError&) {
    return fallback;
  }
}

void scriviImpostazione(platform::Database& db, const QString& chiave, const QString& valore) {
  if (!db.isAttached(kTabella)) {
    if (db.fileExists(kTabella))
      db.openTable(kTabella);
    else
      db.createTable(kTabella);
  }
  // The upsert needs CHIAVE to be unique: writing a key a second time replaces its VALORE instead
  // of adding a row.
  platform::Statement st = db.prepare(
      QStringLiteral("INSERT INTO IMPOSTAZIONI.IMPOSTAZIONI (CHIAVE, VALORE) VALUES (:chiave, :valore) "
                     "ON CONFLICT (CHIAVE) DO UPDATE SET VALORE = excluded.VALORE"));
  st.bind(QStringLiteral("chiave"), chiave);
  st.bind(QStringLiteral("valore"), valore);
  st.exec();
}

}  // namespace data
