// make_fuzz_seeds.cpp: writes the seed corpora of the fuzz targets, one folder per target:
//   make_fuzz_seeds DIR   ->   DIR/name_list, DIR/unpack, DIR/hash
// The seeds are the cases that matter for each rule, so the fuzzer starts from inputs that
// already reach every branch instead of from nothing.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/archive.h"

namespace {

namespace fs = std::filesystem;

// Shifting the bytes out gives little-endian order on any host: 0x44444445 becomes 45 44 44 44.
std::string Le32(std::uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
  return bytes;
}

// Only the low 16 bits are kept, so a list must stay below 65536 bytes for its length to survive.
std::string Le16(std::size_t value) { return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8 & 0xFF)}; }

using Record = mv::ArchiveEntry;

// An archive of these records followed by data; the fuzz target turns a hash below the
// list's line count into that line's hash.
std::string Archive(const std::vector<Record>& records, const std::string& data, std::uint32_t count) {
  // The header's count is independent of the records, so a seed can claim 0x100000 entries while
  // its table holds one.
  return mv::EncodeTable(count, records) + data;
}

std::string Archive(const std::vector<Record>& records, const std::string& data) {
  return mv::EncodeTable(records) + data;
}

std::string UnpackInput(const std::string& list, const std::string& archive) { return Le16(list.size()) + list + archive; }

std::string HashInput(std::uint32_t mode, unsigned char point, const std::string& name) {
  return Le32(mode) + static_cast<char>(point) + name;
}

void WriteAll(const fs::path& folder, const std::vector<std::string>& seeds) {
  fs::create_directories(folder);
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "seed-%03zu", i);
    // Binary mode keeps CR, LF and zero bytes as given; the temporary stream closes, and so
    // flushes, at the end of the statement.
    std::ofstream(folder / name, std::ios::binary) << seeds[i];
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_seeds DIR\n");
    return 2;
  }
  const fs::path dir = argv[1];

  // The explicit length 9 carries the text past its zero byte, where a plain literal would stop.
  // The split after \xBF keeps "abc" from being read as more hex digits.
  WriteAll(dir / "name_list",
           {"", "\r\n", "abc\r\nx(ps2)\r\nx\r\nend", "a\r\nb\r\n\r\n", "a\nb\rc\r\nd", "a\n\rb",
            std::string("a\r\nb\0c\r\nd", 9), "\xEF\xBB\xBF" "abc\r\nabc", "Data\\A.bin\r\nDATA\\a.bin\r\n",
            " abc\nabc\n\n|x|\n"});

  // Records below pick these lines by position, 0 for Data\A.bin up to 9 for the empty last line,
  // so reordering them changes what each seed tests.
  const std::string list = "Data\\A.bin\r\nData\\Sub\\b.txt\r\n..\\..\\escape.txt\r\nC:\\drive.txt\r\n"
                           "\\lead.txt\r\n/abs/path.txt\r\nfolder\\\r\nData\r\nCON\\aux.txt\r\n\r\n";
  const std::string data = "0123456789abcdefghijklmnopqrstuvwxyz";
  // Offset of the first data byte behind a 4-byte header and 12-byte records: at(3) is 40. The
  // argument must equal the seed's record count.
  auto at = [](std::size_t records) { return static_cast<std::uint32_t>(4 + 12 * records); };
  // Among the cases: ranges that overlap (40 to 49 and 45 to 54), an entry that copies the table
  // itself, Data wanted as both folder and file, and 0xFFFFFFF0 + 0x20, which passes 32 bits.
  WriteAll(dir / "unpack",
           {UnpackInput(list, Archive({}, "")),
            UnpackInput(list, Archive({{0, at(3), 10}, {1, at(3) + 5, 10}, {0xABCD, at(3), 0}}, data)),
            UnpackInput(list, Archive({{2, at(5), 4}, {3, at(5), 4}, {4, at(5), 4}, {5, at(5), 4}, {8, at(5), 4}}, data)),
            UnpackInput(list, Archive({{0, 0, at(2)}, {0, 0, 4}}, data)),
            UnpackInput(list, Archive({{6, at(1), 3}}, data)),
            UnpackInput(list, Archive({{1, at(2), 3}, {7, at(2), 3}}, data)),
            UnpackInput(list, Archive({{0, at(1), 1000}}, data)),
            UnpackInput(list, Archive({{0, 0xFFFFFFF0u, 0x20}, {1, 0x80000000u, 0}}, data)),
            UnpackInput(list, Archive({{9, at(1), 2}}, data)),
            UnpackInput(list, Archive({{0, at(1), 1}}, data, 0x100000)),
            UnpackInput(list, Archive({{0, at(1), 1}}, "", 5)),
            UnpackInput("", "\x01\x00")});

  // Modes 24 to 26 surround the zero divisor 25 - m; 0x44444445 makes 15 * m - 11 wrap to zero.
  // "x(gc)(ps2)" loses both suffixes, "x(ps2)(gc)" only the last.
  WriteAll(dir / "hash", {HashInput(6, 0, ""), HashInput(6, 1, "abc"), HashInput(0, 2, "a.b\\c"),
                          HashInput(3, 3, "x(ps2)"), HashInput(6, 0, "x(gc)(ps2)"), HashInput(6, 0, "x(ps2)(gc)"),
                          HashInput(6, 0, "x(P.S2)"), HashInput(1, 1, "abc"), HashInput(2, 1, "abc"),
                          HashInput(7, 0, "abc"), HashInput(24, 0, "abc"), HashInput(25, 0, "abc"),
                          HashInput(26, 0, "abc"), HashInput(0x44444445u, 0, "abc"), HashInput(6, 0, "\x80\xC0|")});
  return 0;
}
