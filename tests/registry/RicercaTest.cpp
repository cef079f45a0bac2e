// The registry search reads its rows from the indexes (a range of the shown name, in the
// list's order) and finds exactly what the plain query finds, in the same order.

#include <sqlite3.h>

#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <memory>
#include <optional>

#include "ServerArchive.h"
#include "TestFolder.h"
#include "TestMain.h"
#include "data/Datamodule.h"
#include "platform/Query.h"
#include "platform/ScriptedOperator.h"
#include "platform/Statement.h"
#include "registry/Richiedenti.h"

using namespace testing;

namespace {
struct Registry {
  TestFolder folder;
  ServerArchive server;
  platform::ScriptedOperator op;
  std::optional<Tdm> dm;

  Registry() { dm.emplace(folder.path(), QDate(2013, 3, 1), op); }

  void add(const QString& tipo, const QString& cf, const QString& cognome, const QString& nome,
           const QString& denominazione) {
    platform::Statement st = dm->Database1.prepare(
        "INSERT INTO RICHIEDENTI (TIPO_RICHIEDENTE, PERS_CF, PERS_COGNOME, PERS_NOME, AZ_DENOMINAZIONE) "
        "VALUES (:t, :cf, :c, :n, :d)");
    st.bind("t", tipo);
    st.bind("cf", cf);
    st.bind("c", cognome);
    st.bind("n", nome);
    st.bind("d", denominazione);
    st.exec();
  }

  // Persons and bodies, some with the other kind's name as well, with names that only
  // differ in case, in accents, or in a character LIKE reads as a wildcard.
  void fill() {
    add("P", "RSSMRA80A01H501U", "ROSSI", "MARIO", "");
    add("A", "01234567890", "", "", "ROSA SRL");
    add("P", "BNCRSO80A41H501X", "BIANCHI", "ROSA", "");
    add("P", "RSSNNA80A41H501X", "ROSSI", "ANNA", "ROSSETTI SNC");  // a person with a body name
    add("A", "09876543210", "ROSSO", "", "BETA SPA");               // a body with a surname
    add("P", "RSSLCU80A01H501X", "rossi", "luca", "");
    add("P", "LVRXXX80A01H501X", "ÀLVARO", "X", "");
    add("A", "11111111111", "", "", "ROS_ARIO");
    add("P", "DRSMRA80A01H501X", "DE ROSSI", "MARIO", "");
    add("", "22222222222", "ROSSINI", "", "");  // kind not chosen yet
    add("P", "RSSMRA80A01H501U", "ROSSI", "MARIO", "");
    add("A", "33333333333", "", "", "ROS");
    add("A", "44444444444", "  ", "", "ROTA SAS");
  }

  QStringList rows(platform::Query& q) {
    QStringList out;
    for (; !q.eof(); q.next())
      out << q.value("ID").toString() + ";" + q.value("CODFISC").toString() + ";" +
                 q.value("NOME").toString();
    q.close();
    return out;
  }

  // The plain query, bound as typed.
  QStringList plain(const QString& cognome, const QString& codice) {
    const bool byName = !cognome.trimmed().isEmpty(), byCode = !codice.trimmed().isEmpty();
    QStringList sql = registry::cercaAnagraficaSql(byName, byCode);
    sql.last() = "Order by 4, 1";
    platform::Query q(dm->Database1);
    q.setSql(sql);
    if (byName) q.bind("cogn", QString(cognome + '%'));
    if (byCode) q.bind("codfis", QString(codice + '%'));
    q.open();
    return rows(q);
  }

  QStringList searched(const QString& cognome, const QString& codice) {
    platform::Query& q = dm->Q1;
    if (!registry::cercaAnagrafica(q, cognome, codice)) return {"-"};
    return rows(q);
  }

