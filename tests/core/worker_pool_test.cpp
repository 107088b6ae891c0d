// worker_pool_test.cpp: every part of every call run once, and each call back when its own parts are done.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/worker_pool.h"

namespace mv {
namespace {

TEST(WorkerPool, RunsEveryPartOnceAndReturnsWhenTheyAreDone) {
  for (unsigned threads : {0u, 1u, 3u}) {
    SCOPED_TRACE(threads);
    WorkerPool pool(threads);
    for (std::size_t parts : {0u, 1u, 2u, 100u}) {
      std::vector<std::atomic<int>> runs(parts);
      pool.Run(parts, [&](std::size_t part) { ++runs[part]; });
      for (std::size_t part = 0; part < parts; ++part) EXPECT_EQ(runs[part], 1) << part << " of " << parts;
    }
  }
}

// Callers on several threads at once: each gets its own parts, all of them, before it returns.
TEST(WorkerPool, CallsFromSeveralThreadsAtOnceEachGetTheirOwnParts) {
  WorkerPool pool(2);
  constexpr int kCallers = 6;
  constexpr std::size_t kParts = 500;
  std::vector<std::vector<std::atomic<int>>> runs(kCallers);
  for (auto& r : runs) r = std::vector<std::atomic<int>>(kParts);
  std::vector<int> complete(kCallers, 0);
  {
    std::vector<std::jthread> callers;
    for (int c = 0; c < kCallers; ++c) {
      callers.emplace_back([&, c] {
        for (int round = 0; round < 20; ++round) pool.Run(kParts, [&](std::size_t part) { ++runs[c][part]; });
        // Every part of every round has run by now, none of another caller's counted here.
        complete[c] = 1;
        for (std::size_t part = 0; part < kParts; ++part)
          if (runs[c][part] != 20) complete[c] = 0;
      });
    }
  }
  for (int c = 0; c < kCallers; ++c) EXPECT_EQ(complete[c], 1) << c;
}

}  // namespace
}  // namespace mv
