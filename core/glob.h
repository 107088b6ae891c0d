// glob.h: matching Names against the patterns of "mvdat list --only" and "mvdat unpack --only".
#pragma once

#include <bitset>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

// A pattern compiled once and matched against many Names, each in time proportional to the
// Name's length times the pattern's: no pattern makes a match backtrack.
//
// "\" and "/" are both separators and match each other. "*" matches any bytes within one
// folder level, "**" any bytes, separators included ("**/" also matches no folder at all),
// "?" one byte other than a separator, "[abc]", "[a-z]" and "[!x]" one byte of the set (or
// not of it, for "!" or "^") other than a separator, "{de,fr}" one of the alternatives, each
// a pattern itself. A "[" or "{" that is never closed stands for itself. Letters match either
// case (ASCII). A pattern without a separator is matched against the file part of the Name,
// so that "*.dds" is every DDS file at any depth; one with a separator against the whole Name.
class Glob {
 public:
  explicit Glob(std::string_view pattern);

  bool Matches(std::string_view name) const;
  const std::string& Text() const { return text_; }

 private:
  enum class Kind : std::uint8_t { kByte, kSeparator, kSet, kLevel, kAnything, kSplit, kMatch };
  struct State {
    Kind kind;
    std::uint8_t byte = 0;        // kByte: the byte, folded to lower case
    std::uint32_t set = 0;        // kSet: index into sets_
    std::uint32_t next = 0;       // the state after this one
    std::vector<std::uint32_t> split{};  // kSplit: the states it leads to without a byte
  };
  class Compiler;
  // The states in the order of a walk of the tree that "next" makes of those kinds that keep
  // it: one state is on another's way forward when its in <= the other's in <= its out.
  struct Forest {
    std::vector<std::uint32_t> in, out;
  };
  static Forest BuildForest(const std::vector<State>& states, bool (*keeps)(Kind));
  void DropCovered(std::vector<std::uint32_t>& states, const Forest& forest, Kind cover,
                   std::vector<std::uint32_t>& scratch) const;

  std::string text_;
  bool whole_name_ = false;
  std::vector<State> states_;
  std::vector<std::bitset<256>> sets_;
  std::uint32_t start_ = 0;
  Forest within_level_;  // ways forward through bytes, sets and "*"
  Forest anywhere_;      // ways forward through any state that takes a byte
};

// The patterns of one run's --only, for mvdat and the Python module alike: a Name is taken
// when any of them matches it, and each pattern remembers whether it ever matched, so that
// one that never did is reported.
class GlobSet {
 public:
  explicit GlobSet(const std::vector<std::string>& patterns);

  bool empty() const { return globs_.empty(); }
  bool Accepts(std::string_view name);
  // Accepts as a filter of the Names of a run (UnpackRequest::include): empty, taking every
  // Name, when no pattern was given. It refers to this set, which must outlive it.
  std::function<bool(std::string_view name)> Filter();

  // The error of each pattern that has matched no Name so far, in the order given: "--only
  // "PATTERN" matched no entry". A run that ends with one has failed.
  std::vector<std::string> UnmatchedErrors() const;

 private:
  std::vector<Glob> globs_;
  std::vector<bool> matched_;
};

}  // namespace mv
