// test_support.h: scratch folders, archives built in memory and output trees read back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/archive.h"
#include "core/file_system.h"
#include "core/name_base.h"
#include "core/unpack.h"

namespace mv::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The folder as the file system's own text, with a trailing separator.
  std::string text() const;

 private:
  std::filesystem::path path_;
};

// An archive: the count, the records, then whatever data is appended.
struct ArchiveBuilder {
  std::vector<ArchiveEntry> entries;
  std::string data;
  // Offsets count from the start of the archive, so they move with the table size.
  std::uint64_t DataStart() const { return kHeaderSize + kEntrySize * entries.size(); }

  // Adds an entry whose content is appended behind the table; offsets are fixed in Bytes().
  void Add(std::uint32_t hash, const std::string& content);
  void AddRaw(std::uint32_t hash, std::uint32_t offset, std::uint32_t size) {
    entries.push_back({hash, offset, size});
    relative.push_back(false);
  }
  std::string Bytes() const;

  std::vector<bool> relative;  // the offset is relative to the data behind the table
};

// The header of count and the records as they are, for tables that break the format's rules.
std::string Table(std::uint32_t count, const std::vector<ArchiveEntry>& records = {});

void WriteFile(const std::filesystem::path& path, const std::string& bytes);
std::string ReadFile(const std::filesystem::path& path);

// Every file below root by its path relative to root with "/" between folders; folders
// that hold nothing are listed with a trailing "/" and empty content.
std::map<std::string, std::string> ReadTree(const std::filesystem::path& root);

// The mode-6 hash of a Name, as the archives file it.
std::uint32_t NameHash(const std::string& name);

// A name list of the given text with its index.
NameBase NamesFrom(const std::string& text);

// A view for runs whose rows and messages the test does not look at.
class QuietView final : public UnpackView {
 public:
  void ShowMessage(std::string_view, std::string_view, MessageIcon) override {}
};

}  // namespace mv::test
