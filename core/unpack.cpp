// unpack.cpp: the unpack command and its file operations.
#include "unpack.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <vector>

#include "error.h"
#include "messages.h"
#include "paths.h"

namespace mv {

namespace {

std::string ProgressCaption(const std::string& base, std::uint32_t i, std::uint32_t n) {
  return base + " [" + std::to_string(i) + "/" + std::to_string(n) + "]";
}

bool IsFolderEnd(char c, const PathStyle& style) {
  return style.windows ? (c == '\\' || c == '/' || c == ':') : c == '/';
}

// Writes one entry unless a file already stands at its target; a folder there, or any
// failure, leaves as the create, read or write error.
void WriteEntry(FileSystem& fs, FolderMaker& folders, const Target& target, ArchiveFile& archive,
                const ArchiveEntry& entry, std::span<std::byte> buffer, UnpackSummary& summary) {
  // A folder that cannot be made shows up as a file that cannot be created.
  folders.Make(target.folder);
  if (fs.Probe(target.path) == PathKind::kFile ||
      !ExtractRange(fs, target.path, archive, entry.offset, entry.size, buffer)) {
    ++summary.skipped;
    return;
  }
  ++summary.written;
  summary.bytes_written += entry.size;
}

}  // namespace

bool FolderExists(FileSystem& fs, std::string_view path) {
  return fs.Probe(std::string(path)) == PathKind::kFolder;
}

bool MakeFolderPath(FileSystem& fs, std::string_view folder) {
  const PathStyle& style = fs.Style();
  if (folder.empty()) return true;
  if (folder.back() == style.separator || (style.windows && folder.back() == '/')) folder.remove_suffix(1);
  // A bare drive such as "C:" is left alone.
  if (style.windows ? folder.size() < 3 : folder.empty()) return true;
  if (FolderExists(fs, folder)) return true;
  std::string_view parent = SplitPath(folder, style).folder;
  if (parent.size() == folder.size()) return true;
  if (!parent.empty() && !IsFolderEnd(parent.back(), style)) return true;
  if (!MakeFolderPath(fs, parent)) return false;
  return fs.CreateFolder(std::string(folder));
}

bool FolderMaker::Make(const std::string& folder) {
  if (known_.contains(folder)) return true;
  bool made = MakeFolderPath(fs_, folder);
  if (made) known_.insert(folder);
  return made;
}

bool ExtractRange(FileSystem& fs, const std::string& target, ArchiveFile& archive, std::uint32_t offset,
                  std::uint32_t size, std::span<std::byte> buffer) {
  std::unique_ptr<NewFile> file = fs.CreateNewFile(target);
  std::uint64_t position = offset;
  std::uint64_t left = size;
  while (left > 0) {
    std::size_t block = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
    if (archive.ReadAt(position, buffer.first(block)) != block) throw Error(std::string(kStreamReadError));
    file->Write(buffer.first(block));
    position += block;
    left -= block;
  }
  return file->Commit();
}

UnpackResult ListArchive(const std::string& archive_path, const NameBase& names, FileSystem& fs,
                         const std::function<void(const ArchiveEntry&, const std::string&)>& each) {
  std::unique_ptr<ArchiveFile> archive = fs.OpenArchive(archive_path);
  ArchiveReader reader(*archive);
  std::optional<ArchiveHeader> header = reader.ReadHeader();
  if (!header) return UnpackResult::kInvalidArchive;
  for (std::uint32_t i = 0; i < header->entry_count; ++i) {
    const ArchiveEntry entry = reader.NextEntry();
    each(entry, names.Lookup(entry.name_hash));
  }
  return UnpackResult::kUnpacked;
}

UnpackResult RunUnpack(const UnpackRequest& request, const NameBase& names, FileSystem& fs, UnpackView& view,
                       UnpackSummary& summary) {
  const PathStyle& style = fs.Style();
  view.ClearRows();
  view.SetCurrentName("");
  const std::string base_caption =
      std::string(kProgramTitle) + " - [" + std::string(SplitPath(request.archive_path, style).file) + "]";
  view.SetCaption(base_caption);

  std::unique_ptr<ArchiveFile> archive = fs.OpenArchive(request.archive_path);
  ArchiveReader reader(*archive);
  std::optional<ArchiveHeader> header = reader.ReadHeader();
  if (!header) {
    archive.reset();
    view.SetCaption(std::string(kProgramTitle));
    view.ShowMessage(kInvalidArchive, "Error", MessageIcon::kError);
    return UnpackResult::kInvalidArchive;
  }

  const std::string output_root = request.output_root.empty()
                                      ? OutputRootFor(request.archive_path, style)
                                      : WithTrailingSeparator(request.output_root, style);
  FolderMaker folders(fs);
  std::vector<std::byte> buffer(kCopyBufferSize);
  const std::uint32_t count = header->entry_count;

  for (std::uint32_t i = 1; i <= count; ++i) {
    const bool refresh = view.ShouldRefresh() || i == count;
    std::string name;
    try {
      if (refresh) {
        view.SetCaption(ProgressCaption(base_caption, i, count));
        view.ShowProgress(i, count, summary);
      }
      const ArchiveEntry entry = reader.NextEntry();
      name = names.Lookup(entry.name_hash);
      if (!request.include || request.include(name)) {
        if (refresh) view.SetCurrentName(name);
        view.AppendRow(entry, name);
        ++summary.listed;
        WriteEntry(fs, folders, ConfinedTarget(output_root, name, style), *archive, entry, buffer, summary);
      }
    } catch (...) {
      if (!refresh) {
        view.SetCaption(ProgressCaption(base_caption, i, count));
        view.SetCurrentName(name);
      }
      throw;
    }
    if (refresh) view.ProcessEvents();
  }

  view.SetCurrentName("");
  archive.reset();
  view.ShowMessage(kUnpacked, "Information", MessageIcon::kInformation);
  return UnpackResult::kUnpacked;
}

}  // namespace mv
