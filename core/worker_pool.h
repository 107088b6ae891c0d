// worker_pool.h: threads kept for work split into parts, each call waiting for its own parts.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace mv {

// Threads that wait for work, so that a call split into parts costs no thread started.
// Several threads may call Run at once; their parts are taken in the order the calls came.
class WorkerPool {
 public:
  // threads beside the callers' own; with none, Run does every part on its caller's thread.
  explicit WorkerPool(unsigned threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  unsigned threads() const { return static_cast<unsigned>(threads_.size()); }

  // Calls work(part) once for each part in [0, parts), on the pool's threads and this one, and
  // returns when every call has returned. work must not throw.
  void Run(std::size_t parts, const std::function<void(std::size_t part)>& work);

 private:
  struct Job {
    const std::function<void(std::size_t)>& work;
    std::size_t parts;
    std::size_t taken = 0;
    std::size_t done = 0;
  };
  // Takes the next part of the oldest job with parts left, with the lock held; false when none is left.
  bool Take(Job*& job, std::size_t& part);
  void Work();
  // Ends the threads once the calls under way are done.
  void Stop();

  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable part_done_;
  std::deque<Job*> jobs_;  // those with parts not yet taken, oldest first
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace mv
