// The program started on an archive that another process holds: the operator learns who
// holds it and since when, and chooses between opening it read-only and closing. Read-only,
// the tables open and every write is refused in Italian; nothing is written at the end.

#include <QDate>
#include <QFile>
#include <QTest>

#include "ArchiveHolder.h"
#include "TestFolder.h"
#include "TestMain.h"
#include "data/CleanEnd.h"
#include "data/Datamodule.h"
#include "platform/ArchiveLock.h"
#include "platform/EngineError.h"
#include "platform/ScriptedOperator.h"

using namespace testing;

class SecondInstanceTest : public QObject {
  Q_OBJECT
 private slots:
  void archiveInUse_data() {
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("read-only") << true;
    QTest::newRow("close") << false;
  }
  void archiveInUse() {
    QFETCH(bool, readOnly);
    TestFolder folder;
    {
      platform::ScriptedOperator first;
      Tdm dm(folder.path(), QDate(2026, 5, 4), first, Tdm::Access::Ask);
      QVERIFY(dm.ttRICHIESTE.active());
    }
    const QByteArray ini = folder.readFile("VELARO.INI");
    QFile::remove(folder.dataPath() + data::CleanEnd::kFileName);
    ArchiveHolder holder(folder);
    QVERIFY(holder.holding());

    platform::ScriptedOperator op;
    op.answer(readOnly ? platform::Yes : platform::No);
    {
      Tdm dm(folder.path(), QDate(2026, 5, 4), op, Tdm::Access::Ask);
      const QList<platform::Prompt> asked = op.prompts("message");
      QCOMPARE(asked.size(), 1);
      const QString text = asked[0].text;
      QVERIFY2(text.startsWith(
                   platform::ArchiveLock::inUseText(platform::ArchiveLock::currentHolder(folder.dataPath()))),
               qPrintable(text));
      QVERIFY(text.contains(platform::ArchiveLock::userName()));
      QVERIFY(text.contains(platform::ArchiveLock::computerName()));
      QVERIFY(text.contains("sola lettura"));
      QCOMPARE(asked[0].buttons, platform::Yes | platform::No);
      QCOMPARE(dm.closeRequested(), !readOnly);
      QVERIFY(dm.readOnly());
      QCOMPARE(dm.ttRICHIESTE.active(), readOnly);
      if (readOnly) {
        QVERIFY(dm.ttCOMUNI.recordCount() > 8000);
        for (platform::TableHandle* t : {&dm.ttDENUNCE, &dm.ttRICHIEDENTI}) {
          try {
            t->append();
            QFAIL("a write accepted on an archive open read-only");
          } catch (const platform::EngineError& e) {
            QCOMPARE(e.message(), platform::Database::readOnlyText());
          }
        }
      }
    }
    // Nothing written by the second program: no mark of a clean end, the same configuration.
    QVERIFY(!QFile::exists(folder.dataPath() + data::CleanEnd::kFileName));
    QCOMPARE(folder.readFile("VELARO.INI"), ini);
    if (!readOnly) return;
    // Only the Ente's data changed in its settings are written, not being in the archive.
    {
      platform::ScriptedOperator again;
      again.answer(platform::Yes);
      Tdm dm(folder.path(), QDate(2026, 5, 4), again, Tdm::Access::Ask);
      QVERIFY(dm.readOnly());
      dm.config.ente.DENOMINAZIONE = "COMUNE DI SOLA LETTURA";
    }
    QVERIFY(folder.readFile("VELARO.INI").contains("COMUNE DI SOLA LETTURA"));
  }
};

VELARO_TEST(SecondInstanceTest)
#include "SecondInstanceTest.moc"
