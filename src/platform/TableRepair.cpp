// The repair of a damaged table file, and what puts right a repair killed halfway.
//
// The rows are read from the pages of the file (PageReader), not through SQLite, which
// gives up on a damaged header or a file cut short; they go into NAME.DAT.new, written
// and synced as one transaction. Only then is the damaged file given a second name
// (NAME.DAT.bak, or NAME.DAT.N.bak when older copies exist: none is ever replaced) and the
// fresh file renamed over NAME.DAT in one step. So whenever the process stops, NAME.DAT
// is either the file found or the whole repaired one, and a .new left behind is only a
// copy, removed at the next start.

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <memory>

#include "platform/ArchiveLock.h"
#include "platform/Database.h"
#include "platform/EngineError.h"
#include "platform/FileSafety.h"
#include "platform/PageReader.h"
#include "platform/SqlText.h"
#include "platform/Statement.h"

namespace platform {

namespace {
constexpr int kBusyTimeoutMs = 1000;
// The connection's main database (Database.cpp): it holds no table.
const QString kAnchorFile = QStringLiteral("VELARO.DB");
const QByteArray kMagic("SQLite format 3\0", 16);

QString quoted(const QString& name) {
  return '"' + name + '"';
}

// A private connection on one file, for the work that must not go through the shared one.
class FileConnection {
 public:
  FileConnection(const QString& path, int flags) {
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
      const int code = db_ ? sqlite3_extended_errcode(db_) : rc;
      sqlite3_close(db_);
      db_ = nullptr;
      throw EngineError(EngineError::describe(code, QString()), code);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    guardConnection(db_);
  }
  ~FileConnection() { sqlite3_close_v2(db_); }
  FileConnection(const FileConnection&) = delete;
  FileConnection& operator=(const FileConnection&) = delete;
  sqlite3* get() const { return db_; }
  void exec(const QString& sql) { Statement(db_, sql).exec(); }

