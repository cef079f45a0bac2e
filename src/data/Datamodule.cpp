#include "data/Datamodule.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include "data/CleanEnd.h"
#include "data/Comuni.h"
#include "data/ConfigFile.h"
#include "data/DPDbOnProgress.h"
#include "data/PendingRestore.h"
#include "data/Schema.h"
#include "platform/EngineError.h"
#include "platform/Operator.h"
#include "platform/Phases.h"
#include "platform/ServerConnection.h"
#include "platform/Statement.h"

using platform::EngineError;
using platform::TableHandle;

namespace {
QString withSeparator(const QString& folder) {
  QString f = QDir::fromNativeSeparators(folder);
  return f.endsWith('/') ? f : f + '/';
}
}  // namespace

Tdm::Tdm(const QString& programFolder, const QDate& today, platform::Operator& op, QObject* parent)
    : Tdm(programFolder, today, op, Access::Write, parent) {}

Tdm::Tdm(const QString& programFolder, const QDate& today, platform::Operator& op, Access access,
         QObject* parent)
    : Tdm(programFolder, today, op, access, QString(), parent) {}

Tdm::Tdm(const QString& programFolder, const QDate& today, platform::Operator& op, Access access,
         const QString& server, QObject* parent)
    : QObject(parent),
      ttRICHIESTE(Database1, QStringLiteral("RICHIESTE.DAT")),
      ttRICHIEDENTI(Database1, QStringLiteral("RICHIEDENTI.DAT")),
      ttDENUNCE(Database1, QStringLiteral("DENUNCE.DAT")),
      ttCOMUNI(Database1, QStringLiteral("COMUNI.DAT")),
      T1(Database1),
      ttImportazione(Database1, QStringLiteral("RICHIESTE.DAT")),
      ttIMP_Denunce(Database1, QStringLiteral("DENUNCE.DAT")),
      Q1(Database1),
      QSel(Database1),
      QRSearch(Database1),
      mtProblemi({{QStringLiteral("cognome"), platform::FieldType::Text, 35},
                  {QStringLiteral("nome"), platform::FieldType::Text, 30},
                  {QStringLiteral("cf"), platform::FieldType::Text, 16},
                  {QStringLiteral("sesso"), platform::FieldType::Text, 1},
                  {QStringLiteral("dnascita"), platform::FieldType::Date, 0}}),
      programFolder_(withSeparator(programFolder)),
      today_(today),
      op_(op),
      access_(access),
      serverOverride_(server) {
  Database1.setSchema(data::currentSchema(), data::olderSchema());
  configureHandles();
  DataModuleCreate();
}

