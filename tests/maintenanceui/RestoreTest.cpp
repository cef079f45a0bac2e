// The restore: every row of every table back from an archive, and a data folder left
// exactly as it was by any archive that cannot be restored whole, by a wrong password and
// by a process killed at any moment of the work.

#include <sqlite3.h>
#include <zip.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <cstring>

#include "ArchiveHolder.h"
#include "GuiHelpers.h"
#include "Maint.h"
#include "ProcessOutput.h"
#include "TestMain.h"
#include "data/PendingRestore.h"
#include "data/Schema.h"
#include "maintenance/Backup.h"
#include "maintenance/Repair.h"
#include "maintenance/Restore.h"
#include "maintenance/ui/BckRstBox.h"
#include "platform/Database.h"

using namespace testing;

namespace {
// A program folder whose archive is backed up into `archive`, with rows told apart by tag.
QMap<QString, QStringList> archiveWith(const QString& archive, const QString& tag, int rows,
                                       const QString& password = {}) {
  // The tables get rows, rows + 1 and rows + 2 entries; for example rows = 5 gives 5 declarations,
  // 6 requesters and 7 requests.
  Maint source;
  source.start();
  source.addRows(rows, rows + 1, rows + 2, tag);
  // The content is read before the tables are closed, then the backup runs with them closed.
  QMap<QString, QStringList> content = allRows(*source.dm);
  Tdm::TablesClosed closed(*source.dm, true);
  maintenance::BackupJob job = backupJob(archive, source.folder.dataPath());
  job.password = password;
  // An empty map means the backup failed, and callers check it with isEmpty.
  if (!maintenance::runBackup(job, source.op, {}).done) return {};
  return content;
}

std::unique_ptr<TdlgBckRstBox> restoreBox(Maint& m, const QString& archive) {
  auto box = std::make_unique<TdlgBckRstBox>(m.op, QDate(2015, 3, 3));
  box->Mode = 1;
  box->Extension = "zip";
  // These fields are set before FormShow prepares the dialog, and the archive path is typed in
  // after it.
  box->DataFolder = m.folder.dataPath();
  box->FormShow();
  box->txtFromFile->setText(archive);
  return box;
}

QByteArray tableBytes(const QString& archiveTag, const QString& table) {
  Maint source;
  source.start();
  source.addRows(3, 3, 3, archiveTag);
  // stop closes the source folder's module so the table bytes on disk are complete.
  source.stop();
  return readAll(source.folder.dataPath() + table);
}

// Child: restores the archive into the folder and ends the process abruptly at one stage
// of the work, as a power cut or a kill would.
int restoreStoppedAt(const QStringList& args) {
  // The arguments are the data folder, the archive and the stage to stop at, in that order.
  const QString stopAt = args.value(2);
  platform::ScriptedOperator op;
  maintenance::RestoreJob job;
  job.path = args.value(1);
  job.dataFolder = args.value(0);
  // "attesa": no stage of its own; it tells every stage and step of progress as it reaches
  // it, a line each, and the parent kills it after one of them.
  const bool tell = stopAt == "attesa";
  const auto say = [&](const QString& line) {
    if (!tell) return;
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
  };
  // job.step is called with each stage name. At the chosen one, _Exit(0) ends the process with no
  // destructors or flushing of files, as a sudden stop would. Exit code 0 then tells the parent it
  // stopped there, while 3 and 4 mean the restore ran to its end.
  job.step = [&](const QString& stage) {
    say(stage);
    if (stage == stopAt) std::_Exit(0);
  };
  maintenance::WorkEvents events;
  // Progress percentages are printed only in "attesa" mode, one per line, so the parent can count
  // them.
  events.progress = [&](int percent) { say(QString::number(percent)); };
  // The first line, printed before any work.
  say(QStringLiteral("pronto"));
  return maintenance::runRestore(job, op, events).done ? 3 : 4;
}
VELARO_CHILD("restore-stopped-at", restoreStoppedAt)

// A table file as `bytes`, changed by statements run on it with a plain connection.
QByteArray alteredTable(const QByteArray& bytes, const QStringList& statements) {
  // The bytes go to a temporary file and the statements run on it through sqlite with their errors
  // ignored. The altered file is read back before the directory is removed on return.
  QTemporaryDir dir;
  const QString path = dir.filePath("T.DAT");
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(bytes);
  f.close();
  sqlite3* db = nullptr;
  sqlite3_open(QFile::encodeName(path).constData(), &db);
  for (const QString& sql : statements) sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return readAll(path);
}

// A zip whose entry `name` holds `size` zero bytes, deflated as they are read (never whole
// in memory).
void writeZerosZip(const QString& path, const QString& name, qint64 size) {
  struct Zeros {
    qint64 left;
    qint64 size;
  };
  // Allocated on the heap because libzip owns it through the source and frees it with
  // ZIP_SOURCE_FREE.
  auto* state = new Zeros{size, size};
  int error = 0;
  zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  zip_source_t* src = zip_source_function(
      z,
      [](void* st, void* data, zip_uint64_t len, zip_source_cmd_t cmd) -> zip_int64_t {
        auto* s = static_cast<Zeros*>(st);
        switch (cmd) {
          case ZIP_SOURCE_OPEN:
            // OPEN rewinds left, so the source can be read more than once.
            s->left = s->size;
            return 0;
          case ZIP_SOURCE_READ: {
            // Each read fills at most len zero bytes until left reaches 0, and then returns 0,
            // which ends the data.
            const zip_int64_t n = std::min<qint64>(qint64(len), s->left);
            std::memset(data, 0, size_t(n));
            s->left -= n;
            return n;
          }
          case ZIP_SOURCE_CLOSE:
            return 0;
          // STAT declares the full size before any read, so the archive records the whole
          // uncompressed size without holding it.
          case ZIP_SOURCE_STAT: {
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            st->size = zip_uint64_t(s->size);
            st->valid |= ZIP_STAT_SIZE;
            return sizeof(*st);
          }
          case ZIP_SOURCE_FREE:
            delete s;
            return 0;
          case ZIP_SOURCE_SUPPORTS:
            // Only these five commands are declared supported; any other gets -1.
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                  ZIP_SOURCE_STAT, ZIP_SOURCE_FREE, -1);
          default:
            return -1;
        }
      },
      state);
  const zip_int64_t index = zip_file_add(z, name.toUtf8().constData(), src, ZIP_FL_OVERWRITE);
  // At deflate level 9 a 1 GiB run of zeros shrinks enough that the archive stays under 2 MiB, as
  // the test checks.
  zip_set_file_compression(z, zip_uint64_t(index), ZIP_CM_DEFLATE, 9);
  zip_close(z);
}
}  // namespace

