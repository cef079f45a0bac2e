// velaro-cli importa-tabella, esporta, esporta-richiedenti: contracts from a CSV file or a
// spreadsheet into a declaration, and the lists out to one.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTextStream>

#include "cli/Cli.h"
#include "data/Datamodule.h"
#include "data/Schema.h"
#include "declarations/Anni.h"
#include "platform/ConsoleOperator.h"
#include "platform/EngineError.h"
#include "tabelle/Export.h"
#include "tabelle/TableImport.h"

namespace cli {

namespace {
// Exit status for an archive held by another process, the 3 documented in Cli.h.
constexpr int kArchiveBusy = 3;

// A single static stream, so the capture-less findings lambda and every command write through the
// same buffer in order.
QTextStream& out() {
  static QTextStream s(stdout);
  return s;
}

// Opens the archive as every writing command does; another program holding it is exit 3.
std::unique_ptr<Tdm> openArchive(Context& ctx, int& status) {
  // Only an EngineError that reports a busy archive is caught; any other exception propagates to
  // the caller.
  try {
    auto dm = std::make_unique<Tdm>(ctx.programFolder, QDate::currentDate(), ctx.op, archiveAccess(ctx),
                                    ctx.server);
    // Without these three tables the commands cannot work: status 1 and a null archive.
    if (!dm->ttDENUNCE.active() || !dm->ttRICHIESTE.active() || !dm->ttRICHIEDENTI.active()) {
      status = 1;
      return nullptr;
    }
    return dm;
  } catch (const platform::EngineError& e) {
    if (!e.isBusy()) throw;
    ctx.op.showMessage(QStringLiteral("Archivio in uso: %1").arg(e.message()));
    status = kArchiveBusy;
    return nullptr;
  }
}

// Validates every argument, reads the header row and builds the column mapping before the archive
// is opened, so a bad file or mapping leaves the archive untouched.
int importaTabella(Context& ctx) {
  QMap<QString, QString> o;
  const QStringList withValue = {"--servizio", "--anno", "--foglio", "--mappa", "--duplicati", "--scarti"};
  // takeOptions removes the options, so exactly one argument must remain: the path of the file.
  if (!takeOptions(ctx.args, withValue, {"--prova"}, o) || ctx.args.size() != 1) return usage(2);
  // Upper-cased, so "gas" matches the code GAS.
  const QString servizio = o.value("--servizio").toUpper();
  bool yearOk = false;
  const int anno = o.value("--anno").toInt(&yearOk);
  const QString duplicati = o.value("--duplicati", QStringLiteral("salta"));
  // The year must parse and be exactly four characters; "--duplicati" defaults to "salta".
  if (!data::kServiceCodes.contains(servizio) || !yearOk || o.value("--anno").size() != 4 ||
      (duplicati != QLatin1String("salta") && duplicati != QLatin1String("aggiorna")))
    return usage(2);
  // Only years from kPrimoAnno to ultimoAnno(today) are allowed; any other year is exit 2 with the
  // allowed range in the message.
  const int ultimo = declarations::ultimoAnno(QDate::currentDate());
  if (anno < declarations::kPrimoAnno || anno > ultimo) {
    ctx.op.showMessage(QStringLiteral("Anno non consentito: %1 (si possono creare denunce dal %2 al %3)")
                           .arg(anno)
                           .arg(declarations::kPrimoAnno)
                           .arg(ultimo));
    return 2;
  }
  const QString path = ctx.args.first();

  QString error;
  tabelle::ReadOptions read;
  read.sheet = o.value("--foglio");
  // A null reader comes back with the reason in error.
  std::unique_ptr<tabelle::TableReader> reader = tabelle::openTable(path, read, &error);
  tabelle::Row header;
  int headerNumber = 0;
  // The first row is the header; if there is none, the reader's own error is used, or a "no rows"
  // message, and the reader is reset so the check below reports it.
  if (reader && !reader->next(header, headerNumber)) {
    error = reader->error().isEmpty() ? QStringLiteral("Il file %1 non contiene righe.").arg(path)
                                      : reader->error();
    reader.reset();
  }
  if (!reader) {
    ctx.op.showMessage(error);
    return 1;
  }
  const QStringList headers = tabelle::headerTexts(header);
  tabelle::Mapping mapping;
  // A JSON mapping is read against the header texts, and any error it reports is exit 2. Without
  // one, the mapping is guessed and each matched field is printed as "field = header" so the user
  // can check it.
  if (o.contains("--mappa")) {
    QFile f(o.value("--mappa"));
    if (!f.open(QIODevice::ReadOnly)) {
      ctx.op.showMessage(
          QStringLiteral("Impossibile leggere la mappatura %1: %2").arg(f.fileName(), f.errorString()));
      return 2;
    }
    mapping = tabelle::mappingFromJson(f.readAll(), headers, &error);
    if (!error.isEmpty()) {
      ctx.op.showMessage(error);
      return 2;
    }
  } else {
    mapping = tabelle::guessMapping(headers);
    for (const tabelle::Target& t : tabelle::targets())
      if (mapping.contains(t.field))
        out() << QStringLiteral("Mappatura: %1 = %2").arg(t.field, headers.value(mapping.value(t.field)))
              << Qt::endl;
  }

  int status = 0;
  std::unique_ptr<Tdm> dm = openArchive(ctx, status);
  if (!dm) return status;
  tabelle::ImportSettings settings;
  settings.servizio = servizio;
  settings.anno = anno;
  settings.duplicates =
      duplicati == QLatin1String("aggiorna") ? tabelle::Duplicates::Update : tabelle::Duplicates::Skip;
  // With --prova the rows go through the import as a trial run (dryRun).
  settings.dryRun = o.contains("--prova");
  tabelle::ImportEvents events;
  // Each finding is printed as the import reports it, before the summary line.
  events.finding = [](const tabelle::Finding& f) { out() << f.line() << Qt::endl; };
  const tabelle::ImportOutcome r = tabelle::importRows(*dm, *reader, headers, mapping, settings, events);
  if (!r.error.isEmpty()) {
    ctx.op.showMessage(QStringLiteral("Importazione annullata: %1").arg(r.error));
    // If the archive became busy during the import, the exit is 3; any other error is 1.
    return r.archiveBusy ? kArchiveBusy : 1;
  }
  // Rows that updated an existing record count with the new rows under "Importate".
  out() << QStringLiteral("Importate: %1; scartate: %2; richiedenti nuovi: %3")
               .arg(r.importate + r.aggiornate)
               .arg(r.scartate)
               .arg(r.richiedentiNuovi)
        << Qt::endl;
  // Refused rows are written only when --scarti is given; a write failure is exit 1 even after a
  // successful import.
  if (o.contains("--scarti") && !tabelle::writeRefused(o.value("--scarti"), headers, r.refused, &error)) {
    ctx.op.showMessage(error);
    return 1;
  }
  // Any refused row makes the exit 1, matching the usage text.
  return r.scartate > 0 ? 1 : 0;
}

// Needs exactly ID and FILE; value(0) gives an empty string when there are no arguments, so ok
// stays false.
int esporta(Context& ctx) {
  bool ok = false;
  const int id = ctx.args.value(0).toInt(&ok);
  if (ctx.args.size() != 2 || !ok || ctx.args[1].startsWith(QLatin1String("--"))) return usage(2);
  int status = 0;
  std::unique_ptr<Tdm> dm = openArchive(ctx, status);
  // A busy archive still returns 3 through openArchive.
  if (!dm) return status;
  QString error;
  int rows = 0;
  if (!tabelle::exportDenuncia(*dm, id, ctx.args[1], &error, &rows)) {
    ctx.op.showMessage(error);
    return 1;
  }
  out() << QStringLiteral("Richieste esportate: %1").arg(rows) << Qt::endl;
  return 0;
}

int esportaRichiedenti(Context& ctx) {
  // Exactly one argument, the output file, and it must not look like an option.
  if (ctx.args.size() != 1 || ctx.args[0].startsWith(QLatin1String("--"))) return usage(2);
  int status = 0;
  std::unique_ptr<Tdm> dm = openArchive(ctx, status);
  if (!dm) return status;
  QString error;
  int rows = 0;
  if (!tabelle::exportRichiedenti(*dm, ctx.args[0], &error, &rows)) {
    ctx.op.showMessage(error);
    return 1;
  }
  out() << QStringLiteral("Richiedenti esportati: %1").arg(rows) << Qt::endl;
  return 0;
}
}  // namespace

// Built once. Only importa-tabella has writes = true; the two exports keep the default false and
// open the archive read-only beside a writer.
const QList<CommandInfo>& tableCommands() {
  static const QList<CommandInfo> all = {
      {"importa-tabella",
       "importa-tabella FILE --servizio EE|GAS|IDR --anno AAAA [--foglio NOME_O_NUMERO] [--mappa FILE.json]\n"
       "              [--duplicati salta|aggiorna] [--prova] [--scarti FILE]\n"
       "                             importa le utenze di un file CSV, XLSX o ODS (uscita 0 tutte "
       "importate,\n"
       "                             1 alcune scartate, 2 comando errato, 3 archivio in uso)",
       importaTabella, true},
      {"esporta", "esporta ID_DENUNCIA FILE.xlsx|FILE.csv  esporta le richieste della denuncia", esporta},
      {"esporta-richiedenti",
       "esporta-richiedenti FILE   esporta l'anagrafica dei richiedenti (.xlsx o .csv)", esportaRichiedenti},
  };
  return all;
}

}  // namespace cli
