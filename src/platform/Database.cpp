#include "platform/Database.h"

#include "platform/EngineError.h"
#include "platform/Statement.h"
#include "platform/Transaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

#include <cstring>

#include <algorithm>
#include <limits>

namespace platform {

namespace {
// The connection's main database: an empty file that holds no table. It only gives the
// connection a real file name, which SQLite needs to commit across attached files
// atomically (a ":memory:" main database would lose that).
const QString kAnchorFile = QStringLiteral("VELARO.DB");
constexpr int kBusyTimeoutMs = 1000;

QString quoted(const QString& name) { return '"' + name + '"'; }

// A private connection on one table file, for the work that must not go through the
// shared one (repair).
class FileConnection {
 public:
  explicit FileConnection(const QString& path) {
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) {
      QString msg = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QStringLiteral("open");
      sqlite3_close(db_);
      db_ = nullptr;
      throw EngineError(msg, rc);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  }
  ~FileConnection() { sqlite3_close_v2(db_); }
  sqlite3* get() const { return db_; }
  void exec(const QString& sql) { Statement(db_, sql).exec(); }

 private:
  sqlite3* db_ = nullptr;
};

// A DELETE without WHERE would empty a table in one go (SQLite's truncate optimisation),
// without reporting the rows to the update hook, and open handles would keep them. Asking
// for the row by row deletion keeps every handle current. A DROP TABLE asks for the same
// permission on its table right after its own: there the answer must be a plain yes, or
// SQLite would leave the table in place. System tables are left alone.
int authorize(void*, int action, const char* table, const char*, const char*, const char*) {
  static QByteArray dropping;
  if (action == SQLITE_DROP_TABLE || action == SQLITE_DROP_TEMP_TABLE) {
    dropping = table;
    return SQLITE_OK;
  }
  if (action != SQLITE_DELETE || !table || std::strncmp(table, "sqlite_", 7) == 0) return SQLITE_OK;
  if (!dropping.isEmpty() && dropping == table) {
    dropping.clear();
    return SQLITE_OK;
  }
  dropping.clear();
  return SQLITE_IGNORE;
}

bool quickCheckOk(sqlite3* db, const QString& schema) {
  Statement st(db, QStringLiteral("PRAGMA %1.quick_check").arg(quoted(schema)));
  return st.step() && st.columnText(0) == QLatin1String("ok");
}
}  // namespace

Database::Database() = default;

Database::~Database() { disconnect(); }

void Database::setDirectory(const QString& dir) {
  QString d = QDir::fromNativeSeparators(dir);
  if (!d.endsWith('/')) d += '/';
  // Find the folder without regard to case: "dati/" and "Dati/" are the same folder.
  QFileInfo info(d);
  if (!info.exists()) {
    QDir parent(QFileInfo(d.chopped(1)).absolutePath());
    const QString leaf = QFileInfo(d.chopped(1)).fileName();
    for (const QString& entry : parent.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
      if (entry.compare(leaf, Qt::CaseInsensitive) == 0) {
        d = parent.absoluteFilePath(entry) + '/';
        break;
      }
  }
  dir_ = d;
}

void Database::setSchema(const QList<TableDef>& tables) {
  schema_.clear();
  for (const TableDef& t : tables) schema_.insert(t.name, t);
}

const TableDef* Database::tableDef(const QString& table) const {
  auto it = schema_.constFind(canonicalName(table));
  return it == schema_.constEnd() ? nullptr : &it.value();
}

QString Database::canonicalName(const QString& anySpelling) {
  QString n = QFileInfo(QDir::fromNativeSeparators(anySpelling.trimmed())).fileName().toUpper();
  if (n.endsWith(QLatin1String(".DAT"))) n.chop(4);
  return n;
}

QString Database::fileOf(const QString& table) const {
  const QString wanted = canonicalName(table) + QStringLiteral(".DAT");
  QDir dir(dir_);
  for (const QString& entry : dir.entryList({QStringLiteral("*")}, QDir::Files))
    if (entry.compare(wanted, Qt::CaseInsensitive) == 0) return dir.absoluteFilePath(entry);
  return dir.absoluteFilePath(wanted);
}

bool Database::fileExists(const QString& table) const { return QFileInfo::exists(fileOf(table)); }

QStringList Database::tableFiles() const {
  QStringList out;
  for (auto it = schema_.constBegin(); it != schema_.constEnd(); ++it)
    if (fileExists(it.key())) out << fileOf(it.key());
  out.sort();
  return out;
}

void Database::connect() {
  if (db_) return;
  QDir().mkpath(dir_);
  // SQLite opened by the program itself: the handle and the functions that use it come
  // from one library, whatever the platform ships.
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(QFile::encodeName(dir_ + kAnchorFile).constData(), &raw,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    const QString why = raw ? QString::fromUtf8(sqlite3_errmsg(raw)) : QString::fromUtf8(sqlite3_errstr(rc));
    sqlite3_close_v2(raw);
    throw EngineError(QStringLiteral("Impossibile aprire l'archivio in %1: %2").arg(dir_, why),
                      EngineError::Kind::Other);
  }
  db_ = raw;
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  sqlite3_set_authorizer(db_, authorize, nullptr);
  sqlite3_update_hook(db_, &Database::onUpdate, this);
  exec(QStringLiteral("PRAGMA case_sensitive_like = ON"));
  for (auto it = schema_.constBegin(); it != schema_.constEnd(); ++it) {
    if (!fileExists(it.key())) continue;
    try {
      attach(it.key());
    } catch (const EngineError&) {
      // Left detached; opening the table tells why.
    }
  }
}

void Database::disconnect() {
  if (!db_) return;
  if (inTransaction()) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  depth_ = 0;
  cache_.clear();
  sqlite3_update_hook(db_, nullptr, nullptr);
  sqlite3_close_v2(db_);
  db_ = nullptr;
  attached_.clear();
  checked_.clear();
}

void Database::attach(const QString& table) {
  const QString name = canonicalName(table);
  if (attached_.contains(name)) return;
  Statement st(db_, QStringLiteral("ATTACH DATABASE :file AS %1").arg(quoted(name)));
  st.bind(QStringLiteral("file"), fileOf(name));
  st.exec();
  attached_.insert(name);
  try {
    exec(QStringLiteral("PRAGMA %1.journal_mode = DELETE").arg(quoted(name)));
    exec(QStringLiteral("PRAGMA %1.synchronous = FULL").arg(quoted(name)));
  } catch (const EngineError&) {
    detach(name);
    throw;
  }
}

bool Database::isAttached(const QString& table) const { return attached_.contains(canonicalName(table)); }

void Database::detach(const QString& table) {
  const QString name = canonicalName(table);
  if (!db_ || !attached_.contains(name)) return;
  // Kept statements may name the file's table: they go before the file does.
  cache_.clear();
  sqlite3_exec(db_, QStringLiteral("DETACH DATABASE %1").arg(quoted(name)).toUtf8().constData(), nullptr,
               nullptr, nullptr);
  attached_.remove(name);
  checked_.remove(name);
}

void Database::openTable(const QString& table) {
  const QString name = canonicalName(table);
  if (!db_) throw EngineError(QStringLiteral("Archivio non collegato"), EngineError::Kind::Other, name);
  if (!fileExists(name))
    throw EngineError(QStringLiteral("il file %1 non esiste").arg(fileOf(name)), EngineError::Kind::Other, name);
  try {
    attach(name);
    if (checked_.contains(name)) return;
    // The schema must hold the table itself, and the file must pass the check.
    Statement has(db_, QStringLiteral("SELECT count(*) FROM %1.sqlite_master WHERE type = 'table' AND name = :n")
                           .arg(quoted(name)));
    has.bind(QStringLiteral("n"), name);
    if (!has.step() || has.columnInt(0) == 0)
      throw EngineError(QStringLiteral("il file non contiene la tabella %1").arg(name), EngineError::Kind::Damage,
                        name);
    if (!quickCheckOk(db_, name))
      throw EngineError(QStringLiteral("il controllo del file ha trovato danni"), EngineError::Kind::Damage, name);
    checked_.insert(name);
  } catch (const EngineError& e) {
    detach(name);
    if (e.table().isEmpty()) throw EngineError(e.message(), e.kind(), name);
    throw;
  }
}

void Database::createTable(const QString& table) {
  const TableDef* def = tableDef(table);
  if (!def) throw EngineError(QStringLiteral("Tabella sconosciuta: %1").arg(table), EngineError::Kind::Other);
  const QString path = fileOf(def->name);
  if (QFileInfo::exists(path))
    throw EngineError(QStringLiteral("il file %1 esiste già").arg(path), EngineError::Kind::Other, def->name);
  {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> guard(raw, sqlite3_close_v2);
    if (rc != SQLITE_OK) throw EngineError(QStringLiteral("impossibile creare %1").arg(path), rc, def->name);
    Statement(raw, QStringLiteral("BEGIN")).exec();
    for (const QString& sql : def->createStatements(QStringLiteral("main"))) Statement(raw, sql).exec();
    Statement(raw, QStringLiteral("PRAGMA user_version = %1").arg(def->userVersion)).exec();
    Statement(raw, QStringLiteral("COMMIT")).exec();
  }
  if (db_) attach(def->name);
}

int Database::readUserVersion(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return -1;
  const QByteArray header = f.read(100);
  if (header.size() < 100 || !header.startsWith("SQLite format 3")) return -1;
  const auto* b = reinterpret_cast<const unsigned char*>(header.constData() + 60);
  return int((quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | quint32(b[3]));
}

void Database::restructure(const QString& table, const TableDef& newDef) {
  const QString name = canonicalName(table);
  if (!attached_.contains(name)) attach(name);
  const QString schema = quoted(name);
  QStringList oldColumns;
  {
    Statement info(db_, QStringLiteral("PRAGMA %1.table_info(%1)").arg(schema));
    while (info.step()) oldColumns << info.columnText(1).toUpper();
  }
  QStringList common;
  for (const FieldDef& f : newDef.fields)
    if (oldColumns.contains(f.name.toUpper())) common << quoted(f.name);
  const QString temp = name + QStringLiteral("_NUOVA");
  const QStringList create = newDef.createStatements(name, temp);
  {
    Transaction step(*this);
    exec(create.first());
    exec(QStringLiteral("INSERT INTO %1.%2 (%3) SELECT %3 FROM %1.%4")
             .arg(schema, quoted(temp), common.join(','), quoted(name)));
    cache_.clear();
    exec(QStringLiteral("DROP TABLE %1.%2").arg(schema, quoted(name)));
    exec(QStringLiteral("ALTER TABLE %1.%2 RENAME TO %3").arg(schema, quoted(temp), quoted(name)));
    // The index statements name the temporary table; build them on the final one.
    for (const QString& sql : newDef.createStatements(name).mid(1)) exec(sql);
    exec(QStringLiteral("PRAGMA %1.user_version = %2").arg(schema).arg(newDef.userVersion));
    step.commit();
  }
  checked_.remove(name);
  resetWatchers(name);
}

void Database::startTransaction() {
  // A transaction begun outside the count (plain BEGIN through exec) is the outer level.
  if (depth_ == 0 && inTransaction()) depth_ = 1;
  if (depth_ == 0) written_ = false;
  exec(depth_ == 0 ? QStringLiteral("BEGIN") : QStringLiteral("SAVEPOINT velaro_%1").arg(depth_));
  ++depth_;
}

void Database::commit() {
  if (depth_ <= 1) {
    // A failed COMMIT (the file busy) leaves the transaction open, to commit or roll back.
    exec(QStringLiteral("COMMIT"));
    depth_ = 0;
    return;
  }
  exec(QStringLiteral("RELEASE velaro_%1").arg(depth_ - 1));
  --depth_;
}

void Database::rollback() {
  if (depth_ > 1 && inTransaction()) {
    --depth_;
    const QString sp = QStringLiteral("velaro_%1").arg(depth_);
    exec(QStringLiteral("ROLLBACK TO ") + sp);
    exec(QStringLiteral("RELEASE ") + sp);
  } else {
    // SQLite may already have rolled back the whole transaction itself (a full disk, an
    // I/O error): every level of it is gone then.
    depth_ = 0;
    if (inTransaction()) exec(QStringLiteral("ROLLBACK"));
  }
  // A transaction that only read changed nothing the handles show.
  if (written_) resetWatchers();
  if (depth_ == 0) written_ = false;
}

bool Database::inTransaction() const { return db_ && sqlite3_get_autocommit(db_) == 0; }

Statement& Database::cached(const QString& sql) {
  auto it = cache_.find(sql);
  if (it == cache_.end()) it = cache_.insert(sql, std::make_shared<Statement>(db_, sql));
  Statement& st = **it;
  st.reset();
  return st;
}

int Database::watch(const QString& table, ChangeFn changed, std::function<void()> reset) {
  const int id = nextWatcher_++;
  watchers_.push_back({id, canonicalName(table).toUtf8(), std::move(changed), std::move(reset)});
  return id;
}

void Database::unwatch(int id) {
  for (auto it = watchers_.begin(); it != watchers_.end(); ++it)
    if (it->id == id) {
      watchers_.erase(it);
      return;
    }
}

void Database::resetWatchers(const QString& table) {
  const QByteArray name = table.isEmpty() ? QByteArray() : canonicalName(table).toUtf8();
  // A watcher may end another one's watch while it is told (a detail handle closing).
  std::vector<std::function<void()>> calls;
  for (const Watcher& w : watchers_)
    if (name.isEmpty() || w.table == name) calls.push_back(w.reset);
  for (const auto& call : calls)
    if (call) call();
}

void Database::onUpdate(void* self, int op, const char* schema, const char* table, long long rowid) {
  auto* db = static_cast<Database*>(self);
  db->written_ = true;
  // Each table lives in the schema of its own name; other tables (an upgrade's temporary
  // copy) have no handles.
  if (std::strcmp(schema, table) != 0) return;
  const Database::Change change = op == SQLITE_INSERT   ? Change::Insert
                                  : op == SQLITE_DELETE ? Change::Delete
                                                        : Change::Update;
  for (const Watcher& w : db->watchers_)
    if (w.table == table) w.changed(change, rowid);
}

void Database::exec(const QString& sql) { Statement(db_, sql).exec(); }

Statement Database::prepare(const QString& sql) const { return Statement(db_, sql); }

Database::RepairResult Database::repairTable(const QString& table, const std::function<void(int)>& progress) {
  const QString name = canonicalName(table);
  const QString path = fileOf(name);
  const bool wasConnected = db_ != nullptr;
  detach(name);
  RepairResult result;
  auto report = [&](int pct) {
    if (progress) progress(pct);
  };
  report(0);

  std::unique_ptr<FileConnection> damaged;
  bool headerReadable = true;
  try {
    damaged = std::make_unique<FileConnection>(path);
    damaged->exec(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE"));
    damaged->exec(QStringLiteral("BEGIN EXCLUSIVE"));
  } catch (const EngineError& e) {
    if (e.isBusy()) throw EngineError(QStringLiteral("la tabella è in uso da un altro programma"), e.code(), name);
    if (e.kind() != EngineError::Kind::Damage) throw EngineError(e.message(), e.code(), name);
    headerReadable = false;
  }

  // First try: the rows are sound and only the indexes are damaged.
  if (headerReadable) {
    try {
      damaged->exec(QStringLiteral("REINDEX"));
      if (quickCheckOk(damaged->get(), QStringLiteral("main"))) {
        damaged->exec(QStringLiteral("COMMIT"));
        damaged.reset();
        report(100);
        if (wasConnected) openTable(name);
        Statement count(db_, QStringLiteral("SELECT count(*) FROM %1.%1").arg(quoted(name)));
        result.rowsKept = count.step() ? int(count.columnInt(0)) : 0;
        return result;
      }
    } catch (const EngineError&) {
    }
    sqlite3_exec(damaged->get(), "ROLLBACK", nullptr, nullptr, nullptr);
  }

  // Rebuild: a fresh file of the same structure with every row that can still be read.
  const TableDef* known = tableDef(name);
  if (!known) throw EngineError(QStringLiteral("struttura della tabella sconosciuta"), EngineError::Kind::Other, name);
  TableDef def = *known;
  const int fileVersion = readUserVersion(path);
  if (fileVersion >= 0) def.userVersion = fileVersion;
  QStringList columns;
  if (headerReadable) {
    // Keep the file's own columns where its schema can be read (an older structure).
    try {
      Statement info(damaged->get(), QStringLiteral("PRAGMA main.table_info(%1)").arg(quoted(name)));
      QList<FieldDef> fields;
      while (info.step()) fields << fieldFromDeclared(info.columnText(1), info.columnText(2), info.columnInt(5) > 0);
      if (!fields.isEmpty()) {
        for (FieldDef& f : fields)
          if (const FieldDef* d = known->field(f.name); d && d->type == FieldType::AutoInc) f.type = FieldType::AutoInc;
        def.fields = fields;
        bool hasKey = false;
        for (const FieldDef& f : fields) hasKey |= f.type == FieldType::AutoInc;
        def.primaryKey = hasKey && known->primaryKey;
      }
    } catch (const EngineError&) {
    }
  }
  for (const FieldDef& f : def.fields) columns << quoted(f.name);

  const QString freshPath = path + QStringLiteral(".new");
  QFile::remove(freshPath);
  {
    FileConnection fresh([&] {
      QFile create(freshPath);
      create.open(QIODevice::WriteOnly);
      return freshPath;
    }());
    fresh.exec(QStringLiteral("BEGIN"));
    for (const QString& sql : def.createStatements(QStringLiteral("main"))) fresh.exec(sql);
    fresh.exec(QStringLiteral("PRAGMA user_version = %1").arg(def.userVersion));

    if (headerReadable) {
      qint64 highest = -1;
      try {
        Statement top(damaged->get(), QStringLiteral("SELECT max(rowid) FROM %1").arg(quoted(name)));
        if (top.step() && !top.columnIsNull(0)) highest = top.columnInt(0);
      } catch (const EngineError&) {
      }
      const qint64 limit = highest >= 0 ? highest : std::numeric_limits<qint32>::max();
      QStringList marks;
      for (int i = 0; i < columns.size(); ++i) marks << QStringLiteral("?");
      Statement insert(fresh.get(), QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                        .arg(quoted(name), columns.join(','), marks.join(',')));
      const QString readSql = QStringLiteral("SELECT rowid, %1 FROM %2 WHERE rowid >= :from ORDER BY rowid")
                                  .arg(columns.join(','), quoted(name));
      // Whether the row at or after `x` can be reached and read.
      auto readable = [&](qint64 x) {
        try {
          Statement probe(damaged->get(), readSql + QStringLiteral(" LIMIT 1"));
          probe.bind(QStringLiteral("from"), x);
          probe.step();
          return true;
        } catch (const EngineError&) {
          return false;
        }
      };
      qint64 from = std::numeric_limits<qint32>::min();
      int lastPct = 0;
      for (;;) {
        qint64 lastRead = from - 1;
        try {
          Statement read(damaged->get(), readSql);
          read.bind(QStringLiteral("from"), from);
          while (read.step()) {
            lastRead = read.columnInt(0);
            insert.reset();
            for (int i = 0; i < columns.size(); ++i) insert.bind(i + 1, read.column(i + 1));
            insert.exec();
            ++result.rowsKept;
            if (highest > 0) {
              const int pct = int(std::clamp<qint64>(lastRead * 100 / highest, 0, 99));
              if (pct != lastPct) report(lastPct = pct);
            }
          }
          break;
        } catch (const EngineError&) {
        }
        // The rows after lastRead cannot be reached: look further and further ahead for a
        // readable one, then back for the first readable key after the damaged part.
        const qint64 bad = std::max(from, lastRead + 1);
        qint64 step = 1;
        qint64 hi = bad + 1;
        while (hi <= limit && !readable(hi)) {
          step *= 2;
          hi = bad + step;
        }
        if (hi > limit) break;
        qint64 lo = bad;
        while (hi - lo > 1) {
          const qint64 mid = lo + (hi - lo) / 2;
          (readable(mid) ? hi : lo) = mid;
        }
        from = hi;
      }
    }
    fresh.exec(QStringLiteral("COMMIT"));
  }
  damaged.reset();

  result.rebuilt = true;
  result.backupFile = path + QStringLiteral(".bak");
  QFile::remove(result.backupFile);
  if (!QFile::rename(path, result.backupFile) || !QFile::rename(freshPath, path)) {
    QFile::remove(freshPath);
    throw EngineError(QStringLiteral("impossibile sostituire il file della tabella"), EngineError::Kind::Other, name);
  }
  QFile::remove(path + QStringLiteral("-journal"));
  report(100);
  if (wasConnected) openTable(name);
  return result;
}

}  // namespace platform
