// pattern_shares.cpp: each sampled listed name matched against each pattern, its slots taking
// the values that the other names of its folder, its family or the whole list give.
#include "core/guess/pattern_shares.h"

#include <algorithm>
#include <array>
#include <functional>
#include <unordered_set>

#include "core/guess/folder_values.h"
#include "core/guess/slot_values.h"

namespace mv {
namespace {

// A folder's names lean on the share of all judged names as on this many names of their own.
constexpr double kPriorNames = 4;
constexpr int kUnreached = static_cast<int>(kScopes);

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
using Ids = std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>>;

std::uint32_t Intern(Ids& ids, std::string_view text) {
  return ids.emplace(std::string(text), static_cast<std::uint32_t>(ids.size())).first->second;
}

// How many listed names give a value, in each folder, in each family (a parent's children and
// the parent itself) and in the whole list.
class ValueCounts {
 public:
  void Add(std::uint32_t folder, std::uint32_t family, std::string_view value) {
    const std::uint32_t id = Intern(ids_, value);
    if (id == whole_.size()) whole_.push_back(0);
    ++whole_[id];
    ++in_[Key(folder, false, id)];
    ++in_[Key(family, true, id)];
    // A folder's values are also those of its children's family; the top folder is its own parent.
    if (folder != family) ++in_[Key(folder, true, id)];
  }

  // The nearest scope where someone other than the judged name gives value: own is 1 when the
  // judged name gives it too. kUnreached when nobody else does.
  int Level(std::string_view value, std::uint32_t folder, std::uint32_t family,
            const std::unordered_set<std::uint32_t>& own) const {
    auto found = ids_.find(value);
    if (found == ids_.end()) return kUnreached;
    const std::uint32_t id = found->second;
    const std::uint32_t mine = own.contains(id) ? 1 : 0;
    if (Count(Key(folder, false, id)) > mine) return static_cast<int>(Scope::kFolder);
    if (Count(Key(family, true, id)) > mine) return static_cast<int>(Scope::kFamily);
    return whole_[id] > mine ? static_cast<int>(Scope::kWhole) : kUnreached;
  }

  std::uint32_t IdOf(std::string_view value) const {
    auto found = ids_.find(value);
    return found == ids_.end() ? UINT32_MAX : found->second;
  }

 private:
  static std::uint64_t Key(std::uint32_t scope, bool family, std::uint32_t id) {
    return std::uint64_t{scope} << 33 | std::uint64_t{family} << 32 | id;
  }
  std::uint32_t Count(std::uint64_t key) const {
    auto found = in_.find(key);
    return found == in_.end() ? 0 : found->second;
  }
  Ids ids_;
  std::vector<std::uint32_t> whole_;
  std::unordered_map<std::uint64_t, std::uint32_t> in_;
};

struct Listed {
  std::string folded;      // the whole name
  std::size_t file_start;  // where its file part begins
  std::uint32_t folder, family;
  std::unordered_set<std::uint32_t> words;  // ids of the words of its stem
  std::unordered_set<std::uint32_t> ext;    // id of its extension
  int width;                                // of the number its stem ends in, 0 for none
};

class Judge {
 public:
  Judge(const ValueCounts& words, const ValueCounts& exts, const std::vector<std::uint32_t>& listed,
        const std::vector<std::array<std::uint32_t, kMaxNumWidth + 1>>& folder_widths,
        const std::vector<std::array<std::uint32_t, kMaxNumWidth + 1>>& family_widths, const Ids& always_words,
        const Ids& always_exts)
      : words_(words), exts_(exts), listed_(listed), folder_widths_(folder_widths), family_widths_(family_widths),
        always_words_(always_words), always_exts_(always_exts) {}

  // The nearest scope whose values make the name by the pattern, or kUnreached.
  int Level(const Pattern& pattern, const Listed& name) {
    name_ = &name;
    parts_ = &pattern.parts;
    const std::size_t cells = (parts_->size() + 1) * (name.folded.size() + 1);
    memo_.assign(cells, -1);
    return Best(0, 0);
  }

