#pragma once
// The requests of a declaration on their way from the archive: read a batch at a time on the
// caller's thread, most records composed straight from the rows as they are read, while the
// batch before is handled on a thread of its own (the records the builders make, the check's
// rules). The writer composes its records this way, and the check before sending judges the
// same requests as the writer composes them.

#include <QString>
#include <functional>
#include <vector>

#include "transmission/BuildInput.h"
#include "transmission/Layout.h"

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
    // With compose(): the request's record is in `records`, composed straight from its row;
    // otherwise its input is read, for the builders to say why.
    std::vector<char> composed;
    // With facts(): the request composed has only its holder read, its values the check
    // judges being in `facts`.
    std::vector<char> onlyFacts;
    std::vector<RequestFacts> facts;
    QByteArray records;  // the records composed, in the requests' order, each with its line end
    int composedCount = 0;
    int size = 0;  // requests in inputs
  };

  DetailPipeline(DetailSource& source, const QString& serviceCode);

  // Composes each request's record of `layout` while it reads (DetailSource::compose). With
  // `readAll` every request is read into its input as well and the records are not kept
  // (`composed` tells which could be); else only the requests whose record was not composed
  // are read.
  void compose(Layout layout, bool readAll);
  // With compose(.., true): a request whose record was composed has its values for the
  // check taken as facts (DetailSource::facts) where it can, and only its holder read.
  void facts() { facts_ = true; }

  // For every batch in the order of the requests: `work` on the pipeline's thread, then
  // `deliver` on this one, while the next batch is read. A `deliver` that gives false stops
  // the run (false). `progress`, when given, is stepped by the requests delivered.
  bool run(const std::function<void(Batch&)>& work, const std::function<bool(Batch&)>& deliver,
           platform::LongOperation* progress = nullptr);

 private:
  int read(Batch& b);

  DetailSource& source_;
  Batch batches_[2];
  bool compose_ = false;
  Layout layout_ = Layout::Short;
  bool electricity_ = false;
  bool readAll_ = true;
  bool facts_ = false;
};

}  // namespace transmission
