// unpack.h: the unpack command, one loop over an archive that both the window and mvdat drive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "archive.h"
#include "file_system.h"
#include "name_base.h"

namespace mv {

inline constexpr std::size_t kCopyBufferSize = 61440;

enum class MessageIcon { kInformation, kError };

struct UnpackSummary {
  std::uint64_t listed = 0;
  std::uint64_t written = 0;
  std::uint64_t skipped = 0;  // a file already stood at the target
  std::uint64_t bytes_written = 0;
};

// What the command shows while it runs: the window implements it with its caption, status
// bar and list; the command line with a progress line and its summary.
class UnpackView {
 public:
  virtual ~UnpackView() = default;
  virtual void SetCaption(const std::string& caption) = 0;
  // The name of the entry being unpacked; empty when none is.
  virtual void SetCurrentName(const std::string& name) = 0;
  virtual void ClearRows() = 0;
  virtual void AppendRow(const ArchiveEntry& entry, const std::string& name) = 0;
  virtual void ShowMessage(std::string_view text, std::string_view title, MessageIcon icon) = 0;
  virtual void ProcessEvents() = 0;
  // A cheap hint, asked once per entry: true when the screen is due for an update. The
  // caption and current name are redrawn, and events processed, only then (and always for
  // the last entry and an entry that fails).
  virtual bool ShouldRefresh() = 0;
  // Progress in numbers, for views that draw a bar; called along with the caption.
  virtual void ShowProgress(std::uint32_t /*entry*/, std::uint32_t /*count*/, const UnpackSummary& /*done*/) {}
};

struct UnpackRequest {
  std::string archive_path;
  // The folder to unpack into; empty for the one named after the archive, beside it.
  std::string output_root;
  // When set, only entries whose Name it accepts are listed and written.
  std::function<bool(std::string_view name)> include;
  // How many entries are written at once; 0 for what the file system suits. The results
  // are those of writing them one after another, whatever the number.
  unsigned writers = 0;
};

// Lists every entry of the archive and writes it under OutputRoot unless a file already
// stands there. An invalid or cut-short archive is reported through the view and writes
// nothing; any other failure leaves as Error after the failing entry's row is shown.
ArchiveStatus RunUnpack(const UnpackRequest& request, const NameBase& names, FileSystem& fs, UnpackView& view,
                        UnpackSummary& summary);

// Calls each(entry, name) for every entry in table order without writing anything; an
// invalid or cut-short archive gives kInvalid before the first call.
ArchiveStatus ListArchive(const std::string& archive_path, const NameBase& names, FileSystem& fs,
                          const std::function<void(const ArchiveEntry&, const std::string&)>& each);

// Writes the range [offset, offset + size) of the archive as a new file at target, through
// buffer. True when the file was placed, false when a file already stood at target. On any
// error nothing is left under target.
bool ExtractRange(FileSystem& fs, const std::string& target, ArchiveFile& archive, std::uint32_t offset,
                  std::uint32_t size, std::span<std::byte> buffer);

enum class FolderState { kFailed, kFound, kMade };

// Writes one entry unless a file already stands at its target: true when it placed the
// file. look_first: ask what stands at the target before anything is read, the cheaper way
// where a file is likely to stand there (a folder that stood before the run, a repeated
// Name); otherwise the file is written and a file found at its place is the skip. Both ways
// give the same result. Safe from several threads at once where the file system is
// (FileSystem::EntryWriters).
bool WriteEntry(FileSystem& fs, bool look_first, const Target& target, ArchiveFile& archive,
                const ArchiveEntry& entry, std::span<std::byte> buffer);

// True when path names an existing folder.
bool FolderExists(FileSystem& fs, std::string_view path);

// Creates folder and every missing folder above it, outermost first. True when nothing
// had to be made or every creation succeeded. Never throws.
bool MakeFolderPath(FileSystem& fs, std::string_view folder);

// MakeFolderPath that remembers the folders it made or found during one run, so that the
// entries of one folder cost one walk of its levels. kMade: this run made the folder, so
// nothing stands in it but what the run itself put there.
class FolderMaker {
 public:
  explicit FolderMaker(FileSystem& fs) : fs_(fs) {}
  FolderState Make(const std::string& folder);

  // Every folder level this run created, outermost first, in the order of creation.
  const std::vector<std::string>& Created() const { return created_; }

 private:
  FileSystem& fs_;
  std::unordered_map<std::string, FolderState> known_;
  std::vector<std::string> created_;
};

}  // namespace mv
