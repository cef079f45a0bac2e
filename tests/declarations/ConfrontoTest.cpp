// Year against year: the findings of the comparison of two declarations, the pairing of
// contracts that appear more than once, the factor kept in the archive, and the copy of
// missing contracts back into this year's declaration.

#include <QTest>

#include "DeclarationFixture.h"
#include "TestMain.h"
#include "data/Impostazioni.h"
#include "declarations/Confronto.h"

using namespace testing;
using declarations::RigaConfronto;

namespace {

// A request as most are: a contract with its holder, cadastral data, a year billed.
RigaConfronto riga(qint64 id, const QString& contratto, const QString& titolare = "RSSMRA80A01H501U") {
  // Every request starts from these fixed values, and the expected lines of the cases quote them:
  // foglio 12, subalterno 6, KW 1500 and amount 400 are the "da" side of each change. SEZIONE is
  // left unset, so a section added this year reads "da (vuoto)".
  RigaConfronto r;
  r.ID_RICHIESTA = id;
  r.ESTREMI_CONTRATTO = contratto;
  r.titolare = titolare;
  // The cadastral municipality 100 is the same on both sides unless a case resets it to test that
  // an empty value and 0 are treated as equal.
  r.ID_COMUNE_CAT = 100;
  r.TIPO_UNITA = "F";
  r.FOGLIO = 12;
  r.PARTICELLA = 345;
  r.SUBALTERNO = 6;
  r.MESI_FATT = 12;
  // 1500 and 400 are the bases of the ratios. For example, with factor 5, an amount of 400 becomes
  // a finding only above 2000, and a KW of 1500 only above 7500.
  r.KW = 1500;
  r.CONSUMO_ANNUO = 400;
  return r;
}

// Each finding is flattened into one string joined by ';': kind, previous id, current id, holder,
// contract and detail. An id of 0 becomes an empty field, so a NUOVA line has no previous id
// ("NUOVA;;14;…"). A whole result can then be compared, in order, with one QStringList.
QStringList linee(const declarations::EsitoConfronto& esito) {
  QStringList out;
  for (const declarations::Differenza& d : esito.differenze)
    out << QStringList{declarations::nomeTipo(d.tipo),
                       d.idPrecedente ? QString::number(d.idPrecedente) : QString(),
                       d.idCorrente ? QString::number(d.idCorrente) : QString(),
                       d.titolare,
                       d.contratto,
                       d.dettaglio}
               .join(';');
  return out;
}

using Modifica = std::function<void(QList<RigaConfronto>& prima, QList<RigaConfronto>& dopo)>;

}  // namespace

// A custom type must be registered with the meta-type system before QTest::addColumn can use it as
// a data column.
Q_DECLARE_METATYPE(Modifica)

