// The main window on a fresh program folder: the service choice, the weekly update
// question, the links, the closing question, the first start, and the commands of the
// shell (settings, guide, regulations, product information, support request, history).

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include "GuiHelpers.h"
#include "Modals.h"
#include "TestFolder.h"
#include "TestMain.h"
#include "app/AppState.h"
#include "app/Support.h"
#include "app/dMemo.h"
#include "app/dlgAbout.h"
#include "app/fMain.h"
#include "data/ConfigFile.h"
#include "data/Datamodule.h"
#include "data/ui/dImpostazioni.h"
#include "platform/ScriptedOperator.h"
#include "platform/ui/HelpViewer.h"
#include "platform/ui/HtmlLabel.h"
#include "platform/ui/Mail.h"

using namespace testing;

namespace {
// Every fixture uses this fixed date, so the year links and the weekly update check never depend
// on the real clock. With it, 2025 is the last year offered.
const QDate kToday(2026, 12, 11);

// Builds a program folder with VELARO.INI, a data module dated kToday, and the main window.
// Members are destroyed in reverse order, so the window goes before the data module it holds, and
// that goes before the operator and the folder.
struct MainFixture {
  TestFolder folder;
  platform::ScriptedOperator op;
  std::unique_ptr<Tdm> dm;
  std::unique_ptr<TfrmMain> w;

