// The check before sending: each rule on a request built to break it, in both layouts and
// the three services, and on none of the clean requests around it.

#include <QTest>
#include <functional>

#include "TestMain.h"
#include "registry/CodiceFiscale.h"
#include "verifica/VerificaInvio.h"

using transmission::DettaglioInput;
using verifica::Constatazione;
using verifica::EsitoVerifica;
using verifica::Gravita;
using verifica::VerificaInvio;

namespace {

// Places in these tests differ only by id, code, name and province; the fourth field is the same
// fixed string for every place built here.
data::Comune comune(int id, const QString& codice, const QString& nome, const QString& prov) {
  return {codice, nome, prov, QStringLiteral("00100"), id};
}

// The body's code 12345678903 is the one clean body requests also carry, and ente() swaps in
// 12345678901 to break it. today is 1 February of the year after anno, so the R10 break (15
// January of that next year) is a date before today but outside the declaration's year.
transmission::Fornitura fornitura(int anno, const QString& tipo) {
  transmission::Fornitura f;
  f.denuncia.ID_DENUNCIA = 1;
  f.denuncia.ANNO = anno;
  f.denuncia.TIPO = tipo;
  f.denuncia.PROGRESSIVO = 1;
  f.ente.CODICEFISCALE = QStringLiteral("12345678903");
  f.ente.DENOMINAZIONE = QStringLiteral("COMUNE DI PROVA");
  f.ente.CITTA = QStringLiteral("ROMA");
  f.ente.PROVINCIA = QStringLiteral("RM");
  f.today = QDate(anno + 1, 2, 1);
  return f;
}

// A request that every rule lets through: a new contract of the year with its cadastral data.
DettaglioInput pulita(int id, int anno, const QString& tipo, bool persona) {
  DettaglioInput in;
  in.serviceCode = tipo;
  data::Richiesta& r = in.richiesta;
  r.ID_RICHIESTA = id;
  r.ID_RICHIEDENTE = 100 + id;
  r.ID_DENUNCIA = 1;
  // All three place ids point to 1, the id of the single place ROMA built below, so each id finds
  // its place.
  r.ID_COMUNE_FISCALE = r.ID_COMUNE_AMM = r.ID_COMUNE_CAT = 1;
  r.QUALIFICA_RICHIEDENTE = "1";
  // Only EE requests carry a user code, a merceological code and kW; IDR and GAS carry contract
  // details instead.
  if (tipo == "EE") {
    r.COD_UTENTE = "IT001E00000" + QString::number(id);
    r.COD_MERCEOLOGICO = 12;
    r.KW = 3;
  } else {
    r.ESTREMI_CONTRATTO = "CONTR. " + QString::number(id);
  }
  r.DATA_ATTIVAZIONE = QDate(anno, 3, 1);
  // The two layouts take different values: for 2012 these are "1" and "2", for 2010 "0" and an
  // empty contract type.
  r.TIPOLOGIA_UTENZA = anno > 2010 ? "1" : "0";
  r.TIPO_CONTRATTO = anno > 2010 ? "2" : "";
  r.INDIRIZZO_UBI = "VIA ROMA 1";
  r.TIPO_UNITA = "F";
  r.FOGLIO = 10;
  r.PARTICELLA = 20;
  r.TIPO_PART = "F";
  r.MESI_FATT = 12;
  r.CONSUMO_ANNUO = 250;
  data::Richiedente p;
  p.ID_RICHIEDENTE = r.ID_RICHIEDENTE;
  if (persona) {
    p.TIPO_RICHIEDENTE = "P";
    p.PERS_COGNOME = "ROSSI";
    p.PERS_NOME = "MARIO";
    p.PERS_SESSO = "M";
    p.PERS_DNASCITA = QDate(1980, 1, 1);
    p.ID_COMUNE = 1;
    // The person's code is computed from the same surname, name, sex, birth date and place code
    // H501 that the request holds. The R6 and R7 checks therefore pass until a break changes
    // either the code or one of these fields.
    p.PERS_CF = registry::ComputeCodiceFiscale("ROSSI", "MARIO", "M", p.PERS_DNASCITA, "H501");
  } else {
    p.TIPO_RICHIEDENTE = "A";
    p.AZ_DENOMINAZIONE = "ACME SRL";
    p.ID_COMUNE_AZ = 1;
    // A body carries an 11-digit code, the same one the body of the declaration uses; the R8 break
    // changes its last digit.
    p.PERS_CF = "12345678903";
  }
  in.richiedente = p;
  const data::Comune roma = comune(1, "H501", "ROMA", "RM");
  // The first three entries answer the three place ids set above. The fourth is filled only for a
  // person and the fifth only for a body, matching ID_COMUNE and ID_COMUNE_AZ.
  in.comuni = {roma, roma, roma, persona ? std::optional(roma) : std::nullopt,
               persona ? std::nullopt : std::optional(roma)};
  return in;
}

// One broken case: the rule and field the finding must name, its severity, whether the broken
// request belongs to a person (true) or a body, and the change applied to a clean request of the
// given year.
struct Guasto {
  const char* regola;
  const char* campo;
  Gravita gravita;
  bool persona;
  std::function<void(DettaglioInput&, int anno)> guasta;
};

const QList<Guasto>& guasti() {
  static const QList<Guasto> all = {
      {"R1", "INDIRIZZO_UBI", Gravita::Errore, true,
       [](DettaglioInput& in, int) { in.richiesta.INDIRIZZO_UBI.clear(); }},
      {"R1", "ID_COMUNE_FISCALE", Gravita::Errore, false,
       [](DettaglioInput& in, int) {
         // Both the id and the place are removed, so the request lacks its fiscal place in either
         // form.
         in.richiesta.ID_COMUNE_FISCALE = 0;
         in.comuni.fiscale.reset();
       }},
      {"R2", "QUALIFICA_RICHIEDENTE", Gravita::Errore, true,
       [](DettaglioInput& in, int) { in.richiesta.QUALIFICA_RICHIEDENTE = "9"; }},
      {"R2", "TIPOLOGIA_UTENZA", Gravita::Errore, false,
       [](DettaglioInput& in, int anno) { in.richiesta.TIPOLOGIA_UTENZA = anno > 2010 ? "0" : "3"; }},
      {"R2", "COD_ASSENZA_CAT", Gravita::Errore, true,
       [](DettaglioInput& in, int) {
         // With no sheet or parcel, absence code "9" is refused (R2). R4 zeroes both without any
         // code, and R3 sets code "1" while sheet and parcel are still present.
         in.richiesta.FOGLIO = in.richiesta.PARTICELLA = 0;
         in.richiesta.COD_ASSENZA_CAT = "9";
       }},
      {"R3", "COD_ASSENZA_CAT", Gravita::Errore, true,
       [](DettaglioInput& in, int) { in.richiesta.COD_ASSENZA_CAT = "1"; }},
      {"R4", "FOGLIO", Gravita::Errore, false,
       [](DettaglioInput& in, int) { in.richiesta.FOGLIO = in.richiesta.PARTICELLA = 0; }},
      {"R5", "PARTICELLA", Gravita::Errore, true,
       [](DettaglioInput& in, int) { in.richiesta.PARTICELLA = 0; }},
      {"R5", "FOGLIO", Gravita::Errore, true, [](DettaglioInput& in, int) { in.richiesta.FOGLIO = 0; }},
      {"R6", "PERS_CF", Gravita::Errore, true,
       [](DettaglioInput& in, int) { in.richiedente->PERS_CF[15] = u'X'; }},
      {"R6", "PERS_CF", Gravita::Errore, true,
       [](DettaglioInput& in, int) { in.richiedente->PERS_CF = "12345678903"; }},
      {"R7", "PERS_CF", Gravita::Avviso, true,
       [](DettaglioInput& in, int) { in.richiedente->PERS_NOME = "LUIGI"; }},
      {"R8", "PERS_CF", Gravita::Errore, false,
       [](DettaglioInput& in, int) { in.richiedente->PERS_CF = "12345678901"; }},
      {"R9", "FOGLIO", Gravita::Errore, true, [](DettaglioInput& in, int) { in.richiesta.FOGLIO = 123456; }},
      {"R9", "INDIRIZZO_UBI", Gravita::Errore, false,
       [](DettaglioInput& in, int) { in.richiesta.INDIRIZZO_UBI = QStringLiteral("VIA ŁÓDŹ 3"); }},
      {"R9", "PERS_COGNOME", Gravita::Errore, true,
       [](DettaglioInput& in, int) { in.richiedente->PERS_COGNOME = QStringLiteral("ROSSI\u0007"); }},
      {"R10", "DATA_ATTIVAZIONE", Gravita::Errore, true,
       [](DettaglioInput& in, int anno) { in.richiesta.DATA_ATTIVAZIONE = QDate(anno + 1, 1, 15); }},
      {"R11", "MESI_FATT", Gravita::Errore, false,
       [](DettaglioInput& in, int) { in.richiesta.MESI_FATT = 13; }},
      {"R12", "MESI_FATT", Gravita::Avviso, true,
       [](DettaglioInput& in, int) { in.richiesta.MESI_FATT = 0; }},
  };
  // The list is built once per process; the lambdas capture nothing, so rows can share it.
  return all;
}

// Findings on the declaration's body carry id 0, as ente() shows. any_of lets other findings pass
// here; regole() checks separately that there are none on other requests.
bool trovata(const EsitoVerifica& e, int id, const QString& regola, const QString& campo, Gravita g) {
  return std::any_of(e.constatazioni.begin(), e.constatazioni.end(), [&](const Constatazione& c) {
    return c.ID_RICHIESTA == id && c.regola == regola && c.campo == campo && c.gravita == g &&
           !c.messaggio.isEmpty();
  });
}

// One line per finding, as "id rule severity field: message", used only in failure output. The
// first arg fills %1 with the id; the four-string arg fills %2 to %5.
QString elenco(const EsitoVerifica& e) {
  QStringList lines;
  for (const Constatazione& c : e.constatazioni)
    lines << QStringLiteral("%1 %2 %3 %4: %5")
                 .arg(c.ID_RICHIESTA)
                 .arg(c.regola, verifica::testoGravita(c.gravita), c.campo, c.messaggio);
  return lines.join('\n');
}

}  // namespace

