// The data module on a real archive: table names, new requests, the declaration filter,
// lookups, the empty contract kind and the structure upgrade.

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "Archive.h"
#include "TestMain.h"
#include "data/Schema.h"
#include "platform/Statement.h"

using namespace testing;

namespace {
QByteArray fileHash(const QString& path) {
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Two declarations per service, requests in the first electricity one.
void seed(Tdm& dm) {
  for (const QString tipo : {"EE", "IDR", "GAS"})
    for (int anno : {2011, 2012}) {
      dm.ttDENUNCE.append();
      dm.ttDENUNCE.setValue("ANNO", anno);
      dm.ttDENUNCE.setValue("TIPO", tipo);
      dm.ttDENUNCE.setValue("STATO", "A");
      dm.ttDENUNCE.post();
    }
}
}  // namespace

class DatamoduleTest : public QObject {
  Q_OBJECT
 private slots:
  // The first start on an empty archive creates every table file without reporting a failure or a
  // message. RICHIESTE gets structure version 3.0, COMUNI is filled with more than 8000 towns, and
  // the three working tables are left open.
  void firstStartCreatesTables() {
    Archive a;
    Tdm& dm = a.start();
    QVERIFY(a.op.failures().isEmpty());
    QVERIFY(a.op.messages().isEmpty());
    for (const char* t : {"RICHIESTE", "RICHIEDENTI", "DENUNCE", "COMUNI"})
      QVERIFY(QFile::exists(a.table(t)));
    QCOMPARE(platform::Database::readUserVersion(a.table("RICHIESTE")), platform::makeVersion(3, 0));
    QVERIFY(dm.ttCOMUNI.recordCount() > 8000);
    QVERIFY(dm.ttDENUNCE.active() && dm.ttRICHIESTE.active() && dm.ttRICHIEDENTI.active());
  }

  // Three data-folder spellings already on disk, plus the case with no folder at all. The expected
  // name is the existing one as spelled, and "dati" when none exists.
  void dataFolderName_data() {
    QTest::addColumn<QString>("existing");
    QTest::addColumn<QString>("used");
    QTest::newRow("none") << ""
                          << "dati";
    QTest::newRow("dati") << "dati"
                          << "dati";
    QTest::newRow("Dati") << "Dati"
                          << "Dati";
    QTest::newRow("DATI") << "DATI"
                          << "DATI";
  }
  // Builds the data module directly on a bare temporary folder with a fixed date and a scripted
  // operator. The listing must hold exactly one folder, so an existing one in any case is reused
  // rather than a second being created beside it.
  void dataFolderName() {
    QFETCH(QString, existing);
    QFETCH(QString, used);
    QTemporaryDir dir;
    if (!existing.isEmpty()) QDir(dir.path()).mkpath(existing);
    platform::ScriptedOperator op;
    Tdm dm(dir.path(), QDate(2026, 12, 11), op);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{used});
    QVERIFY(QFile::exists(dir.path() + "/" + used + "/COMUNI.DAT"));
    QVERIFY(op.messages().isEmpty());
  }

  // Removing COMUNI.DAT before the start makes the module rebuild it. Rome's code H501 must then
  // resolve to ROMA / RM.
  void comuniRebuiltWhenMissing() {
    Archive a;
    QFile::remove(a.table("COMUNI"));
    Tdm& dm = a.start();
    QVERIFY(dm.ttCOMUNI.locate({"CODICE"}, {"H501"}));
    QCOMPARE(dm.ttCOMUNI.text("NOME"), QString("ROMA"));
    QCOMPARE(dm.ttCOMUNI.text("PROV"), QString("RM"));
    // Rows come in name order (idx_nome).
    dm.ttCOMUNI.first();
    const QString firstName = dm.ttCOMUNI.text("NOME");
    dm.ttCOMUNI.next();
    QVERIFY(firstName <= dm.ttCOMUNI.text("NOME"));
  }

