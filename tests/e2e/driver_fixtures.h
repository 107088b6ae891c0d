// driver_fixtures.h: the files the scenarios work on: generated archives and name lists,
// scratch copies of the program's release files, and output trees read back for comparison.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

// The name hash that an archive files a name under (mode 6 of MVLib).
std::uint32_t NameHash(std::string_view name);
// Eight upper-case hexadecimal digits.
std::string Hex8(std::uint32_t value);

// One record of an archive's entry table, with the offset counted from the archive's start.
struct Record {
  std::uint32_t hash;
  std::uint32_t offset;
  std::uint32_t size;
};

// Builds an archive: the entry count, the table, then the data region.
class ArchiveBuilder {
 public:
  // An entry whose bytes are appended to the data region.
  void Add(std::uint32_t hash, std::string_view bytes);
  // An entry for any range, counted from the start of the archive.
  void AddRange(std::uint32_t hash, std::uint32_t offset, std::uint32_t size);
  // An entry for a range counted from the start of the data region.
  void AddDataRange(std::uint32_t hash, std::uint32_t data_offset, std::uint32_t size);
  std::size_t DataSize() const { return data_.size(); }
  // The table as written: offsets of the entries with bytes of their own are made absolute.
  std::vector<Record> Records() const;
  std::string Bytes() const;

 private:
  struct Pending {
    Record record;
    bool in_data;  // record.offset counts from the start of the data region
  };
  std::vector<Pending> entries_;
  std::string data_;
};

// Distinct bytes of the given length, so that misplaced ranges show in a comparison.
std::string PatternBytes(std::size_t length, unsigned seed);
// Four little-endian bytes.
std::string U32(std::uint32_t value);

void WriteBytes(const std::string& path, std::string_view bytes);
std::optional<std::string> ReadBytes(const std::string& path);
// The lines joined with CR LF, each line ending in one.
std::string NameListText(const std::vector<std::string>& lines);
void MakeFolder(const std::string& path);
bool IsFolder(const std::string& path);
bool IsFile(const std::string& path);

// Everything below a folder: relative path -> the file's bytes, or nothing for a folder.
using Tree = std::map<std::string, std::optional<std::string>>;
Tree ReadTree(const std::string& root);
// The first differences between two trees, one a line; empty when they are equal.
std::string TreeDifferences(const Tree& actual, const Tree& expected, std::string_view actual_name,
                            std::string_view expected_name);

// Where the run takes its program files from and where it works.
struct Environment {
  std::string bin;    // folder of MVDATUnpacker.exe and MVLib.dll
  std::string mvdat;  // the command-line unpacker that the window's output is compared with
  std::string work;   // scratch folder, empty at the start
  std::string shots;  // folder for the screenshots
  // A folder whose links\Data is a link to its outside\, which is empty: Wine can make no
  // link itself, so the script that starts the driver makes it.
  std::string links;
  // The release zip unpacked, as a user has it: the programs, the readme and Projects\.
  std::string release;
};

// A scratch copy of the release files in work\name: the program and its library, and the
// name list unless lines is nothing. Returns the program file's full path.
std::string MakeRelease(const Environment& env, const std::string& name,
                        const std::optional<std::vector<std::string>>& lines);

// Runs program (an mvdat.exe) with the arguments, its output going to the file log, and fails
// unless it succeeds. Returns what it printed.
std::string RunMvdat(const Environment& env, const std::string& program, const std::string& arguments,
                     const std::string& log);
// Runs `mvdat unpack ARCHIVE --names LIST -o OUT` and fails unless it succeeds.
void RunMvdatUnpack(const Environment& env, const std::string& archive, const std::string& list,
                    const std::string& out);

}  // namespace e2e
