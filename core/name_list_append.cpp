// name_list_append.cpp: the list read whole under its folder's lock, the names it lacks
// appended, and the list replaced by that in one step unless it changed meanwhile.
#include "core/name_list_append.h"

#include <unordered_map>

#include "core/error.h"
#include "core/hash_index.h"
#include "core/messages.h"
#include "mvlib/mvlib.h"

namespace mv {
namespace {

// Reads of a list that another program keeps changing, before the append gives up.
constexpr int kReads = 100;

struct ListRead {
  std::string bytes;
  std::optional<FileStamp> stamp;  // none: there was no list
};

// Every byte of the list, past a zero byte too (the list is replaced by itself plus the new
// lines, so the text that the line rules read is not enough), with its stamp; read again when
// it changed while it was read. Opened as an archive is, through a link and only as a regular
// file: a list kept elsewhere behind a link is replaced there.
ListRead ReadList(FileSystem& fs, const std::string& path) {
  for (int read = 0; read < kReads; ++read) {
    ListRead list;
    list.stamp = fs.Stamp(path);
    if (!list.stamp && fs.Probe(path) == PathKind::kMissing) return list;
    std::unique_ptr<ReadableFile> file = fs.OpenArchive(path);
    list.bytes.assign(static_cast<std::size_t>(file->Size()), '\0');
    if (file->ReadAt(0, std::as_writable_bytes(std::span<char>(list.bytes))) != list.bytes.size())
      throw StreamReadError();
    if (fs.Stamp(path) != list.stamp) continue;
    const std::size_t zero = list.bytes.find('\0');
    if (zero != std::string::npos) throw Error(ListZeroByteText(path, zero));
    return list;
  }
  throw Error(ListKeptChangingText(path));
}

}  // namespace

void CheckAppendable(FileSystem& fs, const std::string& path) {
  ReadList(fs, path);
  // An unnamed file, made where the replacement will be made and dropped: nothing is left.
  fs.CreateReplacement(path);
}

std::string AppendedLines(const std::vector<std::string>& names, bool list_ends_in_break) {
  std::string lines = list_ends_in_break || names.empty() ? "" : "\r\n";
  for (const std::string& name : names) lines += name + "\r\n";
  return lines;
}

std::optional<AppendOutcome> AppendNames(FileSystem& fs, const std::string& path, const std::vector<std::string>& names,
                                         const std::function<void()>& waiting, const std::function<bool()>& give_up) {
  const std::unique_ptr<FolderLock> lock = fs.LockFolderOf(path, waiting, give_up);
  if (lock == nullptr) return std::nullopt;
  for (int read = 0; read < kReads; ++read) {
    const ListRead list = ReadList(fs, path);
    const NameList lines = NameList::FromBytes(list.bytes);
    const HashIndex index = HashIndex::Build(lines);
    AppendOutcome outcome;
    std::unordered_map<std::uint32_t, std::string> added;  // hash -> the name appended with it
    for (const std::string& name : names) {
      const std::uint32_t hash = mv_gethash(kNameHashMode, name.c_str());
      if (const std::optional<std::size_t> line = index.Find(hash)) {
        outcome.refused.emplace_back(name, std::string(lines[*line]));
      } else if (auto earlier = added.find(hash); earlier != added.end()) {
        outcome.refused.emplace_back(name, earlier->second);
      } else {
        added.emplace(hash, name);
        outcome.written.push_back(name);
      }
    }
    if (outcome.written.empty()) return outcome;
    const bool ends_in_break = list.bytes.empty() || list.bytes.back() == '\n' || list.bytes.back() == '\r';
    const std::string bytes = list.bytes + AppendedLines(outcome.written, ends_in_break);
    std::unique_ptr<NewFile> file = fs.CreateReplacement(path);
    try {
      file->Write(std::as_bytes(std::span<const char>(bytes)));
    } catch (const Error& e) {
      throw NamedWriteError(e, path);
    }
    // Changed by a program that took no lock since it was read: what it wrote stays, and the
    // names go after it.
    if (fs.Stamp(path) != list.stamp) continue;
    file->Commit();
    return outcome;
  }
  throw Error(ListKeptChangingText(path));
}

}  // namespace mv
