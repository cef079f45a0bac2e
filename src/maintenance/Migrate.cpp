/*
 * Copies an archive between a folder of table files and a PostgreSQL server, in either direction,
 * and builds the server backup and restore on that copy. migrateArchive checks both paths and
 * opens the source read-only inside one snapshot transaction. It then prepares the target, either
 * a hidden temporary folder beside a folder target or the server database itself, and lets
 * copyTables insert every row and compare a row count and digest of both sides. A temporary folder
 * is renamed into place only after the target's transaction commits. Problems travel as Failure or
 * EngineError exceptions and end as MigrateResult's error text.
 */
#include "maintenance/Migrate.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cmath>
#include <functional>
#include <optional>

#include "data/Datamodule.h"
#include "data/Schema.h"
#include "platform/Database.h"
#include "platform/EngineError.h"
#include "platform/FileSafety.h"
#include "platform/Operator.h"
#include "platform/ServerConnection.h"
#include "platform/Statement.h"
#include "platform/Transaction.h"

namespace maintenance {

namespace {

using platform::Database;
using platform::EngineError;
using platform::Statement;
using platform::TableDef;

// Thrown by the helpers to stop the copy at the first problem; migrateArchive catches it and its
// message becomes MigrateResult::error.
struct Failure {
  QString message;
};

// The table's key (the auto-increment field), which orders its rows on both stores.
QString keyOf(const TableDef& def) {
  for (const platform::FieldDef& f : def.fields)
    if (f.type == platform::FieldType::AutoInc) return f.name;
  // When no field is AutoInc, the first field orders the rows instead.
  return def.fields.first().name;
}

// Every field name in double quotes, comma-separated in definition order, so the SELECT and INSERT
// of copyTables share one column order: fields A and B give "A","B".
QString quotedList(const TableDef& def) {
  QStringList names;
  for (const platform::FieldDef& f : def.fields) names << '"' + f.name + '"';
  return names.join(',');
}

QString selectAll(const TableDef& def) {
  // The table name serves as both qualifier and table for either store; ordering by the key makes
  // both sides read rows in the same order, which the digests need to match.
  return QStringLiteral("SELECT %1 FROM \"%2\".\"%2\" ORDER BY \"%3\"")
      .arg(quotedList(def), def.name, keyOf(def));
}

// One value as the sum reads it, the same whichever store holds it: a number that is whole
// as an integer, any other number with all its digits, a text as it is, NULL apart.
void addValue(QCryptographicHash& hash, const Statement& s, int i) {
  QByteArray bytes;
  switch (s.columnType(i)) {
    case platform::ColumnType::Null:
      // NULL gets a marker of its own, so it never sums like an empty text or a zero.
      bytes = QByteArrayLiteral("\x01N");
      break;
    case platform::ColumnType::Integer:
      bytes = 'n' + QByteArray::number(s.columnInt(i));
      break;
    case platform::ColumnType::Float: {
      const double v = s.column(i).toDouble();
      // A float such as 3.0 is hashed as n3, like the integer 3, so one value stored as integer on
      // one side and float on the other sums the same. Below 9e15 a whole double is still an exact
      // integer; any other double is written with 17 significant digits so no bit is lost.
      bytes = 'n' + (std::floor(v) == v && std::fabs(v) < 9e15 ? QByteArray::number(qint64(v))
                                                               : QByteArray::number(v, 'g', 17));
      break;
    }
    case platform::ColumnType::Blob:
      bytes = 'b' + s.column(i).toByteArray().toHex();
      break;
    default:
      // Any other column type is read and hashed as UTF-8 text.
      bytes = 't' + s.columnText(i).toUtf8();
      break;
  }
  // Each value is hashed as its length, a colon and its bytes, so value boundaries are part of the
  // sum: texts ab then c and a then bc give different digests.
  hash.addData(QByteArray::number(bytes.size()) + ':' + bytes);
}

struct Sum {
  qint64 rows = 0;
  QByteArray digest;
  // The defaulted comparison checks both the row count and the digest.
  bool operator==(const Sum&) const = default;
};

// Reads every row of the table; `each` (when given) sees each row after it is summed.
Sum sumOf(Database& db, const TableDef& def, const std::function<void(const Statement&)>& each = {}) {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  Sum sum;
  Statement s = db.prepare(selectAll(def));
  while (s.step()) {
    for (int i = 0; i < s.columnCount(); ++i) addValue(hash, s, i);
    ++sum.rows;
    // each runs while the statement still sits on the row just hashed, so copyTables can bind
    // those same columns into its insert.
    if (each) each(s);
  }
  // Only the first 16 hex digits of the SHA-256 are kept; they are what TableSum reports.
  sum.digest = hash.result().toHex().left(16);
  return sum;
}

qint64 rowsOf(Database& db, const QString& table) {
  Statement s = db.prepare(QStringLiteral("SELECT count(*) FROM \"%1\".\"%1\"").arg(table));
  // A query that yields no row counts as 0.
  return s.step() ? s.columnInt(0) : 0;
}

QString describe(const QString& where) {
  return platform::ServerConnection::isServerUrl(where) ? platform::ServerConnection::displayUrl(where)
                                                        : QDir::toNativeSeparators(where);
}

void openStore(Database& db, const QString& where, bool readOnly) {
  // Both schemas are set before connecting; whether the store is a server or a folder follows from
  // the form of where.
  db.setSchema(data::currentSchema(), data::olderSchema());
  if (platform::ServerConnection::isServerUrl(where))
    db.setServer(where);
  else
    db.setDirectory(where);
  db.setReadOnly(readOnly);
  db.connect();
}

// The tables of the archive that the source holds, opened; a table of another structure
// version stops the copy before anything is written.
QList<TableDef> sourceTables(Database& from, const QString& source) {
  QList<TableDef> out;
  for (const TableDef& def : data::currentSchema()) {
    // A table whose file the source lacks is skipped, not created.
    if (!from.fileExists(def.name)) continue;
    const int version = from.tableVersion(def.name);
    // Only the major part of the version must match; a table of another minor version is copied as
    // it is.
    if (platform::majorVersion(version) != platform::majorVersion(def.userVersion))
      throw Failure{QStringLiteral("La tabella %1 di %2 ha la struttura di un'altra versione del programma: "
                                   "aprire prima l'archivio con VELARO per aggiornarlo.")
                        .arg(def.name, describe(source))};
    from.openTable(def.name);
    out << def;
  }
  // A source holding none of the schema's tables is refused.
  if (out.isEmpty())
    throw Failure{QStringLiteral("In %1 non c'è un archivio di VELARO.").arg(describe(source))};
  return out;
}

// Every table of the archive on the target, made where missing, and opened.
void makeTables(Database& to) {
  // Unlike sourceTables, this makes every table of the schema, so the target has the full set even
  // when the source lacked some.
  for (const TableDef& def : data::currentSchema()) {
    if (!to.fileExists(def.name)) to.createTable(def.name);
    to.openTable(def.name);
  }
}

// Copies the tables into `to`, inside its open transaction, and checks them.
QList<QPair<QString, Sum>> copyTables(Database& from, Database& to, const QList<TableDef>& tables) {
  QList<QPair<QString, Sum>> sums;
  for (const TableDef& def : tables) {
    // The municipalities a first opening put there give way to the source's.
    if (def.name == QLatin1String("COMUNI")) to.exec(QStringLiteral("DELETE FROM \"COMUNI\".\"COMUNI\""));
    QStringList marks;
    // One numbered placeholder per field, in the order of quotedList: three fields give ?1,?2,?3.
    for (int i = 1; i <= def.fields.size(); ++i) marks << QStringLiteral("?%1").arg(i);
    Statement insert = to.prepare(QStringLiteral("INSERT INTO \"%1\".\"%1\" (%2) VALUES (%3)")
                                      .arg(def.name, quotedList(def), marks.join(',')));
    // Rows are inserted while the source is being read and summed, so each source table is read
    // once. The insert is reset after each row so it can be bound again.
    const Sum read = sumOf(from, def, [&](const Statement& row) {
      for (int i = 0; i < row.columnCount(); ++i) insert.bind(i + 1, row.column(i));
      insert.exec();
      insert.reset();
    });
    // Inserting explicit keys leaves the server's serial sequence behind. setval with false makes
    // the next generated key max+1, or 1 for an empty table: after keys up to 41 the next new row
    // gets 42. Names are lowercased because this query's identifiers are unquoted.
    if (to.onServer()) {
      const QString key = keyOf(def).toLower();
      Statement counter = to.prepare(
          QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', '%2'), coalesce(max(%2), 0) + 1, false) "
                         "FROM %1")
              .arg(def.name.toLower(), key));
      counter.step();
    }
    // The target is read back with the same SELECT in key order, inside the still-open
    // transaction, so the compared rows are the ones the commit would keep.
    const Sum written = sumOf(to, def);
    // A mismatch in rows or digest throws, so migrateArchive never reaches tx.commit.
    if (!(written == read))
      throw Failure{
          QStringLiteral("La copia della tabella %1 non corrisponde all'origine (%2 righe lette, %3 "
                         "scritte): migrazione annullata.")
              .arg(def.name)
              .arg(read.rows)
              .arg(written.rows)};
    // The source's sum is what the result reports for the table.
    sums << qMakePair(def.name, read);
  }
  return sums;
}

}  // namespace

