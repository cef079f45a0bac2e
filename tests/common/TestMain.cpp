#include "TestMain.h"

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <map>

#include "platform/ScriptedOperator.h"
#include "platform/ui/WindowLock.h"

namespace testing {
namespace {
std::map<std::string, TestFactory>& tests() {
  static std::map<std::string, TestFactory> all;
  return all;
}
std::map<std::string, TestFactory>& probes() {
  static std::map<std::string, TestFactory> all;
  return all;
}
std::map<std::string, ChildRole>& children() {
  static std::map<std::string, ChildRole> all;
  return all;
}
std::map<std::string, ChildRole>& windowChildren() {
  static std::map<std::string, ChildRole> all;
  return all;
}
}  // namespace

bool registerTest(const char* name, TestFactory factory) {
  tests().emplace(name, std::move(factory));
  return true;
}

bool registerProbe(const char* name, TestFactory factory) {
  probes().emplace(name, std::move(factory));
  return true;
}

bool registerChild(const char* name, ChildRole role) {
  children().emplace(name, std::move(role));
  return true;
}

bool registerWindowChild(const char* name, ChildRole role) {
  windowChildren().emplace(name, std::move(role));
  return true;
}
namespace {
QStringList& problemsOutsideTests() {
  static QStringList all;
  return all;
}

void fail(const QString& text) {
  if (QTest::currentTestFunction())
    QTest::qFail(qPrintable(text), __FILE__, __LINE__);
  else
    problemsOutsideTests() << text;
}

// Any modal window left open for long (a failed check inside it, an unexpected dialog) is
// closed and fails the running test, instead of holding the run until its time-out.
class ModalWatchdog : public QObject {
 public:
  static constexpr qint64 kDeadlineMs = 15000;
  ModalWatchdog() {
    timer_.setInterval(250);
    connect(&timer_, &QTimer::timeout, this, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal != modal_) {
        modal_ = modal;
        since_ = QDateTime::currentMSecsSinceEpoch();
        return;
      }
      if (!modal || QDateTime::currentMSecsSinceEpoch() - since_ < kDeadlineMs) return;
      fail(QStringLiteral("finestra modale \"%1\" rimasta aperta: chiusa dal controllo dei test")
               .arg(modal->windowTitle()));
      if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
      else
        modal->close();
      modal_ = nullptr;
    });
    timer_.start();
  }

 private:
  QTimer timer_;
  QPointer<QWidget> modal_;
  qint64 since_ = 0;
};
}  // namespace
}  // namespace testing

int main(int argc, char** argv) {
  // Child roles run without a window system.
  if (argc >= 3 && QByteArray(argv[1]) == "--child" && testing::windowChildren().count(argv[2])) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return testing::windowChildren().at(argv[2])(app.arguments().mid(3));
  }
  if (argc >= 3 && QByteArray(argv[1]) == "--child") {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(3);
    auto it = testing::children().find(argv[2]);
    if (it == testing::children().end()) return 99;
    return it->second(args);
  }
  QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
  QApplication app(argc, argv);
  platform::ui::installWindowLock();
  QTranslator qtbase;
  if (qtbase.load(QLocale(QLocale::Italian), "qtbase", "_",
                  QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    app.installTranslator(&qtbase);

  // "-only Class" (given first) runs one class; the rest of the arguments go to QTest.
  QStringList args = app.arguments();
  QString only;
  if (args.size() >= 3 && args[1] == "-only") {
    only = args[2];
    args.remove(1, 2);
  }
  // Every scripted Operator checks itself when it ends: a prompt without an answer, or an
  // answer queued and never asked for, fails the test it belongs to.
  platform::ScriptedOperator::setAuditHandler([](const QStringList& problems) {
    testing::fail(QStringLiteral("Operatore di prova: ") + problems.join(QStringLiteral("; ")));
  });
  testing::ModalWatchdog watchdog;

  int failed = 0;
  auto run = [&](const std::map<std::string, testing::TestFactory>& classes, bool onlyNamed) {
    for (auto& [name, factory] : classes) {
      if ((onlyNamed || !only.isEmpty()) && only != QString::fromStdString(name)) continue;
      std::unique_ptr<QObject> test = factory();
      failed += QTest::qExec(test.get(), args) != 0 ? 1 : 0;
    }
  };
  run(testing::tests(), false);
  run(testing::probes(), true);
  for (const QString& problem : testing::problemsOutsideTests()) {
    qWarning("FAIL fuori da una funzione di test: %s", qPrintable(problem));
    ++failed;
  }
  return failed == 0 ? 0 : 1;
}