void Tdm::configureHandles() {
  ttRICHIESTE.setIndexName(QStringLiteral("IDX_DENUNCIA"));
  ttRICHIESTE.setMaster(&ttDENUNCE, QStringLiteral("ID_DENUNCIA"), QStringLiteral("ID_DENUNCIA"));
  ttRICHIESTE.setAfterInsert([this](TableHandle& t) { ttRICHIESTEAfterInsert(t); });
  using L = TableHandle::Lookup;
  const QString id = QStringLiteral("ID_RICHIEDENTE");
  auto fromRichiedente = [&](const char* name, platform::FieldType type, int size, const char* result) {
    ttRICHIESTE.addLookup(
        L{QString::fromLatin1(name), type, size, id, &ttRICHIEDENTI, id, QString::fromLatin1(result)});
  };
  fromRichiedente("lkCognomeUt", platform::FieldType::Text, 35, "PERS_COGNOME");
  fromRichiedente("lkNomeUt", platform::FieldType::Text, 30, "PERS_NOME");
  fromRichiedente("lkSessoUt", platform::FieldType::Text, 1, "PERS_SESSO");
  fromRichiedente("lkCNascitaUt", platform::FieldType::Text, 35, "lkCOMUNE");
  fromRichiedente("lkDNascita", platform::FieldType::Date, 0, "PERS_DNASCITA");
  fromRichiedente("lkAzDenom", platform::FieldType::Text, 60, "AZ_DENOMINAZIONE");
  fromRichiedente("lkAzComune", platform::FieldType::Text, 35, "lkCOMUNE_AZ");
  fromRichiedente("lkRichCodfis", platform::FieldType::Text, 16, "PERS_CF");

  ttRICHIEDENTI.addLookup(L{QStringLiteral("lkCOMUNE"), platform::FieldType::Text, 35,
                            QStringLiteral("ID_COMUNE"), &ttCOMUNI, QStringLiteral("ID"),
                            QStringLiteral("NOME")});
  ttRICHIEDENTI.addLookup(L{QStringLiteral("lkCOMUNE_AZ"), platform::FieldType::Text, 35,
                            QStringLiteral("ID_COMUNE_AZ"), &ttCOMUNI, QStringLiteral("ID"),
                            QStringLiteral("NOME")});
  // The entry field and every write path keep a body's name to 50 characters, although
  // the column holds 60.
  ttRICHIEDENTI.setFieldSize(QStringLiteral("AZ_DENOMINAZIONE"), 50);
  ttCOMUNI.setIndexName(QStringLiteral("idx_nome"));
  // An edit that another connection changed or deleted meanwhile is told in these words.
  for (TableHandle* h : {&ttRICHIESTE, &ttImportazione})
    h->setConflictTexts(QStringLiteral("La richiesta è stata modificata da un altro utente"),
                        QStringLiteral("La richiesta è stata eliminata da un altro utente"));
  ttRICHIEDENTI.setConflictTexts(QStringLiteral("Il richiedente è stato modificato da un altro utente"),
                                 QStringLiteral("Il richiedente è stato eliminato da un altro utente"));
  for (TableHandle* h : {&ttDENUNCE, &ttIMP_Denunce})
    h->setConflictTexts(QStringLiteral("La denuncia è stata modificata da un altro utente"),
                        QStringLiteral("La denuncia è stata eliminata da un altro utente"));
  for (TableHandle* h :
       {&ttRICHIESTE, &ttRICHIEDENTI, &ttDENUNCE, &ttCOMUNI, &T1, &ttImportazione, &ttIMP_Denunce})
    h->setOperator(&op_);
}

Tdm::~Tdm() {
  DataModuleDestroy();
}

int Tdm::dayNumber(const QDate& date) {
  return int(QDate(1899, 12, 30).daysTo(date));
}

void Tdm::DataModuleCreate() {
  platform::phase("configurazione");
  ReadConfig();
  Database1.disconnect();
  dataFolder_ = programFolder_ + QStringLiteral("dati/");
  Database1.setDirectory(dataFolder_);
  Database1BeforeConnect();
  QString server = serverOverride_.isEmpty() ? data::archiveServerUrl(config) : serverOverride_;
  // The cores' tests run once more with the archive on a database of the tests' server.
  if (server.isEmpty()) server = qEnvironmentVariable("VELARO_TEST_SERVER_URL");
  Database1.setServer(server);
  if (Database1.onServer()) return openServerArchive();
  if (!takeArchive()) return;
  const bool writing = !Database1.readOnly();
  if (writing) {
    // A restore stopped half-way is completed before any table is looked at.
    data::finishPendingRestore(dataFolder_);
    cleanEnd_ = data::CleanEnd::take(dataFolder_, today_);
  }
  Database1.setTrustedFiles([this](const QString& path) { return cleanEnd_.trusts(path); });
  try {
    Database1.connect();
    if (writing) {
      platform::phase("struttura");
      createMissingTables();
      UpgradeTables();
    }
    // A run that only reads lets the archive go before the long part, the check of the
    // files; a table that needs repairing takes it again (Database::repairTable).
    if (access_ == Access::Read) lock_.reset();
    platform::phase("apertura e controllo");
    OpenTables();
    platform::phase(nullptr);
  } catch (const EngineError& e) {
    // At start an error that stops the opening reaches the operator, and the program
    // goes on with the tables that could be opened.
    op_.error(QStringLiteral("VELARO"), e.message());
  }
  if (access_ == Access::Read) lock_.reset();
}

void Tdm::openServerArchive() {
  try {
    Database1.connect();
    platform::phase("struttura");
    createMissingTables();
    UpgradeTables();
    platform::phase("apertura e controllo");
    OpenTables();
    platform::phase(nullptr);
  } catch (const EngineError& e) {
    op_.error(QStringLiteral("VELARO"), e.message());
  }
}