  void tableNames_data() {
    QTest::addColumn<QString>("spelling");
    for (const char* s : {"RICHIESTE.DAT", "richieste.dat", "RICHIESTE", "Richieste"}) QTest::newRow(s) << s;
  }
  // Each spelling, with or without .DAT and in any case, must open the same table. tableName()
  // reports it as RICHIESTE, and a row inserted by plain SQL is visible through it.
  void tableNames() {
    QFETCH(QString, spelling);
    Archive a;
    Tdm& dm = a.start();
    dm.Database1.exec("INSERT INTO RICHIESTE (ID_DENUNCIA, INDIRIZZO_UBI) VALUES (7, 'VIA ROMA 1')");
    dm.T1.setTableName(spelling);
    dm.T1.open();
    QCOMPARE(dm.T1.tableName(), QString("RICHIESTE"));
    QCOMPARE(dm.T1.recordCount(), 1);
    QCOMPARE(dm.T1.text("INDIRIZZO_UBI"), QString("VIA ROMA 1"));
  }

  // The files are renamed only while the archive is stopped, so no open handle holds DENUNCE.DAT.
  void fileNamedInLowerCaseIsFound() {
    Archive a;
    a.start();
    a.stop();
    // In two steps: where names ignore case (Windows) a rename that only changes the case
    // finds its target taken.
    QVERIFY(QFile::rename(a.table("DENUNCE"), a.folder.dataPath() + "rinominato"));
    QVERIFY(QFile::rename(a.folder.dataPath() + "rinominato", a.folder.dataPath() + "denunce.dat"));
    Tdm& dm = a.start();
    QVERIFY(a.op.messages().isEmpty());
    QVERIFY(dm.ttDENUNCE.active());
    // No second file beside it (on Windows, where names differ only in case, the same file).
    QStringList named;
    for (const QString& f : QDir(a.folder.dataPath()).entryList(QDir::Files))
      if (f.compare("DENUNCE.DAT", Qt::CaseInsensitive) == 0) named << f;
    // Exactly one file matches the name case-insensitively, and it keeps the lower-case spelling
    // it was given.
    QCOMPARE(named, QStringList{"denunce.dat"});
  }

  // New requests on ttRICHIESTE take the current declaration's ID and the start date. Requests are
  // shown only for the declaration that ttDENUNCE is positioned on.
  void appendedRequests() {
    Archive a;
    const QDate today(2013, 4, 30);
    Tdm& dm = a.start(today);
    seed(dm);
    // Positions the declarations on 2012 / IDR, which makes it the master whose ID new requests
    // inherit.
    QVERIFY(dm.ttDENUNCE.locate({"ANNO", "TIPO"}, {2012, "IDR"}));
    const int idDenuncia = dm.ttDENUNCE.integer("ID_DENUNCIA");

    dm.ttRICHIESTE.append();
    QCOMPARE(dm.ttRICHIESTE.integer("ID_DENUNCIA"), idDenuncia);
    QCOMPARE(dm.ttRICHIESTE.date("DATA_CREAZIONE"), today);
    dm.ttRICHIESTE.post();
    QCOMPARE(dm.ttRICHIESTE.recordCount(), 1);
    QVERIFY(dm.ttRICHIESTE.integer("ID_RICHIESTA") > 0);
    QCOMPARE(qint64(dm.ttRICHIESTE.integer("ID_RICHIESTA")), dm.ttRICHIESTE.lastInsertId());

    // T1 opened on the same table by file name gets neither default. It must be given ID_DENUNCIA
    // by hand, and its DATA_CREAZIONE stays null.
    dm.T1.setTableName("richieste.dat");
    dm.T1.open();
    dm.T1.append();
    dm.T1.setValue("ID_DENUNCIA", idDenuncia);
    dm.T1.post();
    // The refresh is needed because the second row was written through T1, not through
    // ttRICHIESTE.
    dm.ttRICHIESTE.refresh();
    QCOMPARE(dm.ttRICHIESTE.recordCount(), 2);
    QVERIFY(dm.T1.date("DATA_CREAZIONE").isNull());

    // The other declaration shows none of them.
    QVERIFY(dm.ttDENUNCE.locate({"ANNO", "TIPO"}, {2011, "EE"}));
    // Moving to 2011 / EE empties the request view, even though both requests are still in the
    // file.
    QCOMPARE(dm.ttRICHIESTE.recordCount(), 0);
  }