class VerificaInvioTest : public QObject {
  Q_OBJECT
 private slots:
  // Rule and field alone repeat (R6 PERS_CF appears twice), so the index is added to keep row
  // names unique.
  void regole_data() {
    QTest::addColumn<int>("guasto");
    for (int i = 0; i < guasti().size(); ++i)
      QTest::newRow(qPrintable(QStringLiteral("%1 %2 %3").arg(guasti()[i].regola, guasti()[i].campo).arg(i)))
          << i;
  }
  // Clean requests of a person and a body around the broken one: the rule fires on the
  // broken one with its field and severity, and nothing fires on the others.
  void regole() {
    QFETCH(int, guasto);
    const Guasto& g = guasti()[guasto];
    // Both years run because the two layouts take different values in pulita.
    for (int anno : {2010, 2012}) {
      for (const QString tipo : {"EE", "IDR", "GAS"}) {
        const QString where = QStringLiteral("%1 %2").arg(anno).arg(tipo);
        VerificaInvio v(fornitura(anno, tipo));
        // Requests 1, 2 and 4 are clean and sit around the broken request 3. Request 4 is the
        // opposite kind of holder to 3, so a person and a body both neighbour the broken one.
        v.aggiungi(pulita(1, anno, tipo, true));
        v.aggiungi(pulita(2, anno, tipo, false));
        DettaglioInput rotta = pulita(3, anno, tipo, g.persona);
        g.guasta(rotta, anno);
        v.aggiungi(rotta);
        v.aggiungi(pulita(4, anno, tipo, !g.persona));
        const EsitoVerifica e = v.esito();
        QVERIFY2(trovata(e, 3, g.regola, g.campo, g.gravita), qPrintable(where + "\n" + elenco(e)));
        // Every finding must belong to request 3. A rule firing on a clean neighbour, or on the
        // body of the declaration (id 0), fails here.
        for (const Constatazione& c : e.constatazioni)
          QVERIFY2(c.ID_RICHIESTA == 3, qPrintable(where + "\n" + elenco(e)));
        QCOMPARE(e.richieste, 4);
        // Only errors count toward richiesteConErrori; the R7 and R12 warnings expect 0.
        QCOMPARE(e.richiesteConErrori, g.gravita == Gravita::Errore ? 1 : 0);
      }
    }
  }

