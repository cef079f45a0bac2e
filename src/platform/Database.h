#pragma once
// The archive: a folder of table files, each an SQLite database holding one table of its
// name ("RICHIESTE.DAT" holds RICHIESTE). One connection serves them all: its main database
// is an empty anchor file of the folder and every table file is attached under its table
// name, so SQL joins across tables and a transaction that touches several files commits
// atomically (SQLite's master journal). Table names are matched without regard to case
// and with or without ".DAT", also on case-sensitive file systems.
//
// The archive may instead be a database on a PostgreSQL server (setServer): the same
// tables, made from the same structures, and the same SQL texts, which the statements
// translate (serverDialect). Who uses the archive does not know which of the two it has.

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "platform/TableDef.h"

struct sqlite3;

namespace platform {

class Statement;
class ServerConnection;

// Every connection of the program: no other file may be attached (nor be the target of a
// VACUUM INTO), no trigger or view created, no function with effects run from a stored
// schema, and the schema never written by hand.
void guardConnection(sqlite3* db);

// Empty when the schema `schema` of the connection holds only what the program writes for
// `table` in one of `structures` (the table, its indexes, SQLite's key counter), compared
// as text taken apart, never run; else, in Italian, what does not belong there.
QString untrustedSchema(sqlite3* db, const QString& schema, const QString& table,
                        const QList<TableDef>& structures);

class Database {
 public:
  Database();
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // The data folder; the name may be spelt in any case ("dati\" and "Dati\" are one folder).
  void setDirectory(const QString& dir);
  QString directory() const { return dir_; }
  // An archive on a server instead of the folder: a postgresql:// URL (empty: the folder).
  // Set before connect().
  void setServer(const QString& url) { serverUrl_ = url; }
  QString server() const { return serverUrl_; }
  bool onServer() const { return !serverUrl_.isEmpty(); }

  // The structures the program knows: used to create, rebuild and repair table files.
  // `older` are the earlier structures of the same tables that the upgrade still reads: a
  // file of one of them is trusted and repaired as such.
  void setSchema(const QList<TableDef>& tables, const QList<TableDef>& older = {});
  // Every structure known for the table, the current one first.
  QList<TableDef> structures(const QString& table) const;
  const TableDef* tableDef(const QString& table) const;

  // Opens the connection and attaches every known table whose file exists. A file that
  // cannot be attached (damaged, in use) stays detached: opening its table reports why.
  void connect();
  void disconnect();
  // A connection that only reads: the files are opened read-only, nothing in the folder is
  // created, put right or repaired, and every write fails. Set before connect(); used when
  // another process holds the archive (ArchiveLock).
  void setReadOnly(bool on) { readOnly_ = on; }
  bool readOnly() const { return readOnly_; }
  // The Italian text of a write refused because the archive is open read-only.
  static QString readOnlyText();
  bool connected() const { return db_ != nullptr || server_ != nullptr; }
  // The SQLite connection of the folder's files; null for an archive on a server.
  sqlite3* handle() const { return db_; }

  // "richieste.dat", "Richieste", "RICHIESTE.DAT" -> "RICHIESTE".
  static QString canonicalName(const QString& anySpelling);
  // Full path of the table's file in the folder, found without regard to case; when no
  // file exists, the path it would have (NAME.DAT).
  QString fileOf(const QString& table) const;
  bool fileExists(const QString& table) const;

  // Attaches the table's file (if needed) and checks it once per attachment with SQLite's
  // quick check. Throws EngineError: Damage, Busy (another program holds it) or Other.
  void openTable(const QString& table);
  // Files for which `trusted` answers true skip the quick check on opening: their table
  // must still be there. Set by the data module from the mark of a clean end.
  void setTrustedFiles(std::function<bool(const QString& path)> trusted) { trusted_ = std::move(trusted); }
  // The tables opened with the full check since the connection was made.
  const QSet<QString>& fullyChecked() const { return fullyChecked_; }
  bool isAttached(const QString& table) const;
  void detach(const QString& table);

  // The fields of an open table as the archive holds them, in order, their types and widths
  // read back from the declared types (fieldFromDeclared).
  QList<FieldDef> fieldsOf(const QString& table) const;
  // The fields, in order, of the table's index `index` (an empty name for a part that is an
  // expression); empty when the table has no such index.
  QStringList indexFields(const QString& table, const QString& index) const;

  // Creates the file with the table's current structure (it must not exist).
  void createTable(const QString& table);

  // Structure version straight from the file header (bytes 60-63), without opening it;
  // -1 when the file cannot be read.
  static int readUserVersion(const QString& path);
  // The table's structure version on either store: the file's header (readUserVersion), or
  // what the server keeps for it; -1 when the table is not there or cannot be read.
  int tableVersion(const QString& table) const;

