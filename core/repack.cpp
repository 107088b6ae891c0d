// repack.cpp: planning and writing an archive rebuilt from an unpacked folder.
#include "core/repack.h"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/error.h"
#include "core/hash_index.h"
#include "core/messages.h"
#include "mvlib/mvlib.h"
#include "core/paths.h"
#include "core/entry_files.h"
#include "core/name_order.h"

namespace mv {

namespace {

constexpr std::uint32_t kLargestAlignment = 1u << 16;
constexpr std::uint64_t kLargest32 = std::numeric_limits<std::uint32_t>::max();

std::uint64_t AlignUp(std::uint64_t position, std::uint32_t alignment) {
  return (position + alignment - 1) / alignment * alignment;
}

// A file found below the folder: its full path and its path below the folder as a Name,
// with "\" between folders.
struct FoundFile {
  std::string path;
  std::string name;
};

// Every plain file below root (root ending in a separator), walked without recursion so
// that a deep tree cannot exhaust the stack. Links and special files go to the plan's not_read,
// folders that hold nothing to its empty_folders, files whose name holds "\\" (which a Name
// reads between folders) to its backslashed.
std::vector<FoundFile> WalkFolder(FileSystem& fs, const std::string& root, RepackPlan& plan) {
  const char separator = fs.Style().separator;
  std::vector<FoundFile> found;
  std::vector<std::string> pending{""};  // folders still to list, as Names below root
  while (!pending.empty()) {
    std::string below = std::move(pending.back());
    pending.pop_back();
    std::string folder = root;
    for (char c : below) folder += c == '\\' ? separator : c;
    std::vector<FolderItem> items = fs.ListFolder(folder);
    if (items.empty() && !below.empty()) plan.empty_folders.push_back(below);
    for (FolderItem& item : items) {
      std::string name = below + item.name;
      if (item.kind == PathKind::kFolder) {
        pending.push_back(name + '\\');
      } else if (item.kind == PathKind::kFile && item.name.find('\\') != std::string::npos) {
        plan.backslashed.push_back(std::move(name));
      } else if (item.kind == PathKind::kFile) {
        found.push_back({folder + item.name, std::move(name)});
      } else {
        plan.not_read.push_back({std::move(name), item.kind == PathKind::kLink});
      }
    }
  }
  for (std::vector<std::string>* names : {&plan.empty_folders, &plan.backslashed})
    std::sort(names->begin(), names->end());
  std::sort(plan.not_read.begin(), plan.not_read.end(),
            [](const RepackPlan::NotRead& a, const RepackPlan::NotRead& b) { return a.name < b.name; });
  return found;
}

// The Name that a file is added under, from its path below the folder with "\" between folders:
// that path, or with an encoding the path in the code page.
ConvertedName AddedName(const std::string& path, const NameEncoding* encoding) {
  if (!encoding) return {path, {}};
  return NameFromUser(path, *encoding);
}

// The hash that a Name is added under: "__Unknown\XXXXXXXX" gives back XXXXXXXX.
std::uint32_t AddedHash(const std::string& name) {
  if (std::optional<std::uint32_t> hash = UnknownNameHash(name)) return *hash;
  return mv_gethash(kNameHashMode, name.c_str());
}

// True when file holds exactly the size bytes at offset in the original. The buffer is
// shared out in halves, one for each side.
bool SameBytes(ReadableFile& file, ReadableFile& original, std::uint64_t offset, std::uint64_t size,
               std::span<std::byte> buffer) {
  const std::size_t half = buffer.size() / 2;
  std::span<std::byte> mine = buffer.first(half);
  std::span<std::byte> theirs = buffer.subspan(half, half);
  for (std::uint64_t done = 0; done < size;) {
    const auto block = static_cast<std::size_t>(std::min<std::uint64_t>(size - done, half));
    if (file.ReadAt(done, mine.first(block)) != block) return false;
    if (original.ReadAt(offset + done, theirs.first(block)) != block) throw StreamReadError();
    if (!std::equal(mine.begin(), mine.begin() + static_cast<std::ptrdiff_t>(block), theirs.begin())) return false;
    done += block;
  }
  return true;
}

// Where the data of each entry goes, in table order: runs placed one after another at the
// alignment, a run shared by entries that keep one original range written once.
class Layout {
 public:
  Layout(RepackPlan& plan, std::uint64_t table_end) : plan_(plan), position_(table_end) {}

