#pragma once
// The archive: a folder of table files, each an SQLite database holding one table of its
// name ("RICHIESTE.DAT" holds RICHIESTE). One connection serves them all: its main database
// is an empty anchor file of the folder and every table file is attached under its table
// name, so SQL joins across tables and a transaction that touches several files commits
// atomically (SQLite's master journal). Table names are matched without regard to case
// and with or without ".DAT", also on case-sensitive file systems.

#include "platform/TableDef.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>

struct sqlite3;

namespace platform {

class Statement;

class Database {
 public:
  Database();
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // The data folder; the name may be spelt in any case ("dati\" and "Dati\" are one folder).
  void setDirectory(const QString& dir);
  QString directory() const { return dir_; }

  // The structures the program knows: used to create, rebuild and repair table files.
  void setSchema(const QList<TableDef>& tables);
  const TableDef* tableDef(const QString& table) const;

  // Opens the connection and attaches every known table whose file exists. A file that
  // cannot be attached (damaged, in use) stays detached: opening its table reports why.
  void connect();
  void disconnect();
  bool connected() const { return db_ != nullptr; }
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

  // Creates the file with the table's current structure (it must not exist).
  void createTable(const QString& table);

  // Structure version straight from the file header (bytes 60-63), without opening it;
  // -1 when the file cannot be read.
  static int readUserVersion(const QString& path);

  // Repairs a damaged table file, reporting progress in percent (each value once). The
  // file is taken exclusively (throws Busy when another program holds it). Every row that
  // can still be read, also past a damaged header or a cut file, goes into a fresh file of
  // the current structure, which then takes the place of the damaged one in one step; the
  // file found is kept under a new name that never replaces an older copy
  // (NAME.DAT.bak, NAME.DAT.2.bak, ...). Killed at any instant, NAME.DAT holds either the
  // file found or the whole repaired one.
  struct RepairResult {
    bool rebuilt = false;        // a fresh file took the place of the damaged one
    int rowsKept = 0;            // rows in the table after the repair
    QString backupFile;          // where the file found is kept
    bool rowsMayBeLost = false;  // part of the file could not be read
    int rowsLost = 0;            // rows seen but unreadable (more may be lost when rowsMayBeLost)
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

  // Transactions on the one connection.
  void startTransaction();
  void commit();
  void rollback();
  bool inTransaction() const;

  void exec(const QString& sql);
  Statement prepare(const QString& sql) const;

  // The file names of the known tables present in the folder.
  QStringList tableFiles() const;

 private:
  void attach(const QString& table);
  // Whether the attached table has the fields of the structure the program knows.
  bool holdsKnownStructure(const QString& name) const;
  QString dir_;
  QString connectionName_;
  sqlite3* db_ = nullptr;
  QHash<QString, TableDef> schema_;
  QSet<QString> attached_;
  QSet<QString> checked_;
  QSet<QString> fullyChecked_;
  std::function<bool(const QString&)> trusted_;
};

}  // namespace platform
