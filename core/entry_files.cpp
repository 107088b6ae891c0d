// entry_files.cpp: writing an entry's file and making the folders of its path.
#include "core/entry_files.h"

#include <algorithm>
#include <memory>

#include "core/error.h"
#include "core/messages.h"

namespace mv {

namespace {

// Appends [offset, offset + size) of the archive to file: what the system copies by itself,
// then the rest block by block, where a range past the end is found.
void CopyRange(NewFile& file, ReadableFile& archive, std::uint64_t offset, std::uint64_t size,
               std::span<std::byte> buffer) {
  // The system may copy all of the range, a part or nothing; the loop goes on from the first byte
  // it left.
  const std::uint64_t direct = file.CopyFrom(archive, offset, size);
  std::uint64_t position = offset + direct;
  std::uint64_t left = size - direct;
  while (left > 0) {
    // The buffer must not be empty, or left would never shrink. With 150,000 bytes left and a
    // buffer of 61,440, the blocks are 61,440, 61,440 and 27,120.
    std::size_t block = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
    if (archive.ReadAt(position, buffer.first(block)) != block) throw StreamReadError();
    file.Write(buffer.first(block));
    position += block;
    left -= block;
  }
}

}  // namespace

bool WriteEntry(FileSystem& fs, bool look_first, const Target& target, ReadableFile& archive,
                const ArchiveEntry& entry, std::span<std::byte> buffer) {
  if (look_first) {
    switch (fs.Probe(target.path)) {
      case PathKind::kFile:
      case PathKind::kLink:     // stands there: nothing is written through it
      case PathKind::kSpecial: return false;
      // CreateNewFile inside ExtractRange is what raises the create error for the folder, before
      // any byte is copied.
      case PathKind::kFolder: return ExtractRange(fs, target.path, archive, entry.offset, entry.size, buffer);
      case PathKind::kMissing: break;
    }
  }
  // Nothing stands at the target, as the caller knows: the file is written without a look,
  // a file found there at Commit is the skip, and a folder the create error.
  if (entry.size == 0) return fs.CreateEmptyFile(target.path);
  std::unique_ptr<NewFile> file = fs.CreateNewFileCheckedAtCommit(target.path);
  CopyRange(*file, archive, entry.offset, entry.size, buffer);
  // False here means that a file turned up at the target after all, which the caller sees as the
  // same skip that the look gives.
  return file->Commit();
}

std::string EntryOutcomeText(std::string_view path, EntryOutcome outcome, bool dry_run) {
  switch (outcome) {
    case EntryOutcome::kWritten: return UnpackWrittenText(path, dry_run);
    case EntryOutcome::kReplaced: return UnpackReplacedText(path, dry_run);
    case EntryOutcome::kSkipped: return UnpackSkippedText(path, dry_run, false);
    case EntryOutcome::kSharedName: break;
  }
  return UnpackSkippedText(path, dry_run, true);
}

EntryOutcome ReplaceEntry(FileSystem& fs, const Target& target, ReadableFile& archive, const ArchiveEntry& entry,
                          std::span<std::byte> buffer) {
  const bool existed = fs.Probe(target.path) == PathKind::kFile;
  std::unique_ptr<NewFile> file = fs.CreateOverwrite(target.path);
  // The copy comes before Commit, so a range past the end of the archive throws while the old file
  // still stands.
  CopyRange(*file, archive, entry.offset, entry.size, buffer);
  file->Commit();
  return existed ? EntryOutcome::kReplaced : EntryOutcome::kWritten;
}

// Only the target is looked at: no entry is passed in, so a range that the archive does not hold
// goes unnoticed here.
EntryOutcome PlanEntry(FileSystem& fs, const Target& target, bool replace_existing) {
  switch (fs.Probe(target.path)) {
    case PathKind::kFile:
    case PathKind::kLink:
    case PathKind::kSpecial: return replace_existing ? EntryOutcome::kReplaced : EntryOutcome::kSkipped;
    case PathKind::kFolder: fs.CreateNewFile(target.path); break;  // throws the create error, makes nothing
    case PathKind::kMissing: break;
  }
  return EntryOutcome::kWritten;
}

FolderMaker::FolderMaker(FileSystem& fs, std::string root, bool root_made)
    : fs_(fs), root_size_(root.size()), root_state_(root_made ? FolderState::kMade : FolderState::kFound) {
  // The root is known from the start, so Make(root) returns its state without a system call. Its
  // size was taken in the initializer list, before this move empties the string.
  known_.emplace(std::move(root), root_state_);
}

std::optional<FolderState> FolderMaker::Known(const std::string& folder) const {
  // A kFailed is never found here, as Make stores a level only once it stands; a folder that
  // failed is tried again at the next Make.
  if (auto it = known_.find(folder); it != known_.end()) return it->second;
  return std::nullopt;
}

FolderState FolderMaker::Make(const std::string& folder) {
  if (std::optional<FolderState> known = Known(folder)) return *known;
  const char separator = fs_.Style().separator;
  FolderState state = root_state_;
  // Each pass takes the path up to the next separator. With root "out/" and folder "out/a/b/", at
  // starts at 4 and the levels are "out/a/" and then "out/a/b/".
  for (std::size_t at = root_size_; at < folder.size();) {
    std::size_t end = folder.find(separator, at);
    if (end == std::string::npos) end = folder.size() - 1;
    std::string level = folder.substr(0, end + 1);
    at = end + 1;
    if (auto it = known_.find(level); it != known_.end()) {
      state = it->second;
      continue;
    }
    const FolderOutcome outcome = fs_.CreateFolder(level);
    if (outcome.kind == FolderOutcome::kFailed) {
      // Levels made before the failing one stay in known_ and created_, so Created() still lists
      // them after a failure.
      failure_ = outcome.error;
      return FolderState::kFailed;
    }
    // Each level overwrites state, so the result tells of the innermost folder: "out/a/" found and
    // "out/a/b/" made gives kMade.
    state = outcome.kind == FolderOutcome::kMade ? FolderState::kMade : FolderState::kFound;
    // Created() gives paths without the final separator, while the keys of known_ keep it. This
    // must come before level is moved from below.
    if (state == FolderState::kMade) created_.push_back(level.substr(0, level.size() - 1));
    known_.emplace(std::move(level), state);
  }
  return state;
}

bool ExtractRange(FileSystem& fs, const std::string& target, ReadableFile& archive, std::uint32_t offset,
                  std::uint32_t size, std::span<std::byte> buffer) {
  std::unique_ptr<NewFile> file = fs.CreateNewFile(target);
  CopyRange(*file, archive, offset, size, buffer);
  return file->Commit();
}

}  // namespace mv
