#pragma once
// Where the time of a long job goes, phase by phase, for velaro-bench. Nothing is recorded
// unless a recorder is installed, so the marks cost one test of a pointer in the program.

#include <QElapsedTimer>
#include <QList>
#include <QPair>
#include <QString>

namespace platform {

class PhaseRecorder {
 public:
  PhaseRecorder();   // installs itself for this thread
  ~PhaseRecorder();  // and removes itself
  PhaseRecorder(const PhaseRecorder&) = delete;
  PhaseRecorder& operator=(const PhaseRecorder&) = delete;

  // Seconds spent in each phase, in the order the phases first began; a phase entered
  // again adds to its earlier time.
  QList<QPair<QString, double>> phases() const;
  void clear();

 private:
  friend void phase(const char*);
  void enter(const char* name);
  PhaseRecorder* previous_;
  QElapsedTimer clock_;
  qint64 since_ = 0;
  int current_ = -1;
  QList<QPair<QString, qint64>> phases_;
};

// Ends the running phase and begins `name`; nullptr only ends it.
void phase(const char* name);

}  // namespace platform
