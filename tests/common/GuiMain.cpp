// The main function of the tests of windows: a widget application with Qt's Italian texts,
// the windows' lock, and a watchdog for modal windows left open.

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTimer>
#include <QTranslator>

#include "TestMain.h"
#include "platform/ui/WindowLock.h"

namespace {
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
      testing::harness::fail(
          QStringLiteral("finestra modale \"%1\" rimasta aperta: chiusa dal controllo dei test")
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

int main(int argc, char** argv) {
  // Child roles run without a window system.
  if (argc >= 3 && QByteArray(argv[1]) == "--child") {
    if (const testing::ChildRole role = testing::harness::child(argv[2], true)) {
      qputenv("QT_QPA_PLATFORM", "offscreen");
      QApplication app(argc, argv);
      return role(app.arguments().mid(3));
    }
    return testing::harness::runChild(argc, argv);
  }
  QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
  QApplication app(argc, argv);
  platform::ui::installWindowLock();
  QTranslator qtbase;
  if (qtbase.load(QLocale(QLocale::Italian), "qtbase", "_",
                  QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    app.installTranslator(&qtbase);
  ModalWatchdog watchdog;
  return testing::harness::runTests(app.arguments());
}
