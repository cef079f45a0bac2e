// The check before sending and the writer judge a request alike: over a table of faulty
// requests, in the short layout (up to 2010) and the long one (from 2011), for every
// service, the errors of rule R9 are exactly what the writer refuses, and the writer
// writes the file when there are none.

#include <QTest>
#include <algorithm>
#include <functional>

#include "ServerArchive.h"
#include "TestFolder.h"
#include "TestMain.h"
#include "data/Datamodule.h"
#include "platform/ScriptedOperator.h"
#include "platform/Statement.h"
#include "registry/CodiceFiscale.h"
#include "transmission/CreateFileTrasmissione.h"
#include "verifica/VerificaDenuncia.h"

using namespace testing;

namespace {

// An archive with one declaration of three requests: a person's and a body's clean ones
// (1 and 2) and a third that each case breaks.
struct Archive {
  TestFolder folder;
  ServerArchive server;
  platform::ScriptedOperator op;
  Tdm dm{folder.path(), QDate(2019, 3, 1), op};
  int idDenuncia = 0;
  int anno;
  QString tipo;

  Archive(int anno, const QString& tipo, bool persona) : anno(anno), tipo(tipo) {
    dm.config.ente = {
        "COMUNE DI PROVA", "VIA ROMA 1", "00100", "ROMA", "RM", "12345678903", "", "", "", "", "H501"};
    // The codice fiscale check before the writing only warns: the writing goes on.
    op.onPrompt = [this](const platform::Prompt& p) {
      if (p.title == QLatin1String("Problemi rilevati")) op.answer(platform::Yes);
    };
    exec(QString("INSERT INTO DENUNCE (ANNO, TIPO, PROGRESSIVO, DESCRIZIONE, STATO) VALUES (%1, '%2', 1, "
                 "'Distinta n. 1 / %1', 'A')")
             .arg(anno)
             .arg(tipo));
    idDenuncia = int(scalar("SELECT max(ID_DENUNCIA) FROM DENUNCE"));
    const int roma = int(scalar("SELECT ID FROM COMUNI WHERE CODICE = 'H501'"));
    const QString cf = registry::ComputeCodiceFiscale("ROSSI", "MARIO", "M", QDate(1980, 1, 1), "H501");
    // The third request has a holder of its own, so that breaking it leaves the others clean.
    for (bool p : {true, false, persona})
      exec(p ? QString("INSERT INTO RICHIEDENTI (TIPO_RICHIEDENTE, PERS_CF, PERS_COGNOME, PERS_NOME, "
                       "PERS_SESSO, PERS_DNASCITA, ID_COMUNE) VALUES ('P', '%1', 'ROSSI', 'MARIO', 'M', "
                       "'1980-01-01', %2)")
                   .arg(cf)
                   .arg(roma)
             : QString("INSERT INTO RICHIEDENTI (TIPO_RICHIEDENTE, PERS_CF, AZ_DENOMINAZIONE, ID_COMUNE_AZ) "
                       "VALUES ('A', '12345678903', 'ACME SRL', %1)")
                   .arg(roma));
    const int primo = int(scalar("SELECT min(ID_RICHIEDENTE) FROM RICHIEDENTI"));
    for (int holder : {primo, primo + 1, primo + 2})
      exec(QString("INSERT INTO RICHIESTE (ID_DENUNCIA, ID_RICHIEDENTE, ID_COMUNE_FISCALE, ID_COMUNE_AMM, "
                   "ID_COMUNE_CAT, QUALIFICA_RICHIEDENTE, COD_UTENTE, COD_MERCEOLOGICO, ESTREMI_CONTRATTO, "
                   "DATA_ATTIVAZIONE, TIPOLOGIA_UTENZA, TIPO_CONTRATTO, INDIRIZZO_UBI, TIPO_UNITA, FOGLIO, "
                   "PARTICELLA, TIPO_PART, MESI_FATT, KW, CONSUMO_ANNUO) VALUES (%1, %2, %3, %3, %3, '1', "
                   "'IT001E1', 12, 'CONTR. 1', '%4-03-01', '%5', '2', 'VIA ROMA 1', 'F', 10, 20, 'F', 12, 3, "
                   "250)")
               .arg(idDenuncia)
               .arg(holder)
               .arg(roma)
               .arg(anno)
               .arg(anno > 2010 ? "1" : "0"));
  }

