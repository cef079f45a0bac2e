// The import of supply files into the archive: what it stores, what it reuses, what it
// logs, and that a failure, a cancellation or a killed process leaves nothing behind.

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <cstdio>

#include "SupplySamples.h"
#include "TestFolder.h"
#include "TestMain.h"
#include "data/Datamodule.h"
#include "platform/ScriptedOperator.h"
#include "platform/Statement.h"
#include "transmission/CreateFileTrasmissione.h"
#include "transmission/Importazione.h"

using namespace testing;

namespace {
const QString kSuccess = "Importazione terminata con successo.";
const QString kAnnullata = "Importazione Annullata.";

// Gives the first column of the first row as an integer, or 0 when the query returns no row.
qint64 scalar(Tdm& dm, const QString& sql) {
  platform::Statement st = dm.Database1.prepare(sql);
  return st.step() ? st.columnInt(0) : 0;
}

// Each row becomes a map keyed by column name. Because QVariantMap is sorted by key, two row lists
// compare equal whatever the column order of the SELECT.
QList<QVariantMap> rows(Tdm& dm, const QString& sql) {
  QList<QVariantMap> out;
  platform::Statement st = dm.Database1.prepare(sql);
  while (st.step()) {
    QVariantMap row;
    for (int i = 0; i < st.columnCount(); ++i) row[st.columnName(i)] = st.column(i);
    out << row;
  }
  return out;
}

// Every row of the three tables an import writes, as text.
QString dump(Tdm& dm) {
  QString out;
  // Each table name is also the name of the attached database that holds it, so
  // "%1.sqlite_sequence" reads that table's own AUTOINCREMENT counter. A rolled-back import that
  // had used up ids would still show here.
  for (const char* t : {"DENUNCE", "RICHIEDENTI", "RICHIESTE"}) {
    for (const QVariantMap& r : rows(dm, QString("SELECT * FROM %1 ORDER BY rowid").arg(t))) {
      QStringList cells;
      for (auto it = r.cbegin(); it != r.cend(); ++it) cells << it.key() + '=' + it.value().toString();
      out += cells.join(';') + '\n';
    }
    out +=
        QString("%1 seq %2\n").arg(t).arg(scalar(dm, QString("SELECT seq FROM %1.sqlite_sequence").arg(t)));
  }
  return out;
}

// Gives the municipality's ID for a code, or 0 through scalar when no row has that code.
int comune(Tdm& dm, const QString& codice) {
  return int(scalar(dm, QString("SELECT ID FROM COMUNI WHERE CODICE = '%1'").arg(codice)));
}

// A program folder with the import's frame open, as the import window has it.
struct Importer {
  TestFolder folder;
  platform::ScriptedOperator op;
  // Declared after folder and op because it is built from both. The fixed date 2013-03-01 is what
  // DATA_CREAZIONE is later checked against.
  Tdm dm{folder.path(), QDate(2013, 3, 1), op};
  // Built in place as soon as dm is open, so the tables are in the state the import window leaves
  // them. It is optional so that a case can reset it and run its destructor early.
  std::optional<transmission::ImportTables> frame{std::in_place, dm};
  QStringList log;
  transmission::ImportSession session;

