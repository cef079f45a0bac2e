// The repair dialog: the tables it lists, the four buttons and the order of repair, the
// log lines, and a table held by another program.

#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "GuiHelpers.h"
#include "Maint.h"
#include "TestMain.h"
#include "maintenance/Repair.h"
#include "maintenance/ui/RepairBox.h"

using namespace testing;

namespace {
// The five table files of a started folder, in alphabetical order. IncAllBtn moves them in this
// same order.
const QStringList kTables = {"COMUNI.DAT", "DENUNCE.DAT", "IMPOSTAZIONI.DAT", "RICHIEDENTI.DAT",
                             "RICHIESTE.DAT"};

QStringList items(QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
  return out;
}

// Items are matched by text, and names not in the list are ignored.
void select(QListWidget* list, const QStringList& names) {
  list->clearSelection();
  for (int i = 0; i < list->count(); ++i)
    if (names.contains(list->item(i)->text())) list->item(i)->setSelected(true);
}

// Object names of the enabled buttons, in a fixed order, so the comparisons are order-sensitive.
QStringList enabledButtons(TdlgRepairBox& box) {
  QStringList out;
  for (QWidget* w : std::initializer_list<QWidget*>{box.IncludeBtn, box.IncAllBtn, box.ExcludeBtn,
                                                    box.ExAllBtn, box.btnRepair})
    if (w->isEnabled()) out << w->objectName();
  return out;
}

// Child: holds a table file locked exclusively until killed.
int holdTable(const QStringList& args) {
  // The file is opened read-write only, so a missing path is not created.
  sqlite3* db = nullptr;
  sqlite3_open_v2(QFile::encodeName(args.value(0)).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
  // In EXCLUSIVE locking mode a lock, once taken, is kept until the connection closes. BEGIN
  // EXCLUSIVE with an UPDATE that changes nothing takes it at once.
  sqlite3_exec(
      db, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; UPDATE RICHIESTE SET ID_DENUNCIA = ID_DENUNCIA;",
      nullptr, nullptr, nullptr);
  // The flush lets the parent's waitForReadyRead see the line while this process blocks.
  std::printf("pronto\n");
  std::fflush(stdout);
  testing::holdUntilKilled();
  return 0;
}
// The test binary runs this function when it is started with --child hold-table.
VELARO_CHILD("hold-table", holdTable)

struct RepairFixture {
  Maint m;
  std::unique_ptr<Tdm::TablesClosed> closed;
  std::unique_ptr<TdlgRepairBox> box;
  RepairFixture() {
    m.start();
    m.addRows(3, 3, 3, "R");
    // The tables stay closed for the fixture's whole life so the repair can work on the files.
    closed = std::make_unique<Tdm::TablesClosed>(*m.dm, true);
    box = std::make_unique<TdlgRepairBox>(m.op);
  }
  ~RepairFixture() {
    // The dialog goes first, then the tables are reopened.
    box.reset();
    closed.reset();
  }
};
}  // namespace

class RepairTest : public QObject {
  Q_OBJECT
 private slots:
  void listsTablesInAlphabeticalOrder() {
    RepairFixture f;
    // Extra files: one in a subfolder, one in a hidden folder, one not ending in .DAT, and one
    // with a lower-case name.
    f.m.folder.writeFile("dati/vecchie/ARCHIVIO.DAT", "x");
    f.m.folder.writeFile("dati/.ripristino/NASCOSTA.DAT", "x");
    f.m.folder.writeFile("dati/INDICE.IDX", "x");
    f.m.folder.writeFile("dati/minuscola.dat", "x");
    f.box->LoadTables(f.m.folder.dataPath());
    // Expected: the subfolder file is listed with its relative path, the hidden-folder and .IDX
    // files are left out, and the lower-case name is sorted without regard to case.
    QCOMPARE(items(f.box->SrcList),
             QStringList({"COMUNI.DAT", "DENUNCE.DAT", "IMPOSTAZIONI.DAT", "minuscola.dat", "RICHIEDENTI.DAT",
                          "RICHIESTE.DAT", QDir::toNativeSeparators("vecchie/ARCHIVIO.DAT")}));
    QCOMPARE(f.box->DstList->count(), 0);
    // btnRepair is already enabled with an empty list of tables to repair; emptyListSaysSo covers
    // pressing it then.
    QCOMPARE(enabledButtons(*f.box), QStringList({"IncludeBtn", "IncAllBtn", "btnRepair"}));
    QCOMPARE(f.box->Label1->text(), QString());
    QCOMPARE(f.box->windowTitle(), QString("Riparazione tabelle ..."));
  }