  // As the search window runs it: every row kept, then read.
  QStringList kept(platform::Query& q, const QString& cognome, const QString& codice) {
    q.setKeepRows(true);
    if (!registry::cercaAnagrafica(q, cognome, codice)) return {"-"};
    QStringList out;
    for (int row = 0; row < q.recordCount(); ++row)
      out << q.valueAt(row, "ID").toString() + ";" + q.valueAt(row, "CODFISC").toString() + ";" +
                 q.valueAt(row, "NOME").toString();
    q.close();
    return out;
  }
};

// Searches as typed, with the number of requesters each finds in Registry::fill.
const QList<std::tuple<const char*, const char*, int>>& cases() {
  static const QList<std::tuple<const char*, const char*, int>> all = {
      {"ROS", "", 8},    {"ROSSI", "", 4},       {"ROSSI M", "", 0},
      {"ROSSI ", "", 0}, {"ROSA", "", 1},        {"ROSSE", "", 1},
      {"ROSSO", "", 1},  {"R%SA", "", 2},        {"%ROS", "", 9},
      {"_OS", "", 8},    {"ROS_", "", 7},        {"rossi", "", 1},
      {"À", "", 1},      {"ÀLVARO", "", 1},      {"DE ROSSI", "", 1},
      {"ZZZ", "", 0},    {"B", "", 2},           {"ROS", "RSS", 3},
      {"", "RSS", 4},    {"ROSSI", "RSSMRA", 2}, {"  R", "", 0},
      {"  ", "RSS", 4},  {"ROT", "", 1},         {"ROS\xef\xbf\xbf", "", 0},
      {"", "R_S", 4},    {"", "RSS_R", 2},       {"", "%RS", 6},
      {"", "rss", 0},    {"", "0", 2},           {"", "RSSMRA80A01H501U", 2}};
  return all;
}
}  // namespace

class RicercaTest : public QObject {
  Q_OBJECT
  std::unique_ptr<Registry> filled_;  // read only, shared by the cases

 private slots:
  void initTestCase() {
    filled_ = std::make_unique<Registry>();
    filled_->fill();
  }
  void cleanupTestCase() { filled_.reset(); }

  void sameRowsAsThePlainQuery_data() {
    QTest::addColumn<QString>("cognome");
    QTest::addColumn<QString>("codice");
    QTest::addColumn<int>("found");
    for (const auto& [cognome, codice, found] : cases())
      QTest::newRow(qPrintable(QString("%1|%2").arg(QString::fromUtf8(cognome), codice)))
          << QString::fromUtf8(cognome) << QString(codice) << found;
  }
  void sameRowsAsThePlainQuery() {
    QFETCH(QString, cognome);
    QFETCH(QString, codice);
    QFETCH(int, found);
    Registry& r = *filled_;
    const QStringList rows = r.searched(cognome, codice);
    QCOMPARE(rows, r.plain(cognome, codice));
    QCOMPARE(rows.size(), found);
  }

  // The window keeps the list's rows and runs each shape of the search from a statement
  // prepared once: searches one after another, from two queries in turn, each with its own
  // values, find what the plain query finds; a requester added in between is found at once.
  void keptListsReuseTheirStatements() {
    Registry r;
    r.fill();
    platform::Query other(r.dm->Database1);
    for (int round = 0; round < 2; ++round)
      for (const auto& [cognome, codice, found] : cases()) {
        platform::Query& q = round == 0 ? r.dm->Q1 : other;
        const QString c = QString::fromUtf8(cognome), f = QString(codice);
        const QStringList rows = r.kept(q, c, f);
        QCOMPARE(rows, r.plain(c, f));
        QCOMPARE(rows.size(), found);
        QCOMPARE(r.kept(round == 0 ? other : r.dm->Q1, c, f), rows);
      }
    QCOMPARE(r.kept(r.dm->Q1, "ROSSI", "").size(), 4);
    r.add("P", "RSSGNN80A01H501X", "ROSSI", "GIANNI", "");
    QCOMPARE(r.kept(r.dm->Q1, "ROSSI", "").size(), 5);
    QCOMPARE(r.kept(r.dm->Q1, "ROSSI", ""), r.plain("ROSSI", ""));
    QCOMPARE(r.kept(r.dm->Q1, "", "RSSG"), r.plain("", "RSSG"));
  }

  // ROS finds the person ROSSI MARIO and the body ROSA SRL, not the person named ROSA;
  // ordered by the shown name (none for the one without a kind), the same name by key.
  void foundInOrder() {
    QStringList ids;
    for (const QString& row : filled_->searched("ROS", "")) ids << row.section(';', 0, 0);
    QCOMPARE(ids, QString("10 5 12 2 4 1 11 8").split(' '));
  }

