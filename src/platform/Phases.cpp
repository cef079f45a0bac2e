/*
 * Times named phases for one thread. Each recorder stacks over the one installed before it, and
 * phase() forwards to the innermost recorder. That recorder charges the time since the last mark
 * to the running phase.
 */
#include "platform/Phases.h"

namespace platform {

namespace {
thread_local PhaseRecorder* installed = nullptr;
}

PhaseRecorder::PhaseRecorder() : previous_(installed) {
  installed = this;
  clock_.start();
}

PhaseRecorder::~PhaseRecorder() {
  installed = previous_;
}

void PhaseRecorder::enter(const char* name) {
  const qint64 now = clock_.nsecsElapsed();
  // Time is charged only while a phase runs, so time before the first phase, or after ending with
  // nullptr, is not counted.
  if (current_ >= 0) phases_[current_].second += now - since_;
  since_ = now;
  current_ = -1;
  if (!name) return;
  for (int i = 0; i < phases_.size(); ++i)
    if (phases_[i].first == QLatin1String(name)) current_ = i;
  if (current_ < 0) {
    phases_.append({QString::fromLatin1(name), 0});
    current_ = int(phases_.size()) - 1;
  }
}

QList<QPair<QString, double>> PhaseRecorder::phases() const {
  QList<QPair<QString, double>> out;
  for (const auto& p : phases_) out.append({p.first, p.second / 1e9});
  return out;
}

void PhaseRecorder::clear() {
  phases_.clear();
  current_ = -1;
}

void phase(const char* name) {
  if (installed) installed->enter(name);
}

}  // namespace platform