  void exec(const QString& sql) { dm.Database1.exec(sql); }
  qint64 scalar(const QString& sql) {
    platform::Statement st = dm.Database1.prepare(sql);
    return st.step() ? st.columnInt(0) : 0;
  }
  // A change of the third request, or of its holder.
  void richiesta(const QString& set) { exec("UPDATE RICHIESTE SET " + set + " WHERE ID_RICHIESTA = 3"); }
  void titolare(const QString& set) {
    exec("UPDATE RICHIEDENTI SET " + set +
         " WHERE ID_RICHIEDENTE = (SELECT ID_RICHIEDENTE FROM RICHIESTE WHERE ID_RICHIESTA = 3)");
  }

  // What the writer refuses, one message a line; empty when it wrote the file.
  QStringList writerRefusals(bool& written) {
    op.clear();
    dm.ttDENUNCE.locate({"ID_DENUNCIA"}, {idDenuncia});
    const QString path = transmission::CreateFileTrasmissione(
        dm, {{}, [] { return data::DatiInvio{"0", "0", "", 0, "", QDate()}; }, {}});
    written = !path.isEmpty();
    if (written || op.popups().isEmpty()) return {};
    return op.popups().last().split(QStringLiteral("<BR>"));
  }
};

struct Guasto {
  const char* nome;
  bool persona;
  std::function<void(Archive&)> guasta;
  // The findings "REGOLA CAMPO" the request must have, in its layout and service.
  std::function<QStringList(int anno, const QString& tipo)> attese;
};

QStringList sempre(std::initializer_list<const char*> voci) {
  QStringList out;
  for (const char* v : voci) out << QString::fromUtf8(v);
  return out;
}

const QList<Guasto>& guasti() {
  static const QList<Guasto> all = {
      {"missing address (R1)", true, [](Archive& a) { a.richiesta("INDIRIZZO_UBI = ''"); },
       [](int, const QString&) { return sempre({"R1 INDIRIZZO_UBI"}); }},
      {"fiscal municipality missing (R1; written in the short layout only)", false,
       [](Archive& a) { a.richiesta("ID_COMUNE_FISCALE = 0"); },
       [](int anno, const QString&) {
         return anno > 2010 ? sempre({"R1 ID_COMUNE_FISCALE"})
                            : sempre({"R1 ID_COMUNE_FISCALE", "R9 ID_COMUNE_FISCALE"});
       }},
      {"code out of the table (R2)", true, [](Archive& a) { a.richiesta("QUALIFICA_RICHIEDENTE = '9'"); },
       [](int, const QString&) { return sempre({"R2 QUALIFICA_RICHIEDENTE"}); }},
      {"cadastral data and reason of absence (R3)", true,
       [](Archive& a) { a.richiesta("COD_ASSENZA_CAT = '1'"); },
       [](int, const QString&) { return sempre({"R3 COD_ASSENZA_CAT"}); }},
      {"no cadastral data (R4)", false, [](Archive& a) { a.richiesta("FOGLIO = 0, PARTICELLA = 0"); },
       [](int, const QString&) { return sempre({"R4 FOGLIO"}); }},
      {"foglio without particella (R5)", true, [](Archive& a) { a.richiesta("PARTICELLA = 0"); },
       [](int, const QString&) { return sempre({"R5 PARTICELLA"}); }},
      {"codice fiscale malformed (R6)", true, [](Archive& a) { a.titolare("PERS_CF = 'RSSMRA80A01H501X'"); },
       [](int, const QString&) { return sempre({"R6 PERS_CF"}); }},
      {"codice fiscale of other data (R7)", true, [](Archive& a) { a.titolare("PERS_NOME = 'LUIGI'"); },
       [](int, const QString&) { return sempre({"R7 PERS_CF"}); }},
      {"partita IVA wrong (R8)", false, [](Archive& a) { a.titolare("PERS_CF = '12345678901'"); },
       [](int, const QString&) { return sempre({"R8 PERS_CF"}); }},
      {"foglio too wide (R9)", true, [](Archive& a) { a.richiesta("FOGLIO = 123456"); },
       [](int, const QString&) { return sempre({"R9 FOGLIO"}); }},
      {"foglio beyond 32 bits (R9)", false, [](Archive& a) { a.richiesta("FOGLIO = 4294967296"); },
       [](int, const QString&) { return sempre({"R9 FOGLIO"}); }},
      {"foglio not a number (R9)", true, [](Archive& a) { a.richiesta("FOGLIO = 'X12'"); },
       [](int, const QString&) { return sempre({"R9 FOGLIO"}); }},
      {"amount beyond 11 digits (R9)", false, [](Archive& a) { a.richiesta("CONSUMO_ANNUO = 100000000000"); },
       [](int, const QString&) { return sempre({"R9 CONSUMO_ANNUO"}); }},
      // KW is written in the long layout, and in the short one for electricity only.
      {"KW of 10^12", true, [](Archive& a) { a.richiesta("KW = 1000000000000"); },
       [](int anno, const QString& tipo) {
         return anno > 2010 || tipo == "EE" ? sempre({"R9 KW"}) : QStringList();
       }},
      {"character outside the code page (R9)", false,
       [](Archive& a) { a.richiesta(QStringLiteral("INDIRIZZO_UBI = 'VIA ŁÓDŹ 3'")); },
       [](int, const QString&) { return sempre({"R9 INDIRIZZO_UBI"}); }},
      {"control character in the surname (R9)", true,
       [](Archive& a) { a.titolare("PERS_COGNOME = 'ROSSI' || char(0)"); },
       [](int, const QString&) { return sempre({"R9 PERS_COGNOME"}); }},
      {"impossible activation date (R9)", true,
       [](Archive& a) { a.richiesta("DATA_ATTIVAZIONE = '2010-02-31'"); },
       [](int, const QString&) {
         return sempre({"R1 DATA_ATTIVAZIONE", "R9 DATA_ATTIVAZIONE"});
       }},
      {"activation after the year (R10)", false,
       [](Archive& a) { a.richiesta(QString("DATA_ATTIVAZIONE = '%1-01-15'").arg(a.anno + 1)); },
       [](int, const QString&) { return sempre({"R10 DATA_ATTIVAZIONE"}); }},
      {"13 months (R11)", true, [](Archive& a) { a.richiesta("MESI_FATT = 13"); },
       [](int, const QString&) { return sempre({"R11 MESI_FATT"}); }},
      {"amount without months (R12)", false, [](Archive& a) { a.richiesta("MESI_FATT = 0"); },
       [](int, const QString&) { return sempre({"R12 MESI_FATT"}); }},
      {"three at once", true,
       [](Archive& a) { a.richiesta("FOGLIO = 123456, CONSUMO_ANNUO = 100000000000, MESI_FATT = 13"); },
       [](int, const QString&) {
         return sempre({"R9 FOGLIO", "R11 MESI_FATT", "R9 CONSUMO_ANNUO"});
       }},
      {"three at once, holder and request", true,
       [](Archive& a) {
         a.titolare("PERS_CF = 'RSSMRA80A01H501X', PERS_NOME = 'MARIO\t'");
         a.richiesta("PARTICELLA = 999999, QUALIFICA_RICHIEDENTE = '9'");
       },
       [](int, const QString&) {
         return sempre({"R6 PERS_CF", "R9 PERS_NOME", "R2 QUALIFICA_RICHIEDENTE", "R9 PARTICELLA"});
       }},
      {"holder no longer in the registry, and other faults", true,
       [](Archive& a) { a.richiesta("ID_RICHIEDENTE = 9999, MESI_FATT = 13, FOGLIO = 123456"); },
       [](int, const QString&) {
         return sempre({"R1 ID_RICHIEDENTE", "R9 ID_RICHIEDENTE", "R9 FOGLIO", "R11 MESI_FATT"});
       }},
  };
  return all;
}

}  // namespace