MigrateResult migrateArchive(const MigrateJob& job) {
  MigrateResult result;
  const bool fromServer = platform::ServerConnection::isServerUrl(job.source);
  const bool toServer = platform::ServerConnection::isServerUrl(job.target);
  const QString& source = job.source;
  // A folder target is normalised so its parent and name can be split for the temporary folder; a
  // URL is used as written.
  const QString target = toServer ? job.target : QDir::cleanPath(job.target);
  try {
    if (!fromServer && !QFileInfo(source).isDir())
      throw Failure{QStringLiteral("La cartella %1 non esiste.").arg(describe(source))};
    // The same string on both sides, or two existing folders with one canonical path, is refused.
    if (source == job.target ||
        (!fromServer && !toServer &&
         QFileInfo(source).canonicalFilePath() == QFileInfo(target).canonicalFilePath()))
      throw Failure{QStringLiteral("L'origine e la destinazione sono lo stesso archivio.")};
    // A folder target must be missing or an empty folder; hidden entries count as content.
    if (!toServer && QFileInfo::exists(target) &&
        !(QFileInfo(target).isDir() &&
          QDir(target).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)))
      throw Failure{QStringLiteral("La destinazione %1 non è vuota.").arg(describe(target))};
    Database from;
    openStore(from, source, true);
    // Tables are checked and opened before the snapshot starts, so a version mismatch stops before
    // any target is made.
    const QList<TableDef> tables = sourceTables(from, source);
    // One snapshot of the whole source, also while others work on it.
    platform::Transaction snapshot(from);
    if (fromServer) from.exec(QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ"));

    // Stays empty for a server target. For a folder it owns the temporary folder, which is removed
    // on destruction unless setAutoRemove(false) is reached.
    std::optional<QTemporaryDir> work;
    Database to;
    if (toServer) {
      openStore(to, target, false);
    } else {
      const QFileInfo t(target);
      QDir().mkpath(t.absolutePath());
      // The hidden temporary folder sits in the target's own parent, so the final rename stays
      // within one folder: a target /x/data gives /x/.data-migra- plus six filled-in characters.
      work.emplace(t.absolutePath() + QStringLiteral("/.") + t.fileName() + QStringLiteral("-migra-XXXXXX"));
      if (!work->isValid())
        throw Failure{QStringLiteral("Impossibile creare una cartella in %1: %2")
                          .arg(QDir::toNativeSeparators(t.absolutePath()), work->errorString())};
      openStore(to, work->path() + '/', false);
      // Files are attached outside a transaction; the folder is not yet the target's.
      makeTables(to);
    }
    // Every write to the target from here on is inside tx.
    platform::Transaction tx(to);
    if (toServer) {
      // Existing server tables are emptied when replace is set. Otherwise any table holding rows
      // refuses the copy; COMUNI is excepted because copyTables empties it anyway.
      for (const TableDef& def : data::currentSchema()) {
        if (!to.fileExists(def.name)) continue;
        if (job.replace)
          to.exec(QStringLiteral("DELETE FROM \"%1\".\"%1\"").arg(def.name));
        else if (def.name != QLatin1String("COMUNI") && rowsOf(to, def.name) > 0)
          throw Failure{QStringLiteral("L'archivio di destinazione %1 non è vuoto (tabella %2).")
                            .arg(describe(target), def.name)};
      }
      // On the server, missing tables are made inside the transaction, after the emptiness check.
      makeTables(to);
    }
    const QList<QPair<QString, Sum>> sums = copyTables(from, to, tables);
    tx.commit();
    // The target is disconnected before the rename, so the engine holds no file of the folder
    // open.
    to.disconnect();
    if (work) {
      // The folder takes its name only when it is complete.
      QDir().rmdir(target);
      if (!QDir().rename(work->path(), target))
        throw Failure{QStringLiteral("Impossibile creare la cartella %1.").arg(describe(target))};
      // The folder is kept only after a successful rename; on any earlier throw it is deleted with
      // work.
      work->setAutoRemove(false);
    }
    for (const auto& [table, sum] : sums)
      result.tables << TableSum{table, sum.rows, QString::fromLatin1(sum.digest)};
    result.done = true;
  } catch (const Failure& f) {
    result.error = f.message;
  } catch (const EngineError& e) {
    // An EngineError that names a table gets that name in parentheses in the message.
    const QString table = e.table().isEmpty() ? QString() : QStringLiteral(" (tabella %1)").arg(e.table());
    result.error = QStringLiteral("Copia dell'archivio non riuscita%1: %2").arg(table, e.message());
  }
  return result;
}