 private:
  sqlite3* db_ = nullptr;
};

// Whether `path` is a whole, sound file holding `table`.
bool soundTableFile(const QString& path, const QString& table) {
  try {
    FileConnection c(path, SQLITE_OPEN_READONLY);
    Statement has(c.get(),
                  QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = :n"));
    has.bind(QStringLiteral("n"), table);
    if (!has.step() || has.columnInt(0) == 0) return false;
    Statement check(c.get(), QStringLiteral("PRAGMA quick_check"));
    return check.step() && check.columnText(0) == QLatin1String("ok");
  } catch (const EngineError&) {
    return false;
  }
}

void removeWithJournal(const QString& path) {
  QFile::remove(path + QStringLiteral("-journal"));
  QFile::remove(path);
}

// Binds one stored value, as the fresh table's column wants it.
void bindStored(sqlite3_stmt* st, int index, const StoredValue& v, bool textColumn) {
  switch (v.type) {
    case StoredValue::Type::Null:
      if (textColumn)
        sqlite3_bind_text(st, index, "", 0, SQLITE_STATIC);
      else
        sqlite3_bind_null(st, index);
      break;
    case StoredValue::Type::Integer:
      sqlite3_bind_int64(st, index, v.integer);
      break;
    case StoredValue::Type::Real:
      sqlite3_bind_double(st, index, v.real);
      break;
    case StoredValue::Type::Text:
      sqlite3_bind_text(st, index, v.bytes, v.size, SQLITE_TRANSIENT);
      break;
    case StoredValue::Type::Blob:
      sqlite3_bind_blob(st, index, v.bytes, v.size, SQLITE_TRANSIENT);
      break;
  }
}
}  // namespace

void Database::recoverInterruptedWork() {
  // An anchor that is not a database (a text saved over it) would stop every start; it
  // holds nothing of ours, so it is set aside under a new name and made again.
  const QString anchor = dir_ + kAnchorFile;
  const QFileInfo anchorInfo(anchor);
  if (anchorInfo.exists() && (anchorInfo.isDir() || anchorInfo.size() > 0)) {
    QFile f(anchor);
    const bool database = anchorInfo.isFile() && f.open(QIODevice::ReadOnly) && f.read(16) == kMagic;
    f.close();
    if (!database) QFile::rename(anchor, freshName(anchor, QStringLiteral("bak")));
  }
  if (!QFileInfo::exists(anchor)) createOwnerOnly(anchor);  // an empty file is an empty database
  // What a writer of the program killed before its rename left in the folder (only names
  // of the program's own: the operator's files stay).
  removeStaleTemporaries(anchor);
  for (auto it = schema_.constBegin(); it != schema_.constEnd(); ++it) {
    const QString path = fileOf(it.key());
    const QString fresh = path + QStringLiteral(".new");
    if (!QFileInfo::exists(fresh)) continue;
    if (QFileInfo::exists(path)) {
      // The repair stopped before its rename: the file found is still in place.
      removeWithJournal(fresh);
    } else if (soundTableFile(fresh, it.key())) {
      replaceFile(fresh, path);
    } else if (const QString kept = path + QStringLiteral(".bak"); QFileInfo::exists(kept)) {
      // An older repair that had already moved the damaged file: put it back (its copy
      // stays), so it is repaired again rather than replaced by an empty table.
      removeWithJournal(fresh);
      keepAs(kept, path);
    }
  }
}

QString Database::repairNotice(const QString& tableFile, const RepairResult& result) {
  if (!result.rowsMayBeLost && result.rowsLost == 0 && !result.structureUnknown) return {};
  const QString rows = result.rowsKept == 1
                           ? QStringLiteral("è stata recuperata 1 riga")
                           : QStringLiteral("sono state recuperate %1 righe").arg(result.rowsKept);
  QString text = QStringLiteral("La tabella \"%1\" era danneggiata: %2").arg(tableFile, rows);
  if (result.rowsLost > 0) text += QStringLiteral(", %1 non leggibili").arg(result.rowsLost);
  text += QStringLiteral(". Altre righe potrebbero essere andate perse.");
  if (result.structureUnknown)
    text += QStringLiteral(
        "\rLa struttura registrata nel file non corrisponde a nessuna versione conosciuta della tabella: "
        "le righe sono state lette secondo le strutture del programma.");
  if (!result.backupFile.isEmpty())
    text += QStringLiteral("\rIl file originale è conservato come \"%1\".")
                .arg(QDir::toNativeSeparators(result.backupFile));
  return text;
}

Database::RepairResult Database::repairTable(const QString& table, const std::function<void(int)>& progress,
                                             const std::function<void(RepairStage)>& stage) {
  const QString name = canonicalName(table);
  const QString path = fileOf(name);
  const TableDef* known = tableDef(name);
  if (!known)
    throw EngineError(QStringLiteral("struttura della tabella sconosciuta"), EngineError::Kind::Other, name);
  if (!QFileInfo(path).isFile())
    throw EngineError(QStringLiteral("%1 non è un file").arg(QDir::toNativeSeparators(path)),
                      EngineError::Kind::Other, name);
  requireWritable(name);
  // Only the archive's one writer repairs, and it keeps the archive from its first step to
  // its last rename: no other process opens a table that is being put in place.
  const std::unique_ptr<ArchiveLock> archiveLock = ArchiveLock::hold(dir_);
  const bool wasConnected = db_ != nullptr;
  detach(name);
  int lastPercent = -1;
  auto report = [&](int pct) {
    if (progress && pct != lastPercent) progress(lastPercent = pct);
  };
  auto step = [&](RepairStage s) {
    if (stage) stage(s);
  };
  auto reattach = [&] {
    if (!wasConnected) return;
    try {
      attach(name);
    } catch (const EngineError&) {
      // Opening the table tells why.
    }
  };
  report(0);

  // Exclusive use: another program that holds the file makes the repair fail. A file whose
  // header SQLite cannot read cannot be locked through it; it is read all the same.
  std::unique_ptr<FileConnection> held;
  try {
    held = std::make_unique<FileConnection>(path, SQLITE_OPEN_READWRITE);
    held->exec(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE"));
    held->exec(QStringLiteral("BEGIN EXCLUSIVE"));
    Statement(held->get(), QStringLiteral("SELECT count(*) FROM sqlite_master")).step();
  } catch (const EngineError& e) {
    if (e.isBusy())
      throw EngineError(QStringLiteral("la tabella è in uso da un altro programma"), EngineError::Kind::Busy,
                        name);
    if (!held && !e.isDamage()) throw EngineError(e.message(), e.code(), name);
  }

  // A sound file (a repair asked for from the menu on a table that needs none) only gets
  // its indexes rebuilt, in place and in one transaction: nothing to copy, nothing to keep.
  if (held) {
    try {
      Statement has(held->get(),
                    QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = :n"));
      has.bind(QStringLiteral("n"), name);
      QStringList columns;
      Statement info(held->get(), QStringLiteral("PRAGMA main.table_info(%1)").arg(quoted(name)));
      while (info.step()) columns << info.columnText(1);
      Statement check(held->get(), QStringLiteral("PRAGMA quick_check"));
      // REINDEX computes what the stored index statements say: only for a schema of ours.
      if (untrustedSchema(held->get(), QStringLiteral("main"), name, structures(name)).isEmpty() &&
          has.step() && has.columnInt(0) > 0 &&
          columns.contains(known->fields.first().name, Qt::CaseInsensitive) && check.step() &&
          check.columnText(0) == QLatin1String("ok")) {
        held->exec(QStringLiteral("REINDEX"));
        held->exec(QStringLiteral("COMMIT"));
        Statement rows(held->get(), QStringLiteral("SELECT count(*) FROM %1").arg(quoted(name)));
        RepairResult sound;
        sound.rowsKept = rows.step() ? int(rows.columnInt(0)) : 0;
        held.reset();
        report(100);
        reattach();
        return sound;
      }
    } catch (const EngineError& e) {
      if (e.isBusy())
        throw EngineError(QStringLiteral("la tabella è in uso da un altro programma"),
                          EngineError::Kind::Busy, name);
    }
  }

  // The fresh file, of the current structure, with every row the pages still hold.
  step(RepairStage::Copying);
  const QString fresh = path + QStringLiteral(".new");
  removeWithJournal(fresh);
  if (!createOwnerOnly(fresh))
    throw EngineError(QStringLiteral("impossibile creare il file %1 nella cartella dell'archivio")
                          .arg(QFileInfo(fresh).fileName()),
                      EngineError::Kind::Other, name);
  RepairResult result;
  try {
    FileConnection out(fresh, SQLITE_OPEN_READWRITE);
    out.exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
    out.exec(QStringLiteral("PRAGMA synchronous = FULL"));
    out.exec(QStringLiteral("BEGIN"));
    for (const QString& sql : known->createStatements(QStringLiteral("main"))) out.exec(sql);

    const QList<FieldDef>& fields = known->fields;
    int key = -1;
    QStringList columns, marks;
    for (int i = 0; i < fields.size(); ++i) {
      if (fields[i].type == FieldType::AutoInc && known->primaryKey) key = i;
      columns << quoted(fields[i].name);
      marks << QStringLiteral("?");
    }
    // A raw statement: the stored values are bound as they are, without QVariant.
    sqlite3_stmt* st = nullptr;
    const QByteArray insertSql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                     .arg(quoted(name), columns.join(','), marks.join(','))
                                     .toUtf8();
    if (sqlite3_prepare_v2(out.get(), insertSql.constData(), -1, &st, nullptr) != SQLITE_OK)
      throw EngineError(EngineError::describe(sqlite3_extended_errcode(out.get()), QString()),
                        sqlite3_extended_errcode(out.get()), name);
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> finalizer(st, sqlite3_finalize);

    // The rows are read as the program's own structures of the table lay them out (every
    // version the upgrade knows); the statement stored in the file only says which one,
    // when it is word for word one of them. Any other text is not trusted.
    const QList<TableDef> versions = structures(name);
    QList<PageReader::Shape> shapes;
    QStringList versionTables;
    for (const TableDef& v : versions) {
      int at = -1;
      for (int i = 0; i < v.fields.size(); ++i)
        if (v.fields[i].type == FieldType::AutoInc && v.primaryKey) at = i;
      shapes.append({int(v.fields.size()), at});
      QString sql = v.createStatements(QStringLiteral("velaro"), name).first();
      versionTables << sql.remove(QStringLiteral("\"velaro\"."));
    }
    PageReader reader(path);
    int stored = -2;                 // the version the file declares; -1 none of them
    QHash<int, QList<int>> sources;  // for each version, the index of each field's value
    qint64 highest = 0;
    const PageScanResult scan = reader.scan(
        name, shapes, false,
        [&](qint64 rowid, const QList<StoredValue>& values) {
          if (stored == -2) {
            stored = -1;
            for (int v = 0; v < versions.size() && stored < 0; ++v)
              if (sameStatement(versionTables[v], reader.storedCreate())) stored = v;
            result.structureUnknown = stored < 0 && !reader.storedCreate().isEmpty();
          }
          // The version whose layout the record has: the declared one, else the first of
          // exactly its number of values.
          int version = stored >= 0 && values.size() <= versions[stored].fields.size() ? stored : -1;
          for (int v = 0; v < versions.size() && version < 0; ++v)
            if (values.size() == versions[v].fields.size()) version = v;
          if (version < 0) {
            ++result.rowsLost;
            return;
          }
          QList<int>& source = sources[version];
          if (source.isEmpty()) {
            for (const FieldDef& f : fields) {
              int at = -1;
              for (int c = 0; c < versions[version].fields.size() && at < 0; ++c)
                if (versions[version].fields[c].name.compare(f.name, Qt::CaseInsensitive) == 0) at = c;
              source << at;
            }
          }
          sqlite3_reset(st);
          for (int i = 0; i < fields.size(); ++i) {
            const int s = source[i];
            const StoredValue v = s >= 0 && s < values.size() ? values[s] : StoredValue{};
            if (i == key) {
              const qint64 id = v.type == StoredValue::Type::Integer ? v.integer : rowid;
              sqlite3_bind_int64(st, i + 1, id);
              highest = std::max(highest, id);
            } else {
              bindStored(st, i + 1, v, fields[i].type == FieldType::Text);
            }
          }
          int rc = sqlite3_step(st);
          if ((rc & 0xff) == SQLITE_CONSTRAINT && key >= 0) {
            // The same key twice (a structure without a primary key): the row gets a new one.
            sqlite3_reset(st);
            sqlite3_bind_null(st, key + 1);
            rc = sqlite3_step(st);
          }
          if (rc != SQLITE_DONE) {
            const int code = sqlite3_extended_errcode(out.get());
            throw EngineError(EngineError::describe(code, QString::fromUtf8(sqlite3_errmsg(out.get()))), code,
                              name);
          }
          ++result.rowsKept;
        },
        [&](int pct) { report(std::min(pct, 98)); });
    if (stored == -2 && !scan.createSql.isEmpty())
      result.structureUnknown =
          std::none_of(versionTables.begin(), versionTables.end(),
                       [&](const QString& ours) { return sameStatement(ours, scan.createSql); });

    // Keys are never given twice: the counter goes on from the highest the file knew.
    if (key >= 0 && std::max(scan.sequence, highest) > 0) {
      Statement seq(out.get(),
                    QStringLiteral("UPDATE sqlite_sequence SET seq = :s WHERE name = :t AND seq < :s"));
      seq.bind(QStringLiteral("s"), std::max(scan.sequence, highest));
      seq.bind(QStringLiteral("t"), name);
      if (seq.exec() == 0) {
        Statement add(out.get(),
                      QStringLiteral("INSERT INTO sqlite_sequence (name, seq) SELECT :t, :s WHERE NOT "
                                     "EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = :t)"));
        add.bind(QStringLiteral("s"), std::max(scan.sequence, highest));
        add.bind(QStringLiteral("t"), name);
        add.exec();
      }
    }
    out.exec(QStringLiteral("PRAGMA user_version = %1").arg(known->userVersion));
    finalizer.reset();
    out.exec(QStringLiteral("COMMIT"));
    result.rowsLost += int(scan.cellsUnreadable);
    result.rowsMayBeLost = !scan.complete || result.structureUnknown;
  } catch (...) {
    removeWithJournal(fresh);
    throw;
  }
  step(RepairStage::Copied);

  // The file found keeps a name of its own; then the fresh file takes its place. Where the
  // system renames over an open file, the file found stays held until the fresh one is in
  // place; elsewhere (Windows) it must be let go first, and the archive's lock alone keeps
  // the other processes out.
#ifdef Q_OS_WIN
  held.reset();
#endif
  result.backupFile = freshName(path, QStringLiteral("bak"));
  if (!keepAs(path, result.backupFile)) {
    removeWithJournal(fresh);
    throw EngineError(QStringLiteral("impossibile conservare una copia del file danneggiato"),
                      EngineError::Kind::Other, name);
  }
  // A journal SQLite could not play back belongs to the file found, not to the fresh one.
  if (QFileInfo::exists(path + QStringLiteral("-journal")))
    replaceFile(path + QStringLiteral("-journal"), result.backupFile + QStringLiteral("-journal"));
  step(RepairStage::Kept);
  QString why;
  if (!replaceFile(fresh, path, &why)) {
    removeWithJournal(fresh);
    throw EngineError(QStringLiteral("impossibile sostituire il file della tabella (%1)").arg(why),
                      EngineError::Kind::Other, name);
  }
  syncFolder(dir_);
  held.reset();
  result.rebuilt = true;
  step(RepairStage::Replaced);
  report(100);
  reattach();
  return result;
}

}  // namespace platform