QString Tdm::archiveText() const {
  if (Database1.onServer()) return platform::ServerConnection::displayUrl(Database1.server());
  return QDir::toNativeSeparators(dataFolder_);
}

QString Tdm::testArchive() const {
  if (!Database1.onServer()) {
    const QFileInfo folder(dataFolder_);
    if (!folder.isDir()) return QStringLiteral("la cartella %1 non esiste").arg(archiveText());
    if (!folder.isReadable()) return QStringLiteral("la cartella %1 non è leggibile").arg(archiveText());
    return {};
  }
  try {
    platform::ServerConnection connection(Database1.server());
    connection.scalar(QStringLiteral("SELECT 1"));
    return {};
  } catch (const EngineError& e) {
    return e.message();
  }
}

bool Tdm::takeArchive() {
  QDir().mkpath(dataFolder_);
  auto lock = std::make_unique<platform::ArchiveLock>(dataFolder_);
  if (lock->tryLock()) {
    lock_ = std::move(lock);
    return true;
  }
  Database1.setReadOnly(true);
  if (access_ == Access::Read) return true;
  const QString why = lock->errorString().isEmpty()
                          ? platform::ArchiveLock::inUseText(lock->holder())
                          : QStringLiteral("Impossibile riservare l'archivio: %1.").arg(lock->errorString());
  if (access_ == Access::Write) {
    op_.warn(QStringLiteral("VELARO"), why + QStringLiteral("\rL'archivio viene aperto in sola lettura."));
    return true;
  }
  const bool readOnly =
      op_.message(QStringLiteral("VELARO"),
                  why + QStringLiteral("\r\rAprire l'archivio in sola lettura?\r"
                                       "(Sì: si possono consultare i dati ma non modificarli; "
                                       "No: il programma si chiude)"),
                  platform::Icon::Warning, platform::Yes | platform::No, platform::No) == platform::Yes;
  closeRequested_ = !readOnly;
  return readOnly;
}

void Tdm::takeInOtherWrites() {
  for (TableHandle* h :
       {&ttDENUNCE, &ttRICHIESTE, &ttRICHIEDENTI, &ttCOMUNI, &T1, &ttImportazione, &ttIMP_Denunce})
    if (h->active()) h->refreshIfChangedElsewhere();
}

void Tdm::Database1BeforeConnect() {
  // "dati\" and "Dati\" name one folder: Database::setDirectory finds it whatever its case,
  // and a folder made anew is called "dati".
  Database1.setDirectory(programFolder_ + QStringLiteral("Dati/"));
  if (!QFileInfo::exists(Database1.directory()))
    Database1.setDirectory(programFolder_ + QStringLiteral("dati/"));
  dataFolder_ = Database1.directory();
}

void Tdm::createMissingTables() {
  for (const platform::TableDef& def : data::currentSchema()) {
    if (Database1.fileExists(def.name)) continue;
    if (def.name == QLatin1String("COMUNI"))
      data::buildComuni(Database1);
    else
      Database1.createTable(def.name);
  }
}

