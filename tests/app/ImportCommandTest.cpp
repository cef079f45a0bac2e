// "Importazione da gestionale" from the main window: the import window with the normal
// tables closed, and every table as before once it is closed, showing what was imported.

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "GuiHelpers.h"
#include "TestFolder.h"
#include "TestMain.h"
#include "app/fMain.h"
#include "data/Datamodule.h"
#include "platform/ScriptedOperator.h"
#include "transmission/ui/fImporta.h"

using namespace testing;

class ImportCommandTest : public QObject {
  Q_OBJECT
 private slots:
  void importFromTheMainWindow() {
    TestFolder folder;
    // VELARO.INI marks the first run as over, so opening the window asks no first-start questions.
    folder.writeFile("VELARO.INI", "[ESEG]\nPRIMAESECUZIONE=0\n");
    platform::ScriptedOperator op;
    Tdm dm(folder.path(), QDate(2026, 12, 11), op);
    TfrmMain w(dm, op, TfrmMain::Options{0});
    QVERIFY(w.actImportazione->isEnabled());
    QCOMPARE(w.actImportazione->text(), QString("Importazione da gestionale"));

    QPointer<TfrmImporta> shown;
    bool tablesClosed = false;
    QTimer timer;
    timer.setInterval(5);
    // The import window is modal, so trigger() below does not return until it closes. This lambda
    // runs on each 5 ms tick inside that modal loop, and `shown` makes it act only on the first
    // tick that finds a TfrmImporta as the active modal widget.
    connect(&timer, &QTimer::timeout, [&] {
      auto* window = qobject_cast<TfrmImporta*>(QApplication::activeModalWidget());
      if (!window || shown) return;
      shown = window;
      // The table states are read while the window is open: declarations and requests closed,
      // while the import tables and the applicants table are open.
      tablesClosed = !dm.ttDENUNCE.active() && !dm.ttRICHIESTE.active() && dm.ttIMP_Denunce.active() &&
                     dm.ttImportazione.active() && dm.ttRICHIEDENTI.active();
      // The scripted operator answers the next file question with this fixture, so the file button
      // picks it without a real dialog.
      op.answerFile(QStringLiteral(VELARO_FIXTURES_DIR "/import/fornitura_idr_2010.txt"));
      QVERIFY(window->iFileNameButton->isEnabled());
      window->iFileNameButton->trigger();
      VELARO_CLICK(window->btnImport);
      // Cancel after the import closes the window, which ends the modal loop and lets trigger()
      // return.
      VELARO_CLICK(window->CancelBtn);
    });
    timer.start();
    QTimer deadline;
    deadline.setSingleShot(true);
    // If the window never closes, this closes whatever modal is active after 20 seconds so the
    // test cannot hang.
    connect(&deadline, &QTimer::timeout, [] {
      if (QWidget* m = QApplication::activeModalWidget()) m->close();
    });
    deadline.start(20000);
    w.actImportazione->trigger();
    timer.stop();
    QVERIFY(shown.isNull());  // freed when the command ends
    QVERIFY(tablesClosed);
    QCOMPARE(op.messages(), QStringList{"Importazione terminata con successo."});
    for (platform::TableHandle* t : {&dm.ttDENUNCE, &dm.ttRICHIESTE, &dm.ttRICHIEDENTI, &dm.ttCOMUNI})
      QVERIFY(t->active());
    QVERIFY(!dm.ttIMP_Denunce.active());
    QVERIFY(!dm.ttImportazione.active());
    // The fixture yields one IDR declaration and two applicants.
    QCOMPARE(dm.ttDENUNCE.recordCount(), 1);
    QCOMPARE(dm.ttDENUNCE.text("TIPO"), QString("IDR"));
    QCOMPARE(dm.ttRICHIEDENTI.recordCount(), 2);
  }
};

VELARO_TEST(ImportCommandTest)
#include "ImportCommandTest.moc"