  // seed writes two years per service, so each service filter must leave exactly 2 of the 6
  // declarations, all of that service. Closing and reopening the tables drops the filter and shows
  // all 6 again.
  void filterByService() {
    Archive a;
    Tdm& dm = a.start();
    seed(dm);
    for (const QString tipo : {"EE", "IDR", "GAS"}) {
      dm.FilterDenunce(tipo);
      QCOMPARE(dm.ttDENUNCE.recordCount(), 2);
      for (int i = 0; i < dm.ttDENUNCE.recordCount(); ++i)
        QCOMPARE(dm.ttDENUNCE.valueAt(i, "TIPO").toString(), tipo);
    }
    dm.CloseTables();
    dm.OpenTables();
    QCOMPARE(dm.ttDENUNCE.recordCount(), 6);
    QVERIFY(!dm.ttDENUNCE.filtered());
  }

  // Lookup fields follow ID_COMUNE and ID_RICHIEDENTE. A 40-character town name comes back cut to
  // its first 35 characters, and a requester ID that matches nothing leaves every lookup empty.
  void lookups() {
    Archive a;
    Tdm& dm = a.start();
    const QString longName = QString("CASTELNUOVO DI SOTTO SUL MONTE DELLA LUNA").left(40);
    QCOMPARE(longName.size(), 40);
    dm.Database1.exec(QString("INSERT INTO COMUNI (CODICE, NOME, PROV, CAP) VALUES ('Z999', '%1', 'XX', '')")
                          .arg(longName));
    // The town's ID is assigned by the table, so it is read back with SQL. The refresh lets
    // ttCOMUNI see a row inserted behind its back.
    platform::Statement id = dm.Database1.prepare("SELECT ID FROM COMUNI WHERE CODICE = 'Z999'");
    QVERIFY(id.step());
    const int comune = int(id.columnInt(0));
    dm.ttCOMUNI.refresh();

    dm.ttRICHIEDENTI.append();
    dm.ttRICHIEDENTI.setValue("TIPO_RICHIEDENTE", "P");
    dm.ttRICHIEDENTI.setValue("PERS_CF", "RSSMRA80A01H501U");
    dm.ttRICHIEDENTI.setValue("PERS_COGNOME", "ROSSI");
    dm.ttRICHIEDENTI.setValue("PERS_NOME", "MARIO");
    dm.ttRICHIEDENTI.setValue("PERS_DNASCITA", QDate(1980, 1, 1));
    dm.ttRICHIEDENTI.setValue("ID_COMUNE", comune);
    dm.ttRICHIEDENTI.post();
    const int idRich = dm.ttRICHIEDENTI.integer("ID_RICHIEDENTE");
    QCOMPARE(dm.ttRICHIEDENTI.text("lkCOMUNE"), longName.left(35));

    // Declarations are seeded only here, so both requests below belong to whichever declaration
    // ttDENUNCE is left on.
    seed(dm);
    dm.ttRICHIESTE.append();
    dm.ttRICHIESTE.setValue("ID_RICHIEDENTE", idRich);
    dm.ttRICHIESTE.post();
    QCOMPARE(dm.ttRICHIESTE.text("lkCognomeUt"), QString("ROSSI"));
    QCOMPARE(dm.ttRICHIESTE.text("lkRichCodfis"), QString("RSSMRA80A01H501U"));
    QCOMPARE(dm.ttRICHIESTE.date("lkDNascita"), QDate(1980, 1, 1));
    QCOMPARE(dm.ttRICHIESTE.text("lkCNascitaUt"), longName.left(35));

    dm.ttRICHIESTE.append();
    dm.ttRICHIESTE.setValue("ID_RICHIEDENTE", 99999);
    dm.ttRICHIESTE.post();
    QCOMPARE(dm.ttRICHIESTE.recordCount(), 2);
    for (const char* f :
         {"lkCognomeUt", "lkNomeUt", "lkSessoUt", "lkCNascitaUt", "lkAzDenom", "lkAzComune", "lkRichCodfis"})
      QCOMPARE(dm.ttRICHIESTE.text(f), QString());
    QVERIFY(dm.ttRICHIESTE.date("lkDNascita").isNull());
  }

