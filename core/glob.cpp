// glob.cpp: patterns compiled into a small automaton, matched by following all its paths at once.
#include "core/glob.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "core/messages.h"
#include "core/paths.h"

namespace mv {

namespace {

// Groups nested deeper than this stand for themselves, which bounds the compiler's recursion.
constexpr int kMostNesting = 64;

unsigned char Fold(char c) {
  const auto b = static_cast<unsigned char>(c);
  return (b >= 'A' && b <= 'Z') ? static_cast<unsigned char>(b + 0x20) : b;
}

std::string_view FilePart(std::string_view name) {
  for (std::size_t i = name.size(); i > 0; --i)
    if (IsNameSeparator(name[i - 1])) return name.substr(i);
  return name;
}

}  // namespace

// Builds the states of a sequence from its last item to its first, so that each item is
// compiled knowing the state that follows it; a group compiles each alternative once,
// all leading to that same state. Where each set and group closes is found once, in one pass
// over the pattern, so that no bracket is looked for again and again.
class Glob::Compiler {
 public:
  explicit Compiler(Glob& glob) : glob_(glob), text_(glob.text_) { FindClosings(); }

  std::uint32_t Sequence(std::size_t begin, std::size_t end, std::uint32_t next, int depth) {
    std::vector<Item> items = Items(begin, end, depth);
    for (std::size_t k = items.size(); k > 0; --k) next = Emit(items[k - 1], next, depth);
    return next;
  }

  std::uint32_t Add(State state) {
    glob_.states_.push_back(std::move(state));
    return static_cast<std::uint32_t>(glob_.states_.size() - 1);
  }

 private:
  static constexpr std::size_t kOpen = std::string_view::npos;
  enum class ItemKind { kByte, kSeparator, kSet, kLevel, kAnything, kFolders, kGroup };
  struct Item {
    ItemKind kind;
    std::uint8_t byte = 0;
    std::uint32_t set = 0;
    std::size_t open = 0, close = 0;  // kGroup: where its braces stand
  };

  // closing_[i]: for a "[" or "{" at i, where the "]" or "}" that closes it stands, or kOpen
  // when none does. A set is "[", then "!" or "^", then a "]" that is a member, up to the next
  // "]"; a group's braces pair as brackets do, and the bytes of its sets do not count.
  void FindClosings() {
    const std::size_t n = text_.size();
    closing_.assign(n, kOpen);
    std::size_t next_bracket = kOpen;
    std::vector<std::size_t> after(n + 1, kOpen);  // after[i]: the first "]" at i or later
    for (std::size_t i = n; i > 0; --i) {
      if (text_[i - 1] == ']') next_bracket = i - 1;
      after[i - 1] = next_bracket;
    }
    std::vector<std::size_t> groups;
    for (std::size_t i = 0; i < n; ++i) {
      if (text_[i] == '[') {
        std::size_t j = i + 1;
        if (j < n && (text_[j] == '!' || text_[j] == '^')) ++j;
        if (j < n && text_[j] == ']') ++j;
        closing_[i] = after[j];
        if (closing_[i] != kOpen) i = closing_[i];
      } else if (text_[i] == '{') {
        groups.push_back(i);
      } else if (text_[i] == '}' && !groups.empty()) {
        closing_[groups.back()] = i;
        groups.pop_back();
      }
    }
  }

  std::vector<Item> Items(std::size_t begin, std::size_t end, int depth) {
    std::vector<Item> items;
    for (std::size_t i = begin; i < end; ++i) {
      const char c = text_[i];
      if (c == '*') {
        std::size_t run = 1;
        while (i + run < end && text_[i + run] == '*') ++run;
        i += run - 1;
        if (run == 1) {
          items.push_back({ItemKind::kLevel});
        } else if (i + 1 < end && IsNameSeparator(text_[i + 1])) {
          items.push_back({ItemKind::kFolders});
          ++i;
        } else {
          items.push_back({ItemKind::kAnything});
        }
      } else if (c == '?') {
        items.push_back({ItemKind::kSet, 0, AnyByteSet()});
      } else if (c == '[' && closing_[i] != kOpen) {
        items.push_back({ItemKind::kSet, 0, MemberSet(text_.substr(i + 1, closing_[i] - i - 1))});
        i = closing_[i];
      } else if (c == '{' && closing_[i] != kOpen && depth < kMostNesting) {
        items.push_back({ItemKind::kGroup, 0, 0, i, closing_[i]});
        i = closing_[i];
      } else if (IsNameSeparator(c)) {
        items.push_back({ItemKind::kSeparator});
      } else {
        items.push_back({ItemKind::kByte, Fold(c)});
      }
    }
    return items;
  }

