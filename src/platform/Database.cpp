#include "platform/Database.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

#include "platform/ArchiveLock.h"
#include "platform/EngineError.h"
#include "platform/FileSafety.h"
#include "platform/ServerConnection.h"
#include "platform/SqlText.h"
#include "platform/Statement.h"
#include "platform/Transaction.h"

namespace platform {

namespace {
// The connection's main database: an empty file that holds no table. It only gives the
// connection a real file name, which SQLite needs to commit across attached files
// atomically (a ":memory:" main database would lose that).
const QString kAnchorFile = QStringLiteral("VELARO.DB");
constexpr int kBusyTimeoutMs = 1000;
// On a server the operators share one archive all day: a write waits longer for another's.
constexpr int kServerLockTimeoutMs = 5000;

QString quoted(const QString& name) {
  return '"' + name + '"';
}

// What no connection of the program may be made to do, whatever text reaches it: attach
// another file (also the target of VACUUM INTO), create a trigger or a view in a file. The
// program itself never does these; a table file's stored schema text that tries is refused.
// (A TEMP trigger lives in the connection only, never in an archive file.)
int refuseForeign(int action, const char* file) {
  switch (action) {
    case SQLITE_ATTACH:
      // A plain VACUUM attaches an unnamed temporary database; any other file is refused
      // (also one named by a bound value, which reaches here without its name).
      return file && !*file ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_VIEW:
      return SQLITE_DENY;
    default:
      return SQLITE_OK;
  }
}

int authorizeGuarded(void*, int action, const char* a, const char*, const char*, const char*) {
  return refuseForeign(action, a);
}

// Functions with effects outside the statement may not run from a stored schema (a view,
// a trigger, an index expression), and a statement may not write the schema by hand.
void guardSchema(sqlite3* db) {
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
}

bool quickCheckOk(sqlite3* db, const QString& schema) {
  Statement st(db, QStringLiteral("PRAGMA %1.quick_check").arg(quoted(schema)));
  return st.step() && st.columnText(0) == QLatin1String("ok");
}
}  // namespace

// The shared connection: besides the refusals above, only the table files it attaches
// itself may be attached. A DELETE without WHERE would empty a table in one go (SQLite's
// truncate optimisation), without reporting the rows to the update hook, and open handles
// would keep them. Asking for the row by row deletion keeps every handle current. A DROP
// TABLE asks for the same permission on its table right after its own: there the answer
// must be a plain yes, or SQLite would leave the table in place. System tables are left
// alone.
int Database::authorize(void* self, int action, const char* table, const char*, const char*, const char*) {
  static QByteArray dropping;
  if (action == SQLITE_ATTACH) return static_cast<Database*>(self)->attaching_ ? SQLITE_OK : SQLITE_DENY;
  if (const int refused = refuseForeign(action, table); refused != SQLITE_OK) return refused;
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

void guardConnection(sqlite3* db) {
  sqlite3_set_authorizer(db, authorizeGuarded, nullptr);
  guardSchema(db);
}

Database::Database() = default;

Database::~Database() {
  disconnect();
}

void Database::setDirectory(const QString& dir) {
  QString d = QDir::fromNativeSeparators(dir);
  if (!d.endsWith('/')) d += '/';
  // Find the folder without regard to case: "dati/" and "Dati/" are the same folder, called
  // as it is on the disk (where names ignore case, as on Windows, it exists under both).
  QDir parent(QFileInfo(d.chopped(1)).absolutePath());
  const QString leaf = QFileInfo(d.chopped(1)).fileName();
  const QStringList entries = parent.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  if (!entries.contains(leaf))
    for (const QString& entry : entries)
      if (entry.compare(leaf, Qt::CaseInsensitive) == 0) {
        d = parent.absoluteFilePath(entry) + '/';
        break;
      }
  dir_ = d;
}

void Database::setSchema(const QList<TableDef>& tables, const QList<TableDef>& older) {
  schema_.clear();
  versions_.clear();
  for (const TableDef& t : tables) {
    schema_.insert(t.name, t);
    versions_[t.name].append(t);
  }
  for (const TableDef& t : older)
    if (schema_.contains(t.name)) versions_[t.name].append(t);
}

QList<TableDef> Database::structures(const QString& table) const {
  return versions_.value(canonicalName(table));
}

QString untrustedSchema(sqlite3* db, const QString& schema, const QString& table,
                        const QList<TableDef>& structures) {
  QStringList tables, indexes;
  for (const TableDef& def : structures) {
    QStringList statements = def.createStatements(QStringLiteral("velaro"), table);
    for (QString& sql : statements) sql.remove(QStringLiteral("\"velaro\"."));
    tables << statements.takeFirst();
    indexes << statements;
  }
  auto known = [](const QStringList& statements, const QString& sql) {
    return std::any_of(statements.begin(), statements.end(),
                       [&](const QString& ours) { return sameStatement(ours, sql); });
  };
  Statement st(db, QStringLiteral("SELECT type, name, sql FROM %1.sqlite_master").arg(quoted(schema)));
  while (st.step()) {
    const QString type = st.columnText(0), name = st.columnText(1), sql = st.columnText(2);
    if (type == QLatin1String("table") && name.compare(table, Qt::CaseInsensitive) == 0) {
      if (!known(tables, sql))
        return QStringLiteral("la definizione della tabella %1 non è quella del programma").arg(table);
    } else if (type == QLatin1String("table") && name == QLatin1String("sqlite_sequence")) {
      // SQLite's own counter of the AUTOINCREMENT keys.
    } else if (type == QLatin1String("index") && st.columnIsNull(2) &&
               name.startsWith(QLatin1String("sqlite_autoindex_"))) {
      // SQLite's own index of a key.
    } else if (type == QLatin1String("index")) {
      if (!known(indexes, sql))
        return QStringLiteral("l'indice \"%1\" non è uno di quelli del programma").arg(name);
    } else if (type == QLatin1String("trigger")) {
      return QStringLiteral("contiene un trigger (\"%1\") che il programma non ha creato").arg(name);
    } else if (type == QLatin1String("view")) {
      return QStringLiteral("contiene una vista (\"%1\") che il programma non ha creato").arg(name);
    } else {
      return QStringLiteral("contiene l'oggetto \"%1\" che il programma non ha creato").arg(name);
    }
  }
  return {};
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

bool Database::fileExists(const QString& table) const {
  if (server_) return serverHasTable(canonicalName(table));
  return QFileInfo::exists(fileOf(table));
}

int Database::tableVersion(const QString& table) const {
  if (!server_) return readUserVersion(fileOf(table));
  try {
    const QString name = canonicalName(table);
    return serverHasTable(name) ? serverVersion(name) : -1;
  } catch (const EngineError&) {
    return -1;
  }
}

QStringList Database::tableFiles() const {
  QStringList out;
  for (auto it = schema_.constBegin(); it != schema_.constEnd(); ++it)
    if (fileExists(it.key())) out << fileOf(it.key());
  out.sort();
  return out;
}

QString Database::readOnlyText() {
  return QStringLiteral(
      "L'archivio è aperto in sola lettura perché è in uso da un altro utente: non è possibile salvare "
      "modifiche.");
}

void Database::requireWritable(const QString& table) const {
  if (readOnly_) throw EngineError(readOnlyText(), EngineError::Kind::Other, canonicalName(table));
}

// The versions of the tables on a server, where no file header holds them.
const QString kServerVersions = QStringLiteral("velaro_versioni");

void Database::connectServer() {
  auto server = std::make_shared<ServerConnection>(serverUrl_);
  QHash<QString, QString> keys;
  // The key need not be the first column (COMUNI has it last).
  for (auto it = schema_.constBegin(); it != schema_.constEnd(); ++it)
    if (it->primaryKey)
      for (const FieldDef& f : it->fields)
        if (f.type == FieldType::AutoInc) {
          keys.insert(it.key(), f.name);
          break;
        }
  server->setRowidColumns(keys);
  QHash<QString, QString> names;
  for (const TableDef& def : std::as_const(schema_))
    for (const FieldDef& f : def.fields) names.insert(f.name.toLower(), f.name);
  server->setColumnNames(names);
  // The server's counterpart of SQLite's update hook: the statements report the keys of
  // the rows they wrote.
  server->setOnWrite([this](const QString& table, ServerConnection::Write write, qint64 key) {
    written_ = true;
    const Change change = write == ServerConnection::Write::Insert   ? Change::Insert
                          : write == ServerConnection::Write::Delete ? Change::Delete
                                                                     : Change::Update;
    const QByteArray name = table.toUtf8();
    for (const Watcher& w : watchers_)
      if (w.table == name) w.changed(change, key);
  });
  // Other operators' writes reach the open tables (dataVersion).
  server->listen(schema_.keys());
  // A row or table another operator holds locked is waited for as a file in use is, then
  // reported as in use, never waited for without end.
  server->exec(QStringLiteral("SET lock_timeout = %1").arg(kServerLockTimeoutMs));
  if (readOnly_) server->exec(QStringLiteral("SET default_transaction_read_only = on"));
  server_ = std::move(server);
}

bool Database::serverHasTable(const QString& name) const {
  return !server_->scalar(QStringLiteral("SELECT to_regclass($1)"), {name.toLower()}).isNull();
}

int Database::serverVersion(const QString& name) const {
  if (!serverHasTable(kServerVersions)) return 0;
  return server_
      ->scalar(QStringLiteral("SELECT versione FROM %1 WHERE tabella = $1").arg(kServerVersions), {name})
      .toInt();
}

void Database::createServerTable(const TableDef& def) {
  Transaction tx(*this);
  exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (tabella varchar(32) PRIMARY KEY, versione integer NOT "
                      "NULL)")
           .arg(kServerVersions));
  for (const QString& sql : def.serverStatements()) server_->exec(sql);
  server_->exec(QStringLiteral("INSERT INTO %1 (tabella, versione) VALUES ($1, $2) ON CONFLICT (tabella) DO "
                               "UPDATE SET versione = excluded.versione")
                    .arg(kServerVersions),
                {def.name, def.userVersion});
  tx.commit();
}

void Database::connect() {
  if (db_ || server_) return;
  if (onServer()) return connectServer();
  if (!readOnly_) {
    QDir().mkpath(dir_);
    // What a killed writer left is put right by the archive's writer only: while another
    // process holds the archive, its work in the folder is not interrupted but under way.
    ArchiveLock lock(dir_);
    if (lock.tryLock()) recoverInterruptedWork();
  }
  // SQLite opened by the program itself: the handle and the functions that use it come
  // from one library, whatever the platform ships. The connection belongs to the thread
  // that made it, so that SQLite need not lock it at every call (a dozen calls a row).
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(
      QFile::encodeName(dir_ + kAnchorFile).constData(), &raw,
      (readOnly_ ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) | SQLITE_OPEN_NOMUTEX,
      nullptr);
  if (rc != SQLITE_OK) {
    const QString why = raw ? QString::fromUtf8(sqlite3_errmsg(raw)) : QString::fromUtf8(sqlite3_errstr(rc));
    sqlite3_close_v2(raw);
    throw EngineError(QStringLiteral("Impossibile aprire l'archivio in %1: %2").arg(dir_, why),
                      EngineError::Kind::Other);
  }
  db_ = raw;
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  sqlite3_set_authorizer(db_, &Database::authorize, this);
  guardSchema(db_);
  sqlite3_update_hook(db_, &Database::onUpdate, this);
  sqlite3_rollback_hook(db_, &Database::onRollback, this);
  exec(QStringLiteral("PRAGMA case_sensitive_like = ON"));
  // In the order of their names, in every process alike: a commit locks its files in the
  // order they were attached, and a reader that needs several at once (the backup) takes
  // them in that same order. (A hash's order changes from one process to the next.)
  QStringList names = schema_.keys();
  names.sort();
  for (const QString& name : std::as_const(names)) {
    if (!fileExists(name)) continue;
    try {
      attach(name);
    } catch (const EngineError&) {
      // Left detached; opening the table tells why.
    }
  }
}

void Database::disconnect() {
  if (server_) {
    cache_.clear();
    depth_ = 0;
    try {
      if (server_->inTransaction()) server_->exec(QStringLiteral("ROLLBACK"));
    } catch (const EngineError&) {
      // A connection already lost undid the transaction itself.
    }
    server_.reset();
    checked_.clear();
    return;
  }
  if (!db_) return;
  if (inTransaction()) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  depth_ = 0;
  cache_.clear();
  sqlite3_update_hook(db_, nullptr, nullptr);
  sqlite3_rollback_hook(db_, nullptr, nullptr);
  sqlite3_close_v2(db_);
  db_ = nullptr;
  attached_.clear();
  checked_.clear();
  fullyChecked_.clear();
}

void Database::attach(const QString& table) {
  const QString name = canonicalName(table);
  if (attached_.contains(name)) return;
  attaching_ = true;  // the one attachment the authorizer lets through
  std::optional<Statement> st;
  try {
    st.emplace(db_, QStringLiteral("ATTACH DATABASE :file AS %1").arg(quoted(name)));
  } catch (...) {
    attaching_ = false;
    throw;
  }
  attaching_ = false;
  st->bind(QStringLiteral("file"), fileOf(name));
  st->exec();
  attached_.insert(name);
  if (readOnly_) return;
  try {
    exec(QStringLiteral("PRAGMA %1.journal_mode = DELETE").arg(quoted(name)));
    exec(QStringLiteral("PRAGMA %1.synchronous = FULL").arg(quoted(name)));
  } catch (const EngineError&) {
    detach(name);
    throw;
  }
}

bool Database::isAttached(const QString& table) const {
  // On a server every table the database holds is there to use, as every file of the folder
  // is attached at the connection.
  if (server_) return checked_.contains(canonicalName(table)) || serverHasTable(canonicalName(table));
  return attached_.contains(canonicalName(table));
}

void Database::detach(const QString& table) {
  const QString name = canonicalName(table);
  if (server_) return;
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
  if (server_) {
    if (checked_.contains(name)) return;
    if (!serverHasTable(name))
      throw EngineError(QStringLiteral("la tabella %1 non c'è nell'archivio sul server").arg(name),
                        EngineError::Kind::Other, name);
    if (!holdsKnownStructure(name))
      throw EngineError(
          QStringLiteral("la tabella sul server non ha la struttura della tabella %1").arg(name),
          EngineError::Kind::Damage, name);
    checked_.insert(name);
    return;
  }
  if (!db_) throw EngineError(QStringLiteral("Archivio non collegato"), EngineError::Kind::Other, name);
  if (!fileExists(name))
    throw EngineError(QStringLiteral("il file %1 non esiste").arg(fileOf(name)), EngineError::Kind::Other,
                      name);
  try {
    attach(name);
    if (checked_.contains(name)) return;
    // The schema must hold the table itself, and the file must pass the check.
    Statement has(db_,
                  QStringLiteral("SELECT count(*) FROM %1.sqlite_master WHERE type = 'table' AND name = :n")
                      .arg(quoted(name)));
    has.bind(QStringLiteral("n"), name);
    if (!has.step() || has.columnInt(0) == 0)
      throw EngineError(QStringLiteral("il file non contiene la tabella %1").arg(name),
                        EngineError::Kind::Damage, name);
    // Nothing the program did not write itself may stay in the file's schema: it would run
    // with the program's statements (a trigger, a view, an index expression).
    if (const QString why = untrustedSchema(db_, name, name, structures(name)); !why.isEmpty())
      throw EngineError(why, EngineError::Kind::Damage, name);
    const bool trusted = trusted_ && trusted_(fileOf(name));
    if (!trusted && !quickCheckOk(db_, name))
      throw EngineError(QStringLiteral("il controllo del file ha trovato danni"), EngineError::Kind::Damage,
                        name);
    if (!holdsKnownStructure(name))
      throw EngineError(QStringLiteral("il file non ha la struttura della tabella %1").arg(name),
                        EngineError::Kind::Damage, name);
    checked_.insert(name);
    if (!trusted) fullyChecked_.insert(name);
  } catch (const EngineError& e) {
    detach(name);
    if (e.table().isEmpty()) throw EngineError(e.message(), e.kind(), name);
    throw;
  }
}

bool Database::holdsKnownStructure(const QString& name) const {
  const TableDef* def = tableDef(name);
  if (!def || def->fields.isEmpty()) return true;
  QStringList columns;
  if (server_) {
    Statement info(server_,
                   QStringLiteral("SELECT column_name FROM information_schema.columns WHERE table_schema "
                                  "= current_schema() AND table_name = :t"));
    info.bind(QStringLiteral("t"), name.toLower());
    while (info.step()) columns << info.columnText(0).toUpper();
    if (!columns.contains(def->fields.first().name.toUpper())) return false;
    if (serverVersion(name) < def->userVersion) return true;
    for (const FieldDef& f : def->fields)
      if (!columns.contains(f.name.toUpper())) return false;
    return true;
  }
  Statement info(db_, QStringLiteral("PRAGMA %1.table_info(%1)").arg(quoted(name)));
  while (info.step()) columns << info.columnText(1).toUpper();
  // A file of another program's table with the same name is not ours; an older structure
  // of ours (left to the upgrade) has at least the key.
  if (!columns.contains(def->fields.first().name.toUpper())) return false;
  // The version through the connection: opening the file beside it would drop the locks
  // SQLite holds on it (a process's POSIX locks go with any descriptor of the file closed).
  Statement version(db_, QStringLiteral("PRAGMA %1.user_version").arg(quoted(name)));
  if (version.step() && version.columnInt(0) < def->userVersion) return true;
  for (const FieldDef& f : def->fields)
    if (!columns.contains(f.name.toUpper())) return false;
  return true;
}

QList<FieldDef> Database::fieldsOf(const QString& table) const {
  const QString name = canonicalName(table);
  QList<FieldDef> out;
  if (server_) {
    Statement info(server_, QStringLiteral("SELECT a.attname, col_description(a.attrelid, a.attnum), "
                                           "a.attidentity <> '' FROM pg_attribute a WHERE a.attrelid = "
                                           "to_regclass(:t) AND a.attnum > 0 AND NOT a.attisdropped ORDER BY "
                                           "a.attnum"));
    info.bind(QStringLiteral("t"), name.toLower());
    while (info.step())
      out << fieldFromDeclared(info.columnText(0).toUpper(), info.columnText(1), info.columnInt(2) != 0);
    return out;
  }
  Statement info(db_, QStringLiteral("PRAGMA %1.table_info(%1)").arg(quoted(name)));
  while (info.step()) out << fieldFromDeclared(info.columnText(1), info.columnText(2), info.columnInt(5) > 0);
  return out;
}

QStringList Database::indexFields(const QString& table, const QString& index) const {
  const QString name = canonicalName(table);
  QStringList out;
  if (server_) {
    // The server's tables are made from the structures: their indexes are those.
    if (const TableDef* def = tableDef(name))
      for (const IndexDef& ix : def->indexes)
        if (ix.name.compare(index, Qt::CaseInsensitive) == 0)
          return ix.expression.isEmpty() ? ix.fields : QStringList{QString()};
    return out;
  }
  Statement ix(db_, QStringLiteral("PRAGMA %1.index_info(%2)").arg(quoted(name), quoted(index)));
  while (ix.step()) out << ix.columnText(2);
  return out;
}

void Database::createTable(const QString& table) {
  requireWritable(table);
  const TableDef* def = tableDef(table);
  if (!def) throw EngineError(QStringLiteral("Tabella sconosciuta: %1").arg(table), EngineError::Kind::Other);
  if (server_) {
    if (serverHasTable(def->name))
      throw EngineError(QStringLiteral("la tabella %1 esiste già sul server").arg(def->name),
                        EngineError::Kind::Other, def->name);
    createServerTable(*def);
    checked_.insert(canonicalName(def->name));
    return;
  }
  const QString path = fileOf(def->name);
  if (QFileInfo::exists(path))
    throw EngineError(QStringLiteral("il file %1 esiste già").arg(path), EngineError::Kind::Other, def->name);
  // The tables hold personal data: readable by their owner only (the journals SQLite
  // writes beside a file take the file's permissions).
  createOwnerOnly(path);
  {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> guard(raw, sqlite3_close_v2);
    if (raw) guardConnection(raw);
    if (rc != SQLITE_OK)
      throw EngineError(QStringLiteral("impossibile creare %1: %2").arg(path, EngineError::describe(rc, {})),
                        rc, def->name);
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

void Database::restructureOnServer(const QString& name, const TableDef& newDef) {
  QStringList oldColumns;
  {
    Statement info(server_,
                   QStringLiteral("SELECT column_name FROM information_schema.columns WHERE table_schema "
                                  "= current_schema() AND table_name = :t"));
    info.bind(QStringLiteral("t"), name.toLower());
    while (info.step()) oldColumns << info.columnText(0).toUpper();
  }
  QStringList common;
  for (const FieldDef& f : newDef.fields)
    if (oldColumns.contains(f.name.toUpper())) common << f.name.toLower();
  const QString table = name.toLower();
  const QString temp = table + QStringLiteral("_nuova");
  QStringList create = newDef.serverStatements(temp);
  const qsizetype tableStatements = 1 + newDef.fields.size();  // the table and its comments
  Transaction step(*this);
  for (const QString& sql : create.mid(0, tableStatements)) server_->exec(sql);
  // The keys stay what they were, and the key's counter goes on after the highest.
  server_->exec(QStringLiteral("INSERT INTO %1 (%2) OVERRIDING SYSTEM VALUE SELECT %2 FROM %3")
                    .arg(temp, common.join(','), table));
  cache_.clear();
  server_->exec(QStringLiteral("DROP TABLE %1").arg(table));
  server_->exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(temp, table));
  if (!newDef.fields.isEmpty() && newDef.fields.first().type == FieldType::AutoInc && newDef.primaryKey) {
    const QString key = newDef.fields.first().name.toLower();
    server_->exec(
        QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', '%2'), coalesce(max(%2), 0) + 1, "
                       "false) FROM %1")
            .arg(table, key));
  }
  for (const QString& sql : newDef.serverStatements().mid(tableStatements)) server_->exec(sql);
  server_->exec(QStringLiteral("UPDATE %1 SET versione = $1 WHERE tabella = $2").arg(kServerVersions),
                {newDef.userVersion, name});
  // The rows were all written anew: the other sessions read the table again.
  server_->exec(QStringLiteral("SELECT pg_notify($1, 'S')"), {QLatin1String(kNotifyChannelPrefix) + table});
  step.commit();
}

void Database::restructure(const QString& table, const TableDef& newDef) {
  requireWritable(table);
  if (server_) {
    const QString name = canonicalName(table);
    restructureOnServer(name, newDef);
    checked_.remove(name);
    resetWatchers(name);
    return;
  }
  // Only the archive's one writer changes a table's structure.
  const std::unique_ptr<ArchiveLock> lock = ArchiveLock::hold(dir_);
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

void Database::startTransaction(bool snapshot) {
  // A transaction begun outside the count (plain BEGIN through exec) is the outer level.
  if (depth_ == 0 && inTransaction()) depth_ = 1;
  if (depth_ == 0) written_ = false;
  exec(depth_ > 0            ? QStringLiteral("SAVEPOINT velaro_%1").arg(depth_)
       : snapshot && server_ ? QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ")
                             : QStringLiteral("BEGIN"));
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

void Database::lockUntilCommit(const QString& what, qint64 key) {
  if (!server_) return;
  // The server's advisory locks are named by two integers: the work's name, hashed alike
  // on every computer (FNV-1a; Qt's hash differs from one machine to the next), and the key.
  quint32 hash = 2166136261u;
  for (const char c : what.toUtf8()) hash = (hash ^ quint8(c)) * 16777619u;
  server_->exec(QStringLiteral("SELECT pg_advisory_xact_lock($1::integer, $2::integer)"),
                {qint64(hash & 0x7fffffff), key});
}

bool Database::inTransaction() const {
  if (server_) return server_->inTransaction();
  return db_ && sqlite3_get_autocommit(db_) == 0;
}

qint64 Database::lastInsertId() const {
  if (server_) return server_->lastInsertId();
  return db_ ? sqlite3_last_insert_rowid(db_) : 0;
}

Statement& Database::cached(const QString& sql) {
  auto it = cache_.find(sql);
  if (it == cache_.end())
    it = cache_.insert(
        sql, server_ ? std::make_shared<Statement>(server_, sql) : std::make_shared<Statement>(db_, sql));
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

void Database::onRollback(void* self) {
  // SQLite undoes a transaction by itself too (a full disk, an I/O error, a failed commit):
  // whatever the handles took in of it is gone. Only flags are set here (this runs inside
  // SQLite); the handles read their rows again when next used.
  auto* db = static_cast<Database*>(self);
  if (db->written_) db->resetWatchers();
}

qint64 Database::dataVersion(const QString& table) {
  const QString name = canonicalName(table);
  // On a server: the rows other sessions wrote, as their triggers told them; the handles
  // see the connection's own writes through its reports.
  if (server_) return server_->othersWrites(name);
  if (!db_ || !attached_.contains(name)) return -1;
  Statement& st = cached(QStringLiteral("PRAGMA %1.data_version").arg(quoted(name)));
  const qint64 v = st.step() ? st.columnInt(0) : -1;
  st.reset();
  return v;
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

void Database::exec(const QString& sql) {
  if (server_) {
    // A write goes as a statement, which reports the rows it writes.
    const QString head = sql.trimmed().left(6).toUpper();
    if (head == QLatin1String("INSERT") || head == QLatin1String("UPDATE") ||
        head == QLatin1String("DELETE")) {
      Statement(server_, sql).exec();
      return;
    }
    return server_->exec(serverDialect(sql, nullptr, server_->rowidColumns()));
  }
  Statement(db_, sql).exec();
}

Statement Database::prepare(const QString& sql) const {
  if (server_) return Statement(server_, sql);
  return Statement(db_, sql);
}

}  // namespace platform
