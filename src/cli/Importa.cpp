// velaro-cli importa FILE [--nuova | --aggiungi]: the check and the import of a supply file,
// as the import window runs them, with the log on standard output.

#include <QFileInfo>
#include <QTextStream>

#include "cli/Cli.h"
#include "data/Datamodule.h"
#include "platform/ConsoleOperator.h"
#include "transmission/Importazione.h"

namespace cli {

namespace {
// The console Operator, but the question "Denuncia già presente" takes the answer of the
// command line, and the import's own messages go to standard output with its log.
class ImportOperator : public platform::Operator {
 public:
  ImportOperator(platform::ConsoleOperator& console, platform::Button answer, QTextStream& out)
      : console_(console), answer_(answer), out_(out) {}

  platform::Button message(const QString& title, const QString& text, platform::Icon icon,
                           platform::Buttons buttons, platform::Button defaultButton) override {
    if (buttons != (platform::Yes | platform::No | platform::Cancel) && buttons != platform::Ok)
      return console_.message(title, text, icon, buttons, defaultButton);
    out_ << QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n')) << Qt::endl;
    if (buttons == platform::Ok) return platform::Ok;
    out_ << "  -> "
         << (answer_ == platform::Yes  ? "Sì"
             : answer_ == platform::No ? "No"
                                       : "Annulla")
         << Qt::endl;
    return answer_;
  }
  void popup(const QString& html) override { console_.popup(html); }
  std::optional<QString> input(const QString& t, const QString& p, const QString& x) override {
    return console_.input(t, p, x);
  }
  QString openFileName(const QString& t, const QString& f, const QString& x) override {
    return console_.openFileName(t, f, x);
  }
  QString saveFileName(const QString& t, const QString& p, const QString& x) override {
    return console_.saveFileName(t, p, x);
  }
  QString existingFolder(const QString& t, const QString& f) override {
    return console_.existingFolder(t, f);
  }
  void preview(const platform::ReportDocument& r) override { console_.preview(r); }
  std::unique_ptr<platform::Progress> progress(const QString& c, const QString& l) override {
    return console_.progress(c, l);
  }
  void setBusy(bool) override {}
  void processEvents() override {}

 private:
  platform::ConsoleOperator& console_;
  platform::Button answer_;
  QTextStream& out_;
};
}  // namespace

int importa(Context& ctx) {
  QString path;
  platform::Button answer = platform::Cancel;
  int answers = 0;
  for (const QString& a : ctx.args) {
    if (a == QLatin1String("--nuova")) {
      answer = platform::Yes;
      ++answers;
    } else if (a == QLatin1String("--aggiungi")) {
      answer = platform::No;
      ++answers;
    } else if (a.startsWith(QLatin1String("--")) || !path.isEmpty()) {
      return usage(2);
    } else {
      path = a;
    }
  }
  if (path.isEmpty() || answers > 1) return usage(2);

  QTextStream out(stdout);
  ImportOperator op(ctx.op, answer, out);
  if (!QFileInfo(path).isFile()) {
    op.showMessage(QStringLiteral("Il file %1 non esiste.").arg(path));
    return 1;
  }
  Tdm dm(ctx.programFolder, QDate::currentDate(), op, archiveAccess(ctx), ctx.server);
  if (!dm.ttDENUNCE.active() || !dm.ttRICHIESTE.active() || !dm.ttRICHIEDENTI.active()) return 1;
  transmission::ImportTables tables(dm);
  const auto print = [&out](const QString& line) { out << line << Qt::endl; };
  transmission::ImportSession session;
  session.check = transmission::checkSupplyFile(QFileInfo(path).absoluteFilePath(), dm.today(), print);
  if (!session.check.accepted) {
    op.showMessage(QStringLiteral("File non accettato.Controllare le linee"));
    return 1;
  }
  session.log = print;
  if (!transmission::Importazione(dm).Importa(QFileInfo(path).absoluteFilePath(), session)) return 1;
  // Requests left out, or taken over with values that could not be read, are not a clean import.
  return session.nonLette == 0 && session.nonImportate == 0 ? 0 : 1;
}

}  // namespace cli
