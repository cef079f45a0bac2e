// The backup dialog and its archive: the proposed names, the checks of the path, the
// files the archive holds and how, the messages and log lines, and an archive read back
// through the program by a restore.

#include <sqlite3.h>
#include <zip.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

#include "GuiHelpers.h"
#include "Maint.h"
#include "TestMain.h"
#include "data/Schema.h"
#include "maintenance/Backup.h"
#include "maintenance/BackupName.h"
#include "maintenance/Restore.h"
#include "maintenance/ui/BckRstBox.h"
#include "platform/Database.h"
#include "platform/EngineError.h"
#include "platform/ScriptedOperator.h"
#include "platform/Statement.h"

using namespace testing;

namespace {
// Fixed date handed to the dialog and to proposedBackupPath; with it every dated name in these
// tests ends in "_030315", as in VELARO2019_030315.ZIP.
const QDate kToday(2015, 3, 3);

// The dialog as the main window prepares it for a backup.
std::unique_ptr<TdlgBckRstBox> backupBox(Maint& m) {
  // The folder is made first, so the proposed path lies in a folder that exists; missingFolder
  // shows that a missing folder leads to a question instead.
  QDir().mkpath(m.backupFolder());
  auto box = std::make_unique<TdlgBckRstBox>(m.op, kToday);
  // These fields are set before FormShow, which builds txtToFile from BackupFolder, BaseName, the
  // date and Extension, giving the backup folder plus "VELARO2019_030315.ZIP".
  box->Mode = 0;
  box->BaseName = "VELARO2019";
  box->Extension = "ZIP";
  box->BackupFolder = m.backupFolder();
  box->DataFolder = m.folder.dataPath();
  // Only these masks pick the files to archive; archiveHoldsTheTablesByBareName shows that they
  // match whatever the case of the extension, as in extra.Idx.
  box->filetypes = {"*.dat", "*.idx"};
  box->FormShow();
  return box;
}

// Child: begins a transaction over two table files and writes far more than the page
// cache holds, so the files themselves change; says so and waits to be killed.
int writeHalfway(const QStringList& args) {
  platform::Database db;
  db.setDirectory(args.value(0));
  db.setSchema(data::currentSchema());
  db.connect();
  for (const char* t : {"DENUNCE", "RICHIESTE"}) db.exec(QString("PRAGMA \"%1\".cache_size = 5").arg(t));
  db.startTransaction();
  // 500 rows with a 200-character text come to about 100 KB in DENUNCE alone, far beyond 5 pages.
  const QString pad(200, 'X');
  for (int i = 0; i < 500; ++i) {
    db.exec(QString("INSERT INTO DENUNCE (ANNO, TIPO, DESCRIZIONE) VALUES (2010, 'EE', '%1')").arg(pad));
    db.exec(QString("INSERT INTO RICHIESTE (ID_DENUNCIA, INDIRIZZO_UBI) VALUES (%1, '%2')")
                .arg(i)
                .arg(pad.left(30)));
  }
  // The parent waits for this line before it looks for the journal files, so it must come only
  // after the inserts.
  std::printf("pronto\n");
  std::fflush(stdout);
  // The transaction is neither committed nor rolled back, so a kill leaves the journal beside the
  // half-written files.
  testing::holdUntilKilled();
  return 0;
}
VELARO_CHILD("write-halfway", writeHalfway)

// Child: commits batches of 1000 declarations and 1000 requests, each batch in one
// transaction over the two files, as an import does, until it is killed; says when the
// first is in, and names every batch it could not commit.
int commitBatches(const QStringList& args) {
  platform::Database db;
  db.setDirectory(args.value(0));
  db.setSchema(data::currentSchema());
  db.connect();
  // Batches start at 1, so the first is "LOTTO 1"; the bound is only there to keep the loop going
  // until the parent kills the child.
  for (int batch = 1; batch < 100000; ++batch) {
    try {
      db.startTransaction();
      for (int i = 0; i < 1000; ++i) {
        // Both tables get the same text for a batch, so batches() can match the tables batch by
        // batch.
        db.exec(QString("INSERT INTO DENUNCE (ANNO, TIPO, DESCRIZIONE) VALUES (2010, 'EE', 'LOTTO %1')")
                    .arg(batch));
        db.exec(
            QString("INSERT INTO RICHIESTE (ID_DENUNCIA, INDIRIZZO_UBI) VALUES (0, 'LOTTO %1')").arg(batch));
      }
      db.commit();
    } catch (const platform::EngineError& e) {
      std::printf("lotto %d non salvato: %s\n", batch, e.message().toUtf8().constData());
      std::fflush(stdout);
      // The rollback happens only if the failure left the transaction open, for example when
      // commit itself failed.
      if (db.inTransaction()) db.rollback();
    }
    // The line comes after the first batch, so the parent's first backup always finds at least one
    // batch to compare.
    if (batch == 1) {
      std::printf("pronto\n");
      std::fflush(stdout);
    }
  }
  return 0;
}
VELARO_CHILD("commit-batches", commitBatches)

// Child: a backup of the folder into the archive, that waits to be killed once it writes.
int backupUntilKilled(const QStringList& args) {
  platform::ScriptedOperator op;
  maintenance::WorkEvents events;
  events.log = [](const QString& line) {
    // Only the first "Inserimento file" line matters: the callback never returns after it, so
    // runBackup stays in the middle of writing the archive, with its temporaries on disk.
    if (!line.startsWith("Inserimento file")) return;
    std::printf("pronto\n");
    std::fflush(stdout);
    testing::holdUntilKilled();
  };
  // The arguments arrive as data folder then archive path, and backupJob takes them the other way
  // round.
  maintenance::runBackup(backupJob(args.value(1), args.value(0)), op, events);
  return 0;
}
VELARO_CHILD("backup-until-killed", backupUntilKilled)

// The number of rows of each batch of commitBatches in a table file, by batch.
QMap<QString, int> batches(const QByteArray& tableBytes, const QString& table, const QString& field) {
  // SQLite reads a database only from a file, so the entry's bytes go to a temporary file that
  // disappears with dir.
  QTemporaryDir dir;
  QFile f(dir.filePath("T.DAT"));
  f.open(QIODevice::WriteOnly);
  f.write(tableBytes);
  f.close();
  sqlite3* db = nullptr;
  sqlite3_open_v2(QFile::encodeName(f.fileName()).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
  QMap<QString, int> out;
  {
    // The inner block ends the statement before sqlite3_close. GROUP BY 1 gives one row per batch
    // text, for example "LOTTO 7" with 1000. The map is ordered as text, so lastKey is "LOTTO 9"
    // rather than "LOTTO 10".
    platform::Statement st(
        db, QString("SELECT %1, count(*) FROM %2 WHERE %1 LIKE 'LOTTO %' GROUP BY 1").arg(field, table));
    while (st.step()) out.insert(st.columnText(0), int(st.columnInt(1)));
  }
  sqlite3_close(db);
  return out;
}

// The bytes of an entry of a zip.
QByteArray entryOf(const QString& zipPath, const QString& name) {
  int error = 0;
  // An empty result stands for any failure: a zip that won't open, a missing entry, or a short
  // read, which clears the buffer.
  zip_t* z = zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, &error);
  if (!z) return {};
  QByteArray out;
  zip_stat_t st;
  if (zip_stat(z, name.toUtf8().constData(), 0, &st) == 0) {
    out.resize(qsizetype(st.size));
    zip_file_t* f = zip_fopen(z, name.toUtf8().constData(), 0);
    if (f && zip_fread(f, out.data(), st.size) != zip_int64_t(st.size)) out.clear();
    if (f) zip_fclose(f);
  }
  // zip_discard closes the read-only archive without writing anything back.
  zip_discard(z);
  return out;
}

// The temporaries of the program in a folder.
QStringList temporariesIn(const QString& folder) {
  // Names starting with a dot count as hidden on Unix, so Hidden is needed. Both files and folders
  // are listed, because leftovers may be either.
  return QDir(folder).entryList({".~velaro-*"},
                                QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
}

// The lines are split with \r. %1 is the number of files and %2 the archive's path in native
// separators.
const QString kDone =
    "Salvataggio archivio eseguito con successo.\rTotale files archiviati: %1\r\r"
    "Archivio di salvataggio scaricato in:\r%2";
}  // namespace

class BackupTest : public QObject {
  Q_OBJECT
 private slots:
  void proposedNames_data() {
    QTest::addColumn<bool>("floppy");
    QTest::addColumn<bool>("withDate");
    QTest::addColumn<QString>("expected");
    // With the floppy choice the folder is replaced by the A: drive, with or without the date.
    QTest::newRow("con data") << false << true << "/prog/Salvataggi/VELARO2019_030315.ZIP";
    QTest::newRow("senza data") << false << false << "/prog/Salvataggi/VELARO2019.ZIP";
    QTest::newRow("floppy con data") << true << true << "A:\\VELARO2019_030315.ZIP";
    QTest::newRow("floppy senza data") << true << false << "A:\\VELARO2019.ZIP";
  }
  void proposedNames() {
    QFETCH(bool, floppy);
    QFETCH(bool, withDate);
    QFETCH(QString, expected);
    // backupBaseName(2019) must yield "VELARO2019" for these expectations to hold.
    QCOMPARE(maintenance::proposedBackupPath("/prog/Salvataggi/", maintenance::backupBaseName(2019), "ZIP",
                                             floppy, withDate, kToday),
             expected);
  }

