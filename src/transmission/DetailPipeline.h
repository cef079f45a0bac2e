#pragma once
// The requests of a declaration on their way from the archive: read a batch at a time on the
// caller's thread while the batch before is handled on a thread of its own, since reading
// and composing take about as long each. The writer composes its records this way, and the
// check before sending judges the same requests as the writer composes them.

#include <QString>
#include <functional>
#include <vector>

#include "transmission/BuildInput.h"

namespace platform {
class LongOperation;
}

namespace transmission {

class DetailSource;

class DetailPipeline {
 public:
  static constexpr int kBatch = 512;

  struct Batch {
    int index = 0;                       // 0 or 1: the two batches take turns
    std::vector<DettaglioInput> inputs;  // the requests read, municipalities resolved
    std::vector<char> noContract;        // the request's kind of contract is empty
    int size = 0;                        // requests in inputs
  };

  DetailPipeline(DetailSource& source, const QString& serviceCode);

  // For every batch in the order of the requests: `work` on the pipeline's thread, then
  // `deliver` on this one, while the next batch is read. A `deliver` that gives false stops
  // the run (false). `progress`, when given, is stepped by the requests delivered.
  bool run(const std::function<void(Batch&)>& work, const std::function<bool(Batch&)>& deliver,
           platform::LongOperation* progress = nullptr);

 private:
  int read(Batch& b);

  DetailSource& source_;
  Batch batches_[2];
};

}  // namespace transmission
