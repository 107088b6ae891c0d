// make_sample.cpp: writes the bundled sample archive and its name list, the same bytes every run.
//   make_sample OUT_FOLDER   -> OUT_FOLDER/sample.dat and OUT_FOLDER/FileNames.list
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/archive.h"
#include "mvlib/mvlib.h"
#include "tools/seeded_random.h"

namespace {

// Builds a fixed set of path names from a table of kinds, writes most of them to a name list, and
// packs generated content for each into an archive whose entries carry the names' hashes. One
// seeded generator feeds all content in table order, so adding, dropping or reordering a draw
// changes the bytes that follow.
struct Kind {
  const char* folder;
  const char* stem;
  const char* ext;
  const char* magic;
};

const Kind kKinds[] = {
    {"Textures\\Terrain\\", "grass_", ".dds", "DDS |"},  {"Textures\\Characters\\", "hero_", ".dds", "DDS |"},
    {"Textures\\UI\\", "button_", ".png", "\x89PNG\r\n\x1a\n"}, {"Sounds\\Ambient\\", "wind_", ".wav", "RIFF____WAVEfmt "},
    {"Sounds\\Music\\", "theme_", ".ogg", "OggS"},         {"Scripts\\Quests\\", "quest_", ".lua", "-- quest script\n"},
    {"Maps\\", "region_", ".map", "MAP1"},                 {"Data\\", "items_", ".xml", "<?xml version=\"1.0\"?>\n"},
};

std::string Content(SeededRandom& random, const Kind& kind, const std::string& name) {
  std::string bytes = kind.magic;
  bytes += name;
  bytes += '\n';
  // Between 16 and 2015 filler letters, so contents differ in length as well as in text.
  std::uint32_t extra = 16 + random.Below(2000);
  for (std::uint32_t i = 0; i < extra; ++i) bytes += static_cast<char>('a' + random.Below(26));
  return bytes;
}

bool Save(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sample OUT_FOLDER\n");
    return 2;
  }
  const std::string out = std::string(argv[1]) + "/";
  SeededRandom random{20261222};

  std::vector<std::string> names;  // every entry's Name, in table order
  for (const Kind& kind : kKinds)
    for (int n = 1; n <= 40; ++n) {
      char number[8];
      std::snprintf(number, sizeof number, "%02d", n);
      names.push_back(std::string(kind.folder) + kind.stem + number + kind.ext);
    }

  // The list knows most names: every 13th stays unknown, and a few listed names are not in
  // the archive. One Name stands twice in the table.
  std::string list;
  // Skips indexes 5, 18, 31 and so on up to 317: 25 of the 320 names, the first being
  // grass_06.dds.
  for (std::size_t i = 0; i < names.size(); ++i)
    if (i % 13 != 5) list += names[i] + "\r\n";
  list += "Textures\\Terrain\\grass_99.dds\r\nSounds\\Music\\credits.ogg\r\n";
  // Repeats grass_04.dds, which is listed because 3 % 13 is 3. It must be added after the list
  // loop, or it would be listed twice, and before data_start, which counts every table entry.
  names.push_back(names[3]);

  std::vector<std::string> contents;
  std::string data;
  std::vector<mv::ArchiveEntry> table;
  const auto data_start = static_cast<std::uint32_t>(mv::kHeaderSize + mv::kEntrySize * names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Names come in runs of 40 per kind, so index 85 gives kind 2. The repeated name at index 320
    // would give 8, one past the end, and is held at the last kind.
    const Kind& kind = kKinds[std::min<std::size_t>(i / 40, std::size(kKinds) - 1)];
    std::string content = Content(random, kind, names[i]);
    // Offsets count from the start of the archive, so data.size() has to be read before this
    // content is appended.
    table.push_back({mv_gethash(6, names[i].c_str()), data_start + static_cast<std::uint32_t>(data.size()),
                     static_cast<std::uint32_t>(content.size())});
    data += content;
  }
  const std::string archive = mv::EncodeTable(table) + data;
  if (!Save(out + "sample.dat", archive) || !Save(out + "FileNames.list", list)) {
    std::fprintf(stderr, "make_sample: cannot write into %s\n", out.c_str());
    return 1;
  }
  std::printf("%zu entries, %zu bytes\n", names.size(), archive.size());
  return 0;
}