  void dialogFollowsTheCheckBoxes() {
    Maint m;
    m.start();
    auto box = backupBox(m);
    QCOMPARE(box->txtToFile->text(), QDir::toNativeSeparators(m.backupFolder() + "VELARO2019_030315.ZIP"));
    QVERIFY(box->ceIncludiData->isChecked());
    QVERIFY(!box->ceFloppy->isChecked());
    // The floppy box is enabled only on platforms that have drive letters.
    QCOMPARE(box->ceFloppy->isEnabled(), maintenance::kDriveLetters);
    // A path typed by hand does not survive a change of the date box: unchecking it rebuilds the
    // name in the backup folder, without the date.
    box->txtToFile->setText("/altrove/mio.zip");
    box->ceIncludiData->setChecked(false);
    QCOMPARE(box->txtToFile->text(), QDir::toNativeSeparators(m.backupFolder() + "VELARO2019.ZIP"));
    if (maintenance::kDriveLetters) {
      box->ceFloppy->setChecked(true);
      QCOMPARE(box->txtToFile->text(), QString("A:\\VELARO2019.ZIP"));
    }
    // The progress bar stays hidden until work starts, and the password fields stay off until
    // ceProteggi is checked.
    QVERIFY(!box->pbBck->isVisible());
    QVERIFY(!box->txtPassword->isEnabled());
    box->ceProteggi->setChecked(true);
    QVERIFY(box->txtPassword->isEnabled() && box->txtPassword2->isEnabled());
    QCOMPARE(box->txtPassword->echoMode(), QLineEdit::Password);
  }

