// entry_files.cpp: writing an entry's file and making the folders of its path.
#include "entry_files.h"

#include <algorithm>
#include <memory>

#include "error.h"
#include "messages.h"

namespace mv {

namespace {

// Appends [offset, offset + size) of the archive to file: what the system copies by itself,
// then the rest block by block, where a range past the end is found.
void CopyRange(NewFile& file, ReadableFile& archive, std::uint64_t offset, std::uint64_t size,
               std::span<std::byte> buffer) {
  const std::uint64_t direct = file.CopyFrom(archive, offset, size);
  std::uint64_t position = offset + direct;
  std::uint64_t left = size - direct;
  while (left > 0) {
    std::size_t block = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
    if (archive.ReadAt(position, buffer.first(block)) != block) throw Error(kStreamReadError);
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
      case PathKind::kFile: return false;
      case PathKind::kFolder: return ExtractRange(fs, target.path, archive, entry.offset, entry.size, buffer);
      case PathKind::kMissing: break;
    }
  }
  // Nothing stands at the target, as far as is known: the file is written without a look
  // and a file found there at Commit is the skip. When the copy fails, what stands there
  // decides, as it would have before the copy: a file is the skip, a folder the create
  // error, and only with nothing there does the copy's own error stand.
  try {
    std::unique_ptr<NewFile> file = fs.CreateNewFileCheckedAtCommit(target.path);
    CopyRange(*file, archive, entry.offset, entry.size, buffer);
    return file->Commit();
  } catch (const Error&) {
    const PathKind kind = fs.Probe(target.path);
    if (kind == PathKind::kFile) return false;
    if (kind == PathKind::kFolder) fs.CreateNewFile(target.path);  // throws the create error
    throw;
  }
}

bool FolderExists(FileSystem& fs, std::string_view path) {
  return fs.Probe(std::string(path)) == PathKind::kFolder;
}

namespace {

// MakeFolderPath, noting in created (when given) each level that it made.
bool MakeFolderLevels(FileSystem& fs, std::string_view folder, std::vector<std::string>* created) {
  const PathStyle& style = fs.Style();
  if (folder.empty()) return true;
  if (EndsWithSeparator(folder, style)) folder.remove_suffix(1);
  // A bare drive such as "C:" is left alone; a short relative folder such as "t" is made.
  if (folder.empty() || (style.windows && folder.size() == 2 && folder[1] == ':')) return true;
  if (FolderExists(fs, folder)) return true;
  std::string_view parent = SplitPath(folder, style).folder;
  if (parent.size() == folder.size()) return true;
  if (!MakeFolderLevels(fs, parent, created)) return false;
  std::string level(folder);
  if (!fs.CreateFolder(level)) return false;
  if (created != nullptr) created->push_back(std::move(level));
  return true;
}

}  // namespace

bool MakeFolderPath(FileSystem& fs, std::string_view folder) { return MakeFolderLevels(fs, folder, nullptr); }

FolderState FolderMaker::Make(const std::string& folder) {
  if (auto it = known_.find(folder); it != known_.end()) return it->second;
  if (FolderExists(fs_, folder)) return known_.emplace(folder, FolderState::kFound).first->second;
  const std::size_t before = created_.size();
  const bool made = MakeFolderLevels(fs_, folder, &created_);
  // Every level made here is a folder of this run's own, whichever entry names it next.
  for (std::size_t k = before; k < created_.size(); ++k)
    known_.emplace(created_[k] + fs_.Style().separator, FolderState::kMade);
  if (!made) return FolderState::kFailed;
  known_.emplace(folder, FolderState::kMade);
  return FolderState::kMade;
}

bool ExtractRange(FileSystem& fs, const std::string& target, ReadableFile& archive, std::uint32_t offset,
                  std::uint32_t size, std::span<std::byte> buffer) {
  std::unique_ptr<NewFile> file = fs.CreateNewFile(target);
  CopyRange(*file, archive, offset, size, buffer);
  return file->Commit();
}

}  // namespace mv