 private:
  int Best(std::size_t part, std::size_t pos) {
    const std::string& text = name_->folded;
    if (part == parts_->size()) return pos == text.size() ? 0 : kUnreached;
    signed char& memo = memo_[part * (text.size() + 1) + pos];
    if (memo >= 0) return memo;
    int best = kUnreached;
    auto consider = [&](int level, std::size_t end) {
      if (level < best) best = std::min(best, std::max(level, Best(part + 1, end)));
    };
    const PatternPart& p = (*parts_)[part];
    const std::string_view rest = std::string_view(text).substr(pos);
    switch (p.kind) {
      case SlotKind::kLiteral: {
        const std::string literal = FoldedText(p.literal);
        if (rest.starts_with(literal)) consider(0, pos + literal.size());
        break;
      }
      case SlotKind::kDir:
        // The folder that the name stands in, when others stand there too.
        if (pos == 0 && listed_[name_->folder] > 1) consider(0, name_->file_start);
        break;
      case SlotKind::kWord:
        for (std::size_t end = pos + 1; end <= text.size(); ++end) {
          const std::string_view word = std::string_view(text).substr(pos, end - pos);
          const int level = always_words_.contains(word) ? 0 : words_.Level(word, name_->folder, name_->family, name_->words);
          if (level < kUnreached) consider(level, end);
        }
        break;
      case SlotKind::kExt:
        for (std::size_t end = pos; end <= text.size(); ++end) {
          const std::string_view ext = std::string_view(text).substr(pos, end - pos);
          const int level = always_exts_.contains(ext) ? 0 : exts_.Level(ext, name_->folder, name_->family, name_->ext);
          if (level < kUnreached) consider(level, end);
        }
        break;
      case SlotKind::kNum: {
        std::size_t digits = 0;
        while (digits < rest.size() && digits < static_cast<std::size_t>(kMaxNumWidth) && rest[digits] >= '0' &&
               rest[digits] <= '9')
          ++digits;
        for (std::size_t w = 1; w <= digits; ++w)
          if (p.width == 0 || static_cast<std::size_t>(p.width) == w)
            consider(WidthLevel(static_cast<int>(w), p.width > 0), pos + w);
        break;
      }
    }
    memo = static_cast<signed char>(best);
    return best;
  }

  // Numbers of a width come from the folder's names, or from its family's: the whole list
  // takes each folder's own for {num}, and every width asked for ({num:W}).
  int WidthLevel(int width, bool asked) const {
    const std::uint32_t mine = name_->width == width ? 1 : 0;
    if (folder_widths_[name_->folder][static_cast<std::size_t>(width)] > mine) return static_cast<int>(Scope::kFolder);
    if (family_widths_[name_->family][static_cast<std::size_t>(width)] > mine) return static_cast<int>(Scope::kFamily);
    return asked ? static_cast<int>(Scope::kWhole) : kUnreached;
  }

