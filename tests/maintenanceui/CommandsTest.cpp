// The main window's frames of backup, restore and repair (the database closed for the
// whole dialog and opened again after it), and velaro-cli's salva, ripristina, ripara.

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProcess>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include "Maint.h"
#include "ProcessOutput.h"
#include "TestMain.h"
#include "app/fMain.h"
#include "maintenance/ui/BckRstBox.h"
#include "maintenance/ui/RepairBox.h"

using namespace testing;

namespace {
// A status of -1 means the process did not exit normally, for example after a crash or a timeout.
struct Run {
  int status = -1;
  QString out;
  QString err;
};

// `password`, when given, is in VELARO_PASSWORD; never is it otherwise.
Run cli(const TestFolder& folder, const QStringList& args, const QString& password = {}) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Any VELARO_PASSWORD inherited from the test's environment is removed, so a run sees a password
  // only when one is passed here.
  env.remove(QStringLiteral("VELARO_PASSWORD"));
  if (!password.isEmpty()) env.insert(QStringLiteral("VELARO_PASSWORD"), password);
  p.setProcessEnvironment(env);
  p.setProgram(QStringLiteral(VELARO_PROGRAM_DIR "/velaro-cli"));
  p.setArguments(QStringList{"--cartella", folder.path()} + args);
  p.setWorkingDirectory(folder.path());
  p.start();
  // A run that takes longer than 120 s is not waited for any further, and its status comes out as
  // -1 unless it exits normally.
  p.waitForFinished(120000);
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
          testing::processText(p.readAllStandardOutput()), testing::processText(p.readAllStandardError())};
}

QMap<QString, QStringList> rowsIn(const TestFolder& folder) {
  platform::ScriptedOperator op;
  // A fresh Tdm on the folder, with a fixed date and a scripted operator, reads every row without
  // the GUI.
  Tdm dm(folder.path(), QDate(2015, 3, 3), op);
  return allRows(dm);
}
}  // namespace