class ConfrontoTest : public QObject {
  Q_OBJECT
 private slots:
  // Last year: contracts A, B, C with request numbers 1, 2, 3; this year the same with 11,
  // 12, 13, changed as each case says.
  void differenze_data() {
    // Each row pairs a change of the two lists with the factor passed to the comparison and the
    // lines expected, in their order.
    QTest::addColumn<Modifica>("modifica");
    QTest::addColumn<double>("fattore");
    QTest::addColumn<QStringList>("attese");
    // This is riga's default holder code, so every line of a request whose holder is left alone
    // names it.
    const QString rossi = "RSSMRA80A01H501U";
    // With no change the result is empty: equal contracts give no finding.
    QTest::newRow("uguali") << Modifica([](auto&, auto&) {}) << 5.0 << QStringList();
    // The added contract D has no partner last year, so only its current id 14 appears.
    QTest::newRow("nuova") << Modifica([](auto&, auto& dopo) { dopo << riga(14, "D"); }) << 5.0
                           << QStringList{"NUOVA;;14;" + rossi + ";D;non presente nella denuncia precedente"};
    // Removing index 1 drops contract B this year, so its finding carries only last year's id 2.
    QTest::newRow("mancante") << Modifica([](auto&, auto& dopo) { dopo.removeAt(1); }) << 5.0
                              << QStringList{"MANCANTE;2;;" + rossi + ";B;non presente in questa denuncia"};
    // The finding shows the new holder in the holder column, and the old one only in the detail.
    QTest::newRow("titolare") << Modifica([](auto&, auto& dopo) {
      dopo[0].titolare = "VRDNNA71D52H501X";
    }) << 5.0 << QStringList{"TITOLARE;1;11;VRDNNA71D52H501X;A;titolare da " + rossi + " a VRDNNA71D52H501X"};
    // Two cadastral changes on one request give a single CATASTO line, section before foglio, and
    // both are joined by "; ".
    QTest::newRow("catasto") << Modifica([](auto&, auto& dopo) {
      dopo[2].FOGLIO = 13;
      dopo[2].SEZIONE = "B";
    }) << 5.0 << QStringList{"CATASTO;3;13;" + rossi + ";C;sezione da (vuoto) a B; foglio da 12 a 13"};
    // Resetting the subalterno makes it an absent value, which the detail shows as "(vuoto)".
    QTest::newRow("catasto: subalterno tolto")
        << Modifica([](auto&, auto& dopo) { dopo[0].SUBALTERNO.reset(); }) << 5.0
        << QStringList{"CATASTO;1;11;" + rossi + ";A;subalterno da 6 a (vuoto)"};
    // Last year's municipality is absent and this year's is 0; the expected empty list shows that
    // the two are equal.
    QTest::newRow("catasto: comune vuoto e zero sono uguali") << Modifica([](auto& prima, auto& dopo) {
      prima[0].ID_COMUNE_CAT.reset();
      dopo[0].ID_COMUNE_CAT = 0;
    }) << 5.0 << QStringList();
    // 400000 / 400 = 1000, far over the factor 5, and the ratio appears in the detail.
    QTest::newRow("importo oltre il fattore")
        << Modifica([](auto&, auto& dopo) { dopo[1].CONSUMO_ANNUO = 400000; }) << 5.0
        << QStringList{"IMPORTO;2;12;" + rossi + ";B;importo da 400 a 400000 (1000 volte)"};
    // 2000 / 400 is exactly 5, which equals the factor and gives no finding, so only a ratio above
    // the factor counts.
    QTest::newRow("importo al fattore esatto: nessuna")
        << Modifica([](auto&, auto& dopo) { dopo[1].CONSUMO_ANNUO = 2000; }) << 5.0 << QStringList();
    // 2001 / 400 = 5.0025 is just over the factor. The detail rounds it to "5 volte", yet the
    // finding is still raised.
    QTest::newRow("importo appena oltre")
        << Modifica([](auto&, auto& dopo) { dopo[1].CONSUMO_ANNUO = 2001; }) << 5.0
        << QStringList{"IMPORTO;2;12;" + rossi + ";B;importo da 400 a 2001 (5 volte)"};
    // A drop counts too: 400 to 40 is read as the larger over the smaller, 10 times.
    QTest::newRow("importo diviso oltre il fattore")
        << Modifica([](auto&, auto& dopo) { dopo[1].CONSUMO_ANNUO = 40; }) << 5.0
        << QStringList{"IMPORTO;2;12;" + rossi + ";B;importo da 400 a 40 (10 volte)"};
    // With the operator's factor 2, 1000 / 400 = 2.5 is over it. The ratio is printed with a
    // decimal comma.
    QTest::newRow("fattore dell'operatore")
        << Modifica([](auto&, auto& dopo) { dopo[1].CONSUMO_ANNUO = 1000; }) << 2.0
        << QStringList{"IMPORTO;2;12;" + rossi + ";B;importo da 400 a 1000 (2,5 volte)"};
    // A change of sign is reported as such and not as a ratio.
    QTest::newRow("cambio di segno") << Modifica([](auto&, auto& dopo) {
      dopo[0].CONSUMO_ANNUO = -400;
    }) << 5.0 << QStringList{"IMPORTO;1;11;" + rossi + ";A;importo da 400 a -400 (cambio di segno)"};
    // From -3 to 2 the size changes by less than the factor, yet the change of sign alone gives
    // the finding.
    QTest::newRow("cambio di segno piccolo") << Modifica([](auto& prima, auto& dopo) {
      prima[0].CONSUMO_ANNUO = -3;
      dopo[0].CONSUMO_ANNUO = 2;
    }) << 5.0 << QStringList{"IMPORTO;1;11;" + rossi + ";A;importo da -3 a 2 (cambio di segno)"};
    // Both values are negative, so this is no change of sign. Their sizes are compared instead:
    // 100 / 10 = 10, over the factor.
    QTest::newRow("negativi oltre il fattore, stesso segno") << Modifica([](auto& prima, auto& dopo) {
      prima[0].CONSUMO_ANNUO = -10;
      dopo[0].CONSUMO_ANNUO = -100;
    }) << 5.0 << QStringList{"IMPORTO;1;11;" + rossi + ";A;importo da -10 a -100 (10 volte)"};
    // An amount that drops to 0 is reported as "azzerato", with no ratio shown.
    QTest::newRow("azzerato") << Modifica([](auto&, auto& dopo) { dopo[2].CONSUMO_ANNUO = 0; }) << 5.0
                              << QStringList{"IMPORTO;3;13;" + rossi + ";C;importo da 400 a 0 (azzerato)"};
    // The amount and the consumption of one request share one IMPORTO line, amount first. The
    // consumption goes from 1500 to 150000, which is 100 times.
    QTest::newRow("consumo e importo insieme")
        << Modifica([](auto&, auto& dopo) {
             dopo[2].KW = 150000;
             dopo[2].CONSUMO_ANNUO = -1;
           })
        << 5.0
        << QStringList{"IMPORTO;3;13;" + rossi +
                       ";C;importo da 400 a -1 (cambio di segno); consumo da 1500 a 150000 (100 volte)"};
    // Last year's consumption is absent, so this year's 900000 has nothing to be compared with and
    // gives no finding.
    QTest::newRow("consumo mai indicato: non confrontato") << Modifica([](auto& prima, auto& dopo) {
      prima[2].KW.reset();
      dopo[2].KW = 900000;
    }) << 5.0 << QStringList();
    // Going from 12 months to 6 is reported.
    QTest::newRow("mesi da 12 a meno") << Modifica([](auto&, auto& dopo) { dopo[0].MESI_FATT = 6; }) << 5.0
                                       << QStringList{"MESI;1;11;" + rossi + ";A;mesi fatturati da 12 a 6"};
    // Going from 3 months up to 12 is reported as well.
    QTest::newRow("mesi da meno a 12") << Modifica([](auto& prima, auto&) { prima[0].MESI_FATT = 3; }) << 5.0
                                       << QStringList{"MESI;1;11;" + rossi + ";A;mesi fatturati da 3 a 12"};
    // Going from 6 to 3 gives nothing; in these cases only a change with 12 on one side is
    // reported.
    QTest::newRow("mesi da 6 a 3: nessuna") << Modifica([](auto& prima, auto& dopo) {
      prima[0].MESI_FATT = 6;
      dopo[0].MESI_FATT = 3;
    }) << 5.0 << QStringList();
    // "  a " still pairs with "A": the contract is compared with spaces trimmed and in upper case.
    QTest::newRow("contratto scritto con spazi e minuscole")
        << Modifica([](auto&, auto& dopo) { dopo[0].ESTREMI_CONTRATTO = "  a "; }) << 5.0 << QStringList();
    // This case sets its expected order: new, then missing, then holder, then months. The months
    // line names the new holder. dopo[2] (contract C, id 13) is changed before index 0 is removed,
    // so the index still points at C.
    QTest::newRow("più differenze, per tipo")
        << Modifica([](auto&, auto& dopo) {
             dopo[2].MESI_FATT = 11;
             dopo[2].titolare = "VRDNNA71D52H501X";
             dopo.removeAt(0);
             dopo << riga(10, "Z");
           })
        << 5.0
        << QStringList{"NUOVA;;10;" + rossi + ";Z;non presente nella denuncia precedente",
                       "MANCANTE;1;;" + rossi + ";A;non presente in questa denuncia",
                       "TITOLARE;3;13;VRDNNA71D52H501X;C;titolare da " + rossi + " a VRDNNA71D52H501X",
                       "MESI;3;13;VRDNNA71D52H501X;C;mesi fatturati da 12 a 11"};
  }
  // All three cases of a row run through confrontaRighe for the water service with the row's
  // factor. The counts in the result must match the lists as they are after the change.
  void differenze() {
    QFETCH(Modifica, modifica);
    QFETCH(double, fattore);
    QFETCH(QStringList, attese);
    QList<RigaConfronto> prima{riga(1, "A"), riga(2, "B"), riga(3, "C")};
    QList<RigaConfronto> dopo{riga(11, "A"), riga(12, "B"), riga(13, "C")};
    modifica(prima, dopo);
    const declarations::EsitoConfronto esito = declarations::confrontaRighe(prima, dopo, "IDR", {fattore});
    QCOMPARE(linee(esito), attese);
    QCOMPARE(esito.richieste, dopo.size());
    QCOMPARE(esito.richiestePrecedenti, prima.size());
  }

