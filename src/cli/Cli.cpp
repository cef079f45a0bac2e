#include "cli/Cli.h"

#include "data/Datamodule.h"
#include "platform/ConsoleOperator.h"

#include <QDate>
#include <QDir>
#include <QTextStream>

namespace cli {

namespace {
QTextStream& out() {
  static QTextStream s(stdout);
  return s;
}

int usage(int status) {
  QTextStream err(stderr);
  err << "uso: velaro-cli [--cartella CARTELLA] COMANDO [ARGOMENTI]\n\nComandi:\n";
  for (const CommandInfo& c : commands()) err << "  " << c.usage << "\n";
  return status;
}

QString versionText(int userVersion) {
  if (userVersion < 0) return QStringLiteral("-");
  return QStringLiteral("%1.%2").arg(userVersion / 65536).arg(userVersion % 65536);
}

int stato(Context& ctx) {
  if (!ctx.args.isEmpty()) return usage(2);
  Tdm dm(ctx.programFolder, QDate::currentDate(), ctx.op);
  int status = 0;
  for (const Tdm::TableStatus& s : dm.tableStatus()) {
    out() << QStringLiteral("%1 versione %2 righe %3 %4")
                 .arg(s.file, -16)
                 .arg(versionText(s.version), -5)
                 .arg(s.rows < 0 ? QStringLiteral("-") : QString::number(s.rows), 8)
                 .arg(s.problem.isEmpty() ? QStringLiteral("ok") : s.problem)
          << Qt::endl;
    if (!s.problem.isEmpty()) status = 1;
  }
  return status;
}
int creaDenuncia(Context& ctx) {
  bool ok = false;
  const int anno = ctx.args.value(0).toInt(&ok);
  const QString tipo = ctx.args.value(1).toUpper();
  if (ctx.args.size() != 2 || !ok || !QStringList({"EE", "IDR", "GAS"}).contains(tipo)) return usage(2);
  Tdm dm(ctx.programFolder, QDate::currentDate(), ctx.op);
  if (!dm.ttDENUNCE.active()) return 1;
  dm.FilterDenunce(tipo);
  if (!dm.CreateDenuncia(anno, tipo)) {
    ctx.op.popup(QStringLiteral("Operazione annullata. E' probabile che esiste una trasmissione ancora aperta per l'anno ") +
                 QString::number(anno));
    return 1;
  }
  out() << dm.ttDENUNCE.integer("ID_DENUNCIA") << Qt::endl;
  return 0;
}
}  // namespace

const QList<CommandInfo>& commands() {
  static const QList<CommandInfo> all = {
      {"stato", "stato                      apre l'archivio e mostra lo stato di ogni tabella", stato},
      {"crea-denuncia", "crea-denuncia ANNO EE|IDR|GAS  crea una denuncia aperta e ne stampa l'ID_DENUNCIA",
       creaDenuncia},
  };
  return all;
}

int run(const QStringList& arguments, const QString& defaultFolder) {
  QStringList args = arguments;
  QString folder = defaultFolder;
  platform::ConsoleOperator op;
  while (!args.isEmpty() && args.first().startsWith("--")) {
    const QString opt = args.takeFirst();
    if (opt == "--cartella" && !args.isEmpty()) {
      folder = QDir(args.takeFirst()).absolutePath();
    } else if (opt == "--help" || opt == "-h") {
      return usage(0);
    } else {
      return usage(2);
    }
  }
  if (args.isEmpty()) return usage(2);
  const QString name = args.takeFirst();
  for (const CommandInfo& c : commands()) {
    if (name != QLatin1String(c.name)) continue;
    Context ctx{folder, args, op};
    return c.run(ctx);
  }
  return usage(2);
}

}  // namespace cli