  // The check, then (when accepted) the import, as "Importa" runs it.
  bool run(const QByteArray& bytes, std::function<bool()> cancel = {}) {
    folder.writeFile("fornitura.txt", bytes);
    log.clear();
    session.log = [this](const QString& l) { log << l; };
    // The check reads the file just written. When it refuses the file, Importa is never called and
    // run returns false, which is also what an import failure returns.
    session.check = transmission::checkSupplyFile(folder.file("fornitura.txt"), dm.today(), session.log);
    if (!session.check.accepted) return false;
    // The cancel callback is set only after the check, so only the import consults it.
    session.cancelRequested = std::move(cancel);
    // A new Importazione for each run works on the same session, which carries the check result
    // and the log callback into the import.
    return transmission::Importazione(dm).Importa(folder.file("fornitura.txt"), session);
  }
  qint64 count(const QString& table) { return scalar(dm, "SELECT count(*) FROM " + table); }
  QVariantMap richiesta(int n = 0) {
    // value(n) gives an empty map when fewer requests exist, so fields read from it come out null.
    return rows(dm, "SELECT * FROM RICHIESTE ORDER BY ID_RICHIESTA").value(n);
  }
  QVariantMap richiedente(int id) {
    return rows(dm, QString("SELECT * FROM RICHIEDENTI WHERE ID_RICHIEDENTE = %1").arg(id)).value(0);
  }
  void addDenuncia(int anno, const QString& tipo, const QString& stato, int progressivo) {
    // The description follows the form "Distinta n. P / Y", which is the form the import writes,
    // so a reused declaration and a new one differ only in PROGRESSIVO.
    dm.Database1.exec(QString("INSERT INTO DENUNCE (ANNO, TIPO, PROGRESSIVO, DESCRIZIONE, STATO) VALUES "
                              "(%1, '%2', %3, 'Distinta n. %3 / %1', '%4')")
                          .arg(anno)
                          .arg(tipo)
                          .arg(progressivo)
                          .arg(stato));
  }
};

using Changes = QList<QPair<int, QByteArray>>;

supply::Dettaglio person(const QByteArray& cf, const QByteArray& cognome, const QByteArray& nome,
                         QList<QPair<int, QByteArray>> changes = {}) {
  supply::Dettaglio d;
  d.cf = cf;
  d.cognome = cognome;
  d.nome = nome;
  d.changes = std::move(changes);
  return d;
}

supply::Dettaglio body(const QByteArray& piva, const QByteArray& denominazione) {
  supply::Dettaglio d;
  // A body's VAT number goes into the same cf field as a person's tax code, and no surname or name
  // is set.
  d.cf = piva;
  d.denominazione = denominazione;
  return d;
}

// Child: imports the file given, tells the parent once `stopAt` lines are in, and waits to
// be killed in the middle of the transaction.
int importAndWait(const QStringList& args) {
  platform::ScriptedOperator op;
  Tdm dm(args.value(0), QDate(2013, 3, 1), op);
  transmission::ImportTables frame(dm);
  // A small page cache, so that the table files themselves change before the kill.
  for (const char* t : {"DENUNCE", "RICHIEDENTI", "RICHIESTE"})
    dm.Database1.exec(QString("PRAGMA \"%1\".cache_size = 5").arg(t));
  transmission::ImportSession s;
  // No log callback is given, so the only thing the child prints is the ready line the parent
  // waits for.
  s.check = transmission::checkSupplyFile(args.value(1), dm.today(), {});
  const int stopAt = args.value(2).toInt();
  // Called once for each line. At line stopAt it tells the parent and blocks until killed, so the
  // process dies with the transaction open. It returns false every time, so the import is never
  // cancelled.
  s.cancelRequested = [&] {
    if (s.lineNumber == stopAt) {
      std::printf("pronto\n");
      // stdout to a pipe is buffered, so without the flush the parent could wait for "pronto"
      // until its timeout.
      std::fflush(stdout);
      testing::holdUntilKilled();
    }
    return false;
  };
  transmission::Importazione(dm).Importa(args.value(1), s);
  return 0;
}
VELARO_CHILD("import-and-wait", importAndWait)
}  // namespace

class ImportTest : public QObject {
  Q_OBJECT
 private slots:
  void importsPersonsAndBodies() {
    Importer im;
    const int roma = comune(im.dm, "H501"), velletri = comune(im.dm, "L719"),
              frascati = comune(im.dm, "D773");
    QVERIFY(
        im.run(supply::fileOf({supply::dettaglio(), supply::dettaglio(body("01234567890", "Acqua Srl"))})));
    // The last four log lines are the summary, checked in full.
    QCOMPARE(im.log.mid(im.log.size() - 4),
             (QStringList{"***********************************", "Importati 2 su 2 richieste",
                          "Richieste non Importate: 0", "Importazione terminata con successo"}));
    QCOMPARE(im.op.messages(), QStringList{kSuccess});
    QVERIFY(im.op.failures().isEmpty());

    const QList<QVariantMap> denunce = rows(im.dm, "SELECT * FROM DENUNCE");
    QCOMPARE(denunce.size(), 1);
    // The year and the service of the declaration come from the file, and its creation date is the
    // fixed today of dm.
    QCOMPARE(denunce[0]["ANNO"].toInt(), 2010);
    QCOMPARE(denunce[0]["TIPO"].toString(), QString("IDR"));
    QCOMPARE(denunce[0]["STATO"].toString(), QString("A"));
    QCOMPARE(denunce[0]["DESCRIZIONE"].toString(), QString("Distinta n. 1 / 2010"));
    QCOMPARE(denunce[0]["DATA_CREAZIONE"].toString(), QString("2013-03-01"));

    const QVariantMap q = im.richiesta(0);
    QCOMPARE(q["ID_DENUNCIA"].toInt(), denunce[0]["ID_DENUNCIA"].toInt());
    QCOMPARE(q["ID_COMUNE_FISCALE"].toInt(), velletri);
    QCOMPARE(q["ID_COMUNE_AMM"].toInt(), velletri);
    QCOMPARE(q["ID_COMUNE_CAT"].toInt(), velletri);
    QCOMPARE(q["QUALIFICA_RICHIEDENTE"].toString(), QString("1"));
    QCOMPARE(q["ESTREMI_CONTRATTO"].toString(), QString("CONTR-0001"));
    QCOMPARE(q["DATA_ATTIVAZIONE"].toString(), QString("2005-06-30"));
    QCOMPARE(q["INDIRIZZO_UBI"].toString(), QString("VIA APPIA 12"));
    QCOMPARE(q["MESI_FATT"].toInt(), 12);
    QCOMPARE(q["SEGNO"].toString(), QString("+"));
    QCOMPARE(q["CONSUMO_ANNUO"].toInt(), 640);
    // Values the file does not carry are stored as empty, zero or null.
    QCOMPARE(q["COD_UTENTE"].toString(), QString());
    QCOMPARE(q["COD_MERCEOLOGICO"].toInt(), 0);
    QCOMPARE(q["TIPO_CONTRATTO"].toString(), QString());
    QVERIFY(q["KW"].isNull());
    QVERIFY(q["DATA_CREAZIONE"].isNull());

    const QVariantMap p = im.richiedente(q["ID_RICHIEDENTE"].toInt());
    QCOMPARE(p["TIPO_RICHIEDENTE"].toString(), QString("P"));
    QCOMPARE(p["PERS_CF"].toString(), QString("RSSMRA80A01H501U"));
    QCOMPARE(p["PERS_COGNOME"].toString(), QString("ROSSI"));
    QCOMPARE(p["PERS_NOME"].toString(), QString("MARIO"));
    QCOMPARE(p["PERS_SESSO"].toString(), QString("M"));
    QCOMPARE(p["PERS_DNASCITA"].toString(), QString("1980-01-01"));
    QCOMPARE(p["PERS_CNASCITA"].toString(), QString("ROMA"));
    // The birthplace name ROMA is turned into the ID of code H501.
    QCOMPARE(p["ID_COMUNE"].toInt(), roma);

    const QVariantMap a = im.richiedente(im.richiesta(1)["ID_RICHIEDENTE"].toInt());
    QCOMPARE(a["TIPO_RICHIEDENTE"].toString(), QString("A"));
    QCOMPARE(a["AZ_DENOMINAZIONE"].toString(), QString("ACQUA SRL"));
    // The body's municipality is stored both as a name and as an ID.
    QCOMPARE(a["AZ_COMUNE"].toString(), QString("FRASCATI"));
    QCOMPARE(a["ID_COMUNE_AZ"].toInt(), frascati);
    QVERIFY(a["PERS_DNASCITA"].isNull());
  }