  // A run of size bytes (not 0); gives its offset. what() names the entry, for an error only.
  template <class What>
  std::uint32_t Place(std::uint64_t size, std::uint64_t original_offset, std::size_t file, const What& what) {
    const std::uint64_t at = AlignUp(position_, plan_.alignment);
    if (at > kLargest32)
      throw Error(RepackDataPastLimitText(what(), at));
    plan_.pieces.push_back({at, size, original_offset, file});
    position_ = at + size;
    return static_cast<std::uint32_t>(at);
  }

  // The original range [offset, offset + size), placed once however many entries keep it.
  template <class What>
  std::uint32_t PlaceOriginal(std::uint32_t offset, std::uint32_t size, const What& what) {
    auto [it, fresh] = shared_.try_emplace(std::uint64_t{offset} << 32 | size, 0);
    if (fresh) it->second = Place(size, offset, RepackPlan::kFromOriginal, what);
    return it->second;
  }

  std::uint64_t Next() const { return AlignUp(position_, plan_.alignment); }
  std::uint64_t End() const { return position_; }

 private:
  RepackPlan& plan_;
  std::uint64_t position_;
  std::unordered_map<std::uint64_t, std::uint32_t> shared_;  // offset << 32 | size -> new offset
};

// The new archive's bytes gathered in one buffer of kCopyBufferSize and written a full
// buffer at a time, so that a run of small entries costs few writes.
class Sink {
 public:
  explicit Sink(NewFile& out) : out_(out), buffer_(kCopyBufferSize) {}

  std::uint64_t Position() const { return position_; }

  void Put(std::span<const std::byte> bytes) {
    while (!bytes.empty()) {
      const std::span<std::byte> room = Room(bytes.size());
      std::copy_n(bytes.begin(), room.size(), room.begin());
      Take(room.size());
      bytes = bytes.subspan(room.size());
    }
  }

  void Zeros(std::uint64_t count) {
    while (count > 0) {
      const std::span<std::byte> room = Room(count);
      std::fill(room.begin(), room.end(), std::byte{0});
      Take(room.size());
      count -= room.size();
    }
  }

  // size bytes of source from offset on; a source that ends before them is the read error.
  // Large ranges go from file to file by the system, as unpack copies them; the rest, and
  // whatever the system leaves, through the buffer.
  void Copy(ReadableFile& source, std::uint64_t offset, std::uint64_t size) {
    if (size >= kDirectCopyMin) {
      Flush();
      const std::uint64_t direct = out_.CopyFrom(source, offset, size);
      position_ += direct;
      offset += direct;
      size -= direct;
    }
    while (size > 0) {
      const std::span<std::byte> room = Room(size);
      if (source.ReadAt(offset, room) != room.size()) throw StreamReadError();
      Take(room.size());
      offset += room.size();
      size -= room.size();
    }
  }

  void Flush() {
    if (used_ > 0) out_.Write(std::span<const std::byte>(buffer_).first(used_));
    used_ = 0;
  }

 private:
  // The free part of the buffer, at most wanted bytes of it; never empty.
  std::span<std::byte> Room(std::uint64_t wanted) {
    if (used_ == buffer_.size()) Flush();
    const std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, buffer_.size() - used_));
    return std::span<std::byte>(buffer_).subspan(used_, room);
  }
  void Take(std::size_t count) {
    used_ += count;
    position_ += count;
  }

  NewFile& out_;
  std::vector<std::byte> buffer_;
  std::size_t used_ = 0;
  std::uint64_t position_ = 0;
};

