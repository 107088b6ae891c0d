// entry_pipeline.cpp: the worker threads of the entry pipeline.
#include "core/entry_pipeline.h"

namespace mv {

EntryPipeline::EntryPipeline(unsigned threads, std::size_t window, std::size_t buffer_size)
    : window_(window), buffers_(threads, std::vector<std::byte>(buffer_size)) {
  for (auto& buffer : buffers_) threads_.emplace_back([this, &buffer] { Work(buffer); });
}

EntryPipeline::~EntryPipeline() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_ready_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void EntryPipeline::Push(Write write) {
  {
    std::lock_guard lock(mutex_);
    slots_.push_back(Slot{std::move(write), false, {}});
  }
  ++queued_;
  work_ready_.notify_one();
}

bool EntryPipeline::PopOldest(Result& result, bool wait) {
  if (queued_ == 0) return false;
  std::unique_lock lock(mutex_);
  if (wait) work_done_.wait(lock, [this] { return slots_.front().done; });
  if (!slots_.front().done) return false;
  result = std::move(slots_.front().result);
  slots_.pop_front();
  --started_;
  --queued_;
  return true;
}

void EntryPipeline::Work(std::span<std::byte> buffer) {
  std::unique_lock lock(mutex_);
  for (;;) {
    work_ready_.wait(lock, [this] { return stopping_ || started_ < slots_.size(); });
    if (stopping_) return;
    Slot& slot = slots_[started_++];
    lock.unlock();
    Result result;
    try {
      result.placed = slot.write(buffer);
    } catch (...) {
      result.error = std::current_exception();
    }
    lock.lock();
    slot.result = std::move(result);
    slot.done = true;
    work_done_.notify_one();
  }
}

}  // namespace mv
