// entry_pipeline.cpp: the worker threads of the entry pipeline and their claims.
#include "core/entry_pipeline.h"

#include <algorithm>

namespace mv {

namespace {

// Most writes one claim takes: enough that claims are rare beside the writes, few enough that
// the oldest result never waits long behind a worker's batch.
constexpr std::uint64_t kMostClaimed = 8;

}  // namespace

EntryPipeline::EntryPipeline(unsigned threads, std::size_t window, std::size_t buffer_size, Write write)
    : write_(std::move(write)),
      workers_(threads),
      wake_at_(std::max<std::size_t>(kMostClaimed, window / 8)),
      slots_(window),
      buffers_(threads, std::vector<std::byte>(buffer_size)) {
  for (auto& buffer : buffers_) threads_.emplace_back([this, &buffer] { Work(buffer); });
}

EntryPipeline::~EntryPipeline() {
  stopping_.store(true);
  work_signal_.fetch_add(1);
  work_signal_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void EntryPipeline::Push(Job job) {
  Slot& slot = slots_[pushed_ % slots_.size()];
  slot.job = std::move(job);
  slot.result = {};
  slot.done.store(0, std::memory_order_relaxed);
  queued_.store(++pushed_);
  // Only a sleeping worker needs a call to wake it, and only once an eighth of the window
  // waits: the awake ones find the writes on their own, and the caller wakes the rest before
  // it waits.
  if (sleeping_.load() > 0 && pushed_ - claimed_.load() >= wake_at_) Wake(false);
}

void EntryPipeline::Wake(bool all) {
  work_signal_.fetch_add(1);
  if (all) work_signal_.notify_all();
  else work_signal_.notify_one();
}

bool EntryPipeline::PopOldest(Job& job, Result& result, bool wait) {
  if (popped_ == pushed_) return false;
  Slot& slot = slots_[popped_ % slots_.size()];
  if (slot.done.load(std::memory_order_acquire) == 0) {
    if (!wait) return false;
    // Writes that no worker took yet would wait for this one otherwise.
    if (sleeping_.load() > 0 && claimed_.load() < pushed_) Wake(true);
    // It sleeps until a quarter of the writes under way are finished, or all, so that it is
    // woken once for many results. The mark is set before the last look, which a worker's look
    // at it after its count answers: either this thread sees the count, or the worker sees the
    // mark and wakes it.
    const std::uint64_t step = std::max<std::uint64_t>(1, (pushed_ - popped_) / 4);
    while (slot.done.load() == 0) {
      const std::uint32_t signal = finish_signal_.load();
      const std::uint64_t finished = finished_.load();
      wake_caller_at_.store(std::min(pushed_, finished + step));
      if (slot.done.load() == 0 && finished_.load() < wake_caller_at_.load()) finish_signal_.wait(signal);
    }
    wake_caller_at_.store(0);
  }
  job = std::move(slot.job);
  result = std::move(slot.result);
  ++popped_;
  return true;
}

bool EntryPipeline::Claim(std::uint64_t& first, std::uint64_t& count) {
  for (;;) {
    if (stopping_.load(std::memory_order_relaxed)) return false;
    const std::uint32_t signal = work_signal_.load();
    std::uint64_t claimed = claimed_.load();
    const std::uint64_t queued = queued_.load();
    if (claimed < queued) {
      // A share of what waits for each worker awake, so that every one has some while many wait.
      const std::uint64_t awake = std::max<std::uint64_t>(1, workers_ - sleeping_.load(std::memory_order_relaxed));
      count = std::clamp<std::uint64_t>((queued - claimed) / awake, 1, kMostClaimed);
      if (claimed_.compare_exchange_weak(claimed, claimed + count)) {
        first = claimed;
        return true;
      }
      continue;
    }
    sleeping_.fetch_add(1);
    // A write pushed after the look above either shows now or bumps the signal first.
    if (claimed_.load() == queued_.load() && !stopping_.load()) work_signal_.wait(signal);
    sleeping_.fetch_sub(1);
  }
}

void EntryPipeline::Work(std::span<std::byte> buffer) {
  std::uint64_t first = 0, count = 0;
  while (Claim(first, count)) {
    for (std::uint64_t k = first; k < first + count && !stopping_.load(std::memory_order_relaxed); ++k) {
      Slot& slot = slots_[k % slots_.size()];
      try {
        slot.result.placed = write_(slot.job, buffer);
      } catch (...) {
        slot.result.error = std::current_exception();
      }
      slot.done.store(1);
      const std::uint64_t finished = finished_.fetch_add(1) + 1;
      const std::uint64_t wake_at = wake_caller_at_.load();
      if (wake_at != 0 && finished >= wake_at) {
        finish_signal_.fetch_add(1);
        finish_signal_.notify_one();
      }
    }
  }
}

}  // namespace mv
