#include "TestMain.h"

#include <QApplication>
#include <QLocale>
#include <QStringList>
#include <QTest>
#include <QTranslator>
#include <QLibraryInfo>
#include <map>

namespace testing {
namespace {
std::map<std::string, TestFactory>& tests() {
  static std::map<std::string, TestFactory> all;
  return all;
}
std::map<std::string, ChildRole>& children() {
  static std::map<std::string, ChildRole> all;
  return all;
}
}  // namespace

bool registerTest(const char* name, TestFactory factory) {
  tests().emplace(name, std::move(factory));
  return true;
}

bool registerChild(const char* name, ChildRole role) {
  children().emplace(name, std::move(role));
  return true;
}
}  // namespace testing

int main(int argc, char** argv) {
  // Child roles run without a window system.
  if (argc >= 3 && QByteArray(argv[1]) == "--child") {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(3);
    auto it = testing::children().find(argv[2]);
    if (it == testing::children().end()) return 99;
    return it->second(args);
  }
  QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
  QApplication app(argc, argv);
  QTranslator qtbase;
  if (qtbase.load(QLocale(QLocale::Italian), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    app.installTranslator(&qtbase);

  // "-only Class" (given first) runs one class; the rest of the arguments go to QTest.
  QStringList args = app.arguments();
  QString only;
  if (args.size() >= 3 && args[1] == "-only") {
    only = args[2];
    args.remove(1, 2);
  }
  int failed = 0;
  for (auto& [name, factory] : testing::tests()) {
    if (!only.isEmpty() && only != QString::fromStdString(name)) continue;
    std::unique_ptr<QObject> test = factory();
    failed += QTest::qExec(test.get(), args) != 0 ? 1 : 0;
  }
  return failed == 0 ? 0 : 1;
}