  // A contract present more than once: the holder's code pairs the requests; one left on
  // each side pairs with the other; what is left over is new or missing.
  void identitaRipetute_data() {
    // Every request here has contract X, so the holder codes alone decide the pairing.
    QTest::addColumn<QStringList>("prima");  // holder of each request of contract X, ids 1, 2, ...
    QTest::addColumn<QStringList>("dopo");   // ids 11, 12, ...
    QTest::addColumn<QStringList>("attese");
    // perTitolare counts the pairs made by holder code, and residui the pairs made from the single
    // request left on each side.
    QTest::addColumn<int>("perTitolare");
    QTest::addColumn<int>("residui");
    // Both holders are found on both sides, so there are 2 pairs by holder and no finding.
    QTest::newRow("stessi titolari in altro ordine")
        << QStringList{"AAA", "BBB"} << QStringList{"BBB", "AAA"} << QStringList() << 2 << 0;
    // AAA pairs by holder. BBB (id 2) and CCC (id 11) are the only ones left on each side, so they
    // pair and the change of holder is reported.
    QTest::newRow("uno per parte resta: altro titolare")
        << QStringList{"AAA", "BBB"} << QStringList{"CCC", "AAA"}
        << QStringList{"TITOLARE;2;11;CCC;X;titolare da BBB a CCC"} << 1 << 1;
    // After AAA pairs, two are left on each side. These are not paired: the new ones are listed
    // first, then the missing ones.
    QTest::newRow("due restano: nuove e mancanti")
        << QStringList{"AAA", "BBB", "CCC"} << QStringList{"AAA", "DDD", "EEE"}
        << QStringList{"NUOVA;;12;DDD;X;non presente nella denuncia precedente",
                       "NUOVA;;13;EEE;X;non presente nella denuncia precedente",
                       "MANCANTE;2;;BBB;X;non presente in questa denuncia",
                       "MANCANTE;3;;CCC;X;non presente in questa denuncia"}
        << 1 << 0;
    // Two AAA pairs are made by holder. The third AAA of this year, id 13, is left over and is
    // new.
    QTest::newRow("stesso titolare due volte per parte")
        << QStringList{"AAA", "AAA"} << QStringList{"AAA", "AAA", "AAA"}
        << QStringList{"NUOVA;;13;AAA;X;non presente nella denuncia precedente"} << 2 << 0;
    // The contract is repeated only this year and still counts as one repeated identity. AAA pairs
    // and BBB is new.
    QTest::newRow("ripetuto solo quest'anno")
        << QStringList{"AAA"} << QStringList{"AAA", "BBB"}
        << QStringList{"NUOVA;;12;BBB;X;non presente nella denuncia precedente"} << 1 << 0;
  }
  // Requests get ids from 1 last year and from 11 this year. With a single contract X,
  // identitaRipetute is 1 in every row, and the summary text reports it.
  void identitaRipetute() {
    QFETCH(QStringList, prima);
    QFETCH(QStringList, dopo);
    QFETCH(QStringList, attese);
    QFETCH(int, perTitolare);
    QFETCH(int, residui);
    QList<RigaConfronto> p, d;
    for (int i = 0; i < prima.size(); ++i) p << riga(1 + i, "X", prima[i]);
    for (int i = 0; i < dopo.size(); ++i) d << riga(11 + i, "X", dopo[i]);
    const declarations::EsitoConfronto esito = declarations::confrontaRighe(p, d, "GAS", {});
    QCOMPARE(linee(esito), attese);
    QCOMPARE(esito.abbinamenti.identitaRipetute, 1);
    QCOMPARE(esito.abbinamenti.perTitolare, perTitolare);
    QCOMPARE(esito.abbinamenti.residui, residui);
    QVERIFY(esito.comeAbbinate().contains("1 contratti compaiono più volte"));
  }

