// Records composed straight from the archive's rows against the builders: over a table of
// rows with unusual values, in both layouts and for electricity and another service, a record
// composed straight is the builders' byte for byte, and a row the builders refuse is never
// composed straight. The file the writer makes of a mix of both is the builders' file.

#include <QFile>
#include <QTest>

#include "common/ServerArchive.h"
#include "common/TestFolder.h"
#include "common/TestMain.h"
#include "data/Datamodule.h"
#include "platform/ScriptedOperator.h"
#include "platform/Statement.h"
#include "registry/CodiceFiscale.h"
#include "transmission/CreateFileTrasmissione.h"
#include "transmission/DetailSource.h"
#include "transmission/RecordBuilders.h"

using namespace testing;

namespace {

// One declaration; each case adds a request of a holder of its own and changes it.
struct Archive {
  TestFolder folder;
  ServerArchive server;
  platform::ScriptedOperator op;
  // Members are built in order, so folder and op exist before Tdm takes the folder's path, a fixed
  // date and the scripted operator.
  Tdm dm{folder.path(), QDate(2019, 3, 1), op};
  int idDenuncia = 0;
  // Id of the municipality with code H501, used for every holder's and every request's
  // municipality.
  int roma = 0;
  int anno;
  QString tipo;
  int current = 0;  // the request changed by the changes

  // Sets the body's own data, answers Yes to every prompt titled Problemi rilevati so that making
  // the file goes on past it, and adds one declaration of the given year and service.
  Archive(int anno, const QString& tipo) : anno(anno), tipo(tipo) {
    dm.config.ente = {
        "COMUNE DI PROVA", "VIA ROMA 1", "00100", "ROMA", "RM", "12345678903", "", "", "", "", "H501"};
    op.onPrompt = [this](const platform::Prompt& p) {
      if (p.title == QLatin1String("Problemi rilevati")) op.answer(platform::Yes);
    };
    exec(QString("INSERT INTO DENUNCE (ANNO, TIPO, PROGRESSIVO, DESCRIZIONE, STATO) VALUES (%1, '%2', 1, "
                 "'Distinta n. 1 / %1', 'A')")
             .arg(anno)
             .arg(tipo));
    idDenuncia = int(scalar("SELECT max(ID_DENUNCIA) FROM DENUNCE"));
    roma = int(scalar("SELECT ID FROM COMUNI WHERE CODICE = 'H501'"));
  }

  // A clean request of a holder of its own, a person's or a body's: the one the changes
  // below change.
  int add(bool persona) {
    // The fiscal code is computed from the same data as the person inserted, so it fits the
    // holder.
    const QString cf = registry::ComputeCodiceFiscale("ROSSI", "MARIO", "M", QDate(1980, 1, 1), "H501");
    exec(persona
             ? QString("INSERT INTO RICHIEDENTI (TIPO_RICHIEDENTE, PERS_CF, PERS_COGNOME, PERS_NOME, "
                       "PERS_SESSO, PERS_DNASCITA, ID_COMUNE) VALUES ('P', '%1', 'Rossi', 'Mario', 'M', "
                       "'1980-01-01', %2)")
                   .arg(cf)
                   .arg(roma)
             : QString("INSERT INTO RICHIEDENTI (TIPO_RICHIEDENTE, PERS_CF, AZ_DENOMINAZIONE, ID_COMUNE_AZ) "
                       "VALUES ('A', '12345678903', 'Acme srl', %1)")
                   .arg(roma));
    // Each request points at the holder just added and is activated on 1 March of the
    // declaration's year. It uses the same municipality as its fiscal, administrative and
    // cadastral place. TIPOLOGIA_UTENZA is 1 after 2010 and 0 up to it.
    exec(QString("INSERT INTO RICHIESTE (ID_DENUNCIA, ID_RICHIEDENTE, ID_COMUNE_FISCALE, ID_COMUNE_AMM, "
                 "ID_COMUNE_CAT, QUALIFICA_RICHIEDENTE, COD_UTENTE, COD_MERCEOLOGICO, ESTREMI_CONTRATTO, "
                 "DATA_ATTIVAZIONE, TIPOLOGIA_UTENZA, TIPO_CONTRATTO, INDIRIZZO_UBI, TIPO_UNITA, FOGLIO, "
                 "PARTICELLA, TIPO_PART, MESI_FATT, KW, CONSUMO_ANNUO) VALUES (%1, %2, %3, %3, %3, '1', "
                 "'IT001E1', 12, 'contr. 1', '%4-03-01', '%5', '2', 'Via Roma 1', 'F', 10, 20, 'F', 12, 3, "
                 "250)")
             .arg(idDenuncia)
             .arg(scalar("SELECT max(ID_RICHIEDENTE) FROM RICHIEDENTI"))
             .arg(roma)
             .arg(anno)
             .arg(anno > 2010 ? "1" : "0"));
    // Later changes made through richiesta, titolare and comune all act on this request.
    current = int(scalar("SELECT max(ID_RICHIESTA) FROM RICHIESTE"));
    return current;
  }