  void hints() {
    RepairFixture f;
    QCOMPARE(f.box->IncludeBtn->toolTip(),
             QString("Invia la Tabella selezionata nella Lista \ndelle tabelle da RIPARARE"));
    QCOMPARE(f.box->IncAllBtn->toolTip(),
             QString("Invia tutte le Tabelle disponibile\nnella lista delle Tabelle da riparare"));
    QCOMPARE(f.box->ExcludeBtn->toolTip(),
             QString("Rimuove la Tabella selezionata dalla \nLista delle Tabelle da RIPARARE."));
    QCOMPARE(f.box->ExAllBtn->toolTip(), QString("Svuota la Lista delle Tabelle da riparare"));
  }

  // Two tables moved together arrive in reverse order, and that is the order of repair.
  void twoTablesMovedTogether() {
    RepairFixture f;
    f.box->LoadTables(f.m.folder.dataPath());
    select(f.box->SrcList, {"DENUNCE.DAT", "RICHIESTE.DAT"});
    QTest::mouseClick(f.box->IncludeBtn, Qt::LeftButton);
    QCOMPARE(items(f.box->DstList), QStringList({"RICHIESTE.DAT", "DENUNCE.DAT"}));
    QCOMPARE(items(f.box->SrcList), QStringList({"COMUNI.DAT", "IMPOSTAZIONI.DAT", "RICHIEDENTI.DAT"}));
    // The selection stays where the first moved table was.
    QCOMPARE(f.box->SrcList->selectedItems().value(0)->text(), QString("IMPOSTAZIONI.DAT"));
    QCOMPARE(enabledButtons(*f.box),
             QStringList({"IncludeBtn", "IncAllBtn", "ExcludeBtn", "ExAllBtn", "btnRepair"}));

    QList<int> percents;
    QStringList labels;
    // Each change of the bar records the label shown at that moment, so the order of the two
    // labels shows the order of repair.
    connect(f.box->progressPanel, &QProgressBar::valueChanged, [&](int v) {
      percents << v;
      labels << f.box->Label1->text();
    });
    QTest::mouseClick(f.box->btnRepair, Qt::LeftButton);
    QCOMPARE(f.box->Logs->toPlainText().split('\n'),
             QStringList({"Tabella RICHIESTE.DAT: Riparata.", "Tabella DENUNCE.DAT: Riparata."}));
    QVERIFY(percents.contains(100));
    QVERIFY(labels.contains(" Riparazione Tabella RICHIESTE.DAT..."));
    QVERIFY(labels.indexOf(" Riparazione Tabella RICHIESTE.DAT...") <
            labels.indexOf(" Riparazione Tabella DENUNCE.DAT..."));
    // After the run the bar is back at 0 and the operator is no longer busy.
    QCOMPARE(f.box->progressPanel->value(), 0);
    QVERIFY(!f.m.op.busy());
    // The lists stay: the same tables can be repaired again.
    QCOMPARE(items(f.box->DstList), QStringList({"RICHIESTE.DAT", "DENUNCE.DAT"}));
    QVERIFY(f.box->btnUscita->isEnabled());

    // Excluded, a table falls back into its alphabetical place.
    select(f.box->DstList, {"RICHIESTE.DAT"});
    VELARO_CLICK(f.box->ExcludeBtn);
    QCOMPARE(items(f.box->SrcList),
             QStringList({"COMUNI.DAT", "IMPOSTAZIONI.DAT", "RICHIEDENTI.DAT", "RICHIESTE.DAT"}));
    QVERIFY(f.box->btnRepair->isEnabled());
    select(f.box->DstList, {"DENUNCE.DAT"});
    VELARO_CLICK(f.box->ExcludeBtn);
    // With the list of tables to repair emptied one by one, the repair button turns off.
    QVERIFY(!f.box->btnRepair->isEnabled());
  }

