// The main window on a fresh program folder: the service choice, the weekly update
// question, the links and the closing question.

#include "TestFolder.h"
#include "TestMain.h"
#include "app/AppState.h"
#include "app/fMain.h"
#include "platform/HtmlLabel.h"
#include "data/Datamodule.h"
#include "platform/ScriptedOperator.h"

#include <QAction>
#include <QAbstractButton>
#include <QButtonGroup>
#include <QLabel>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

using namespace testing;

namespace {
const QDate kToday(2026, 12, 11);

struct MainFixture {
  TestFolder folder;
  platform::ScriptedOperator op;
  std::unique_ptr<Tdm> dm;
  std::unique_ptr<TfrmMain> w;

  explicit MainFixture(int provaUpdate = Tdm::dayNumber(kToday), bool primaEsecuzione = false) {
    folder.writeFile("VELARO.INI", QStringLiteral("[ESEG]\nPRIMAESECUZIONE=%1\nPROVAUPDATE=%2\n")
                                       .arg(primaEsecuzione ? 1 : 0)
                                       .arg(provaUpdate)
                                       .toLatin1());
    dm = std::make_unique<Tdm>(folder.path(), kToday, op);
    w = std::make_unique<TfrmMain>(*dm, op, TfrmMain::Options{0});
  }
  void addDeclaration(int anno, const QString& tipo, const QString& stato = "A") {
    dm->ttDENUNCE.append();
    dm->ttDENUNCE.setValue("ANNO", anno);
    dm->ttDENUNCE.setValue("TIPO", tipo);
    dm->ttDENUNCE.setValue("STATO", stato);
    dm->ttDENUNCE.setValue("DESCRIZIONE", QString("Distinta n. 1 / %1").arg(anno));
    dm->ttDENUNCE.post();
  }
};
}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void firstShowing() {
    MainFixture f;
    f.w->FormShow();
    QCOMPARE(f.w->windowTitle(),
             QString(" Velaro 2019 - Comunicazioni all'Anagrafe Tributaria dei dati relativi alle utenze di Energia "
                     "Elettrica, Risorse Idriche e Gas."));
    QCOMPARE(f.w->pagine->currentIndex(), 0);
    QCOMPARE(f.w->pagine->tabText(1), QString("Trasmissione Dati"));
    QCOMPARE(f.w->selectedService(), QString("EE"));
    QCOMPARE(f.w->lbTitle->text(), QString("Contratti Energia Elettrica"));
    QVERIFY(f.op.log().isEmpty());
    QCOMPARE(f.op.busyDepth(), 0);
  }

  void serviceChoice_data() {
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("title");
    QTest::newRow("energia") << 0 << "EE" << "lampadina.jpg" << "Contratti Energia Elettrica";
    QTest::newRow("idrici") << 1 << "IDR" << "rubinetto.jpg" << "Contratti Servizi Idrici";
    QTest::newRow("gas") << 2 << "GAS" << "gas.jpg" << "Contratti Fornitura GAS";
  }
  void serviceChoice() {
    QFETCH(int, item);
    QFETCH(QString, code);
    QFETCH(QString, picture);
    QFETCH(QString, title);
    MainFixture f;
    for (const QString t : {"EE", "IDR", "GAS", "IDR"}) f.addDeclaration(2012, t);
    QTest::mouseClick(f.w->argServizio->button(item), Qt::LeftButton);
    QCOMPARE(f.w->selectedService(), code);
    QCOMPARE(f.w->lbTitle->text(), title);
    QCOMPARE(f.w->Image6->property("picture").toString(), picture);
    QAbstractItemModel* model = f.w->listadenunce->model();
    QCOMPARE(model->rowCount(), code == "IDR" ? 2 : 1);
    for (int r = 0; r < model->rowCount(); ++r) QCOMPARE(f.dm->ttDENUNCE.valueAt(r, "TIPO").toString(), code);
    QCOMPARE(f.op.busyDepth(), 0);
  }

  void stateWords() {
    MainFixture f;
    f.addDeclaration(2011, "EE", "A");
    f.addDeclaration(2012, "EE", "C");
    f.addDeclaration(2013, "EE", "T");
    f.w->selectService(0);
    QAbstractItemModel* model = f.w->listadenunce->model();
    QCOMPARE(model->columnCount(), 3);
    QStringList words;
    for (int r = 0; r < 3; ++r) words << model->index(r, 2).data().toString();
    QCOMPARE(words, QStringList({"Aperta", "Creata", "Trasmessa"}));
    QCOMPARE(model->index(0, 0).data().toInt(), 2011);
    QVERIFY(!(model->flags(model->index(0, 1)) & Qt::ItemIsEditable));
  }

  void weeklyQuestion_data() {
    QTest::addColumn<int>("daysSince");
    QTest::addColumn<bool>("asked");
    QTest::newRow("same day") << 0 << false;
    QTest::newRow("next day") << 1 << false;
    QTest::newRow("six days") << 6 << false;
    QTest::newRow("seven days") << 7 << true;
    QTest::newRow("no stored date") << -1 << true;
  }
  void weeklyQuestion() {
    QFETCH(int, daysSince);
    QFETCH(bool, asked);
    const int today = Tdm::dayNumber(kToday);
    MainFixture f(daysSince < 0 ? 0 : today - daysSince);
    if (asked) f.op.answer(platform::No);
    f.w->FormShow();
    QVERIFY(f.op.failures().isEmpty());
    const QList<platform::Prompt> messages = f.op.prompts("message");
    QCOMPARE(messages.size(), asked ? 1 : 0);
    if (asked) {
      QCOMPARE(messages[0].title, QString("Verifica aggiornamenti"));
      QCOMPARE(messages[0].text, QString("Si vuole verificare se è disponiblile qualche aggiornamento del Programma ?"));
      QCOMPARE(messages[0].icon, platform::Icon::Question);
      QCOMPARE(messages[0].buttons, platform::Yes | platform::No);
    }
    QCOMPARE(f.dm->config.PROVAUPDATE, today);
  }

  void anchorsRouted() {
    MainFixture f;
    f.w->FormShow();
    int richiedenti = 0, ricerca = 0;
    f.w->actRichiedenti->setEnabled(true);
    f.w->actRicerca->setEnabled(true);
    connect(f.w->actRichiedenti, &QAction::triggered, [&] { ++richiedenti; });
    connect(f.w->actRicerca, &QAction::triggered, [&] { ++ricerca; });
    f.w->htlbl1AnchorClick("ARICH");
    f.w->htlbl1AnchorClick("ASEARCH");
    f.w->htlbl1AnchorClick("A2019");
    f.w->htlbl1AnchorClick("A2004");
    f.w->htlbl1AnchorClick("altro");
    QCOMPARE(richiedenti, 1);
    QCOMPARE(ricerca, 1);
    QCOMPARE(f.dm->ttDENUNCE.recordCount(), 0);
    QVERIFY(f.w->htlbl1->text().contains("<a href=\"A2005\">2005</a>"));
    QVERIFY(f.w->htlbl1->text().contains("<a href=\"A2018\">2018</a>"));
  }

  void yearLinkCreatesDeclaration() {
    MainFixture f;
    f.w->FormShow();
    f.w->selectService(1);
    f.w->htlbl1AnchorClick("A2012");
    QCOMPARE(f.w->listadenunce->model()->rowCount(), 1);
    QCOMPARE(f.dm->ttDENUNCE.text("TIPO"), QString("IDR"));
    QCOMPARE(f.dm->ttDENUNCE.text("DESCRIZIONE"), QString("Distinta n. 1 / 2012"));
    QVERIFY(f.op.popups().isEmpty());
    f.w->htlbl1AnchorClick("A2012");
    QCOMPARE(f.op.popups(),
             QStringList{"Operazione annullata. E' probabile che esiste una trasmissione ancora aperta per l'anno 2012"});
    QCOMPARE(f.w->listadenunce->model()->rowCount(), 1);
    // Another service of the same year gets the next number.
    f.w->selectService(0);
    f.w->htlbl1AnchorClick("A2012");
    QCOMPARE(f.dm->ttDENUNCE.text("DESCRIZIONE"), QString("Distinta n. 2 / 2012"));
  }

  void doubleClickOnEmptyList() {
    MainFixture f;
    f.w->FormShow();
    f.w->listadenunceDblClick();
    QCOMPARE(f.op.busyDepth(), 0);
    QVERIFY(f.op.log().isEmpty());
  }

  void closing_data() {
    QTest::addColumn<bool>("updating");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closes");
    QTest::newRow("no") << false << int(platform::No) << false;
    QTest::newRow("yes") << false << int(platform::Yes) << true;
    QTest::newRow("update started") << true << -1 << true;
  }
  void closing() {
    QFETCH(bool, updating);
    QFETCH(int, answer);
    QFETCH(bool, closes);
    MainFixture f;
    app::updateFlag = updating;
    if (answer >= 0) f.op.answer(platform::Button(answer));
    f.w->show();
    QTest::qWait(20);
    f.op.clear();
    const bool closed = f.w->close();
    app::updateFlag = false;
    QCOMPARE(closed, closes);
    QVERIFY(f.op.failures().isEmpty());
    const QList<platform::Prompt> messages = f.op.prompts("message");
    QCOMPARE(messages.size(), updating ? 0 : 1);
    if (!updating) {
      QCOMPARE(messages[0].title, QString("Fine programma"));
      QCOMPARE(messages[0].text, QString("Si vuole terminare il programma ?"));
      QCOMPARE(messages[0].defaultButton, platform::No);
    }
  }
};

VELARO_TEST(MainWindowTest)
#include "MainWindowTest.moc"