  const ValueCounts& words_;
  const ValueCounts& exts_;
  const std::vector<std::uint32_t>& listed_;
  const std::vector<std::array<std::uint32_t, kMaxNumWidth + 1>>& folder_widths_;
  const std::vector<std::array<std::uint32_t, kMaxNumWidth + 1>>& family_widths_;
  const Ids& always_words_;
  const Ids& always_exts_;
  const Listed* name_ = nullptr;
  const std::vector<PatternPart>* parts_ = nullptr;
  std::vector<signed char> memo_;
};

}  // namespace

PatternShares::PatternShares(const std::vector<Pattern>& patterns, const NameList& names,
                             const std::vector<std::string>& extra_words, const std::vector<std::string>& content_exts,
                             const PathStyle& style)
    : patterns_(patterns.size()) {
  Ids folders;
  ValueCounts words, exts;
  std::vector<std::uint32_t> listed;
  std::vector<std::array<std::uint32_t, kMaxNumWidth + 1>> folder_widths, family_widths;
  auto grow = [&](std::uint32_t id) {
    if (id >= listed.size()) {
      listed.resize(id + 1, 0);
      folder_widths.resize(id + 1, {});
      family_widths.resize(id + 1, {});
    }
  };
  std::vector<Listed> all;
  all.reserve(names.size());
  for (std::string_view name : ListedNames(names)) {
    const NameParts parts = SplitName(name, style);
    Listed entry;
    entry.folded = FoldedText(name);
    entry.file_start = parts.folder.size();
    entry.folder = Intern(folders, FoldedText(parts.folder));
    entry.family = Intern(folders, FoldedText(ParentFolder(parts.folder, style)));
    grow(std::max(entry.folder, entry.family));
    ++listed[entry.folder];
    std::unordered_set<std::string> seen;
    for (const std::string& word : StemWords(parts.stem, style)) {
      std::string folded = FoldedText(word);
      if (seen.insert(folded).second) words.Add(entry.folder, entry.family, folded);
    }
    for (const std::string& folded : seen) entry.words.insert(words.IdOf(folded));
    exts.Add(entry.folder, entry.family, FoldedText(parts.ext));
    entry.ext.insert(exts.IdOf(FoldedText(parts.ext)));
    entry.width = static_cast<int>(TrailingNumberWidth(parts.stem));
    if (entry.width > kMaxNumWidth) entry.width = 0;
    if (entry.width > 0) {
      const auto w = static_cast<std::size_t>(entry.width);
      ++folder_widths[entry.folder][w];
      ++family_widths[entry.family][w];
      if (entry.folder != entry.family) ++family_widths[entry.folder][w];
    }
    all.push_back(std::move(entry));
  }
  Ids always_words, always_exts;
  for (const std::string& word : extra_words) Intern(always_words, FoldedText(word));
  for (const std::string& ext : content_exts) Intern(always_exts, FoldedText(ext));

  Judge judge(words, exts, listed, folder_widths, family_widths, always_words, always_exts);
  std::vector<std::uint32_t> seen_in(listed.size(), 0);
  std::vector<std::string_view> folder_name(listed.size());
  for (const auto& [key, id] : folders) folder_name[id] = key;
  all_.made.assign(patterns_ * kScopes, 0);
  for (const Listed& name : all) {
    // Evenly through each folder: the k-th of n names is judged when k x S / n steps up.
    const std::uint64_t n = listed[name.folder], k = seen_in[name.folder]++;
    if (k * kSampledNames / n == (k + 1) * kSampledNames / n) continue;
    Counts& counts = folders_[std::string(folder_name[name.folder])];
    if (counts.made.empty()) counts.made.assign(patterns_ * kScopes, 0);
    ++counts.judged;
    ++all_.judged;
    int nearest = kUnreached;
    std::size_t first = 0;
    for (std::size_t p = 0; p < patterns.size(); ++p) {
      const int level = judge.Level(patterns[p], name);
      if (level < nearest) {
        nearest = level;
        first = p;
      }
    }
    if (nearest == kUnreached) continue;
    ++counts.made[first * kScopes + static_cast<std::size_t>(nearest)];
    ++all_.made[first * kScopes + static_cast<std::size_t>(nearest)];
  }
}

double PatternShares::Share(std::size_t pattern, Scope scope, std::string_view folder) const {
  const std::size_t cell = pattern * kScopes + static_cast<std::size_t>(scope);
  const double prior = all_.judged == 0 ? 0 : static_cast<double>(all_.made[cell]) / all_.judged;
  auto found = folders_.find(FoldedText(folder));
  if (found == folders_.end()) return prior;
  const Counts& counts = found->second;
  return (static_cast<double>(counts.made[cell]) + kPriorNames * prior) / (counts.judged + kPriorNames);
}

}  // namespace mv