  void exec(const QString& sql) { dm.Database1.exec(sql); }
  qint64 scalar(const QString& sql) {
    platform::Statement st = dm.Database1.prepare(sql);
    // Gives 0 when the query returns no row.
    return st.step() ? st.columnInt(0) : 0;
  }
  void richiesta(const QString& set) {
    // The text is pasted into the SQL as it is, so each case writes its own quoting, doubling a
    // quote as in dell''Università.
    exec(QString("UPDATE RICHIESTE SET %1 WHERE ID_RICHIESTA = %2").arg(set).arg(current));
  }
  void titolare(const QString& set) {
    // The holder is found through the current request, so the change reaches that request's own
    // holder.
    exec(QString(
             "UPDATE RICHIEDENTI SET %1 WHERE ID_RICHIEDENTE = (SELECT ID_RICHIEDENTE FROM RICHIESTE WHERE "
             "ID_RICHIESTA = %2)")
             .arg(set)
             .arg(current));
  }
  // A municipality of the third request's `colonna` named `nome`.
  void comune(const char* colonna, const QString& nome) {
    // The name is bound rather than pasted, so any text can be stored. The code is z followed by
    // the row count modulo 1000, for example z42 when there are 42 rows.
    platform::Statement st = dm.Database1.prepare(
        "INSERT INTO COMUNI (CODICE, NOME, PROV, CAP) VALUES ('z' || ((SELECT count(*) FROM COMUNI) % 1000), "
        ":nome, 'rm', '00100')");
    st.bind("nome", nome);
    st.exec();
    // The new municipality has the highest ID, and the request's column is set to it.
    richiesta(QString("%1 = (SELECT max(ID) FROM COMUNI)").arg(colonna));
  }
};

// A change and the kind of holder it needs; each case runs on a fresh request of its own.
struct Case {
  const char* nome;  // what the case changes in its request
  // True for a person as holder, false for a body.
  bool persona;
  std::function<void(Archive&)> change;
  // The row may be composed straight exactly when the builders accept it; else the composing
  // may give up on a row the builders accept (never the other way round).
  bool exact = true;
};

// Built once and kept, so the pointers that byRequest in sameAsBuilders keeps into it stay valid.
const QList<Case>& cases() {
  // Only the last two cases pass false as their fourth value, so composing may give up on them
  // while the builders accept. Every other case must be refused either both ways or neither way.
  static const QList<Case> all = {
      {"plain", true, [](Archive&) {}},
      {"lower case, accents, euro and dash", true,
       [](Archive& a) { a.richiesta("INDIRIZZO_UBI = 'via dell''Università – 3 €', SEZIONE = 'àb'"); }},
      {"text longer than its field, accents included", false,
       [](Archive& a) { a.richiesta("INDIRIZZO_UBI = 'è" + QString(300, u'ù') + "'"); }},
      {"a character outside the code page after the cut", true,
       [](Archive& a) { a.richiesta("INDIRIZZO_UBI = '" + QString(300, u'a') + "Ł'"); }},
      {"a character outside the code page", true, [](Archive& a) { a.richiesta("INDIRIZZO_UBI = 'via Ł'"); }},
      {"a character outside the basic plane", false,
       [](Archive& a) { a.titolare(QStringLiteral("AZ_DENOMINAZIONE = 'Acme \U0001F600'")); }},
      {"a control character", true, [](Archive& a) { a.richiesta("INDIRIZZO_UBI = 'via\tx'"); }},
      {"a C1 control character", true,
       [](Archive& a) { a.titolare(QStringLiteral("PERS_COGNOME = 'Ro\u0096'")); }},
      {"empty texts", true,
       [](Archive& a) {
         // Empty texts, including an empty user code, must come out the same both ways.
         a.richiesta("SEZIONE = '', TIPO_PART = '', COD_ASSENZA_CAT = '', COD_UTENTE = ''");
       }},
      {"NULL dates", true,
       [](Archive& a) {
         a.richiesta("DATA_ATTIVAZIONE = NULL");
         a.titolare("PERS_DNASCITA = NULL");
       }},
      {"NULL numbers", false,
       [](Archive& a) { a.richiesta("SUBALTERNO = NULL, EST_PART = NULL, KW = NULL"); }},
      {"a text in a numeric column", true, [](Archive& a) { a.richiesta("FOGLIO = 'abc'"); }},
      {"a real in a numeric column", true, [](Archive& a) { a.richiesta("KW = 3.5"); }},
      {"a number beyond 32 bits", true, [](Archive& a) { a.richiesta("CONSUMO_ANNUO = 5000000000"); }},
      {"a number wider than its field", true, [](Archive& a) { a.richiesta("FOGLIO = 123456"); }},
      {"a negative amount", true, [](Archive& a) { a.richiesta("CONSUMO_ANNUO = -250"); }},
      {"a zero left blank", true, [](Archive& a) { a.richiesta("FOGLIO = 0, MESI_FATT = 0"); }},
      {"a number stored in a text column", true, [](Archive& a) { a.richiesta("COD_UTENTE = 12345"); }},
      {"a date that does not exist", true,
       [](Archive& a) { a.richiesta("DATA_ATTIVAZIONE = '2011-02-29'"); }},
      {"a date with its time", true,
       [](Archive& a) { a.richiesta("DATA_ATTIVAZIONE = '2012-03-01 10:00'"); }},
      {"a date of another shape", true, [](Archive& a) { a.richiesta("DATA_ATTIVAZIONE = '01/03/2012'"); }},
      {"a date of year 0", true, [](Archive& a) { a.titolare("PERS_DNASCITA = '0000-01-01'"); }},
      {"29 February", true, [](Archive& a) { a.titolare("PERS_DNASCITA = '2000-02-29'"); }},
      {"29 February of a year not leap", true,
       [](Archive& a) { a.titolare("PERS_DNASCITA = '1900-02-29'"); }},
      {"no date", true, [](Archive& a) { a.richiesta("DATA_ATTIVAZIONE = ''"); }},
      {"a contract that already existed, its date broken", true,
       [](Archive& a) { a.richiesta("TIPO_CONTRATTO = '1', DATA_ATTIVAZIONE = 'x'"); }},
      {"holder not found", true, [](Archive& a) { a.richiesta("ID_RICHIEDENTE = 9999"); }},
      {"holder of an unknown kind", true, [](Archive& a) { a.titolare("TIPO_RICHIEDENTE = 'p'"); }},
      {"holder's municipality as text", true, [](Archive& a) { a.titolare("ID_COMUNE = 'x'"); }},
      {"body's seat not found", false, [](Archive& a) { a.titolare("ID_COMUNE_AZ = 0"); }},
      {"fiscal municipality not found", true, [](Archive& a) { a.richiesta("ID_COMUNE_FISCALE = 0"); }},
      {"cadastral municipality not found", true, [](Archive& a) { a.richiesta("ID_COMUNE_CAT = 0"); }},
      {"municipality beyond the ids' table", true,
       [](Archive& a) {
         // The explicit ID 2000000 puts this municipality far above the ids given to the others.
         a.exec(
             "INSERT INTO COMUNI (ID, CODICE, NOME, PROV, CAP) VALUES (2000000, 'A001', 'Sperduto', 'AQ', "
             "'')");
         a.richiesta("ID_COMUNE_AMM = 2000000, ID_COMUNE_CAT = 2000000");
       }},
      {"municipality in lower case with accents", true,
       [](Archive& a) { a.comune("ID_COMUNE_AMM", "forlì"); }},
      // The long layout writes the cadastral municipality's code only, but the composing
      // gives up on the whole municipality.
      {"municipality outside the code page", true, [](Archive& a) { a.comune("ID_COMUNE_CAT", "Łódź"); },
       false},
      {"municipality with a long name", true,
       [](Archive& a) { a.comune("ID_COMUNE_CAT", QString(70, u'a')); }, false},
  };
  return all;
}

// Cases a server cannot hold, with the reason: its columns take only values of their type.
const char* notOnServer(const Case& c) {
  // Lists only the cases whose changed value a typed column cannot store. Those are skipped when
  // the archive is on a server and run otherwise.
  static const QHash<QString, const char*> reasons = {
      {"a text in a numeric column", "una colonna numerica non accetta un testo"},
      {"a real in a numeric column", "una colonna intera arrotonda un numero con la virgola"},
      {"holder's municipality as text", "una colonna numerica non accetta un testo"}};
  // nullptr means the case runs, which is always so with the file archive and for every case not
  // in the table.
  return serverArchiveChosen() ? reasons.value(QLatin1String(c.nome)) : nullptr;
}

}  // namespace

