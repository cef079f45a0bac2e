/*
 * Fills the COMUNI table from the two lists compiled into the program, inside one transaction, and
 * counts the rows inserted. buildComuniFile does the same for a data folder with a connection of
 * its own: it deletes any existing table file and reconnects before building.
 */
#include "data/Comuni.h"

#include <QFile>

#include "data/Schema.h"
#include "platform/Database.h"
#include "platform/EngineError.h"
#include "platform/Statement.h"
#include "platform/Transaction.h"

// Outside any namespace, as the macro requires.
static void registerResources() {
  Q_INIT_RESOURCE(velaro_resources);
}

namespace data {

void initResources() {
  registerResources();
}

int buildComuni(platform::Database& db) {
  initResources();
  db.createTable(QStringLiteral("COMUNI"));
  int rows = 0;
  platform::Transaction tx(db);
  {
    platform::Statement insert = db.prepare(
        QStringLiteral("INSERT INTO \"COMUNI\".\"COMUNI\" (CODICE, NOME, PROV, CAP) VALUES (?, ?, ?, ?)"));
    // Both lists go into the same table. A missing list throws before the commit, so the commit is
    // reached only after both were read.
    for (const char* list : {":/velaro/comuni.csv", ":/velaro/stati_esteri.csv"}) {
      QFile f(QString::fromLatin1(list));
      if (!f.open(QIODevice::ReadOnly))
        throw platform::EngineError(QStringLiteral("Elenco dei comuni mancante nel programma"),
                                    platform::EngineError::Kind::Other);
      f.readLine();  // heading
      while (!f.atEnd()) {
        const QList<QByteArray> parts = f.readLine().trimmed().split(';');
        // A line with fewer than four fields, such as a blank one, is skipped. Fields after the
        // fourth are ignored.
        if (parts.size() < 4) continue;
        insert.reset();
        // Parameters count from 1, so field 0 binds to parameter 1.
        for (int i = 0; i < 4; ++i) insert.bind(i + 1, QString::fromUtf8(parts[i]));
        insert.exec();
        ++rows;
      }
    }
    tx.commit();
  }
  return rows;
}

int buildComuniFile(const QString& dataFolder) {
  platform::Database db;
  db.setDirectory(dataFolder);
  db.setSchema(currentSchema(), olderSchema());
  db.connect();
  // The connection is dropped and opened again after the file goes, so that createTable in
  // buildComuni starts on the folder without the old table.
  if (db.fileExists(QStringLiteral("COMUNI"))) {
    QFile::remove(db.fileOf(QStringLiteral("COMUNI")));
    db.disconnect();
    db.connect();
  }
  return buildComuni(db);
}

}  // namespace data
