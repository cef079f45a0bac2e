// The cases where the layouts are easy to get wrong, and every refusal of the builders:
// each row starts from the golden files' data, changes what the case is about and looks
// at the positions of the record that show it, or at the one message the operator gets.

#include <QTest>
#include <functional>

#include "Samples.h"
#include "common/TestMain.h"
#include "transmission/LongLayout.h"
#include "transmission/RecordBuilders.h"
#include "transmission/ShortLayout.h"

using transmission::Layout;

namespace {

// Chooses which builder record() calls: the header builder, the detail builder, or the requester
// builder, whose result is only a part of a detail record and is checked with its own offset and
// length.
enum class Build { Header, Detail, Requester };

// Holds the two inputs a row may change before building: the supply data read by the header
// builder and the detail input read by the detail and requester builders. record() fills both from
// the samples, so a Change only has to touch what its row is about.
struct Case {
  transmission::Fornitura fornitura;
  transmission::DettaglioInput dettaglio;
};
using Change = std::function<void(Case&)>;

struct At {
  // record() compares the substring of the same length starting here; for a requester part, which
  // begins at record position 2, it subtracts 2 instead of 1, so {2, "..."} is compared from the
  // part's first character.
  int position;  // in the whole record, counted from 1
  QString text;
};

}  // namespace

// These declarations let QTest::addColumn and QFETCH carry the file's own types as data columns;
// the one for Layout comes with Samples.h.
Q_DECLARE_METATYPE(Build)
Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(QList<At>)

class RecordEdgeCaseTest : public QObject {
  Q_OBJECT

 private slots:
  // Fills the rows that record() runs one by one.
  void record_data();
  void record();
  // Checks which municipality ids the lookup asks for and which results it keeps.
  void lookupAsksOnlyForSetReferences();
};

namespace {

// Refusal prefixes as the rows expect them: the requester's fiscal code, then the user code for EE
// or the contract reference for the other services, then the id 10 of richiestaPersona.
const QString kPersonaIdr = QStringLiteral("Utenza RSSMRA80A01H501U / Contratto 2009/001 (richiesta n. 10)");
const QString kPersonaEe = QStringLiteral("Utenza RSSMRA80A01H501U / IT001E12345678 (richiesta n. 10)");
// With no requester set, a parenthesised note takes the place of the fiscal code.
const QString kSenzaCodice =
    QStringLiteral("Utenza (senza codice fiscale) / Contratto 2009/001 (richiesta n. 10)");
const QString kAzienda = QStringLiteral("Utenza 01234567890 / IT001E12345678 (richiesta n. 10)");
// Header refusals carry this label in place of a requester and request.
const QString kHeader = QStringLiteral("Intestazione del file");

QString blanks(int n) {
  return QString(n, QLatin1Char(' '));
}
// Literals with characters outside ASCII go through here, so their bytes are read as UTF-8.
QString u(const char* utf8) {
  return QString::fromUtf8(utf8);
}

// Adds a row that must build; its empty error column is what tells record() to check positions and
// not a message.
void row(const char* name, Layout layout, const char* service, Build build, Change change,
         QList<At> expected) {
  QTest::newRow(name) << layout << QString(service) << build << change << expected << QString();
}

// Adds a row that must be refused; with no positions given, record() checks only the message and
// that no bytes came out.
void refusal(const char* name, Layout layout, const char* service, Build build, Change change,
             QString error) {
  QTest::newRow(name) << layout << QString(service) << build << change << QList<At>() << error;
}

// Leaves the sample data as it is, for rows that check positions of the unchanged record.
Change none() {
  return [](Case&) {};
}

// Swaps the person for the body. The municipalities were already looked up for the person in
// samples::dettaglio and are not looked up again, so they are set here to match: the seat is
// municipality 2, like the body's ID_COMUNE_AZ, and the person's birth municipality is dropped.
Change withBody() {
  return [](Case& c) {
    c.dettaglio.richiedente = samples::azienda();
    c.dettaglio.comuni.sede = samples::comune(2);
    c.dettaglio.comuni.nascita.reset();
  };
}

// Wraps an edit of the request alone.
Change withRequest(std::function<void(data::Richiesta&)> f) {
  return [f](Case& c) { f(c.dettaglio.richiesta); };
}

// Dereferences the requester, so it may only be used while one is set; every row using it starts
// from the sample person.
Change withPerson(std::function<void(data::Richiedente&)> f) {
  return [f](Case& c) { f(*c.dettaglio.richiedente); };
}

}  // namespace

