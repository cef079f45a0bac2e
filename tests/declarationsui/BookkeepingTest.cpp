// Declarations: numbering, creation, the change of year, the copy of requests and the
// destination chooser.

#include <QTableView>
#include <QTest>
#include <algorithm>

#include "GuiHelpers.h"
#include "TestFolder.h"
#include "TestMain.h"
#include "data/Datamodule.h"
#include "declarations/Denunce.h"
#include "declarations/DenunciaCommands.h"
#include "declarations/ui/dSelDenuncia.h"
#include "platform/ScriptedOperator.h"
#include "platform/Statement.h"

using namespace testing;

namespace {
// Declarations created in these tests must carry this date as their creation date.
const QDate kToday(2013, 5, 2);

// folder and op are declared before dm, so they are built first and dm's initializer can use the
// folder path and the operator. The operator records prompts, messages and popups for the checks.
struct Fixture {
  TestFolder folder;
  platform::ScriptedOperator op;
  Tdm dm{folder.path(), kToday, op};

  // Adds a declaration row as it could stand in the archive.
  int add(int anno, const QString& tipo, int progressivo, const QString& stato) {
    // Rows are written through the import table, which is closed afterwards. ttDENUNCE is then
    // refreshed so that it sees the new row.
    dm.ttIMP_Denunce.open();
    dm.ttIMP_Denunce.append();
    dm.ttIMP_Denunce.setValue("ANNO", anno);
    dm.ttIMP_Denunce.setValue("TIPO", tipo);
    dm.ttIMP_Denunce.setValue("PROGRESSIVO", progressivo);
    dm.ttIMP_Denunce.setValue("DESCRIZIONE", QString("Distinta n. %1 / %2").arg(progressivo).arg(anno));
    dm.ttIMP_Denunce.setValue("STATO", stato);
    dm.ttIMP_Denunce.post();
    // The id is read before close, while the insert is still the last one.
    const int id = int(dm.ttIMP_Denunce.lastInsertId());
    dm.ttIMP_Denunce.close();
    dm.ttDENUNCE.refresh();
    return id;
  }
  void show(int id) {
    // Reopening the tables reloads the datasets, so the row just added or changed can be found. A
    // failed locate fails the test, but the caller goes on.
    dm.CloseTables();
    dm.OpenTables();
    QVERIFY(dm.ttDENUNCE.locate({"ID_DENUNCIA"}, {id}));
  }
  // TIPO_CONTRATTO, SEGNO and OP are the fields copy() expects the copy to clear. Address, sheet,
  // the negative consumption and holder 4 are the fields it expects kept.
  int addRequest(int idDenuncia) {
    dm.ttRICHIESTE.append();
    dm.ttRICHIESTE.setValue("ID_DENUNCIA", idDenuncia);
    dm.ttRICHIESTE.setValue("ID_RICHIEDENTE", 4);
    dm.ttRICHIESTE.setValue("INDIRIZZO_UBI", "VIA VERDI 3");
    dm.ttRICHIESTE.setValue("FOGLIO", 12);
    dm.ttRICHIESTE.setValue("CONSUMO_ANNUO", -40);
    dm.ttRICHIESTE.setValue("TIPO_CONTRATTO", "2");
    dm.ttRICHIESTE.setValue("SEGNO", "-");
    dm.ttRICHIESTE.setValue("OP", 9);
    dm.ttRICHIESTE.post();
    return int(dm.ttRICHIESTE.lastInsertId());
  }
  // Counts in the database directly rather than through a dataset, so no filter or cached state
  // affects the result.
  int requestsOf(int idDenuncia) {
    platform::Statement st = dm.Database1.prepare("SELECT count(*) FROM RICHIESTE WHERE ID_DENUNCIA = :d");
    st.bind("d", idDenuncia);
    st.step();
    return int(st.columnInt(0));
  }
};
}  // namespace