  // Each row gives the service, the supply code and the contract details, with the identity
  // expected.
  void identitaDelContratto_data() {
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("codUtente");
    QTest::addColumn<QString>("estremi");
    QTest::addColumn<QString>("attesa");
    // For electricity a non-blank supply code is the identity, and the details are ignored.
    QTest::newRow("energia: codice utenza") << "EE"
                                            << "IT001E123"
                                            << "VECCHIO 1"
                                            << "IT001E123";
    // A blank supply code gives way to the details, which are trimmed and put in upper case:
    // "it001e123" becomes "IT001E123".
    QTest::newRow("energia senza codice utenza") << "EE"
                                                 << " "
                                                 << "it001e123"
                                                 << "IT001E123";
    // For water the details are the identity, trimmed.
    QTest::newRow("acqua: estremi") << "IDR"
                                    << "IT9"
                                    << " CTR 7 "
                                    << "CTR 7";
    // For gas with empty details, the supply code is used instead.
    QTest::newRow("gas senza estremi") << "GAS"
                                       << "PDR 5"
                                       << ""
                                       << "PDR 5";
  }
  void identitaDelContratto() {
    QFETCH(QString, tipo);
    QFETCH(QString, codUtente);
    QFETCH(QString, estremi);
    QFETCH(QString, attesa);
    RigaConfronto r;
    r.COD_UTENTE = codUtente;
    r.ESTREMI_CONTRATTO = estremi;
    QCOMPARE(declarations::identitaContratto(r, tipo), attesa);
  }