  // The archive: every table file and index file whatever the case of its name, nothing
  // else, bare names, deflated; success told only once it is written and read back.
  void archiveHoldsTheTablesByBareName() {
    Maint m;
    m.start();
    m.addRows(2, 3, 4, "A");
    m.stop();
    // Three decoys: an index file with a mixed-case extension that must be included, a .bak that
    // matches no mask, and a table in a subfolder, which is not searched.
    m.folder.writeFile("dati/extra.Idx", QByteArray(5000, 'i'));
    m.folder.writeFile("dati/RICHIESTE.DAT.bak", "vecchio");
    m.folder.writeFile("dati/sotto/ALTRO.DAT", "in una sottocartella");
    Tdm& dm = m.start();
    // The tables are closed for the whole backup, as the main window closes them.
    Tdm::TablesClosed closed(dm, true);
    auto box = backupBox(m);
    QVector<int> progress;
    bool commandsLive = false;
    // Every progress value is recorded. Any value above 0 seen while a command or the path field
    // is enabled marks commandsLive.
    connect(box->pbBck, &QProgressBar::valueChanged, [&](int v) {
      progress << v;
      if (v > 0)
        commandsLive |= box->bsalva->isEnabled() || box->txtToFile->isEnabled() || box->bSfoglia->isEnabled();
    });
    QVERIFY(box->DoBackup());

    const QString archive = m.backupFolder() + "VELARO2019_030315.ZIP";
    QStringList names;
    for (const ZipEntryInfo& e : zipEntries(archive)) {
      names << e.name;
      QCOMPARE(e.compression, int(ZIP_CM_DEFLATE));
      QCOMPARE(e.encryption, int(ZIP_EM_NONE));
    }
    // The entries come sorted by name: the five tables plus extra.Idx, which is why the message
    // counts 6.
    QCOMPARE(names, QStringList({"COMUNI.DAT", "DENUNCE.DAT", "IMPOSTAZIONI.DAT", "RICHIEDENTI.DAT",
                                 "RICHIESTE.DAT", "extra.Idx"}));
    QCOMPARE(m.op.messages(), QStringList({kDone.arg(6).arg(QDir::toNativeSeparators(archive))}));
    QCOMPARE(m.op.prompts("message")[0].title, QString("Salvataggio Archivio"));
    QCOMPARE(m.op.prompts("message")[0].icon, platform::Icon::Information);
    QStringList expectedLog;
    for (const QString& n : names) expectedLog << "Inserimento file..." + n;
    expectedLog << "Archivio di salvataggio salvato in:" << QDir::toNativeSeparators(archive)
                << "Salvataggio terminato con successo.";
    QCOMPARE(box->meEsitoBck->toPlainText().split('\n'), expectedLog);
    QVERIFY(!progress.isEmpty());
    // The last value is left out because the bar is reset to 0 after the work, as checked below.
    QVERIFY(std::is_sorted(progress.begin(), progress.end() - 1));
    QVERIFY(progress.contains(100));
    // Nothing could be started during the work; afterwards the page is usable again and the
    // bar hidden at 0.
    QVERIFY(!commandsLive);
    QVERIFY(box->bsalva->isEnabled() && box->txtToFile->isEnabled() && box->ceProteggi->isEnabled());
    QVERIFY(!box->pbBck->isVisible());
    QCOMPARE(box->pbBck->value(), 0);
    QVERIFY(!m.op.busy());
    // Nothing but the archive in the folder; readable by its owner only.
    QCOMPARE(QDir(m.backupFolder()).entryList(QDir::Files | QDir::Hidden),
             QStringList({"VELARO2019_030315.ZIP"}));
#ifndef Q_OS_WIN
    // Only the read bits of group and others are checked here, on Unix.
    QCOMPARE(QFile::permissions(archive) & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
             QFileDevice::Permissions());
#endif
  }

