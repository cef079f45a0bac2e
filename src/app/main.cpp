// VELARO: start-up. The product information window stays up as a splash while the data
// module opens the archive; then the main window takes over until the operator ends the
// program, when the data module closes the tables and writes the configuration.
//
// With --tempo-avvio (for the developers' bench) the program starts without the splash's
// pause, prints the milliseconds from its start to the main window drawn with its first
// screen of rows ("avvio ms: N") and ends, closing the archive as at the operator's end.

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QLibraryInfo>
#include <QLocale>
#include <QScreen>
#include <QTimer>
#include <QTranslator>
#include <cstdio>
#include <memory>

#include "app/AppState.h"
#include "app/dPopup.h"
#include "app/dlgAbout.h"
#include "app/fMain.h"
#include "data/Datamodule.h"
#include "platform/EngineError.h"
#include "platform/TableModel.h"
#include "platform/ui/ScreenFit.h"
#include "platform/ui/Theme.h"
#include "platform/ui/WidgetOperator.h"
#include "platform/ui/WindowLock.h"
#include "registry/ui/RegistryWindows.h"

namespace {
// Errors that no command handles reach the operator in the application's error box, and
// the program goes on.
class VelaroApplication : public QApplication {
 public:
  using QApplication::QApplication;
  platform::Operator* op = nullptr;

  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const platform::EngineError& e) {
      report(e.message());
    } catch (const std::exception& e) {
      report(QString::fromLocal8Bit(e.what()));
    }
    return false;
  }

 private:
  void report(const QString& text) {
    if (op) op->error(QStringLiteral("VELARO"), text);
  }
};
}  // namespace

int main(int argc, char** argv) {
  QElapsedTimer sinceStart;
  sinceStart.start();
  QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
  VelaroApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("VELARO"));
  platform::applyOfficeTheme(app);
  QTranslator qtbase;
  if (qtbase.load(QLocale(QLocale::Italian), QStringLiteral("qtbase"), QStringLiteral("_"),
                  QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    app.installTranslator(&qtbase);

  platform::WidgetOperator op;
  platform::ui::installWindowLock();
  platform::ui::installScreenFit();
  app.op = &op;
  platform::TableModel::setDefaultOperator(&op);

  const bool timing = app.arguments().contains(QStringLiteral("--tempo-avvio"));
  const QString programFolder = QCoreApplication::applicationDirPath();
  TdlgAboutBox* splash = app::showSplash(programFolder + '/');
  app.processEvents();

  // The warning popup serves from the start: opening the archive may already have
  // something to tell.
  TdlgPopup popup;
  op.setPopupHandler([&popup](const QString& message) { popup.ShowPopup(message); });
  // A second program on the same archive: the operator chooses read-only or closing.
  auto dm = std::make_unique<Tdm>(programFolder, QDate::currentDate(), op, Tdm::Access::Ask);
  if (dm->closeRequested()) {
    delete splash;
    dm.reset();
    return 0;
  }
  // What another process wrote shows when the operator comes back to the program.
  QObject::connect(&app, &QGuiApplication::applicationStateChanged, dm.get(), [&dm](Qt::ApplicationState s) {
    if (s == Qt::ApplicationActive) dm->takeInOtherWrites();
  });

  TfrmMain::Options options;
  if (timing) options.splashSeconds = 0;
  auto main = std::make_unique<TfrmMain>(*dm, op, options);
  // The registry's windows, shown by the data module's operations and the main window's
  // commands; they end with the main window.
  auto* registryWindows = new registry::ui::RegistryWindows(*dm, op, main.get());
  dm->registryDialogs = registryWindows;
  main->setRegistryWindows(registryWindows);
  op.setParent(main.get());
  main->setSplash(splash);
  // Without a window manager (a kiosk session) "maximised" means nothing: take the screen.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    main->setGeometry(screen->availableGeometry());
  main->showMaximized();
  if (timing) {
    // Queued after the first showing (FormShow), which fills the list; drawing the whole
    // window reads the rows of its first screen.
    QTimer::singleShot(0, main.get(), [&] {
      main->grab();
      std::printf("avvio ms: %.1f\n", double(sinceStart.nsecsElapsed()) / 1e6);
      std::fflush(stdout);
      QCoreApplication::exit(0);
    });
  }
  const int status = app.exec();
  main.reset();
  dm.reset();
  op.setPopupHandler({});
  return status;
}
