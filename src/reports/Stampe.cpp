/*
 * Report commands. Each one resets the engine dm.fr1, gives it variables and one data set, then
 * show loads a .frf template from the program folder and previews it. The engine's GETCOMUNE
 * function turns a municipality ID into its name through Stampe::GetComune, with results cached
 * until the next reset. PrintRichiedenti reads its rows through Q1 and closes it however it ends.
 */
#include "reports/Stampe.h"

#include <QHash>
#include <memory>
#include <optional>

#include "data/Datamodule.h"
#include "data/Schema.h"
#include "platform/Operator.h"
#include "platform/Statement.h"

using platform::ReportDataSet;

namespace {
const QString kTitle = QStringLiteral("Stampa");

std::optional<QString> tipoDescription(const QString& code) {
  const QString name = data::serviceName(code);
  // An empty service name leaves the TIPO variable unset rather than setting it to empty text.
  if (name.isEmpty()) return std::nullopt;
  return name;
}

QString statoDescription(const QString& code) {
  if (code == QLatin1String("A")) return QStringLiteral("Aperta");
  if (code == QLatin1String("C")) return QStringLiteral("File Creato");
  if (code == QLatin1String("T")) return QStringLiteral("Trasmessa");
  // Any other code, including an empty one, gives an empty STATO.
  return {};
}

// Every command starts from an empty engine that offers the report functions.
void resetEngine(Tdm& dm) {
  dm.fr1.clear();
  // A list names the same few municipalities on many rows: look each one up once.
  auto names = std::make_shared<QHash<QString, QString>>();
  dm.fr1.setFunction(QStringLiteral("GETCOMUNE"), [&dm, names](const QString& argument) {
    auto it = names->constFind(argument);
    if (it != names->constEnd()) return *it;
    return *names->insert(argument, reports::Stampe(dm).GetComune(argument));
  });
}

// Loads the template from the program folder, renders it and shows the preview. A missing
// or broken template is told to the operator and nothing is shown.
void show(Tdm& dm, const QString& templateFile, const QString& title) {
  platform::BusyCursor busy(dm.op());
  std::optional<platform::ReportDocument> report;
  // report stays empty when either the load or prepare fails, and both cases end in the warning
  // with fr1's error text.
  if (dm.fr1.loadFromFile(dm.programFolder() + templateFile)) report = dm.fr1.prepare(title);
  // The cursor is restored before the warning or the preview appears.
  busy.release();
  if (!report) {
    dm.op().warn(kTitle, dm.fr1.error());
    return;
  }
  dm.op().preview(*report);
}

// The declaration lists: the requests of the current declaration with its six variables.
void printDeclaration(Tdm& dm, const QString& templateFile, const QString& title) {
  // An open table with a current row is required.
  if (!dm.ttDENUNCE.active() || dm.ttDENUNCE.recNo() < 0) {
    dm.op().warn(kTitle, QStringLiteral("Nessuna denuncia da stampare."));
    return;
  }
  platform::BusyCursor busy(dm.op());
  resetEngine(dm);
  dm.fr1.setVariable(QStringLiteral("ENTE"), dm.config.ente.DENOMINAZIONE);
  dm.fr1.setVariable(QStringLiteral("NOME_DENUNCIA"), dm.ttDENUNCE.text(QStringLiteral("DESCRIZIONE")));
  dm.fr1.setVariable(QStringLiteral("ANNUALITA"), dm.ttDENUNCE.integer(QStringLiteral("ANNO")));
  dm.fr1.setVariable(QStringLiteral("PROGRESSIVO"), dm.ttDENUNCE.integer(QStringLiteral("PROGRESSIVO")));
  if (auto tipo = tipoDescription(dm.ttDENUNCE.text(QStringLiteral("TIPO"))))
    dm.fr1.setVariable(QStringLiteral("TIPO"), *tipo);
  dm.fr1.setVariable(QStringLiteral("STATO"), statoDescription(dm.ttDENUNCE.text(QStringLiteral("STATO"))));
  dm.fr1.setDataSet(ReportDataSet::fromTable(dm.ttRICHIESTE));
  // KW and CONSUMO_ANNUO are the totalled fields.
  dm.fr1.setSumFields({QStringLiteral("KW"), QStringLiteral("CONSUMO_ANNUO")});
  // The busy cursor is released here because show sets its own.
  busy.release();
  show(dm, templateFile,
       QStringLiteral("%1 - %2").arg(title, dm.ttDENUNCE.text(QStringLiteral("DESCRIZIONE"))));
}
}  // namespace

namespace reports {

void Stampe::PrintDenuncia() {
  printDeclaration(dm_, QStringLiteral("denuncia.frf"), QStringLiteral("Elenco richieste"));
}

void Stampe::PrintDenunciaDettaglio() {
  // Electricity declarations (TIPO equal to data::kEE) use the template ending in 1; all others,
  // and a closed table, use the plain one.
  const bool electricity = dm_.ttDENUNCE.active() && dm_.ttDENUNCE.text(QStringLiteral("TIPO")) == data::kEE;
  printDeclaration(
      dm_, electricity ? QStringLiteral("denuncia_dettaglio1.frf") : QStringLiteral("denuncia_dettaglio.frf"),
      QStringLiteral("Elenco richieste con dettaglio"));
}

void Stampe::PrintRichiedenti() {
  // Q1 is closed after the preview, and also when preparing the report fails.
  struct CloseQuery {
    platform::Query& query;
    ~CloseQuery() { query.close(); }
  } closeQ1{dm_.Q1};
  platform::BusyCursor busy(dm_.op());
  dm_.Q1.close();
  dm_.Q1.setKeepRows(false);
  dm_.Q1.setSql(
      QStringLiteral("select * from RICHIEDENTI order by PERS_COGNOME , PERS_NOME , AZ_DENOMINAZIONE"));
  dm_.Q1.open();
  resetEngine(dm_);
  dm_.fr1.setVariable(QStringLiteral("ENTE"), dm_.config.ente.DENOMINAZIONE);
  dm_.fr1.setDataSet(ReportDataSet::fromQuery(dm_.Q1));
  busy.release();
  show(dm_, QStringLiteral("richiedenti.frf"), QStringLiteral("Elenco richiedenti"));
}

void Stampe::PrintProblemi() {
  resetEngine(dm_);
  dm_.fr1.setDataSet(ReportDataSet::fromMemory(dm_.mtProblemi));
  show(dm_, QStringLiteral("problemi.frf"), QStringLiteral("Codici fiscali da verificare"));
}

QString Stampe::GetComune(const QString& argument) const {
  bool ok = false;
  // For example, "  57 " trims to 57, while non-numeric text or 0 skips the query.
  const int id = argument.trimmed().toInt(&ok);
  if (ok && id != 0) {
    platform::Statement st = dm_.Database1.prepare(QStringLiteral("SELECT NOME FROM COMUNI WHERE ID = :id"));
    st.bind(QStringLiteral("id"), id);
    if (st.step()) return st.columnText(0);
  }
  // Returned for a non-numeric or zero argument and for an ID that is not in COMUNI.
  return QStringLiteral("**********");
}

}  // namespace reports
