// One writer per archive, with real processes: a second command that writes is refused
// with exit 3 and the holder's name while another process holds the archive; commands
// that only read work beside it; the lock of a killed holder is taken over.

#include <QTest>

#include "ArchiveHolder.h"
#include "ProcessOutput.h"
#include "TestFolder.h"
#include "TestMain.h"
#include "platform/ArchiveLock.h"

using namespace testing;

namespace {
using Run = testing::CliRun;

Run cli(const TestFolder& folder, const QStringList& args) {
  return runCli(folder.path(), args);
}

}  // namespace

class ArchiveLockCliTest : public QObject {
  Q_OBJECT
 private slots:
  void writersRefusedReadersServed_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("writes");
    QTest::newRow("stato") << QStringList{"stato"} << false;
    QTest::newRow("controlla") << QStringList{"controlla", "1"} << false;
    QTest::newRow("verifica-invio") << QStringList{"verifica-invio", "1"} << false;
    QTest::newRow("verifica-cf") << QStringList{"verifica-cf"} << false;
    QTest::newRow("richiedenti") << QStringList{"richiedenti", "--cognome", "A"} << false;
    QTest::newRow("ripara") << QStringList{"ripara", "RICHIESTE"} << true;
    QTest::newRow("crea-denuncia") << QStringList{"crea-denuncia", "2020", "EE"} << true;
    QTest::newRow("importa") << QStringList{"importa", "nessuno.txt", "--nuova"} << true;
    QTest::newRow("ripristina") << QStringList{"ripristina", "nessuno.zip", "--si"} << true;
  }
  void writersRefusedReadersServed() {
    QFETCH(QStringList, args);
    QFETCH(bool, writes);
    TestFolder folder;
    // The archive as a run leaves it, then held by another process.
    QCOMPARE(cli(folder, {"stato"}).status, 0);
    const QByteArray before = folder.readFile("dati/RICHIESTE.DAT");
    ArchiveHolder holder(folder);
    QVERIFY(holder.holding());
    const Run r = cli(folder, args);
    if (writes) {
      QCOMPARE(r.status, 3);
      const QString expected =
          platform::ArchiveLock::inUseText(platform::ArchiveLock::currentHolder(folder.dataPath()));
      QVERIFY2(r.err.contains(expected), qPrintable(r.err));
      QVERIFY(r.err.contains(platform::ArchiveLock::userName()));
      QVERIFY(r.err.contains(platform::ArchiveLock::computerName()));
      QVERIFY(r.out.isEmpty());
    } else {
      QVERIFY2(r.status == 0 || r.status == 1, qPrintable(r.err));
      QVERIFY2(!r.err.contains("in uso"), qPrintable(r.err));
      if (args.first() == "stato") QCOMPARE(r.out.count(" ok\n"), 4);
    }
    QCOMPARE(folder.readFile("dati/RICHIESTE.DAT"), before);
  }

  // A holder killed (no chance to let go) leaves its file but not its lock.
  void killedHolderTakenOver() {
    TestFolder folder;
    QCOMPARE(cli(folder, {"stato"}).status, 0);
    {
      ArchiveHolder holder(folder);
      QVERIFY(holder.holding());
      QCOMPARE(cli(folder, {"ripara", "RICHIESTE"}).status, 3);
      holder.p.kill();
      QVERIFY(holder.p.waitForFinished(20000));
    }
    QVERIFY(QFile::exists(folder.dataPath() + platform::ArchiveLock::kFileName));
    const Run r = cli(folder, {"ripara", "RICHIESTE"});
    QCOMPARE(r.status, 0);
    QVERIFY(!platform::ArchiveLock::currentHolder(folder.dataPath()).known());
  }
};

VELARO_TEST(ArchiveLockCliTest)
#include "ArchiveLockCliTest.moc"