// True for the original or the new archive where it lies in the folder, however the paths
// are spelled: neither is one of its own entries.
bool IsArchiveItself(FileSystem& fs, const std::string& path, const std::vector<FileIdentity>& archives) {
  const std::optional<FileIdentity> identity = fs.Identity(path);
  return identity && std::find(archives.begin(), archives.end(), *identity) != archives.end();
}

std::uint64_t FileSize(FileSystem& fs, const std::string& path) { return fs.OpenFile(path)->Size(); }

}  // namespace

std::uint32_t ArchiveAlignment(std::span<const ArchiveEntry> entries) {
  bool any = false;
  std::uint32_t bits = 0;
  for (const ArchiveEntry& e : entries) {
    if (e.size == 0) continue;
    any = true;
    bits |= e.offset;
  }
  if (!any) return 1;
  std::uint32_t alignment = 1;
  while (alignment < kLargestAlignment && (bits & alignment) == 0) alignment <<= 1;
  return alignment;
}

namespace {

// How an archive made from a folder differs from one rebuilt: the added files go in the order of
// their Names as a packer sorts them (NameLess), not byte by byte, and the table in hash order.
enum class Made { kRebuilt, kFromFolder };

// The folder to read, resolved once (it may itself be a link) and held, so that nothing below it
// is listed or read through a link; throws no_folder's text when it is no folder.
std::shared_ptr<const HeldFolder> HoldToRead(FileSystem& fs, const std::string& folder,
                                             std::string (*no_folder)(std::string_view)) {
  std::shared_ptr<const HeldFolder> held = fs.HoldFolderToRead(folder);
  if (held->Failure()) throw Error(no_folder(folder));
  return held;
}

// The plan over the old table (none for an archive made from a folder) and the folder, held.
RepackPlan PlanOver(const std::vector<ArchiveEntry>& old, ReadableFile* original, const RepackRequest& request,
                    std::shared_ptr<const HeldFolder> folder, const NameBase& names, FileSystem& fs, Made made) {
  const PathStyle& style = fs.Style();
  const std::uint64_t original_size = original ? original->Size() : 0;
  // An empty entry reads nothing, wherever its offset points.
  auto in_original = [original_size](const ArchiveEntry& e) {
    return e.size == 0 || std::uint64_t{e.offset} + e.size <= original_size;
  };

  const std::string root = WithTrailingSeparator(request.folder, style);
  RepackPlan plan;
  plan.folder = std::move(folder);
  const std::vector<FoundFile> found = WalkFolder(fs, root, plan);
  std::unordered_map<std::string, std::size_t> by_key;
  for (std::size_t k = 0; k < found.size(); ++k) by_key.emplace(SameFileKey(found[k].path.substr(root.size()), style), k);

  plan.alignment = ArchiveAlignment(old);
  std::vector<std::uint64_t> file_sizes;  // of plan.files, as planned
  auto take_file = [&](const std::string& path, std::uint64_t size) {
    if (size > kLargest32) throw Error(RepackFileTooLargeText(path, size));
    plan.files.push_back(path);
    file_sizes.push_back(size);
    return plan.files.size() - 1;
  };

  // Each file belongs to the first entry in table order that names it, the one that the
  // unpack wrote it for; later entries of the same path keep their own bytes.
  constexpr std::size_t kNoFile = RepackPlan::kFromOriginal;
  std::vector<std::size_t> replacement(old.size(), kNoFile);
  std::vector<bool> claimed(found.size(), false);
  std::vector<std::byte> buffer(kCopyBufferSize);
  for (std::size_t i = 0; i < old.size(); ++i) {
    const ArchiveEntry& e = old[i];
    if (request.progress.compared) request.progress.compared(i + 1, old.size());
    if (const std::string* why = names.NotConverted(e.name_hash)) {
      plan.not_converted.push_back({i + 1, names.Lookup(e.name_hash), *why});
      continue;
    }
    const Target target = ConfinedTarget(root, names.Lookup(e.name_hash), style);
    auto it = by_key.find(SameFileKey(std::string_view(target.path).substr(root.size()), style));
    if (it == by_key.end() || claimed[it->second]) continue;
    claimed[it->second] = true;
    const std::string& path = found[it->second].path;
    std::unique_ptr<ReadableFile> file = fs.OpenFile(path);
    const std::uint64_t size = file->Size();
    // A file that holds exactly the entry's bytes changes nothing, and the entry keeps its range.
    if (size == e.size && in_original(e) && SameBytes(*file, *original, e.offset, e.size, buffer)) continue;
    replacement[i] = take_file(path, size);
  }

  // Files that no entry names, in the order of their Names: that order decides which of two
  // files of one hash is added, and the order of the added entries.
  std::vector<FileIdentity> archives;
  for (const std::string* path : {&request.original_path, &request.new_path})
    if (std::optional<FileIdentity> identity = fs.Identity(*path)) archives.push_back(*identity);
  std::vector<std::size_t> unclaimed;
  for (std::size_t k = 0; k < found.size(); ++k) {
    if (!claimed[k] && !IsArchiveItself(fs, found[k].path, archives)) unclaimed.push_back(k);
  }
  const NameOrder& packers = KnownNameOrders().front();
  std::sort(unclaimed.begin(), unclaimed.end(), [&](std::size_t a, std::size_t b) {
    return made == Made::kFromFolder ? NameLess(found[a].name, found[b].name, packers, style)
                                     : found[a].name < found[b].name;
  });
  std::unordered_set<std::uint32_t> hashes;
  if (!unclaimed.empty()) {
    for (const ArchiveEntry& e : old) hashes.insert(e.name_hash);
  }
  std::vector<UnnamedFile> added;
  std::vector<std::string> added_paths;
  for (std::size_t k : unclaimed) {
    const ConvertedName name = AddedName(found[k].name, request.encoding);
    if (!name.failure.empty()) {
      // A file that no Name can stand for is not left out of the new archive without a word.
      if (request.add_unnamed) throw Error(NoNameInCodePageText(found[k].path, name.failure));
      plan.unnamed.push_back({found[k].name, 0, false});
      continue;
    }
    UnnamedFile file{found[k].name, AddedHash(name.name), false};
    file.hash_taken = hashes.contains(file.hash);
    if (request.add_unnamed && !file.hash_taken) {
      hashes.insert(file.hash);
      if (!UnknownNameHash(name.name)) plan.added_names.push_back(name.name);
      added.push_back(std::move(file));
      added_paths.push_back(found[k].path);
    } else {
      plan.unnamed.push_back(std::move(file));
    }
  }

  const std::uint64_t count = old.size() + added.size();
  if (count > kMaxEntryCount) throw Error(RepackTooManyEntriesText(count));

  Layout layout(plan, kHeaderSize + kEntrySize * count);
  plan.entries.reserve(count);
  for (std::size_t i = 0; i < old.size(); ++i) {
    ArchiveEntry e = old[i];
    auto name = [&] { return names.Lookup(e.name_hash); };
    if (const std::size_t file = replacement[i]; file != kNoFile) {
      e.size = static_cast<std::uint32_t>(file_sizes[file]);
      // An empty entry keeps its offset: no byte is read there.
      if (e.size > 0) e.offset = layout.Place(e.size, 0, file, name);
      ++plan.summary.replaced;
    } else {
      if (!in_original(e)) throw Error(RepackRangePastEndText(i + 1, name()));
      if (e.size > 0) e.offset = layout.PlaceOriginal(e.offset, e.size, name);
      ++plan.summary.kept;
    }
    plan.entries.push_back(e);
  }
  for (std::size_t j = 0; j < added.size(); ++j) {
    const std::string& path = added_paths[j];
    const std::size_t file = take_file(path, FileSize(fs, path));
    const auto size = static_cast<std::uint32_t>(file_sizes[file]);
    const std::uint32_t offset = size > 0 ? layout.Place(size, 0, file, [&] { return added[j].name; })
                                          : static_cast<std::uint32_t>(std::min(layout.Next(), kLargest32));
    plan.entries.push_back({added[j].hash, offset, size});
    ++plan.summary.added;
  }
  // The data stays where it was placed, in the order of the Names; only the records move.
  if (made == Made::kFromFolder)
    std::sort(plan.entries.begin(), plan.entries.end(),
              [](const ArchiveEntry& a, const ArchiveEntry& b) { return a.name_hash < b.name_hash; });
  plan.summary.bytes_written = layout.End();
  return plan;
}

}  // namespace