// Each row names the layout, the service and the builder, then the Change applied to the sample
// data and either the expected texts or the expected message.
void RecordEdgeCaseTest::record_data() {
  QTest::addColumn<Layout>("layout");
  QTest::addColumn<QString>("service");
  QTest::addColumn<Build>("build");
  QTest::addColumn<Change>("change");
  QTest::addColumn<QList<At>>("expected");
  QTest::addColumn<QString>("error");
  const Layout S = Layout::Short, L = Layout::Long;
  // Short names that keep the rows on one line each.
  const Build H = Build::Header, D = Build::Detail, R = Build::Requester;

  // Header and trailer.
  row("ente cf of 11, short", S, "IDR", H, none(), {{9, "00123456789     "}, {25, "Comune di Velletri"}});
  // The same ente data as the short row above: the long layout puts the code at 27, not 9, and
  // writes the name upper-cased where the short one keeps its case.
  row("ente cf of 11, long", L, "IDR", H, none(), {{27, "00123456789     "}, {43, "COMUNE DI VELLETRI"}});
  // A service other than IDR, GAS and EE gets the gas supply code: "NWGAS25" in the short header,
  // "GAS0025" in the long one.
  row("other service gets gas code, short", S, "XYZ", H, none(), {{2, "NWGAS25"}});
  row("other service gets gas code, long", L, "XYZ", H, none(), {{2, "GAS0025"}});
  // The XYZ detail also uses the gas positions: the contract reference at 195, the activation date
  // as ddmmyyyy at 225.
  row("other service gets gas positions", S, "XYZ", D, none(),
      {{195, "CONTRATTO 2009/001"}, {225, "30062005"}});
  // A cleared protocol is not refused; the 17 positions after position 9 are filled with zeros.
  row("empty protocol is seventeen zeros", L, "IDR", H,
      [](Case& c) { c.fornitura.datiInvio.Protocollo.clear(); }, {{9, "100000000000000000"}});

  // Requester block.
  row("body birth date, short", S, "IDR", D, withBody(),
      {{18, blanks(52)}, {70, "00000000"}, {100, "ACME S.R.L."}});
  // For a body, the positions where a person's surname, name and sex go stay blank (52 short, 45
  // long), the birth date is eight zeros, and the upper-cased name follows at 100 (short) or 113
  // (long).
  row("body birth date, long", L, "IDR", D, withBody(),
      {{18, blanks(45)}, {63, "00000000"}, {113, "ACME S.R.L."}});
  // Short writes a missing birth date as eight zeros between the sex at 69 and the birth
  // municipality at 78; the long row writes eight blanks instead.
  row("person without birth date, short", S, "IDR", D, withPerson([](auto& p) { p.PERS_DNASCITA = QDate(); }),
      {{69, "M00000000ROMA"}});
  row("person without birth date, long", L, "EE", D, withPerson([](auto& p) { p.PERS_DNASCITA = QDate(); }),
      {{62, "M" + blanks(8) + "ROMA"}});
  // 26 letters fit the short surname field whole, so the name starts at 18 + 26 = 44. The long
  // field keeps 24 of them, so the name starts at 42.
  const QString surname26 = QStringLiteral("Abcdefghijklmnopqrstuvwxyz");
  row("surname of 26 whole, short", S, "IDR", D, withPerson([=](auto& p) { p.PERS_COGNOME = surname26; }),
      {{18, "ABCDEFGHIJKLMNOPQRSTUVWXYZMARIO"}});
  row("surname of 26 cut to 24, long", L, "IDR", D, withPerson([=](auto& p) { p.PERS_COGNOME = surname26; }),
      {{18, "ABCDEFGHIJKLMNOPQRSTUVWXMARIO"}});
  // 45 characters: the short layout keeps the first 20 ("SAN GIOVANNI IN PERS") and the long keeps
  // 40, whose last one is a blank, so " RM" follows "E DI". In both layouts the province comes
  // right after.
  const Change longName = [](Case& c) {
    c.dettaglio.comuni.nascita->NOME = "SAN GIOVANNI IN PERSICETO DI SOTTO E DI SOPRA";
  };
  row("birth municipality cut to 20, short", S, "IDR", D, longName, {{78, "SAN GIOVANNI IN PERSRM"}});
  row("birth municipality cut to 40, long", L, "IDR", D, longName,
      {{71, "SAN GIOVANNI IN PERSICETO DI SOTTO E DI RM"}});
  // The short requester part starts at record position 2 with the fiscal code. The surname keeps
  // its case here, unlike the detail, and positions 169 and 170 of the 170-long part stay blank.
  row("requester part, short", S, "EE", R, none(), {{2, "RSSMRA80A01H501URossi"}, {170, "  "}});
  // In the long part the body's 11-digit code is padded to 16 and its name at 113 keeps its case.
  row("requester part, long", L, "EE", R, withBody(), {{2, "01234567890     "}, {113, "Acme S.r.l."}});

  // Zeros, empty values and signs.
  const Change zeros = withRequest([](auto& r) { r.FOGLIO = r.PARTICELLA = r.SUBALTERNO = r.EST_PART = 0; });
  // With sheet, parcel, sub-unit and extension all zero, their positions stay blank. The short EE
  // row finds the same text 13 positions earlier, and the long EE row finds it 16 positions before
  // the long GAS one.
  row("cadastral zeros blank, short", S, "IDR", D, zeros, {{316, "FA  " + blanks(19) + "0"}});
  row("cadastral zeros blank, short EE", S, "EE", D, zeros, {{303, "FA  " + blanks(19) + "0"}});
  row("cadastral zeros blank, long", L, "GAS", D, zeros, {{300, "F A  " + blanks(19) + "12"}});
  row("cadastral zeros blank, long EE", L, "EE", D, zeros, {{284, "F A  " + blanks(19) + "12"}});
  const Change noMonths = withRequest([](auto& r) { r.MESI_FATT = 0; });
  // In the short IDR detail the two month positions 340–341 are blanks, between the character at
  // 339 and the sign at 342. In short EE the 10-digit kWh 0000003500 follows them, while the long
  // layout writes "00" before a 9-digit quantity.
  row("months 0 blank, short", S, "IDR", D, noMonths, {{339, "0  +"}});
  row("months 0 blank, short EE", S, "EE", D, noMonths, {{326, "0  0000003500"}});
  row("months 0 is 00, long", L, "IDR", D, noMonths, {{324, "00000003500"}});
  row("months 0 is 00, long EE", L, "EE", D, noMonths, {{308, "00000003500"}});
  const Change minus150 = withRequest([](auto& r) { r.CONSUMO_ANNUO = -150; });
  // In the short layout the sign takes its own position before 9 digits, and blanks run up to the
  // closing "A" at 368: 342 + 10 + 16 = 368 for IDR and 339 + 10 + 19 = 368 for EE. The long
  // layout refuses the same value (see "negative amount, long").
  row("amount -150, short", S, "IDR", D, minus150, {{342, "-000000150" + blanks(16) + "A"}});
  row("amount -150, short EE", S, "EE", D, minus150, {{339, "-000000150" + blanks(19) + "A"}});
  // A zero amount is written with "+".
  row("amount 0 is plus, short", S, "GAS", D, withRequest([](auto& r) { r.CONSUMO_ANNUO = 0; }),
      {{342, "+000000000"}});
  // Both the id and the municipality already looked up are cleared, since the lookup is not run
  // again after a Change.
  const Change noCadastral = [](Case& c) {
    c.dettaglio.richiesta.ID_COMUNE_CAT = 0;
    c.dettaglio.comuni.catastale.reset();
  };
  // The short layout leaves the 25 positions between the province and the address (which starts at
  // 281) blank. The long one refuses the same input (see "no location municipality, long").
  row("no cadastral municipality, short", S, "IDR", D, noCadastral,
      {{254, "RM" + blanks(25) + "VIA ROMA 10"}});
  row("no cadastral municipality, short EE", S, "EE", D, noCadastral,
      {{241, "RM" + blanks(25) + "VIA ROMA 10"}});
  // The sample request has no absence code; the long layout writes it as blanks after "F A".
  row("absence code empty is blank, long", L, "IDR", D, none(), {{300, "F A  "}});
  const Change existing = withRequest([](auto& r) { r.TIPO_CONTRATTO = "1"; });
  // In the long layout, positions 246 and 247 hold the user kind and contract kind "1"; the eight
  // date positions that follow are blank. After the cadastral code D773 and unit kind F, 23 blanks
  // take the place of the cadastral data, up to the months "12".
  row("existing contract blanks date and cadastre, long", L, "IDR", D, existing,
      {{246, "11" + blanks(8) + "VIA ROMA 10"}, {296, "D773F" + blanks(23) + "12"}});
  row("existing contract blanks date and cadastre, long EE", L, "EE", D, existing,
      {{230, "11" + blanks(8) + "VIA ROMA 10"}, {280, "D773F" + blanks(23) + "12"}});
  // With contract kind "3", the activation date 30062005 follows the kind at 248, and sheet 12 is
  // right-aligned in the five positions from 305.
  row("changed contract keeps date and cadastre, long", L, "IDR", D,
      withRequest([](auto& r) { r.TIPO_CONTRATTO = "3"; }), {{247, "330062005"}, {305, "   12"}});
  // Unlike the short layout (see the two refusals below for it), the long one builds without these
  // two municipalities, and the cadastral code still lands at 296.
  row("long needs no fiscal or administrative municipality", L, "IDR", D,
      [](Case& c) {
        c.dettaglio.comuni.fiscale.reset();
        c.dettaglio.comuni.amministrativo.reset();
      },
      {{296, "D773"}});

  // Letters: only a-z upper-cased; what the code page holds goes through.
  row("lower-case and accented address, short", S, "IDR", D,
      withRequest([](auto& r) { r.INDIRIZZO_UBI = u("via Müller 3/b, città €"); }),
      {{281, u("VIA MüLLER 3/B, CITTà €")}});
  // The long EE address sits at 240, 16 positions before the long IDR one, the same shift as the
  // cadastral rows.
  row("lower-case and accented address, long EE", L, "EE", D,
      withRequest([](auto& r) { r.INDIRIZZO_UBI = u("via Müller 3/b, città €"); }),
      {{240, u("VIA MüLLER 3/B, CITTà €")}});
  // The character outside the code page is the 25th, beyond the 24 the long surname keeps, so it
  // is cut away before it could be refused. Compare the address row below, where such a character
  // is refused.
  row("a character cut away is not refused", L, "IDR", D,
      withPerson([](auto& p) { p.PERS_COGNOME = u("ABCDEFGHIJKLMNOPQRSTUVWXŌ"); }),
      {{18, "ABCDEFGHIJKLMNOPQRSTUVWXMARIO"}});

  // What the archive lacks: the builders' own messages.
  refusal(
      "no requester", S, "IDR", D, [](Case& c) { c.dettaglio.richiedente.reset(); },
      kSenzaCodice + ": Utente non trovato in archivio");
  // The requester builder refuses a missing requester with the same message as the detail builder.
  refusal(
      "no requester, long part", L, "IDR", R, [](Case& c) { c.dettaglio.richiedente.reset(); },
      kSenzaCodice + ": Utente non trovato in archivio");
  // A kind other than the sample "P" and "A" is refused; the label still names the person, since
  // the sample data are unchanged otherwise.
  refusal("unknown requester kind", L, "GAS", D, withPerson([](auto& p) { p.TIPO_RICHIEDENTE = "X"; }),
          kPersonaIdr + ": Tipo utente non riconosciuto");
  refusal(
      "body without seat", S, "EE", D,
      [](Case& c) {
        withBody()(c);
        c.dettaglio.comuni.sede.reset();
        c.dettaglio.comuni.nascita = samples::comune(1);  // "A" is looked at first
      },
      kAzienda + ": Comune della sede dell'utenza non impostato");
  // With the birth municipality gone, a person gets a message about the seat, phrased as the row
  // gives it.
  refusal(
      "person without birth municipality", L, "IDR", D, [](Case& c) { c.dettaglio.comuni.nascita.reset(); },
      kPersonaIdr + ": Comune della sede dell' utenza non impostato");
  // The short layout needs the fiscal and administrative municipalities, which the long one can do
  // without.
  refusal(
      "no fiscal municipality, short", S, "IDR", D, [](Case& c) { c.dettaglio.comuni.fiscale.reset(); },
      kPersonaIdr + ": Comune del domicilio fiscale non trovato");
  refusal(
      "no administrative municipality, short", S, "GAS", D,
      [](Case& c) { c.dettaglio.comuni.amministrativo.reset(); },
      kPersonaIdr + ": Comune amministrativo di ubicazione non trovato");
  // The long layout refuses a missing location municipality, where the short one leaves blanks.
  refusal("no location municipality, long", L, "EE", D, noCadastral,
          kPersonaEe + ": Comune comune di ubicazione non trovato");

  // Values the record cannot hold: refused, never cut, never a record of another length.
  refusal("sheet of 6 digits, short", S, "IDR", D, withRequest([](auto& r) { r.FOGLIO = 123456; }),
          kPersonaIdr + ": il campo Foglio supera la lunghezza prevista (5 cifre).");
  // The limits hold in both layouts: sheet 5 digits, sub-unit 4, months 2, goods code 3, quantity
  // and amount 9.
  refusal("sheet of 6 digits, long EE", L, "EE", D, withRequest([](auto& r) { r.FOGLIO = 123456; }),
          kPersonaEe + ": il campo Foglio supera la lunghezza prevista (5 cifre).");
  refusal("sub-unit of 5 digits, long", L, "GAS", D, withRequest([](auto& r) { r.SUBALTERNO = 12345; }),
          kPersonaIdr + ": il campo Subalterno supera la lunghezza prevista (4 cifre).");
  refusal("months of 3 digits, short", S, "IDR", D, withRequest([](auto& r) { r.MESI_FATT = 120; }),
          kPersonaIdr + ": il campo Mesi fatturati supera la lunghezza prevista (2 cifre).");
  refusal("goods code of 4 digits, short EE", S, "EE", D,
          withRequest([](auto& r) { r.COD_MERCEOLOGICO = 1000; }),
          kPersonaEe + ": il campo Codice merceologico supera la lunghezza prevista (3 cifre).");
  refusal("quantity of 10 digits, long", L, "IDR", D, withRequest([](auto& r) { r.KW = 1234567890; }),
          kPersonaIdr + u(": il campo Quantità fatturata supera la lunghezza prevista (9 cifre)."));
  // The value is checked for length before its sign: this short row could hold a negative amount,
  // yet 10 digits are refused for length.
  refusal("amount of 10 digits, short", S, "GAS", D,
          withRequest([](auto& r) { r.CONSUMO_ANNUO = -1234567890; }),
          kPersonaIdr + ": il campo Importo fatturato supera la lunghezza prevista (9 cifre).");
  // The long layout has no position for a sign, so any negative amount is refused, and the message
  // quotes the value.
  refusal(
      "negative amount, long", L, "IDR", D, minus150,
      kPersonaIdr + u(": il campo Importo fatturato ha un valore negativo (-150), che il tracciato non può "
                      "rappresentare."));
  // Even the short layout, which writes a sign for the amount, refuses a negative kWh count.
  refusal(
      "negative kWh, short EE", S, "EE", D, withRequest([](auto& r) { r.KW = -1; }),
      kPersonaEe +
          u(": il campo KWh fatturati ha un valore negativo (-1), che il tracciato non può rappresentare."));
  // ü, à and € pass (see the address rows above); Ō has no place in the file's code page.
  refusal(
      "character outside the code page", S, "IDR", D,
      withRequest([](auto& r) { r.INDIRIZZO_UBI = u("Via Ōsaka 1"); }),
      kPersonaIdr + u(": il campo Indirizzo ubicazione utenza contiene il carattere «Ō», che non può essere "
                      "scritto nel file."));
  refusal("character outside the code page, long", L, "EE", D,
          withPerson([](auto& p) { p.PERS_NOME = u("Mario 😀"); }),
          kPersonaEe + u(": il campo Nome contiene il carattere «😀», che non può essere scritto nel file."));
  // The EE label is built from the user code itself, so the tab also appears in the prefix, and
  // the message gives the character's code, 9.
  refusal("control character", S, "EE", D, withRequest([](auto& r) { r.COD_UTENTE = "IT001\tE1"; }),
          u("Utenza RSSMRA80A01H501U / IT001\tE1 (richiesta n. 10): il campo Codice identificativo utenza "
            "contiene un carattere di "
            "controllo (codice 9), che non può essere scritto nel file."));
  // A five-digit year cannot be written in the ddmmyyyy form.
  refusal("activation date beyond 9999", L, "IDR", D,
          withRequest([](auto& r) { r.DATA_ATTIVAZIONE = QDate(10000, 1, 1); }),
          kPersonaIdr + u(": il campo Data attivazione contiene una data non valida."));
  // With the contract reference empty, the IDR label keeps only the body's code. The sheet of six
  // digits is there only to cause a refusal that shows the label.
  refusal(
      "body named by its code when the contract has none", S, "IDR", D,
      [](Case& c) {
        withBody()(c);
        c.dettaglio.richiesta.ESTREMI_CONTRATTO.clear();
        c.dettaglio.richiesta.FOGLIO = 999999;
      },
      "Utenza 01234567890 (richiesta n. 10): il campo Foglio supera la lunghezza prevista (5 cifre).");
  // Header fields are limited the same way; their messages use the header label.
  refusal(
      "declaration number of 4 digits, short", S, "IDR", H,
      [](Case& c) { c.fornitura.denuncia.PROGRESSIVO = 1000; },
      kHeader + ": il campo Numero della denuncia supera la lunghezza prevista (3 cifre).");
  refusal(
      "CAF code of 6 digits, long", L, "IDR", H, [](Case& c) { c.fornitura.datiInvio.CodiceCaf = 123456; },
      kHeader + ": il campo Codice CAF supera la lunghezza prevista (5 cifre).");
  refusal(
      "protocol of 18 characters, long", L, "IDR", H,
      [](Case& c) { c.fornitura.datiInvio.Protocollo = "123456789012345678"; },
      kHeader + ": il campo Protocollo da sostituire/annullare supera la lunghezza prevista (17 caratteri).");
  refusal(
      "ente name outside the code page, short", S, "GAS", H,
      [](Case& c) { c.fornitura.ente.DENOMINAZIONE = u("Comune di Győr"); },
      kHeader + u(": il campo Denominazione dell'Ente contiene il carattere «ő», che non può essere scritto "
                  "nel file."));
}

