// The windows on a screen smaller than they would like (the offscreen screen is 800x600):
// none is shown larger than the available area, and the main window's pages scroll. On the
// "Utilità" page the caption beside an icon runs the command as the icon does.

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include "DeclarationFixture.h"
#include "Modals.h"
#include "TestMain.h"
#include "app/fMain.h"
#include "declarations/ui/dDenunce.h"
#include "declarations/ui/dRichiesta.h"
#include "platform/ui/ScreenFit.h"

using namespace testing;

namespace {
// The first showing of the main window asks nothing: not the first start, updates just
// looked for.
void quietStart(Tdm& dm) {
  dm.config.PRIMAESECUZIONE = false;
  dm.config.PROVAUPDATE = Tdm::dayNumber(dm.today());
}

QRect available(QWidget* w) {
  return (w->screen() ? w->screen() : QGuiApplication::primaryScreen())->availableGeometry();
}
}  // namespace

class ScreenAndMouseTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { platform::ui::installScreenFit(); }

  void windowsFitTheScreen_data() {
    QTest::addColumn<QString>("window");
    QTest::newRow("main window") << "main";
    QTest::newRow("declaration window") << "denunce";
    QTest::newRow("request dialog") << "richiesta";
  }
  void windowsFitTheScreen() {
    QFETCH(QString, window);
    DeclarationFixture f;
    f.addDenuncia(2013, "IDR");
    quietStart(f.dm);
    TfrmMain main(f.dm, f.op, TfrmMain::Options{0});
    TdlgDenunce denunce(f.dm, f.op);
    QWidget* w = &main;
    if (window == "denunce") w = &denunce;
    if (window == "richiesta") {
      f.dm.ttRICHIESTE.append();
      denunce.dlgRichiesta->FormShow();
      w = denunce.dlgRichiesta;
    }
    // Far more than the screen holds, as a large scaling makes it.
    w->resize(available(w).size() * 2);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    const QRect area = available(w);
    QVERIFY2(area.contains(w->frameGeometry()), qPrintable(QString("%1x%2 in %3x%4")
                                                               .arg(w->frameGeometry().width())
                                                               .arg(w->frameGeometry().height())
                                                               .arg(area.width())
                                                               .arg(area.height())));
    // And it could not be made larger than the screen by its own contents.
    QVERIFY(w->minimumWidth() <= area.width() && w->minimumHeight() <= area.height());
    if (window == "richiesta") f.dm.ttRICHIESTE.cancel();
    w->hide();
  }

  void utilityCaptionsAreClickable_data() {
    QTest::addColumn<QString>("action");
    QTest::newRow("Storico delle versioni") << "actstorico";
    QTest::newRow("Salvataggio di sicurezza") << "actsalvataggio";
  }
  void utilityCaptionsAreClickable() {
    QFETCH(QString, action);
    DeclarationFixture f;
    quietStart(f.dm);
    TfrmMain main(f.dm, f.op, TfrmMain::Options{0});
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    main.pagine->setCurrentIndex(2);
    auto* a = main.findChild<QAction*>(action);
    QVERIFY(a);
    auto* caption = main.findChild<QLabel*>(action + "Label");
    QVERIFY(caption);
    QVERIFY(caption->isVisible());
    QSignalSpy triggered(a, &QAction::triggered);
    Modals modals;
    modals.then([](QWidget* modal) { modal->close(); });
    QTest::mouseClick(caption, Qt::LeftButton);
    QCOMPARE(triggered.count(), 1);
    QVERIFY(!modals.timedOut);
  }
};

VELARO_TEST(ScreenAndMouseTest)
#include "ScreenAndMouseTest.moc"
