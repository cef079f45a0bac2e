// Several operators on one archive on the PostgreSQL server, each with a data module and a
// connection of its own: the year's numbering shared by the three services and the one open
// declaration per service and year hold when they create declarations at the same time,
// and a declaration written by two of them at once gives one file, the other operator
// being told.

#include <QDeadlineTimer>
#include <QDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <memory>

#include "ServerDatabase.h"
#include "TestFolder.h"
#include "TestMain.h"
#include "data/Datamodule.h"
#include "data/Schema.h"
#include "declarations/Denunce.h"
#include "platform/EngineError.h"
#include "platform/FileSafety.h"
#include "platform/ScriptedOperator.h"
#include "platform/Statement.h"
#include "transmission/CreateFileTrasmissione.h"

using namespace testing;

namespace {

// The program's tables, empty, in the database at `url`.
void makeTables(const QString& url) {
  platform::Database db;
  db.setServer(url);
  db.setSchema(data::currentSchema(), data::olderSchema());
  db.connect();
  for (const platform::TableDef& def : data::currentSchema()) db.createTable(def.name);
}

// An operator: a program folder of its own, its data module on the archive at `url`.
struct Operator {
  TestFolder folder;
  platform::ScriptedOperator op;
  std::unique_ptr<Tdm> dm;
  explicit Operator(const QString& url) {
    dm = std::make_unique<Tdm>(folder.path(), QDate(2020, 3, 1), op);
    Tdm::TablesClosed moved(*dm, true);
    dm->Database1.setServer(url);
  }
  ~Operator() { dm.reset(); }
  QStringList filesWritten() const {
    return QDir(folder.path() + "/Trasmissioni").entryList(QDir::Files | QDir::Hidden);
  }
};

QList<QStringList> rows(platform::Database& db, const QString& sql) {
  platform::Statement st = db.prepare(sql);
  QList<QStringList> out;
  while (st.step()) {
    QStringList row;
    for (int i = 0; i < st.columnCount(); ++i) row << st.columnText(i);
    out << row;
  }
  return out;
}

}  // namespace

class ConcurrentOperatorsTest : public QObject {
  Q_OBJECT
 private slots:
  // Two operators create the declarations of the same years and services at once, each in
  // a thread of its own: every service and year has one open declaration, and no year two
  // of the same number.
  void creationsRacingKeepNumbersAndOneOpen() {
    VELARO_REQUIRE_SERVER(server);
    ServerDatabase scratch(server.url);
    makeTables(scratch.url());
    constexpr int kYears = 12;
    std::atomic<int> ready{0};
    std::atomic<int> created{0};
    QStringList failures[2];
    auto work = [&](int who) {
      try {
        Operator me(scratch.url());
        // Both start together, or the first would be done before the second began.
        ++ready;
        const QDeadlineTimer deadline(30000);
        while (ready < 2 && !deadline.hasExpired()) QThread::yieldCurrentThread();
        for (int anno = 2008; anno < 2008 + kYears; ++anno)
          for (const QString& tipo : data::kServiceCodes)
            if (declarations::Denunce(*me.dm).CreateDenuncia(anno, tipo)) ++created;
        failures[who] << me.op.failures();
      } catch (const platform::EngineError& e) {
        failures[who] << e.message();
      }
    };
    std::unique_ptr<QThread> threads[2] = {std::unique_ptr<QThread>(QThread::create(work, 0)),
                                           std::unique_ptr<QThread>(QThread::create(work, 1))};
    for (auto& t : threads) t->start();
    for (auto& t : threads) QVERIFY2(t->wait(QDeadlineTimer(120000)), "un operatore non ha finito in tempo");
    QCOMPARE(failures[0] + failures[1], QStringList());

    platform::Database db;
    db.setServer(scratch.url());
    db.setSchema(data::currentSchema(), data::olderSchema());
    db.connect();
    QCOMPARE(created.load(), kYears * 3);
    QCOMPARE(rows(db, "SELECT ANNO, PROGRESSIVO FROM DENUNCE GROUP BY ANNO, PROGRESSIVO HAVING count(*) > 1"),
             QList<QStringList>());
    QCOMPARE(
        rows(db, "SELECT ANNO, TIPO FROM DENUNCE WHERE STATO = 'A' GROUP BY ANNO, TIPO HAVING count(*) > 1"),
        QList<QStringList>());
    QCOMPARE(rows(db, "SELECT count(*), max(PROGRESSIVO) FROM DENUNCE WHERE PROGRESSIVO BETWEEN 1 AND 3"),
             (QList<QStringList>{{QString::number(kYears * 3), "3"}}));
  }