void Tdm::UpgradeTables() {
  struct Step {
    QString table;
    int from;
    platform::TableDef to;
  };
  const Step steps[] = {{QStringLiteral("RICHIEDENTI"), 1, data::richiedentiDef(2)},
                        {QStringLiteral("RICHIEDENTI"), 2, data::richiedentiDef(3)},
                        {QStringLiteral("RICHIESTE"), 1, data::richiesteDef(2)},
                        {QStringLiteral("RICHIESTE"), 2, data::richiesteDef(3)}};
  for (const Step& s : steps) {
    if (platform::majorVersion(Database1.tableVersion(s.table)) != s.from) continue;
    try {
      Database1.restructure(s.table, s.to);
    } catch (const EngineError&) {
      // A step that fails leaves the table at its version; the table still opens.
    }
  }
  // Indexes added within a structure version are made where missing (once, at the first
  // start after the update); a table that cannot take one works without it.
  for (const platform::TableDef& def : data::currentSchema()) {
    if (!Database1.isAttached(def.name)) continue;
    const QStringList statements = def.createStatements(def.name);
    for (int i = 1; i < statements.size(); ++i) {
      QString sql = statements[i];
      sql.replace(QStringLiteral("CREATE INDEX "), QStringLiteral("CREATE INDEX IF NOT EXISTS "));
      sql.replace(QStringLiteral("CREATE UNIQUE INDEX "),
                  QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS "));
      try {
        Database1.exec(sql);
      } catch (const EngineError&) {
      }
    }
  }
}

QString Tdm::tableFileName(const TableHandle& table) const {
  return QFileInfo(Database1.fileOf(table.tableName())).fileName();
}

void Tdm::OpenTableSafe(TableHandle& table) {
  try {
    table.open();
    return;
  } catch (const EngineError& e) {
    // A run that only reads repairs nothing: the table stays closed, and the operator is
    // told why, as for any other table that cannot be opened.
    if ((!e.isDamage() && !e.isBusy()) || Database1.readOnly()) {
      // The table stays closed; the operator learns which one and why, instead of meeting
      // an unexplained engine error later.
      const QString file = tableFileName(table);
      const QString text =
          QStringLiteral(
              "Impossibile aprire la tabella \"%1\": %2.\rLe funzioni che la usano non saranno disponibili.")
              .arg(file, e.message());
      if (openProblems_.value(file) != text) op_.warn(QStringLiteral("VELARO"), text);
      openProblems_.insert(file, text);
      return;
    }
  }
  const QString file = tableFileName(table);
  {
    TDlgDPDbOnProgress progress(op_);
    progress.onProgress(file, 0);
    try {
      const platform::Database::RepairResult result =
          Database1.repairTable(table.tableName(), [&](int pct) { progress.onProgress(file, pct); });
      // Rows that could not be recovered are told once, here, and stay on the table's
      // line of the status until the program ends.
      const QString notice = platform::Database::repairNotice(file, result);
      if (!notice.isEmpty()) {
        repairNotices_.insert(file, notice);
        op_.warn(QStringLiteral("VELARO"), notice);
      }
    } catch (const EngineError&) {
      op_.warn(QStringLiteral("VELARO"), QStringLiteral("Attenzione la Tabella \"%1\" risulta danneggiata\r"
                                                        "in modo irreversibile oppure é in uso da un altro\r"
                                                        "Utente. Utilizzare il menu Utilità e la funzione\r"
                                                        "Riparazione archivi per ripristinarla.")
                                             .arg(file));
    }
  }
  table.open();
}

void Tdm::OpenTables() {
  OpenTableSafe(ttDENUNCE);
  OpenTableSafe(ttRICHIESTE);
  if (ttRICHIESTE.active()) ttRICHIESTE.last();
  OpenTableSafe(ttRICHIEDENTI);
  OpenTableSafe(ttCOMUNI);
}

void Tdm::CloseTables() {
  ttDENUNCE.setFiltered(false);
  ttDENUNCE.setFilter(QString());
  ttDENUNCE.close();
  ttRICHIESTE.close();
  ttRICHIEDENTI.close();
  ttCOMUNI.close();
}

void Tdm::ttRICHIESTEAfterInsert(TableHandle& table) {
  table.setValue(QStringLiteral("DATA_CREAZIONE"), today_);
}

void Tdm::FilterDenunce(const QString& tipo) {
  serviceFilter_ = tipo;
  ttDENUNCE.close();
  ttDENUNCE.setFilter(QStringLiteral("TIPO = :tipo"), {{QStringLiteral("tipo"), tipo}});
  ttDENUNCE.setFiltered(true);
  ttDENUNCE.open();
}

void Tdm::WaitSeconds(int seconds) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < qint64(seconds) * 1000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(10);
  }
}

void Tdm::ReadConfig() {
  config = data::readConfig(programFolder_);
  enteAtStart_ = config.ente;
  configOnFile_ = config;
}

bool Tdm::storeConfig(const data::Config& values) {
  QString error;
  if (data::saveConfigChanges(programFolder_, configOnFile_, values, &error)) {
    configOnFile_ = values;
    return true;
  }
  op_.warn(QStringLiteral("VELARO"),
           QStringLiteral("Impossibile salvare la configurazione nel file VELARO.INI: %1").arg(error));
  return false;
}

