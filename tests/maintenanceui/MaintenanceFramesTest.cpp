// What the operator keeps across the main window's maintenance commands: the Ente's
// settings travel inside the backup and come back with a restore, also into a program
// folder that holds nothing yet; the list of declarations keeps the service chosen.

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "Maint.h"
#include "Modals.h"
#include "TestMain.h"
#include "app/fMain.h"
#include "data/ConfigFile.h"
#include "maintenance/Restore.h"
#include "maintenance/ui/BckRstBox.h"

using namespace testing;

namespace {
// Settings with an ENTE section and an ESEG section and CRLF line ends. The source folder uses
// them, so the restore must bring DENOMINAZIONE and BELFIORE back.
const QByteArray kEnteIni =
    "[ENTE]\r\nDENOMINAZIONE=COMUNE DI RIMINI\r\nINDIRIZZO=PIAZZA CAVOUR 27\r\nCAP=47921\r\n"
    "CITTA=RIMINI\r\nPROVINCIA=RN\r\nCODICEFISCALE=00304260409\r\nBELFIORE=H294\r\n"
    "[ESEG]\r\nPRIMAESECUZIONE=0\r\nPROVAUPDATE=46000\r\n";

// Runs a command of the main window whose dialog `act` drives, and waits for its end.
bool runCommand(QAction* action, std::function<void(QWidget*)> act) {
  // The dialog the command opens is handed to act. The result is true only if the wait did not
  // time out and nothing is left pending.
  Modals modals(30000);
  modals.then(std::move(act));
  action->trigger();
  return !modals.timedOut && !modals.pending();
}

void addDeclarations(Tdm& dm) {
  // Six declarations of year 2012: three IDR, two EE and one GAS. Filtering on IDR therefore shows
  // exactly three rows.
  for (const char* tipo : {"EE", "IDR", "IDR", "GAS", "EE", "IDR"})
    dm.Database1.exec(
        QString("INSERT INTO DENUNCE (ANNO, TIPO, STATO, DESCRIZIONE) VALUES (2012, '%1', 'A', 'D')")
            .arg(tipo));
}

QStringList servicesShown(TfrmMain& w, Tdm& dm) {
  QStringList out;
  const int rows = w.listadenunce->model()->rowCount();
  for (int r = 0; r < rows; ++r) {
    // The test relies on the current row of the list moving the ttDENUNCE cursor, so TIPO is read
    // from the data set for each row the view shows.
    w.listadenunce->setCurrentIndex(w.listadenunce->model()->index(r, 0));
    out << dm.ttDENUNCE.value("TIPO").toString();
  }
  return out;
}
}  // namespace

class MaintenanceFramesTest : public QObject {
  Q_OBJECT
 private slots:
  void settingsComeBackFromTheBackup() {
    Maint from;
    from.folder.writeFile("VELARO.INI", kEnteIni);
    Tdm& dm = from.start();
    from.addRows(2, 2, 2, "ARCHIVIO");
    const QMap<QString, QStringList> rows = allRows(dm);
    QString archive;
    {
      // The window lives in its own scope and is destroyed before the operator's messages are
      // checked.
      TfrmMain w(dm, from.op, TfrmMain::Options{0});
      QVERIFY(runCommand(w.actSalvataggio, [&](QWidget* modal) {
        auto* box = qobject_cast<TdlgBckRstBox*>(modal);
        QVERIFY(box);
        // The path the dialog proposes is kept so the restore below can type it in and zipEntries
        // can list it.
        archive = QDir::fromNativeSeparators(box->txtToFile->text());
        QTest::mouseClick(box->bsalva, Qt::LeftButton);
        box->close();
      }));
    }
    QVERIFY(from.op.messages().value(0).startsWith("Salvataggio archivio eseguito con successo."));
    QStringList names;
    for (const ZipEntryInfo& e : zipEntries(archive)) names << e.name;
    QVERIFY2(names.contains("VELARO.INI"), qPrintable(names.join(',')));

    // A new PC: an empty program folder, the program started for the first time.
    TestFolder empty(false);
    platform::ScriptedOperator op;
    // Built directly rather than through Maint, so no settings file is written first and
    // DENOMINAZIONE starts empty.
    Tdm fresh(empty.path(), QDate(2015, 3, 3), op);
    QVERIFY(fresh.config.ente.DENOMINAZIONE.isEmpty());
    {
      TfrmMain w(fresh, op, TfrmMain::Options{0});
      // The scripted Yes answers the confirmation the restore asks before it replaces anything.
      op.answer(platform::Yes);  // "Ripristino archivio di Backup"
      QVERIFY(runCommand(w.actRipristino, [&](QWidget* modal) {
        auto* box = qobject_cast<TdlgBckRstBox*>(modal);
        QVERIFY(box);
        QTest::keyClicks(box->txtFromFile, QDir::toNativeSeparators(archive));
        QTest::mouseClick(box->bRipristina, Qt::LeftButton);
        box->close();
      }));
    }
    // Message 0 is the confirmation and message 1 the result. The six files are the five tables
    // plus VELARO.INI.
    QCOMPARE(op.messages().value(1),
             QString("Riristino archivio eseguito con successo.\rTotale files ripristinati: 6"));
    // At once in memory, and on the disk for the next start.
    QCOMPARE(fresh.config.ente.DENOMINAZIONE, QString("COMUNE DI RIMINI"));
    QCOMPARE(fresh.config.PRIMAESECUZIONE, false);
    QCOMPARE(allRows(fresh), rows);
    // Read back from disk in both folders, so the ENTE section survives the next start and equals
    // the source's.
    const data::Config onDisk = data::readConfig(empty.path());
    QCOMPARE(onDisk.ente, data::readConfig(from.folder.path()).ente);
    QCOMPARE(onDisk.ente.BELFIORE, QString("H294"));
  }