class CommandsTest : public QObject {
  Q_OBJECT
 private slots:
  void dialogRunsWithTheDatabaseClosed_data() {
    QTest::addColumn<QString>("command");
    QTest::newRow("salvataggio") << "salvataggio";
    QTest::newRow("ripristino") << "ripristino";
    QTest::newRow("riparazione") << "riparazione";
  }
  void dialogRunsWithTheDatabaseClosed() {
    QFETCH(QString, command);
    Maint m;
    Tdm& dm = m.start();
    TfrmMain w(dm, m.op, TfrmMain::Options{0});
    QAction* action = command == "salvataggio"  ? w.actSalvataggio
                      : command == "ripristino" ? w.actRipristino
                                                : w.actRiparazione;
    QVERIFY(action->isEnabled());
    bool seen = false;
    bool connectedInside = true;
    QString detail;
    // Every 5 ms the timer looks for the dialog. The first time it finds one, it records whether
    // the database was connected and what the dialog shows, then closes it.
    QTimer poll;
    poll.setInterval(5);
    connect(&poll, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal || seen) return;
      seen = true;
      connectedInside = dm.Database1.connected();
      if (auto* box = qobject_cast<TdlgBckRstBox*>(modal))
        detail = QString::number(box->Pager1->currentIndex()) + "|" + box->txtToFile->text() + "|" +
                 box->txtFromFile->text();
      if (auto* box = qobject_cast<TdlgRepairBox*>(modal)) detail = QString::number(box->SrcList->count());
      modal->close();
    });
    poll.start();
    // If no dialog is ever seen, the deadline closes any modal widget after 20 s, so trigger
    // returns and the test fails on seen.
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(20000);
    connect(&deadline, &QTimer::timeout, [&] {
      if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
    // trigger returns only once the dialog is closed; both timers fire inside its modal loop.
    action->trigger();
    QVERIFY(seen);
    QVERIFY(!connectedInside);
    if (command == "salvataggio") {
      // Backup page (index 0), with the proposed dated path and an empty restore field; opening it
      // also creates Salvataggi.
      QCOMPARE(detail,
               "0|" + QDir::toNativeSeparators(m.folder.path() + "Salvataggi/VELARO2019_030315.ZIP") + "|");
      QVERIFY(QFileInfo(m.folder.path() + "Salvataggi").isDir());
    } else if (command == "ripristino") {
      // The restore page, with the path to restore from empty.
      QVERIFY(detail.startsWith("1|"));
      QVERIFY(detail.endsWith("|"));
      QVERIFY(!QFileInfo::exists(m.folder.path() + "Salvataggi"));
    } else {
      // The repair dialog lists 5 table files.
      QCOMPARE(detail, QString("5"));
    }
    // After the dialog the connection and every table are open again.
    QVERIFY(dm.Database1.connected());
    for (platform::TableHandle* t : {&dm.ttDENUNCE, &dm.ttRICHIESTE, &dm.ttRICHIEDENTI, &dm.ttCOMUNI})
      QVERIFY(t->active());
  }

  void cliSaveAndRestore() {
    Maint m;
    m.start();
    m.addRows(3, 4, 5, "PRIMA");
    m.stop();
    const QMap<QString, QStringList> first = rowsIn(m.folder);

    // --senza-data drops the date; on success the program prints the archive's path on standard
    // output.
    Run r = cli(m.folder, {"salva", "--senza-data"});
    QVERIFY2(r.status == 0, qPrintable(QString("uscita %1: %2").arg(r.status).arg(r.err)));
    const QString plain = QDir::toNativeSeparators(m.folder.path() + "Salvataggi/VELARO2019.ZIP");
    QCOMPARE(r.out.trimmed(), plain);
    // Existing archive: the question is answered No.
    r = cli(m.folder, {"salva", "--senza-data"});
    QCOMPARE(r.status, 1);
    QVERIFY(r.err.contains("già esiste. Sovrascrivere il file?"));
    // The password from a file (the command line never carries it).
    m.folder.writeFile("password.txt", "Segreta!1\n");
    r = cli(m.folder, {"salva", "protetta.zip", "--password-file", m.folder.file("password.txt")});
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out.trimmed(), QDir::toNativeSeparators(m.folder.path() + "protetta.zip"));
    // With no name, the date is today's real date, not the fixed date used by the dialog tests.
    r = cli(m.folder, {"salva"});
    QCOMPARE(r.status, 0);
    QVERIFY(r.out.trimmed().endsWith(QDir::toNativeSeparators(
        "Salvataggi/VELARO2019_" + QDate::currentDate().toString("ddMMyy") + ".ZIP")));

    m.start();
    m.addRows(1, 1, 1, "DOPO");
    m.stop();
    const QMap<QString, QStringList> changed = rowsIn(m.folder);
    QVERIFY(changed != first);

    // Without --si the restore is not confirmed: the run exits with 1 and the rows stay as they
    // are.
    r = cli(m.folder, {"ripristina", plain});
    QCOMPARE(r.status, 1);
    QCOMPARE(rowsIn(m.folder), changed);
    // A wrong password, and then no password at all, both exit with 1 and leave the data
    // unchanged; only the right one brings back the first rows.
    r = cli(m.folder, {"ripristina", "protetta.zip", "--si"}, "sbagliata");
    QCOMPARE(r.status, 1);
    QVERIFY(r.err.contains("la password non è corretta"));
    QCOMPARE(rowsIn(m.folder), changed);
    r = cli(m.folder, {"ripristina", "protetta.zip", "--si"});
    QCOMPARE(r.status, 1);
    QCOMPARE(rowsIn(m.folder), changed);
    r = cli(m.folder, {"ripristina", "protetta.zip", "--si"}, "Segreta!1");
    QCOMPARE(r.status, 0);
    QCOMPARE(rowsIn(m.folder), first);
    r = cli(m.folder, {"ripristina", "mancante.zip", "--si"});
    QCOMPARE(r.status, 1);
    QVERIFY(r.err.contains("non esiste."));
  }

  void cliRepair() {
    Maint m;
    m.start();
    m.stop();
    // Table names match whatever their case or extension: "denunce" is repaired as DENUNCE.DAT.
    // One unknown table makes the run exit with 1, but the others are still repaired.
    Run r = cli(m.folder, {"ripara", "RICHIESTE.DAT", "denunce", "MANCANTE.DAT"});
    QCOMPARE(r.status, 1);
    QCOMPARE(r.out, QString("Tabella RICHIESTE.DAT: Riparata.\nTabella DENUNCE.DAT: Riparata.\n"
                            "Tabella MANCANTE.DAT: Errore durante la riparazione.\n"));
    r = cli(m.folder, {"ripara", "COMUNI.DAT"});
    QCOMPARE(r.status, 0);
  }

  // Each of these rows must exit with 2, before anything is written.
  void cliWrongArguments_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("salva due file") << QStringList{"salva", "a.zip", "b.zip"};
    QTest::newRow("salva opzione ignota") << QStringList{"salva", "--zip"};
    QTest::newRow("salva password senza valore") << QStringList{"salva", "--password"};
    QTest::newRow("salva password sulla riga") << QStringList{"salva", "a.zip", "--password", "Segreta!1"};
    QTest::newRow("salva password sulla riga con =") << QStringList{"salva", "--password=Segreta!1"};
    QTest::newRow("ripristina password sulla riga")
        << QStringList{"ripristina", "a.zip", "--password", "x", "--si"};
    QTest::newRow("file della password senza nome") << QStringList{"salva", "--password-file"};
    QTest::newRow("file della password mancante") << QStringList{"salva", "--password-file", "mancante.txt"};
    QTest::newRow("ripristina senza file") << QStringList{"ripristina", "--si"};
    QTest::newRow("ripara senza tabelle") << QStringList{"ripara"};
  }
  void cliWrongArguments() {
    QFETCH(QStringList, args);
    TestFolder folder;
    const Run r = cli(folder, args);
    QCOMPARE(r.status, 2);
    // Why a password on the command line is refused is told.
    if (args.contains("Segreta!1") || args.contains("--password=Segreta!1") || args.contains("x"))
      QVERIFY2(r.err.contains("L'opzione --password non è accettata") && r.err.contains("--password-file"),
               qPrintable(r.err));
    // No run may create the archive it names.
    QVERIFY(!QFileInfo::exists(folder.file("a.zip")));
  }
};

VELARO_TEST(CommandsTest)
#include "CommandsTest.moc"
