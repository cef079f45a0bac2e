// The import window as the operator uses it: choosing a file, the check's log and header,
// the states of its buttons, the import and "&Annulla" in the middle of it.

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include "SupplySamples.h"
#include "TestFolder.h"
#include "TestMain.h"
#include "data/Datamodule.h"
#include "platform/ScriptedOperator.h"
#include "platform/Statement.h"
#include "transmission/Importazione.h"
#include "transmission/ui/fImporta.h"

using namespace testing;

namespace {
// Lets events run during the long work, so that a click can reach "&Annulla".
class LiveOperator : public platform::ScriptedOperator {
 public:
  void processEvents() override { QApplication::processEvents(); }
  // Each dialog request records its starting folder and filter, in call order, so a test can check
  // them by index. The answer itself still comes from the scripted base class.
  QString openFileName(const QString& title, const QString& folder, const QString& filter) override {
    folders << folder;
    filters << filter;
    return ScriptedOperator::openFileName(title, folder, filter);
  }
  QStringList folders;
  QStringList filters;
};

// Members are built in declaration order. The folder must exist before the data module opens in
// its path, and `op` and `dm` must exist before `frame` and `w`, which are built on them.
struct Window {
  TestFolder folder;
  LiveOperator op;
  Tdm dm{folder.path(), QDate(2013, 3, 1), op};
  transmission::ImportTables frame{dm};
  TfrmImporta w{dm, op};
  // The window is shown and exposed before any test runs, so that `QTest::mouseClick` reaches
  // widgets that are actually on screen.
  Window() {
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
  }
  // Writes the bytes under `name` in the test folder and queues that path as the dialog's answer.
  // It then triggers the same action the file button uses. The default name is the one
  // `fileGoneBeforeTheImport` deletes.
  void choose(const QByteArray& bytes, const QString& name = "fornitura.txt") {
    folder.writeFile(name, bytes);
    op.answerFile(folder.file(name));
    w.iFileNameButton->trigger();
  }
  // Gives -1 when the statement yields no row, so a failed query cannot pass as an empty table.
  qint64 count(const QString& table) {
    platform::Statement st = dm.Database1.prepare("SELECT count(*) FROM " + table);
    return st.step() ? st.columnInt(0) : -1;
  }
  // Gives the seven header fields in on-screen order, matched against a literal list after a good
  // file and against seven empty strings after a refused one.
  QStringList header() const {
    return {
        w.iCodIdFornitura->text(), w.iCodNumFornitura->text(), w.iCodFis->text(),   w.iDenominazione->text(),
        w.iAnno->text(),           w.iProgInvio->text(),       w.iDataInvio->text()};
  }
};
}  // namespace

class ImportWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void withoutAFile() {
    Window t;
    QCOMPARE(t.w.windowTitle(), QString("Importazione"));
    QVERIFY(!t.w.btnImport->isEnabled());
    QCOMPARE(t.w.btnImport->text(), QString("&Importa"));
    QVERIFY(t.w.CancelBtn->isEnabled());
    QCOMPARE(t.w.CancelBtn->text(), QString("&Chiudi"));
    QVERIFY(t.w.Gauge->isHidden());
    QVERIFY(t.w.iFileName->isReadOnly());
    QVERIFY(t.w.logLines().isEmpty());
    // Choosing nothing changes nothing.
    t.op.answerFile(QString());
    t.w.iFileNameButton->trigger();
    QVERIFY(!t.w.btnImport->isEnabled());
    QVERIFY(t.w.iFileName->text().isEmpty());
  }

  // A file with two detail records is traced through the whole flow. The check logs 2 requests,
  // the import reports "2 su 2", and the RICHIESTE table ends with 2 rows.
  void acceptedFileThenImport() {
    Window t;
    t.choose(supply::fileOf({supply::dettaglio(), supply::dettaglio()}));
    // The first dialog opens in the user's Documents folder.
    QCOMPARE(t.op.folders.value(0), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    QCOMPARE(t.op.filters.value(0), QString("File Import (*.txt);;Tutti (*.*)"));
    QCOMPARE(t.header(), (QStringList{"NWIDR", "24", "00123456789", "ACQUEDOTTO DEL LAZIO S.P.A.", "2010",
                                      "2010001", "15/03/2011"}));
    QCOMPARE(t.w.logLines().last(), QString("N. Richieste da importare : 2"));
    QVERIFY(t.w.btnImport->isEnabled());
    QVERIFY(t.w.CancelBtn->isEnabled());
    QVERIFY(t.w.iFileName->isEnabled());
    QVERIFY(t.w.Gauge->isHidden());
    QVERIFY(t.op.messages().isEmpty());

    QTest::mouseClick(t.w.btnImport, Qt::LeftButton);
    QCOMPARE(t.op.messages(), QStringList{"Importazione terminata con successo."});
    QCOMPARE(t.w.logLines().mid(t.w.logLines().size() - 3),
             (QStringList{"Importati 2 su 2 richieste", "Richieste non Importate: 0",
                          "Importazione terminata con successo"}));
    QCOMPARE(t.count("RICHIESTE"), 2);
    QVERIFY(t.w.btnImport->isEnabled());
    QCOMPARE(t.w.CancelBtn->text(), QString("&Chiudi"));
    QVERIFY(t.w.Gauge->isHidden());
    QVERIFY(!t.op.busy());

    // The next file dialog opens where the last file was.
    t.choose(supply::fileOf({supply::dettaglio()}), "altra.txt");
    // `absolutePath` normalises the folder path, so it compares equal to what the window passes
    // once it remembers the last file's folder.
    QCOMPARE(t.op.folders.value(1), QDir(t.folder.path()).absolutePath());
  }

  void refusedFile() {
    Window t;
    // The check rejects this file with the logged reason "Record di Tipo Z non Trovato".
    // Afterwards the name field is cleared, every header field is empty and Import stays disabled.
    t.choose(supply::file({supply::testa('0'), supply::dettaglio(), supply::dettaglio()}));
    QCOMPARE(t.op.messages(), QStringList{"File non accettato.Controllare le linee"});
    QCOMPARE(t.w.logLines().last(), QString("Record di Tipo Z non Trovato"));
    QVERIFY(!t.w.btnImport->isEnabled());
    QVERIFY(t.w.CancelBtn->isEnabled());
    QVERIFY(t.w.iFileName->isEnabled());
    QVERIFY(t.w.iFileName->text().isEmpty());
    QCOMPARE(t.header(), QStringList(7, QString()));
  }

  void fileGoneBeforeTheImport() {
    Window t;
    t.choose(supply::fileOf({supply::dettaglio()}));
    // The file is removed between the check and the import. The message is built from the name
    // still shown in the field.
    QVERIFY(QFile::remove(t.folder.file("fornitura.txt")));
    QTest::mouseClick(t.w.btnImport, Qt::LeftButton);
    QCOMPARE(t.op.messages(), QStringList{"Il file " + t.w.iFileName->text() + " non esiste più."});
    QCOMPARE(t.count("DENUNCE"), 0);
    QCOMPARE(t.w.CancelBtn->text(), QString("&Chiudi"));
  }

  // 50 details keep the import busy long enough to be interrupted. The zero-delay timer can only
  // fire while the event loop runs. `mouseClick` on Import does not return until the import ends,
  // so the timer fires inside the `processEvents` calls that `LiveOperator` passes through. The
  // lambda therefore sees the mid-import state and clicks "&Annulla".
  void cancelDuringTheImport() {
    Window t;
    QList<QByteArray> details;
    for (int i = 0; i < 50; ++i) details << supply::dettaglio();
    t.choose(supply::fileOf(details));
    bool seen = false;
    QTimer::singleShot(0, &t.w, [&] {
      seen = true;
      QCOMPARE(t.w.CancelBtn->text(), QString("&Annulla"));
      QVERIFY(!t.w.btnImport->isEnabled());
      QVERIFY(!t.w.iFileName->isEnabled());
      QVERIFY(t.w.Gauge->isVisible());
      QTest::mouseClick(t.w.CancelBtn, Qt::LeftButton);
    });
    QTest::mouseClick(t.w.btnImport, Qt::LeftButton);
    // Without this check, a timer that never fired would let the test pass while skipping every
    // mid-import assertion.
    QVERIFY(seen);
    QVERIFY(t.w.isVisible());
    QCOMPARE(t.w.logLines().mid(t.w.logLines().size() - 2),
             (QStringList{" Importazione annullata dall'utente", "Importazione annullata"}));
    QCOMPARE(t.op.messages(), QStringList{"Importazione Annullata."});
    // After the cancel, neither table holds any row from the 50 details.
    QCOMPARE(t.count("RICHIESTE"), 0);
    QCOMPARE(t.count("DENUNCE"), 0);
    QVERIFY(!t.w.btnImport->isEnabled());
    QCOMPARE(t.w.CancelBtn->text(), QString("&Chiudi"));
    QVERIFY(t.w.iFileName->isEnabled());
  }

  void closes() {
    Window t;
    // Pressing "&Chiudi" with no import hides the window, and the import transaction is left
    // inactive.
    QTest::mouseClick(t.w.CancelBtn, Qt::LeftButton);
    QVERIFY(!t.w.isVisible());
    QVERIFY(!t.dm.ttImportazione.active());
  }
};

VELARO_TEST(ImportWindowTest)
#include "ImportWindowTest.moc"
