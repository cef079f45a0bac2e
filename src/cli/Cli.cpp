/*
 * Command-line front end for the archive. run() takes the global options (--cartella, --archivio)
 * that precede the command name, finds that name in commands(), and builds a Context with the
 * folder, the remaining arguments, a console operator, the command's writes flag and the server
 * URL. For a writing command on a file archive it first reserves the data folder with an
 * ArchiveLock. Exceptions escaping a command become a message and status 1. Each command parses
 * ctx.args, opens a Tdm whose access follows the writes flag, prints results through one shared
 * stdout stream, and returns 0 on success, 1 on failure or findings and 2 on wrong usage.
 */
#include "cli/Cli.h"

#include <QDate>
#include <QDir>
#include <QEventLoop>
#include <QMap>
#include <QRegularExpression>
#include <QTextStream>
#include <algorithm>
#include <iostream>
#include <limits>
#include <optional>
#include <string>

#ifdef Q_OS_UNIX
#include <termios.h>
#include <unistd.h>
#else
#include <io.h>
#include <windows.h>
#endif

#include "data/ConfigFile.h"
#include "data/Datamodule.h"
#include "data/RecordsIO.h"
#include "data/Schema.h"
#include "data/ValidaRichiesta.h"
#include "declarations/Anni.h"
#include "declarations/Denunce.h"
#include "maintenance/Backup.h"
#include "maintenance/Migrate.h"
#include "maintenance/Repair.h"
#include "maintenance/Restore.h"
#include "platform/ArchiveLock.h"
#include "platform/ConsoleOperator.h"
#include "platform/EngineError.h"
#include "platform/FileSafety.h"
#include "platform/ServerConnection.h"
#include "platform/Statement.h"
#include "platform/Text.h"
#include "registry/Anagrafe.h"
#include "registry/CodiceFiscale.h"
#include "registry/LetturaCodice.h"
#include "registry/Richiedenti.h"
#include "transmission/CreateFileTrasmissione.h"
#include "transmission/DatiInvio.h"
#include "update/Notices.h"
#include "update/WebUpdate.h"
#include "velaro/Version.h"
#include "verifica/VerificaDenuncia.h"