class DirectRecordTest : public QObject {
  Q_OBJECT
 private slots:
  // Four rows, the years 2008 and 2012 each with EE and GAS, so both years' layouts are checked
  // for electricity and for another service.
  void sameAsBuilders_data() {
    QTest::addColumn<int>("anno");
    QTest::addColumn<QString>("tipo");
    for (int anno : {2008, 2012})
      for (const char* tipo : {"EE", "GAS"}) QTest::addRow("%d %s", anno, tipo) << anno << QString(tipo);
  }
  void sameAsBuilders() {
    QFETCH(int, anno);
    QFETCH(QString, tipo);
    Archive a(anno, tipo);
    QHash<int, const Case*> byRequest;
    // The two clean requests are not in byRequest, so looking them up gives null and they are
    // reported as clean.
    for (bool persona : {true, false}) a.add(persona);  // two clean ones first
    int leftOut = 0;
    for (const Case& c : cases()) {
      if (const char* reason = notOnServer(c)) {
        qInfo("Caso \"%s\" tralasciato sul server: %s", c.nome, reason);
        ++leftOut;
        continue;
      }
      // add comes first, then change, so the change acts on the request that add has just made
      // current.
      byRequest.insert(a.add(c.persona), &c);
      c.change(a);
    }
    const transmission::Layout layout = transmission::layoutForYear(anno);
    transmission::DetailSource source(a.dm.Database1, a.idDenuncia);
    transmission::DettaglioInput input;
    input.serviceCode = tipo;
    int rows = 0, straight = 0;
    // For each row, compose is tried first; then read and resolveComuni fill, from the same row,
    // the input that the builders take.
    while (source.step()) {
      ++rows;
      // The buffer starts with a marker, so the test can see that composing appends after it, or
      // leaves it untouched when it gives up.
      QByteArray direct("before");
      const bool composed = source.compose(layout, transmission::isElectricity(tipo), direct);
      source.read(input);
      source.resolveComuni(input);
      const transmission::BuildResult built = transmission::buildDettaglio(layout, input);
      const Case* c = byRequest.value(input.richiesta.ID_RICHIESTA);
      const QByteArray context = QByteArray(c ? c->nome : "clean") + ": " + built.error.toUtf8();
      if (composed) {
        ++straight;
        QVERIFY2(built.ok(), context.constData());
        QVERIFY2(direct == "before" + built.bytes, context.constData());
      } else {
        QVERIFY2(direct == "before", context.constData());  // left as it was
        QVERIFY2(c, context.constData());                   // the clean ones are composed straight
        // Only exact cases require the builders to refuse as well; others may go either way.
        if (c->exact) QVERIFY2(!built.ok(), context.constData());
      }
    }
    // Every request added is seen once: the cases that ran plus the two clean ones.
    QCOMPARE(rows, cases().size() - leftOut + 2);
    // More than the two clean rows must be composed straight, so that changed rows are compared
    // too.
    QVERIFY(straight > 2);
  }