// Builds one record from the sample data changed by the row, then checks either the refusal or the
// record's length, its end and each expected text.
void RecordEdgeCaseTest::record() {
  QFETCH(Layout, layout);
  QFETCH(QString, service);
  QFETCH(Build, build);
  QFETCH(Change, change);
  QFETCH(QList<At>, expected);
  QFETCH(QString, error);

  // The person's request and requester, with municipalities looked up once, inside
  // samples::dettaglio.
  Case c{samples::fornitura(layout, service),
         samples::dettaglio(service, samples::richiestaPersona(layout), samples::persona())};
  // The Change runs after the lookup, so a row that edits municipality ids must also edit comuni
  // itself.
  change(c);
  transmission::BuildResult result;
  // first turns a record position into an index of the result: 1 for whole records.
  int first = 1, length = transmission::recordLength(layout);
  switch (build) {
    case Build::Header:
      result = transmission::buildTesta(layout, transmission::RecordType::Header, c.fornitura);
      break;
    case Build::Detail:
      result = transmission::buildDettaglio(layout, c.dettaglio);
      break;
    case Build::Requester:
      result = layout == Layout::Long ? transmission::BuildRichiedente2011(c.dettaglio)
                                      : transmission::BuildRichiedente(c.dettaglio);
      // The requester part starts at record position 2, so position 2 is index 0; its length is
      // 213 characters in the long layout and 170 in the short.
      first = 2;
      length = layout == Layout::Long ? 213 : 170;
      break;
  }

  if (!error.isEmpty()) {
    QCOMPARE(result.error, error);
    // A refused build gives no bytes at all, so no partial or cut record can be written.
    QVERIFY(result.bytes.isEmpty());
    return;
  }
  QVERIFY2(result.ok(), qPrintable(result.error));
  const QString record = result.record();
  // Every accepted build has the layout's exact length, so no value may have moved the fields
  // after it.
  QCOMPARE(record.size(), length);
  // Whole records end with "A"; a requester part is not a whole record and ends with its last
  // field.
  if (build != Build::Requester) QCOMPARE(record.back(), QLatin1Char('A'));
  for (const At& at : expected) QCOMPARE(record.mid(at.position - first, at.text.size()), at.text);
}

