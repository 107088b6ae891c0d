// messages_test.cpp: the figures of mvdat unpack's progress line, and sizes as people read them.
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

// As GNU numfmt --to=iec gives them (and ls -h): rounded up, one decimal below ten. The sizes
// of entries stop below 4 GiB (mvdat list --long shows those); the totals of an archive go past.
TEST(Messages, HumanSizesRoundUpInUnitsOf1024UpToPebibytes) {
  struct Case {
    std::uint64_t bytes;
    const char* text;
  };
  const Case cases[] = {
      {0, "0"},
      {1023, "1023"},
      {1024, "1.0K"},
      {1025, "1.1K"},
      {10239, "10K"},
      {1048575, "1.0M"},
      {4294967295, "4.0G"},
      {4294967296ull * 3 + 1, "13G"},
      {1099511627776ull * 1023, "1023T"},
      {1099511627776ull * 1024 - 1, "1.0P"},
      {1125899906842624ull * 1500, "1500P"},  // no unit past P
  };
  for (const Case& c : cases) EXPECT_EQ(HumanSize(c.bytes), c.text) << c.bytes;
}

}  // namespace
}  // namespace mv
