// progress_line.h: mvdat's one progress line on standard error, a bar and figures redrawn in place.
#pragma once

#include <cstdint>
#include <string>

namespace mv::cli {

class ProgressLine {
 public:
  ProgressLine() = default;
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  ~ProgressLine() { End(); }

  // Draws "[####......] FIGURES" over the line drawn before: done of total filled, a full
  // bar when total is 0.
  void Show(std::uint64_t done, std::uint64_t total, const std::string& figures);

  // Ends a line that was drawn, so that what is printed next starts on a line of its own.
  void End();

 private:
  bool open_ = false;
};

}  // namespace mv::cli