  void missingFolder_data() {
    QTest::addColumn<QString>("relative");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("created");
    QTest::addColumn<QString>("error");
    // The folder is created on Yes and left alone on No. When its parent is missing too, creation
    // fails even on Yes, and an error follows the question.
    QTest::newRow("creata") << "nuova/copia.zip" << int(platform::Yes) << true << "";
    QTest::newRow("rifiutata") << "nuova/copia.zip" << int(platform::No) << false << "";
    QTest::newRow("genitore mancante") << "manca/nuova/copia.zip" << int(platform::Yes) << false
                                       << "Errore durante la creazione della directory %1";
  }
  void missingFolder() {
    QFETCH(QString, relative);
    QFETCH(int, answer);
    QFETCH(bool, created);
    QFETCH(QString, error);
    Maint m;
    Tdm& dm = m.start();
    Tdm::TablesClosed closed(dm, true);
    auto box = backupBox(m);
    const QString path = m.folder.path() + relative;
    // The trailing slash matters, because the question quotes the folder in exactly this form.
    const QString folder = QFileInfo(path).path() + '/';
    box->txtToFile->setText(path);
    m.op.answer(platform::Button(answer));
    QCOMPARE(box->DoBackup(), created);
    const platform::Prompt ask = m.op.prompts("message")[0];
    QCOMPARE(ask.title, QString("Attenzione"));
    QCOMPARE(ask.text, "Attenzione la directory " + folder + " non esiste. Creare la directory?");
    QCOMPARE(ask.buttons, platform::Yes | platform::No);
    QCOMPARE(ask.icon, platform::Icon::Warning);
    QCOMPARE(QFile::exists(path), created);
    if (!error.isEmpty()) {
      QCOMPARE(m.op.prompts("message")[1].title, QString("Errore"));
      // The error is the second message, after the question, and it names the same folder.
      QCOMPARE(m.op.messages()[1], error.arg(folder));
      QVERIFY(!QFileInfo::exists(folder));
    }
    QVERIFY(m.op.failures().isEmpty());
  }

