// terminal_view.cpp: the progress line and messages of mvdat unpack.
#include "cli/terminal_view.h"

#include <string>

#include "cli/commands.h"
#include "core/messages.h"
#include "platform/system.h"

namespace mv::cli {

// Shows an unpack run in the terminal, with progress and errors on standard error and the outcome
// of each entry, if verbose, on standard output. Errors and notices end the progress line first,
// and the next ShowProgress starts a new one.
TerminalView::TerminalView(bool progress, bool verbose, bool dry_run)
    : progress_(progress), verbose_(verbose), dry_run_(dry_run) {}

void TerminalView::ShowMessage(std::string_view text, std::string_view, MessageIcon icon) {
  if (icon != MessageIcon::kError) return;
  line_.End();
  std::fprintf(stderr, "%s\n", ArchiveErrorLine(archive_, text).c_str());
}

void TerminalView::ShowNotice(std::string_view text) {
  line_.End();
  ShowDiagnostic(text);
}

// Due notes the time whenever it says true, so a second call right after gives false: ask once for
// each drawing.
bool TerminalView::ShouldRefresh() { return progress_ && line_.Due(); }

void TerminalView::ShowProgress(std::uint32_t entry, std::uint32_t count, const UnpackSummary& done) {
  if (!progress_) return;
  const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
  line_.Show(entry, count, UnpackProgressText(entry, count, done.bytes_written, seconds));
}

bool TerminalView::StopRequested() { return StopSignal() != 0; }

void TerminalView::ShowOutcome(const std::string& target, EntryOutcome outcome) {
  if (!verbose_) return;
  WriteStandardOutput(EntryOutcomeText(target, outcome, dry_run_) + '\n');
}

}  // namespace mv::cli
