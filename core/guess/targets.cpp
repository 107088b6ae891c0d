// targets.cpp: the unresolved entries of the archives, with a sample of each one's content.
#include "targets.h"

#include <algorithm>
#include <unordered_map>

#include "archive.h"
#include "error.h"
#include "messages.h"
#include "slot_values.h"

namespace mv {
namespace {

// Resolved entries read per extension to learn what its content looks like.
constexpr int kLearnPerExt = 16;

ContentSample ReadSample(ArchiveFile& file, const ArchiveEntry& entry) {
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

}  // namespace

GuessTargets CollectTargets(FileSystem& fs, const std::vector<std::string>& archives, const NameBase& names,
                            ListProfile& profile) {
  GuessTargets targets;
  std::unordered_map<std::string, int> learned_per_ext;
  for (const std::string& path : archives) {
    std::unique_ptr<ArchiveFile> file = fs.OpenArchive(path);
    ArchiveReader reader(*file);
    std::optional<ArchiveHeader> header = reader.ReadHeader();
    if (!header) throw Error(std::string(kInvalidArchive) + " (" + path + ")");
    for (std::uint32_t i = 0; i < header->entry_count; ++i) {
      const ArchiveEntry entry = reader.NextEntry();
      ++targets.entries;
      if (std::optional<std::size_t> line = names.index.Find(entry.name_hash)) {
        std::string_view ext = SplitName(names.names[*line]).ext;
        int& learned = learned_per_ext[FoldedText(ext)];
        if (ext.empty() || learned >= kLearnPerExt) continue;
        ++learned;
        profile.LearnContent(ext, SniffContent(ReadSample(*file, entry)));
      } else if (!targets.contents.contains(entry.name_hash)) {
        targets.hashes.push_back(entry.name_hash);
        targets.contents[entry.name_hash] = SniffContent(ReadSample(*file, entry));
      }
    }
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