class RestoreTest : public QObject {
  Q_OBJECT
 private slots:
  void backupRestoredIntoEmptiedFolder() {
    Maint m;
    m.start();
    m.addRows(4, 5, 6, "ORIGINALE");
    const QMap<QString, QStringList> before = allRows(*m.dm);
    QCOMPARE(before["RICHIESTE"].size(), 6);
    const QString archive = m.folder.path() + "copia.zip";
    {
      Tdm::TablesClosed closed(*m.dm, true);
      QVERIFY(maintenance::runBackup(backupJob(archive, m.folder.dataPath()), m.op, {}).done);
    }
    m.stop();
    QDir data(m.folder.dataPath());
    // Every file of the data folder is removed with the module stopped; after the restart
    // RICHIESTE reads zero rows.
    for (const QString& f : data.entryList(QDir::Files)) QVERIFY(data.remove(f));
    m.start();
    m.op.clear();
    QCOMPARE(rowsOf(*m.dm, "RICHIESTE").size(), 0);
    {
      Tdm::TablesClosed closed(*m.dm, true);
      auto box = restoreBox(m, archive);
      // Yes answers a confirmation whose default button is No.
      m.op.answer(platform::Yes);
      VELARO_CLICK(box->bRipristina);
      QCOMPARE(m.op.prompts("message")[0].title, QString("Ripristino archivio di Backup"));
      QCOMPARE(m.op.prompts("message")[0].defaultButton, platform::No);
      // Message 0 is the confirmation and message 1 the success. Five files are restored, one for
      // each table.
      QCOMPARE(m.op.messages()[1],
               QString("Riristino archivio eseguito con successo.\rTotale files ripristinati: 5"));
      QCOMPARE(m.op.prompts("message")[1].title, QString("Ripristino Archivio"));
      QCOMPARE(
          box->meEsitoRst->toPlainText().split('\n'),
          QStringList({"COMUNI.DAT", "DENUNCE.DAT", "IMPOSTAZIONI.DAT", "RICHIEDENTI.DAT", "RICHIESTE.DAT",
                       "Archivio ripristinato :" + archive, "Ripristino avvenuto con successo."}));
      QVERIFY(box->bRipristina->isEnabled());
      QVERIFY(!m.op.busy());
    }
    QCOMPARE(allRows(*m.dm), before);
    // No restore work folder is left after a successful restore.
    QVERIFY(!QFileInfo::exists(data::restoreWorkFolder(m.folder.dataPath())));
  }

