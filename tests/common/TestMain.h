#pragma once
// Every test class of a folder registers itself here; the folder's one executable runs
// them all in turn. A class is registered with VELARO_TEST(ClassName) in its .cpp.

#include <QObject>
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
