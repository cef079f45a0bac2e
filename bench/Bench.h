#pragma once
// velaro-bench: synthetic archives in a temporary program folder, each job timed against
// the machine's own limit for the same work.

#include <QString>
#include <functional>

namespace bench {

struct Result {
  QString scenario;
  double seconds = 0;        // median of the runs
  double limitSeconds = 0;   // the same work done the bare way
  QString note;              // throughput or sizes, for the readable table
};

struct Scenario {
  const char* name;
  const char* description;
  std::function<Result()> run;
};

// Every scenario, in the order they run.
QList<Scenario>& scenarios();
bool registerScenario(const char* name, const char* description, std::function<Result()> run);

// Median of `runs` timings of `work` (seconds); `prepare` runs before each, untimed.
double medianSeconds(int runs, const std::function<void()>& work, const std::function<void()>& prepare = {});

}  // namespace bench
