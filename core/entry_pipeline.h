// entry_pipeline.h: entries written on worker threads, their results taken back in table order.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "core/archive.h"
#include "core/paths.h"

namespace mv {

// A bounded pipeline: at most `window` writes are queued or running at once, and their
// results come back strictly in the order the writes went in. The writes wait in a ring of
// slots; a worker claims several at a time, as many as its share of those waiting, and keeps
// each result in its slot. Nothing is handed over under a lock: a thread sleeps only when
// there is nothing for it to do (a worker with no write waiting, the caller waiting for the
// oldest result), and only then is it woken.
class EntryPipeline {
 public:
  // An entry to write, and what its caller shows and undoes of it once it is done.
  struct Job {
    std::uint32_t index = 0;  // 1 for the first entry of the table
    ArchiveEntry entry;
    std::string name;
    Target target;
    std::uint64_t wait_key = 0;    // WriteWaitKey of the target
    std::size_t folders_made = 0;  // the folders the run had made once the entry's folder stood
  };
  // Writes one entry through the worker's own buffer; true when its file was placed.
  using Write = std::function<bool(const Job& job, std::span<std::byte> buffer)>;
  struct Result {
    bool placed = false;
    std::exception_ptr error;
  };

  EntryPipeline(unsigned threads, std::size_t window, std::size_t buffer_size, Write write);
  // Waits for the writes that are running; the ones not yet started are dropped.
  ~EntryPipeline();
  EntryPipeline(const EntryPipeline&) = delete;
  EntryPipeline& operator=(const EntryPipeline&) = delete;

  bool Empty() const { return pushed_ == popped_; }
  bool Full() const { return pushed_ - popped_ >= slots_.size(); }
  // Whether more than half the window is queued or running.
  bool HalfFull() const { return 2 * (pushed_ - popped_) > slots_.size(); }
  // Queues a write; the pipeline must not be full.
  void Push(Job job);
  // The oldest write and its result, waiting for it when wait is set; false when it is not
  // done yet (or nothing is queued).
  bool PopOldest(Job& job, Result& result, bool wait);

 private:
  struct Slot {
    Job job;
    Result result;
    std::atomic<std::uint32_t> done{0};
  };
  void Work(std::span<std::byte> buffer);
  // Wakes one sleeping worker, or all of them.
  void Wake(bool all);
  // Claims the next writes for one worker: [first, first + count); false when stopping.
  bool Claim(std::uint64_t& first, std::uint64_t& count);

  const Write write_;
  const unsigned workers_;
  const std::size_t wake_at_;  // how many writes wait unclaimed before a sleeping worker is woken
  std::vector<Slot> slots_;  // write k in slot k % size
  std::vector<std::vector<std::byte>> buffers_;
  std::uint64_t popped_ = 0;                 // the caller's: writes whose results were taken
  std::uint64_t pushed_ = 0;                 // the caller's copy of queued_
  std::atomic<std::uint64_t> queued_{0};     // writes pushed, published to the workers
  std::atomic<std::uint64_t> claimed_{0};    // writes taken by a worker
  std::atomic<std::uint32_t> work_signal_{0};  // bumped when a write comes for a sleeping worker
  std::atomic<std::uint32_t> sleeping_{0};     // workers waiting for work
  std::atomic<std::uint64_t> finished_{0};        // writes done, in any order
  std::atomic<std::uint64_t> wake_caller_at_{0};  // the count of finished_ that wakes the caller; 0: it is awake
  std::atomic<std::uint32_t> finish_signal_{0};   // bumped to wake the caller
  std::atomic<bool> stopping_{false};
  std::vector<std::thread> threads_;
};

}  // namespace mv
