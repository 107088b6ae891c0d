// entry_pipeline.h: entries written on worker threads, their results taken back in table order.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace mv {

// A bounded pipeline: at most `window` writes are queued or running at once, and their
// results come back strictly in the order the writes went in.
class EntryPipeline {
 public:
  // Writes one entry through the worker's own buffer; true when its file was placed.
  using Write = std::function<bool(std::span<std::byte> buffer)>;
  struct Result {
    bool placed = false;
    std::exception_ptr error;
  };

  EntryPipeline(unsigned threads, std::size_t window, std::size_t buffer_size);
  // Waits for the writes that are running; the ones not yet started are dropped.
  ~EntryPipeline();
  EntryPipeline(const EntryPipeline&) = delete;
  EntryPipeline& operator=(const EntryPipeline&) = delete;

  bool Full() const { return queued_ >= window_; }
  // Queues a write; the pipeline must not be full.
  void Push(Write write);
  // The result of the oldest write, waiting for it when wait is set; false when it is not
  // done yet (or nothing is queued).
  bool PopOldest(Result& result, bool wait);

 private:
  struct Slot {
    Write write;
    bool done = false;
    Result result;
  };
  void Work(std::span<std::byte> buffer);

  const std::size_t window_;
  std::size_t queued_ = 0;  // the main thread's count, so that Full takes no lock
  std::vector<std::vector<std::byte>> buffers_;
  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable work_done_;
  std::deque<Slot> slots_;   // oldest first; a slot stays in place while its write runs
  std::size_t started_ = 0;  // how many slots from the front have been taken by a worker
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace mv
