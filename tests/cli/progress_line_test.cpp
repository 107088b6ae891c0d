// progress_line_test.cpp: mvdat's progress line fitted to the terminal: the bar narrows, then
// goes, then the figures are cut; nothing reaches the last column.
#include "cli/progress_line.h"

#include <gtest/gtest.h>

namespace mv::cli {
namespace {

struct Case {
  std::uint64_t done, total;
  const char* figures;
  std::optional<unsigned> columns;
  const char* line;
};

TEST(ProgressLine, FitsTheTerminal) {
  const std::string bar30 = std::string(15, '#') + std::string(15, '.');
  const Case cases[] = {
      {1, 2, "1/2 entries ", 80, nullptr},  // the widest bar, the figures' trailing blank dropped
      {1, 2, "1/2 entries", std::nullopt, nullptr},                   // a width unknown counts as 80
      {1, 2, "12345678901234567890", 40, "[########........] 12345678901234567890"},  // 16 places
      {1, 4, "12345678901234567890123456", 40, "[##........] 12345678901234567890123456"},  // the narrowest, 10
      {1, 4, "123456789012345678901234567", 40, "123456789012345678901234567"},             // no bar below 10
      {1, 4, "1234567890123456789012345678901234567890abc", 40, "123456789012345678901234567890123456789"},
      {0, 0, "empty", 80, nullptr},  // nothing to do: a full bar
      {9, 4, "past", 80, nullptr},    // more than the total: full
      {1, 2, "x", 1, ""},
      {1, 2, "x", 0, ""},
  };
  for (const Case& c : cases) {
    std::string want = c.line ? c.line : "";
    if (!c.line) {
      const std::string fill = c.total == 0 || c.done >= c.total ? std::string(30, '#') : bar30;
      want = "[" + fill + "] " + std::string(c.figures).substr(0, std::string(c.figures).find_last_not_of(' ') + 1);
    }
    const std::string line = ProgressLineText(c.done, c.total, c.figures, c.columns);
    EXPECT_EQ(line, want) << c.figures << " in " << c.columns.value_or(0);
    EXPECT_LT(line.size(), std::max(c.columns.value_or(80), 1u)) << c.figures;
  }
}

}  // namespace
}  // namespace mv::cli
