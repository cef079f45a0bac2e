// velaro-cli migra DA A: copies an archive from one store to the other (maintenance::
// migrateArchive): DA and A are each a folder of table files (or a program folder whose
// dati/ holds them) or a postgresql:// URL; A must be empty. One line per table copied:
//   TABELLA          righe N controllo SOMMA
// with the rows and the checksum found equal on both sides. Exit 0 done, 1 refused or failed
// (the reason on standard error, nothing left on A), 2 wrong arguments.

#include <QDir>
#include <QTextStream>

#include "cli/Cli.h"
#include "maintenance/Migrate.h"
#include "platform/ServerConnection.h"

namespace cli {

namespace {
// A folder of files: the folder of the table files, or a program folder whose dati/ holds
// them.
QString filesFolder(const QString& given) {
  const QDir dir(QDir(QDir::currentPath()).absoluteFilePath(given));
  if (!dir.entryList({QStringLiteral("*.DAT"), QStringLiteral("*.dat")}, QDir::Files).isEmpty())
    return dir.absolutePath() + '/';
  for (const QString& sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    if (sub.compare(QLatin1String("dati"), Qt::CaseInsensitive) == 0) return dir.absoluteFilePath(sub) + '/';
  return dir.absolutePath() + '/';
}

}  // namespace

int migra(Context& ctx) {
  if (ctx.args.size() != 2) return usage(2);
  for (const QString& a : ctx.args)
    if (a.startsWith(QLatin1String("--"))) return usage(2);
  maintenance::MigrateJob job;
  job.source = platform::ServerConnection::isServerUrl(ctx.args[0]) ? ctx.args[0] : filesFolder(ctx.args[0]);
  job.target = platform::ServerConnection::isServerUrl(ctx.args[1])
                   ? ctx.args[1]
                   : QDir(QDir::currentPath()).absoluteFilePath(ctx.args[1]);
  const maintenance::MigrateResult r = maintenance::migrateArchive(job);
  if (!r.done) {
    QTextStream(stderr) << r.error << QStringLiteral(" Migrazione non eseguita.") << Qt::endl;
    return 1;
  }
  QTextStream out(stdout);
  for (const maintenance::TableSum& t : r.tables)
    out << QStringLiteral("%1 righe %2 controllo %3").arg(t.table, -16).arg(t.rows, 8).arg(t.digest)
        << Qt::endl;
  return 0;
}

}  // namespace cli
