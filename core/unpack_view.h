// unpack_view.h: what an unpack counts and shows, and how it treats the targets: the types
// that the unpack loop and its writers share with the views that drive them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/archive.h"
#include "core/entry_files.h"

namespace mv {

enum class MessageIcon { kInformation, kError };

struct UnpackSummary {
  std::uint64_t listed = 0;
  std::uint64_t written = 0;      // new files
  std::uint64_t replaced = 0;     // files that replaced one at the target (WritePolicy::replace_existing)
  std::uint64_t skipped = 0;      // a file already stood at the target before the run
  std::uint64_t shared_name = 0;  // not written: an earlier entry of the run had its Name
  std::uint64_t bytes_written = 0;
  std::string output_root;  // where the entries go, set once the archive's header is read
};

// How a run treats the targets. By default a file that stands at a target is left as it is.
struct WritePolicy {
  // Replace a file (or a symbolic link, never followed) that stands at a target, each in one
  // step: the old file stays whole until the new one is complete. Entries are then written
  // one at a time in table order, and an entry whose target an earlier entry of the run took
  // is still skipped. A failure undoes nothing: the files it replaced are gone.
  bool replace_existing = false;
  // Only say what would become of each entry, by what stands at its target now; nothing is
  // made, folders included. Failures that writing would meet are not foreseen, but for a
  // folder that stands at a target.
  bool dry_run = false;
};

// What the command shows while it runs: the window implements it with its caption, status
// bar and list; the command line with a progress line and its summary. Only the messages
// must be shown; a view that has no caption, rows or events leaves those calls as they are.
class UnpackView {
 public:
  virtual ~UnpackView() = default;
  virtual void ShowMessage(std::string_view text, std::string_view title, MessageIcon icon) = 0;
  virtual void SetCaption(const std::string& /*caption*/) {}
  // The name of the entry being unpacked; empty when none is.
  virtual void SetCurrentName(const std::string& /*name*/) {}
  virtual void ClearRows() {}
  virtual void AppendRow(const ArchiveEntry& /*entry*/, const std::string& /*name*/) {}
  virtual void ProcessEvents() {}
  // A cheap hint, asked once per entry: true when the screen is due for an update. The
  // caption and current name are redrawn, and events processed, only then (and always for
  // the last entry and an entry that fails).
  virtual bool ShouldRefresh() { return false; }
  // A passing note, such as that the run waits for another one.
  virtual void ShowNotice(std::string_view /*text*/) {}
  // Progress in numbers, for views that draw a bar; called along with the caption.
  virtual void ShowProgress(std::uint32_t /*entry*/, std::uint32_t /*count*/, const UnpackSummary& /*done*/) {}
  // Asked before each entry: true ends the unpack there, once the entries under way are done.
  virtual bool StopRequested() { return false; }
  // Asked again and again while the run waits for another run to let go of the output folder:
  // true ends the unpack there, with nothing written, as a stop before its first entry.
  virtual bool StopWaiting() { return StopRequested(); }
  // What became of an entry's target, in table order, after its row.
  virtual void ShowOutcome(const std::string& /*target*/, EntryOutcome /*outcome*/) {}
};

}  // namespace mv