  // An archive made before the settings travelled with it restores the tables only.
  void olderArchiveLeavesTheSettings() {
    Maint m;
    m.folder.writeFile("VELARO.INI", kEnteIni);
    Tdm& dm = m.start();
    // stop closes the module so DENUNCE.DAT can be copied whole from disk.
    m.stop();
    const QString archive = m.folder.file("vecchio.zip");
    // The archive holds one table and no VELARO.INI, as an archive from before the settings
    // travelled.
    writeZip(archive, {{"DENUNCE.DAT", readAll(m.folder.dataPath() + "DENUNCE.DAT")}});
    m.start();
    maintenance::RestoreJob job;
    job.path = archive;
    job.dataFolder = m.dm->dataFolder();
    job.settingsFile = m.folder.file("VELARO.INI");
    // The tables stay closed from here to the end of the test, around the restore.
    Tdm::TablesClosed closed(*m.dm, true);
    const maintenance::RestoreResult r = maintenance::runRestore(job, m.op, {});
    QVERIFY(r.done);
    // settings is false when the archive brings no settings file, and the INI must stay byte for
    // byte as written.
    QVERIFY(!r.settings);
    QCOMPARE(m.folder.readFile("VELARO.INI"), kEnteIni);
    // dm was taken before stop and is not used afterwards.
    Q_UNUSED(dm);
  }

  void serviceStaysAfterEveryMaintenance_data() {
    QTest::addColumn<QString>("command");
    // One row for each maintenance command of the main window.
    for (const char* c : {"salvataggio", "ripristino", "riparazione", "importazione"}) QTest::newRow(c) << c;
  }
  void serviceStaysAfterEveryMaintenance() {
    QFETCH(QString, command);
    Maint m;
    Tdm& dm = m.start();
    addDeclarations(dm);
    TfrmMain w(dm, m.op, TfrmMain::Options{0});
    // Index 1 must show only the three IDR declarations of the six.
    w.selectService(1);
    QCOMPARE(servicesShown(w, dm), (QStringList{"IDR", "IDR", "IDR"}));
    QAction* action = command == "salvataggio"   ? w.actSalvataggio
                      : command == "ripristino"  ? w.actRipristino
                      : command == "riparazione" ? w.actRiparazione
                                                 : w.actImportazione;
    // Each dialog is closed at once without doing its work. What is checked is that the service
    // filter survives the command.
    QVERIFY(runCommand(action, [](QWidget* modal) { modal->close(); }));
    QCOMPARE(w.selectedService(), QString("IDR"));
    QCOMPARE(servicesShown(w, dm), (QStringList{"IDR", "IDR", "IDR"}));
  }
};

VELARO_TEST(MaintenanceFramesTest)
#include "MaintenanceFramesTest.moc"