  // Two electricity declarations of the archive, one of 2010 (the short layout) and one of
  // 2011: the contract is matched by its supply code in both, the holder by the registry;
  // the municipality in the details by its code. The latest earlier declaration of the
  // service is the default partner, not another service's nor a later one.
  void archivioAttraversoIlCambioDiTracciato() {
    // The declarations are added in this order: EE 2009, EE 2010, GAS 2010, EE 2011 and EE 2012.
    // Only EE 2010 may be chosen as the partner of 2011.
    DeclarationFixture f;
    const int rossi = f.addPersona("RSSMRA80A01H501U", "ROSSI", "MARIO");
    const int verdi = f.addPersona("VRDNNA71D52H501X", "VERDI", "ANNA");
    const int roma = f.comune("ROMA"), milano = f.comune("MILANO");
    QVERIFY(roma > 0 && milano > 0);
    // Each request gets a supply code, a cadastral municipality and a KW. Foglio, months and
    // amount are the same for all, so only what a call passes can differ.
    auto richiesta = [&](int idRichiedente, const QString& codUtente, int comune, int kw) {
      const int id = f.addRichiesta(idRichiedente, "VIA UNO 1");
      f.scalar(
          "UPDATE RICHIESTE SET COD_UTENTE = :c, ID_COMUNE_CAT = :m, FOGLIO = 1, MESI_FATT = 12, "
          "KW = :kw, CONSUMO_ANNUO = 100 WHERE ID_RICHIESTA = :id",
          {{"c", codUtente}, {"m", comune}, {"kw", kw}, {"id", id}});
      return id;
    };
    // The 2009 request has KW 10. If this declaration were wrongly chosen, 1000 / 10 = 100 would
    // give a consumption finding.
    f.addDenuncia(2009, "EE", "T");
    richiesta(rossi, "IT001", roma, 10);
    const int d2010 = f.addDenuncia(2010, "EE", "T");
    const int a2010 = richiesta(rossi, "IT001", roma, 1000);
    const int b2010 = richiesta(verdi, "IT002", roma, 1000);
    // This is a declaration of another service in the same year; it must not be taken as the
    // partner.
    f.addDenuncia(2010, "GAS", "T", 2);
    richiesta(rossi, "IT003", roma, 1000);
    const int d2011 = f.addDenuncia(2011, "EE", "A");
    const int a2011 = richiesta(rossi, "IT001", roma, 1000);
    // The leading space in " IT002" still pairs with IT002. Moving from Rome to Milan is the one
    // change, shown by the municipality codes.
    const int b2011 = richiesta(verdi, " IT002", milano, 1000);
    // A later declaration exists, and it must not be chosen as the earlier one.
    f.addDenuncia(2012, "EE", "A");

    const auto corrente = declarations::leggiDenuncia(f.dm.Database1, d2011);
    QVERIFY(corrente);
    const auto precedente = declarations::denunciaPrecedente(f.dm.Database1, *corrente);
    QVERIFY(precedente);
    QCOMPARE(precedente->ID_DENUNCIA, d2010);
    const declarations::EsitoConfronto esito =
        declarations::confrontaDenunce(f.dm.Database1, *corrente, *precedente, {});
    // Both contracts of 2011 find their partner in 2010.
    QCOMPARE(esito.coppie, 2);
    QCOMPARE(linee(esito), QStringList{QString("CATASTO;%1;%2;VRDNNA71D52H501X;IT002;comune catastale da "
                                               "H501 a F205")
                                           .arg(b2010)
                                           .arg(b2011)});
    // These ids are kept only to name the requests whose pairing gives no finding.
    Q_UNUSED(a2010);
    Q_UNUSED(a2011);

    // Equal declarations give nothing: the 2010 declaration against itself.
    QVERIFY(
        declarations::confrontaDenunce(f.dm.Database1, *precedente, *precedente, {}).differenze.isEmpty());
    // The first declaration of its service has none before it.
    const auto prima = declarations::leggiDenuncia(f.dm.Database1, 1);
    QVERIFY(prima);
    QVERIFY(!declarations::denunciaPrecedente(f.dm.Database1, *prima));
  }

