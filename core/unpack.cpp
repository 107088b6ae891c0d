// unpack.cpp: the unpack command and its file operations.
#include "unpack.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <thread>
#include <vector>

#include "entry_writer.h"
#include "error.h"
#include "messages.h"
#include "paths.h"

namespace mv {

namespace {

// Appends [offset, offset + size) of the archive to file: what the system copies by itself,
// then the rest block by block, where a range past the end is found.
void CopyRange(NewFile& file, ArchiveFile& archive, std::uint64_t offset, std::uint64_t size,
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

bool WriteEntry(FileSystem& fs, bool look_first, const Target& target, ArchiveFile& archive,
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
    std::unique_ptr<NewFile> file = fs.CreateNewFileLateCheck(target.path);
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

bool ExtractRange(FileSystem& fs, const std::string& target, ArchiveFile& archive, std::uint32_t offset,
                  std::uint32_t size, std::span<std::byte> buffer) {
  std::unique_ptr<NewFile> file = fs.CreateNewFile(target);
  CopyRange(*file, archive, offset, size, buffer);
  return file->Commit();
}

ArchiveStatus ListArchive(const std::string& archive_path, const NameBase& names, FileSystem& fs,
                          const std::function<void(const ArchiveEntry&, const std::string&)>& each) {
  std::unique_ptr<ArchiveFile> archive = fs.OpenArchive(archive_path);
  ArchiveReader reader(*archive);
  std::optional<ArchiveHeader> header = reader.ReadHeader();
  if (!header) return ArchiveStatus::kInvalid;
  // A lookup mostly waits on memory, the index and the list being far larger than a cache:
  // the lookups of a block of records are shared among threads, the calls stay in table order.
  constexpr std::uint32_t kBlock = 16384;
  constexpr unsigned kMostThreads = 4;
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, kMostThreads);
  std::vector<ArchiveEntry> entries;
  std::vector<std::string> found;
  for (std::uint32_t done = 0; done < header->entry_count;) {
    const std::uint32_t n = std::min(kBlock, header->entry_count - done);
    entries.clear();
    std::exception_ptr error;
    try {
      while (entries.size() < n) entries.push_back(reader.NextEntry());
    } catch (...) {
      // The records before the one that failed are listed first.
      error = std::current_exception();
    }
    found.assign(entries.size(), std::string());
    const unsigned parts = entries.size() >= kBlock / 4 ? threads : 1;
    auto lookup = [&](unsigned part) {
      for (std::size_t k = part; k < entries.size(); k += parts) found[k] = names.Lookup(entries[k].name_hash);
    };
    {
      std::vector<std::jthread> helpers;
      for (unsigned part = 1; part < parts; ++part) helpers.emplace_back(lookup, part);
      lookup(0);
    }
    for (std::size_t k = 0; k < entries.size(); ++k) each(entries[k], found[k]);
    if (error) std::rethrow_exception(error);
    done += n;
  }
  return ArchiveStatus::kValid;
}

ArchiveStatus RunUnpack(const UnpackRequest& request, const NameBase& names, FileSystem& fs, UnpackView& view,
                        UnpackSummary& summary) {
  const PathStyle& style = fs.Style();
  view.ClearRows();
  view.SetCurrentName("");
  const std::string base_caption = ArchiveCaptionText(SplitPath(request.archive_path, style).file);
  view.SetCaption(base_caption);

  std::unique_ptr<ArchiveFile> archive = fs.OpenArchive(request.archive_path);
  ArchiveReader reader(*archive);
  std::optional<ArchiveHeader> header = reader.ReadHeader();
  if (!header) {
    archive.reset();
    view.SetCaption(std::string(kProgramTitle));
    view.ShowMessage(kInvalidArchive, kErrorTitle, MessageIcon::kError);
    return ArchiveStatus::kInvalid;
  }

  const std::string output_root = request.output_root.empty()
                                      ? OutputRootFor(request.archive_path, style)
                                      : WithTrailingSeparator(request.output_root, style);
  const unsigned writers = request.writers == 0 ? fs.EntryWriters() : std::min(request.writers, fs.EntryWriters());
  EntryWriter writer(fs, *archive, view, summary, writers, output_root.size());
  const std::uint32_t count = header->entry_count;

  try {
    for (std::uint32_t i = 1; i <= count; ++i) {
      const bool refresh = view.ShouldRefresh() || i == count;
      if (refresh) {
        view.SetCaption(ProgressCaptionText(base_caption, i, count));
        view.ShowProgress(i, count, summary);
      }
      std::string name;
      try {
        const ArchiveEntry entry = reader.NextEntry();
        name = names.Lookup(entry.name_hash);
        if (!request.include || request.include(name)) {
          if (refresh) view.SetCurrentName(name);
          Target target = ConfinedTarget(output_root, name, style);
          writer.Add(i, entry, std::move(name), std::move(target));
        }
      } catch (const EntryFailure&) {
        throw;
      } catch (...) {
        // The record could not be read: the entries before it are done first, and an
        // error of theirs comes first.
        std::exception_ptr error = std::current_exception();
        writer.Finish();
        throw EntryFailure{i, name, error};
      }
      if (refresh) view.ProcessEvents();
    }
    writer.Finish();
  } catch (const EntryFailure& failure) {
    view.SetCaption(ProgressCaptionText(base_caption, failure.index, count));
    view.SetCurrentName(failure.name);
    std::rethrow_exception(failure.error);
  }

  view.SetCurrentName("");
  archive.reset();
  view.ShowMessage(kUnpacked, kInformationTitle, MessageIcon::kInformation);
  return ArchiveStatus::kValid;
}

}  // namespace mv
