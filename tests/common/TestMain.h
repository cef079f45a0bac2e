#pragma once
// Every test class of a folder registers itself here; the folder's one executable runs
// them all in turn. A class is registered with VELARO_TEST(ClassName) in its .cpp.

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

namespace testing {

using TestFactory = std::function<std::unique_ptr<QObject>()>;
bool registerTest(const char* name, TestFactory factory);
// A probe runs only when named with -only: a test class that must fail, run by another
// test in a child process to show that the harness catches it.
bool registerProbe(const char* name, TestFactory factory);

// A test executable may run a child role (a second process for locking and crash tests)
// instead of its tests: when started with "--child NAME ARGS..." it calls the function
// registered under NAME and exits with its result.
using ChildRole = std::function<int(const QStringList& args)>;
bool registerChild(const char* name, ChildRole role);
// A child role that shows windows: it runs with a widget application on the offscreen
// platform.
bool registerWindowChild(const char* name, ChildRole role);
// For a child that holds something (a lock, a transaction, a step of its work) until the test
// kills it: blocks until then, or until the test's process goes and its end of the standard
// input closes.
void holdUntilKilled();

// What the two main functions share (CoreMain.cpp for the tests of a core library,
// GuiMain.cpp for those of windows).
namespace harness {
// The child role registered under `name` among the roles that show windows or the others;
// empty when there is none.
ChildRole child(const char* name, bool window);
// Runs the child role of "--child NAME ARGS..." without windows; 99 when there is none.
int runChild(int argc, char** argv);
// Runs every registered test class (or the one "-only Class" names) with these arguments;
// 0 when all passed.
int runTests(const QStringList& arguments);
// Fails the running test, or the whole run when no test function is running.
void fail(const QString& text);
}  // namespace harness

}  // namespace testing

#define VELARO_TEST(Class)                     \
  static const bool velaroRegistered_##Class = \
      testing::registerTest(#Class, [] { return std::unique_ptr<QObject>(new Class); });

#define VELARO_PROBE(Class)               \
  static const bool velaroProbe_##Class = \
      testing::registerProbe(#Class, [] { return std::unique_ptr<QObject>(new Class); });

#define VELARO_CHILD(name, fn) static const bool velaroChild_##fn = testing::registerChild(name, fn);
#define VELARO_WINDOW_CHILD(name, fn) \
  static const bool velaroChild_##fn = testing::registerWindowChild(name, fn);
