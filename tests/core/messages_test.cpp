// messages_test.cpp: the figures of mvdat unpack's progress line.
#include <gtest/gtest.h>

#include "core/messages.h"

namespace mv {
namespace {

TEST(Messages, UnpackProgressFiguresGiveMebibytesAndTheirRate) {
  struct Case {
    std::uint32_t entry, count;
    std::uint64_t bytes;
    double seconds;
    const char* text;
  };
  const Case cases[] = {
      {3, 10, 3 << 19, 0.5, "3/10 entries  1.5 MiB  3.0 MiB/s "},
      {0, 1048575, 0, 0.0, "0/1048575 entries  0.0 MiB  0.0 MiB/s "},  // no time yet: no rate
      {7, 7, 5ull << 32, 4.0, "7/7 entries  20480.0 MiB  5120.0 MiB/s "},  // past 4 GiB
  };
  for (const Case& c : cases)
    EXPECT_EQ(UnpackProgressText(c.entry, c.count, c.bytes, c.seconds), c.text) << c.text;
}

}  // namespace
}  // namespace mv