class BookkeepingTest : public QObject {
  Q_OBJECT
 private slots:
  // One sequence per year, shared by all services: a previous year is ignored (2011 n. 4 gives 1),
  // and a gap is kept (GAS n. 7 gives 8). Only an open ("A") declaration of the same service
  // blocks creation; an open GAS declaration does not block EE.
  void creation_data() {
    QTest::addColumn<QStringList>("existing");  // "anno tipo progressivo stato"
    QTest::addColumn<int>("anno");
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<bool>("created");
    QTest::addColumn<int>("progressivo");
    QTest::newRow("first of a year") << QStringList{"2011 EE 4 A"} << 2012 << "EE" << true << 1;
    QTest::newRow("services share the sequence") << QStringList{"2012 EE 1 A"} << 2012 << "IDR" << true << 2;
    QTest::newRow("created does not block") << QStringList{"2012 EE 1 C"} << 2012 << "EE" << true << 2;
    QTest::newRow("transmitted does not block")
        << QStringList{"2012 EE 1 T", "2012 GAS 2 A"} << 2012 << "EE" << true << 3;
    QTest::newRow("open blocks") << QStringList{"2012 EE 1 A"} << 2012 << "EE" << false << 0;
    QTest::newRow("gap kept") << QStringList{"2012 GAS 7 C"} << 2012 << "EE" << true << 8;
  }
  void creation() {
    QFETCH(QStringList, existing);
    QFETCH(int, anno);
    QFETCH(QString, tipo);
    QFETCH(bool, created);
    QFETCH(int, progressivo);
    Fixture f;
    for (const QString& row : existing) {
      const QStringList p = row.split(' ');
      f.add(p[0].toInt(), p[1], p[2].toInt(), p[3]);
    }
    // The filter limits the count to the requested service, so before and after compare the same
    // rows.
    f.dm.FilterDenunce(tipo);
    const int before = f.dm.ttDENUNCE.recordCount();
    QCOMPARE(declarations::Denunce(f.dm).CreateDenuncia(anno, tipo), created);
    QCOMPARE(f.dm.ttDENUNCE.recordCount(), before + (created ? 1 : 0));
    if (!created) return;
    // After creation the new declaration is the current record of ttDENUNCE.
    QCOMPARE(f.dm.ttDENUNCE.integer("PROGRESSIVO"), progressivo);
    QCOMPARE(f.dm.ttDENUNCE.text("DESCRIZIONE"), QString("Distinta n. %1 / %2").arg(progressivo).arg(anno));
    QCOMPARE(f.dm.ttDENUNCE.text("STATO"), QString("A"));
    QCOMPARE(f.dm.ttDENUNCE.text("TIPO"), tipo);
    QCOMPARE(f.dm.ttDENUNCE.date("DATA_CREAZIONE"), kToday);
    QVERIFY(f.dm.ttDENUNCE.text("NOME_FILE").isEmpty());
  }

  void creationForImport() {
    Fixture f;
    const int open = f.add(2010, "IDR", 1, "A");
    // add() closes the import table, so it is opened again for the calls and the locate below.
    f.dm.ttIMP_Denunce.open();
    int id = 0;
    // An open IDR declaration of the same year refuses creation and hands back its id. GAS then
    // gets number 2 from the shared sequence.
    QVERIFY(!declarations::Denunce(f.dm).CreateDenunciaImport(2010, "IDR", id));
    QCOMPARE(id, open);
    QVERIFY(declarations::Denunce(f.dm).CreateDenunciaImport(2010, "GAS", id));
    QVERIFY(id > open);
    QVERIFY(f.dm.ttIMP_Denunce.locate({"ID_DENUNCIA"}, {id}));
    QCOMPARE(f.dm.ttIMP_Denunce.integer("PROGRESSIVO"), 2);
  }

  // An invalid QVariant stands for a cancelled input; any other value is the text typed.
  void changeOfYear_data() {
    QTest::addColumn<QVariant>("entered");  // invalid: cancelled
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("description");
    const QString unchanged = "Distinta n. 3 / 2012";
    // 2014 already holds numbers 1 and 2, so the moved declaration takes 3; 2009 holds none, so it
    // takes 1.
    QTest::newRow("moved") << QVariant("2014") << "L'anno è stato cambiato in: 2014"
                           << "Denuncia n. 3 / 2014";
    QTest::newRow("year without declarations") << QVariant("2009") << "L'anno è stato cambiato in: 2009"
                                               << "Denuncia n. 1 / 2009";
    QTest::newRow("above 2018") << QVariant("2019") << "Anno non consentito" << unchanged;
    QTest::newRow("letters") << QVariant("duemila") << "L'anno inserito non è valido" << unchanged;
    QTest::newRow("empty") << QVariant("") << "L'anno inserito non è valido" << unchanged;
    QTest::newRow("same year") << QVariant("2012") << "2012 è già l'anno di questa denuncia" << unchanged;
    QTest::newRow("cancelled") << QVariant() << "" << unchanged;
  }
  void changeOfYear() {
    QFETCH(QVariant, entered);
    QFETCH(QString, message);
    QFETCH(QString, description);
    Fixture f;
    f.add(2014, "EE", 1, "C");
    f.add(2014, "GAS", 2, "A");
    const int id = f.add(2012, "EE", 3, "C");
    f.show(id);
    const int request = f.addRequest(id);
    // Scripts the one input answer; nullopt answers as a cancel.
    f.op.answerInput(entered.isValid() ? std::optional<QString>(entered.toString()) : std::nullopt);
    declarations::CambiaAnno(f.dm, f.op);
    QVERIFY(f.op.failures().isEmpty());
    const QList<platform::Prompt> input = f.op.prompts("input");
    QCOMPARE(input.size(), 1);
    QCOMPARE(input[0].title, QString("Cambia anno in:"));
    // The prompt shows 2018, the same year above which the "above 2018" row is refused.
    QCOMPARE(input[0].text, QString("Cambio anno\n2018"));
    // Every outcome gives exactly one message, except cancel, which gives none.
    QCOMPARE(f.op.messages(), message.isEmpty() ? QStringList() : QStringList{message});
    QVERIFY(f.op.popups().isEmpty());
    f.show(id);
    QCOMPARE(f.dm.ttDENUNCE.text("DESCRIZIONE"), description);
    // Moving a declaration leaves its state at "C" and keeps its request.
    QCOMPARE(f.dm.ttDENUNCE.text("STATO"), QString("C"));
    QVERIFY(f.dm.ttRICHIESTE.locate({"ID_RICHIESTA"}, {request}));
  }

