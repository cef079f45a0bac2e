/*
 * Runs a declaration's requests through two batches that take turns. While the worker thread
 * handles one batch (its municipalities, then `work`), this thread reads the next batch from the
 * DetailSource, then delivers the finished one. compose() and facts() must be called before run(),
 * because read() consults their flags on every row.
 */
#include "transmission/DetailPipeline.h"

#include "platform/BatchWorker.h"
#include "platform/LongOperation.h"
#include "transmission/DetailSource.h"

namespace transmission {

DetailPipeline::DetailPipeline(DetailSource& source, const QString& serviceCode)
    : source_(source), electricity_(isElectricity(serviceCode)) {
  // Each batch's vectors are sized once to kBatch and only overwritten afterwards; every input
  // carries the service code given here.
  for (int i = 0; i < 2; ++i) {
    Batch& b = batches_[i];
    b.index = i;
    b.inputs.resize(kBatch);
    for (DettaglioInput& input : b.inputs) input.serviceCode = serviceCode;
    b.noContract.resize(kBatch);
    b.composed.resize(kBatch);
    b.onlyFacts.resize(kBatch);
    b.facts.resize(kBatch);
  }
}

void DetailPipeline::compose(Layout layout, bool readAll) {
  compose_ = true;
  layout_ = layout;
  readAll_ = readAll;
}

int DetailPipeline::read(Batch& b) {
  b.records.resize(0);
  b.composedCount = 0;
  // b.size ends at the number of rows read, so a batch shorter than kBatch means the source is
  // exhausted.
  for (b.size = 0; b.size < kBatch; ++b.size) {
    if (!source_.step()) break;
    const size_t i = size_t(b.size);
    const bool composed = compose_ && source_.compose(layout_, electricity_, b.records);
    b.composed[i] = composed;
    if (composed) {
      ++b.composedCount;
      // Kept for the file; else the next record takes its room, which stays in the cache.
      if (readAll_)
        b.records.resize(0);
      else
        b.records.append("\r\n", 2);
    }
    const bool onlyFacts = composed && facts_ && source_.facts(b.facts[i]);
    b.onlyFacts[i] = onlyFacts;
    if (onlyFacts)
      source_.readHolder(b.inputs[i]);
    else if (!composed || readAll_)
      source_.read(b.inputs[i]);
    // Set for every row, composed or not, so the writer can stop on a missing contract even when
    // the record was composed.
    b.noContract[i] = source_.contractMissing();
  }
  return b.size;
}

bool DetailPipeline::run(const std::function<void(Batch&)>& work, const std::function<bool(Batch&)>& deliver,
                         platform::LongOperation* progress) {
  // The municipalities are resolved on the worker's thread: the source only reads there
  // what its constructor made.
  platform::BatchWorker<Batch> worker([&](Batch& b) {
    for (int i = 0; i < b.size; ++i)
      if (readAll_ || !b.composed[size_t(i)]) source_.resolveComuni(b.inputs[size_t(i)]);
    work(b);
  });
  Batch* now = &batches_[0];
  Batch* next = &batches_[1];
  int delivered = 0;
  if (read(*now) > 0) worker.start(*now);
  while (now->size > 0) {
    // Zeroed so that, when no next batch is read, the loop ends after the swap.
    next->size = 0;
    // Only a full batch can have rows after it; reading after a short one would step past the end.
    if (now->size == kBatch) read(*next);
    // Delivery waits for the worker, so a batch is never handled and delivered at the same time.
    worker.wait();
    if (!deliver(*now)) return false;
    delivered += now->size;
    if (progress) progress->step(delivered);
    if (next->size > 0) worker.start(*next);
    std::swap(now, next);
  }
  return true;
}

}  // namespace transmission