  // Two operators write the file of one declaration at once: the other one writes it
  // completely while this one has read the declaration (before its transaction began) or
  // while it writes (after its snapshot was taken). One file is written, this operator is
  // told, and the declaration holds the other's file.
  void aDeclarationWrittenByTwoAtOnce_data() {
    QTest::addColumn<bool>("whileWriting");
    QTest::newRow("before the reading") << false;
    QTest::newRow("while writing") << true;
  }
  void aDeclarationWrittenByTwoAtOnce() {
    QFETCH(bool, whileWriting);
    VELARO_REQUIRE_SERVER(server);
    ServerDatabase scratch(server.url);
    makeTables(scratch.url());
    Operator mine(scratch.url()), other(scratch.url());
    for (Operator* o : {&mine, &other})
      o->dm->config.ente = {
          "COMUNE DI PROVA", "VIA ROMA 1", "00100", "ROMA", "RM", "12345678903", "", "", "", "", "H501"};
    platform::Database& db = mine.dm->Database1;
    db.exec("INSERT INTO COMUNI (CODICE, NOME, PROV) VALUES ('H501', 'ROMA', 'RM')");
    db.exec(
        "INSERT INTO DENUNCE (ANNO, TIPO, PROGRESSIVO, DESCRIZIONE, STATO) VALUES (2019, 'EE', 1, "
        "'Distinta n. 1 / 2019', 'A')");
    db.exec(
        "INSERT INTO RICHIEDENTI (TIPO_RICHIEDENTE, PERS_CF, AZ_DENOMINAZIONE, ID_COMUNE_AZ) VALUES ('A', "
        "'12345678903', 'ACME SRL', 1)");
    db.exec(
        "INSERT INTO RICHIESTE (ID_DENUNCIA, ID_RICHIEDENTE, ID_COMUNE_FISCALE, ID_COMUNE_AMM, "
        "ID_COMUNE_CAT, QUALIFICA_RICHIEDENTE, COD_UTENTE, COD_MERCEOLOGICO, ESTREMI_CONTRATTO, "
        "DATA_ATTIVAZIONE, TIPOLOGIA_UTENZA, TIPO_CONTRATTO, INDIRIZZO_UBI, TIPO_UNITA, FOGLIO, "
        "PARTICELLA, TIPO_PART, MESI_FATT, KW, CONSUMO_ANNUO) VALUES (1, 1, 1, 1, 1, '1', 'IT001E1', 12, "
        "'CONTR. 1', '2019-03-01', '1', '2', 'VIA ROMA 1', 'F', 10, 20, 'F', 12, 3, 250)");
    for (Operator* o : {&mine, &other}) {
      o->dm->ttDENUNCE.refresh();
      QVERIFY(o->dm->ttDENUNCE.locate({"ID_DENUNCIA"}, {1}));
    }
    const auto sender = [] { return data::DatiInvio{"0", "0", "", 0, "", QDate()}; };
    QString othersFile;
    auto otherWrites = [&] {
      othersFile = transmission::CreateFileTrasmissione(*other.dm, {{}, sender, {}});
    };
    transmission::OpzioniScrittura opzioni{{}, sender, {}};
    if (whileWriting) {
      opzioni.openFile = [&](const QString& path) {
        otherWrites();
        return std::make_unique<platform::SaveFile>(path);
      };
    } else {
      opzioni.sender = [&] {
        otherWrites();
        return std::optional<data::DatiInvio>(sender());
      };
    }
    mine.op.clear();
    const QString mineFile = transmission::CreateFileTrasmissione(*mine.dm, opzioni);

    QVERIFY2(!othersFile.isEmpty(),
             qPrintable(other.op.popups().join('\n') + other.op.messages().join('\n')));
    QCOMPARE(mineFile, QString());
    QCOMPARE(other.filesWritten().size(), 1);
    QCOMPARE(mine.filesWritten(), QStringList());
    const QStringList told = mine.op.messages();
    QCOMPARE(told.size(), 1);  // and no other message
    QVERIFY2(told[0].contains("è stata scritta nel frattempo da un altro utente"), qPrintable(told[0]));
    QCOMPARE(rows(db, "SELECT STATO, NOME_FILE FROM DENUNCE WHERE ID_DENUNCIA = 1"),
             (QList<QStringList>{{"C", othersFile}}));
  }
};

VELARO_TEST(ConcurrentOperatorsTest)
#include "ConcurrentOperatorsTest.moc"