  void copyRefused_data() {
    QTest::addColumn<QString>("stato");
    QTest::addColumn<bool>("selection");
    QTest::addColumn<QString>("popup");
    QTest::newRow("open source")
        << "A" << true
        << "Impossibile copiare le utenze da una trasmissione ancora Aperta in una'altra "
           "trasmissione";
    QTest::newRow("nothing selected")
        << "C" << false
        << "Non vi sono utenze selezionate. Per selezionare una utenza cliccare sulla "
           "riga corrispondente tenendo premuto il tasto CTRL";
  }
  void copyRefused() {
    QFETCH(QString, stato);
    QFETCH(bool, selection);
    QFETCH(QString, popup);
    Fixture f;
    const int id = f.add(2012, "EE", 1, stato);
    f.add(2012, "EE", 2, "A");
    f.show(id);
    const int request = f.addRequest(id);
    bool asked = false;
    // The destination chooser must never be called, so both refusals come before any destination
    // is asked for.
    const bool copied =
        declarations::CopiaIn(f.dm, f.op, selection ? QList<qint64>{request} : QList<qint64>{}, [&] {
          asked = true;
          return std::optional<int>(0);
        });
    QVERIFY(!copied);
    QVERIFY(!asked);
    QCOMPARE(f.op.popups(), QStringList{popup});
    // The source keeps its single request after a refusal.
    QCOMPARE(f.requestsOf(id), 1);
  }

  void copy() {
    Fixture f;
    const int source = f.add(2012, "EE", 1, "C");
    const int dest = f.add(2012, "EE", 2, "A");
    f.show(source);
    const int first = f.addRequest(source);
    const int second = f.addRequest(source);
    QList<int> steps;
    int maximum = -1;
    const bool copied =
        declarations::CopiaIn(f.dm, f.op, {second, first, second}, [&] { return std::optional<int>(dest); },
                              {[&](int m) { maximum = m; }, [&](int v) { steps << v; }});
    QVERIFY(copied);
    QCOMPARE(maximum, 3);
    // Progress is shown at most every ~50 ms, the last step always; then the bar empties.
    QVERIFY(steps.size() >= 2);
    // The last two steps are 3 and then 0; every step before the final 0 never decreases.
    QCOMPARE(steps.mid(steps.size() - 2), QList<int>({3, 0}));
    QVERIFY(std::is_sorted(steps.begin(), steps.end() - 1));
    QCOMPARE(
        f.op.popups(),
        QStringList{"Operazione completata. Le utenze sono state copiate nella trasmissione selezionata"});
    // After the copy no busy state is left open and T1 is inactive.
    QCOMPARE(f.op.busyDepth(), 0);
    QVERIFY(!f.dm.T1.active());
    QCOMPARE(f.requestsOf(source), 2);
    QCOMPARE(f.requestsOf(dest), 3);
    platform::Statement st = f.dm.Database1.prepare(
        "SELECT ID_RICHIESTA, TIPO_CONTRATTO, SEGNO, OP, DATA_CREAZIONE, INDIRIZZO_UBI, FOGLIO, "
        "CONSUMO_ANNUO, "
        "ID_RICHIEDENTE FROM RICHIESTE WHERE ID_DENUNCIA = :d");
    st.bind("d", dest);
    while (st.step()) {
      // Every copied row has a new id above the source rows. TIPO_CONTRATTO, SEGNO, OP and
      // DATA_CREAZIONE come out empty or null, while address, sheet, consumption and holder are
      // kept.
      QVERIFY(st.columnInt(0) > second);
      QCOMPARE(st.columnText(1), QString());
      QCOMPARE(st.columnText(2), QString());
      QVERIFY(st.columnIsNull(3));
      QVERIFY(st.columnIsNull(4));
      QCOMPARE(st.columnText(5), QString("VIA VERDI 3"));
      QCOMPARE(st.columnInt(6), 12);
      QCOMPARE(st.columnInt(7), -40);
      QCOMPARE(st.columnInt(8), 4);
    }
  }

