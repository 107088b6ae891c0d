// terminal_view.h: how mvdat shows an unpack: a progress line on a terminal, errors on stderr.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "cli/progress_line.h"
#include "core/unpack.h"

namespace mv::cli {

class TerminalView final : public UnpackView {
 public:
  // progress: draw a progress line on stderr (only when it is a terminal). verbose: a line on
  // stdout for each target, what became of it, or in a dry run what would.
  explicit TerminalView(bool progress, bool verbose = false, bool dry_run = false);

  // The archive that error lines name, as the command line gave it.
  void SetArchive(std::string archive) { archive_ = std::move(archive); }
  // Ends a progress line that was drawn, so that what follows starts on a line of its own.
  void EndLine() { line_.End(); }

  void ShowMessage(std::string_view text, std::string_view title, MessageIcon icon) override;
  void ShowNotice(std::string_view text) override;
  bool ShouldRefresh() override;
  void ShowProgress(std::uint32_t entry, std::uint32_t count, const UnpackSummary& done) override;
  // Once Ctrl-C or SIGTERM came (StopOnInterrupt).
  bool StopRequested() override;
  void ShowOutcome(const std::string& target, EntryOutcome outcome) override;

 private:
  using Clock = std::chrono::steady_clock;
  bool progress_;
  std::string archive_;
  bool verbose_;
  bool dry_run_;
  ProgressLine line_;
  Clock::time_point start_ = Clock::now();
};

}  // namespace mv::cli