  std::uint32_t Emit(const Item& item, std::uint32_t next, int depth) {
    switch (item.kind) {
      case ItemKind::kByte: return Add({Kind::kByte, item.byte, 0, next});
      case ItemKind::kSeparator: return Add({Kind::kSeparator, 0, 0, next});
      case ItemKind::kSet: return Add({Kind::kSet, 0, item.set, next});
      case ItemKind::kLevel: return Add({Kind::kLevel, 0, 0, next});
      case ItemKind::kAnything: return Add({Kind::kAnything, 0, 0, next});
      case ItemKind::kFolders: {
        // "**/": any folders and their separator, or none at all.
        const std::uint32_t separator = Add({Kind::kSeparator, 0, 0, next});
        const std::uint32_t folders = Add({Kind::kAnything, 0, 0, separator});
        return Add({Kind::kSplit, 0, 0, next, {folders, next}});
      }
      case ItemKind::kGroup: return Group(item.open, item.close, next, depth);
    }
    return next;
  }

  // The alternatives of the group between open and close, cut at the commas of its own
  // level: nested groups and sets are stepped over whole.
  std::uint32_t Group(std::size_t open, std::size_t close, std::uint32_t next, int depth) {
    State split{Kind::kSplit, 0, 0, next};
    std::size_t start = open + 1;
    for (std::size_t i = open + 1; i <= close; ++i) {
      if ((text_[i] == '[' || text_[i] == '{') && closing_[i] != kOpen) {
        i = closing_[i];
      } else if (text_[i] == ',' || i == close) {
        split.split.push_back(Sequence(start, i, next, depth + 1));
        start = i + 1;
      }
    }
    return Add(std::move(split));
  }

  std::uint32_t AnyByteSet() {
    std::bitset<256> set;
    set.set();
    return AddSet(set);
  }

  // The members of "[...]" without its brackets: bytes and ranges "a-z", all of them when
  // it starts with "!" or "^".
  std::uint32_t MemberSet(std::string_view members) {
    bool negated = false;
    if (!members.empty() && (members[0] == '!' || members[0] == '^')) {
      negated = true;
      members.remove_prefix(1);
    }
    std::bitset<256> set;
    for (std::size_t i = 0; i < members.size(); ++i) {
      unsigned first = static_cast<unsigned char>(members[i]);
      unsigned last = first;
      if (i + 2 < members.size() && members[i + 1] == '-') {
        last = static_cast<unsigned char>(members[i + 2]);
        i += 2;
      }
      for (unsigned b = first; b <= last; ++b) set.set(Fold(static_cast<char>(b)));
    }
    if (negated) set.flip();
    return AddSet(set);
  }

  // A set never holds a separator: one byte stays within its folder level.
  std::uint32_t AddSet(std::bitset<256> set) {
    set.reset(static_cast<unsigned char>('\\'));
    set.reset(static_cast<unsigned char>('/'));
    glob_.sets_.push_back(set);
    return static_cast<std::uint32_t>(glob_.sets_.size() - 1);
  }

