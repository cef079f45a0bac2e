// The data module on an archive kept on a PostgreSQL server: a connection lost during work.

#include <QTest>

#include "ServerDatabase.h"
#include "TestFolder.h"
#include "TestMain.h"
#include "data/Datamodule.h"
#include "platform/EngineError.h"
#include "platform/ScriptedOperator.h"
#include "platform/ServerConnection.h"

class ServerArchiveTest : public QObject {
  Q_OBJECT
 private slots:
  // The server ends the connection while a declaration is being typed: saving it fails with
  // an Italian message, the typed values stay in the handle, and closing and reopening the
  // tables (what the maintenance commands do) connects again, after which the row saves.
  void lostConnectionKeepsTheEdit() {
    VELARO_REQUIRE_SERVER(server);
    testing::ServerDatabase db(server.url);
    testing::TestFolder folder(false);
    platform::ScriptedOperator op;
    Tdm dm(folder.path(), QDate(2026, 12, 11), op, Tdm::Access::Write, db.url());
    QVERIFY2(dm.ttDENUNCE.active(), qPrintable(op.messages().join('\n')));
    QVERIFY(dm.onServer());
    QVERIFY(!QFile::exists(folder.dataPath() + "VELARO.LCK"));
    dm.ttDENUNCE.append();
    dm.ttDENUNCE.setValue("ANNO", 2012);
    dm.ttDENUNCE.setValue("TIPO", "GAS");
    dm.ttDENUNCE.setValue("DESCRIZIONE", "DENUNCIA DEL GAS");

    platform::ServerConnection admin(server.url);
    admin.scalar("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE datname = $1",
                 {db.name()});
    QString told;
    try {
      dm.ttDENUNCE.post();
    } catch (const platform::EngineError& e) {
      told = e.message();
    }
    told += op.messages().join('\n');
    QVERIFY2(told.contains("Collegamento con il server dell'archivio interrotto"), qPrintable(told));
    QCOMPARE(dm.ttDENUNCE.state(), platform::TableHandle::State::Insert);
    QCOMPARE(dm.ttDENUNCE.value("DESCRIZIONE").toString(), QString("DENUNCIA DEL GAS"));

    dm.ttDENUNCE.cancel();
    { Tdm::TablesClosed reopen(dm, true); }
    QVERIFY(dm.ttDENUNCE.active());
    dm.ttDENUNCE.append();
    dm.ttDENUNCE.setValue("ANNO", 2012);
    dm.ttDENUNCE.setValue("TIPO", "GAS");
    dm.ttDENUNCE.setValue("DESCRIZIONE", "DENUNCIA DEL GAS");
    QVERIFY(dm.ttDENUNCE.post());
    platform::ServerConnection check(db.url());
    QCOMPARE(check.scalar("SELECT count(*) FROM denunce").toLongLong(), 1);
  }
};

VELARO_TEST(ServerArchiveTest)
#include "ServerArchiveTest.moc"
