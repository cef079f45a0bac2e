// The program's SQLite texts as the PostgreSQL server reads them.

#include <QTest>

#include "TestMain.h"
#include "platform/SqlText.h"

class ServerDialectTest : public QObject {
  Q_OBJECT

 private slots:
  void translates_data() {
    QTest::addColumn<QString>("sqlite");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QStringList>("parameters");
    QTest::newRow("nomi") << "SELECT a FROM T WHERE b = :anno AND c = :mese OR d = :anno"
                          << "SELECT a FROM T WHERE b = $1 AND c = $2 OR d = $1"
                          << QStringList{":anno", ":mese"};
    QTest::newRow("punti di domanda") << "UPDATE T SET a = ? WHERE b = ?"
                                      << "UPDATE T SET a = $1 WHERE b = $2" << QStringList{"?1", "?2"};
    QTest::newRow("numerati") << "SELECT ?2, ?1, ?2"
                              << "SELECT $2, $1, $2" << QStringList{"?1", "?2"};
    QTest::newRow("letterali e commenti")
        << "SELECT ':x', 'it''s ?', \"NOME\" -- :y ?\nFROM T /* :z */"
        << "SELECT ':x', 'it''s ?', nome -- :y ?\nFROM T /* :z */" << QStringList{};
    QTest::newRow("nomi tra virgolette") << "SELECT [A B], `Cod`, \"X\"\"Y\" FROM T"
                                         << "SELECT \"a b\", cod, \"x\"\"y\" FROM T" << QStringList{};
    QTest::newRow("schema della tabella") << "SELECT * FROM \"RICHIESTE\".\"RICHIESTE\" JOIN R2.R3"
                                          << "SELECT * FROM richieste JOIN R2.R3" << QStringList{};
    QTest::newRow("IS tra valori")
        << "WHERE a IS :v AND b IS NOT c AND d IS NULL AND e IS NOT NULL"
        << "WHERE a IS NOT DISTINCT FROM $1 AND b IS DISTINCT FROM c AND d IS NULL "
           "AND e IS NOT NULL"
        << QStringList{":v"};
    QTest::newRow("rowid") << "SELECT rowid FROM VOCI WHERE ROWID = ? AND GRUPPI.rowid > 0"
                           << "SELECT id FROM VOCI WHERE id = $1 AND GRUPPI.id_gruppo > 0"
                           << QStringList{"?1"};
    QTest::newRow("parametro attaccato a una parola")
        << "WHERE ID=:idd and UPPER(A.NOME)like:cogn"
        << "WHERE ID=$1 and UPPER(A.NOME)like $2 ESCAPE ''" << QStringList{":idd", ":cogn"};
    QTest::newRow("LIKE senza carattere di escape")
        << "WHERE (a LIKE :p) OR b NOT LIKE 'x\\%' OR c LIKE ? ESCAPE '!' OR d LIKE e || '%'"
        << "WHERE (a LIKE $1 ESCAPE '') OR b NOT LIKE 'x\\%' ESCAPE '' OR c LIKE $2 ESCAPE '!' OR d LIKE "
           "e || '%'"
        << QStringList{":p", "?2"};
    QTest::newRow("rowid senza tabella nota") << "SELECT rowid FROM ALTRA"
                                              << "SELECT rowid FROM ALTRA" << QStringList{};
  }

  void translates() {
    QFETCH(QString, sqlite);
    QFETCH(QString, server);
    QFETCH(QStringList, parameters);
    QStringList names;
    const QHash<QString, QString> keys{{"VOCI", "ID"}, {"GRUPPI", "ID_GRUPPO"}};
    QCOMPARE(platform::serverDialect(sqlite, &names, keys), server);
    QCOMPARE(names, parameters);
  }
};

VELARO_TEST(ServerDialectTest)
#include "ServerDialectTest.moc"