  Glob& glob_;
  std::string_view text_;
  std::vector<std::size_t> closing_;
};

Glob::Glob(std::string_view pattern) : text_(pattern) {
  for (char c : pattern)
    if (IsNameSeparator(c)) whole_name_ = true;
  Compiler compiler(*this);
  const std::uint32_t match = compiler.Add({Kind::kMatch});
  start_ = compiler.Sequence(0, text_.size(), match, 0);
  within_level_ = BuildForest(states_, [](Kind k) { return k == Kind::kByte || k == Kind::kSet || k == Kind::kLevel; });
  anywhere_ = BuildForest(states_, [](Kind k) { return k != Kind::kSplit && k != Kind::kMatch; });
}

Glob::Forest Glob::BuildForest(const std::vector<State>& states, bool (*keeps)(Kind)) {
  constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
  const auto n = static_cast<std::uint32_t>(states.size());
  // Children in one array: first[s] .. first[s + 1] are those of s.
  std::vector<std::uint32_t> first(n + 1, 0), children(n), roots;
  for (std::uint32_t s = 0; s < n; ++s)
    if (keeps(states[s].kind)) {
      if (keeps(states[states[s].next].kind)) ++first[states[s].next + 1];
      else roots.push_back(s);
    }
  for (std::uint32_t s = 0; s < n; ++s) first[s + 1] += first[s];
  std::vector<std::uint32_t> fill(first.begin(), first.end() - 1);
  for (std::uint32_t s = 0; s < n; ++s)
    if (keeps(states[s].kind) && keeps(states[states[s].next].kind)) children[fill[states[s].next]++] = s;

  Forest forest{std::vector<std::uint32_t>(n, kNone), std::vector<std::uint32_t>(n, kNone)};
  std::uint32_t clock = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> walk;  // state, next child to visit
  for (std::uint32_t root : roots) {
    walk.push_back({root, first[root]});
    forest.in[root] = clock++;
    while (!walk.empty()) {
      auto& [s, child] = walk.back();
      if (child == first[s + 1]) {
        forest.out[s] = clock - 1;
        walk.pop_back();
        continue;
      }
      const std::uint32_t c = children[child++];
      forest.in[c] = clock++;
      walk.push_back({c, first[c]});
    }
  }
  return forest;
}

// A state whose way forward passes through an active loop of the cover kind, within the
// forest, is dropped: any rest of the Name that it could match, the loop matches too ("*"
// swallows what bytes, sets and other "*"s before it take; "**" what anything takes). This
// keeps "*a*a*a..." to a few live states instead of one for every star already passed.
void Glob::DropCovered(std::vector<std::uint32_t>& states, const Forest& forest, Kind cover,
                       std::vector<std::uint32_t>& scratch) const {
  constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
  bool any_cover = false;
  for (std::uint32_t s : states) any_cover = any_cover || (states_[s].kind == cover && forest.in[s] != kNone);
  if (!any_cover || states.size() < 2) return;
  std::sort(states.begin(), states.end(), [&](std::uint32_t a, std::uint32_t b) { return forest.in[a] < forest.in[b]; });
  scratch.clear();
  bool open = false;
  std::uint32_t cover_out = 0;
  for (std::uint32_t s : states) {
    const std::uint32_t in = forest.in[s];
    if (in != kNone && open && in <= cover_out) continue;
    scratch.push_back(s);
    if (in != kNone && states_[s].kind == cover) {
      open = true;
      cover_out = forest.out[s];
    }
  }
  states.swap(scratch);
}

bool Glob::Matches(std::string_view name) const {
  const std::string_view subject = whole_name_ ? name : FilePart(name);
  // The states reached after each byte, each once: mark says at which step it was added.
  std::vector<std::uint32_t> current, following, pending, scratch;
  std::vector<std::uint32_t> mark(states_.size(), std::numeric_limits<std::uint32_t>::max());
  auto reach = [&](std::vector<std::uint32_t>& into, std::uint32_t state, std::uint32_t step) {
    pending.push_back(state);
    while (!pending.empty()) {
      const std::uint32_t s = pending.back();
      pending.pop_back();
      if (mark[s] == step) continue;
      mark[s] = step;
      const State& st = states_[s];
      if (st.kind == Kind::kSplit) {
        pending.insert(pending.end(), st.split.begin(), st.split.end());
        continue;
      }
      into.push_back(s);
      if (st.kind == Kind::kLevel || st.kind == Kind::kAnything) pending.push_back(st.next);
    }
  };
  reach(current, start_, 0);
  for (std::size_t i = 0; i < subject.size() && !current.empty(); ++i) {
    const char c = subject[i];
    const auto step = static_cast<std::uint32_t>(i + 1);
    following.clear();
    for (std::uint32_t s : current) {
      const State& st = states_[s];
      switch (st.kind) {
        case Kind::kByte:
          if (Fold(c) == st.byte) reach(following, st.next, step);
          break;
        case Kind::kSeparator:
          if (IsNameSeparator(c)) reach(following, st.next, step);
          break;
        case Kind::kSet:
          if (sets_[st.set].test(Fold(c))) reach(following, st.next, step);
          break;
        case Kind::kLevel:
          if (!IsNameSeparator(c)) reach(following, s, step);
          break;
        case Kind::kAnything: reach(following, s, step); break;
        case Kind::kSplit:
        case Kind::kMatch: break;
      }
    }
    DropCovered(following, anywhere_, Kind::kAnything, scratch);
    DropCovered(following, within_level_, Kind::kLevel, scratch);
    current.swap(following);
  }
  for (std::uint32_t s : current)
    if (states_[s].kind == Kind::kMatch) return true;
  return false;
}

GlobSet::GlobSet(const std::vector<std::string>& patterns) : matched_(patterns.size(), false) {
  for (const std::string& pattern : patterns) globs_.emplace_back(pattern);
}

bool GlobSet::Accepts(std::string_view name) {
  bool accepted = false;
  for (std::size_t k = 0; k < globs_.size(); ++k) {
    // Once the Name is taken, only patterns that never matched need to be asked.
    if (accepted && matched_[k]) continue;
    if (globs_[k].Matches(name)) accepted = matched_[k] = true;
  }
  return accepted;
}

std::function<bool(std::string_view name)> GlobSet::Filter() {
  if (empty()) return {};
  return [this](std::string_view name) { return Accepts(name); };
}

std::vector<std::string> GlobSet::UnmatchedErrors() const {
  std::vector<std::string> errors;
  for (std::size_t k = 0; k < globs_.size(); ++k)
    if (!matched_[k]) errors.push_back(NoEntryMatchedText(globs_[k].Text()));
  return errors;
}

}  // namespace mv
