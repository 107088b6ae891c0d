// Tests of CountedKeys: the multiset of wait keys that the writers of a run share.
#include <gtest/gtest.h>

#include "core/counted_keys.h"

#include <cstdint>
#include <map>
#include <random>
#include <vector>

namespace mv {
namespace {

// Removal moves the keys after a freed slot back towards their homes; in a table this small
// every look crosses others, so a key left unreachable by a removal shows at once.
TEST(CountedKeys, AgreesWithAMultisetThroughAddsAndRemovals) {
  constexpr std::size_t kMost = 12;
  CountedKeys keys(kMost);
  std::map<std::uint64_t, std::size_t> model;
  std::size_t held = 0;
  std::mt19937_64 random(7);
  const std::vector<std::uint64_t> pool = {1, 2, 3, 17, 33, 0x8000000000000000ull, 0xFFFFFFFFFFFFFFFFull,
                                           0x9E3779B97F4A7C15ull, 42, 1ull << 40, 5, 6, 7, 8, 9, 10};
  for (int step = 0; step < 20000; ++step) {
    const std::uint64_t key = pool[random() % pool.size()];
    const bool add = held == 0 || (held < kMost && random() % 2 == 0);
    if (add) {
      keys.Add(key);
      ++model[key];
      ++held;
    } else {
      // One of the keys held, picked at random.
      auto it = model.begin();
      std::advance(it, static_cast<long>(random() % model.size()));
      keys.Remove(it->first);
      if (--it->second == 0) model.erase(it);
      --held;
    }
    ASSERT_EQ(keys.Empty(), held == 0) << "step " << step;
    for (std::uint64_t probe : pool) ASSERT_EQ(keys.Contains(probe), model.contains(probe)) << "step " << step;
  }
}

TEST(CountedKeys, AKeyAddedTwiceStaysUntilRemovedTwice) {
  CountedKeys keys(4);
  EXPECT_TRUE(keys.Empty());
  keys.Add(99);
  keys.Add(99);
  keys.Add(100);
  keys.Remove(99);
  EXPECT_TRUE(keys.Contains(99));
  keys.Remove(99);
  EXPECT_FALSE(keys.Contains(99));
  EXPECT_TRUE(keys.Contains(100));
  keys.Remove(100);
  EXPECT_TRUE(keys.Empty());
}

}  // namespace
}  // namespace mv