namespace cli {

int importa(Context& ctx);    // Importa.cpp
int confronta(Context& ctx);  // Confronta.cpp
int migra(Context& ctx);      // Migra.cpp

// A value is quoted when it holds the separator, a quote, a line end, or leading or trailing
// blanks, so that readers which trim cells keep the spaces. Inner quotes are doubled. For example,
// a"b becomes "a""b" and " x" (with a leading space) becomes " x" in quotes; plain abc is returned
// unchanged.
QString csvField(const QString& value) {
  const bool quote = value.contains(';') || value.contains('"') || value.contains('\n') ||
                     value.contains('\r') || value != value.trimmed();
  if (!quote) return value;
  return '"' + QString(value).replace('"', QStringLiteral("\"\"")) + '"';
}

namespace {
// One static stream on stdout is shared by every command so their lines come out in order. Text
// written with '\n' appears only when Qt::endl or flush() is reached.
QTextStream& out() {
  static QTextStream s(stdout);
  return s;
}

}  // namespace

// Each word in withValue consumes the next argument as its value. Each word in flags is stored as
// "1". Any other word beginning with "--" makes the call fail. A valued option that is repeated or
// has no value also fails, whereas a repeated flag is simply overwritten. On success the
// positional words replace args in their original order; on failure args is left untouched.
// Example: {"5","--si","--caf","X"} with withValue {--caf} and flags {--si} gives out {--si:"1",
// --caf:"X"} and leaves args as {"5"}.
bool takeOptions(QStringList& args, const QStringList& withValue, const QStringList& flags,
                 QMap<QString, QString>& out) {
  QStringList rest;
  for (int i = 0; i < args.size(); ++i) {
    const QString a = args[i];
    if (withValue.contains(a)) {
      if (i + 1 >= args.size() || out.contains(a)) return false;
      out[a] = args[++i];
    } else if (flags.contains(a)) {
      out[a] = QStringLiteral("1");
    } else if (a.startsWith(QLatin1String("--"))) {
      return false;
    } else {
      rest << a;
    }
  }
  args = rest;
  return true;
}

// The archive is opened for writing only for commands marked as writing in commands(); all others
// open it read-only.
Tdm::Access archiveAccess(const Context& ctx) {
  return ctx.writes ? Tdm::Access::Write : Tdm::Access::Read;
}

// The text goes to stderr and the given status is returned, so callers can write return usage(2),
// and --help can use usage(0).
int usage(int status) {
  QTextStream err(stderr);
  err << "uso: velaro-cli [--cartella CARTELLA] [--archivio URL] COMANDO [ARGOMENTI]\n\n"
         "  --archivio URL  l'archivio su un server PostgreSQL (postgresql://host:porta/database),\n"
         "                  al posto di quello indicato in VELARO.INI\n\nComandi:\n";
  for (const CommandInfo& c : commands()) err << "  " << c.usage << "\n";
  return status;
}

namespace {
QString versionText(int userVersion) {
  // The version packs two numbers into one int: the high part is userVersion / 65536 and the low
  // part is userVersion % 65536, so 65538 prints as "1.2". A negative value, for an unknown
  // version, prints "-".
  if (userVersion < 0) return QStringLiteral("-");
  return QStringLiteral("%1.%2").arg(userVersion / 65536).arg(userVersion % 65536);
}

int stato(Context& ctx) {
  // removeAll accepts --completo in any position and any number of times; anything left over
  // afterwards is a usage error.
  const bool completo = ctx.args.removeAll(QStringLiteral("--completo")) > 0;
  if (!ctx.args.isEmpty()) return usage(2);
  // Without the mark of a clean end the opening checks every page of every file.
  if (completo) {
    // The Database object is made only to derive the data folder under the program folder. The
    // mark is dropped before the Tdm below opens the archive, so that opening does the full check.
    platform::Database where;
    where.setDirectory(QDir(ctx.programFolder).filePath(QStringLiteral("dati")));
    data::CleanEnd::forget(where.directory());
  }
  Tdm dm(ctx.programFolder, QDate::currentDate(), ctx.op, archiveAccess(ctx), ctx.server);
  int status = 0;
  for (const Tdm::TableStatus& s : dm.tableStatus()) {
    // A negative width left-aligns: the file name is padded to 16 characters and the version to 5.
    // The row count is right-aligned in 8 characters, and a count below zero prints as "-". Every
    // table is printed even after a problem is found, and any problem gives status 1.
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
  // value(0) yields an empty string when the argument is absent, so toInt fails. The size check
  // then demands exactly two arguments. The service is upper-cased, so "gas" is accepted as GAS.
  const int anno = ctx.args.value(0).toInt(&ok);
  const QString tipo = ctx.args.value(1).toUpper();
  if (ctx.args.size() != 2 || !ok || !data::kServiceCodes.contains(tipo)) return usage(2);
  // The years of the main window's links.
  const int ultimo = declarations::ultimoAnno(QDate::currentDate());
  // The year is checked before the archive is opened, so a year outside the range never touches
  // the archive.
  if (anno < declarations::kPrimoAnno || anno > ultimo) {
    ctx.op.showMessage(QStringLiteral("Anno non consentito: %1 (si possono creare denunce dal %2 al %3)")
                           .arg(anno)
                           .arg(declarations::kPrimoAnno)
                           .arg(ultimo));
    return 1;
  }
  Tdm dm(ctx.programFolder, QDate::currentDate(), ctx.op, archiveAccess(ctx), ctx.server);
  // An inactive declarations table ends the command with status 1, leaving the message to whatever
  // the opening reported.
  if (!dm.ttDENUNCE.active()) return 1;
  dm.FilterDenunce(tipo);
  if (!declarations::Denunce(dm).CreateDenuncia(anno, tipo)) {
    ctx.op.popup(
        QStringLiteral(
            "Operazione annullata. E' probabile che esiste una trasmissione ancora aperta per l'anno ") +
        QString::number(anno));
    return 1;
  }
  // The printed ID is read from the current row of ttDENUNCE after the creation succeeds.
  out() << dm.ttDENUNCE.integer("ID_DENUNCIA") << Qt::endl;
  return 0;
}
int scriviFile(Context& ctx) {
  QMap<QString, QString> o;
  const QStringList withValue = {
      "--tipo-comunicazione", "--protocollo", "--intermediario", "--caf", "--impegno", "--data-impegno"};
  // After the options are taken out, exactly one positional argument, the declaration ID, must
  // remain.
  if (!takeOptions(ctx.args, withValue, {"--si"}, o) || ctx.args.size() != 1) return usage(2);
  bool ok = false;
  const int id = ctx.args[0].toInt(&ok);
  if (!ok) return usage(2);
  transmission::SenderForm form;
  form.tipocom = o.value("--tipo-comunicazione");
  // The empty string stands for the option not being given; any value other than 0 to 3 is a usage
  // error.
  if (!QStringList({"", "0", "1", "2", "3"}).contains(form.tipocom)) return usage(2);
  form.protocollo = o.value("--protocollo");
  // The intermediary counts as chosen as soon as the option is present, even with an empty value;
  // the value itself becomes the code.
  form.cbIntermed = o.contains("--intermediario");
  form.cf = o.value("--intermediario");
  form.caf = o.value("--caf");
  form.impegno = o.value("--impegno");
  if (!QStringList({"", "1", "2"}).contains(form.impegno)) return usage(2);
  if (o.contains("--data-impegno")) {
    // The format is strict: dd/MM/yyyy needs two-digit day and month, so 1/2/2024 is rejected
    // while 01/02/2024 is accepted.
    form.data_impegno = QDate::fromString(o.value("--data-impegno"), QStringLiteral("dd/MM/yyyy"));
    if (!form.data_impegno.isValid()) return usage(2);
  }
  // With --si the console operator answers yes to every confirmation it would otherwise ask.
  ctx.op.setAnswerYes(o.contains("--si"));

  Tdm dm(ctx.programFolder, QDate::currentDate(), ctx.op, archiveAccess(ctx), ctx.server);
  if (!dm.ttDENUNCE.active() || !dm.ttDENUNCE.locate({"ID_DENUNCIA"}, {id})) {
    ctx.op.showMessage(QStringLiteral("Denuncia %1 non trovata nell'archivio").arg(id));
    return 1;
  }
  // What the check before sending finds is told first; only --si writes the file anyway.
  if (!verifica::confermaScrittura(dm, id, std::numeric_limits<int>::max())) return 1;
  // The options stand for the "Opzioni di invio" dialog and pass the same checks.
  transmission::OpzioniScrittura opzioni;
  // The callback checks the form built from the options. A problem is shown as a warning and no
  // sender data are returned; otherwise the data are built from the form.
  opzioni.sender = [&]() -> std::optional<data::DatiInvio> {
    const QString problem = transmission::checkSenderForm(form);
    if (!problem.isEmpty()) {
      ctx.op.message(QStringLiteral("VELARO"), problem, platform::Icon::Warning, platform::Ok, platform::Ok);
      return std::nullopt;
    }
    return transmission::datiInvioFrom(form);
  };
  // An empty path means no file was written, and the status is 1.
  const QString path = transmission::CreateFileTrasmissione(dm, opzioni);
  if (path.isEmpty()) return 1;
  out() << path << Qt::endl;
  return 0;
}
// Whether "dd/mm/yy" names a day of some century (29/02/00 is a day of 2000).
bool isBirthDate(const QString& text) {
  // This pattern checks only the shape; the values are judged below.
  if (!QRegularExpression(QStringLiteral("^\\d\\d/\\d\\d/\\d\\d$")).match(text).hasMatch()) return false;
  const int d = text.left(2).toInt(), m = text.mid(3, 2).toInt(), y = text.right(2).toInt();
  // Both centuries are tried, so the date is accepted if either one gives a real day. 29/02/00
  // passes through 2000, while 29/02/01 and 31/04/50 fail in both centuries.
  return QDate(1900 + y, m, d).isValid() || QDate(2000 + y, m, d).isValid();
}

// The five arguments are surname, name, sex, birth date and place code, in that order.
int codiceFiscale(Context& ctx) {
  if (ctx.args.size() != 5) return usage(2);
  // Read as the dialog reads what is typed: letters in capitals, also the sex and the code.
  QStringList a = ctx.args;
  // Index 3, the date, is left as typed.
  for (int i : {0, 1, 2, 4}) a[i] = a[i].toUpper();
  QStringList problems;
  if (a[0].trimmed().size() < 2) problems << QStringLiteral("il cognome deve avere almeno 2 caratteri");
  if (a[1].trimmed().size() < 2) problems << QStringLiteral("il nome deve avere almeno 2 caratteri");
  if (a[2] != QLatin1String("M") && a[2] != QLatin1String("F"))
    problems << QStringLiteral("il sesso deve essere M o F");
  if (!isBirthDate(a[3]))
    problems << QStringLiteral("la data di nascita \"%1\" non è una data GG/MM/AA").arg(a[3]);
  if (a[4].trimmed().isEmpty()) problems << QStringLiteral("manca il codice del comune di nascita");
  // The code is computed only when no problem was found. A result that is not 16 characters long
  // counts as a failure; when no specific problem explains it, "dati non sufficienti" is reported.
  const QString code =
      problems.isEmpty() ? registry::ComputeCodiceFiscale(a[0], a[1], a[2], a[3], a[4]) : QString();
  if (code.size() != 16) {
    if (problems.isEmpty()) problems << QStringLiteral("dati non sufficienti");
    ctx.op.showMessage(QStringLiteral("Impossibile calcolare il codice fiscale: ") +
                       problems.join(QStringLiteral("; ")));
    return 1;
  }
  out() << code << Qt::endl;
  return 0;
}

int verificaCf(Context& ctx) {
  if (!ctx.args.isEmpty()) return usage(2);
  Tdm dm(ctx.programFolder, QDate::currentDate(), ctx.op, archiveAccess(ctx), ctx.server);
  if (!dm.ttRICHIEDENTI.active()) return 1;
  // A false result ends the command with status 0 and prints nothing. Otherwise each row of
  // mtProblemi is printed as cf;cognome;nome;sesso;date, and the status is 1.
  if (!registry::Anagrafe(dm).CheckCodiciFiscali()) return 0;
  for (int i = 0; i < dm.mtProblemi.rowCount(); ++i) {
    // v reads the named column of row i of mtProblemi.
    auto v = [&](const char* f) { return dm.mtProblemi.value(i, QLatin1String(f)); };
    out() << csvField(v("cf").toString()) << ';' << csvField(v("cognome").toString()) << ';'
          << csvField(v("nome").toString()) << ';' << csvField(v("sesso").toString()) << ';'
          << v("dnascita").toDate().toString(QStringLiteral("dd/MM/yyyy")) << Qt::endl;
  }
  return 1;
}

// The checks of the request dialog on every request of a declaration, read in one pass.
int controlla(Context& ctx) {
  bool ok = false;
  const int id = ctx.args.value(0).toInt(&ok);
  if (ctx.args.size() != 1 || !ok) return usage(2);
  Tdm dm(ctx.programFolder, QDate::currentDate(), ctx.op, archiveAccess(ctx), ctx.server);
  if (!dm.ttDENUNCE.active() || !dm.ttDENUNCE.locate({"ID_DENUNCIA"}, {id})) {
    ctx.op.showMessage(QStringLiteral("Denuncia %1 non trovata nell'archivio").arg(id));
    return 1;
  }
  // The declaration is read once from the row that locate left current, and every request is
  // checked against it.
  data::VariantReader declarationRow([&dm](const char* f) { return dm.ttDENUNCE.value(QLatin1String(f)); });
  const data::Denuncia denuncia = data::readDenuncia(declarationRow);
  // The LEFT JOIN keeps requests whose holder is missing, with P_ID null. Rows are read one at a
  // time in request order, so the requests are never all held in memory.
  platform::Statement st = dm.Database1.prepare(
      QStringLiteral("SELECT R.*, P.ID_RICHIEDENTE AS P_ID FROM RICHIESTE R LEFT JOIN RICHIEDENTI P "
                     "ON P.ID_RICHIEDENTE = R.ID_RICHIEDENTE WHERE R.ID_DENUNCIA = :den ORDER BY "
                     "R.ID_DENUNCIA, R.ID_RICHIESTA"));
  st.bind(QStringLiteral("den"), id);
  data::StatementReader row(st);
  data::Richiesta richiesta;
  int total = 0;
  int withProblems = 0;
  while (st.step()) {
    ++total;
    row.read(richiesta);
    // A holder that is no longer in the registry is no holder.
    std::optional<data::Richiedente> titolare;
    if (!row.isNull("P_ID")) {
      // The holder carries only its ID; its other fields keep their defaults.
      titolare.emplace();
      titolare->ID_RICHIEDENTE = richiesta.ID_RICHIEDENTE;
    }
    const QStringList problemi = data::problemiRichiesta(richiesta, denuncia, titolare);
    if (problemi.isEmpty()) continue;
    ++withProblems;
    // Each line is the request ID followed by its problems joined with ';'. The problems are not
    // quoted.
    out() << richiesta.ID_RICHIESTA << ';' << problemi.join(';') << '\n';
  }
  out() << QStringLiteral("Richieste con problemi: %1 su %2").arg(withProblems).arg(total) << Qt::endl;
  return withProblems == 0 ? 0 : 1;
}
// A CSV cell with ";" between cells: quoted when it holds the separator, a quote or a line end.
QString cella(const QString& text) {
  // Unlike csvField, leading and trailing blanks do not cause quoting. For example, a;b becomes
  // "a;b" in quotes, while " a" with a leading space stays as it is.
  if (std::none_of(text.cbegin(), text.cend(),
                   [](QChar c) { return c == u';' || c == u'"' || c == u'\n' || c == u'\r'; }))
    return text;
  return u'"' + QString(text).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
}

// Every finding of the check before sending, ordered by request number, then the summary.
int verificaInvio(Context& ctx) {
  bool ok = false;
  const int id = ctx.args.value(0).toInt(&ok);
  if (ctx.args.size() != 1 || !ok) return usage(2);
  Tdm dm(ctx.programFolder, QDate::currentDate(), ctx.op, archiveAccess(ctx), ctx.server);
  if (!dm.ttDENUNCE.active()) return 1;
  // Each finding is printed as it is found: a declaration of a million requests is never
  // held in memory.
  QTextStream& stream = out();
  // The two severity texts are fetched once here rather than in the callback for every finding.
  const QString errore = verifica::testoGravita(verifica::Gravita::Errore);
  const QString avviso = verifica::testoGravita(verifica::Gravita::Avviso);
  // verificaDenuncia calls the callback once per finding and returns nothing when the declaration
  // is not found.
  const std::optional<verifica::EsitoVerifica> esito =
      verifica::verificaDenuncia(dm, id, [&](const verifica::Constatazione& c) {
        stream << c.ID_RICHIESTA << ';' << (c.gravita == verifica::Gravita::Errore ? errore : avviso) << ';'
               << cella(c.campo) << ';' << cella(c.messaggio) << '\n';
      });
  if (!esito) {
    ctx.op.showMessage(QStringLiteral("Denuncia %1 non trovata nell'archivio").arg(id));
    return 1;
  }
  for (const QString& line : esito->riepilogo()) out() << line << '\n';
  out().flush();
  // Only findings of error severity give status 1; warnings alone end with 0.
  return esito->errori() == 0 ? 0 : 1;
}

// What a codice fiscale or partita IVA says, read leniently.
int verificaCodice(Context& ctx) {
  if (ctx.args.size() != 1) return usage(2);
  Tdm dm(ctx.programFolder, QDate::currentDate(), ctx.op, archiveAccess(ctx), ctx.server);
  // The lookup returns an empty name when the database is not connected or the code is absent;
  // leggiCodice receives it to name the birth place.
  auto comune = [&dm](const QString& codice) {
    if (!dm.Database1.connected()) return QString();
    platform::Statement st =
        dm.Database1.prepare(QStringLiteral("SELECT NOME FROM COMUNI WHERE CODICE = :c"));
    st.bind(QStringLiteral("c"), codice);
    return st.step() ? st.columnText(0) : QString();
  };
  // Blanks anywhere and small letters are how codes get typed; the reading says so.
  QString letto = ctx.args[0];
  // \s also covers tabs and line breaks. spazi is true when anything was removed.
  letto.remove(QRegularExpression(QStringLiteral("\\s")));
  const bool spazi = letto != ctx.args[0];
  const QString maiuscolo = platform::upperAscii(letto);
  // The normalisation is reported before the verdict. For example, "ab 12" is read as AB12 and
  // printed with both notes joined by " e ".
  if (spazi || maiuscolo != letto) {
    QStringList come;
    if (maiuscolo != letto) come << QStringLiteral("le lettere minuscole rese maiuscole");
    if (spazi) come << QStringLiteral("gli spazi tolti");
    out() << QStringLiteral("Codice letto come %1 (con %2)").arg(maiuscolo, come.join(QStringLiteral(" e ")))
          << '\n';
  }
  const registry::LetturaCodice l = registry::leggiCodice(maiuscolo, comune);
  // A malformed code gives status 1. A partita IVA prints only its type and ends with 0.
  if (!l.benFormato) {
    out() << QStringLiteral("Codice non ben formato: %1").arg(l.problema) << Qt::endl;
    return 1;
  }
  out() << QStringLiteral("Codice ben formato") << '\n';
  if (l.tipo == registry::LetturaCodice::Tipo::PartitaIva) {
    out() << QStringLiteral("Tipo: partita IVA") << Qt::endl;
    return 0;
  }
  // An unknown place code is printed with a note that it is not in the program's lists. A foreign
  // state is marked after its code.
  const QString luogo =
      l.luogo.isEmpty()
          ? QStringLiteral("%1 (codice non presente negli elenchi del programma)").arg(l.codiceLuogo)
          : QStringLiteral("%1 (%2%3)")
                .arg(l.luogo, l.codiceLuogo, l.estero ? QStringLiteral(", stato estero") : QString());
  out() << QStringLiteral("Tipo: codice fiscale di persona fisica") << '\n'
        << QStringLiteral("Sesso: %1").arg(l.sesso) << '\n'
        << QStringLiteral("Data di nascita: %1/%2/%3")
               .arg(l.giorno, 2, 10, QLatin1Char('0'))
               .arg(l.mese, 2, 10, QLatin1Char('0'))
               .arg(l.anno, 2, 10, QLatin1Char('0'))
        << '\n'
        << QStringLiteral("Luogo di nascita: %1").arg(luogo) << '\n'
        << QStringLiteral("Omocodico: %1").arg(l.omocodico ? QStringLiteral("sì") : QStringLiteral("no"))
        << Qt::endl;
  return 0;
}

int richiedenti(Context& ctx) {
  QMap<QString, QString> o;
  if (!takeOptions(ctx.args, {"--cognome", "--codice"}, {}, o) || !ctx.args.isEmpty()) return usage(2);
  // At least one criterion must be non-blank. When both are blank, the command stops with status 1
  // before the archive is opened.
  if (o.value("--cognome").trimmed().isEmpty() && o.value("--codice").trimmed().isEmpty()) {
    ctx.op.popup(registry::kCriteriMancanti);
    return 1;
  }
  Tdm dm(ctx.programFolder, QDate::currentDate(), ctx.op, archiveAccess(ctx), ctx.server);
  if (!dm.Database1.isAttached(QStringLiteral("RICHIEDENTI"))) return 1;
  // cercaAnagrafica runs the search on Q1, and the loop reads its rows until eof, counting each
  // one. The ID is not quoted. The count follows kTrovati, and the status is 0 even when nothing
  // is found.
  registry::cercaAnagrafica(dm.Q1, o.value("--cognome"), o.value("--codice"));
  int found = 0;
  for (; !dm.Q1.eof(); dm.Q1.next(), ++found)
    out() << dm.Q1.value(QStringLiteral("ID")).toString() << ';'
          << csvField(dm.Q1.value(QStringLiteral("CODFISC")).toString()) << ';'
          << csvField(dm.Q1.value(QStringLiteral("NOME")).toString()) << '\n';
  dm.Q1.close();
  out() << registry::kTrovati << found << Qt::endl;
  return 0;
}
// A password never comes from the command line: any user of the computer reads it in the
// list of the processes, and it stays in the shell's history. It comes from the file named
// by --password-file, from VELARO_PASSWORD, or is typed at the terminal without echo.
constexpr char kPasswordEnv[] = "VELARO_PASSWORD";

struct PasswordSource {
  bool refused = false;  // --password given: the command line is wrong
  QString file;          // --password-file
};

// Takes the password options out of `args`; false with the reason told when they are wrong.
bool takePasswordOptions(QStringList& args, PasswordSource& source) {
  // --password and --password=... are refused with the explanation on stderr. --password-file
  // takes the next word, and both words are removed from args; i is stepped back so the word that
  // moved into place i is examined too. When --password-file is repeated, the last one wins. A
  // missing file name fails without a message, so the caller prints the usage.
  for (int i = 0; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--password") || args[i].startsWith(QLatin1String("--password="))) {
      QTextStream(stderr)
          << "L'opzione --password non è accettata: una password scritta sulla riga di comando "
             "è visibile a ogni utente del computer nell'elenco dei processi e resta nella "
             "cronologia della shell.\nIndicare un file che la contiene con --password-file "
             "FILE, oppure impostare la variabile d'ambiente "
          << kPasswordEnv << ", oppure digitarla quando viene chiesta." << Qt::endl;
      return false;
    }
    if (args[i] == QLatin1String("--password-file")) {
      if (i + 1 >= args.size()) return false;
      source.file = args[i + 1];
      args.remove(i, 2);
      --i;
    }
  }
  return true;
}

// Reads a line from the terminal without showing what is typed.
std::optional<QString> readHidden(const QString& prompt) {
  // The prompt goes to stderr so that stdout carries only the command's result.
  QTextStream(stderr) << prompt << Qt::flush;
  std::string line;
#ifdef Q_OS_UNIX
  termios saved;
  // Echo is turned off only when stdin is a terminal; piped input is read as it comes. TCSAFLUSH
  // drops anything typed before the switch. The saved settings are restored whether or not the
  // read succeeds.
  const bool terminal = tcgetattr(STDIN_FILENO, &saved) == 0;
  if (terminal) {
    termios quiet = saved;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  const bool read = bool(std::getline(std::cin, line));
  if (terminal) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
#else
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  // GetConsoleMode fails on a redirected stdin, and the mode is then left untouched.
  const bool terminal = GetConsoleMode(in, &mode);
  if (terminal) SetConsoleMode(in, mode & ~DWORD(ENABLE_ECHO_INPUT));
  const bool read = bool(std::getline(std::cin, line));
  if (terminal) SetConsoleMode(in, mode);
#endif
  // The newline stands in for the Enter key, which was not echoed.
  QTextStream(stderr) << "\n";
  if (!read) return std::nullopt;
  // A trailing '\r' from CRLF input is dropped, and the bytes are decoded in the local 8-bit
  // encoding.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return QString::fromLocal8Bit(line.data(), qsizetype(line.size()));
}

bool stdinIsTerminal() {
#ifdef Q_OS_UNIX
  return isatty(STDIN_FILENO) != 0;
#else
  return _isatty(_fileno(stdin)) != 0;
#endif
}

// The password given without the command line; nothing when none was given. `error`
// receives why a password file could not be read.
std::optional<QString> givenPassword(const PasswordSource& source, QString* error) {
  // The file takes precedence over the environment variable, which counts only when non-empty. A
  // file error is reported through error together with an empty result, so callers test error
  // first; an empty result with no error means no password was given.
  if (!source.file.isEmpty()) {
    QFile f(source.file);
    if (!f.open(QIODevice::ReadOnly)) {
      *error = QStringLiteral("Impossibile leggere il file della password %1: %2")
                   .arg(QDir::toNativeSeparators(source.file), platform::describeFileError(f));
      return std::nullopt;
    }
    // The first line, without its end.
    QByteArray line = f.readLine();
    while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
    if (line.isEmpty()) {
      *error = QStringLiteral("Il file della password %1 è vuoto").arg(QDir::toNativeSeparators(source.file));
      return std::nullopt;
    }
    return QString::fromUtf8(line);
  }
  const QString env = qEnvironmentVariable(kPasswordEnv);
  if (!env.isEmpty()) return env;
  return std::nullopt;
}

// The archive's files are read and replaced with the tables closed, as the program's
// dialogs do; they are opened again before the command ends.
int salva(Context& ctx) {
  QMap<QString, QString> o;
  PasswordSource source;
  // The password options are taken out first, because takeOptions rejects any word beginning with
  // "--" that it does not know. At most one positional argument, the file, may remain.
  if (!takePasswordOptions(ctx.args, source) || !takeOptions(ctx.args, {}, {"--senza-data"}, o) ||
      ctx.args.size() > 1)
    return usage(2);
  QString error;
  std::optional<QString> password = givenPassword(source, &error);
  if (!error.isEmpty()) {
    QTextStream(stderr) << error << Qt::endl;
    return 2;
  }
  // The password is asked only when none was given and stdin is a terminal. Enter alone means no
  // password; otherwise it must be typed twice, and a mismatch ends with status 2 before the
  // archive is opened. Without a terminal and without a given password, the archive is saved
  // unprotected.
  if (!password && stdinIsTerminal()) {
    const auto typed = readHidden(QStringLiteral("Password per proteggere l'archivio (Invio per nessuna): "));
    if (typed && !typed->isEmpty()) {
      const auto again = readHidden(QStringLiteral("Ripetere la password: "));
      if (!again || *again != *typed) {
        QTextStream(stderr) << "Le due password non coincidono: salvataggio non eseguito." << Qt::endl;
        return 2;
      }
      password = typed;
    }
  }
  Tdm dm(ctx.programFolder, QDate::currentDate(), ctx.op, archiveAccess(ctx), ctx.server);
  // closed is declared after dm, so it is destroyed first and the tables reopen while dm is still
  // alive.
  Tdm::TablesClosed closed(dm, true);
  const QString backupFolder = dm.programFolder() + QStringLiteral("Salvataggi/");
  QDir().mkpath(backupFolder);
  maintenance::BackupJob job;
  // Without a file argument, a name is proposed in the Salvataggi folder, dated unless
  // --senza-data is given. A given name is resolved against the current directory, not the program
  // folder.
  job.path = ctx.args.isEmpty() ? maintenance::proposedBackupPath(
                                      backupFolder, maintenance::backupBaseName(velaro::kEditionYear),
                                      QStringLiteral("ZIP"), false, !o.contains("--senza-data"), dm.today())
                                : QDir(QDir::currentPath()).absoluteFilePath(ctx.args[0]);
  job.dataFolder = dm.dataFolder();
  job.settingsFile = data::configFilePath(dm.programFolder());
  job.password = password.value_or(QString());
  maintenance::WorkEvents events;
  events.log = [](const QString& line) { QTextStream(stderr) << line << Qt::endl; };
  // A server archive is saved through the server connection; a file archive is saved from the data
  // folder.
  const maintenance::BackupResult r =
      dm.onServer() ? maintenance::runServerBackup(job, dm.Database1.server(), ctx.op, events)
                    : maintenance::runBackup(job, ctx.op, events);
  if (!r.done) return 1;
  out() << QDir::toNativeSeparators(r.archive) << Qt::endl;
  return 0;
}

int ripristina(Context& ctx) {
  QMap<QString, QString> o;
  PasswordSource source;
  // Exactly one positional argument, the zip file, must remain after the options.
  if (!takePasswordOptions(ctx.args, source) || !takeOptions(ctx.args, {}, {"--si"}, o) ||
      ctx.args.size() != 1)
    return usage(2);
  QString error;
  const std::optional<QString> given = givenPassword(source, &error);
  if (!error.isEmpty()) {
    QTextStream(stderr) << error << Qt::endl;
    return 2;
  }
  ctx.op.setAnswerYes(o.contains("--si"));
  // The path is resolved against the current directory.
  const QString path = QDir(QDir::currentPath()).absoluteFilePath(ctx.args[0]);
  Tdm dm(ctx.programFolder, QDate::currentDate(), ctx.op, archiveAccess(ctx), ctx.server);
  Tdm::TablesClosed closed(dm, true);
  // The confirmation is asked after the tables are closed; with --si the console operator answers
  // it with yes.
  if (!maintenance::confirmRestore(ctx.op)) return 1;
  maintenance::RestoreJob job;
  job.path = path;
  job.dataFolder = dm.dataFolder();
  // Asked only when the archive is protected.
  job.password = [given]() -> std::optional<QString> {
    if (given) return given;
    if (stdinIsTerminal()) return readHidden(QStringLiteral("Password dell'archivio: "));
    return std::nullopt;
  };
  job.settingsFile = data::findFile(dm.programFolder(), QStringLiteral("VELARO.INI"));
  maintenance::WorkEvents events;
  events.log = [](const QString& line) { QTextStream(stderr) << line << Qt::endl; };
  const maintenance::RestoreResult r =
      dm.onServer() ? maintenance::runServerRestore(job, dm.Database1.server(), ctx.op, events)
                    : maintenance::runRestore(job, ctx.op, events);
  // The Ente's data put back are the ones the end of the run knows.
  if (r.settings) dm.ReadConfig();
  return r.done ? 0 : 1;
}

int ripara(Context& ctx) {
  if (ctx.args.isEmpty()) return usage(2);
  // Any option is rejected; every argument is a table name.
  for (const QString& a : ctx.args)
    if (a.startsWith(QLatin1String("--"))) return usage(2);
  // On a server the archive is not opened, and only the repair text is printed, with status 0.
  if (!ctx.server.isEmpty()) {
    out() << maintenance::serverRepairText() << Qt::endl;
    return 0;
  }
  Tdm dm(ctx.programFolder, QDate::currentDate(), ctx.op, archiveAccess(ctx), ctx.server);
  Tdm::TablesClosed closed(dm, true);
  // A table may be named as the repair lists it or by its name alone ("richieste").
  const QStringList listed = maintenance::repairableTables(dm.dataFolder());
  int status = 0;
  for (const QString& a : ctx.args) {
    QString table = a;
    // A name matches case-insensitively either as listed or with ".DAT" added, so "richieste"
    // matches RICHIESTE.DAT. A name that matches nothing is passed on as typed.
    for (const QString& l : listed)
      if (l.compare(a, Qt::CaseInsensitive) == 0 ||
          l.compare(a + QStringLiteral(".DAT"), Qt::CaseInsensitive) == 0)
        table = l;
    const bool repaired = maintenance::repairTable(dm.dataFolder(), table, {});
    out() << maintenance::repairLogLine(table, repaired) << Qt::endl;
    // Every named table is attempted; any failure makes the final status 1.
    if (!repaired) status = 1;
  }
  return status;
}

// Only finds out: a newer release is named, never downloaded nor installed.
int aggiornamenti(Context& ctx) {
  QMap<QString, QString> o;
  if (!takeOptions(ctx.args, {"--server"}, {}, o) || !ctx.args.isEmpty()) return usage(2);
  // --server replaces the address in the configuration, which is read only when the option is
  // absent.
  const QString server =
      o.contains("--server") ? o.value("--server") : data::readConfig(ctx.programFolder).SERVERAGGIORNAMENTI;
  update::WebUpdate aup(ctx.op);
  aup.currentVersion = QString::fromLatin1(velaro::kVersion);
  aup.infoFileUrl = update::releaseInfoUrl(server);
  aup.installUpdates = false;
  aup.showMessages = 0;
  // The status starts at 1, and only the no-update and update-available signals change it, to 0
  // and 3. The other signals set only the notice, so a missing info file, an unreachable host or
  // an abort ends with 1.
  int status = 1;
  QString notice;
  QObject::connect(&aup, &update::WebUpdate::noUpdateAvailable, [&] {
    status = 0;
    notice = update::noUpdateNotice();
  });
  QObject::connect(&aup, &update::WebUpdate::updateAvailable, [&](const update::ReleaseInfo& r) {
    status = 3;
    notice = QStringLiteral("Nuova versione disponibile: %1").arg(r.version);
  });
  QObject::connect(&aup, &update::WebUpdate::noInfoFile, [&] { notice = update::noInfoFileNotice(); });
  QObject::connect(&aup, &update::WebUpdate::hostUnreachable,
                   [&] { notice = update::hostUnreachableNotice(); });
  QObject::connect(&aup, &update::WebUpdate::aborted, [&](update::AbortReason reason) {
    // The <BR> markup is turned into line breaks for the console.
    notice = update::abortedNotice(reason).replace("<BR>", "\n");
  });
  QEventLoop loop;
  // The queued connection delivers quit only once the event loop is running, so the loop still
  // ends when finished is emitted before loop.exec() starts.
  QObject::connect(&aup, &update::WebUpdate::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
  aup.checkUpdate();
  loop.exec();
  out() << notice << Qt::endl;
  // The underlying error goes to stderr only when the check failed.
  if (status == 1 && !aup.lastError().isEmpty()) QTextStream(stderr) << aup.lastError() << Qt::endl;
  return status;
}
}  // namespace

const QList<CommandInfo>& commands() {
  // The fourth field marks commands that change the archive; it decides the access mode and
  // whether run() takes the lock. The usage text lists the commands in this order.
  static const QList<CommandInfo> all = {
      {"stato",
       "stato [--completo]         apre l'archivio e mostra lo stato di ogni tabella (--completo: controlla "
       "ogni pagina)",
       stato},
      {"crea-denuncia", "crea-denuncia ANNO EE|IDR|GAS  crea una denuncia aperta e ne stampa l'ID_DENUNCIA",
       creaDenuncia, true},
      {"codice-fiscale", "codice-fiscale COGNOME NOME SESSO GG/MM/AA CODICE  calcola il codice fiscale",
       codiceFiscale},
      {"verifica-cf",
       "verifica-cf                verifica i codici fiscali dell'archivio (una riga per problema)",
       verificaCf},
      {"richiedenti",
       "richiedenti [--cognome PREFISSO] [--codice PREFISSO]\n"
       "                             cerca i richiedenti come \"Ricerca in anagrafica\" (ID;CODFISC;NOME)",
       richiedenti},
      {"scrivi-file",
       "scrivi-file ID_DENUNCIA [--tipo-comunicazione 0|1|2|3] [--protocollo P] [--intermediario CF --caf N\n"
       "              --impegno 1|2 --data-impegno GG/MM/AAAA] [--si]\n"
       "                             scrive il file di trasmissione della denuncia e ne stampa il percorso",
       scriviFile, true},
      {"controlla",
       "controlla ID_DENUNCIA      verifica le richieste della denuncia (una riga per richiesta con "
       "problemi)",
       controlla},
      {"verifica-invio",
       "verifica-invio ID_DENUNCIA  verifica la denuncia prima dell'invio (una riga per constatazione)",
       verificaInvio},
      {"confronta",
       "confronta ID_DENUNCIA [ID_DENUNCIA_PRECEDENTE] [--fattore N]\n"
       "                             confronta la denuncia con la precedente dello stesso servizio (una "
       "riga\n"
       "                             per differenza, poi i totali; uscita 0 nessuna, 1 differenze)",
       confronta},
      {"verifica-codice",
       "verifica-codice CODICE     dice se un codice fiscale o una partita IVA è ben formato e che cosa "
       "indica",
       verificaCodice},
      {"salva",
       "salva [FILE] [--senza-data] [--password-file F]  salva l'archivio in un file zip e ne stampa il "
       "percorso",
       salva},
      {"ripristina",
       "ripristina FILE [--password-file F] --si  sostituisce l'archivio con quello del file zip\n"
       "                             (password dell'archivio: dal file F, dalla variabile VELARO_PASSWORD\n"
       "                             o chiesta al terminale senza mostrarla; mai --password sulla riga)",
       ripristina, true},
      {"ripara", "ripara TABELLA...           ripara le tabelle indicate (una riga di esito per tabella)",
       ripara, true},
      {"aggiornamenti",
       "aggiornamenti [--server URL]  cerca una versione più recente del programma (uscita 0 nessuna,\n"
       "                             3 disponibile, 1 verifica non riuscita); non installa nulla",
       aggiornamenti},
      {"importa",
       "importa FILE [--nuova | --aggiungi]  importa un file di fornitura del gestionale dei servizi idrici",
       importa, true},
      {"migra",
       "migra DA A                 copia l'archivio DA (cartella dei file o postgresql://...) nell'archivio\n"
       "                             vuoto A, confronta righe e somme di controllo di ogni tabella (una "
       "riga\n"
       "                             per tabella); l'origine non cambia",
       migra},
  };
  // Both lists are function-local statics, built on the first call; the commands from
  // tableCommands() follow the built-in ones.
  static const QList<CommandInfo> withTables = all + tableCommands();
  return withTables;
}

int run(const QStringList& arguments, const QString& defaultFolder) {
  QStringList args = arguments;
  QString folder = defaultFolder;
  platform::ConsoleOperator op;
  std::optional<QString> server;
  // Global options are read only before the command name; the first word not beginning with "--"
  // is taken as the command. An option without its value, a second --archivio, or any unknown
  // option gives usage(2).
  while (!args.isEmpty() && args.first().startsWith("--")) {
    const QString opt = args.takeFirst();
    if (opt == "--cartella" && !args.isEmpty()) {
      // The folder is made absolute here, so every later path built from it is absolute.
      folder = QDir(args.takeFirst()).absolutePath();
    } else if (opt == "--archivio" && !args.isEmpty() && !server) {
      server = args.takeFirst().trimmed();
      if (!platform::ServerConnection::isServerUrl(*server)) {
        QTextStream(stderr) << QStringLiteral(
                                   "L'indirizzo dell'archivio deve iniziare con postgresql:// (%1)")
                                   .arg(platform::ServerConnection::displayUrl(*server))
                            << Qt::endl;
        return 2;
      }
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
    // The server URL comes from --archivio or else from the configuration in the folder; an empty
    // string means a file archive.
    Context ctx{folder, args, op, c.writes,
                server ? *server : data::archiveServerUrl(data::readConfig(folder))};
    try {
      // A command that writes holds the archive from before it opens it to after it closes
      // it; when another process holds it, it stops before touching anything.
      // On a server several operators work at once: the server keeps them apart.
      std::unique_ptr<platform::ArchiveLock> lock;
      // The lock file lives in the data folder, which is created if absent so the lock can be
      // placed. The lock is held until run returns, and a lock held by another process gives
      // status 3.
      if (c.writes && ctx.server.isEmpty()) {
        platform::Database where;
        where.setDirectory(QDir(folder).filePath(QStringLiteral("dati")));
        QDir().mkpath(where.directory());
        lock = std::make_unique<platform::ArchiveLock>(where.directory());
        if (!lock->tryLock()) {
          QTextStream(stderr)
              << (lock->errorString().isEmpty()
                      ? platform::ArchiveLock::inUseText(lock->holder())
                      : QStringLiteral("Impossibile riservare l'archivio: %1.").arg(lock->errorString()))
              << Qt::endl;
          return 3;
        }
      }
      return c.run(ctx);
    } catch (const platform::EngineError& e) {
      // A failure the command did not expect: told in Italian, never an abort.
      const QString table = e.table().isEmpty() ? QString() : QStringLiteral(" (tabella %1)").arg(e.table());
      op.showMessage(QStringLiteral("Operazione non riuscita%1: %2").arg(table, e.message()));
      return 1;
    } catch (const std::exception& e) {
      op.showMessage(QStringLiteral("Operazione non riuscita: %1").arg(QString::fromLocal8Bit(e.what())));
      return 1;
    }
  }
  // A name that matches no command is a usage error.
  return usage(2);
}

}  // namespace cli
