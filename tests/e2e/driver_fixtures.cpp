// driver_fixtures.cpp: archive and name-list generation, release copies, output trees.
#include "tests/e2e/driver_fixtures.h"

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "tests/e2e/driver_support.h"
#include "tests/e2e/driver_win32.h"
#include "mvlib/mvlib.h"

namespace e2e {

// Makes the scenarios' input and reads their output back: archives are put together in memory,
// release folders laid out on disk, the command-line unpacker run, and folder trees loaded into
// maps for comparison. ArchiveBuilder collects entries and data first and works out absolute
// offsets only in Records, which Bytes also uses, because the table's length depends on the number
// of entries. File and process errors mostly go through Expect, while ReadBytes returns nothing
// for a file that can't be opened.
std::uint32_t NameHash(std::string_view name) { return mv_gethash(6, std::string(name).c_str()); }

std::string Hex8(std::uint32_t value) {
  // Eight digits and the terminating null. Small values are padded: 0x1A2B gives "00001A2B".
  char text[9];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
  return text;
}

std::string U32(std::uint32_t value) {
  std::string bytes(4, '\0');
  // Shifting takes the lowest byte first whatever the host's byte order: 0x01020304 becomes 04 03
  // 02 01.
  for (int i = 0; i < 4; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

// The same seed gives the same bytes in every run, and a shorter result is the start of a longer
// one. The arithmetic wraps at 32 bits by design. Seed 0 starts with state 1, steps to 1015568748
// and yields 0x3C as its first byte.
std::string PatternBytes(std::size_t length, unsigned seed) {
  std::string bytes(length, '\0');
  std::uint32_t state = seed * 2654435761u + 1;
  for (char& byte : bytes) {
    state = state * 1664525u + 1013904223u;
    // The top byte is used because the low bits of such a generator repeat after short periods.
    byte = static_cast<char>(state >> 24);
  }
  return bytes;
}

void ArchiveBuilder::Add(std::uint32_t hash, std::string_view bytes) {
  // data_.size() is the place where the bytes will land, so the entry must be recorded before the
  // append. Adding 5 bytes and then 3 gives the offsets 0 and 5.
  entries_.push_back(
      {{hash, static_cast<std::uint32_t>(data_.size()), static_cast<std::uint32_t>(bytes.size())}, true});
  data_.append(bytes);
}

// Stores no bytes and checks nothing, so a range can reach past the end of the archive or into the
// table.
void ArchiveBuilder::AddRange(std::uint32_t hash, std::uint32_t offset, std::uint32_t size) {
  entries_.push_back({{hash, offset, size}, false});
}

// The range may overlap bytes that other entries use, and it may be given before those bytes are
// added.
void ArchiveBuilder::AddDataRange(std::uint32_t hash, std::uint32_t data_offset, std::uint32_t size) {
  entries_.push_back({{hash, data_offset, size}, true});
}

std::vector<Record> ArchiveBuilder::Records() const {
  // Four bytes for the count and twelve for each record: with two entries the data starts at 28,
  // and data offset 5 becomes 33. Every further entry moves the data region, so records fetched
  // earlier no longer fit.
  const auto data_start = static_cast<std::uint32_t>(4 + 12 * entries_.size());
  std::vector<Record> records;
  for (const Pending& entry : entries_) {
    Record record = entry.record;
    // Only the copy is changed; entries_ keeps its relative offsets, so Records and Bytes can be
    // called repeatedly.
    if (entry.in_data) record.offset += data_start;
    records.push_back(record);
  }
  return records;
}

std::string ArchiveBuilder::Bytes() const {
  std::string bytes = U32(static_cast<std::uint32_t>(entries_.size()));
  for (const Record& record : Records()) bytes += U32(record.hash) + U32(record.offset) + U32(record.size);
  return bytes + data_;
}

void WriteBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  Expect(static_cast<bool>(out), "cannot write the fixture " + path);
}

// An empty file gives an empty string, which is different from nothing, the result for a file that
// can't be opened.
std::optional<std::string> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string NameListText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Creates the last folder of the path only, so the parent has to exist already.
void MakeFolder(const std::string& path) {
  Expect(CreateDirectoryA(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS,
         "cannot make the folder " + path);
}

bool IsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would pass
  // for a folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

namespace {

// Search handles are closed with FindClose, not CloseHandle, hence a deleter of their own.
struct FindCloser {
  void operator()(HANDLE search) const { FindClose(search); }
};

void ReadTreeInto(const std::string& root, const std::string& relative, Tree& tree) {
  WIN32_FIND_DATAA found;
  const std::string folder = relative.empty() ? root : root + "\\" + relative;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  // A missing root therefore gives an empty tree, the same as an empty folder.
  if (search == INVALID_HANDLE_VALUE) return;
  const std::unique_ptr<void, FindCloser> closer(search);
  do {
    const std::string name = found.cFileName;
    // Following these two entries would make the recursion endless.
    if (name == "." || name == "..") continue;
    const std::string path = relative.empty() ? name : relative + "\\" + name;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      // Recorded before going down, so that an empty folder also appears in the tree.
      tree[path] = std::nullopt;
      ReadTreeInto(root, path, tree);
    } else {
      tree[path] = ReadBytes(root + "\\" + path).value_or("<unreadable>");
    }
  } while (FindNextFileA(search, &found));
}

std::string Kind(const std::optional<std::string>& node) {
  return node ? "a file of " + std::to_string(node->size()) + " bytes" : "a folder";
}

}  // namespace

Tree ReadTree(const std::string& root) {
  Tree tree;
  ReadTreeInto(root, "", tree);
  return tree;
}

std::string TreeDifferences(const Tree& actual, const Tree& expected, std::string_view actual_name,
                            std::string_view expected_name) {
  constexpr int kShown = 8;
  std::ostringstream out;
  int shown = 0;
  auto note = [&](const std::string& line) {
    // shown goes on counting after the limit, which gives the closing line its number: 11
    // differences print 8 lines and "... 3 more".
    if (shown++ < kShown) out << "\n  " << line;
  };
  for (const auto& [path, node] : expected) {
    const auto it = actual.find(path);
    if (it == actual.end()) {
      note(path + ": missing from " + std::string(actual_name) + " (" + std::string(expected_name) + " has " +
           Kind(node) + ")");
    } else if (it->second != node) {
      note(path + ": " + std::string(actual_name) + " has " + Kind(it->second) + ", " + std::string(expected_name) +
           " has " + Kind(node) + (it->second && node ? " with other bytes" : ""));
    }
  }
  // The first pass covers missing and differing paths; this one adds only those that expected
  // lacks, so no path is noted twice.
  for (const auto& [path, node] : actual) {
    if (!expected.contains(path)) note(path + ": only in " + std::string(actual_name) + " (" + Kind(node) + ")");
  }
  if (shown > kShown) out << "\n  ... " << shown - kShown << " more";
  return out.str();
}

std::string MakeRelease(const Environment& env, const std::string& name,
                        const std::optional<std::vector<std::string>>& lines) {
  const std::string folder = env.work + "\\" + name;
  MakeFolder(folder);
  for (const char* file : {"MVDATUnpacker.exe", "MVLib.dll"}) {
    // FALSE lets the copy replace a file that is already there.
    Expect(CopyFileA((env.bin + "\\" + file).c_str(), (folder + "\\" + file).c_str(), FALSE) != 0,
           "cannot copy " + std::string(file) + " from " + env.bin);
  }
  // An empty vector still writes a list file, one of zero bytes; only nothing leaves it out.
  if (lines) {
    MakeFolder(folder + "\\Projects");
    WriteBytes(folder + "\\Projects\\FileNames.list", NameListText(*lines));
  }
  return folder + "\\MVDATUnpacker.exe";
}

std::string RunMvdat(const Environment& env, const std::string& program, const std::string& arguments,
                     const std::string& log) {
  // The log handle has to be inheritable for the child process to write to it.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  {
    // The inner block closes the log handle before the final read. Sharing for reading is needed
    // because the failure message below reads the log while this handle is still open.
    const UniqueHandle log_file(CreateFileA(log.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                            FILE_ATTRIBUTE_NORMAL, nullptr));
    Expect(log_file.get() != INVALID_HANDLE_VALUE, "cannot create " + log);
    const ChildProcess mvdat(program, arguments, env.work, log_file.get());
    const auto code = mvdat.WaitExit(static_cast<DWORD>(kUnpackTimeout.count()));
    // Must come before *code is used, which is empty when the time ran out.
    Expect(code.has_value(), "mvdat " + arguments + " did not finish within " + std::to_string(kUnpackTimeout.count()) +
                                 " ms");
    Expect(*code == 0, "mvdat " + arguments + " failed with exit status " + std::to_string(*code) + ": " +
                           ReadBytes(log).value_or(""));
  }
  return ReadBytes(log).value_or("");
}

void RunMvdatUnpack(const Environment& env, const std::string& archive, const std::string& list,
                    const std::string& out) {
  // The paths are quoted because they may contain spaces. The log lies beside the output folder,
  // not in it, so it doesn't show up when that tree is compared.
  RunMvdat(env, env.mvdat, "unpack \"" + archive + "\" --names \"" + list + "\" -o \"" + out + "\"", out + ".log");
}

}  // namespace e2e