RepackPlan PlanRepack(ReadableFile& original, const RepackRequest& request, const NameBase& names, FileSystem& fs) {
  ArchiveReader reader(original);
  std::optional<ArchiveHeader> header = reader.ReadHeader();
  if (!header) throw Error(kInvalidArchive);
  std::vector<ArchiveEntry> old(header->entry_count);
  for (ArchiveEntry& e : old) e = reader.NextEntry();
  std::shared_ptr<const HeldFolder> folder = HoldToRead(fs, request.folder, RepackNoFolderText);
  return PlanOver(old, &original, request, std::move(folder), names, fs, Made::kRebuilt);
}

RepackPlan PlanCreate(const CreateRequest& request, FileSystem& fs) {
  std::shared_ptr<const HeldFolder> folder = HoldToRead(fs, request.folder, CreateNoFolderText);
  RepackRequest every_file{"", request.folder, request.new_path, true, request.encoding, request.progress};
  return PlanOver({}, nullptr, every_file, std::move(folder), NameBase{}, fs, Made::kFromFolder);
}

RepackPlan Create(const CreateRequest& request, FileSystem& fs) {
  RepackPlan plan = PlanCreate(request, fs);
  WriteRepack(nullptr, plan, fs, request.new_path, request.progress);
  return plan;
}