class CheckAndWriterTest : public QObject {
  Q_OBJECT
 private slots:
  void sameJudgement_data() {
    QTest::addColumn<int>("guasto");
    QTest::addColumn<int>("anno");
    QTest::addColumn<QString>("tipo");
    for (int i = 0; i < guasti().size(); ++i)
      for (int anno : {2008, 2012})
        for (const char* tipo : {"EE", "IDR", "GAS"}) {
          // On the server the store is what is tried: both layouts, electricity and another
          // service are enough.
          if (serverArchiveChosen() && !(anno == 2008 && tipo == QLatin1String("EE")) &&
              !(anno == 2012 && tipo == QLatin1String("GAS")))
            continue;
          QTest::addRow("%s, %d %s", guasti()[i].nome, anno, tipo) << i << anno << QString(tipo);
        }
  }
  void sameJudgement() {
    QFETCH(int, guasto);
    QFETCH(int, anno);
    QFETCH(QString, tipo);
    const Guasto& g = guasti()[guasto];
    // What a server cannot hold: its columns take only values of their type, its texts no NUL.
    static const QHash<QString, const char*> notOnServer = {
        {"foglio not a number (R9)", "sul server una colonna numerica non accetta un testo"},
        {"control character in the surname (R9)", "sul server un testo non può contenere il carattere 0"}};
    if (serverArchiveChosen() && notOnServer.contains(QLatin1String(g.nome)))
      QSKIP(notOnServer.value(QLatin1String(g.nome)));
    Archive a(anno, tipo, g.persona);
    g.guasta(a);

    const std::optional<verifica::EsitoVerifica> esito = verifica::verificaDenuncia(a.dm, a.idDenuncia);
    QVERIFY(esito);
    QStringList trovate, r9, elenco;
    int ordine = -1, richiesta = -1;
    for (const verifica::Constatazione& c : esito->constatazioni) {
      elenco << QString("%1 %2 %3: %4").arg(c.ID_RICHIESTA).arg(c.regola, c.campo, c.messaggio);
      QCOMPARE(c.ID_RICHIESTA, 3);  // the clean requests stay clean
      QVERIFY2(!c.campo.isEmpty(), qPrintable(elenco.join('\n')));
      // Ordered by request, then by field.
      QVERIFY2(c.ID_RICHIESTA > richiesta || verifica::ordineCampo(c.campo) >= ordine,
               qPrintable(elenco.join('\n')));
      richiesta = c.ID_RICHIESTA;
      ordine = verifica::ordineCampo(c.campo);
      trovate << c.regola + ' ' + c.campo;
      if (c.regola == QLatin1String("R9")) r9 << c.messaggio;
    }
    for (const QString& attesa : g.attese(anno, tipo))
      QVERIFY2(trovate.contains(attesa), qPrintable(attesa + " in\n" + elenco.join('\n')));
    for (const QString& t : trovate)
      if (t.startsWith(QLatin1String("R9 ")))
        QVERIFY2(g.attese(anno, tipo).contains(t), qPrintable(t + " in\n" + elenco.join('\n')));

    bool written = false;
    const QStringList refusals = a.writerRefusals(written);
    QCOMPARE(QSet<QString>(refusals.begin(), refusals.end()), QSet<QString>(r9.begin(), r9.end()));
    QCOMPARE(written, r9.isEmpty());
  }

