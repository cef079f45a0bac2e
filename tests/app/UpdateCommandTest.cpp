// The main window's "Aggiornamenti automatici": enabled, opened by the weekly question's
// "Sì" as a modal dialog destroyed when it closes; once a release has begun downloading
// the program closes without its question.

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "GuiHelpers.h"
#include "TestFolder.h"
#include "TestMain.h"
#include "app/AppState.h"
#include "app/fMain.h"
#include "data/Datamodule.h"
#include "platform/ScriptedOperator.h"
#include "update/ui/WWWUpdateBox.h"

using namespace testing;

namespace {
const QDate kToday(2026, 12, 11);

struct Fixture {
  TestFolder folder;
  platform::ScriptedOperator op;
  std::unique_ptr<Tdm> dm;
  std::unique_ptr<TfrmMain> w;
  explicit Fixture(int provaUpdate) {
    folder.writeFile("VELARO.INI", QStringLiteral("[ESEG]\nPRIMAESECUZIONE=0\nPROVAUPDATE=%1\n"
                                                  "SERVERAGGIORNAMENTI=http://127.0.0.1:9/\n")
                                       .arg(provaUpdate)
                                       .toLatin1());
    dm = std::make_unique<Tdm>(folder.path(), kToday, op);
    w = std::make_unique<TfrmMain>(*dm, op, TfrmMain::Options{0});
  }
  ~Fixture() { app::updateFlag = false; }
};

// Runs `act` on the update dialog once it is shown modally, and closes it with "Uscita".
// Gives up after the deadline, closing whatever modal window is there.
struct OnUpdateBox {
  QStringList seen;
  QTimer timer;
  explicit OnUpdateBox(std::function<void(TdlgUpdateBox*)> act) {
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [this, act] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal) return;
      seen << modal->metaObject()->className();
      if (auto* box = qobject_cast<TdlgUpdateBox*>(modal)) {
        seen << box->windowTitle();
        act(box);
        QTest::mouseClick(box->buscita, Qt::LeftButton);
      } else {
        modal->close();
      }
    });
    timer.start();
    QTimer::singleShot(10000, &timer, [this] { timer.stop(); });
  }
};
}  // namespace

class UpdateCommandTest : public QObject {
  Q_OBJECT
 private slots:
  void weeklyYesOpensDialog() {
    Fixture f(0);
    f.op.answer(platform::Yes);
    QVERIFY(f.w->actAggiornamento->isEnabled());
    QString server;
    OnUpdateBox handler([&](TdlgUpdateBox* box) {
      VELARO_CLICK(box->bVerifica);
      server = box->aup1->infoFileUrl.toString();
    });
    f.w->FormShow();
    QCOMPARE(handler.seen, QStringList({"TdlgUpdateBox", "Aggiornamento via Internet"}));
    // The address comes from the configuration; the check ran with the program's version.
    QCOMPARE(server, QString("http://127.0.0.1:9/swupdates/velaro/release.inf"));
    QVERIFY(f.w->findChildren<TdlgUpdateBox*>().isEmpty());  // destroyed when closed
    QCOMPARE(f.op.busyDepth(), 0);
    QCOMPARE(f.dm->config.PROVAUPDATE, Tdm::dayNumber(kToday));
    // The address the Ente set stays in the file written at the end.
    f.w.reset();
    f.dm.reset();
    QVERIFY(f.folder.readFile("VELARO.INI").contains("SERVERAGGIORNAMENTI=http://127.0.0.1:9/"));
  }

  void closesWithoutQuestionOnceDownloading() {
    Fixture f(Tdm::dayNumber(kToday));
    f.w->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.w.get()));
    OnUpdateBox handler([](TdlgUpdateBox* box) { emit box->aup1->fileStart("velaro-setup.exe"); });
    f.w->actAggiornamento->trigger();
    QCOMPARE(handler.seen.size(), 2);
    QVERIFY(app::updateFlag);
    f.op.clear();
    QVERIFY(f.w->close());
    QCOMPARE(f.op.messages(), QStringList{});
  }
};

VELARO_TEST(UpdateCommandTest)
#include "UpdateCommandTest.moc"
