// The bench's floors hold to what their figures mean: they run on connections of their
// own, never on the program's (whose hooks and authorizer would make the floor pay the
// program's costs), and the import's floor stores exactly the rows the program's import
// stores from the same file into the same archive.

#include <sqlite3.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "Archive.h"
#include "Floors.h"
#include "TestMain.h"
#include "data/Datamodule.h"
#include "platform/ScriptedOperator.h"
#include "platform/Statement.h"
#include "transmission/Importazione.h"

namespace {
constexpr int kRequests = 40;
constexpr int kRequesters = 20;
constexpr int kLines = 30;
const QDate kToday(2026, 12, 11);

// Counts the statements a connection runs.
int traced(unsigned, void* count, void*, void*) {
  ++*static_cast<int*>(count);
  return 0;
}

void copyFolder(const QString& from, const QString& to) {
  QDir().mkpath(to);
  for (const QFileInfo& f : QDir(from).entryInfoList(QDir::Files))
    QFile::copy(f.filePath(), to + f.fileName());
}

struct Tiny {
  bench::SyntheticArchive archive;
  QString supply;
  Tiny() {
    bench::build(archive, kRequests, 2, kRequesters);
    supply = archive.programFolder() + "fornitura.txt";
    bench::writeSupplyFile(archive.programFolder() + "dati/", supply, kLines, 7);
  }
  QString dataFolder() const { return archive.programFolder() + "dati/"; }
};
}  // namespace

class FloorTest : public QObject {
  Q_OBJECT
 private slots:
  // While the program's connection is open, no statement of a floor runs on it.
  void floorsNeverUseTheProgramsConnection() {
    Tiny t;
    platform::ScriptedOperator op;
    Tdm dm(t.archive.programFolder(), kToday, op);
    sqlite3* program = dm.Database1.handle();
    int statements = 0;
    sqlite3_trace_v2(program, SQLITE_TRACE_STMT, traced, &statements);
    // The watch sees what runs on the program's connection.
    dm.Database1.exec(QStringLiteral("SELECT count(*) FROM RICHIESTE"));
    QVERIFY(statements > 0);
    statements = 0;

    const bench::floors::ImportFigures f = bench::floors::importSupply(t.dataFolder(), t.supply);
    QVERIFY(f.ok);
    QCOMPARE(f.importate, kLines);
    bench::floors::writerChecks(t.dataFolder(), 1);
    int records = 0;
    bench::floors::composeRecords(t.dataFolder(), 1, 368, {}, &records);
    QCOMPARE(records, kRequests / 2);
    const QString copy = t.archive.programFolder() + "copia/";
    QDir().mkpath(copy);
    QVERIFY(QFile::copy(t.dataFolder() + "RICHIEDENTI.DAT", copy + "RICHIEDENTI.DAT"));
    bench::floors::prepareSearchCopy(copy);
    QVERIFY(bench::floors::searchPrefix(bench::floors::Connection(copy, {"RICHIEDENTI"}, false), "COGNOME",
                                        true) > 0);
    QCOMPARE(statements, 0);
    sqlite3_trace_v2(program, 0, nullptr, nullptr);

    // The floor's rows are in the archive the program sees.
    platform::Statement count = dm.Database1.prepare(QStringLiteral("SELECT count(*) FROM RICHIESTE"));
    QVERIFY(count.step());
    QCOMPARE(count.columnInt(0), qint64(kRequests + kLines));
  }

  // The import's floor is the import's work: the same requesters and requests, field by field.
  void importFloorStoresWhatTheProgramStores() {
    Tiny t;
    QTemporaryDir programCopy, floorCopy;
    copyFolder(t.dataFolder(), programCopy.path() + "/dati/");
    copyFolder(t.dataFolder(), floorCopy.path() + "/dati/");
    {
      platform::ScriptedOperator op;
      Tdm dm(programCopy.path(), kToday, op);
      transmission::ImportSession s;
      s.check = transmission::checkSupplyFile(t.supply, kToday, {});
      QVERIFY(s.check.accepted);
      transmission::ImportTables frame(dm);
      QVERIFY(transmission::Importazione(dm).Importa(t.supply, s));
      QCOMPARE(s.importate, kLines);
    }
    const bench::floors::ImportFigures f = bench::floors::importSupply(floorCopy.path() + "/dati/", t.supply);
    QVERIFY(f.ok);
    QCOMPARE(f.importate, kLines);
    const QString program =
        bench::floors::importedRowsDigest(programCopy.path() + "/dati/", kRequesters + 1, kRequests + 1);
    QCOMPARE(bench::floors::importedRowsDigest(floorCopy.path() + "/dati/", kRequesters + 1, kRequests + 1),
             program);
    // Rows were compared, not two empty sets.
    QVERIFY(program != bench::floors::importedRowsDigest(programCopy.path() + "/dati/", 1 << 30, 1 << 30));
  }
};

VELARO_TEST(FloorTest)
#include "FloorTest.moc"
