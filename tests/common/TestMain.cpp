/*
 * Keeps name-keyed registries that the registration macros fill during static initialization, then
 * runs them. runTests executes each class through QTest and counts the classes that fail. runChild
 * hands a "--child" process to its role. Problems reported outside any test function are gathered
 * and counted at the end.
 */
#include "TestMain.h"

#include <QCoreApplication>
#include <QLocale>
#include <QStringList>
#include <QTest>
#include <cstdio>
#include <map>

#include "platform/ScriptedOperator.h"

namespace testing {
namespace {
// Function-local statics are built on first use, so registrations from other files' static
// initializers never reach an unconstructed map; std::map runs classes in name order, and emplace
// keeps the first of two equal names.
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
QStringList& problemsOutsideTests() {
  static QStringList all;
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

void holdUntilKilled() {
  // Reads and discards input until EOF, which arrives when the parent closes or loses its end of
  // the pipe.
  while (std::fgetc(stdin) != EOF) {
  }
}

bool registerWindowChild(const char* name, ChildRole role) {
  windowChildren().emplace(name, std::move(role));
  return true;
}

namespace harness {

ChildRole child(const char* name, bool window) {
  const auto& roles = window ? windowChildren() : children();
  const auto it = roles.find(name);
  return it == roles.end() ? ChildRole() : it->second;
}

void fail(const QString& text) {
  if (QTest::currentTestFunction())
    QTest::qFail(qPrintable(text), __FILE__, __LINE__);
  else
    problemsOutsideTests() << text;
}

int runChild(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // argv[1] is "--child" and argv[2] the role's name, so argc must be at least 3; the role gets
  // only the arguments after the name.
  const ChildRole role = child(argv[2], false);
  return role ? role(app.arguments().mid(3)) : 99;
}

int runTests(const QStringList& arguments) {
  // "-only Class" (given first) runs one class; the rest of the arguments go to QTest.
  QStringList args = arguments;
  QString only;
  if (args.size() >= 3 && args[1] == "-only") {
    only = args[2];
    // For example "prog -only ArchiveSafetyTest -v2" leaves "prog -v2" for QTest.
    args.remove(1, 2);
  }
  // Every scripted Operator checks itself when it ends: a prompt without an answer, or an
  // answer queued and never asked for, fails the test it belongs to.
  platform::ScriptedOperator::setAuditHandler([](const QStringList& problems) {
    fail(QStringLiteral("Operatore di prova: ") + problems.join(QStringLiteral("; ")));
  });
  int failed = 0;
  auto run = [&](const std::map<std::string, TestFactory>& classes, bool onlyNamed) {
    for (auto& [name, factory] : classes) {
      // Regular classes run unless -only names another; probes run only when -only names them
      // exactly.
      if ((onlyNamed || !only.isEmpty()) && only != QString::fromStdString(name)) continue;
      std::unique_ptr<QObject> test = factory();
      // Adds one per failing class, however many of its functions fail.
      failed += QTest::qExec(test.get(), args) != 0 ? 1 : 0;
    }
  };
  run(tests(), false);
  run(probes(), true);
  for (const QString& problem : problemsOutsideTests()) {
    qWarning("FAIL fuori da una funzione di test: %s", qPrintable(problem));
    ++failed;
  }
  return failed == 0 ? 0 : 1;
}

}  // namespace harness
}  // namespace testing