  // Every refusal of the builders on one request, not only the first.
  void ogniRifiuto() {
    // Three R9 faults on one request must all be reported, so the check does not stop at the first
    // refusal. PARTICELLA 999999 is too long, like FOGLIO.
    for (int anno : {2010, 2012}) {
      VerificaInvio v(fornitura(anno, "GAS"));
      DettaglioInput in = pulita(5, anno, "GAS", true);
      in.richiesta.FOGLIO = 123456;
      in.richiesta.PARTICELLA = 999999;
      in.richiesta.INDIRIZZO_UBI = QStringLiteral("VIA ŁÓDŹ 3");
      v.aggiungi(in);
      const EsitoVerifica e = v.esito();
      for (const char* campo : {"FOGLIO", "PARTICELLA", "INDIRIZZO_UBI"})
        QVERIFY2(trovata(e, 5, "R9", campo, Gravita::Errore), qPrintable(elenco(e)));
      // The message of the first finding must begin with "Utenza ".
      QVERIFY2(e.constatazioni.first().messaggio.startsWith("Utenza "), qPrintable(elenco(e)));
    }
  }

  // Each row breaks one field of the body: a wrong check digit, a code of only 7 digits, a name of
  // spaces only, empty city or province, and letters such as Ł.
  void ente_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("campo");
    QTest::newRow("check digit") << "CODICEFISCALE"
                                 << "12345678901"
                                 << "ENTE.CODICEFISCALE";
    QTest::newRow("short code") << "CODICEFISCALE"
                                << "1234567"
                                << "ENTE.CODICEFISCALE";
    QTest::newRow("name") << "DENOMINAZIONE"
                          << "  "
                          << "ENTE.DENOMINAZIONE";
    QTest::newRow("city") << "CITTA"
                          << ""
                          << "ENTE.CITTA";
    QTest::newRow("province") << "PROVINCIA"
                              << ""
                              << "ENTE.PROVINCIA";
    QTest::newRow("character of no byte") << "DENOMINAZIONE"
                                          << "COMUNE DI ŁÓDŹ"
                                          << "ENTE.DENOMINAZIONE";
  }
  void ente() {
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, campo);
    for (int anno : {2010, 2012}) {
      transmission::Fornitura f = fornitura(anno, "IDR");
      // Only the field named by key is replaced; the others keep the valid values from fornitura.
      if (key == "CODICEFISCALE") f.ente.CODICEFISCALE = value;
      if (key == "DENOMINAZIONE") f.ente.DENOMINAZIONE = value;
      if (key == "CITTA") f.ente.CITTA = value;
      if (key == "PROVINCIA") f.ente.PROVINCIA = value;
      VerificaInvio v(f);
      v.aggiungi(pulita(1, anno, "IDR", true));
      const EsitoVerifica e = v.esito();
      // Findings on the body carry id 0 and rule R13. The last check shows they never mark the
      // clean request as erroneous.
      QVERIFY2(trovata(e, 0, "R13", campo, Gravita::Errore), qPrintable(elenco(e)));
      for (const Constatazione& c : e.constatazioni) QCOMPARE(c.ID_RICHIESTA, 0);
      QCOMPARE(e.richiesteConErrori, 0);
    }
  }

  // The warning needs strictly more than a third: 34/100 and 2/2 warn, while 33/100 and exactly
  // 1/3 do not.
  void terzo_data() {
    QTest::addColumn<int>("richieste");
    QTest::addColumn<int>("rotte");
    QTest::addColumn<bool>("avviso");
    QTest::newRow("34%") << 100 << 34 << true;
    QTest::newRow("33%") << 100 << 33 << false;
    QTest::newRow("exactly a third") << 3 << 1 << false;
    QTest::newRow("none") << 10 << 0 << false;
    QTest::newRow("all") << 2 << 2 << true;
  }
  void terzo() {
    QFETCH(int, richieste);
    QFETCH(int, rotte);
    QFETCH(bool, avviso);
    VerificaInvio v(fornitura(2012, "EE"));
    for (int i = 1; i <= richieste; ++i) {
      DettaglioInput in = pulita(i, 2012, "EE", true);
      // MESI_FATT 13 is an R11 error. The others get 0, an R12 warning, so that the first line
      // counts errors only.
      if (i <= rotte) in.richiesta.MESI_FATT = 13;
      // Warnings alone do not count.
      if (i > rotte) in.richiesta.MESI_FATT = 0;
      v.aggiungi(in);
    }
    const QStringList lines = v.esito().riepilogo();
    QCOMPARE(lines.first(), QStringLiteral("Richieste con errori: %1 su %2").arg(rotte).arg(richieste));
    // The summary has a second line only when the warning applies.
    QCOMPARE(lines.size(), avviso ? 2 : 1);
    if (avviso)
      QCOMPARE(lines.last(),
               QStringLiteral("Attenzione: più di un terzo delle richieste contiene errori: il file rischia "
                              "di essere scartato per intero."));
  }

  // The cleared city gives a body finding with id 0. Requests 2, 7 and 9 each have two faults,
  // MESI_FATT and an empty address.
  void ordinePerRichiesta() {
    transmission::Fornitura f = fornitura(2012, "EE");
    f.ente.CITTA.clear();
    VerificaInvio v(f);
    for (int id : {2, 7, 9}) {
      DettaglioInput in = pulita(id, 2012, "EE", true);
      in.richiesta.MESI_FATT = 13;
      in.richiesta.INDIRIZZO_UBI.clear();
      v.aggiungi(in);
    }
    const EsitoVerifica e = v.esito();
    // The body finding comes first, and the ids never decrease after it, whatever order the rules
    // run in.
    QCOMPARE(e.constatazioni.first().ID_RICHIESTA, 0);
    for (qsizetype i = 1; i < e.constatazioni.size(); ++i)
      QVERIFY(e.constatazioni[i - 1].ID_RICHIESTA <= e.constatazioni[i].ID_RICHIESTA);
    // A person's findings name the holder as surname then first name.
    QCOMPARE(e.constatazioni.last().titolare, QStringLiteral("ROSSI MARIO"));
  }

  // A holder's findings come with each of its requests, also when more holders have
  // something to say than the check keeps in memory: their findings are found again.
  void titolariOltreQuelliRicordati() {
    constexpr int kTitolari = 10000;  // beyond the holders whose findings are kept
    VerificaInvio v(fornitura(2012, "GAS"));
    int id = 0;
    // Two rounds give requests 1 to 10000 and 10001 to 20000 the same holders 1 to 10000, so each
    // holder has two requests far apart.
    for (int giro = 0; giro < 2; ++giro)
      for (int t = 1; t <= kTitolari; ++t) {
        DettaglioInput in = pulita(++id, 2012, "GAS", false);
        in.richiesta.ID_RICHIEDENTE = in.richiedente->ID_RICHIEDENTE = t;
        // "AB" plus a number is not a valid body code, so every request gets exactly one R8 error.
        in.richiedente->PERS_CF = QStringLiteral("AB%1").arg(t);
        v.aggiungi(in);
      }
    const EsitoVerifica e = v.esito();
    QCOMPARE(e.richieste, 2 * kTitolari);
    QCOMPARE(e.richiesteConErrori, 2 * kTitolari);
    // One finding per request: the holder's second request gets its finding too, even though many
    // other holders come in between.
    QCOMPARE(e.constatazioni.size(), qsizetype(2 * kTitolari));
    for (const Constatazione& c : e.constatazioni) {
      // Maps a request back to its holder; for example request 10007 gives (10006 % 10000) + 1 =
      // 7.
      const int titolare = (c.ID_RICHIESTA - 1) % kTitolari + 1;
      QCOMPARE(c.regola, QStringLiteral("R8"));
      // The message quotes the holder's own code between « and ».
      QVERIFY2(c.messaggio.contains(QStringLiteral("«AB%1»").arg(titolare)), qPrintable(c.messaggio));
    }
  }
};

VELARO_TEST(VerificaInvioTest)
#include "VerificaInvioTest.moc"
