// hash_index.cpp: building and searching the hash index.
#include "core/hash_index.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/hash_text.h"
#include "core/messages.h"
#include "mvlib/mvlib.h"

namespace mv {

namespace {
constexpr std::size_t kLinesPerTick = 4096;
// From this many lines on, the lines are hashed on several threads.
constexpr std::size_t kLinesForThreads = 65536;
constexpr unsigned kMostThreads = 4;
}  // namespace

HashIndex HashIndex::Build(const NameList& names, const std::function<void()>& tick) {
  if (names.size() > std::numeric_limits<std::uint32_t>::max()) throw Error(kNameListTooLong);
  HashIndex index;
  index.pairs_.resize(names.size());
  // A long list is hashed a part a thread, the first part on this thread, which ticks.
  const unsigned parts =
      names.size() >= kLinesForThreads ? std::clamp(std::thread::hardware_concurrency(), 1u, kMostThreads) : 1;
  auto hash_part = [&names, &index, parts](unsigned part, const std::function<void()>* ticks) {
    const std::size_t end = names.size() * (part + 1) / parts;
    for (std::size_t k = names.size() * part / parts; k < end; ++k) {
      index.pairs_[k] = {mv_gethash(kNameHashMode, names.c_str(k)), static_cast<std::uint32_t>(k)};
      if (ticks != nullptr && *ticks && k % kLinesPerTick == kLinesPerTick - 1) (*ticks)();
    }
  };
  {
    std::vector<std::jthread> others;
    for (unsigned part = 1; part < parts; ++part) others.emplace_back(hash_part, part, nullptr);
    hash_part(0, &tick);
  }
  // By hash, the lines of one hash in the order they came, which is theirs: a radix sort from
  // the lowest digit, three of 11 bits, each pass keeping the order of equal digits (a million
  // lines in a tenth of the time of a comparison sort).
  constexpr unsigned kDigitBits = 11;
  constexpr std::uint32_t kDigits = 1u << kDigitBits;
  std::vector<std::size_t> starts(3 * kDigits, 0);
  auto digit = [](std::uint32_t hash, unsigned pass) { return (hash >> (pass * kDigitBits)) & (kDigits - 1); };
  for (const Pair& pair : index.pairs_)
    for (unsigned pass = 0; pass < 3; ++pass) ++starts[pass * kDigits + digit(pair.hash, pass)];
  std::vector<Pair> sorted(index.pairs_.size());
  for (unsigned pass = 0; pass < 3; ++pass) {
    std::size_t at = 0;
    for (std::uint32_t d = 0; d < kDigits; ++d) at += std::exchange(starts[pass * kDigits + d], at);
    for (const Pair& pair : index.pairs_) sorted[starts[pass * kDigits + digit(pair.hash, pass)]++] = pair;
    index.pairs_.swap(sorted);
  }
  return index;
}

std::optional<std::size_t> HashIndex::Find(std::uint32_t hash) const {
  std::size_t at = pairs_.size();
  return Find(hash, at);
}

std::optional<std::size_t> HashIndex::Find(std::uint32_t hash, std::size_t& at) const {
  // The first pair of hash or above is searched in [low, high). Every pair before at is below
  // hash when the pair just before it is: then the search gallops from there.
  std::size_t low = 0;
  std::size_t high = pairs_.size();
  if (at <= pairs_.size() && (at == 0 || pairs_[at - 1].hash < hash)) {
    low = at;
    for (std::size_t step = 1;; step *= 2) {
      const std::size_t probe = low + step - 1;
      if (probe >= pairs_.size()) break;
      if (pairs_[probe].hash >= hash) {
        high = probe + 1;
        break;
      }
      low = probe + 1;
    }
  }
  const auto it = std::lower_bound(pairs_.begin() + static_cast<std::ptrdiff_t>(low),
                                   pairs_.begin() + static_cast<std::ptrdiff_t>(high), hash,
                                   [](const Pair& p, std::uint32_t h) { return p.hash < h; });
  at = static_cast<std::size_t>(it - pairs_.begin());
  if (it == pairs_.end() || it->hash != hash) return std::nullopt;
  return it->line;
}

namespace {

constexpr std::string_view kUnknownFolder = "__Unknown\\";

void WriteUnknownName(std::uint32_t hash, std::string& name) {
  name.assign(kUnknownFolder);
  name.append(8, '0');
  WriteHashText(hash, name.data() + name.size() - 8);
}

}  // namespace

std::string UnknownName(std::uint32_t hash) {
  std::string name;
  WriteUnknownName(hash, name);
  return name;
}

std::optional<std::uint32_t> UnknownNameHash(std::string_view name) {
  if (name.size() != kUnknownFolder.size() + 8 || !name.starts_with(kUnknownFolder)) return std::nullopt;
  const std::string_view digits = name.substr(kUnknownFolder.size());
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
    return std::nullopt;
  return ParseHashText(digits);
}

std::string LookupName(const NameList& names, const HashIndex& index, std::uint32_t hash) {
  std::string name;
  LookupName(names, index.Find(hash), hash, name);
  return name;
}

void LookupName(const NameList& names, std::optional<std::size_t> line, std::uint32_t hash, std::string& name) {
  if (line) {
    name.assign(names[*line]);
    return;
  }
  WriteUnknownName(hash, name);
}

}  // namespace mv