  // Records composed straight and records of the builders, in one batch, make the file the
  // builders alone would make; from an archive on the server, the same bytes as from the files.
  void mixedFileAsBuilders() {
    for (int anno : {2008, 2012}) {
      const QByteArray written = mixedFile(anno);
      // After a failure the second year is not tried, so the first failure stays the one reported.
      if (QTest::currentTestFailed()) return;
      if (serverArchiveChosen()) {
        FilesStore files;
        // While files exists the same file is made again, and its bytes must match those made from
        // the server.
        QCOMPARE(written, mixedFile(anno));
      }
    }
  }

 private:
  static QByteArray mixedFile(int anno) {
    QByteArray all;
    // A lambda returning void, because QVERIFY and QCOMPARE return from the function they fail in;
    // the bytes leave through the captured all.
    [&] {
      Archive a(anno, "GAS");
      a.add(true);
      a.add(false);
      // The 70-letter cadastral name makes composing give up on the second request, so the file
      // mixes both ways of writing.
      a.comune("ID_COMUNE_CAT", QString(70, u'a'));  // the builders' turn, in the middle
      a.add(true);
      QByteArray expected;
      {
        transmission::DetailSource source(a.dm.Database1, a.idDenuncia);
        transmission::DettaglioInput input;
        input.serviceCode = "GAS";
        // The expected details come from the builders alone, each ended by CRLF as in the file.
        while (source.next(input)) {
          source.resolveComuni(input);
          const transmission::BuildResult built =
              transmission::buildDettaglio(transmission::layoutForYear(anno), input);
          QVERIFY2(built.ok(), qPrintable(built.error));
          expected += built.bytes + "\r\n";
        }
      }
      // CreateFileTrasmissione is given no declaration id, so the declaration is located in dm
      // first.
      a.dm.ttDENUNCE.locate({"ID_DENUNCIA"}, {a.idDenuncia});
      const QString path = transmission::CreateFileTrasmissione(
          a.dm, {{}, [] { return data::DatiInvio{"0", "0", "", 0, "", QDate()}; }, {}});
      // An empty path means no file was made, and the popups tell why.
      QVERIFY2(!path.isEmpty(), qPrintable(a.op.popups().join('\n')));
      QFile file(path);
      QVERIFY(file.open(QIODevice::ReadOnly));
      all = file.readAll();
      const qsizetype line = expected.indexOf("\r\n") + 2;
      QCOMPARE(all.mid(line, expected.size()), expected);  // after the header, before the trailer
      QCOMPARE(all.size(), expected.size() + 2 * line);
    }();
    return all;
  }
};

VELARO_TEST(DirectRecordTest)
#include "DirectRecordTest.moc"
