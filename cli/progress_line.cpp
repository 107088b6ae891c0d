// progress_line.cpp: the bar of mvdat's progress line, fitted to the terminal.
#include "cli/progress_line.h"

#include <algorithm>
#include <cstdio>

#include "core/messages.h"
#include "platform/system.h"

namespace mv::cli {

namespace {
// Fits a bar and figures to the terminal's width and redraws them in place on standard error. Show
// takes the width anew at each call and remembers the length drawn, which the next call needs to
// blank leftovers. Due limits how often a line is drawn, and the repack callbacks ask it except
// for their last step.
constexpr std::size_t kWidestBar = 30;
constexpr std::size_t kNarrowestBar = 10;
constexpr unsigned kColumnsUnknown = 80;
constexpr auto kRefreshInterval = std::chrono::milliseconds(100);
}  // namespace

bool ProgressLineWanted() { return StandardErrorIsTerminal() && EnvironmentValue("TERM") != "dumb"; }

std::string ProgressLineText(std::uint64_t done, std::uint64_t total, std::string_view figures,
                             std::optional<unsigned> columns) {
  // At least 1 is taken, since a width of 0 minus 1 would wrap round to a huge unsigned number.
  const std::size_t room = std::max(columns.value_or(kColumnsUnknown), 1u) - 1;
  // For figures that are empty or all spaces, find_last_not_of gives npos, and npos + 1 is 0:
  // nothing is left.
  figures = figures.substr(0, figures.find_last_not_of(' ') + 1);
  // "[", the bar, "] ", the figures.
  const std::size_t bar = room > figures.size() + 3 ? std::min(kWidestBar, room - figures.size() - 3) : 0;
  if (bar < kNarrowestBar) return std::string(figures.substr(0, room));
  // Rounded down, so that the bar is full only at the end: 1 of 4 on a bar of 30 fills 7 places.
  // The min keeps a done beyond total inside the bar.
  const std::uint64_t filled = total == 0 ? bar : std::min(done, total) * bar / total;
  std::string line = "[" + std::string(static_cast<std::size_t>(filled), '#');
  line.resize(1 + bar, '.');
  return line + "] " + std::string(figures);
}

void ProgressLine::Show(std::uint64_t done, std::uint64_t total, const std::string& figures) {
  std::string line = ProgressLineText(done, total, figures, StandardErrorColumns());
  const std::size_t length = line.size();
  // A line of 50 after one of 60 gets 10 spaces, which overwrite the old end.
  if (length < shown_) line.append(shown_ - length, ' ');
  std::fprintf(stderr, "\r%s", line.c_str());
  std::fflush(stderr);
  open_ = true;
  shown_ = length;
}

bool ProgressLine::Due() {
  const Clock::time_point now = Clock::now();
  if (now - last_due_ < kRefreshInterval) return false;
  last_due_ = now;
  return true;
}

RepackProgress RepackProgressLine::Callbacks() {
  if (!wanted_) return {};
  // The last of each is drawn whenever it comes, so the line ends full.
  auto compared = [this](std::uint64_t entries, std::uint64_t count) {
    if (entries == count || line_.Due()) line_.Show(entries, count, RepackComparingText(entries, count));
  };
  auto written = [this](std::uint64_t bytes, std::uint64_t total) {
    if (bytes != total && !line_.Due()) return;
    const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    line_.Show(bytes, total, RepackWritingText(bytes, total, seconds));
  };
  return {compared, written};
}

void ProgressLine::End() {
  if (open_) std::fputc('\n', stderr);
  open_ = false;
  shown_ = 0;
}

}  // namespace mv::cli