  void browseFillsThePath() {
    Maint m;
    m.start();
    auto box = backupBox(m);
    // answerSave scripts the result of the save dialog. The empty answer below acts as a cancel,
    // which leaves the path as it was.
    m.op.answerSave(m.folder.path() + "scelto.ZIP");
    VELARO_CLICK(box->bSfoglia);
    QCOMPARE(box->txtToFile->text(), QDir::toNativeSeparators(m.folder.path() + "scelto.ZIP"));
    QCOMPARE(m.op.prompts("save").value(0).title, QString("Salvataggio dei dati"));
    m.op.answerSave("");
    VELARO_CLICK(box->bSfoglia);
    QCOMPARE(box->txtToFile->text(), QDir::toNativeSeparators(m.folder.path() + "scelto.ZIP"));
  }

  void emptyPathRefused() {
    Maint m;
    Tdm& dm = m.start();
    Tdm::TablesClosed closed(dm, true);
    auto box = backupBox(m);
    // A path made only of blanks is refused as an invalid destination, with a critical icon.
    box->txtToFile->setText("   ");
    QVERIFY(!box->DoBackup());
    QCOMPARE(m.op.messages(), QStringList({"Attenzione la directory di destinazione non non è valida."}));
    QCOMPARE(m.op.prompts("message")[0].icon, platform::Icon::Critical);
  }

  void overwriteAsked_data() {
    QTest::addColumn<int>("answer");
    QTest::newRow("no") << int(platform::No);
    QTest::newRow("sì") << int(platform::Yes);
  }
  void overwriteAsked() {
    QFETCH(int, answer);
    Maint m;
    Tdm& dm = m.start();
    Tdm::TablesClosed closed(dm, true);
    auto box = backupBox(m);
    const QString path = m.backupFolder() + "VELARO2019_030315.ZIP";
    m.folder.writeFile("Salvataggi/VELARO2019_030315.ZIP", "archivio precedente");
    m.op.answer(platform::Button(answer));
    QCOMPARE(box->DoBackup(), answer == platform::Yes);
    const platform::Prompt ask = m.op.prompts("message")[0];
    QCOMPARE(ask.text,
             "Attenzione il file " + QDir::toNativeSeparators(path) + " già esiste. Sovrascrivere il file?");
    // No is the default button, so the old archive is kept unless the user chooses otherwise.
    QCOMPARE(ask.defaultButton, platform::No);
    if (answer == platform::No)
      QCOMPARE(readAll(path), QByteArray("archivio precedente"));
    else
      QCOMPARE(zipEntries(path).size(), 5);
  }

