// The connection to an archive on a PostgreSQL server, on the tests' throwaway cluster:
// values travel as parameters and come back as they went, every failure is an Italian
// EngineError of the right kind, and a password never shows in a message.

#include <QDate>
#include <QTest>

#include "ServerDatabase.h"
#include "TestMain.h"
#include "platform/EngineError.h"
#include "platform/ServerConnection.h"

using platform::EngineError;
using platform::ServerConnection;

class ServerConnectionTest : public QObject {
  Q_OBJECT

 private slots:
  void valuesTravelAsParameters_data() {
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("testo") << "VARCHAR(40)" << QVariant(QStringLiteral("ROSSI"))
                           << QVariant(QStringLiteral("ROSSI"));
    QTest::newRow("accenti") << "VARCHAR(40)" << QVariant(QStringLiteral("Città è perché €"))
                             << QVariant(QStringLiteral("Città è perché €"));
    QTest::newRow("apici e punto e virgola")
        << "VARCHAR(60)" << QVariant(QStringLiteral("x'); DROP TABLE t; --"))
        << QVariant(QStringLiteral("x'); DROP TABLE t; --"));
    QTest::newRow("testo vuoto") << "VARCHAR(40)" << QVariant(QString("")) << QVariant(QString(""));
    QTest::newRow("NULL") << "INT" << QVariant() << QVariant();
    QTest::newRow("intero") << "INT" << QVariant(-2147483647) << QVariant(qint64(-2147483647));
    QTest::newRow("intero a 64 bit") << "BIGINT" << QVariant(qint64(1) << 40) << QVariant(qint64(1) << 40);
    QTest::newRow("data") << "DATE" << QVariant(QDate(2024, 2, 29)) << QVariant(QStringLiteral("2024-02-29"));
  }

  void valuesTravelAsParameters() {
    VELARO_REQUIRE_SERVER(server);
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    QFETCH(QVariant, expected);
    testing::ServerDatabase scratch(server.url);
    ServerConnection db(scratch.url());
    db.exec(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, v %1)").arg(column));
    db.exec(QStringLiteral("INSERT INTO t (id, v) VALUES ($1, $2)"), {1, value});
    const QVariant back = db.scalar(QStringLiteral("SELECT v FROM t WHERE id = $1"), {1});
    QCOMPARE(back.isNull(), expected.isNull());
    QCOMPARE(back, expected);
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM t")), QVariant(qint64(1)));
  }

  void theClusterListensOnItsSocketOnly() {
    VELARO_REQUIRE_SERVER(server);
    ServerConnection db(server.url);
    QCOMPARE(db.scalar(QStringLiteral("SHOW listen_addresses")).toString(), QString());
    QCOMPARE(db.scalar(QStringLiteral("SHOW client_encoding")).toString(), QStringLiteral("UTF8"));
    QVERIFY(db.serverVersion() >= 120000);
  }

  void connectionFailures_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("message");
    QTest::newRow("non un indirizzo") << "dbname=velaro host=/tmp"
                                      << "L'indirizzo dell'archivio sul server non è valido";
    QTest::newRow("nessun server") << "postgresql:///velaro?host=/nonexistent-velaro&connect_timeout=2"
                                   << "Impossibile collegarsi all'archivio sul server";
    QTest::newRow("password nell'indirizzo")
        << "postgresql://mario:segreta@/velaro?host=/nonexistent-velaro&connect_timeout=2"
        << "Impossibile collegarsi all'archivio sul server";
    QTest::newRow("password come parametro")
        << "postgresql:///velaro?host=/nonexistent-velaro&password=segreta&connect_timeout=2"
        << "Impossibile collegarsi all'archivio sul server";
  }

  void connectionFailures() {
    QFETCH(QString, url);
    QFETCH(QString, message);
    try {
      ServerConnection db(url);
      QFAIL("collegamento riuscito");
    } catch (const EngineError& e) {
      QVERIFY2(e.message().startsWith(message), qPrintable(e.message()));
      QVERIFY2(!e.message().contains(QStringLiteral("segreta")), qPrintable(e.message()));
      QCOMPARE(e.kind(), EngineError::Kind::Other);
    }
  }

  void aDatabaseThatIsNotThere() {
    VELARO_REQUIRE_SERVER(server);
    testing::ServerDatabase scratch(server.url);
    const QString missing = QString(scratch.url()).replace(scratch.name(), QStringLiteral("velaro_assente"));
    try {
      ServerConnection db(missing);
      QFAIL("collegamento riuscito");
    } catch (const EngineError& e) {
      QVERIFY2(e.message().contains(QStringLiteral("velaro_assente")), qPrintable(e.message()));
    }
  }

  // A statement the server refuses is Other; a lock another connection holds past the
  // statement's deadline is Busy, as a table file held by another program.
  void statementFailures() {
    VELARO_REQUIRE_SERVER(server);
    testing::ServerDatabase scratch(server.url);
    ServerConnection a(scratch.url()), b(scratch.url());
    a.exec(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY)"));
    try {
      a.exec(QStringLiteral("SELEC 1"));
      QFAIL("istruzione accettata");
    } catch (const EngineError& e) {
      QVERIFY2(
          e.message().startsWith(QStringLiteral("Il server dell'archivio ha rifiutato l'istruzione (42601)")),
          qPrintable(e.message()));
      QCOMPARE(e.kind(), EngineError::Kind::Other);
    }
    a.exec(QStringLiteral("BEGIN; LOCK TABLE t IN ACCESS EXCLUSIVE MODE"));
    b.exec(QStringLiteral("SET lock_timeout = '100ms'"));
    try {
      b.scalar(QStringLiteral("SELECT count(*) FROM t"));
      QFAIL("tabella letta sotto il blocco di un'altra connessione");
    } catch (const EngineError& e) {
      QCOMPARE(e.kind(), EngineError::Kind::Busy);
    }
    a.exec(QStringLiteral("ROLLBACK"));
    QCOMPARE(b.scalar(QStringLiteral("SELECT count(*) FROM t")), QVariant(qint64(0)));
  }

  void displayUrlLeavesThePasswordOut_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("shown");
    QTest::newRow("utente e password") << "postgresql://mario:segreta@db.ente.it:5432/velaro?sslmode=require"
                                       << "postgresql://mario@db.ente.it:5432/velaro?sslmode=require";
    QTest::newRow("parametro") << "postgresql://db.ente.it/velaro?password=segreta&sslmode=verify-full"
                               << "postgresql://db.ente.it/velaro?sslmode=verify-full";
    QTest::newRow("senza password") << "postgresql:///velaro?host=/tmp/x&port=5432"
                                    << "postgresql:///velaro?host=/tmp/x&port=5432";
  }

  void displayUrlLeavesThePasswordOut() {
    QFETCH(QString, url);
    QFETCH(QString, shown);
    QCOMPARE(ServerConnection::displayUrl(url), shown);
  }
};

VELARO_TEST(ServerConnectionTest)
#include "ServerConnectionTest.moc"
