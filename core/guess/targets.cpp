// targets.cpp: the unresolved entries of the archives, with a sample of each one's content.
#include "core/guess/targets.h"

#include <algorithm>
#include <unordered_map>

#include "core/archive.h"
#include "core/error.h"
#include "core/messages.h"
#include "core/name_order.h"
#include "core/guess/slot_values.h"

namespace mv {
namespace {

// Resolved entries read per extension to learn what its content looks like.
constexpr int kLearnPerExt = 16;

ContentSample ReadSample(ReadableFile& file, const ArchiveEntry& entry) {
  ContentSample sample;
  sample.size = entry.size;
  auto read = [&](std::uint64_t offset, std::size_t size) {
    std::string bytes(size, '\0');
    const std::size_t got = file.ReadAt(offset, std::as_writable_bytes(std::span<char>(bytes)));
    bytes.resize(got);
    return bytes;
  };
  sample.head = read(entry.offset, std::min<std::uint64_t>(entry.size, kSampleHead));
  const std::uint64_t tail = std::min<std::uint64_t>(entry.size, kSampleTail);
  sample.tail = read(std::uint64_t{entry.offset} + entry.size - tail, tail);
  return sample;
}

struct Placed {
  std::uint64_t offset;
  std::uint32_t index;  // in the table: entries at one offset keep their table order
  std::uint32_t hash;
  std::optional<std::size_t> line;
};

// The folders whose known names, by offset, lie together and ascend, with the letters' order
// of each, folded: where the archive as a whole follows no order, its folders may.
std::unordered_map<std::string, NameOrder::Letters> FoldersInOrder(const std::vector<std::string_view>& known,
                                                                   const PathStyle& style) {
  struct Seen {
    std::vector<std::string_view> files;
    std::size_t runs = 0;
  };
  std::unordered_map<std::string, Seen> folders;
  std::string previous;
  for (std::size_t i = 0; i < known.size(); ++i) {
    const std::string_view folder = SplitName(known[i], style).folder;
    std::string key = FoldedText(folder);
    Seen& seen = folders[key];
    seen.files.push_back(known[i].substr(folder.size()));
    if (i == 0 || key != previous) ++seen.runs;
    previous = std::move(key);
  }
  std::unordered_map<std::string, NameOrder::Letters> in_order;
  for (const auto& [folder, seen] : folders)
    if (const std::optional<NameOrder::Letters> letters = FolderLettersOf(seen.files, seen.runs))
      in_order.emplace(folder, *letters);
  return in_order;
}

// The known names beside the first entry of each unknown hash, where the data follows a path
// order: the whole archive's, or that of the neighbours' own folders.
void AddNeighbours(std::vector<Placed>& placed, const NameBase& names, const PathStyle& style, GuessTargets& targets) {
  std::sort(placed.begin(), placed.end(),
            [](const Placed& a, const Placed& b) { return a.offset != b.offset ? a.offset < b.offset : a.index < b.index; });
  std::vector<std::string_view> known;
  for (const Placed& p : placed)
    if (p.line) known.push_back(names.names[*p.line]);
  const std::optional<NameOrder> order = OrderOf(known, style);
  std::unordered_map<std::string, NameOrder::Letters> folders;
  if (!order) {
    folders = FoldersInOrder(known, style);
    if (folders.empty()) return;
  }
  // A side whose folder is in no order says nothing: it is left empty.
  auto side = [&](std::string_view name, NameOrder::Letters& letters) -> std::string {
    if (order) return std::string(name);
    auto found = folders.find(FoldedText(SplitName(name, style).folder));
    if (found == folders.end()) return {};
    letters = found->second;
    return std::string(name);
  };
  std::vector<Neighbours> beside(placed.size());
  std::string_view last;
  for (std::size_t i = 0; i < placed.size(); ++i) {
    if (placed[i].line) last = names.names[*placed[i].line];
    else if (!last.empty()) beside[i].before = side(last, beside[i].before_letters);
  }
  last = {};
  for (std::size_t i = placed.size(); i-- > 0;) {
    if (placed[i].line) last = names.names[*placed[i].line];
    else if (!last.empty()) beside[i].after = side(last, beside[i].after_letters);
  }
  for (std::size_t i = 0; i < placed.size(); ++i) {
    if (placed[i].line || targets.neighbours.contains(placed[i].hash) ||
        (beside[i].before.empty() && beside[i].after.empty()))
      continue;
    beside[i].whole_archive = order.has_value();
    if (order) beside[i].order = *order;
    targets.neighbours.emplace(placed[i].hash, std::move(beside[i]));
  }
}

}  // namespace

GuessTargets CollectTargets(FileSystem& fs, const std::vector<std::string>& archives, const NameBase& names,
                            ListProfile& profile) {
  GuessTargets targets;
  std::unordered_map<std::string, int> learned_per_ext;
  // What fails in an archive is named with it, as list and unpack name it.
  for (const std::string& path : archives) try {
    std::unique_ptr<ReadableFile> file = fs.OpenArchive(path);
    ArchiveReader reader(*file);
    std::optional<ArchiveHeader> header = reader.ReadHeader();
    if (!header) throw Error(kInvalidArchive);
    std::vector<Placed> placed;
    placed.reserve(header->entry_count);
    for (std::uint32_t i = 0; i < header->entry_count; ++i) {
      const ArchiveEntry entry = reader.NextEntry();
      ++targets.entries;
      const std::optional<std::size_t> line = names.index.Find(entry.name_hash);
      placed.push_back({entry.offset, i, entry.name_hash, line});
      if (line) {
        std::string_view ext = SplitName(names.names[*line], fs.Style()).ext;
        int& learned = learned_per_ext[FoldedText(ext)];
        if (ext.empty() || learned >= kLearnPerExt) continue;
        ++learned;
        profile.LearnContent(ext, SniffContent(ReadSample(*file, entry)));
      } else if (!targets.contents.contains(entry.name_hash)) {
        targets.hashes.push_back(entry.name_hash);
        targets.contents[entry.name_hash] = SniffContent(ReadSample(*file, entry));
      }
    }
    AddNeighbours(placed, names, fs.Style(), targets);
  } catch (const Error& e) {
    throw ArchiveError(path, e);
  }
  // A magic names its extensions; text calls for no one extension but its first (".txt").
  // What the listed entries taught are listed extensions already.
  for (const auto& [hash, kind] : targets.contents) {
    const std::size_t take = kind.magic ? kind.exts.size() : std::min<std::size_t>(kind.exts.size(), 1);
    for (std::size_t i = 0; i < take; ++i)
      if (std::find(targets.content_exts.begin(), targets.content_exts.end(), kind.exts[i]) ==
          targets.content_exts.end())
        targets.content_exts.push_back(kind.exts[i]);
  }
  return targets;
}

}  // namespace mv