// The lookup asks only for ids that are set, fiscal before cadastral before the requester's own,
// and an id the lookup cannot find leaves its municipality empty.
void RecordEdgeCaseTest::lookupAsksOnlyForSetReferences() {
  data::Richiesta r;
  r.ID_COMUNE_FISCALE = 3;
  r.ID_COMUNE_AMM = 0;
  r.ID_COMUNE_CAT = 99;  // no such row
  data::Richiedente p = samples::persona();
  QList<int> asked;
  const auto comuni = transmission::lookupComuni(r, p, [&](int id) {
    asked << id;
    return samples::comune(id);
  });
  // 3 is the fiscal id and 99 the cadastral one; 1 is the person's birth municipality. The
  // administrative id 0 is never asked for.
  QCOMPARE(asked, QList<int>({3, 99, 1}));
  QCOMPARE(comuni.fiscale->NOME, QStringLiteral("VELLETRI"));
  // The administrative id is 0 and the cadastral id finds no row; the person gives no seat.
  QVERIFY(!comuni.amministrativo && !comuni.catastale && !comuni.sede);
  QCOMPARE(comuni.nascita->NOME, QStringLiteral("ROMA"));
}

VELARO_TEST(RecordEdgeCaseTest)
#include "RecordEdgeCaseTest.moc"
