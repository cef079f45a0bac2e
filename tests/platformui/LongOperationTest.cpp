// The scope of a long operation: no command reachable while it runs, everything restored
// when it ends (also by an exception), progress shown at most every ~50 ms, Cancel.

#include <QAction>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <stdexcept>

#include "TestMain.h"
#include "platform/LongOperation.h"
#include "platform/ScriptedOperator.h"

class LongOperationTest : public QObject {
  Q_OBJECT
 private slots:
  // Each row runs the same checks, once with the scope ending normally and once with it left by an
  // exception.
  void nothingElseCanStart_data() {
    QTest::addColumn<bool>("fails");
    QTest::newRow("ends") << false;
    QTest::newRow("throws") << true;
  }
  void nothingElseCanStart() {
    QFETCH(bool, fails);
    QMainWindow window;
    auto* command = new QAction("Comando", &window);
    window.addAction(command);
    auto* off = new QAction("Spento", &window);
    off->setEnabled(false);
    window.addAction(off);
    auto* button = new QPushButton("Altro", &window);
    window.setCentralWidget(button);
    int clicks = 0;
    connect(button, &QPushButton::clicked, [&] { ++clicks; });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    platform::ScriptedOperator op;
    try {
      // The scope lives inside the try, so its destructor runs while the exception unwinds, and
      // the state after the catch is checked the same way on both rows.
      platform::LongOperation scope(op);
      QVERIFY(platform::LongOperation::running());
      QVERIFY(op.busy());
      QVERIFY(!command->isEnabled());
      // Neither a mouse click nor Space reaches the button while the scope is open, so clicks
      // stays 0.
      QTest::mouseClick(button, Qt::LeftButton);
      QTest::keyClick(button, Qt::Key_Space);
      QCOMPARE(clicks, 0);
      if (fails) throw std::runtime_error("errore a metà");
    } catch (const std::runtime_error&) {
    }
    QVERIFY(!platform::LongOperation::running());
    QVERIFY(!op.busy());
    QVERIFY(command->isEnabled());
    // Restoring puts back each action's own earlier state; it does not enable everything.
    QVERIFY(!off->isEnabled());  // what was off stays off
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(clicks, 1);
  }

  void progressThrottledAndCancelled() {
    platform::ScriptedOperator op;
    // Progress is cancelled once half the maximum is reached. With a maximum of 1000, step(500)
    // returns false, so the loop leaves done at 499.
    op.cancelProgressAt(50);
    platform::LongOperation scope(op);
    scope.showProgress("Attendere prego ...", "Lavoro in corso", true);
    int shown = 0, maximum = 0;
    // The bar is given as two callbacks, one for the maximum and one for each shown value; shown
    // counts how often the value is actually shown.
    scope.setBar({[&](int m) { maximum = m; }, [&](int) { ++shown; }});
    scope.setMaximum(1000);
    QElapsedTimer elapsed;
    elapsed.start();
    int done = 0;
    while (done < 1000 && scope.step(done + 1)) {
      ++done;
      // About 300 µs per step makes the loop last hundreds of milliseconds, long enough for the 50
      // ms throttling to show.
      QThread::usleep(300);
    }
    QCOMPARE(maximum, 1000);
    QVERIFY(scope.cancelled());
    // Cancelled at the step that reaches half or at a later one, never before.
    QVERIFY2(done >= 499 && done < 1000, qPrintable(QString::number(done)));
    // At most one update per 50 ms, plus two to spare. For example, 160 ms allows 160 / 50 + 2 =
    // 5.
    QVERIFY2(shown <= elapsed.elapsed() / 50 + 2,
             qPrintable(QString("%1 in %2 ms").arg(shown).arg(elapsed.elapsed())));
  }
};

VELARO_TEST(LongOperationTest)
#include "LongOperationTest.moc"