  void passwordsMustMatch_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("message");
    // With both fields empty the user is asked for a password; with different texts the mismatch
    // is reported. Neither case writes an archive.
    QTest::newRow("vuota") << ""
                           << ""
                           << "Inserire la password con cui proteggere l'archivio.";
    QTest::newRow("diverse") << "segreta"
                             << "segreto"
                             << "Le due password non coincidono.";
  }
  void passwordsMustMatch() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, message);
    Maint m;
    Tdm& dm = m.start();
    Tdm::TablesClosed closed(dm, true);
    auto box = backupBox(m);
    box->ceProteggi->setChecked(true);
    box->txtPassword->setText(first);
    box->txtPassword2->setText(second);
    QVERIFY(!box->DoBackup());
    QCOMPARE(m.op.messages(), QStringList({message}));
    QVERIFY(!QFile::exists(m.backupFolder() + "VELARO2019_030315.ZIP"));
  }

  void protectedArchiveIsEncrypted() {
    Maint m;
    Tdm& dm = m.start();
    Tdm::TablesClosed closed(dm, true);
    auto box = backupBox(m);
    box->ceProteggi->setChecked(true);
    box->txtPassword->setText("Segreta!1");
    box->txtPassword2->setText("Segreta!1");
    QVERIFY(box->DoBackup());
    const auto entries = zipEntries(m.backupFolder() + "VELARO2019_030315.ZIP");
    QCOMPARE(entries.size(), 5);
    // Every entry, not just one, must be encrypted with AES-256.
    for (const ZipEntryInfo& e : entries) QCOMPARE(e.encryption, int(ZIP_EM_AES_256));
  }

  // The archive cannot take its name (a folder is there): an error, and no file left.
  void failedWriteLeavesNothing() {
    Maint m;
    Tdm& dm = m.start();
    Tdm::TablesClosed closed(dm, true);
    // A folder named copia.zip, with something inside it, takes the archive's name, so writing the
    // archive must fail.
    QDir().mkpath(m.folder.path() + "uscita/copia.zip/dentro");
    auto box = backupBox(m);
    box->txtToFile->setText(m.folder.path() + "uscita/copia.zip");
    // The name already exists, so the first prompt is the overwrite question, answered Yes, and
    // the error is the second prompt.
    m.op.answer(platform::Yes);
    QVERIFY(!box->DoBackup());
    QCOMPARE(m.op.prompts("message")[1].title, QString("Errore"));
    QVERIFY(m.op.messages()[1].startsWith("Errore durante il salvataggio dell'archivio "));
    // The output folder holds no files afterwards: neither the archive nor any temporary.
    QVERIFY(QDir(m.folder.path() + "uscita").entryList(QDir::Files | QDir::Hidden).isEmpty());
    QVERIFY(!box->meEsitoBck->toPlainText().contains("successo"));
    QVERIFY(box->bsalva->isEnabled());
    QVERIFY(!m.op.busy());
  }

  // Another program in the middle of a write: the backup waits for no half-written table;
  // once that program is gone, its unfinished work is rolled back and the backup holds
  // the tables as they were before it.
  void tablesBeingWrittenAreNotSavedHalfway() {
    Maint m;
    m.start();
    m.addRows(3, 3, 3, "INTERO");
    const QMap<QString, QStringList> before = allRows(*m.dm);
    m.stop();
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {"--child", "write-halfway", m.folder.dataPath()});
    QVERIFY2(child.waitForStarted(10000), qPrintable(child.errorString()));
    // Waits for "pronto"; the journal file checked next shows the child's transaction is still
    // open.
    QVERIFY(child.waitForReadyRead(30000));
    QVERIFY(QFile::exists(m.folder.dataPath() + "DENUNCE.DAT-journal") ||
            QFile::exists(m.folder.dataPath() + "RICHIESTE.DAT-journal"));
    const QString path = m.folder.path() + "copia.zip";
    maintenance::BackupJob job = backupJob(path, m.folder.dataPath());
    // The wait for a table's lock is limited to 1 s. After that the backup gives up, names the
    // table as in use and writes nothing.
    job.waitMs = 1000;
    QVERIFY(!maintenance::runBackup(job, m.op, {}).done);
    QVERIFY(m.op.messages().value(0).startsWith("La tabella "));
    QVERIFY(m.op.messages().value(0).contains(" è in uso da un altro programma"));
    QVERIFY(!QFile::exists(path));
    child.kill();
    QVERIFY(child.waitForFinished(10000));

    // The messages of the failed run are cleared before the second backup, which must succeed once
    // the child is dead.
    m.op.clear();
    QVERIFY(maintenance::runBackup(backupJob(path, m.folder.dataPath()), m.op, {}).done);
    // The archive is restored into a separate installation, and its rows must equal those read
    // before the child started, with none of the uncommitted inserts.
    Maint other;
    other.start();
    {
      Tdm::TablesClosed closed(*other.dm, true);
      maintenance::RestoreJob job;
      job.path = path;
      job.dataFolder = other.folder.dataPath();
      QVERIFY(maintenance::runRestore(job, other.op, {}).done);
    }
    QCOMPARE(allRows(*other.dm), before);
  }

  // Every connection attaches the table files in one order, whatever the process: a
  // commit locks them in that order, and the backup takes them so.
  void filesAttachedInTheOrderOfTheirNames() {
    Maint m;
    m.start();
    m.stop();
    platform::Database db;
    db.setDirectory(m.folder.dataPath());
    db.setSchema(data::currentSchema());
    db.connect();
    QStringList attached;
    // In SQLite, index 0 is main and 1 is temp, so the attached table files start at 2; the loop
    // stops at the first null name.
    for (int i = 2; const char* name = sqlite3_db_name(db.handle(), i); ++i) attached << name;
    QStringList sorted = attached;
    sorted.sort();
    QVERIFY(attached.size() >= 5);
    QCOMPARE(attached, sorted);
  }

  // Another process commits a batch over two tables every few milliseconds: every backup
  // taken meanwhile succeeds and holds whole batches only, in both tables alike, and none
  // of them keeps a commit of the other process waiting past its limit.
  void backupBesideCommittingProcess() {
    Maint m;
    m.start();
    m.stop();
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {"--child", "commit-batches", m.folder.dataPath()});
    QVERIFY2(child.waitForStarted(10000), qPrintable(child.errorString()));
    while (!child.canReadLine()) QVERIFY(child.waitForReadyRead(30000));
    QCOMPARE(child.readLine().trimmed(), QByteArray("pronto"));
    // Four backups in a row, while the child keeps committing.
    for (int run = 0; run < 4; ++run) {
      const QString path = m.folder.path() + QString("copia%1.zip").arg(run);
      m.op.clear();
      QVERIFY2(maintenance::runBackup(backupJob(path, m.folder.dataPath()), m.op, {}).done,
               qPrintable(m.op.messages().join('\n')));
      const QMap<QString, int> denunce = batches(entryOf(path, "DENUNCE.DAT"), "DENUNCE", "DESCRIZIONE");
      const QMap<QString, int> richieste =
          batches(entryOf(path, "RICHIESTE.DAT"), "RICHIESTE", "INDIRIZZO_UBI");
      QVERIFY(!denunce.isEmpty());
      // Equal maps mean both tables hold the same batches. The message shows the counts and the
      // last key of each map when they differ.
      QVERIFY2(richieste == denunce, qPrintable(QString("%1 lotti di richieste, %2 di denunce (%3 / %4)")
                                                    .arg(richieste.size())
                                                    .arg(denunce.size())
                                                    .arg(richieste.lastKey(), denunce.lastKey())));
      // Each batch found must be whole, with all 1000 rows of its transaction.
      for (int rows : denunce) QCOMPARE(rows, 1000);
    }
    child.kill();
    QVERIFY(child.waitForFinished(10000));
    // After "pronto", the child prints only for a batch it could not commit, so any output here
    // means a commit failed.
    const QByteArray failed = child.readAllStandardOutput();
    QVERIFY2(failed.isEmpty(), failed.constData());
  }

  // A backup killed while it writes leaves nothing anyone else can read, and what it left
  // goes at the next backup or at the next start.
  void killedBackupLeavesNothingReadable_data() {
    QTest::addColumn<bool>("byStart");
    QTest::newRow("next backup") << false;
    QTest::newRow("next start") << true;
  }
  void killedBackupLeavesNothingReadable() {
    QFETCH(bool, byStart);
    Maint m;
    m.start();
    m.addRows(20, 20, 20, "DATI");
    m.stop();
    const QString out = m.folder.path() + "uscita/";
    QDir().mkpath(out);
    // A file of the user's whose name looks like a leftover; the cleanup must not touch it.
    m.folder.writeFile("uscita/copia.zip.backup", "dell'operatore");
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {"--child", "backup-until-killed", m.folder.dataPath(), out + "copia.zip"});
    QVERIFY2(child.waitForStarted(10000), qPrintable(child.errorString()));
    while (!child.canReadLine()) QVERIFY(child.waitForReadyRead(30000));
    // The kill comes while the child is blocked inside the log callback, in the middle of writing.
    child.kill();
    QVERIFY(child.waitForFinished(10000));
    // The leftovers may be in the output folder or in the data folder, but there must be at least
    // one.
    const QStringList left = temporariesIn(out) + temporariesIn(m.folder.dataPath());
    QVERIFY(!left.isEmpty());
    // Unix permissions; on Windows the files carry an access list of the user alone, which
    // Qt does not read back as permissions (SystemFilesTest checks it where the system keeps it).