  // Repairs a damaged table file, reporting progress in percent (each value once). The
  // file is taken exclusively (throws Busy when another program holds it). Every row that
  // can still be read, also past a damaged header or a cut file, goes into a fresh file of
  // the current structure, which then takes the place of the damaged one in one step; the
  // file found is kept under a new name that never replaces an older copy
  // (NAME.DAT.bak, NAME.DAT.2.bak, ...). Killed at any instant, NAME.DAT holds either the
  // file found or the whole repaired one.
  struct RepairResult {
    bool rebuilt = false;           // a fresh file took the place of the damaged one
    int rowsKept = 0;               // rows in the table after the repair
    QString backupFile;             // where the file found is kept
    bool rowsMayBeLost = false;     // part of the file could not be read
    int rowsLost = 0;               // rows seen but unreadable (more may be lost when rowsMayBeLost)
    bool structureUnknown = false;  // the file's stored statement is none of the known structures
  };
  // The steps of a repair, for a window that shows them.
  enum class RepairStage { Copying, Copied, Kept, Replaced };
  RepairResult repairTable(const QString& table, const std::function<void(int)>& progress,
                           const std::function<void(RepairStage)>& stage = {});
  // The Italian text that tells the operator what a repair that may have lost rows did;
  // empty when nothing was lost.
  static QString repairNotice(const QString& tableFile, const RepairResult& result);

  // Puts right what a repair or a writer killed halfway left in the folder: a repaired
  // file that did not yet take its table's place, temporary files. Run by connect().
  void recoverInterruptedWork();

  // Gives an attached table a new structure inside one transaction: the rows are copied
  // into a table of the new structure (fields of the same name), which replaces the old
  // one with its indexes, and the version is set. On failure nothing changes.
  void restructure(const QString& table, const TableDef& newDef);

  // Transactions on the one connection. They nest: the outermost level is BEGIN/COMMIT,
  // every inner level a savepoint, so an operation that needs its own transaction (a
  // structure upgrade, a copy of requests) can also run inside a larger one (an import).
  // Prefer the RAII guard `Transaction` (Transaction.h) to calling these directly. After a
  // rollback at any level every open table handle reads its rows again.
  // One level more. `snapshot`: an outermost level on a server reads one snapshot
  // (REPEATABLE READ) instead of each statement's own; the files' transaction does already.
  void startTransaction(bool snapshot = false);
  void commit();    // ends the innermost level, keeping its work
  void rollback();  // ends the innermost level, undoing its work
  bool inTransaction() const;
  // Serialises a piece of work among the operators of an archive on a server: a lock named
  // by `what` and `key` (a year), waited for (as a row in use is) and held until the
  // outermost transaction ends; there must be one. On the files the archive's one writer
  // needs none, and nothing is done.
  void lockUntilCommit(const QString& what, qint64 key);
  int transactionDepth() const { return depth_; }

  void exec(const QString& sql);
  // The key (rowid) of the last row the connection inserted into a table with an integer
  // key; 0 when it inserted none.
  qint64 lastInsertId() const;
  Statement prepare(const QString& sql) const;
  // A statement prepared once and kept for the life of the connection, reset and without
  // bindings. For statements that run again and again (a handle's insert, a lookup); the
  // statement must be stepped to its end or reset before the same text is asked again.
  Statement& cached(const QString& sql);

  // Every row written on the connection, through any path (a handle, a query, a
  // statement), is reported to the watchers of its table right when SQLite writes it.
  // `changed` must not use the connection (it runs inside SQLite); `reset` is called when
  // the rows may have changed wholesale (a rollback, a new structure).
  enum class Change { Insert, Update, Delete };
  using ChangeFn = std::function<void(Change, qint64 rowid)>;
  int watch(const QString& table, ChangeFn changed, std::function<void()> reset);
  void unwatch(int id);

  // A number that changes whenever another connection (another process) has committed a
  // change to the table's file since this connection last looked; -1 when not attached.
  qint64 dataVersion(const QString& table);

  // The file names of the known tables present in the folder.
  QStringList tableFiles() const;

 private:
  void attach(const QString& table);
  // Whether the attached table has the fields of the structure the program knows.
  bool holdsKnownStructure(const QString& name) const;
  void resetWatchers(const QString& table = {});
  static int authorize(void* self, int action, const char* a, const char* b, const char* c, const char* d);
  static void onUpdate(void* self, int op, const char* schema, const char* table, long long rowid);
  static void onRollback(void* self);
  void requireWritable(const QString& table) const;
  // The archive on a server: its tables, made from the structures, and their versions.
  void connectServer();
  bool serverHasTable(const QString& name) const;
  void createServerTable(const TableDef& def);
  int serverVersion(const QString& name) const;
  void restructureOnServer(const QString& name, const TableDef& newDef);
  struct Watcher {
    int id;
    QByteArray table;
    ChangeFn changed;
    std::function<void()> reset;
  };
  QString dir_;
  sqlite3* db_ = nullptr;
  QString serverUrl_;
  std::shared_ptr<ServerConnection> server_;
  int depth_ = 0;
  bool written_ = false;  // a row was written since the outermost transaction began
  bool readOnly_ = false;
  std::vector<Watcher> watchers_;
  int nextWatcher_ = 1;
  QHash<QString, std::shared_ptr<Statement>> cache_;
  QHash<QString, TableDef> schema_;
  QHash<QString, QList<TableDef>> versions_;
  bool attaching_ = false;
  QSet<QString> attached_;
  QSet<QString> checked_;
  QSet<QString> fullyChecked_;
  std::function<bool(const QString&)> trusted_;
};

}  // namespace platform
