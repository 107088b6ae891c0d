// progress_line.h: mvdat's one progress line on standard error, a bar and figures redrawn in place.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/repack.h"

namespace mv::cli {

// Whether a progress line is worth drawing: standard error is a terminal, and one that can go
// back to the start of a line (not TERM=dumb, as editors' shells are).
bool ProgressLineWanted();

// "[####......] FIGURES" within columns: done of total filled (a full bar when total is 0), the
// bar narrower where the terminal is narrow and left out below ten places, the figures cut last.
// Nothing is written into the last column, where a terminal would wrap. Without a width, 80.
std::string ProgressLineText(std::uint64_t done, std::uint64_t total, std::string_view figures,
                             std::optional<unsigned> columns);

class ProgressLine {
 public:
  ProgressLine() = default;
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  ~ProgressLine() { End(); }

  // Draws ProgressLineText over the line drawn before, at the terminal's width now.
  void Show(std::uint64_t done, std::uint64_t total, const std::string& figures);

  // True at most every tenth of a second: when a line drawn now is worth its cost.
  bool Due();

  // Ends a line that was drawn, so that what is printed next starts on a line of its own.
  void End();

 private:
  using Clock = std::chrono::steady_clock;
  bool open_ = false;
  std::size_t shown_ = 0;  // the length of the line drawn last, blanked by a shorter one
  Clock::time_point last_due_ = Clock::now();
};

// The progress of repack and create on a progress line: the entries compared, then the bytes
// written, each at most every tenth of a second; nothing where no line is wanted.
class RepackProgressLine {
 public:
  RepackProgressLine() : wanted_(ProgressLineWanted()) {}
  // The callbacks that draw it, for as long as this lives.
  RepackProgress Callbacks();
  // Ends the line, so that the warnings and the summary start on lines of their own.
  void End() { line_.End(); }

 private:
  using Clock = std::chrono::steady_clock;
  bool wanted_;
  ProgressLine line_;
  Clock::time_point start_ = Clock::now();
};

}  // namespace mv::cli