#ifndef Q_OS_WIN
    for (const QString& folder : {out, m.folder.dataPath()})
      for (const QString& name : temporariesIn(folder)) {
        const QFileDevice::Permissions p = QFile::permissions(folder + name);
        // No bit may be set for group or others: no read, write or execute.
        QVERIFY2(!(p & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeOther |
                        QFileDevice::WriteOther | QFileDevice::WriteGroup)),
                 qPrintable(name));
      }
#endif
    // The leftovers go either at the next start of the program or at the next backup into another
    // archive; both folders must end up empty of them.
    if (byStart) {
      m.start();
      m.stop();
    } else {
      QVERIFY(maintenance::runBackup(backupJob(out + "altra.zip", m.folder.dataPath()), m.op, {}).done);
    }
    QCOMPARE(temporariesIn(out), QStringList());
    QCOMPARE(temporariesIn(m.folder.dataPath()), QStringList());
    QCOMPARE(readAll(out + "copia.zip.backup"), QByteArray("dell'operatore"));
  }

  void verifyFindsADamagedArchive() {
    Maint m;
    m.start();
    m.addRows(200, 200, 200, "A");
    Tdm::TablesClosed closed(*m.dm, true);
    const QString path = m.folder.path() + "copia.zip";
    maintenance::BackupJob job = backupJob(path, m.folder.dataPath());
    QVERIFY(maintenance::runBackup(job, m.op, {}).done);
    QList<QPair<QString, qint64>> expected;
    // The expected list pairs each file that the job's masks select with its size on disk. An
    // empty string from verifyArchive means the check passed.
    for (const QString& n : maintenance::backupFiles(m.folder.dataPath(), job.masks))
      expected.append({n, QFileInfo(m.folder.dataPath() + n).size()});
    QCOMPARE(maintenance::verifyArchive(path, expected, {}), QString());
    // One byte changed inside the compressed data of the largest entry.
    QByteArray bytes = readAll(path);
    // Offset 2000 past the first "COMUNI.DAT" in the archive falls inside that entry's data. XOR
    // with 0x55 always changes the byte.
    const qsizetype at = bytes.indexOf("COMUNI.DAT") + 2000;
    bytes[at] = char(bytes[at] ^ 0x55);
    m.folder.writeFile("copia.zip", bytes);
    QVERIFY(!maintenance::verifyArchive(path, expected, {}).isEmpty());
  }
};

VELARO_TEST(BackupTest)
#include "BackupTest.moc"
