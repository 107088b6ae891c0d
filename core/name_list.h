// name_list.h: the candidate Names of the name list file, one per line, kept as bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

// The lines of a name list in file order, repeated lines included.
// One buffer holds the file's bytes, each line zero-terminated in place of its break,
// and one offset per line says where it starts: no string object per line.
// Appends chunk to text up to its first zero byte, where a text ends; false once that byte is
// met, so that a reader stops there and never holds what follows.
bool AppendTextChunk(std::string& text, std::string_view chunk);

class NameList {
 public:
  NameList() = default;

  // Cuts text into lines: it ends at its first zero byte; CR LF, a lone CR and a lone LF
  // are one break each (so LF CR is two); a break at the very end adds no line; bytes
  // stay as they stand, a UTF-8 byte-order mark included.
  static NameList FromBytes(std::string text);

  // Adds the lines of other after this list's own: each list's lines stay as they were cut,
  // so no line runs on from one list into the next.
  void Append(const NameList& other);

  std::size_t size() const { return starts_.size(); }
  bool empty() const { return starts_.empty(); }

  // Line k as a zero-terminated string, the form the hash function takes.
  const char* c_str(std::size_t k) const { return bytes_.data() + starts_[k]; }
  std::string_view operator[](std::size_t k) const { return c_str(k); }
  // Asks the memory for where line k starts, ahead of a c_str(k) in a loop that waits on memory.
  void PrefetchStart(std::size_t k) const { __builtin_prefetch(&starts_[k]); }

  // True when any line holds the byte c (not a zero byte).
  bool AnyLineHolds(char c) const;

 private:
  std::string bytes_;
  std::vector<std::uint64_t> starts_;
};

}  // namespace mv