  // The factor is kept in the archive: absent, it is 5; stored, it is read back by another
  // data module on the same folder; a value that is not a factor is not taken.
  void fattoreNellArchivio() {
    // The settings outlive a data module: each block below opens its own module on the same
    // folder.
    TestFolder folder;
    ServerArchive server;
    {
      platform::ScriptedOperator op;
      Tdm dm(folder.path(), QDate(2026, 12, 12), op);
      // With nothing stored, the factor reads as 5.
      QCOMPARE(declarations::leggiSoglie(dm.Database1).fattore, 5.0);
      declarations::scriviSoglie(dm.Database1, {2.5});
      QCOMPARE(declarations::leggiSoglie(dm.Database1).fattore, 2.5);
    }
    {
      platform::ScriptedOperator op;
      Tdm dm(folder.path(), QDate(2026, 12, 12), op);
      QCOMPARE(declarations::leggiSoglie(dm.Database1).fattore, 2.5);
      // A stored value that cannot be read as a factor falls back to 5 and is not taken.
      data::scriviImpostazione(dm.Database1, declarations::kChiaveFattore, "zero");
      QCOMPARE(declarations::leggiSoglie(dm.Database1).fattore, 5.0);
    }
    // An archive of an earlier release has no settings table: it is made at start, and the
    // four tables stay as they were.
    if (serverArchiveChosen()) QSKIP("sul server: un archivio di file di una versione precedente");
    QVERIFY(QFile::remove(folder.dataPath() + "IMPOSTAZIONI.DAT"));
    {
      platform::ScriptedOperator op;
      Tdm dm(folder.path(), QDate(2026, 12, 12), op);
      // Opening the archive remakes the settings table without any message to the operator, and
      // the default factor applies.
      QVERIFY(QFile::exists(folder.dataPath() + "IMPOSTAZIONI.DAT"));
      QCOMPARE(declarations::leggiSoglie(dm.Database1).fattore, 5.0);
      QVERIFY(op.messages().isEmpty());
    }
  }

