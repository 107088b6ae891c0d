// worker_pool.cpp: the pool's threads taking parts of the oldest call first.
#include "core/worker_pool.h"

namespace mv {

WorkerPool::WorkerPool(unsigned threads) {
  threads_.reserve(threads);
  try {
    for (unsigned k = 0; k < threads; ++k) threads_.emplace_back([this] { Work(); });
  } catch (...) {
    // A thread the system would not start: the ones that started end before the error goes on.
    Stop();
    throw;
  }
}

WorkerPool::~WorkerPool() { Stop(); }

void WorkerPool::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_ready_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

bool WorkerPool::Take(Job*& job, std::size_t& part) {
  if (jobs_.empty()) return false;
  job = jobs_.front();
  part = job->taken++;
  if (job->taken == job->parts) jobs_.pop_front();
  return true;
}

void WorkerPool::Run(std::size_t parts, const std::function<void(std::size_t part)>& work) {
  if (parts == 0) return;
  Job mine{work, parts};
  std::unique_lock lock(mutex_);
  jobs_.push_back(&mine);
  if (parts > 1) work_ready_.notify_all();
  // This thread works on its own call's parts only, so that it returns as soon as they are done.
  while (mine.taken < mine.parts) {
    const std::size_t part = mine.taken++;
    if (mine.taken == mine.parts) std::erase(jobs_, &mine);
    lock.unlock();
    work(part);
    lock.lock();
    ++mine.done;
  }
  part_done_.wait(lock, [&mine] { return mine.done == mine.parts; });
}

void WorkerPool::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    Job* job = nullptr;
    std::size_t part = 0;
    work_ready_.wait(lock, [&] { return stopping_ || Take(job, part); });
    if (job == nullptr) return;
    lock.unlock();
    job->work(part);
    lock.lock();
    if (++job->done == job->parts) part_done_.notify_all();
  }
}

}  // namespace mv