  void writerFileComesBackWhole() {
    // Requests of an IDR declaration of 2010 as the program's own writer puts them in a file.
    TestFolder source;
    platform::ScriptedOperator op;
    Tdm w(source.path(), QDate(2013, 3, 1), op);
    w.config.ente.CODICEFISCALE = "00123456789";
    w.config.ente.DENOMINAZIONE = "COMUNE DI VELLETRI";
    w.config.ente.CITTA = "VELLETRI";
    w.config.ente.PROVINCIA = "RM";
    const int roma = comune(w, "H501"), velletri = comune(w, "L719"), frascati = comune(w, "D773");
    w.Database1.exec(
        "INSERT INTO DENUNCE (ANNO, TIPO, PROGRESSIVO, DESCRIZIONE, STATO) "
        "VALUES (2010, 'IDR', 3, 'Distinta n. 3 / 2010', 'A')");
    w.Database1.exec(
        QString("INSERT INTO RICHIEDENTI (TIPO_RICHIEDENTE, PERS_CF, PERS_COGNOME, PERS_NOME, PERS_SESSO, "
                "PERS_DNASCITA, PERS_CNASCITA, PERS_PNASCITA, ID_COMUNE, ID_COMUNE_AZ) VALUES ('P', "
                "'RSSMRA80A01H501U', 'ROSSI', 'MARIO', 'M', '1980-01-01', 'ROMA', 'RM', %1, 0)")
            .arg(roma));
    w.Database1.exec(
        QString("INSERT INTO RICHIEDENTI (TIPO_RICHIEDENTE, PERS_CF, AZ_DENOMINAZIONE, AZ_COMUNE, "
                "AZ_PROVINCIA, ID_COMUNE, ID_COMUNE_AZ) VALUES ('A', '01234567890', 'ACQUA E LUCE SRL', "
                "'FRASCATI', 'RM', 0, %1)")
            .arg(frascati));
    // Both requests belong to declaration 1. The second one has no activation date and zero
    // cadastral values, so empty values must survive the round trip as well.
    const QString insert =
        "INSERT INTO RICHIESTE (ID_DENUNCIA, ID_RICHIEDENTE, ID_COMUNE_FISCALE, QUALIFICA_RICHIEDENTE, "
        "COD_UTENTE, "
        "COD_MERCEOLOGICO, ESTREMI_CONTRATTO, DATA_ATTIVAZIONE, TIPOLOGIA_UTENZA, ID_COMUNE_AMM, "
        "ID_COMUNE_CAT, "
        "INDIRIZZO_UBI, TIPO_UNITA, SEZIONE, FOGLIO, PARTICELLA, EST_PART, TIPO_PART, SUBALTERNO, "
        "COD_ASSENZA_CAT, "
        "MESI_FATT, SEGNO, CONSUMO_ANNUO) VALUES (1, %1)";
    w.Database1.exec(
        insert.arg(QString("1, %1, '1', '', 0, 'CNT 1/2005', '2005-06-30', '0', %1, %1, "
                           "'VIA DELLA LIBERTÀ 3', 'F', 'A12', 12, 345, 7, 'E', 3, '', 12, '+', 640")
                       .arg(velletri)));
    w.Database1.exec(
        insert.arg(QString("2, %1, '2', '', 0, 'CNT 2', NULL, '2', %2, 0, 'PIAZZA ROMA 1', '', '', 0, 0, "
                           "0, '', 0, '4', 0, '+', 0")
                       .arg(roma)
                       .arg(frascati)));
    // The tables are reopened after the direct SQL inserts, and locate sets declaration 1 as the
    // current record of ttDENUNCE before the writer runs.
    w.CloseTables();
    w.OpenTables();
    QVERIFY(w.ttDENUNCE.locate({"ID_DENUNCIA"}, {1}));
    const QString path = transmission::CreateFileTrasmissione(w, {});
    // An empty path means the writer stopped, and the popups it raised become the failure text.
    QVERIFY2(!path.isEmpty(), qPrintable(op.popups().join(" | ")));
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));

    Importer im;
    QVERIFY(im.run(written.readAll()));
    QVERIFY(!im.log.join('|').contains("Errore"));
    const QString richiedenti =
        "SELECT TIPO_RICHIEDENTE, PERS_CF, PERS_COGNOME, PERS_NOME, PERS_SESSO, PERS_DNASCITA, "
        "PERS_CNASCITA, "
        "PERS_PNASCITA, AZ_DENOMINAZIONE, AZ_COMUNE, AZ_PROVINCIA, ID_COMUNE, ID_COMUNE_AZ FROM RICHIEDENTI "
        "ORDER BY ID_RICHIEDENTE";
    const QString richieste =
        "SELECT ID_RICHIEDENTE, ID_COMUNE_FISCALE, QUALIFICA_RICHIEDENTE, COD_UTENTE, COD_MERCEOLOGICO, "
        "ESTREMI_CONTRATTO, DATA_ATTIVAZIONE, TIPOLOGIA_UTENZA, ID_COMUNE_AMM, ID_COMUNE_CAT, INDIRIZZO_UBI, "
        "TIPO_UNITA, SEZIONE, FOGLIO, PARTICELLA, EST_PART, TIPO_PART, SUBALTERNO, COD_ASSENZA_CAT, "
        "MESI_FATT, "
        "SEGNO, CONSUMO_ANNUO, KW, TIPO_CONTRATTO FROM RICHIESTE ORDER BY ID_RICHIESTA";
    // The import runs in a fresh folder, so ids start from scratch. Equal requester ids therefore
    // also mean the requesters were created in the same order as in the source.
    QCOMPARE(rows(im.dm, richiedenti), rows(w, richiedenti));
    QCOMPARE(rows(im.dm, richieste), rows(w, richieste));
  }

  void otherSupplyRefusedByTheImport() {
    Importer im;
    // The check accepts a file of another supply, but Importa refuses it, so run returns false
    // only after the import has run.
    QVERIFY(!im.run(supply::fileOf({supply::dettaglio()}, "NWGAS25")));
    QVERIFY(im.session.check.accepted);
    QCOMPARE(im.log.count("Fornitura non supportata."), 4);  // twice by the check, twice by the import
    QCOMPARE(im.log.mid(im.log.size() - 2),
             (QStringList{" Importazione annullata.", "Importazione annullata"}));
    QCOMPARE(im.op.messages(), QStringList{kAnnullata});
    // The refusal leaves all three tables empty.
    QCOMPARE(im.count("DENUNCE"), 0);
    QCOMPARE(im.count("RICHIEDENTI"), 0);
    QCOMPARE(im.count("RICHIESTE"), 0);
  }

  void denunciaGiaPresente_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("imported");
    QTest::addColumn<int>("declarations");
    QTest::addColumn<int>("target");  // 0: none; else the declaration's PROGRESSIVO
    // Declarations EE 1 and IDR 3 of 2010 are open. Yes creates a third one numbered 4, No adds
    // the requests to IDR 3, and Cancel stores nothing.
    QTest::newRow("yes: a new declaration") << int(platform::Yes) << true << 3 << 4;
    QTest::newRow("no: the open one") << int(platform::No) << true << 2 << 3;
    QTest::newRow("cancel: nothing") << int(platform::Cancel) << false << 2 << 0;
  }
  void denunciaGiaPresente() {
    QFETCH(int, answer);
    QFETCH(bool, imported);
    QFETCH(int, declarations);
    QFETCH(int, target);
    Importer im;
    im.addDenuncia(2010, "EE", "A", 1);
    im.addDenuncia(2010, "IDR", "A", 3);
    // The question comes while nothing has been imported yet.
    im.op.onPrompt = [&](const platform::Prompt& p) {
      if (p.title == "Denuncia già presente") QCOMPARE(im.count("RICHIESTE"), 0);
    };
    // The answer is queued before run because the question is asked from inside Importa.
    im.op.answer(platform::Button(answer));
    QCOMPARE(im.run(supply::fileOf({supply::dettaglio()})), imported);
    const platform::Prompt& q = im.op.prompts("message").value(0);
    QCOMPARE(q.title, QString("Denuncia già presente"));
    QCOMPARE(q.text, QString("Esiste una denuncia aperta per la fornitura che si sta importando.\r"
                             "Selezionare la modalità con cui si vuole procedere:\r"
                             "1.(Tasto SI): Creare una nuova denuncia\r"
                             "2.(Tasto NO): Aggiungere le richieste alla denuncia selezionata\r"
                             "3.(Tasto ANNULLA): Annullare l'importazione"));
    QCOMPARE(q.icon, platform::Icon::Warning);
    QCOMPARE(q.buttons, platform::Yes | platform::No | platform::Cancel);
    QCOMPARE(im.count("DENUNCE"), declarations);
    QCOMPARE(im.op.messages().last(), imported ? kSuccess : kAnnullata);
    if (!target) {
      QCOMPARE(im.count("RICHIESTE"), 0);
      QCOMPARE(im.count("RICHIEDENTI"), 0);
      return;
    }
    // Reads the declaration that the first request points to.
    const QVariantMap d = rows(im.dm, QString("SELECT * FROM DENUNCE WHERE ID_DENUNCIA = %1")
                                          .arg(im.richiesta()["ID_DENUNCIA"].toInt()))
                              .value(0);
    QCOMPARE(d["PROGRESSIVO"].toInt(), target);
    QCOMPARE(d["DESCRIZIONE"].toString(), QString("Distinta n. %1 / 2010").arg(target));
    QCOMPARE(d["STATO"].toString(), QString("A"));
  }

  void requesterReusedOrMade() {
    Importer im;
    // The stored requesters receive ids 1 (the person) and 2 (the body).
    im.dm.Database1.exec(
        "INSERT INTO RICHIEDENTI (TIPO_RICHIEDENTE, PERS_CF, PERS_COGNOME, PERS_NOME) "
        "VALUES ('P', 'RSSMRA80A01H501U', 'ROSSI', 'MARIO')");
    im.dm.Database1.exec(
        "INSERT INTO RICHIEDENTI (TIPO_RICHIEDENTE, PERS_CF, AZ_DENOMINAZIONE) "
        "VALUES ('A', '01234567890', 'ACQUA SRL')");
    QVERIFY(im.run(supply::fileOf({
        supply::dettaglio(),                                              // stored person: reused
        supply::dettaglio(person("VRDLGU70B02L719X", "Verdi", "Luigi")),  // new
        supply::dettaglio(person("VRDLGU70B02L719X", "VERDI", "LUIGI")),  // the one just made
        supply::dettaglio(person("RSSMRA80A01H501U", "Rossi", "Maria")),  // same code, other name: new
        supply::dettaglio(body("01234567890", "Acqua Srl")),              // stored body: reused
        supply::dettaglio(body("01234567890", "Acqua Spa")),              // same code, other name: new
    })));
    QCOMPARE(im.count("RICHIESTE"), 6);
    QCOMPARE(im.count("RICHIEDENTI"), 5);
    QList<int> ids;
    for (int i = 0; i < 6; ++i) ids << im.richiesta(i)["ID_RICHIEDENTE"].toInt();
    // Traced: the sample reuses 1; Verdi Luigi is new and gets 3; "VERDI LUIGI" matches 3, because
    // names are stored in capitals; Rossi Maria shares a code but not a name, so she gets 4; Acqua
    // Srl reuses 2; Acqua Spa gets 5. That makes five requesters in all.
    QCOMPARE(ids, (QList<int>{1, 3, 3, 4, 2, 5}));
  }

  void municipalitiesAndDates() {
    Importer im;
    // The full name exists once in COMUNI, so the misses below come from the name being cut to 20
    // characters in the file, not from a missing row.
    QVERIFY(scalar(im.dm, "SELECT count(*) FROM COMUNI WHERE NOME = 'SAN GIOVANNI IN PERSICETO'") == 1);
    QVERIFY(im.run(supply::fileOf({
        supply::dettaglio(person("RSSMRA80A01H501U", "Rossi", "Mario",
                                 {{70, "00000000"},
                                  {78, "SAN GIOVANNI IN PERSICETO"},
                                  {98, "BO"},
                                  {234, "SAN GIOVANNI IN PERSICETO"},
                                  {254, "BO"}})),
        supply::dettaglio(
            person("VRDLGU70B02L719X", "Verdi", "Luigi", {{70, "        "}, {225, "00000000"}})),
    })));
    const QString date = "**** Errore alla linea %1 offset %2 (DATA ggmmaaaa)";
    QVERIFY(!im.log.contains(date.arg(2).arg(69)));
    QVERIFY(im.log.contains(date.arg(3).arg(69)));
    QVERIFY(!im.log.contains(date.arg(3).arg(224)));
    const QVariantMap first = im.richiesta(0), second = im.richiesta(1);
    QCOMPARE(first["ID_COMUNE_AMM"].toInt(), 0);  // only 20 characters of the name are in the file
    QCOMPARE(im.richiedente(first["ID_RICHIEDENTE"].toInt())["ID_COMUNE"].toInt(), 0);
    QCOMPARE(im.richiedente(first["ID_RICHIEDENTE"].toInt())["PERS_CNASCITA"].toString(),
             QString("SAN GIOVANNI IN PERS"));
    QVERIFY(im.richiedente(first["ID_RICHIEDENTE"].toInt())["PERS_DNASCITA"].isNull());
    QVERIFY(im.richiedente(second["ID_RICHIEDENTE"].toInt())["PERS_DNASCITA"].isNull());
    QVERIFY(second["DATA_ATTIVAZIONE"].isNull());
  }

  void amounts_data() {
    QTest::addColumn<QByteArray>("sign");
    QTest::addColumn<QByteArray>("amount");
    QTest::addColumn<int>("stored");
    QTest::addColumn<bool>("errorLine");
    // The sign and the amount are stored separately. A blank amount is stored as 0 with no error.
    // Text with separators is stored as 0 as well, but it logs an error that names offset 342.
    QTest::newRow("plus") << QByteArray("+") << QByteArray("000000640") << 640 << false;
    QTest::newRow("minus") << QByteArray("-") << QByteArray("000000150") << 150 << false;
    QTest::newRow("blank") << QByteArray("+") << QByteArray("         ") << 0 << false;
    QTest::newRow("not a number") << QByteArray("+") << QByteArray("1.250,00 ") << 0 << true;
  }
  void amounts() {
    QFETCH(QByteArray, sign);
    QFETCH(QByteArray, amount);
    QFETCH(int, stored);
    QFETCH(bool, errorLine);
    Importer im;
    QVERIFY(im.run(supply::fileOf(
        {supply::dettaglio(person("RSSMRA80A01H501U", "Rossi", "Mario", {{342, sign}, {343, amount}}))})));
    QCOMPARE(im.richiesta()["SEGNO"].toString(), QString(sign));
    QCOMPARE(im.richiesta()["CONSUMO_ANNUO"].toInt(), stored);
    QCOMPARE(im.log.contains("**** Errore alla linea 2 offset 342 (NUMERICO)"), errorLine);
  }

  // Values the archive cannot hold are imported as empty, each with its error line, and the
  // summary counts their requests apart; a control character keeps its request out.
  void whatTheImportDid_data() {
    QTest::addColumn<Changes>("changes");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("imported");
    using C = Changes;
    QTest::newRow("amount of 25 digits")
        << C{{343, "9999999999999999999999999"}}
        << QStringList{"**** Errore alla linea 3 offset 342 (NUMERICO)",
                       "Importati 3 su 3 richieste, di cui 1 con valori non letti",
                       "Richieste non Importate: 0"}
        << 3;
    // 2147483648 is one more than the largest signed 32-bit value, so it is refused even with
    // leading zeros.
    QTest::newRow("amount beyond 32 bits")
        << C{{343, "000000000000002147483648"}}
        << QStringList{"**** Errore alla linea 3 offset 342 (NUMERICO)",
                       "Importati 3 su 3 richieste, di cui 1 con valori non letti"}
        << 3;
    QTest::newRow("31 February") << C{{225, "31022010"}}
                                 << QStringList{"**** Errore alla linea 3 offset 224 (DATA ggmmaaaa)",
                                                "Importati 3 su 3 richieste, di cui 1 con valori non letti"}
                                 << 3;
    // Four unreadable values in one request still count as one request in the summary, and only
    // that line is checked.
    QTest::newRow("three values of one request")
        << C{{225, "31022010"}, {320, "99999"}, {343, "9999999999999999999999999"}, {340, "X2"}}
        << QStringList{"Importati 3 su 3 richieste, di cui 1 con valori non letti"} << 3;
    // The NUL sits inside the surname, but the error names offset 17, where that field begins. A
    // control character keeps the whole request out, so 2 of 3 are imported.
    QTest::newRow("NUL in the surname")
        << C{{20, QByteArray("SS\0I", 4)}}
        << QStringList{"**** Errore alla linea 3 offset 17 (TESTO con caratteri di controllo)",
                       "[linea        3] Richiesta non importata (caratteri di controllo nel testo)",
                       "Importati 2 su 3 richieste", "Richieste non Importate: 1"}
        << 2;
  }
  void whatTheImportDid() {
    QFETCH(Changes, changes);
    QFETCH(QStringList, lines);
    QFETCH(int, imported);
    Importer im;
    QVERIFY(im.run(supply::fileOf({supply::dettaglio(),
                                   supply::dettaglio(person("VRDLGU70B02L719X", "Verdi", "Luigi", changes)),
                                   supply::dettaglio(body("01234567890", "Acqua Srl"))})));
    // QStringList::contains matches whole lines, so a summary carrying an extra "di cui" part
    // would not match a shorter expected line.
    for (const QString& line : lines) QVERIFY2(im.log.contains(line), qPrintable(im.log.join('\n')));
    QCOMPARE(im.count("RICHIESTE"), imported);
    // Nothing of a control character reaches the archive.
    QCOMPARE(scalar(im.dm, "SELECT count(*) FROM RICHIEDENTI WHERE instr(PERS_COGNOME, char(0)) > 0"), 0);
  }

  // The summary of a clean file names no values not read.
  void cleanSummary() {
    Importer im;
    // A CRLF and a 0x1A byte after the last record must be passed over without counting as a
    // request or an error, so the summary is exactly "Importati 1 su 1 richieste".
    QVERIFY(im.run(supply::fileOf({supply::dettaglio()}) + "\r\n\x1a"));
    QVERIFY(im.log.contains("Importati 1 su 1 richieste"));
  }

  void middleLinesOfOtherTypesPassedOver() {
    Importer im;
    // Two testa records of type '0', a record of type '7' and a testa of type '9' surround the
    // single detail. Only the detail counts as a request.
    QVERIFY(im.run(supply::file({supply::testa('0'), supply::testa('0'), supply::dettaglio(),
                                 supply::record('7', {}), supply::testa('9')})));
    QCOMPARE(im.count("RICHIESTE"), 1);
    QVERIFY(im.log.contains("Importati 1 su 1 richieste"));
  }

  void requestThatCannotBeStored() {
    Importer im;
    // The temporary trigger aborts the insert of any request whose contract starts with RIFIUTA.
    // SQLite's LIKE ignores ASCII case, so the lowercase "rifiuta" matches whether or not the
    // import makes it uppercase.
    im.dm.Database1.exec(
        "CREATE TEMP TRIGGER refuse BEFORE INSERT ON RICHIESTE.RICHIESTE "
        "WHEN NEW.ESTREMI_CONTRATTO LIKE 'RIFIUTA%' BEGIN SELECT RAISE(ABORT, 'no'); END");
    QVERIFY(im.run(supply::fileOf(
        {supply::dettaglio(),
         supply::dettaglio(person("VRDLGU70B02L719X", "Verdi", "Luigi", {{195, "rifiuta"}}))})));
    QVERIFY(im.log.contains("[linea        3] Richiesta non importata (Errore durante l'importazione)"));
    // The failed insert drops only that request; the import goes on and the summary counts it as
    // not imported.
    QVERIFY(im.log.contains("Importati 1 su 2 richieste"));
    QVERIFY(im.log.contains("Richieste non Importate: 1"));
    QCOMPARE(im.count("RICHIESTE"), 1);
    QCOMPARE(im.count("RICHIEDENTI"), 2);  // the requester of the refused request stays
  }

  void failuresLeaveNothingBehind_data() {
    QTest::addColumn<int>("cancelAtLine");
    QTest::addColumn<QString>("reason");
    QTest::newRow("cancelled by the operator") << 3 << " Importazione annullata dall'utente";
    // 0 means no cancellation: in this row the import fails on the file instead.
    QTest::newRow("file changed after the check") << 0 << " Importazione annullata.";
  }
  void failuresLeaveNothingBehind() {
    QFETCH(int, cancelAtLine);
    QFETCH(QString, reason);
    Importer im;
    im.addDenuncia(2009, "IDR", "A", 1);
    im.dm.Database1.exec(
        "INSERT INTO RICHIEDENTI (TIPO_RICHIEDENTE, PERS_CF, PERS_COGNOME, PERS_NOME) "
        "VALUES ('P', 'RSSMRA80A01H501U', 'ROSSI', 'MARIO')");
    // The archive already holds a declaration and a requester, so the dump, counters included, has
    // content to compare against.
    const QString before = dump(im.dm);
    const QByteArray good =
        supply::fileOf({supply::dettaglio(), supply::dettaglio(person("VRDLGU70B02L719X", "Verdi", "Luigi")),
                        supply::dettaglio()});
    int lines = 0;
    bool ok = false;
    if (cancelAtLine) {
      // The callback counts its own calls and asks to stop at the third one. The count being
      // exactly 3 afterwards shows it was not called again.
      ok = im.run(good, [&] { return ++lines == cancelAtLine; });
      QCOMPARE(lines, cancelAtLine);  // stopped after the line it was reading
    } else {
      // The check saw a sound file; by the time of the import its fourth line is cut.
      im.folder.writeFile("fornitura.txt", good);
      im.session.log = [&](const QString& l) { im.log << l; };
      im.session.check =
          transmission::checkSupplyFile(im.folder.file("fornitura.txt"), im.dm.today(), im.session.log);
      QByteArray changed = good;
      // Five bytes are removed inside the fourth line, and the import then reports that line as
      // out of its length range.
      changed.remove(3 * 370 + 10, 5);
      im.folder.writeFile("fornitura.txt", changed);
      ok = transmission::Importazione(im.dm).Importa(im.folder.file("fornitura.txt"), im.session);
      QVERIFY(im.log.contains("Errore alla linea 4 : lunghezza fuori range"));
    }
    QVERIFY(!ok);
    // cancelled is set only by the operator's cancel, not by a failed file.
    QCOMPARE(im.session.cancelled, cancelAtLine > 0);
    QCOMPARE(im.log.mid(im.log.size() - 2), (QStringList{reason, "Importazione annullata"}));
    QCOMPARE(im.op.messages(), QStringList{kAnnullata});
    // Because the dump includes the sequence counters, even ids used up and then rolled back would
    // show as a difference.
    QCOMPARE(dump(im.dm), before);
    QVERIFY(!im.dm.Database1.inTransaction());
    // The import's handles show the archive as it is.
    QCOMPARE(im.dm.ttIMP_Denunce.recordCount(), 1);
    QCOMPARE(im.dm.ttRICHIEDENTI.recordCount(), 1);
  }

  void killedMidImportLeavesTheArchiveAsItWas() {
    auto folder = std::make_unique<TestFolder>();
    QString before;
    {
      platform::ScriptedOperator op;
      Tdm dm(folder->path(), QDate(2013, 3, 1), op);
      dm.Database1.exec("INSERT INTO DENUNCE (ANNO, TIPO, PROGRESSIVO, STATO) VALUES (2010, 'EE', 1, 'A')");
      dm.Database1.exec(
          "INSERT INTO RICHIEDENTI (TIPO_RICHIEDENTE, PERS_CF, PERS_COGNOME) VALUES ('P', 'X', 'Y')");
      dm.Database1.exec("INSERT INTO RICHIESTE (ID_DENUNCIA, ID_RICHIEDENTE) VALUES (1, 1)");
      before = dump(dm);
    }
    QList<QByteArray> details;
    // Each of the 6000 details has its own 16-digit code (1000000000000000 plus i), so every line
    // creates a new requester and the transaction grows large.
    for (int i = 0; i < 6000; ++i)
      details << supply::dettaglio(person(QByteArray::number(1000000000000000LL + i), "Cognome", "Nome"));
    folder->writeFile("fornitura.txt", supply::fileOf(details));
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {"--child", "import-and-wait", folder->path(), folder->file("fornitura.txt"), "5000"});
    QVERIFY(child.waitForStarted(5000));
    while (!child.canReadLine()) QVERIFY(child.waitForReadyRead(60000));
    QCOMPARE(child.readLine().trimmed(), QByteArray("pronto"));
    // The rollback journal next to RICHIESTE.DAT shows the open transaction had reached the disk
    // when the child was killed.
    QVERIFY(QFile::exists(folder->dataPath() + "RICHIESTE.DAT-journal"));
    child.kill();
    QVERIFY(child.waitForFinished(10000));

    platform::ScriptedOperator op;
    // Reopening the folder must roll the journal back without any message, leaving the three
    // tables exactly as they were dumped.
    Tdm dm(folder->path(), QDate(2013, 3, 1), op);
    QVERIFY(op.messages().isEmpty());
    QCOMPARE(dump(dm), before);
  }

  void frameReopensTheTablesAlsoAfterAFailure() {
    Importer im;
    // While the frame is open, DENUNCE and RICHIESTE are closed and the three import tables are
    // open.
    QVERIFY(!im.dm.ttDENUNCE.active());
    QVERIFY(!im.dm.ttRICHIESTE.active());
    for (platform::TableHandle* t : {&im.dm.ttRICHIEDENTI, &im.dm.ttImportazione, &im.dm.ttIMP_Denunce})
      QVERIFY(t->active());
    // The first frame's destructor runs here, and then a second frame is left by an exception
    // rather than a normal return.
    im.frame.reset();
    try {
      transmission::ImportTables again(im.dm);
      throw std::runtime_error("interrotto");
    } catch (const std::runtime_error&) {
    }
    // After the unwinding the tables are back in their state outside the frame, and the signals of
    // RICHIEDENTI are no longer blocked.
    for (platform::TableHandle* t :
         {&im.dm.ttDENUNCE, &im.dm.ttRICHIESTE, &im.dm.ttRICHIEDENTI, &im.dm.ttCOMUNI})
      QVERIFY(t->active());
    QVERIFY(!im.dm.ttImportazione.active());
    QVERIFY(!im.dm.ttIMP_Denunce.active());
    QVERIFY(!im.dm.ttRICHIEDENTI.signalsBlocked());
  }

  void findComune_data() {
    QTest::addColumn<QString>("nome");
    QTest::addColumn<QString>("prov");
    QTest::addColumn<QString>("codice");
    // Matching ignores surrounding blanks and letter case, and a blank province matches by name
    // alone. A different province or a blank name finds nothing.
    QTest::newRow("name and province") << "ROMA"
                                       << "RM"
                                       << "H501";
    QTest::newRow("blanks and small letters") << "  velletri "
                                              << " rm"
                                              << "L719";
    QTest::newRow("name alone") << "FRASCATI"
                                << "  "
                                << "D773";
    QTest::newRow("other province") << "ROMA"
                                    << "MI"
                                    << "";
    QTest::newRow("no name") << "   "
                             << "RM"
                             << "";
    QTest::newRow("cut to 20 characters") << "SAN GIOVANNI IN PERS"
                                          << "BO"
                                          << "";
  }
  void findComune() {
    QFETCH(QString, nome);
    QFETCH(QString, prov);
    QFETCH(QString, codice);
    Importer im;
    // Starting from "stale" shows that the code is overwritten, with an empty text, even when
    // nothing is found.
    QString found = "stale";
    const int id = transmission::Importazione(im.dm).FindComune(nome, prov, &found);
    QCOMPARE(found, codice);
    // The ID is 0 when nothing matches.
    QCOMPARE(id, codice.isEmpty() ? 0 : comune(im.dm, codice));
  }
};

VELARO_TEST(ImportTest)
#include "ImportTest.moc"