bool Tdm::SaveConfig() {
  return storeConfig(config);
}

bool Tdm::WriteConfig() {
  // The end of a run marks the first start as done; whatever else is unchanged since the
  // last save is not written again.
  data::Config atEnd = config;
  atEnd.PRIMAESECUZIONE = false;
  return storeConfig(atEnd);
}

void Tdm::DataModuleDestroy() {
  if (destroyed_) return;
  destroyed_ = true;
  // Only a run whose four tables were open and checked, in full or by the mark of the
  // clean end before it, may tell the next start that the files need a light look.
  const bool allOpen =
      ttDENUNCE.active() && ttRICHIESTE.active() && ttRICHIEDENTI.active() && ttCOMUNI.active();
  const bool fullCheck = Database1.fullyChecked().size() == 4;
  const QDate lastFullCheck = fullCheck ? today_ : cleanEnd_.lastFullCheck();
  CloseTables();
  T1.close();
  ttImportazione.close();
  ttIMP_Denunce.close();
  Q1.close();
  QSel.close();
  QRSearch.close();
  Database1.disconnect();
  if (closeRequested_) return;
  // On a server there is neither the folder's lock nor the mark of a clean end.
  if (Database1.onServer()) {
    WriteConfig();
    return;
  }
  if (Database1.readOnly()) {
    // The Ente's data changed in the settings of a read-only run are kept all the same:
    // they are not in the archive.
    if (!(config.ente == enteAtStart_)) WriteConfig();
    return;
  }
  // The mark of a clean end and the configuration are written by the archive's writer; a
  // run that only reads writes them when nobody else holds the archive now.
  std::unique_ptr<platform::ArchiveLock> lock = std::move(lock_);
  if (!lock) {
    lock = std::make_unique<platform::ArchiveLock>(dataFolder_);
    if (!lock->tryLock()) return;
  }
  if (allOpen && lastFullCheck.isValid())
    data::CleanEnd::leave(dataFolder_, Database1.tableFiles(), lastFullCheck);
  WriteConfig();
}

Tdm::TablesClosed::TablesClosed(Tdm& dm, bool disconnect) : dm_(dm), disconnected_(disconnect) {
  dm_.CloseTables();
  if (disconnected_) dm_.Database1.disconnect();
}

Tdm::TablesClosed::~TablesClosed() {
  try {
    if (disconnected_) dm_.Database1.connect();
    // Tables put back by a restore may come from an earlier release: they get today's
    // structure before they are opened, as at start.
    dm_.UpgradeTables();
    dm_.OpenTables();
    // The declarations shown stay those of the service chosen in the main window.
    if (!dm_.serviceFilter_.isEmpty() && dm_.ttDENUNCE.active()) dm_.FilterDenunce(dm_.serviceFilter_);
  } catch (const EngineError& e) {
    dm_.op().error(QStringLiteral("VELARO"), e.message());
  }
}

QList<Tdm::TableStatus> Tdm::tableStatus() {
  QList<TableStatus> out;
  TableHandle* handles[] = {&ttDENUNCE, &ttRICHIESTE, &ttRICHIEDENTI, &ttCOMUNI};
  for (TableHandle* h : handles) {
    TableStatus s;
    const QString path = Database1.fileOf(h->tableName());
    s.file = QFileInfo(path).fileName();
    s.version = Database1.tableVersion(h->tableName());
    if (!h->active()) {
      s.problem = openProblems_.value(s.file, QStringLiteral("tabella non aperta"));
    } else {
      try {
        platform::Statement count =
            Database1.prepare(QStringLiteral("SELECT count(*) FROM \"%1\".\"%1\"").arg(h->tableName()));
        s.rows = count.step() ? int(count.columnInt(0)) : 0;
        s.problem = repairNotices_.value(s.file);
      } catch (const EngineError& e) {
        s.problem = e.message();
      }
    }
    s.problem.replace(QLatin1Char('\r'), QLatin1Char(' '));
    out << s;
  }
  return out;
}