  void restoreReplacesWhatIsThere() {
    Maint m;
    m.start();
    m.addRows(2, 2, 2, "VECCHIO");
    const QString archive = m.folder.path() + "nuovo.zip";
    // Made in another folder with 5, 6 and 7 rows tagged NUOVO.
    const QMap<QString, QStringList> wanted = archiveWith(archive, "NUOVO", 5);
    QVERIFY(!wanted.isEmpty());
    // A table file of another spelling is replaced too, never left beside the new one.
    m.stop();
    // In two steps: where names ignore case (Windows) a rename that only changes the case
    // finds its target taken.
    QVERIFY(QFile::rename(m.folder.dataPath() + "DENUNCE.DAT", m.folder.dataPath() + "rinominato"));
    QVERIFY(QFile::rename(m.folder.dataPath() + "rinominato", m.folder.dataPath() + "denunce.dat"));
    m.start();
    {
      Tdm::TablesClosed closed(*m.dm, true);
      auto box = restoreBox(m, archive);
      // Called directly, DoRestore returns whether the restore succeeded.
      QVERIFY(box->DoRestore());
    }
    QCOMPARE(allRows(*m.dm), wanted);
    // One file of the table is left, the restored one.
    QStringList named;
    // Counts the files whose names match the table in any case.
    for (const QString& f : QDir(m.folder.dataPath()).entryList(QDir::Files))
      if (f.compare("DENUNCE.DAT", Qt::CaseInsensitive) == 0) named << f;
    QCOMPARE(named, QStringList{"DENUNCE.DAT"});
  }