BackupResult runServerBackup(BackupJob job, const QString& server, platform::Operator& op,
                             const WorkEvents& events) {
  // The temporary folder lives to the end of the function, so the copy exists while runBackup
  // reads it.
  QTemporaryDir work;
  if (events.log) events.log(QStringLiteral("Lettura dell'archivio sul server %1").arg(describe(server)));
  const QString folder = work.path() + QStringLiteral("/dati");
  const MigrateResult copied =
      work.isValid() ? migrateArchive({server, folder, false}) : MigrateResult{false, work.errorString(), {}};
  if (!copied.done) {
    op.message(QStringLiteral("Errore"), QStringLiteral("Salvataggio non eseguito: %1").arg(copied.error),
               platform::Icon::Critical, platform::Ok, platform::Ok);
    // On failure the operator is told and a default BackupResult, with done false, is returned.
    return {};
  }
  // Any dataFolder the caller set is replaced by the copy's folder, ending in the separator
  // BackupJob expects.
  job.dataFolder = folder + '/';
  return runBackup(job, op, events);
}

RestoreResult runServerRestore(RestoreJob job, const QString& server, platform::Operator& op,
                               const WorkEvents& events) {
  QTemporaryDir work;
  const QString program = work.path() + '/';
  QDir().mkpath(program + QStringLiteral("dati"));
  job.dataFolder = program + QStringLiteral("dati/");
  // The Ente's settings go in place only once the server holds the tables.
  const QString settingsFile = job.settingsFile;
  // runRestore writes the settings into the temporary folder, so the real file stays untouched if
  // the server copy fails.
  if (!settingsFile.isEmpty()) job.settingsFile = work.path() + QStringLiteral("/ripristino.ini");
  RestoreResult r = runRestore(job, op, events);
  if (!r.done) return r;
  {
    // Tables of an earlier release get today's structure, as at the start of the program.
    Tdm upgrade(program, QDate::currentDate(), op, Tdm::Access::Write);
  }
  if (events.log) events.log(QStringLiteral("Scrittura dell'archivio sul server %1").arg(describe(server)));
  // With replace set, the server's existing rows are deleted inside the migration's own
  // transaction.
  const MigrateResult copied = migrateArchive({job.dataFolder, server, true});
  if (!copied.done) {
    op.message(QStringLiteral("Errore"),
               QStringLiteral("Ripristino non eseguito, l'archivio sul server è rimasto com'era: %1")
                   .arg(copied.error),
               platform::Icon::Critical, platform::Ok, platform::Ok);
    return {};
  }
  // The settings move only when runRestore wrote them and the caller gave a file. They go to a
  // .tmp beside it, removed first because QFile::copy does not overwrite, and replaceFile then
  // puts them in place. r.settings reports whether this worked.
  if (r.settings && !settingsFile.isEmpty()) {
    QFile::remove(settingsFile + QStringLiteral(".tmp"));
    r.settings = QFile::copy(job.settingsFile, settingsFile + QStringLiteral(".tmp")) &&
                 platform::replaceFile(settingsFile + QStringLiteral(".tmp"), settingsFile);
  }
  return r;
}

QString serverRepairText() {
  return QStringLiteral(
      "L'archivio è su un server PostgreSQL, che ne mantiene da sé l'integrità: non c'è nulla da riparare.");
}

QString describeArchive(const QString& where) {
  return describe(where);
}

}  // namespace maintenance
