// The settings window tells which archive is open and tests its connection, by mouse and by
// keyboard, on the files and on a server.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "ServerDatabase.h"
#include "TestFolder.h"
#include "TestMain.h"
#include "data/Datamodule.h"
#include "data/ui/dImpostazioni.h"
#include "platform/EngineError.h"
#include "platform/ScriptedOperator.h"
#include "platform/ServerConnection.h"

class SettingsArchiveTest : public QObject {
  Q_OBJECT
 private slots:
  void filesAreShownAndAnswer() {
    testing::TestFolder folder;
    platform::ScriptedOperator op;
    Tdm dm(folder.path(), QDate(2026, 12, 11), op);
    TdlgImpostazioni dlg(dm.config.ente, op);
    dlg.setArchive(dm.archiveText(), [&dm] { return dm.testArchive(); });
    QVERIFY(dlg.lArchivio->text().startsWith("Archivio in uso: "));
    QVERIFY(dlg.lArchivio->text().contains(QDir::toNativeSeparators(folder.dataPath())));
    QTest::mouseClick(dlg.bProvaArchivio, Qt::LeftButton);
    QCOMPARE(op.messages(), QStringList{"Collegamento all'archivio riuscito."});
  }

  // The server's address without its password; the test runs from the keyboard; a server that went away
  // is told with its reason, and the fields keep what was typed.
  void serverShownAndTestedByKeyboard() {
    VELARO_REQUIRE_SERVER(server);
    testing::ServerDatabase db(server.url);
    testing::TestFolder folder(false);
    platform::ScriptedOperator op;
    Tdm dm(folder.path(), QDate(2026, 12, 11), op, Tdm::Access::Write, db.url());
    QVERIFY2(dm.ttRICHIESTE.active(), qPrintable(op.problems().join('\n')));
    TdlgImpostazioni dlg(dm.config.ente, op);
    dlg.setArchive(dm.archiveText(), [&dm] { return dm.testArchive(); });
    QCOMPARE(dlg.lArchivio->text(), "Archivio in uso: " + platform::ServerConnection::displayUrl(db.url()));
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    dlg.edenom->setFocus();
    QTest::keyClicks(dlg.edenom, "COMUNE DI PROVA");
    // After "Annulla" in the order of Tab, and pressed by Space.
    dlg.bAnnullaConf->setFocus();
    QTest::keyClick(dlg.bAnnullaConf, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), dlg.bProvaArchivio);
    QTest::keyClick(dlg.bProvaArchivio, Qt::Key_Space);
    QCOMPARE(op.messages(), QStringList{"Collegamento all'archivio riuscito."});

    op.clear();
    dlg.setArchive("postgresql://velaro@127.0.0.1:1/archivio", [] {
      try {
        platform::ServerConnection c("postgresql://velaro:segreto@127.0.0.1:1/archivio");
        return QString();
      } catch (const platform::EngineError& e) {
        return e.message();
      }
    });
    QTest::keyClick(dlg.bProvaArchivio, Qt::Key_Space);
    QCOMPARE(op.messages().size(), 1);
    QVERIFY2(op.messages()[0].startsWith("Collegamento all'archivio non riuscito: Impossibile collegarsi "
                                         "all'archivio sul server postgresql://velaro@127.0.0.1:1/archivio"),
             qPrintable(op.messages()[0]));
    QVERIFY(!op.messages()[0].contains("segreto"));
    QCOMPARE(dlg.edenom->text(), QString("COMUNE DI PROVA"));
    QVERIFY(dlg.isVisible());
    if (!qEnvironmentVariableIsEmpty("VELARO_SCREENSHOTS"))
      dlg.grab().save(qEnvironmentVariable("VELARO_SCREENSHOTS") + "/impostazioni-archivio.png");
  }
};

VELARO_TEST(SettingsArchiveTest)
#include "SettingsArchiveTest.moc"