  void includeAllThenExcludeAll() {
    RepairFixture f;
    f.box->LoadTables(f.m.folder.dataPath());
    QTest::mouseClick(f.box->IncAllBtn, Qt::LeftButton);
    QCOMPARE(items(f.box->DstList), kTables);
    QCOMPARE(f.box->SrcList->count(), 0);
    // With the source list empty, only the exclusion buttons and repair stay enabled.
    QCOMPARE(enabledButtons(*f.box), QStringList({"ExcludeBtn", "ExAllBtn", "btnRepair"}));
    QTest::mouseClick(f.box->ExAllBtn, Qt::LeftButton);
    QCOMPARE(items(f.box->SrcList), kTables);
    QCOMPARE(f.box->DstList->count(), 0);
    // Unlike right after LoadTables, btnRepair is disabled once ExAllBtn has emptied the list.
    QCOMPARE(enabledButtons(*f.box), QStringList({"IncludeBtn", "IncAllBtn"}));
  }

  // "Ripara archivi" with no table to repair repairs nothing and says why.
  void emptyListSaysSo() {
    RepairFixture f;
    f.box->LoadTables(f.m.folder.dataPath());
    QTest::mouseClick(f.box->btnRepair, Qt::LeftButton);
    QVERIFY(f.box->Logs->toPlainText().isEmpty());
    // busyDepth 0 means no busy state was entered at all, not just that it was left.
    QCOMPARE(f.m.op.busyDepth(), 0);
    QCOMPARE(
        f.m.op.messages(),
        QStringList{"Nessuna tabella selezionata: portare nell'elenco \"Tabelle da riparare\" le tabelle "
                    "da riparare (pulsanti > e >>), poi scegliere \"Ripara archivi\"."});
  }

  void heldTableLoggedAndRepairGoesOn() {
    RepairFixture f;
    f.box->LoadTables(f.m.folder.dataPath());
    QProcess child;
    // The test binary runs itself as the child that holds RICHIESTE.DAT.
    child.start(QCoreApplication::applicationFilePath(),
                {"--child", "hold-table", f.m.folder.dataPath() + "RICHIESTE.DAT"});
    QVERIFY2(child.waitForStarted(10000), qPrintable(child.errorString()));
    QVERIFY(child.waitForReadyRead(20000));
    // The repair starts only after the child says the lock is taken.
    QCOMPARE(child.readLine().trimmed(), QByteArray("pronto"));
    select(f.box->SrcList, {"RICHIESTE.DAT", "DENUNCE.DAT"});
    VELARO_CLICK(f.box->IncludeBtn);
    VELARO_CLICK(f.box->btnRepair);
    // The child is killed only after the repair returns. RICHIESTE.DAT, first in repair order,
    // fails while held, and DENUNCE.DAT after it is still repaired.
    child.kill();
    child.waitForFinished(10000);
    QCOMPARE(f.box->Logs->toPlainText().split('\n'),
             QStringList({"Tabella RICHIESTE.DAT: Errore durante la riparazione.",
                          "Tabella DENUNCE.DAT: Riparata."}));
    QVERIFY(!f.m.op.busy());
  }

  void damagedTableRepaired() {
    RepairFixture f;
    // 8192 bytes of 'z' take the place of the table file.
    f.m.folder.writeFile("dati/DENUNCE.DAT", QByteArray(8192, 'z'));
    QString why;
    // The damaged file repairs to true. A table that does not exist returns false and fills why.
    QVERIFY(maintenance::repairTable(f.m.folder.dataPath(), "DENUNCE.DAT", {}, &why));
    QCOMPARE(maintenance::repairLogLine("DENUNCE.DAT", true), QString("Tabella DENUNCE.DAT: Riparata."));
    QVERIFY(!maintenance::repairTable(f.m.folder.dataPath(), "MANCANTE.DAT", {}, &why));
    QVERIFY(!why.isEmpty());
  }
};

VELARO_TEST(RepairTest)
#include "RepairTest.moc"