void WriteRepack(std::unique_ptr<ReadableFile> original, const RepackPlan& plan, FileSystem& fs,
                 const std::string& new_path, const RepackProgress& progress) {
  // Declared first, so that the run ends after the new archive's file is gone.
  NewFilesRun run(fs);
  std::unique_ptr<NewFile> out = fs.CreateReplacement(new_path);
  Sink sink(*out);
  try {
    sink.Put(EncodeHeader({static_cast<std::uint32_t>(plan.entries.size())}));
    for (const ArchiveEntry& e : plan.entries) sink.Put(EncodeEntry(e));

    for (const RepackPlan::Piece& piece : plan.pieces) {
      sink.Zeros(piece.offset - sink.Position());
      if (piece.file == RepackPlan::kFromOriginal) {
        sink.Copy(*original, piece.original_offset, piece.size);
      } else {
        const std::string& path = plan.files[piece.file];
        std::unique_ptr<ReadableFile> file = fs.OpenFile(path);
        if (file->Size() != piece.size) throw Error(RepackFileChangedText(path));
        sink.Copy(*file, 0, piece.size);
      }
      if (progress.written) progress.written(sink.Position(), plan.summary.bytes_written);
    }
    sink.Flush();
    // The new archive may take the original's place, which a system can refuse while it is open.
    original.reset();
    out->Commit();
  } catch (const Error& e) {
    // The one file written is the one the user named: a write that failed for a reason of the
    // system's (a full disk) says which file and why.
    throw NamedWriteError(e, new_path);
  }
}

RepackPlan Repack(const RepackRequest& request, const NameBase& names, FileSystem& fs) {
  std::unique_ptr<ReadableFile> original = fs.OpenArchive(request.original_path);
  RepackPlan plan = PlanRepack(*original, request, names, fs);
  WriteRepack(std::move(original), plan, fs, request.new_path, request.progress);
  return plan;
}

}  // namespace mv