  void leggiFattore_data() {
    QTest::addColumn<QString>("testo");
    // A refused text gives an empty optional; value_or(0) turns that into the 0 of this column.
    QTest::addColumn<double>("atteso");  // 0: refused
    QTest::newRow("intero") << "5" << 5.0;
    QTest::newRow("virgola") << "2,5" << 2.5;
    // A decimal point works as well as a comma, and surrounding spaces are trimmed.
    QTest::newRow("punto") << " 2.5 " << 2.5;
    // 1 is the smallest factor accepted, and 0.5 just below it is refused.
    QTest::newRow("uno") << "1" << 1.0;
    QTest::newRow("sotto uno") << "0.5" << 0.0;
    QTest::newRow("negativo") << "-5" << 0.0;
    QTest::newRow("lettere") << "cinque" << 0.0;
    QTest::newRow("vuoto") << "" << 0.0;
    QTest::newRow("infinito") << "inf" << 0.0;
    // Infinity and 1e9 are refused even though they parse as numbers.
    QTest::newRow("troppo grande") << "1e9" << 0.0;
  }
  void leggiFattore() {
    QFETCH(QString, testo);
    QFETCH(double, atteso);
    QCOMPARE(declarations::leggiFattore(testo).value_or(0), atteso);
  }

  // MANCANTE contracts copied back: as "Copia in" copies (no contract kind, no creation
  // date), into this declaration, all in one transaction; across the change of layout the
  // kind of supply takes the new coding.
  void copiaMancanti() {
    DeclarationFixture f;
    const int rossi = f.addPersona("RSSMRA80A01H501U", "ROSSI", "MARIO");
    const int d2010 = f.addDenuncia(2010, "IDR", "T");
    QList<int> vecchie;
    // These are three water requests in the 2010 layout, with kinds of supply 0, 1 and 2, all on
    // the same holder.
    for (const char* tipologia : {"0", "1", "2"}) {
      const int id = f.addRichiesta(rossi, QString("VIA %1").arg(tipologia));
      f.scalar(
          "UPDATE RICHIESTE SET ESTREMI_CONTRATTO = :c, TIPOLOGIA_UTENZA = :t, TIPO_CONTRATTO = '1', "
          "FOGLIO = 7, CONSUMO_ANNUO = 99 WHERE ID_RICHIESTA = :id",
          {{"c", QString("CTR %1").arg(tipologia)}, {"t", tipologia}, {"id", id}});
      vecchie << id;
    }
    const int d2011 = f.addDenuncia(2011, "IDR", "A");
    f.dm.ttRICHIESTE.first();
    // The third and then the first request are copied. The copies follow that order, so CTR 2
    // comes before CTR 0 in the id order read below.
    QVERIFY(declarations::copiaRichieste(f.dm, f.op, {vecchie[2], vecchie[0]}, d2011, {}));
    QCOMPARE(f.op.popups().last(),
             QString("Operazione completata. Le utenze sono state copiate in questa denuncia (2)."));
    QCOMPARE(f.requestsOf(d2011), 2);
    QCOMPARE(f.requestsOf(d2010), 3);
    platform::Statement st = f.dm.Database1.prepare(
        "SELECT ESTREMI_CONTRATTO, TIPOLOGIA_UTENZA, TIPO_CONTRATTO, DATA_CREAZIONE, FOGLIO, CONSUMO_ANNUO, "
        "ID_RICHIEDENTE FROM RICHIESTE WHERE ID_DENUNCIA = :d ORDER BY ID_RICHIESTA");
    st.bind("d", d2011);
    QStringList copie;
    while (st.step()) {
      QStringList r;
      // NULL is written out so that a null column can be told from an empty text.
      for (int c = 0; c < 7; ++c) r << (st.columnIsNull(c) ? "NULL" : st.columnText(c));
      copie << r.join('|');
    }
    // The kinds are recoded for the 2011 layout, 2 to 3 and 0 to 1. The contract kind is empty
    // text, while the creation date is null. Foglio, amount and holder are copied unchanged.
    QCOMPARE(copie, (QStringList{QString("CTR 2|3||NULL|7|99|%1").arg(rossi),
                                 QString("CTR 0|1||NULL|7|99|%1").arg(rossi)}));
    // The window's grid, on this declaration, sees them.
    QCOMPARE(f.dm.ttRICHIESTE.recordCount(), 2);
    // Compared again, the copied contracts are no longer missing.
    const auto corrente = declarations::leggiDenuncia(f.dm.Database1, d2011);
    const auto precedente = declarations::leggiDenuncia(f.dm.Database1, d2010);
    // Only CTR 1, whose 2010 id is 2, was not copied, so it is the only one still missing.
    QCOMPARE(linee(declarations::confrontaDenunce(f.dm.Database1, *corrente, *precedente, {})),
             QStringList{"MANCANTE;2;;RSSMRA80A01H501U;CTR 1;non presente in questa denuncia"});

    // One request gone from the archive: nothing is copied, the operator is told.
    f.scalar("DELETE FROM RICHIESTE WHERE ID_RICHIESTA = :id", {{"id", vecchie[1]}});
    // vecchie[0] could be copied again, but vecchie[1] is gone, so the whole copy is refused. The
    // count stays 2 and no transaction is left open.
    QVERIFY(!declarations::copiaRichieste(f.dm, f.op, {vecchie[0], vecchie[1]}, d2011, {}));
    QVERIFY(f.op.popups().last().startsWith(
        "Si è verificato un errore durante la copia. L'operazione è stata annullata.<BR>"));
    QVERIFY(
        f.op.popups().last().contains(QString("la richiesta %1 non è più nell'archivio").arg(vecchie[1])));
    QCOMPARE(f.requestsOf(d2011), 2);
    QVERIFY(!f.dm.Database1.inTransaction());
  }

