#pragma once
// velaro-bench: synthetic archives in a temporary program folder, each job timed against
// its floor, the same work done in the same run with the raw APIs on connections of the
// floor's own (Floors.h). Each scenario runs in a process of its own, so that its peak
// memory is its own.

#include <QList>
#include <QString>
#include <functional>

namespace bench {

// One phase of a job: the program's seconds beside the floor's for the same part of the work.
struct Phase {
  QString name;
  double seconds = 0;
  double floorSeconds = 0;
};

struct Result {
  QString scenario;
  double seconds = 0;        // median of the runs
  double limitSeconds = 0;   // median of the floor's runs
  double peakMegabytes = 0;  // resident memory of the process at its peak during the job
  QList<Phase> phases;       // each a median of its own
  QString note;              // sizes and digests, for the readable table
  bool sameFiles = true;     // false when a written file's digest is not the one recorded
  // What the job must keep to, when anything: at most this ratio to the floor, at most these
  // seconds (0: none).
  double targetRatio = 0;
  double targetSeconds = 0;
  // Another job of the same run it must not be slower than (its median seconds), and that
  // job's name; and at most this peak memory (MB). 0: none.
  double ceilingSeconds = 0;
  QString ceilingName = QString();
  double targetMegabytes = 0;
  // The ratio and seconds must hold for each phase too, not only for the figure (a job of
  // two searches, each with its own floor).
  bool eachPhase = false;

  double ratio() const { return limitSeconds > 0 ? seconds / limitSeconds : 0; }
  bool hasTarget() const {
    return targetRatio > 0 || targetSeconds > 0 || ceilingSeconds > 0 || targetMegabytes > 0;
  }
  // A result whose note reports an error (a floor that found other rows, a scenario that
  // did not end) holds no target, whatever its figures.
  bool withinTarget() const {
    return !note.startsWith(QLatin1String("ERRORE")) && (targetRatio <= 0 || ratio() <= targetRatio) &&
           (targetSeconds <= 0 || seconds <= targetSeconds) &&
           (ceilingSeconds <= 0 || seconds <= ceilingSeconds) &&
           (targetMegabytes <= 0 || peakMegabytes <= targetMegabytes) && phasesWithinTarget();
  }
  bool phasesWithinTarget() const {
    if (!eachPhase) return true;
    for (const Phase& p : phases)
      if ((targetRatio > 0 && p.floorSeconds > 0 && p.seconds > targetRatio * p.floorSeconds) ||
          (targetSeconds > 0 && p.seconds > targetSeconds))
        return false;
    return true;
  }
  // "≤ 1.5×", "≤ 0.15 s", "≤ 2 s e 3×", "≤ 1.5× e scrivi-file", or empty.
  QString targetText() const;
};

struct Scenario {
  const char* name;
  const char* description;
  std::function<Result()> run;
};

// Every scenario, in the order they run.
QList<Scenario>& scenarios();
bool registerScenario(const char* name, const char* description, std::function<Result()> run);

// 100,000 requests, or 1,000,000 with --grande.
int requests();
bool grande();
// Runs of each timing (at least three); the median is kept.
int runs();

double median(QList<double> values);
// Median of `runs()` timings of `work` (seconds); `prepare` runs before each, untimed. With
// `peak`, the highest resident memory of the process during any of the runs (MB).
double medianSeconds(const std::function<void()>& work, const std::function<void()>& prepare = {},
                     double* peak = nullptr);
// Times one run of `work` (seconds), raising *peak to the process's resident peak during it.
double timed(const std::function<void()>& work, double* peak = nullptr);

// The process's resident memory (MB) now, and its peak since the last reset.
void resetPeakMemory();
double peakMegabytes();
double residentMegabytes();

// The SHA-1 of a file, read a block at a time.
QString sha1Of(const QString& path);

}  // namespace bench
