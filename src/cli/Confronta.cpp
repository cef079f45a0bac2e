// velaro-cli confronta ID_DENUNCIA [ID_DENUNCIA_PRECEDENTE] [--fattore N]: the comparison of
// a declaration with an earlier one of its service, one line per finding
// (TIPO;ID_RICHIESTA_PRECEDENTE;ID_RICHIESTA;CODICE_TITOLARE;CONTRATTO;DETTAGLIO, a side that
// is missing left empty), then one summary line per kind. Exit 0 without findings, 1 with
// findings, 2 on a command line that names no comparison.

#include <QDate>
#include <QTextStream>

#include "cli/Cli.h"
#include "data/Datamodule.h"
#include "data/Schema.h"
#include "declarations/Confronto.h"
#include "platform/ConsoleOperator.h"

namespace cli {

// Parses the arguments, opens the archive, finds the current declaration and the one to compare it
// with, applies the thresholds and prints the findings and totals; every argument fault ends
// before the archive is opened.
int confronta(Context& ctx) {
  using namespace declarations;
  QStringList ids;
  std::optional<double> fattore;
  for (int i = 0; i < ctx.args.size(); ++i) {
    const QString& a = ctx.args[i];
    if (a == QLatin1String("--fattore")) {
      // A second --fattore, or one given as the last argument with no value after it, is a usage
      // error (exit 2).
      if (fattore || i + 1 >= ctx.args.size()) return usage(2);
      // The pre-increment consumes the value, so the loop does not read it again as an id.
      fattore = leggiFattore(ctx.args[++i]);
      if (!fattore) {
        ctx.op.showMessage(
            QStringLiteral("Fattore non valido: %1 (un numero da 1 a 1000000)").arg(ctx.args[i]));
        return 2;
      }
    } else if (a.startsWith(QLatin1String("--"))) {
      return usage(2);
    } else {
      ids << a;
    }
  }
  // One id compares with the previous declaration found in the archive; two ids name both sides;
  // none or three is exit 2.
  if (ids.isEmpty() || ids.size() > 2) return usage(2);
  // With a single id, numeri[1] stays 0 and is never read.
  int numeri[2] = {0, 0};
  for (int i = 0; i < ids.size(); ++i) {
    bool ok = false;
    numeri[i] = ids[i].toInt(&ok);
    // Text that is not a number, such as "12a", or a number that is not positive, such as "0", is
    // a usage error.
    if (!ok || numeri[i] <= 0) return usage(2);
  }

  // The archive is read-only here unless the command's entry marks it as writing (archiveAccess).
  Tdm dm(ctx.programFolder, QDate::currentDate(), ctx.op, archiveAccess(ctx), ctx.server);
  // Inactive tables mean the archive could not be opened: exit 1 with no output.
  if (!dm.ttDENUNCE.active() || !dm.ttRICHIESTE.active()) return 1;
  const std::optional<DenunciaConfronto> corrente = leggiDenuncia(dm.Database1, numeri[0]);
  if (!corrente) {
    ctx.op.showMessage(QStringLiteral("Denuncia %1 non trovata nell'archivio").arg(numeri[0]));
    return 2;
  }
  std::optional<DenunciaConfronto> precedente;
  if (ids.size() == 2) {
    precedente = leggiDenuncia(dm.Database1, numeri[1]);
    if (!precedente) {
      ctx.op.showMessage(QStringLiteral("Denuncia %1 non trovata nell'archivio").arg(numeri[1]));
      return 2;
    }
    // The same id given twice, for example 5 and 5, or two declarations of different services, is
    // refused with exit 2.
    if (precedente->ID_DENUNCIA == corrente->ID_DENUNCIA || precedente->TIPO != corrente->TIPO) {
      ctx.op.showMessage(
          QStringLiteral(
              "Si confrontano due denunce diverse dello stesso servizio: la %1 è di %2, la %3 di %4")
              .arg(corrente->ID_DENUNCIA)
              .arg(data::serviceName(corrente->TIPO))
              .arg(precedente->ID_DENUNCIA)
              .arg(data::serviceName(precedente->TIPO)));
      return 2;
    }
  } else {
    // Without a second id, the earlier declaration of the same service comes from
    // denunciaPrecedente.
    precedente = denunciaPrecedente(dm.Database1, *corrente);
    if (!precedente) {
      ctx.op.showMessage(QStringLiteral("Nessuna denuncia di %1 anteriore al %2 con cui confrontare la %3")
                             .arg(data::serviceName(corrente->TIPO))
                             .arg(corrente->ANNO)
                             .arg(corrente->ID_DENUNCIA));
      return 2;
    }
  }
  // The thresholds come from the archive; --fattore replaces only the factor and leaves the others
  // as read.
  SoglieConfronto soglie = leggiSoglie(dm.Database1);
  if (fattore) soglie.fattore = *fattore;
  const EsitoConfronto esito = confrontaDenunce(dm.Database1, *corrente, *precedente, soglie);

  QTextStream out(stdout);
  // An id of 0 or less marks the side that is missing and prints as an empty field.
  auto id = [](qint64 v) { return v > 0 ? QString::number(v) : QString(); };
  for (const Differenza& d : esito.differenze)
    out << nomeTipo(d.tipo) << ';' << id(d.idPrecedente) << ';' << id(d.idCorrente) << ';'
        << csvField(d.titolare) << ';' << csvField(d.contratto) << ';' << csvField(d.dettaglio) << '\n';
  // Prints one total per kind, even when its count is zero, in enum order from 0 to
  // kTipiDifferenza - 1.
  for (int t = 0; t < kTipiDifferenza; ++t) {
    const auto tipo = TipoDifferenza(t);
    out << QStringLiteral("Totale %1: %2").arg(nomeTipo(tipo)).arg(esito.conta(tipo)) << '\n';
  }
  out.flush();
  // Exit 1 here reports that there are findings, not that the command failed.
  return esito.differenze.isEmpty() ? 0 : 1;
}

}  // namespace cli