  // A 58-character company name is written, and the value read back after the post has 50
  // characters.
  void bodyNameKeptTo50() {
    Archive a;
    Tdm& dm = a.start();
    dm.ttRICHIEDENTI.append();
    dm.ttRICHIEDENTI.setValue("AZ_DENOMINAZIONE", QString(58, 'A'));
    dm.ttRICHIEDENTI.post();
    QCOMPARE(dm.ttRICHIEDENTI.text("AZ_DENOMINAZIONE").size(), 50);
  }

  // A row from a version 2 file, which had no TIPO_CONTRATTO, must match TIPO_CONTRATTO = '' after
  // the upgrade. A row set back to '' must match too, while 'SET' with '2' must not. Ordering by
  // the first column gives BACK before OLD.
  void emptyContractKind() {
    Archive a;
    // A version 2 table: written before TIPO_CONTRATTO existed.
    const platform::TableDef v2 = data::richiesteDef(2);
    // The version 2 file is written before start(), so the module meets an older user version and
    // upgrades it.
    createTableFile(a.table("RICHIESTE"), v2.createStatements("main"), v2.userVersion);
    execFile(a.table("RICHIESTE"), {"INSERT INTO RICHIESTE (ID_DENUNCIA, COD_UTENTE) VALUES (1, 'OLD')"});
    Tdm& dm = a.start();
    dm.Database1.exec(
        "INSERT INTO RICHIESTE (ID_DENUNCIA, COD_UTENTE, TIPO_CONTRATTO) VALUES (1, 'SET', '2')");
    dm.Database1.exec(
        "INSERT INTO RICHIESTE (ID_DENUNCIA, COD_UTENTE, TIPO_CONTRATTO) VALUES (1, 'BACK', '3')");
    dm.Database1.exec("UPDATE RICHIESTE SET TIPO_CONTRATTO = '' WHERE COD_UTENTE = 'BACK'");
    dm.Q1.setSql("select COD_UTENTE from RICHIESTE where (TIPO_CONTRATTO = '') order by 1");
    dm.Q1.open();
    QStringList found;
    for (; !dm.Q1.eof(); dm.Q1.next()) found << dm.Q1.value(0).toString();
    QCOMPARE(found, QStringList({"BACK", "OLD"}));
  }

