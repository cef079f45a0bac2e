#pragma once
// Work on a thread of its own, one batch at a time, while the caller's thread prepares the
// next: the writer composes the records of one batch of requests while it reads the next,
// and the check before sending judges them likewise.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

template <class Batch>
class BatchWorker {
 public:
  explicit BatchWorker(std::function<void(Batch&)> job) : job_(std::move(job)) {
    thread_ = std::thread([this] { run(); });
  }
  ~BatchWorker() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  BatchWorker(const BatchWorker&) = delete;
  BatchWorker& operator=(const BatchWorker&) = delete;

  // Works on `b` on the worker's thread; `b` is the worker's until wait() returns.
  void start(Batch& b) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      batch_ = &b;
      done_ = false;
    }
    wake_.notify_all();
  }
  // Until the batch started last is done (at once when none is running).
  void wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [this] { return done_; });
  }

 private:
  void run() {
    for (;;) {
      Batch* b = nullptr;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return quit_ || batch_; });
        if (quit_) return;
        std::swap(b, batch_);
      }
      job_(*b);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
      }
      wake_.notify_all();
    }
  }

  std::function<void(Batch&)> job_;
  std::mutex mutex_;
  std::condition_variable wake_;
  Batch* batch_ = nullptr;
  bool done_ = true;
  bool quit_ = false;
  std::thread thread_;  // last: it starts once the rest is made, and is joined before it goes
};

}  // namespace platform
