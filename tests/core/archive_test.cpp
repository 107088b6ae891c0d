// archive_test.cpp: the table's encoding and the reader, against bytes written out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/archive.h"
#include "core/error.h"

namespace mv {
namespace {

// Turns bytes into a string that gtest can compare and print; the explicit length keeps zero
// bytes.
std::string Text(std::span<const std::byte> bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The span only points into text, so the string must outlive it.
std::span<const std::byte> Bytes(const std::string& text) { return std::as_bytes(std::span(text)); }

// An archive held in memory.
class MemoryArchive final : public ReadableFile {
 public:
  explicit MemoryArchive(std::string bytes) : bytes_(std::move(bytes)) {}
  std::uint64_t Size() override { return bytes_.size(); }
  std::size_t ReadAt(std::uint64_t offset, std::span<std::byte> buffer) override {
    // A read at or past the end gives 0 bytes, and returning here keeps the subtraction below from
    // wrapping. A read across the end is cut short: 10 bytes asked at offset 28 of 32 give 4.
    if (offset >= bytes_.size()) return 0;
    const std::size_t n = std::min<std::size_t>(buffer.size(), bytes_.size() - offset);
    std::copy_n(Bytes(bytes_).begin() + static_cast<std::ptrdiff_t>(offset), n, buffer.begin());
    return n;
  }

 private:
  std::string bytes_;
};

// A header of 2 and two records: every number little-endian, each byte telling its place.
const std::string kTwoEntries("\x02\x00\x00\x00"
                              "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C"
                              "\xF1\xF2\xF3\xF4\x00\x00\x00\x80\xFF\xFF\xFF\xFF",
                              28);
// The bytes 01 02 03 04 make 0x04030201, so a swapped byte or field shows in the value.
const ArchiveEntry kFirst{0x04030201, 0x08070605, 0x0C0B0A09};
// Each number has its top bit set, which would show a byte widened with its sign.
const ArchiveEntry kSecond{0xF4F3F2F1, 0x80000000, 0xFFFFFFFF};

TEST(ArchiveTable, EncodesLittleEndianHashOffsetSize) {
  EXPECT_EQ(Text(EncodeHeader({2})), kTwoEntries.substr(0, 4));
  EXPECT_EQ(Text(EncodeHeader({0xFFFFF})), std::string("\xFF\xFF\x0F\x00", 4));
  EXPECT_EQ(Text(EncodeEntry(kFirst)), kTwoEntries.substr(4, 12));
  EXPECT_EQ(Text(EncodeEntry(kSecond)), kTwoEntries.substr(16, 12));
  const std::vector<ArchiveEntry> both{kFirst, kSecond};
  EXPECT_EQ(EncodeTable(both), kTwoEntries);
  // The count comes from the first argument, not from the number of records given.
  EXPECT_EQ(EncodeTable(7, {}), std::string("\x07\x00\x00\x00", 4));
}

TEST(ArchiveTable, DecodesWhatItEncodes) {
  EXPECT_EQ(DecodeHeader(Bytes(kTwoEntries)).entry_count, 2u);
  // The span runs on past the record; decoding takes the 12 bytes at its start.
  EXPECT_EQ(DecodeEntry(Bytes(kTwoEntries).subspan(4)), kFirst);
  EXPECT_EQ(DecodeEntry(Bytes(kTwoEntries).subspan(16)), kSecond);
}

TEST(ArchiveReader, ReadsTheRecordsInTableOrderThenNoMore) {
  MemoryArchive file(kTwoEntries + "data");
  ArchiveReader reader(file);
  std::optional<ArchiveHeader> header = reader.ReadHeader();
  ASSERT_TRUE(header);
  EXPECT_EQ(header->entry_count, 2u);
  EXPECT_EQ(reader.NextEntry(), kFirst);
  EXPECT_EQ(reader.NextEntry(), kSecond);
  // The count in the header ends the reading, although the file goes on with "data".
  EXPECT_THROW(reader.NextEntry(), Error);
}

TEST(ArchiveReader, RefusesAHeaderThatCannotBe) {
  struct Case {
    const char* what;
    std::string bytes;
    bool valid;
  } cases[] = {
      {"no entries", std::string("\0\0\0\0", 4), true},
      {"empty file", "", false},
      {"three bytes", std::string("\0\0\0", 3), false},
      {"count 1,048,575 with its table", std::string("\xFF\xFF\x0F\x00", 4) + std::string(12 * 0xFFFFF, '\0'), true},
      {"count 1,048,576 with its table", std::string("\x00\x00\x10\x00", 4) + std::string(12 * 0x100000, '\0'), false},
      {"count 2^32 - 1", "\xFF\xFF\xFF\xFF", false},
      {"a table one byte short", kTwoEntries.substr(0, 27), false},
  };
  // The two large cases bring a table of full length, so only the count tells them apart: 0xFFFFF
  // is the greatest taken. The last case needs 4 + 2 * 12 = 28 bytes and has 27.
  for (const Case& c : cases) {
    MemoryArchive file(c.bytes);
    EXPECT_EQ(ArchiveReader(file).ReadHeader().has_value(), c.valid) << c.what;
  }
}

TEST(ArchiveReader, ARecordGoneSinceTheHeaderWasReadIsTheReadError) {
  // Ten thousand records, and the file loses its second half once the header is read.
  class Shrinking final : public ReadableFile {
   public:
    explicit Shrinking(std::string bytes) : whole(std::move(bytes)) {}
    std::uint64_t Size() override { return whole.size(); }
    std::size_t ReadAt(std::uint64_t offset, std::span<std::byte> buffer) override {
      // The first read sees the whole file and later ones only half, while Size keeps giving the
      // old length, so the loss shows only as a short read.
      const std::uint64_t end = header_read ? whole.size() / 2 : whole.size();
      header_read = true;
      if (offset >= end) return 0;
      const std::size_t n = std::min<std::size_t>(buffer.size(), end - offset);
      std::copy_n(Bytes(whole).begin() + static_cast<std::ptrdiff_t>(offset), n, buffer.begin());
      return n;
    }
    std::string whole;
    bool header_read = false;
  };
  // The bytes 10 27 make 0x2710, which is 10000. Of the 120004 bytes 60002 remain, enough for 4999
  // whole records.
  Shrinking file(std::string("\x10\x27\x00\x00", 4) + std::string(12 * 10000, '\x01'));
  ArchiveReader reader(file);
  ASSERT_TRUE(reader.ReadHeader());
  try {
    // The error may come at any of these calls, depending on how far the reader reads ahead; FAIL
    // is reached only if none throws.
    for (int i = 0; i < 10000; ++i) reader.NextEntry();
    FAIL() << "every record was read from half a table";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "Stream read error");
  }
}

}  // namespace
}  // namespace mv
