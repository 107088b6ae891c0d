// progress_line.cpp: the bar of mvdat's progress line.
#include "cli/progress_line.h"

#include <algorithm>
#include <cstdio>

namespace mv::cli {

namespace {
constexpr std::uint64_t kBarWidth = 30;
}  // namespace

void ProgressLine::Show(std::uint64_t done, std::uint64_t total, const std::string& figures) {
  const std::uint64_t filled = total == 0 ? kBarWidth : std::min(done, total) * kBarWidth / total;
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.resize(kBarWidth, '.');
  std::fprintf(stderr, "\r[%s] %s", bar.c_str(), figures.c_str());
  std::fflush(stderr);
  open_ = true;
}

void ProgressLine::End() {
  if (open_) std::fputc('\n', stderr);
  open_ = false;
}

}  // namespace mv::cli