  // By default PROVAUPDATE is today's day number, so FormShow asks no weekly question.
  // weeklyQuestion passes older days to trigger it.
  explicit MainFixture(int provaUpdate = Tdm::dayNumber(kToday), bool primaEsecuzione = false) {
    // The placeholders are filled in order: the first-run flag as 1 or 0, then the stored update
    // day.
    folder.writeFile("VELARO.INI", QStringLiteral("[ESEG]\nPRIMAESECUZIONE=%1\nPROVAUPDATE=%2\n")
                                       .arg(primaEsecuzione ? 1 : 0)
                                       .arg(provaUpdate)
                                       .toLatin1());
    dm = std::make_unique<Tdm>(folder.path(), kToday, op);
    w = std::make_unique<TfrmMain>(*dm, op, TfrmMain::Options{0});
  }
  // The window as the program shows it, once the work of its first showing (FormShow, which
  // chooses the first service) is done.
  bool show() {
    w->show();
    w->activateWindow();
    // checkedId() is -1 until a service button is checked. Waiting for it to become >= 0 waits for
    // FormShow to choose the first service, and returns false after 5 s.
    return QTest::qWaitForWindowActive(w.get()) &&
           QTest::qWaitFor([this] { return w->argServizio->checkedId() >= 0; }, 5000);
  }
  // Appends and posts one declaration row. The description always says number 1, whatever rows of
  // that year already exist. The default state "A" is shown as "Aperta".
  void addDeclaration(int anno, const QString& tipo, const QString& stato = "A") {
    dm->ttDENUNCE.append();
    dm->ttDENUNCE.setValue("ANNO", anno);
    dm->ttDENUNCE.setValue("TIPO", tipo);
    dm->ttDENUNCE.setValue("STATO", stato);
    dm->ttDENUNCE.setValue("DESCRIZIONE", QString("Distinta n. 1 / %1").arg(anno));
    dm->ttDENUNCE.post();
  }
};

// Records the messages handed over instead of opening a mail program.
struct FakeMailer : platform::Mailer {
  QList<platform::MailMessage> sent;
  bool fail = false;
  // Every message is recorded, even when failing. With `fail` set, it writes the error text only
  // if the caller passed a pointer, and it returns false.
  bool compose(const platform::MailMessage& message, QString* error) override {
    sent << message;
    if (fail && error)
      *error = QStringLiteral("Nessun programma di posta elettronica è configurato sul sistema.");
    return !fail;
  }
};

// Copies every file under `from` into `to`, recreating the subfolders. The relative path is
// appended directly, so `to` must end with a separator. QFile::copy leaves existing targets
// untouched.
void copyTree(const QString& from, const QString& to) {
  QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString file = it.next();
    const QString target = to + QDir(from).relativeFilePath(file);
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile::copy(file, target);
  }
}
}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void firstShowing() {
    MainFixture f;
    // FormShow is called directly on the unshown window, so the first-show work runs
    // synchronously.
    f.w->FormShow();
    QCOMPARE(
        f.w->windowTitle(),
        QString(
            " Velaro 2019 - Comunicazioni all'Anagrafe Tributaria dei dati relativi alle utenze di Energia "
            "Elettrica, Risorse Idriche e Gas."));
    QCOMPARE(f.w->pagine->currentIndex(), 0);
    QCOMPARE(f.w->pagine->tabText(1), QString("Trasmissione Dati"));
    QCOMPARE(f.w->selectedService(), QString("EE"));
    QCOMPARE(f.w->lbTitle->text(), QString("Contratti Energia Elettrica"));
    // Nothing was asked or shown through the operator, and every busy state begun was ended.
    QVERIFY(f.op.log().isEmpty());
    QCOMPARE(f.op.busyDepth(), 0);
  }

  void serviceChoice_data() {
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("title");
    QTest::newRow("energia") << 0 << "EE"
                             << "lampadina.jpg"
                             << "Contratti Energia Elettrica";
    QTest::newRow("idrici") << 1 << "IDR"
                            << "rubinetto.jpg"
                            << "Contratti Servizi Idrici";
    QTest::newRow("gas") << 2 << "GAS"
                         << "gas.jpg"
                         << "Contratti Fornitura GAS";
  }
  void serviceChoice() {
    QFETCH(int, item);
    QFETCH(QString, code);
    QFETCH(QString, picture);
    QFETCH(QString, title);
    MainFixture f;
    // Four 2012 declarations, two of them IDR. Filtering by service leaves 2 rows for IDR and 1
    // for EE or GAS.
    for (const QString t : {"EE", "IDR", "GAS", "IDR"}) f.addDeclaration(2012, t);
    QTest::mouseClick(f.w->argServizio->button(item), Qt::LeftButton);
    QCOMPARE(f.w->selectedService(), code);
    QCOMPARE(f.w->lbTitle->text(), title);
    QCOMPARE(f.w->Image6->property("picture").toString(), picture);
    QAbstractItemModel* model = f.w->listadenunce->model();
    QCOMPARE(model->rowCount(), code == "IDR" ? 2 : 1);
    // Every row left for the chosen service has that service's type.
    for (int r = 0; r < model->rowCount(); ++r) QCOMPARE(f.dm->ttDENUNCE.valueAt(r, "TIPO").toString(), code);
    QCOMPARE(f.op.busyDepth(), 0);
  }

  void stateWords() {
    MainFixture f;
    f.addDeclaration(2011, "EE", "A");
    f.addDeclaration(2012, "EE", "C");
    f.addDeclaration(2013, "EE", "T");
    // Item 0 is electricity, the type of all three rows.
    f.w->selectService(0);
    QAbstractItemModel* model = f.w->listadenunce->model();
    QCOMPARE(model->columnCount(), 3);
    QStringList words;
    // Column 2 turns the stored letters A, C and T into words. The rows here are the years 2011,
    // 2012 and 2013, in that order.
    for (int r = 0; r < 3; ++r) words << model->index(r, 2).data().toString();
    QCOMPARE(words, QStringList({"Aperta", "Creata", "Trasmessa"}));
    QCOMPARE(model->index(0, 0).data().toInt(), 2011);
    // The description column cannot be edited in place.
    QVERIFY(!(model->flags(model->index(0, 1)) & Qt::ItemIsEditable));
    // The state's picture stays itself on a selected row.
    for (int r = 0; r < 3; ++r) {
      const QIcon icon = model->index(r, 2).data(Qt::DecorationRole).value<QIcon>();
      QVERIFY(!icon.isNull());
      // Comparing the Selected and Normal pixmaps shows no selection tint is applied to the state
      // picture.
      QCOMPARE(icon.pixmap(16, QIcon::Selected).toImage(), icon.pixmap(16, QIcon::Normal).toImage());
    }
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
    // A negative daysSince stores 0 as PROVAUPDATE. Otherwise the stored day is today minus
    // daysSince: 7 gives today − 7, which is asked, while 6 is not.
    MainFixture f(daysSince < 0 ? 0 : today - daysSince);
    // An answer is queued only where the question is expected.
    if (asked) f.op.answer(platform::No);
    f.w->FormShow();
    QVERIFY(f.op.failures().isEmpty());
    const QList<platform::Prompt> messages = f.op.prompts("message");
    QCOMPARE(messages.size(), asked ? 1 : 0);
    if (asked) {
      QCOMPARE(messages[0].title, QString("Verifica aggiornamenti"));
      QCOMPARE(messages[0].text,
               QString("Si vuole verificare se è disponiblile qualche aggiornamento del Programma ?"));
      QCOMPARE(messages[0].icon, platform::Icon::Question);
      QCOMPARE(messages[0].buttons, platform::Yes | platform::No);
    }
    // Whether the question was asked or not, and even after No, the stored day becomes today.
    QCOMPARE(f.dm->config.PROVAUPDATE, today);
  }

  void anchorsRouted() {
    MainFixture f;
    QVERIFY(f.show());
    // The command and year links live on this tab.
    VELARO_SELECT_TAB(f.w->pagine, "Trasmissione Dati");
    int richiedenti = 0, ricerca = 0;
    // Both actions are enabled by hand so the counters see each link: ARICH routes to the
    // applicants command and ASEARCH to the search.
    f.w->actRichiedenti->setEnabled(true);
    f.w->actRicerca->setEnabled(true);
    connect(f.w->actRichiedenti, &QAction::triggered, [&] { ++richiedenti; });
    connect(f.w->actRicerca, &QAction::triggered, [&] { ++ricerca; });
    VELARO_FOLLOW_LINK(f.w->htlbl1, "ARICH");
    VELARO_FOLLOW_LINK(f.w->htlbl1, "ASEARCH");
    // Neither this year, not yet declarable, nor the years before the first are offered.
    QVERIFY(!linkPoint(f.w->htlbl1, "A2026"));
    QVERIFY(!linkPoint(f.w->htlbl1, "A2004"));
    QCOMPARE(richiedenti, 1);
    QCOMPARE(ricerca, 1);
    // Following the command links created no declaration.
    QCOMPARE(f.dm->ttDENUNCE.recordCount(), 0);
    // With kToday in 2026, the links run from 2005 to 2025.
    QVERIFY(f.w->htlbl1->text().contains("<a href=\"A2005\">2005</a>"));
    QVERIFY(f.w->htlbl1->text().contains("<a href=\"A2025\">2025</a>"));
    QVERIFY(!f.w->htlbl1->text().contains("A2026"));
  }

  // The links end at the year before today's, and never before 2018.
  void lastYearLink_data() {
    QTest::addColumn<QDate>("today");
    QTest::addColumn<int>("last");
    // In 2013 the year before is 2012, raised to 2018. In 2020 it is 2019, and in 2031 it is 2030.
    QTest::newRow("2013") << QDate(2013, 6, 1) << 2018;
    QTest::newRow("2019") << QDate(2019, 1, 1) << 2018;
    QTest::newRow("2020") << QDate(2020, 1, 1) << 2019;
    QTest::newRow("2031") << QDate(2031, 12, 31) << 2030;
  }
  void lastYearLink() {
    QFETCH(QDate, today);
    QFETCH(int, last);
    // No VELARO.INI is written. The links are checked on the unshown window right after
    // construction.
    TestFolder folder;
    platform::ScriptedOperator op;
    Tdm dm(folder.path(), today, op);
    TfrmMain w(dm, op, TfrmMain::Options{0});
    QVERIFY(w.htlbl1->text().contains(QString("<a href=\"A%1\">%1</a>").arg(last)));
    QVERIFY(!w.htlbl1->text().contains(QString("A%1").arg(last + 1)));
    QVERIFY(w.htlbl1->text().contains("<a href=\"A2005\">2005</a>"));
  }

  void yearLinkCreatesDeclaration() {
    MainFixture f;
    QVERIFY(f.show());
    VELARO_SELECT_TAB(f.w->pagine, "Trasmissione Dati");
    // The declaration window opens on each declaration created.
    Modals modals;
    QStringList captions;
    // Two handlers are queued, one per declaration window expected: the first and the third link.
    // The second link is refused before any window opens.
    for (int i = 0; i < 2; ++i)
      modals.then([&captions](QWidget* modal) {
        captions << modal->windowTitle();
        // Rejecting each declaration window lets the link call return.
        qobject_cast<QDialog*>(modal)->reject();
      });
    // Button 1 is water services (IDR).
    VELARO_CLICK(f.w->argServizio->button(1));
    VELARO_FOLLOW_LINK(f.w->htlbl1, "A2012");
    QCOMPARE(f.w->listadenunce->model()->rowCount(), 1);
    QCOMPARE(f.dm->ttDENUNCE.text("TIPO"), QString("IDR"));
    QCOMPARE(f.dm->ttDENUNCE.text("DESCRIZIONE"), QString("Distinta n. 1 / 2012"));
    QVERIFY(f.op.popups().isEmpty());
    // A second IDR 2012 link, while the first declaration is still open, is refused with a popup
    // and adds no row.
    VELARO_FOLLOW_LINK(f.w->htlbl1, "A2012");
    QCOMPARE(
        f.op.popups(),
        QStringList{
            "Operazione annullata. E' probabile che esiste una trasmissione ancora aperta per l'anno 2012"});
    QCOMPARE(f.w->listadenunce->model()->rowCount(), 1);
    // Another service of the same year gets the next number.
    VELARO_CLICK(f.w->argServizio->button(0));
    // Electricity for 2012 gets number 2, because a 2012 declaration already exists.
    VELARO_FOLLOW_LINK(f.w->htlbl1, "A2012");
    QCOMPARE(f.dm->ttDENUNCE.text("DESCRIZIONE"), QString("Distinta n. 2 / 2012"));
    QVERIFY(!modals.timedOut);
    // Each caption is the service name, a dash, then the description.
    QCOMPARE(captions, (QStringList{"Servizi Idrici - Distinta n. 1 / 2012",
                                    "Energia Elettrica - Distinta n. 2 / 2012"}));
  }

  void doubleClickOpensDeclaration() {
    MainFixture f;
    QVERIFY(f.show());
    VELARO_SELECT_TAB(f.w->pagine, "Trasmissione Dati");
    f.addDeclaration(2012, "EE");
    f.addDeclaration(2013, "EE");
    Modals modals;
    QString caption;
    modals.then([&caption](QWidget* modal) {
      caption = modal->windowTitle();
      qobject_cast<QDialog*>(modal)->reject();
    });
    // Row 0 is the 2012 declaration, and column 1 is its description.
    VELARO_DOUBLE_CLICK(f.w->listadenunce, f.w->listadenunce->model()->index(0, 1));
    QVERIFY(!modals.timedOut);
    QCOMPARE(caption, QString("Energia Elettrica - Distinta n. 1 / 2012"));
    // Enter on the current row does the same.
    caption.clear();
    modals.then([&caption](QWidget* modal) {
      caption = modal->windowTitle();
      qobject_cast<QDialog*>(modal)->reject();
    });
    QTableView* list = f.w->listadenunce;
    // The window is activated again after the first modal, so the click can give the list keyboard
    // focus.
    f.w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.w.get()));
    // Clicking row 1 makes the 2013 declaration current before Return is pressed.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualRect(list->model()->index(1, 1)).center());
    QVERIFY(list->hasFocus());
    QTest::keyClick(list, Qt::Key_Return);
    QVERIFY(!modals.timedOut);
    QCOMPARE(caption, QString("Energia Elettrica - Distinta n. 1 / 2013"));
  }

  // Only an open declaration without requests can be deleted, after a question whose
  // default is No.
  void deleteDeclaration_data() {
    QTest::addColumn<QString>("stato");
    QTest::addColumn<bool>("withRequest");
    QTest::addColumn<int>("answer");  // 0: no question expected
    QTest::addColumn<bool>("deleted");
    QTest::newRow("open, empty, Yes") << "A" << false << int(platform::Yes) << true;
    QTest::newRow("open, empty, No") << "A" << false << int(platform::No) << false;
    QTest::newRow("open with a request") << "A" << true << 0 << false;
    QTest::newRow("created") << "C" << false << 0 << false;
    QTest::newRow("transmitted") << "T" << false << 0 << false;
  }
  void deleteDeclaration() {
    QFETCH(QString, stato);
    QFETCH(bool, withRequest);
    QFETCH(int, answer);
    QFETCH(bool, deleted);
    MainFixture f;
    f.w->FormShow();
    f.addDeclaration(2012, "EE", stato);
    if (withRequest) {
      // One request with an address makes the declaration non-empty, so it cannot be deleted.
      f.dm->ttRICHIESTE.append();
      f.dm->ttRICHIESTE.setValue("INDIRIZZO_UBI", "VIA ROMA 1");
      f.dm->ttRICHIESTE.post();
    }
    // The int from the data row is turned back into a button. Zero queues nothing.
    if (answer) f.op.answer(platform::Button(answer));
    // The command of the list's context menu.
    QVERIFY(f.w->listadenunce->actions().contains(findAction(f.w.get(), "actEliminaDenuncia")));
    QCOMPARE(findAction(f.w.get(), "actEliminaDenuncia")->text(), QString("Elimina trasmissione"));
    VELARO_TRIGGER(f.w.get(), "actEliminaDenuncia");
    QCOMPARE(f.dm->ttDENUNCE.recordCount(), deleted ? 0 : 1);
    QCOMPARE(f.w->listadenunce->model()->rowCount(), deleted ? 0 : 1);
    const QList<platform::Prompt> asked = f.op.prompts("message");
    QCOMPARE(asked.size(), answer ? 1 : 0);
    if (answer) {
      QCOMPARE(asked[0].defaultButton, platform::No);
      QCOMPARE(asked[0].text, QString("Si vuole eliminare la trasmissione \"Distinta n. 1 / 2012\"?"));
    } else {
      // With no question asked, the same refusal popup covers a declaration holding a request and
      // one not in the open state.
      QCOMPARE(f.op.popups(),
               QStringList{"Si può eliminare solo una trasmissione ancora Aperta e senza utenze."});
    }
  }

  void doubleClickOnEmptyList() {
    MainFixture f;
    QVERIFY(f.show());
    VELARO_SELECT_TAB(f.w->pagine, "Trasmissione Dati");
    // Double click and Return on the empty list must do nothing: no busy state left open and
    // nothing logged.
    QTest::mouseDClick(f.w->listadenunce->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    f.w->listadenunce->setFocus();
    QVERIFY(f.w->listadenunce->hasFocus());
    QTest::keyClick(f.w->listadenunce, Qt::Key_Return);
    QCOMPARE(f.op.busyDepth(), 0);
    QVERIFY(f.op.log().isEmpty());
  }

  void closing_data() {
    QTest::addColumn<bool>("updating");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closes");
    QTest::newRow("no") << false << int(platform::No) << false;
    QTest::newRow("yes") << false << int(platform::Yes) << true;
    // -1 queues no answer, since no question is expected while an update runs.
    QTest::newRow("update started") << true << -1 << true;
  }
  void closing() {
    QFETCH(bool, updating);
    QFETCH(int, answer);
    QFETCH(bool, closes);
    MainFixture f;
    // app::updateFlag is global, so it is reset right after close() to keep other tests
    // unaffected.
    app::updateFlag = updating;
    if (answer >= 0) f.op.answer(platform::Button(answer));
    f.w->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.w.get()));
    // Whatever showing the window logged is cleared, so only the closing question is counted.
    f.op.clear();
    // close() returns false when the window refuses to close, as after answering No.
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

  void shellCommandsEnabled_data() {
    QTest::addColumn<QString>("action");
    // One data row per shell command object name.
    for (const char* name :
         {"actconfigurazione", "actguida", "actnormativa", "actinformazioni", "actassistenza", "actstorico"})
      QTest::newRow(name) << QString(name);
  }
  void shellCommandsEnabled() {
    QFETCH(QString, action);
    MainFixture f;
    auto* a = f.w->findChild<QAction*>(action);
    QVERIFY(a);
    QVERIFY(a->isEnabled());
  }

  // First start without VELARO.INI: the update question, then the settings; the end of the
  // run writes the file, and the next start asks nothing and opens nothing.
  void firstStart_data() {
    QTest::addColumn<bool>("save");
    QTest::newRow("settings saved") << true;
    QTest::newRow("settings cancelled") << false;
  }
  void firstStart() {
    QFETCH(bool, save);
    TestFolder folder;
    platform::ScriptedOperator op;
    // No VELARO.INI is written, so this run is a first start.
    auto dm = std::make_unique<Tdm>(folder.path(), kToday, op);
    auto w = std::make_unique<TfrmMain>(*dm, op, TfrmMain::Options{0});
    QStringList order;
    TdlgAboutBox* splash = app::showSplash(folder.path());
    QCOMPARE(splash->prod_name->text(), QString("VELARO 2019"));
    QCOMPARE(splash->ver->text(), QString("Versione: 8.14"));
    QPointer<QWidget> splashAlive(splash);
    // The splash is handed to the window, so FormShow can end it once the first-start questions
    // are done.
    w->setSplash(splash);
    // Each prompt is recorded by kind, with whether the splash was still visible.
    op.onPrompt = [&](const platform::Prompt& p) {
      order << p.kind + (splash->isVisible() ? " over splash" : "");
    };
    // No answers the update question.
    op.answer(platform::No);
    // The handler fills in and submits the settings dialog. Any other modal is recorded by class
    // name and closed, so it would show up in `order`.
    ModalHandler settings([&](QWidget* modal) {
      auto* dlg = qobject_cast<TdlgImpostazioni*>(modal);
      order << (dlg ? "settings" : modal->metaObject()->className()) +
                   QString(splash->isVisible() ? " over splash" : "");
      if (!dlg) return modal->close();
      dlg->edenom->setText("COMUNE DI RIMINI");
      dlg->eindirizzo->setText("PIAZZA CAVOUR 27");
      dlg->ecap->setText("47921");
      dlg->ecitta->setText("RIMINI");
      dlg->eprov->setText("RN");
      dlg->ecodfisc->setText("00304260409");
      dlg->eBelf->setText("H294");
      QTest::mouseClick(save ? dlg->bSalvaConf : dlg->bAnnullaConf, Qt::LeftButton);
      return true;
    });
    w->FormShow();
    // Both the update question and the settings came while the splash was still visible, in that
    // order.
    QCOMPARE(order, QStringList({"message over splash", "settings over splash"}));
    QCOMPARE(dm->config.ente.DENOMINAZIONE, save ? QString("COMUNE DI RIMINI") : QString());
    QCoreApplication::processEvents();
    // Delivering deferred deletions shows that the splash is destroyed, not merely hidden.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!splashAlive);
    // Destroying the window and the data module ends the run. The configuration is then read back
    // from disk.
    w.reset();
    dm.reset();
    const data::Config written = data::readConfig(folder.path());
    QCOMPARE(written.PRIMAESECUZIONE, false);
    // PROVAUPDATE is today even though No was answered.
    QCOMPARE(written.PROVAUPDATE, Tdm::dayNumber(kToday));
    // Cancelling the settings leaves the entity's city empty.
    QCOMPARE(written.ente.CITTA, save ? QString("RIMINI") : QString());

    platform::ScriptedOperator next;
    // The next start is one day later: one day since the last check is under seven, and the
    // first-run flag is off, so nothing is asked.
    dm = std::make_unique<Tdm>(folder.path(), kToday.addDays(1), next);
    w = std::make_unique<TfrmMain>(*dm, next, TfrmMain::Options{0});
    // Closes and counts any modal that appears; the count must stay 0.
    ModalHandler none([](QWidget* modal) { return modal->close(); });
    w->FormShow();
    QCOMPARE(none.count, 0);
    QVERIFY(next.log().isEmpty());
  }

  void productInformation() {
    MainFixture f;
    QStringList seen;
    ModalHandler handler([&](QWidget* modal) {
      auto* box = qobject_cast<TdlgAboutBox*>(modal);
      QVERIFY(box);
      seen << box->windowTitle() << box->prod_name->text() << box->ver->text();
      // The about box has no frame; the lChiudi label, with a pointing cursor, closes it on a
      // click.
      QVERIFY(box->windowFlags() & Qt::FramelessWindowHint);
      QVERIFY(box->lAttribuzione->text().contains("ISTAT"));
      QCOMPARE(box->lChiudi->cursor().shape(), Qt::PointingHandCursor);
      QTest::mouseClick(box->lChiudi, Qt::LeftButton);
    });
    VELARO_TRIGGER(f.w.get(), "actinformazioni");
    QCOMPARE(seen, QStringList({"Informazioni sul prodotto", "VELARO 2019", "Versione: 8.14"}));
    QCOMPARE(handler.count, 1);
    // After closing, no about box remains as a child of the window.
    QVERIFY(f.w->findChildren<TdlgAboutBox*>().isEmpty());
  }

  void versionHistory() {
    MainFixture f;
    QStringList seen;
    ModalHandler handler([&](QWidget* modal) {
      auto* memo = qobject_cast<TdlgMemo*>(modal);
      QVERIFY(memo);
      seen << memo->windowTitle() << memo->HTMLStaticText1->toPlainText().trimmed();
      QTest::mouseClick(memo->findChild<QPushButton*>("bOK"), Qt::LeftButton);
    });
    VELARO_TRIGGER(f.w.get(), "actstorico");
    VELARO_TRIGGER(f.w.get(), "actstorico");
    QCOMPARE(handler.count, 2);
    // Only the first run's title and text are compared.
    QCOMPARE(seen.mid(0, 2), QStringList({"Storico delle versioni",
                                          "Versione 2.00\nPrima versione rilasciata (ANNO 2008)."}));
    QCOMPARE(f.w->findChildren<TdlgMemo*>().size(), 1);
  }

  void guide() {
    MainFixture f;
    VELARO_TRIGGER(f.w.get(), "actguida");
    // With no guide folder in the test program folder, the command only tells the operator, and no
    // viewer is created.
    QCOMPARE(f.op.prompts("message").size(), 1);
    QCOMPARE(f.op.prompts("message")[0].title, QString("Guida all'uso"));
    QVERIFY(f.op.messages()[0].contains("guida"));
    QVERIFY(!f.w->helpViewer());

    // The target ends with "/" as copyTree needs.
    copyTree(VELARO_PROGRAM_DIR "/guida/", f.folder.file("guida/"));
    f.op.clear();
    VELARO_TRIGGER(f.w.get(), "actguida");
    QVERIFY(f.op.log().isEmpty());
    platform::HelpViewer* viewer = f.w->helpViewer();
    QVERIFY(viewer && viewer->isVisible());
    const QUrl home = QUrl::fromLocalFile(f.folder.file("guida/index.html"));
    QCOMPARE(viewer->source(), home);
    QVERIFY(viewer->browser()->toPlainText().contains("Guida all'uso"));
    // After navigating away, a second trigger keeps the same viewer and brings it back to
    // index.html.
    viewer->browser()->setSource(QUrl::fromLocalFile(f.folder.file("guida/impostazioni.html")));
    VELARO_TRIGGER(f.w.get(), "actguida");
    QCOMPARE(f.w->helpViewer(), viewer);
    QCOMPARE(viewer->source(), home);
    // Esc closes it.
    viewer->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(viewer));
    QTest::keyClick(viewer->browser(), Qt::Key_Escape);
    QVERIFY(!viewer->isVisible());
  }

  void regulations_data() {
    QTest::addColumn<bool>("present");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << false << true << "Il documento della normativa non è stato trovato";
    QTest::newRow("opened") << true << true << QString();
    QTest::newRow("no PDF program") << true << false << "Impossibile aprire il documento";
  }
  void regulations() {
    QFETCH(bool, present);
    QFETCH(bool, opens);
    QFETCH(QString, message);
    MainFixture f;
    const QString pdf = f.folder.file("Normativa/Provvedimento_2_ottobre_2006.pdf");
    // Only a PDF header is written, enough for the file to exist.
    if (present) f.folder.writeFile("Normativa/Provvedimento_2_ottobre_2006.pdf", "%PDF-1.4\n");
    QList<QUrl> asked;
    // openUrl is replaced so no PDF program starts. Its return value plays success or failure.
    f.w->openUrl = [&](const QUrl& url) {
      asked << url;
      return opens;
    };
    VELARO_TRIGGER(f.w.get(), "actnormativa");
    // A URL is asked for only when the file exists. A missing file gives a message without any
    // attempt to open it.
    QCOMPARE(asked, present ? QList<QUrl>{QUrl::fromLocalFile(pdf)} : QList<QUrl>{});
    QCOMPARE(f.op.messages().size(), message.isEmpty() ? 0 : 1);
    if (!message.isEmpty()) {
      // startsWith allows the message to carry more text after the expected words.
      QVERIFY2(f.op.messages()[0].startsWith(message), qPrintable(f.op.messages()[0]));
      QCOMPARE(f.op.prompts("message")[0].title, QString("Normativa di riferimento"));
    }
  }

  void supportRequest_data() {
    QTest::addColumn<QString>("denominazione");
    QTest::addColumn<bool>("mailFails");
    QTest::newRow("configured") << "COMUNE DI RIMINI" << false;
    QTest::newRow("no mail program") << "COMUNE DI RIMINI" << true;
    QTest::newRow("name of blanks") << "   " << false;
  }
  void supportRequest() {
    QFETCH(QString, denominazione);
    QFETCH(bool, mailFails);
    MainFixture f;
    FakeMailer mailer;
    mailer.fail = mailFails;
    // The fake mailer replaces the window's mailer, so no mail program is opened.
    f.w->mailer = &mailer;
    f.dm->config.ente.DENOMINAZIONE = denominazione;
    f.dm->config.ente.RESPONSABILE = "MARIO ROSSI";
    VELARO_TRIGGER(f.w.get(), "actassistenza");
    // A name of blanks counts as unset after trimming, so three spaces are refused before any mail
    // is composed.
    const bool refused = denominazione.trimmed().isEmpty();
    QCOMPARE(f.op.popups(), refused ? QStringList{"Dati dell'Ente non ancora impostati: operazione annullata"}
                                    : QStringList{});
    QCOMPARE(mailer.sent.size(), refused ? 0 : 1);
    // The message handed over equals what app::supportMessage builds from the same entity data.
    if (!refused) QCOMPARE(mailer.sent[0], *app::supportMessage(f.dm->config.ente));
    // Only a failing mailer leads to a message to the operator, titled "Richiesta assistenza".
    QCOMPARE(f.op.messages().size(), mailFails ? 1 : 0);
    if (mailFails) QCOMPARE(f.op.prompts("message")[0].title, QString("Richiesta assistenza"));
  }
};

VELARO_TEST(MainWindowTest)
#include "MainWindowTest.moc"