  // Files of the operator beside the program's, whatever their names, outlive a start, a
  // backup, a repair and a restore; only the program's own temporaries go.
  void operatorFilesStay_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("removed");
    QTest::newRow("copy of the configuration") << "VELARO.INI.backup" << false;
    QTest::newRow("copy with six letters or digits") << "VELARO.INI.abc123" << false;
    QTest::newRow("old table file") << "dati/DENUNCE.DAT.old" << false;
    QTest::newRow("table copy with six letters") << "dati/RICHIESTE.DAT.q1W2e3" << false;
    QTest::newRow("transmission file copy") << "Trasmissioni/VLR_EE_2012_1.txt.backup" << false;
    // The only row expected to be removed: a program temporary in the data folder.
    QTest::newRow("temporary of the program") << "dati/.~velaro-q1W2e3" << true;
  }
  void operatorFilesStay() {
    QFETCH(QString, name);
    QFETCH(bool, removed);
    Maint m;
    m.start();
    m.addRows(2, 2, 2, "VECCHIO");
    m.stop();
    const QString archive = m.folder.path() + "nuovo.zip";
    QVERIFY(!archiveWith(archive, "NUOVO", 3).isEmpty());
    // The Trasmissioni folder is made first for the transmission-file row.
    QDir().mkpath(m.folder.path() + "Trasmissioni");
    m.folder.writeFile(name, "dell'operatore");
    m.start();
    {
      Tdm::TablesClosed closed(*m.dm, true);
      // Backup, repair and restore all run while the tables are closed.
      QVERIFY(maintenance::runBackup(backupJob(m.folder.path() + "copia.zip", m.folder.dataPath()), m.op, {})
                  .done);
      QVERIFY(maintenance::repairTable(m.folder.dataPath(), "RICHIESTE.DAT", {}));
      auto box = restoreBox(m, archive);
      QVERIFY(box->DoRestore());
    }
    // The module is stopped and started again so whatever a start removes is gone before the
    // check.
    m.stop();
    m.start();
    QCOMPARE(QFileInfo::exists(m.folder.file(name)), !removed);
    if (!removed) QCOMPARE(m.folder.readFile(name), QByteArray("dell'operatore"));
  }

  // An archive of an earlier release: its tables get today's structure when reopened.
  void olderStructureUpgradedOnReopening() {
    Maint source;
    source.start();
    source.stop();
    // The current RICHIEDENTI.DAT is removed and rebuilt below with the version 1 definition.
    QVERIFY(QFile::remove(source.folder.dataPath() + "RICHIEDENTI.DAT"));
    {
      // The old database is closed at the end of this scope, before its version is read.
      platform::Database old;
      old.setDirectory(source.folder.dataPath());
      old.setSchema({data::richiedentiDef(1)});
      old.connect();
      old.createTable("RICHIEDENTI");
      old.openTable("RICHIEDENTI");
      old.exec("INSERT INTO RICHIEDENTI (PERS_CF, PERS_COGNOME) VALUES ('RSSMRA80A01H501U', 'ROSSI')");
    }
    QCOMPARE(platform::Database::readUserVersion(source.folder.dataPath() + "RICHIEDENTI.DAT"),
             platform::makeVersion(1, 0));
    const QString archive = source.folder.path() + "vecchio.zip";
    writeZip(archive, {{"RICHIEDENTI.DAT", readAll(source.folder.dataPath() + "RICHIEDENTI.DAT")}});

    Maint m;
    m.start();
    {
      Tdm::TablesClosed closed(*m.dm, true);
      QVERIFY(restoreBox(m, archive)->DoRestore());
    }
    // Reopened after the restore, the table carries the current major version.
    QCOMPARE(platform::Database::readUserVersion(m.folder.dataPath() + "RICHIEDENTI.DAT"),
             platform::makeVersion(data::kCurrentMajor, 0));
    QVERIFY(m.dm->ttRICHIEDENTI.active());
    QVERIFY(m.dm->ttRICHIEDENTI.locate({"PERS_CF"}, {"RSSMRA80A01H501U"}));
    QCOMPARE(m.dm->ttRICHIEDENTI.text("PERS_COGNOME"), QString("ROSSI"));
  }

  void answeringNoRestoresNothing() {
    Maint m;
    m.start();
    const QString archive = m.folder.path() + "nuovo.zip";
    QVERIFY(!archiveWith(archive, "NUOVO", 3).isEmpty());
    Tdm::TablesClosed closed(*m.dm, true);
    // The data folder's files are taken before the answer No is given.
    const auto before = snapshot(m.folder.dataPath());
    auto box = restoreBox(m, archive);
    m.op.answer(platform::No);
    VELARO_CLICK(box->bRipristina);
    // Only the confirmation was shown, and nothing was written.
    QCOMPARE(m.op.messages().size(), 1);
    QCOMPARE(snapshot(m.folder.dataPath()), before);
  }

  void refusedArchiveChangesNothing_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("file mancante") << "mancante"
                                   << "Attenzione il file %1 non esiste.";
    QTest::newRow("non è uno zip") << "testo"
                                   << "Ripristino non eseguito: il file %1 non può essere letto";
    QTest::newRow("troncato") << "troncato"
                              << "Ripristino non eseguito: il file %1 non può essere letto";
    QTest::newRow("nessuna tabella") << "estraneo"
                                     << "Ripristino non eseguito: l'archivio %1 non contiene nessuna tabella";
    // These four rows use entry names with a parent step, an absolute path, a folder or a drive,
    // and each must be refused.
    QTest::newRow("../") << "../RICHIESTE.DAT"
                         << "Ripristino non eseguito: l'archivio contiene il file \"../RICHIESTE.DAT\"";
    QTest::newRow("percorso assoluto") << "/tmp/velaro-ripristino-test/RICHIESTE.DAT"
                                       << "Ripristino non eseguito: l'archivio contiene il file";
    QTest::newRow("cartella") << "dati/RICHIESTE.DAT"
                              << "Ripristino non eseguito: l'archivio contiene il file";
    QTest::newRow("unità") << "C:\\VELARO\\RICHIESTE.DAT"
                           << "Ripristino non eseguito: l'archivio contiene il file";
    QTest::newRow("tabella danneggiata") << "danneggiata"
                                         << "Ripristino non eseguito: la tabella RICHIESTE.DAT";
    QTest::newRow("tabella estranea") << "scambiata"
                                      << "Ripristino non eseguito: la tabella RICHIESTE.DAT";
    QTest::newRow("doppia")
        << "doppia"
        << "Ripristino non eseguito: l'archivio contiene due volte la tabella DENUNCE.DAT";
    // The schema of a table must be the program's own, word for word.
    QTest::newRow("istruzioni in più") << "istruzioni"
                                       << "Ripristino non eseguito: la tabella RICHIESTE.DAT dell'archivio "
                                          "non è utilizzabile (la definizione "
                                          "della tabella RICHIESTE non è quella del programma)";
    QTest::newRow("trigger") << "trigger"
                             << "Ripristino non eseguito: la tabella RICHIESTE.DAT dell'archivio non è "
                                "utilizzabile (contiene un trigger (\"T\") che il programma non ha creato)";
    QTest::newRow("vista") << "vista"
                           << "Ripristino non eseguito: la tabella RICHIESTE.DAT dell'archivio non è "
                              "utilizzabile (contiene una vista (\"V\") che il programma non ha creato)";
    QTest::newRow("indice estraneo")
        << "indice"
        << "Ripristino non eseguito: la tabella RICHIESTE.DAT dell'archivio non è "
           "utilizzabile (l'indice \"X\" non è uno di quelli del programma)";
    // Refused from what the archive declares, before a byte is extracted.
    QTest::newRow("1 GiB in 1 MB") << "zeri"
                                   << "Ripristino non eseguito: il file RICHIESTE.DAT dell'archivio dichiara "
                                      "1024 MB di dati in ";
  }
  void refusedArchiveChangesNothing() {
    QFETCH(QString, kind);
    QFETCH(QString, message);
    Maint m;
    m.start();
    m.addRows(3, 3, 3, "PRESENTE");
    const QMap<QString, QStringList> before = allRows(*m.dm);
    const QString archive = m.folder.path() + "archivio.zip";
    // DENUNCE.DAT bytes from a separate folder, used as the valid table of most archives.
    const QByteArray denunce = tableBytes("NUOVO", "DENUNCE.DAT");
    if (kind == "testo") {
      m.folder.writeFile("archivio.zip", "questo non è un archivio zip");
    } else if (kind == "troncato") {
      // 50 rows make an archive large enough that cutting it in half leaves a broken zip.
      QVERIFY(!archiveWith(archive, "NUOVO", 50).isEmpty());
      const QByteArray whole = readAll(archive);
      m.folder.writeFile("archivio.zip", whole.left(whole.size() / 2));
    } else if (kind == "estraneo") {
      writeZip(archive, {{"leggimi.txt", "niente"}, {"ALTRO.DAT", "x"}});
    } else if (kind == "danneggiata") {
      writeZip(archive, {{"DENUNCE.DAT", denunce}, {"RICHIESTE.DAT", QByteArray(4096, 'z')}});
    } else if (kind == "scambiata") {
      writeZip(archive, {{"DENUNCE.DAT", denunce}, {"RICHIESTE.DAT", denunce}});
    } else if (kind == "doppia") {
      // Two entries whose names differ only in case count as the same table twice.
      writeZip(archive, {{"DENUNCE.DAT", denunce}, {"denunce.dat", denunce}});
    } else if (kind == "istruzioni" || kind == "trigger" || kind == "vista" || kind == "indice") {
      const QString statement =
          kind == "istruzioni" ? "PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = sql || "
                                 "'; WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
                                 "SELECT count(*) FROM c' WHERE name = 'RICHIESTE'"
          : kind == "trigger"  ? "CREATE TRIGGER T AFTER INSERT ON RICHIESTE BEGIN DELETE FROM RICHIESTE; END"
          : kind == "vista"    ? "CREATE VIEW V AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 "
                                 "FROM c) SELECT x FROM c"
                               : "CREATE INDEX X ON RICHIESTE (abs(ID_RICHIESTA))";
      writeZip(archive, {{"DENUNCE.DAT", denunce},
                         {"RICHIESTE.DAT", alteredTable(tableBytes("NUOVO", "RICHIESTE.DAT"), {statement})}});
    } else if (kind == "zeri") {
      // 1 << 30 bytes of zeros, 1024 MB as the message says, must be refused from the declared
      // size alone.
      writeZerosZip(archive, "RICHIESTE.DAT", qint64(1) << 30);
      QVERIFY(QFileInfo(archive).size() < 2 * 1024 * 1024);
    } else if (kind != "mancante") {
      // For the path rows, kind itself is the entry name holding a RICHIESTE table.
      writeZip(archive, {{kind, tableBytes("NUOVO", "RICHIESTE.DAT")}, {"DENUNCE.DAT", denunce}});
    }
    {
      Tdm::TablesClosed closed(*m.dm, true);
      // The whole program folder is taken, not only the data folder, so a write beside it shows
      // too.
      const auto files = snapshot(m.folder.path());
      auto box = restoreBox(m, archive);
      m.op.answer(platform::Yes);
      VELARO_CLICK(box->bRipristina);
      // Exactly two messages: the confirmation and the refusal.
      QCOMPARE(m.op.messages().size(), 2);
      // Messages with %1 get the archive path; all are compared by their start only.
      QVERIFY2(m.op.messages()[1].startsWith(message.contains("%1") ? message.arg(archive) : message),
               qPrintable(m.op.messages()[1]));
      QCOMPARE(m.op.prompts("message")[1].icon, platform::Icon::Critical);
      // The message for a missing file lacks the closing sentence about the data.
      if (kind != "mancante")
        QVERIFY(m.op.messages()[1].endsWith("I dati dell'archivio corrente non sono stati modificati."));
      QVERIFY(!box->meEsitoRst->toPlainText().contains("successo"));
      // Nothing written anywhere: not in the data folder, not beside it, not at the absolute path.
      QCOMPARE(snapshot(m.folder.path()), files);
      QVERIFY(!QFileInfo::exists("/tmp/velaro-ripristino-test"));
      QVERIFY(!QFileInfo::exists(data::restoreWorkFolder(m.folder.dataPath())));
      QVERIFY(box->bRipristina->isEnabled());
      QVERIFY(!m.op.busy());
    }
    QCOMPARE(allRows(*m.dm), before);
  }

  void password_data() {
    // The password of the archive is "Segreta!1", so "segreta!1" differs only in the case of its
    // first letter.
    QTest::addColumn<QString>("given");  // "-": the operator gives up
    QTest::addColumn<bool>("restored");
    QTest::addColumn<QString>("message");
    QTest::newRow("giusta") << "Segreta!1" << true << "Riristino archivio eseguito con successo.";
    QTest::newRow("sbagliata") << "segreta!1" << false
                               << "Ripristino non eseguito: la password non è corretta.";
    QTest::newRow("rinuncia") << "-" << false
                              << "Ripristino non eseguito: l'archivio è protetto da password.";
  }
  void password() {
    QFETCH(QString, given);
    QFETCH(bool, restored);
    QFETCH(QString, message);
    Maint m;
    m.start();
    m.addRows(1, 1, 1, "PRESENTE");
    const QMap<QString, QStringList> before = allRows(*m.dm);
    const QString archive = m.folder.path() + "protetto.zip";
    const QMap<QString, QStringList> wanted = archiveWith(archive, "PROTETTO", 4, "Segreta!1");
    QVERIFY(!wanted.isEmpty());
    {
      Tdm::TablesClosed closed(*m.dm, true);
      const auto files = snapshot(m.folder.dataPath());
      auto box = restoreBox(m, archive);
      // nullopt has the operator close the password prompt without an answer.
      m.op.answerInput(given == "-" ? std::nullopt : std::optional<QString>(given));
      QCOMPARE(box->DoRestore(), restored);
      // The password is asked exactly once, right or wrong.
      QCOMPARE(m.op.prompts("input").size(), 1);
      QVERIFY2(m.op.messages().value(0).startsWith(message), qPrintable(m.op.messages().value(0)));
      // Only a failed restore must leave the data folder byte for byte as it was.
      if (!restored) QCOMPARE(snapshot(m.folder.dataPath()), files);
    }
    QCOMPARE(allRows(*m.dm), restored ? wanted : before);
  }

  // The process is stopped at each stage of the work: the next start finds either every
  // old table or every new one.
  void stoppedAtAnyMoment_data() {
    QTest::addColumn<QString>("stage");
    QTest::addColumn<bool>("newTables");
    // Stops during extraction must leave the old tables.
    QTest::newRow("prima estrazione") << "estratto COMUNI.DAT" << false;
    QTest::newRow("estrazione") << "estratto RICHIESTE.DAT" << false;
    // From the "diario" stage on, the next start must find every new table.
    QTest::newRow("diario") << "diario" << true;
    for (const char* t : {"COMUNI.DAT", "DENUNCE.DAT", "RICHIEDENTI.DAT", "RICHIESTE.DAT"}) {
      // Each table gives two rows: a stop after "vecchio T" and a stop after "nuovo T".
      QTest::newRow(qPrintable(QString("tolta %1").arg(t))) << QString("vecchio %1").arg(t) << true;
      QTest::newRow(qPrintable(QString("messa %1").arg(t))) << QString("nuovo %1").arg(t) << true;
    }
    QTest::newRow("fine") << "fine" << true;
  }
  void stoppedAtAnyMoment() {
    QFETCH(QString, stage);
    QFETCH(bool, newTables);
    Maint m;
    m.start();
    m.addRows(2, 3, 4, "VECCHIO");
    const QMap<QString, QStringList> old = allRows(*m.dm);
    const QString archive = m.folder.path() + "nuovo.zip";
    const QMap<QString, QStringList> fresh = archiveWith(archive, "NUOVO", 6);
    QVERIFY(!fresh.isEmpty());
    m.stop();
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {"--child", "restore-stopped-at", m.folder.dataPath(), archive, stage});
    QVERIFY(child.waitForFinished(60000));
    // Exit code 0 comes only from _Exit at the stage; 3 or 4 would mean the restore ended.
    QCOMPARE(child.exitCode(), 0);  // stopped there, not finished
    // This start must finish or undo the interrupted work.
    m.start();
    QCOMPARE(allRows(*m.dm), newTables ? fresh : old);
    // The start also leaves no restore work folder behind.
    QVERIFY(!QFileInfo::exists(data::restoreWorkFolder(m.folder.dataPath())));
  }

  // Another process holds the archive: the restore replaces nothing and says who holds it.
  void refusedWhileAnotherProcessHoldsTheArchive() {
    Maint m;
    m.start();
    m.addRows(2, 3, 4, "VECCHIO");
    const QMap<QString, QStringList> old = allRows(*m.dm);
    const QString archive = m.folder.path() + "nuovo.zip";
    QVERIFY(!archiveWith(archive, "NUOVO", 6).isEmpty());
    m.stop();
    {
      ArchiveHolder holder(m.folder);
      QVERIFY(holder.holding());
      platform::ScriptedOperator op;
      maintenance::RestoreJob job;
      job.path = archive;
      job.dataFolder = m.folder.dataPath();
      QVERIFY(!maintenance::runRestore(job, op, {}).done);
      const QList<platform::Prompt> told = op.prompts("message");
      // A single message: runRestore called directly asks for no confirmation before refusing.
      QCOMPARE(told.size(), 1);
      QVERIFY2(told[0].text.startsWith("Ripristino non eseguito: L'archivio è in uso da "),
               qPrintable(told[0].text));
      QVERIFY(told[0].text.contains("non sono stati modificati"));
    }
    m.start();
    QCOMPARE(allRows(*m.dm), old);
  }

  // Killed from outside at moments nobody chose (after a random number of the steps it
  // tells): never a mix.
  void killedAtRandomMoments() {
    Maint source;
    const QString archive = source.folder.path() + "nuovo.zip";
    // 3000 rows make the restore long enough to print many progress lines.
    const QMap<QString, QStringList> fresh = archiveWith(archive, "NUOVO", 3000);
    QVERIFY(!fresh.isEmpty());
    for (int round = 0; round < 5; ++round) {
      Maint m;
      m.start();
      m.addRows(2, 3, 4, "VECCHIO");
      const QMap<QString, QStringList> old = allRows(*m.dm);
      m.stop();
      QProcess child;
      child.start(QCoreApplication::applicationFilePath(),
                  {"--child", "restore-stopped-at", m.folder.dataPath(), archive, "attesa"});
      QVERIFY2(child.waitForStarted(10000), qPrintable(child.errorString()));
      // The kill comes after a number of lines nobody chose, while the work goes on.
      const int lines = int(QRandomGenerator::global()->bounded(1, 2 + 6 * round));
      int seen = 0;
      // Each poll reads every whole line available, until enough are counted or the child has
      // ended, within 20000 ms.
      QVERIFY(QTest::qWaitFor(
          [&] {
            while (child.canReadLine()) {
              child.readLine();
              ++seen;
            }
            return seen >= lines || child.state() == QProcess::NotRunning;
          },
          20000));
      // The restore may have finished already: then the new tables must be there.
      if (child.state() != QProcess::NotRunning) {
        child.kill();
        QVERIFY(child.waitForFinished(20000));
      }
      m.start();
      const QMap<QString, QStringList> now = allRows(*m.dm);
      // Either all old or all new, never a mix.
      QVERIFY(now == old || now == fresh);
    }
  }
};

VELARO_TEST(RestoreTest)
#include "RestoreTest.moc"
