#pragma once
// The data module: the one object through which every window reaches the archive. It owns
// the connection, every table handle and query, the memory table of codice fiscale
// problems and the in-memory configuration, from the start of the program to its end.
//
// The operations of the subsystems are classes of their own libraries that take the archive
// (this object) and reach the operator through its Operator: declarations::Denunce,
// registry::Anagrafe, reports::Stampe, transmission::CreateFileTrasmissione,
// transmission::Importazione.

#include <QDate>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

#include "data/CleanEnd.h"
#include "data/Config.h"
#include "data/Records.h"
#include "data/RegistryDialogs.h"
#include "platform/ArchiveLock.h"
#include "platform/Database.h"
#include "platform/FileSafety.h"
#include "platform/MemoryTable.h"
#include "platform/ProgressBar.h"
#include "platform/Query.h"
#include "platform/ReportEngine.h"
#include "platform/TableHandle.h"

namespace platform {
class Operator;
}

class Tdm : public QObject {
  Q_OBJECT
 public:
  // How the run takes the archive, of which one process at a time writes (ArchiveLock):
  //  Write   holds the archive from start to end; when another process holds it, the
  //          operator is told who does and the archive opens read-only.
  //  Ask     the same, but the operator chooses between read-only and closing the program
  //          (closeRequested()).
  //  Read    a run that only reads: it holds the archive for the work of the start (a
  //          restore to finish, an upgrade, a repair) when nobody else does, and lets it
  //          go after; when another process holds it, it opens read-only without a word.
  enum class Access { Write, Ask, Read };

  // programFolder: the folder of the executable; today: the date the run works with.
  Tdm(const QString& programFolder, const QDate& today, platform::Operator& op, QObject* parent = nullptr);
  Tdm(const QString& programFolder, const QDate& today, platform::Operator& op, Access access,
      QObject* parent = nullptr);
  // `server`: the archive on a server at this address (a postgresql:// URL) instead of what
  // VELARO.INI names (velaro-cli's --archivio); empty: as VELARO.INI says.
  Tdm(const QString& programFolder, const QDate& today, platform::Operator& op, Access access,
      const QString& server, QObject* parent = nullptr);

  // The archive is open read-only (another process holds it): every write is refused.
  bool readOnly() const { return Database1.readOnly(); }
  // The operator chose to close the program rather than open a busy archive read-only.
  bool closeRequested() const { return closeRequested_; }
  // Takes in what other processes wrote since the handles last looked (the program's
  // window became active again).
  void takeInOtherWrites();
  ~Tdm() override;

  // Lifecycle, in the order the program runs it.
  void DataModuleCreate();
  void DataModuleDestroy();
  void ReadConfig();
  // At the end of the run: the keys changed since the file was last read or saved.
  bool WriteConfig();
  // "Salva" of the settings: the Ente's values changed in memory go to VELARO.INI at once,
  // only the keys that changed, into the file as it is now. False (the operator told why)
  // when the file cannot be written; the values stay in memory and are tried again at the end.
  bool SaveConfig();
  void Database1BeforeConnect();
  void UpgradeTables();
  void OpenTables();
  void CloseTables();
  void OpenTableSafe(platform::TableHandle& table);
  void ttRICHIESTEAfterInsert(platform::TableHandle& table);
  void FilterDenunce(const QString& tipo);
  void WaitSeconds(int seconds);

  // The registry's pick list (registry::Anagrafe::ShowSeleziona): the kind asked for, and the
  // ID chosen (0: none).
  QString SelTipo;
  int SelId = 0;
  // The registry's windows, plugged in by the program; none in velaro-cli.
  data::RegistryDialogs* registryDialogs = nullptr;

  // For the commands that need the table files closed (backup, restore, repair, import):
  // closes the tables (and disconnects), and reopens them afterwards also on failure.
  class TablesClosed {
   public:
    TablesClosed(Tdm& dm, bool disconnect);
    ~TablesClosed();
    TablesClosed(const TablesClosed&) = delete;
    TablesClosed& operator=(const TablesClosed&) = delete;

   private:
    Tdm& dm_;
    bool disconnected_;
  };

  // One line per table file, as velaro-cli's "stato" prints it.
  struct TableStatus {
    QString file;
    int version = -1;
    int rows = -1;
    QString problem;  // empty when the table is open and sound
  };
  QList<TableStatus> tableStatus();

  QString programFolder() const { return programFolder_; }
  QString dataFolder() const { return dataFolder_; }
  // Whether the archive is a database on a server rather than the files of dataFolder().
  bool onServer() const { return Database1.onServer(); }
  // Which archive is open, for the operator: the folder of the files, or the server's
  // address without any password.
  QString archiveText() const;
  // Whether the archive answers now: on a server a new connection and a query, for the
  // files their folder. Empty when it does, else the Italian reason.
  QString testArchive() const;
  QDate today() const { return today_; }
  platform::Operator& op() const { return op_; }
  // Whole days since 30/12/1899, as PROVAUPDATE stores them.
  static int dayNumber(const QDate& date);

  data::Config config;

  platform::Database Database1;
  platform::TableHandle ttRICHIESTE;
  platform::TableHandle ttRICHIEDENTI;
  platform::TableHandle ttDENUNCE;
  platform::TableHandle ttCOMUNI;
  platform::TableHandle T1;
  platform::TableHandle ttImportazione;
  platform::TableHandle ttIMP_Denunce;
  platform::Query Q1;
  platform::Query QSel;
  platform::Query QRSearch;
  platform::MemoryTable mtProblemi;
  platform::ReportEngine fr1;

 private:
  // Indexes, master links, lookups, the texts of edit conflicts and the Operator of the
  // handles, before the tables are opened.
  void configureHandles();
  void createMissingTables();
  // Takes the archive's lock as `access_` says; false when the run must stop.
  bool takeArchive();
  // The opening of an archive on a server: no lock nor file checks, the server keeps its
  // own integrity and lets several operators work at once.
  void openServerArchive();
  bool storeConfig(const data::Config& values);
  QString tableFileName(const platform::TableHandle& table) const;

  QString programFolder_;
  QString dataFolder_;
  QDate today_;
  platform::Operator& op_;
  bool destroyed_ = false;
  Access access_ = Access::Write;
  QString serverOverride_;
  data::EnteConfig enteAtStart_;  // the Ente's data as read at start
  bool closeRequested_ = false;
  std::unique_ptr<platform::ArchiveLock> lock_;
  data::CleanEnd cleanEnd_;
  // What VELARO.INI holds as far as this run knows: read at start, then as last saved.
  data::Config configOnFile_;
  // The service of FilterDenunce, applied again when the tables are reopened.
  QString serviceFilter_;
  // Errors of opening a table at start that the operator has already been told about.
  QHash<QString, QString> openProblems_;
  // What the repairs of this run could not recover, by table file.
  QHash<QString, QString> repairNotices_;
};
