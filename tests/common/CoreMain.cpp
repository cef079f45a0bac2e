// The main function of the tests of a core library: QtCore only, no window system, Qt's
// own texts in Italian as the programs show them.

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "TestMain.h"

int main(int argc, char** argv) {
  if (argc >= 3 && QByteArray(argv[1]) == "--child") return testing::harness::runChild(argc, argv);
  QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
  QCoreApplication app(argc, argv);
  QTranslator qtbase;
  if (qtbase.load(QLocale(QLocale::Italian), "qtbase", "_",
                  QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    app.installTranslator(&qtbase);
  return testing::harness::runTests(app.arguments());
}