  void tipologiaPerAnno_data() {
    QTest::addColumn<QString>("codice");
    QTest::addColumn<int>("da");
    QTest::addColumn<int>("a");
    QTest::addColumn<QString>("atteso");
    // Inside one layout the code is returned as it is.
    QTest::newRow("stesso tracciato") << "0" << 2009 << 2010 << "0";
    // From 2010 to 2011 the codes move up by one: 0 becomes 1 and 2 becomes 3.
    QTest::newRow("2010 -> 2011, domestica residente") << "0" << 2010 << 2011 << "1";
    QTest::newRow("2010 -> 2011, non domestica") << "2" << 2010 << 2011 << "3";
    // From 2011 back to 2010 they move down by one. An empty code stays empty.
    QTest::newRow("2011 -> 2010") << "3" << 2011 << 2010 << "2";
    QTest::newRow("2011 -> 2010, non scelta") << "" << 2011 << 2010 << "";
    // A code that is not in the table gives an empty result instead of a mapped one.
    QTest::newRow("codice estraneo") << "7" << 2010 << 2011 << "";
  }
  void tipologiaPerAnno() {
    QFETCH(QString, codice);
    QFETCH(int, da);
    QFETCH(int, a);
    QFETCH(QString, atteso);
    QCOMPARE(declarations::tipologiaPerAnno(codice, da, a), atteso);
  }
};

VELARO_TEST(ConfrontoTest)
#include "ConfrontoTest.moc"
