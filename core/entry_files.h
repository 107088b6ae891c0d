// entry_files.h: the file operations of the unpack: an entry's file written without ever
// standing half-written under its name, and the folders it goes into.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "core/archive.h"
#include "core/file_system.h"
#include "core/paths.h"

namespace mv {

inline constexpr std::size_t kCopyBufferSize = 61440;

// Writes the range [offset, offset + size) of the archive as a new file at target, through
// buffer. True when the file was placed, false when a file already stood at target. On any
// error nothing is left under target.
bool ExtractRange(FileSystem& fs, const std::string& target, ReadableFile& archive, std::uint32_t offset,
                  std::uint32_t size, std::span<std::byte> buffer);

// What became of one entry's target (or, in a dry run, would): kSkipped for a file that
// stood there before the run, kSharedName when an earlier entry of the run had its target.
enum class EntryOutcome { kWritten, kReplaced, kSkipped, kSharedName };

// The line of unpack -v for what became of the target path (or would, in a dry run).
std::string EntryOutcomeText(std::string_view path, EntryOutcome outcome, bool dry_run);

// Writes one entry at its target in one step, replacing a file that stands there: kWritten or
// kReplaced. Until the new file is complete the target is untouched.
EntryOutcome ReplaceEntry(FileSystem& fs, const Target& target, ReadableFile& archive, const ArchiveEntry& entry,
                          std::span<std::byte> buffer);

// What writing the entry would do, by what stands at its target now; throws the create error
// for a folder there, as writing would.
EntryOutcome PlanEntry(FileSystem& fs, const Target& target, bool replace_existing);

enum class FolderState { kFailed, kFound, kMade };

// Writes one entry unless a file already stands at its target: true when it placed the
// file. look_first: ask what stands at the target before anything is read, as anywhere a file
// or folder may stand there. Without it the file is written at once, a file found at its
// place by Commit is the skip and a folder the create error, and a copy that fails is the
// entry's error: the caller passes false only where it knows that nothing stands at the
// target (EntryWriter: in a folder the run made, at a target it has not used), so both ways
// give the same result. Safe from several threads at once where
// the file system is (FileSystem::EntryWriters).
bool WriteEntry(FileSystem& fs, bool look_first, const Target& target, ReadableFile& archive,
                const ArchiveEntry& entry, std::span<std::byte> buffer);

// Makes the folders below a run's output folder, one level after another from the root
// down (a loop: no depth exhausts the stack), and remembers what it made or found, so that
// the entries of one folder cost one walk of its levels. kMade: this run's own CreateFolder
// made the folder, so nothing stands in it but what the run itself put there.
class FolderMaker {
 public:
  // root: the output folder, ending in a separator; root_made: whether this run made it.
  FolderMaker(FileSystem& fs, std::string root, bool root_made);

  // folder: root followed by levels, each ending in a separator.
  FolderState Make(const std::string& folder);

  // What Make gave for folder before, if it made or found it: nothing is asked of the system.
  std::optional<FolderState> Known(const std::string& folder) const;

  // The system's reason why the last Make that gave kFailed could not make a level.
  const std::error_code& Failure() const { return failure_; }

  // Every folder level this run created, outermost first, in the order of creation.
  const std::vector<std::string>& Created() const { return created_; }

 private:
  FileSystem& fs_;
  const std::size_t root_size_;
  const FolderState root_state_;
  std::unordered_map<std::string, FolderState> known_;
  std::vector<std::string> created_;
  std::error_code failure_;
};

}  // namespace mv
