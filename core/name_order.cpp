// name_order.cpp: comparing Names as packers sort them, and judging which order an archive follows.
#include "core/name_order.h"

#include <algorithm>

namespace mv {
namespace {

// All but a tenth of the pairs must ascend.
bool MostlyAscending(std::size_t ascending, std::size_t pairs) { return ascending * 10 >= pairs * 9; }

// Only ASCII letters fold; bytes from 0x80 up compare as they stand. The choice decides where the
// bytes between the two cases fall: "_" (0x5F) sorts after "Z" (0x5A) under kUpper, but before "a"
// (0x61) under kLower.
unsigned char Key(char c, NameOrder::Letters letters) {
  const auto b = static_cast<unsigned char>(c);
  if (letters == NameOrder::Letters::kUpper && b >= 'a' && b <= 'z') return static_cast<unsigned char>(b - 0x20);
  if (letters == NameOrder::Letters::kLower && b >= 'A' && b <= 'Z') return static_cast<unsigned char>(b + 0x20);
  return b;
}

// -1, 0 or 1 as a sorts before, with or after b, byte by byte.
int CompareText(std::string_view a, std::string_view b, NameOrder::Letters letters) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const unsigned char x = Key(a[i], letters), y = Key(b[i], letters);
    if (x != y) return x < y ? -1 : 1;
  }
  // With the shared bytes equal, the shorter text sorts first: "ab" before "abc".
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The parts are views into name, so its bytes must outlive the result.
std::vector<Component> Components(std::string_view name, const PathStyle& style) {
  std::vector<Component> parts;
  ComponentIterator it(name, style, Separators::kName);
  while (std::optional<Component> c = it.Next()) parts.push_back(*c);
  return parts;
}

}  // namespace

const std::vector<NameOrder>& KnownNameOrders() {
  using L = NameOrder::Letters;
  using F = NameOrder::Folders;
  static const std::vector<NameOrder> orders = [] {
    std::vector<NameOrder> all;
    // Folders vary slowest, so the three whole-text orders come first. The order matters: OrderOf
    // and FolderLettersOf return the first match, so names that fit several orders get the
    // earliest.
    for (F folders : {F::kWholeText, F::kComponents, F::kFilesFirst})
      for (L letters : {L::kUpper, L::kBytes, L::kLower}) all.push_back({letters, folders});
    return all;
  }();
  return orders;
}

bool NameLess(std::string_view a, std::string_view b, const NameOrder& order, const PathStyle& style) {
  if (order.folders == NameOrder::Folders::kWholeText) return CompareText(a, b, order.letters) < 0;
  const std::vector<Component> x = Components(a, style), y = Components(b, style);
  for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) {
    const int c = CompareText(x[i].text, y[i].text, order.letters);
    if (c == 0) continue;
    // At the first differing component, the path that ends there is a file: "a\z" goes before
    // "a\b\c", although "b" is less than "z".
    if (order.folders == NameOrder::Folders::kFilesFirst) {
      const bool x_file = i + 1 == x.size(), y_file = i + 1 == y.size();
      if (x_file != y_file) return x_file;
    }
    return c < 0;
  }
  return x.size() < y.size();
}

std::optional<NameOrder> OrderOf(const std::vector<std::string_view>& names, const PathStyle& style) {
  if (names.size() < 3) return std::nullopt;
  for (const NameOrder& order : KnownNameOrders()) {
    std::size_t ascending = 0;
    // Asking whether the later name is less lets equal neighbours count as ascending. Up to nine
    // pairs must all ascend (8 of 9 gives 80 against 81); ten pairs allow one descent.
    for (std::size_t i = 1; i < names.size(); ++i) ascending += !NameLess(names[i], names[i - 1], order, style);
    if (MostlyAscending(ascending, names.size() - 1)) return order;
  }
  return std::nullopt;
}

std::optional<NameOrder::Letters> FolderLettersOf(const std::vector<std::string_view>& files, std::size_t runs) {
  // Six names in three runs pass; five in three do not, as 6 > 5.
  if (files.size() < 2 || runs * 2 > files.size()) return std::nullopt;
  for (const NameOrder& order : KnownNameOrders()) {
    // File parts hold no folders to compare, so one whole-text order for each letters' choice is
    // enough.
    if (order.folders != NameOrder::Folders::kWholeText) continue;
    std::size_t ascending = 0;
    for (std::size_t i = 1; i < files.size(); ++i) ascending += CompareText(files[i], files[i - 1], order.letters) >= 0;
    if (MostlyAscending(ascending, files.size() - 1)) return order.letters;
  }
  return std::nullopt;
}

}  // namespace mv