  // The dangling holder is named as such, and the request's other faults still show.
  void holderNoLongerInRegistry() {
    Archive a(2012, "GAS", true);
    a.richiesta("ID_RICHIEDENTE = 9999, INDIRIZZO_UBI = ''");
    const std::optional<verifica::EsitoVerifica> esito = verifica::verificaDenuncia(a.dm, a.idDenuncia);
    QVERIFY(esito);
    QStringList r1;
    for (const verifica::Constatazione& c : esito->constatazioni)
      if (c.regola == QLatin1String("R1")) r1 << c.campo + ": " + c.messaggio;
    QCOMPARE(r1,
             QStringList({"ID_RICHIEDENTE: Il richiedente della richiesta n. 3 non esiste più in archivio",
                          "INDIRIZZO_UBI: Manca l'indirizzo di ubicazione dell'utenza: inserirlo nella "
                          "richiesta."}));
  }

  // Over several batches of the pipeline the findings are handed on in the order of the
  // requests, each once, as the whole result holds them; a holder's finding comes with every
  // request of the holder, and the counts do not depend on whether the findings are kept.
  void findingsHandedOnInOrder() {
    Archive a(2012, "EE", true);
    a.titolare("PERS_CF = 'RSSMRA80A01H501'");  // 15 characters: R6 for each of its requests
    a.richiesta("INDIRIZZO_UBI = ''");
    // 3 x 2^9 = 1536 requests, the faulty ones every third: three batches and a part.
    for (int i = 0; i < 9; ++i)
      a.exec(
          "INSERT INTO RICHIESTE (ID_DENUNCIA, ID_RICHIEDENTE, ID_COMUNE_FISCALE, ID_COMUNE_AMM, "
          "ID_COMUNE_CAT, QUALIFICA_RICHIEDENTE, COD_UTENTE, COD_MERCEOLOGICO, ESTREMI_CONTRATTO, "
          "DATA_ATTIVAZIONE, TIPOLOGIA_UTENZA, TIPO_CONTRATTO, INDIRIZZO_UBI, TIPO_UNITA, FOGLIO, "
          "PARTICELLA, "
          "TIPO_PART, MESI_FATT, KW, CONSUMO_ANNUO) SELECT ID_DENUNCIA, ID_RICHIEDENTE, ID_COMUNE_FISCALE, "
          "ID_COMUNE_AMM, ID_COMUNE_CAT, QUALIFICA_RICHIEDENTE, COD_UTENTE, COD_MERCEOLOGICO, "
          "ESTREMI_CONTRATTO, DATA_ATTIVAZIONE, TIPOLOGIA_UTENZA, TIPO_CONTRATTO, INDIRIZZO_UBI, TIPO_UNITA, "
          "FOGLIO, PARTICELLA, TIPO_PART, MESI_FATT, KW, CONSUMO_ANNUO FROM RICHIESTE ORDER BY ID_RICHIESTA");
    const int faulty = int(a.scalar("SELECT count(*) FROM RICHIESTE WHERE INDIRIZZO_UBI = ''"));
    QCOMPARE(faulty, 512);

    const std::optional<verifica::EsitoVerifica> kept = verifica::verificaDenuncia(a.dm, a.idDenuncia);
    QList<verifica::Constatazione> handed;
    const std::optional<verifica::EsitoVerifica> counted = verifica::verificaDenuncia(
        a.dm, a.idDenuncia, [&](const verifica::Constatazione& c) { handed.append(c); });
    QVERIFY(kept && counted);
    QVERIFY(counted->constatazioni.isEmpty());
    QCOMPARE(handed.size(), kept->constatazioni.size());
    QCOMPARE(kept->constatazioni.size(), 2 * faulty);
    QList<int> requests;
    for (qsizetype i = 0; i < handed.size(); ++i) {
      const verifica::Constatazione &h = handed[i], &k = kept->constatazioni[i];
      QCOMPARE(h.ID_RICHIESTA, k.ID_RICHIESTA);
      QCOMPARE(h.regola + h.campo + h.messaggio, k.regola + k.campo + k.messaggio);
      QCOMPARE(h.titolare, QString("ROSSI MARIO"));
      // Each faulty request: the holder's code (R6), then the address (R1).
      QCOMPARE(h.regola, QString(i % 2 ? "R1" : "R6"));
      if (i % 2 == 0) requests << h.ID_RICHIESTA;
    }
    QVERIFY(std::is_sorted(requests.begin(), requests.end()));
    QCOMPARE(QSet<int>(requests.begin(), requests.end()).size(), faulty);
    for (const verifica::EsitoVerifica* e : {&*kept, &*counted}) {
      QCOMPARE(e->richieste, 3 * faulty);
      QCOMPARE(e->richiesteConErrori, faulty);
      QCOMPARE(e->errori(), 2 * faulty);
      QCOMPARE(e->avvisi(), 0);
    }
  }
};

VELARO_TEST(CheckAndWriterTest)
#include "CheckAndWriterTest.moc"
