// test_support.cpp: helpers shared by the tests.
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "mvlib/mvlib.h"

namespace mv::test {

// Gives tests real folders on disk, archives assembled in memory and output trees read back for
// comparison. A ScratchFolder lives as long as its object, while ArchiveBuilder collects entries
// and data until Bytes() lays them out as one archive. WriteFile and ReadTree then carry bytes to
// and from disk.
ScratchFolder::ScratchFolder() {
  std::random_device device;
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string stem = std::string("mvtest-") + (info ? info->name() : "x");
  // A parameterized test's name holds a slash, so "Reads/0" becomes "Reads-0" and stays one folder
  // level.
  for (char& c : stem)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '-';
  path_ = std::filesystem::temp_directory_path() / (stem + "-" + std::to_string(device()));
  std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  // Owner rights come back first, since a test may have taken them from the folder and remove_all
  // would then fail. The error_code overloads keep the destructor from throwing.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string ScratchFolder::text() const {
  std::string text = path_.string();
  char sep = static_cast<char>(std::filesystem::path::preferred_separator);
  if (text.back() != sep) text += sep;
  return text;
}

std::string Table(std::uint32_t count, const std::vector<ArchiveEntry>& records) { return EncodeTable(count, records); }

void ArchiveBuilder::Add(std::uint32_t hash, const std::string& content) {
  // The offset is the data size before the append: contents of 3 and 5 bytes get offsets 0 and 3.
  entries.push_back({hash, static_cast<std::uint32_t>(data.size()), static_cast<std::uint32_t>(content.size())});
  relative.push_back(true);
  data += content;
}

std::string ArchiveBuilder::Bytes() const {
  // Shifting a copy leaves the stored offsets relative, so Bytes() can be called again after
  // further Adds. AddRaw offsets pass through unchanged.
  std::vector<ArchiveEntry> placed = entries;
  for (std::size_t i = 0; i < placed.size(); ++i)
    if (relative[i]) placed[i].offset += static_cast<std::uint32_t>(DataStart());
  return EncodeTable(placed) + data;
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::map<std::string, std::string> ReadTree(const std::filesystem::path& root) {
  std::map<std::string, std::string> tree;
  if (!std::filesystem::exists(root)) return tree;
  for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
    std::string relative = item.path().lexically_relative(root).generic_string();
    if (item.is_directory()) {
      // A folder with children gets no entry, as their paths already show it.
      if (std::filesystem::is_empty(item.path())) tree[relative + "/"] = "";
    } else {
      tree[relative] = ReadFile(item.path());
    }
  }
  return tree;
}

std::uint32_t NameHash(const std::string& name) { return mv_gethash(kNameHashMode, name.c_str()); }

NameBase NamesFrom(const std::string& text) {
  NameBase base;
  base.names = NameList::FromBytes(text);
  base.index = HashIndex::Build(base.names);
  return base;
}

}  // namespace mv::test
