#include "maintenance/Backup.h"

#include <sqlite3.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <memory>

#include "data/PendingRestore.h"
#include "data/Schema.h"
#include "maintenance/Zip.h"
#include "platform/Database.h"
#include "platform/EngineError.h"
#include "platform/FileSafety.h"
#include "platform/Operator.h"
#include "platform/Statement.h"

namespace maintenance {

namespace {
using platform::Icon;

const QString kErrore = QStringLiteral("Errore");
const QString kAttenzione = QStringLiteral("Attenzione");

// The folder part of a path, up to and including its last separator.
QString folderOf(const QString& path, bool driveLetters) {
  qsizetype cut = path.lastIndexOf('/');
  if (driveLetters) cut = std::max({cut, path.lastIndexOf('\\'), path.lastIndexOf(':')});
  return cut < 0 ? QString() : path.left(cut + 1);
}

// A copy of the program's tables taken in one read transaction over all of them: the
// archive then holds the tables as one consistent whole, and a program that commits
// meanwhile waits at most for the copy (file by file in large blocks, on the same disk,
// quick), not for the compression. A journal left by a program stopped in the middle of a
// write is rolled back first. A damaged table is copied as it is: the archive may be all
// that is left of it. Each copy goes into `work` under the name the table has in the data
// folder.
struct Snapshot {
  QStringList copied;  // names of the data folder's files that have a copy in `work`
  QString busy;        // when not empty: the table another program kept writing
  QString error;       // when not empty: why the copy failed
};

// How long the copy waits for each table file after the first (the first waits as long as
// any connection of the program does). A writer whose commit holds a later file while it
// waits for one the copy holds already (a connection that attached its files in another
// order, or one whose full cache wrote a file before its commit) is held up that long at
// most, well inside its own limit of a second; in the same order, it covers the commit of
// a writer that leaves the earlier files alone.
constexpr int kNextFileWaitMs = 250;

// The tables in the order a writer's commit locks their files: the order in which its
// connection attached them (every connection of the program attaches the files it finds
// in the order of their names), then any left detached. Holding the first files a commit
// wants keeps that commit waiting before it takes any of the next ones; taken the other
// way round, the commit would hold a later file while the copy holds an earlier one, and
// one of the two would have to give way.
QStringList lockOrder(platform::Database& db) {
  QStringList order;
  for (int i = 2; const char* name = sqlite3_db_name(db.handle(), i); ++i) order << QString::fromUtf8(name);
  for (const platform::TableDef& def : data::currentSchema())
    if (!order.contains(def.name, Qt::CaseInsensitive)) order << def.name;
  return order;
}

// A page of a table that cannot be read: the file goes into the archive as it is.
bool damagedFile(int rc) {
  return (rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB;
}

// Where Windows keeps SQLite's locks in a table file: a file that reaches them is copied page
// by page (another program's locks there refuse any read of those bytes).
constexpr sqlite3_int64 kLockBytes = 0x40000000;

// A copy of the file of an attached table whose read lock the connection holds, read in large
// blocks through the connection's own handle of it: no writer can change the file meanwhile,
// and a handle of our own would drop the connection's locks on Unix when closed. The copy
// goes to `target`, created owner-only; it is not flushed to the disk (it lives only until it
// is zipped, and the archive is read back). SQLITE_NOTFOUND: to be copied page by page.
int copyHeldFile(sqlite3* db, const QString& table, const QString& target) {
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(db, table.toUtf8().constData(), SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
      !file || !file->pMethods)
    return SQLITE_NOTFOUND;
  sqlite3_int64 size = 0;
  if (int rc = file->pMethods->xFileSize(file, &size); rc != SQLITE_OK) return rc;
  if (size >= kLockBytes) return SQLITE_NOTFOUND;
  QFile::remove(target);
  QFile out(target);
  if (!platform::createOwnerOnly(target) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
    return SQLITE_CANTOPEN;
  QByteArray buffer(1 << 20, Qt::Uninitialized);
  for (sqlite3_int64 offset = 0; offset < size;) {
    const int n = int(std::min<sqlite3_int64>(buffer.size(), size - offset));
    if (int rc = file->pMethods->xRead(file, buffer.data(), n, offset); rc != SQLITE_OK) return rc;
    if (out.write(buffer.constData(), n) != n) return SQLITE_IOERR_WRITE;
    offset += n;
  }
  return out.flush() ? SQLITE_OK : SQLITE_IOERR_WRITE;
}

// The same copy page by page, with SQLite's backup.
int copyPages(sqlite3* db, const QString& table, const QString& target) {
  QFile::remove(target);
  platform::createOwnerOnly(target);
  sqlite3* out = nullptr;
  int rc = sqlite3_open_v2(QFile::encodeName(target).constData(), &out, SQLITE_OPEN_READWRITE, nullptr);
  if (rc == SQLITE_OK) {
    platform::guardConnection(out);
    sqlite3_backup* b = sqlite3_backup_init(out, "main", db, table.toUtf8().constData());
    rc = b ? sqlite3_backup_step(b, -1) : sqlite3_errcode(out);
    if (b) sqlite3_backup_finish(b);
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
  }
  sqlite3_close_v2(out);
  return rc;
}

Snapshot takeSnapshot(const QString& dataFolder, const QString& work, const QStringList& names, int waitMs) {
  Snapshot snap;
  platform::Database db;
  db.setDirectory(dataFolder);
  db.setSchema(data::currentSchema(), data::olderSchema());
  // A writer's commit holds its files for a moment; the copy starts again after it, on a
  // fresh connection (a table that failed to open inside the transaction stays half
  // attached), for as long as the deadline allows.
  QDeadlineTimer deadline(waitMs);
  for (;;) {
    snap = Snapshot();
    bool busy = false;
    try {
      db.disconnect();
      db.connect();
      db.exec(QStringLiteral("BEGIN"));
      // First the read lock of every file, then the copies. The locks are taken one right
      // after the other, in the moment between two commits of a writer, and nothing is
      // checked while they are held: a writer's commit waits for them, for a second at
      // most, and only the copies (on the same disk, quick) keep it waiting.
      QList<QPair<QString, QString>> held;  // table, file name
      for (const QString& table : lockOrder(db)) {
        const QString file = QFileInfo(db.fileOf(table)).fileName();
        if (!db.fileExists(table) || !names.contains(file)) continue;
        if (!held.isEmpty()) sqlite3_busy_timeout(db.handle(), kNextFileWaitMs);
        try {
          // A file the connection could not attach is opened to learn why.
          if (!db.isAttached(table)) db.openTable(table);
          // Reading the schema takes the file's read lock, kept until the end.
          platform::Statement read =
              db.prepare(QStringLiteral("SELECT count(*) FROM \"%1\".sqlite_master").arg(table));
          read.step();
          held.append({table, file});
        } catch (const platform::EngineError& e) {
          // Only a damaged table is taken as it is; anything else is tried again.
          if (!e.isDamage()) {
            snap.busy = file;
            busy = true;
            break;
          }
        }
      }
      for (int i = 0; i < held.size() && !busy; ++i) {
        const QString target = work + held[i].second;
        int rc = copyHeldFile(db.handle(), held[i].first, target);
        if (rc == SQLITE_NOTFOUND) rc = copyPages(db.handle(), held[i].first, target);
        const QString why = rc == SQLITE_OK ? QString() : platform::EngineError::describe(rc, QString());
        if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) {
          snap.busy = held[i].second;
          busy = true;
        } else if (damagedFile(rc)) {
          QFile::remove(target);
        } else if (!why.isEmpty()) {
          snap.error = QStringLiteral("copia della tabella %1 non riuscita (%2)").arg(held[i].second, why);
          break;
        } else {
          snap.copied << held[i].second;
        }
      }
    } catch (const platform::EngineError& e) {
      if (!e.isBusy()) {
        snap.error = e.message();
      } else {
        busy = true;
      }
    }
    db.disconnect();
    if (!busy || deadline.hasExpired()) return snap;
  }
}
}  // namespace

namespace {
void progressCallback(zip_t*, double done, void* state) {
  const auto* events = static_cast<const WorkEvents*>(state);
  if (events->progress) events->progress(int(done * 100 + 0.5));
}
}  // namespace

QStringList backupFiles(const QString& dataFolder, const QStringList& masks) {
  QList<QRegularExpression> patterns;
  for (const QString& m : masks)
    patterns << QRegularExpression(QRegularExpression::wildcardToRegularExpression(m),
                                   QRegularExpression::CaseInsensitiveOption);
  QStringList out;
  for (const QString& name : QDir(dataFolder).entryList(QDir::Files | QDir::Hidden, QDir::Name))
    for (const QRegularExpression& p : patterns)
      if (p.match(name).hasMatch()) {
        out << name;
        break;
      }
  return out;
}

QString verifyArchive(const QString& path, const QList<QPair<QString, qint64>>& expected,
                      const QString& password) {
  QString error;
  ZipHandle z = openZip(path, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (!z) return error;
  if (zip_get_num_entries(z.get(), 0) != expected.size())
    return QStringLiteral("il numero dei file non corrisponde");
  QByteArray buffer(1 << 16, Qt::Uninitialized);
  for (int i = 0; i < expected.size(); ++i) {
    zip_stat_t st;
    if (zip_stat_index(z.get(), zip_uint64_t(i), 0, &st) != 0) return zipErrorText(z.get());
    const QString name = QString::fromUtf8(st.name);
    if (name != expected[i].first || qint64(st.size) != expected[i].second)
      return QStringLiteral("il file %1 non corrisponde all'originale").arg(expected[i].first);
    zip_file_t* f = password.isEmpty() ? zip_fopen_index(z.get(), zip_uint64_t(i), 0)
                                       : zip_fopen_index_encrypted(z.get(), zip_uint64_t(i), 0,
                                                                   password.toUtf8().constData());
    if (!f) return zipErrorText(z.get());
    qint64 total = 0;
    zip_int64_t n;
    while ((n = zip_fread(f, buffer.data(), zip_uint64_t(buffer.size()))) > 0) total += n;
    const QString readError =
        n < 0 ? zipErrorText(zip_file_get_error(f)->zip_err, zip_file_get_error(f)->sys_err) : QString();
    zip_fclose(f);
    if (!readError.isEmpty()) return QStringLiteral("%1: %2").arg(name, readError);
    if (total != expected[i].second) return QStringLiteral("il file %1 è incompleto").arg(name);
  }
  return {};
}

BackupResult runBackup(const BackupJob& job, platform::Operator& op, const WorkEvents& events) {
  BackupResult result;
  const QString path = job.path.trimmed();
  const QString folder = folderOf(path, job.driveLetters);
  if (path.isEmpty() || folder.isEmpty() || path == folder) {
    op.message(kErrore, QStringLiteral("Attenzione la directory di destinazione non non è valida."),
               Icon::Critical, platform::Ok, platform::Ok);
    return result;
  }

  if (!(job.driveLetters && isFloppyPath(path)) && !QFileInfo(folder).isDir()) {
    if (op.message(kAttenzione,
                   QStringLiteral("Attenzione la directory ") + folder +
                       QStringLiteral(" non esiste. Creare la directory?"),
                   Icon::Warning, platform::Yes | platform::No, platform::Yes) != platform::Yes)
      return result;
    // One level only: a folder whose parent is missing too is most likely a typing error.
    if (!QDir().mkdir(folder)) {
      op.message(kErrore, QStringLiteral("Errore durante la creazione della directory ") + folder,
                 Icon::Critical, platform::Ok, platform::Ok);
      return result;
    }
  }

  if (QFileInfo::exists(path) &&
      op.message(kAttenzione,
                 QStringLiteral("Attenzione il file ") + path +
                     QStringLiteral(" già esiste. Sovrascrivere il file?"),
                 Icon::Warning, platform::Yes | platform::No, platform::No) != platform::Yes)
    return result;

  QString dataFolder = QDir::fromNativeSeparators(job.dataFolder);
  if (!dataFolder.endsWith('/')) dataFolder += '/';
  const QStringList tableNames = backupFiles(dataFolder, job.masks);
  if (tableNames.isEmpty()) {
    op.message(
        kErrore,
        QStringLiteral("Nessun file da salvare nella cartella ") + QDir::toNativeSeparators(dataFolder),
        Icon::Critical, platform::Ok, platform::Ok);
    return result;
  }
  if (!job.password.isEmpty() && !zip_encryption_method_supported(ZIP_EM_AES_256, 1)) {
    op.message(kErrore,
               QStringLiteral("La protezione con password (AES-256) non è disponibile su questo sistema."),
               Icon::Critical, platform::Ok, platform::Ok);
    return result;
  }

  // What a backup killed earlier left (its copies, its partial archive) goes first.
  platform::removeStaleTemporaries(path);
  platform::removeStaleTemporaries(dataFolder + QStringLiteral("VELARO.DB"));

  // The copies of the tables are made in a folder of this process, readable by its owner
  // only; the new archive is written beside the target, readable by its owner only from its
  // first byte, and takes its name only once it has been read back whole, so an archive it
  // replaces survives any failure.
  const QString work = platform::temporaryName(dataFolder, QStringLiteral("salva-")) + '/';
  const QString partial = platform::temporaryName(folder);
  platform::TemporaryClaim workClaim;
  auto fail = [&](const QString& why) {
    QFile::remove(partial);
    QDir(work).removeRecursively();
    op.message(
        kErrore,
        QStringLiteral("Errore durante il salvataggio dell'archivio ") + path + QStringLiteral(":\r") + why,
        Icon::Critical, platform::Ok, platform::Ok);
    return result;
  };
  if (!workClaim.claimFolder(work) || !QDir().mkdir(work) ||
      !QFile::setPermissions(work, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
    return fail(QStringLiteral("impossibile creare una cartella di lavoro nella cartella dei dati"));
  {
    // A start of the program that finds the work abandoned removes the partial archive too.
    QFile elsewhere(work + QStringLiteral("altrove"));
    if (!elsewhere.open(QIODevice::WriteOnly) || elsewhere.write(QFile::encodeName(partial) + '\n') < 0)
      return fail(QStringLiteral("impossibile scrivere nella cartella dei dati"));
  }
  const Snapshot snap = takeSnapshot(dataFolder, work, tableNames, job.waitMs);
  if (!snap.busy.isEmpty()) {
    QDir(work).removeRecursively();
    op.message(kErrore,
               QStringLiteral("La tabella %1 è in uso da un altro programma che la sta modificando.\r"
                              "Chiudere l'altro programma e ripetere il salvataggio.")
                   .arg(snap.busy),
               Icon::Critical, platform::Ok, platform::Ok);
    return result;
  }
  if (!snap.error.isEmpty()) return fail(snap.error);
  if (!platform::createOwnerOnly(partial))
    return fail(QStringLiteral("impossibile creare il file nella cartella %1").arg(folder));
    // Held while it is written: another program's cleaning leaves it alone. Windows renames no
    // file that is open, neither libzip's finished archive onto it nor it onto the target: there
    // it stays closed, and the system keeps libzip's own temporary beside it while it is written.
#ifdef Q_OS_WIN
  constexpr bool holdPartial = false;
#else
  constexpr bool holdPartial = true;
#endif
  QFile partialLock(partial);
  platform::TemporaryClaim partialClaim;
  if (holdPartial && partialLock.open(QIODevice::ReadOnly)) partialClaim.claimFile(partialLock.handle());

  QString error;
  QList<QPair<QString, qint64>> expected;
  // Entry name and source file: the tables, then the Ente's settings.
  QList<QPair<QString, QString>> sources;
  for (const QString& name : tableNames)
    sources.append({name, (snap.copied.contains(name) ? work : dataFolder) + name});
  if (!job.settingsFile.isEmpty() && QFileInfo(job.settingsFile).isFile())
    sources.append({kSettingsEntry, job.settingsFile});
  {
    ZipHandle z = openZip(partial, ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z) return fail(error);
    for (const auto& [name, source] : sources) {
      zip_source_t* src = fileSource(z.get(), source, [&events, name] {
        if (events.log) events.log(QStringLiteral("Inserimento file...") + name);
      });
      if (!src) return fail(zipErrorText(z.get()));
      const zip_int64_t index =
          zip_file_add(z.get(), name.toUtf8().constData(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
      if (index < 0) {
        zip_source_free(src);
        return fail(zipErrorText(z.get()));
      }
      zip_set_file_compression(z.get(), zip_uint64_t(index), ZIP_CM_DEFLATE, 9);
      if (!job.password.isEmpty() && zip_file_set_encryption(z.get(), zip_uint64_t(index), ZIP_EM_AES_256,
                                                             job.password.toUtf8().constData()) != 0)
        return fail(zipErrorText(z.get()));
      expected.append({name, QFileInfo(source).size()});
    }
    zip_register_progress_callback_with_state(z.get(), 0.01, progressCallback, nullptr,
                                              const_cast<WorkEvents*>(&events));
    if (zip_close(z.get()) != 0) return fail(zipErrorText(z.get()));
    z.release();
  }
  // The archive holds the personal data of every holder (the library wrote it afresh).
  QFile::setPermissions(partial, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  partialLock.close();
  partialLock.setFileName(partial);
  if (holdPartial && partialLock.open(QIODevice::ReadOnly)) partialClaim.claimFile(partialLock.handle());

  error = verifyArchive(partial, expected, job.password);
  if (!error.isEmpty())
    return fail(QStringLiteral("la verifica dell'archivio scritto non è riuscita: ") + error);
  if (!data::replaceFile(partial, path))
    return fail(QStringLiteral("impossibile dare all'archivio il nome scelto"));
  platform::syncFolder(folder);
  QDir(work).removeRecursively();

  result.done = true;
  result.archive = path;
  result.files = int(sources.size());
  if (events.progress) events.progress(100);
  op.message(QStringLiteral("Salvataggio Archivio"),
             QStringList{QStringLiteral("Salvataggio archivio eseguito con successo."),
                         QStringLiteral("Totale files archiviati: ") + QString::number(result.files),
                         QString(), QStringLiteral("Archivio di salvataggio scaricato in:"), path}
                 .join('\r'),
             Icon::Information, platform::Ok, platform::Ok);
  if (events.log) {
    events.log(QStringLiteral("Archivio di salvataggio salvato in:"));
    events.log(path);
    events.log(QStringLiteral("Salvataggio terminato con successo."));
  }
  return result;
}

}  // namespace maintenance