  void failedCopyUndoesEverything() {
    Fixture f;
    // A transmitted ("T") source is accepted, since the copy gets as far as inserting rows.
    const int source = f.add(2012, "IDR", 1, "T");
    const int dest = f.add(2012, "IDR", 2, "C");
    f.show(source);
    QList<qint64> selected;
    for (int i = 0; i < 4; ++i) selected << f.addRequest(source);
    // The third row copied fails.
    f.dm.Database1.exec(QString("CREATE TEMP TRIGGER fail_third BEFORE INSERT ON RICHIESTE WHEN "
                                "(SELECT count(*) FROM RICHIESTE WHERE ID_DENUNCIA = %1) >= 2 "
                                "BEGIN SELECT RAISE(ABORT, 'disco pieno'); END")
                            .arg(dest));
    QVERIFY(!declarations::CopiaIn(f.dm, f.op, selected, [&] { return std::optional<int>(dest); }));
    QCOMPARE(f.op.popups(),
             QStringList{"Si è verificato un errore durante la copia. L'operazione è stata annullata."});
    // The two rows already inserted are undone, and no transaction is left open.
    QCOMPARE(f.requestsOf(dest), 0);
    QCOMPARE(f.requestsOf(source), 4);
    QVERIFY(!f.dm.Database1.inTransaction());
    QVERIFY(!f.dm.T1.active());
    QCOMPARE(f.op.busyDepth(), 0);
  }

  // Candidates are the other declarations of the same year and service, open or transmitted; other
  // services and years are left out.
  void chooser_data() {
    QTest::addColumn<QStringList>("others");  // "anno tipo progressivo stato"
    QTest::addColumn<int>("candidates");
    QTest::newRow("none") << QStringList{"2012 GAS 2 A", "2013 EE 1 A"} << 0;
    QTest::newRow("two") << QStringList{"2012 EE 2 T", "2012 EE 4 A", "2012 GAS 3 A"} << 2;
  }
  void chooser() {
    QFETCH(QStringList, others);
    QFETCH(int, candidates);
    Fixture f;
    const int source = f.add(2012, "EE", 1, "C");
    int highest = 0;
    for (const QString& row : others) {
      const QStringList p = row.split(' ');
      const int id = f.add(p[0].toInt(), p[1], p[2].toInt(), p[3]);
      // In "two" this keeps the id of the 2012 EE row with number 4, the last same-service row
      // added.
      if (p[0] == "2012" && p[1] == "EE") highest = id;
    }
    f.show(source);
    TdlgSelDenuncia dlg(f.dm, f.op);
    QCOMPARE(dlg.windowTitle(), QString("Selezione Denuncia"));
    dlg.FormShow();
    QCOMPARE(dlg.GridSel->model()->rowCount(), candidates);
    // FormShow itself shows exactly one popup; its text is checked after the click.
    QCOMPARE(f.op.popups().size(), 1);
    if (candidates > 0) {
      // The second row shows number 4 and is the current row, so Seleziona picks it.
      QCOMPARE(dlg.GridSel->model()->index(1, 1).data().toString(), QString("Distinta n. 4 / 2012"));
      QCOMPARE(dlg.GridSel->currentIndex().row(), 1);
    }
    VELARO_CLICK(testing::findButton(&dlg, "Seleziona"));
    // With no candidates the dialog is not accepted and no destination is set; otherwise the
    // current row's id becomes IdDenunciaDest.
    if (candidates == 0) {
      QVERIFY(
          f.op.popups()[0].startsWith("Non vi sono denuncie in cui copiare la richiesta selezionata.<BR>"));
      QCOMPARE(dlg.result(), 0);
      QCOMPARE(dlg.IdDenunciaDest, 0);
    } else {
      QVERIFY(f.op.popups()[0].startsWith("Selezionare la denuncia di destinazione"));
      QCOMPARE(dlg.result(), int(QDialog::Accepted));
      QCOMPARE(dlg.IdDenunciaDest, highest);
    }
  }
};

VELARO_TEST(BookkeepingTest)
#include "BookkeepingTest.moc"