  // The plan: a range of the shown name merged with the few rows of the other kind's name,
  // both read in order; no sort, no reading of the whole table.
  void readsAnIndexRange() {
    if (serverArchiveChosen()) QSKIP("sul server: il piano della ricerca è quello di SQLite");
    Registry r;
    const registry::RicercaPerNome shape = registry::ricercaPerNomeSql("ROS", true);
    QCOMPARE(shape.da, QString("ROS"));
    QCOMPARE(shape.a, QString("ROT"));
    platform::Statement plan = r.dm->Database1.prepare("EXPLAIN QUERY PLAN " + shape.sql.join('\n'));
    QStringList details;
    while (plan.step()) details << plan.columnText(3);
    const QString text = details.join('\n');
    QVERIFY2(!text.contains("TEMP B-TREE"), qPrintable(text));
    QVERIFY2(text.contains("USING COVERING INDEX IDX_NOMINATIVO_ELENCO (<expr>>? AND <expr><?)"),
             qPrintable(text));
    QVERIFY2(text.contains("USING INDEX IDX_ALTRO_NOME"), qPrintable(text));
    QVERIFY2(!text.contains(QRegularExpression("SCAN RICHIEDENTI$", QRegularExpression::MultilineOption)),
             qPrintable(text));
    // A name without a wildcard leaves no LIKE to run, whose bound pattern would have the
    // statement prepared a second time at each search.
    QVERIFY(!registry::ricercaPerNomeSql("ROS", false).sql.join('\n').contains("LIKE"));
    QVERIFY(registry::ricercaPerNomeSql("R_S", false).sql.join('\n').contains("LIKE :cogn"));
  }

  // By code alone: a range of the code's index, which holds every column shown; no LIKE
  // is left to run when the code has no wildcard.
  void byCodeReadsACoveringRange() {
    if (serverArchiveChosen()) QSKIP("sul server: il piano della ricerca è quello di SQLite");
    Registry r;
    const registry::RicercaPerNome shape = registry::ricercaPerCodiceSql("RSS");
    QCOMPARE(shape.da, QString("RSS"));
    QCOMPARE(shape.a, QString("RST"));
    platform::Statement plan = r.dm->Database1.prepare("EXPLAIN QUERY PLAN " + shape.sql.join('\n'));
    QStringList details;
    while (plan.step()) details << plan.columnText(3);
    const QString text = details.join('\n');
    QVERIFY2(text.contains("USING COVERING INDEX IDX_CF_ELENCO (PERS_CF>? AND PERS_CF<?)"), qPrintable(text));
    QVERIFY(!shape.sql.join('\n').contains("LIKE"));
    QVERIFY(registry::ricercaPerCodiceSql("R_S").sql.join('\n').contains("LIKE :codfis"));
    QVERIFY(registry::ricercaPerCodiceSql("%RS").sql.isEmpty());
  }

  // An archive of the previous release, without the indexes, gets them at the next start and
  // opens as before.
  void indexMadeOnAnOlderArchive() {
    if (serverArchiveChosen()) QSKIP("sul server: un archivio di file di una versione precedente");
    Registry r;
    r.fill();
    const QString file = r.dm->Database1.fileOf("RICHIEDENTI");
    r.dm.reset();
    sqlite3* raw = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(file).constData(), &raw), SQLITE_OK);
    const QStringList added{"IDX_ALTRO_NOME", "IDX_NOMINATIVO_ELENCO", "IDX_CF_ELENCO"};
    for (const QString& index : added)
      QCOMPARE(sqlite3_exec(raw, qPrintable("DROP INDEX " + index), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);

    r.dm.emplace(r.folder.path(), QDate(2013, 3, 1), r.op);
    QVERIFY(r.dm->Database1.isAttached("RICHIEDENTI"));
    for (const QString& index : added) {
      platform::Statement st = r.dm->Database1.prepare(
          "SELECT count(*) FROM RICHIEDENTI.sqlite_master WHERE type = 'index' AND name = ?1");
      st.bind(1, index);
      QVERIFY(st.step());
      QVERIFY2(st.columnInt(0) == 1, qPrintable(index));
    }
    QCOMPARE(r.searched("ROSSE", "").size(), 1);
    QCOMPARE(r.searched("", "RSS").size(), 4);
    QVERIFY(r.op.log().isEmpty());
  }
};

VELARO_TEST(RicercaTest)
#include "RicercaTest.moc"