  // Three starting combinations of the two older structures. Each must reach 3.0.
  void upgrade_data() {
    QTest::addColumn<int>("richiesteFrom");
    QTest::addColumn<int>("richiedentiFrom");
    QTest::newRow("1 and 1") << 1 << 1;
    QTest::newRow("2 and 1") << 2 << 1;
    QTest::newRow("1 and 2") << 1 << 2;
  }
  void upgrade() {
    QFETCH(int, richiesteFrom);
    QFETCH(int, richiedentiFrom);
    Archive a;
    const platform::TableDef rq = data::richiesteDef(richiesteFrom);
    createTableFile(a.table("RICHIESTE"), rq.createStatements("main"), rq.userVersion);
    const platform::TableDef rd = data::richiedentiDef(richiedentiFrom);
    createTableFile(a.table("RICHIEDENTI"), rd.createStatements("main"), rd.userVersion);
    QStringList rows;
    // 50 rows keyed 3, 6, … 150, so the test can tell whether the upgrade kept the explicit keys
    // or renumbered them.
    for (int i = 1; i <= 50; ++i)
      rows << QString(
                  "INSERT INTO RICHIESTE (ID_RICHIESTA, ID_DENUNCIA, INDIRIZZO_UBI) VALUES (%1, 1, 'VIA %1')")
                  .arg(i * 3);
    execFile(a.table("RICHIESTE"), rows);
    execFile(a.table("RICHIEDENTI"),
             {"INSERT INTO RICHIEDENTI (ID_RICHIEDENTE, AZ_DENOMINAZIONE) VALUES (5, 'ACME')"});
    // COMUNI is hashed before the start to prove the upgrade of the other two tables leaves it
    // byte for byte.
    const QByteArray comuni = fileHash(a.table("COMUNI"));

    Tdm& dm = a.start();
    QVERIFY(a.op.messages().isEmpty());
    QCOMPARE(platform::Database::readUserVersion(a.table("RICHIESTE")), platform::makeVersion(3, 0));
    QCOMPARE(platform::Database::readUserVersion(a.table("RICHIEDENTI")), platform::makeVersion(3, 0));
    QCOMPARE(fileHash(a.table("COMUNI")), comuni);
    QVERIFY(dm.ttRICHIESTE.hasField("TIPO_CONTRATTO"));
    // After the upgrade AZ_DENOMINAZIONE is declared 60 wide and ID_RICHIEDENTE is an AutoInc
    // field.
    QCOMPARE(dm.ttRICHIEDENTI.fieldDef("AZ_DENOMINAZIONE").size, 60);
    QCOMPARE(dm.ttRICHIEDENTI.fieldDef("ID_RICHIEDENTE").type, platform::FieldType::AutoInc);
    dm.T1.setTableName("RICHIESTE");
    dm.T1.open();
    QCOMPARE(dm.T1.recordCount(), 50);
    platform::Statement empty =
        dm.Database1.prepare("SELECT count(*) FROM RICHIESTE WHERE TIPO_CONTRATTO = ''");
    empty.step();
    // Every one of the 50 old rows gets '' as its contract kind.
    QCOMPARE(empty.columnInt(0), 50);
    // Keys kept, and new ones follow them.
    QVERIFY(dm.T1.locate({"ID_RICHIESTA"}, {150}));
    QCOMPARE(dm.T1.text("INDIRIZZO_UBI"), QString("VIA 150"));
    dm.T1.append();
    dm.T1.post();
    QVERIFY(dm.T1.lastInsertId() > 150);
  }

  // A second start on tables already at the current structure must not write to any of the four
  // files. Their SHA-256 hashes are compared before and after.
  void currentTablesUntouched() {
    Archive a;
    a.start();
    a.stop();
    QMap<QString, QByteArray> before;
    for (const char* t : {"RICHIESTE", "RICHIEDENTI", "DENUNCE", "COMUNI"}) before[t] = fileHash(a.table(t));
    a.start();
    a.stop();
    for (auto it = before.cbegin(); it != before.cend(); ++it)
      QCOMPARE(fileHash(a.table(it.key())), it.value());
  }

  // A version 1 file holding two rows with ID_RICHIESTA 4 cannot take the primary key. The step
  // fails, the user version stays 1.0, the table still opens, and the operator is shown no
  // message.
  void failedUpgradeStepKeepsVersion() {
    Archive a;
    // Two rows with one key: the primary key cannot be added.
    const platform::TableDef rq = data::richiesteDef(1);
    createTableFile(a.table("RICHIESTE"), rq.createStatements("main"), rq.userVersion);
    execFile(a.table("RICHIESTE"), {"INSERT INTO RICHIESTE (ID_RICHIESTA) VALUES (4)",
                                    "INSERT INTO RICHIESTE (ID_RICHIESTA) VALUES (4)"});
    Tdm& dm = a.start();
    QCOMPARE(platform::Database::readUserVersion(a.table("RICHIESTE")), platform::makeVersion(1, 0));
    QVERIFY(dm.ttRICHIESTE.active());
    QVERIFY(a.op.messages().isEmpty());
  }
};

VELARO_TEST(DatamoduleTest)
#include "DatamoduleTest.moc"
