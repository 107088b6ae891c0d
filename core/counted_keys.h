// counted_keys.h: a small multiset of 64-bit keys that allocates nothing once it is made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mv {

// Keys, each counted as often as it was added and not yet removed, at most `most` of them at
// once: open addressing in four times as many slots, so that a look takes a probe or two. The
// writers of a run keep here the wait keys of the entries being written, one added as an entry
// goes to a writer and removed as its result is taken.
class CountedKeys {
 public:
  explicit CountedKeys(std::size_t most);

  bool Empty() const { return count_ == 0; }
  bool Contains(std::uint64_t key) const;
  // Once more than `most` are held, a look may never end.
  void Add(std::uint64_t key);
  // Removes one of the times key was added; key must be held.
  void Remove(std::uint64_t key);

 private:
  struct Slot {
    std::uint64_t key = 0;
    std::size_t count = 0;  // 0: the slot is free
  };
  // Where a key's look starts: its bits mixed, as a key's low bits may be alike.
  std::size_t Home(std::uint64_t key) const {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_);
  }

  std::vector<Slot> slots_;
  unsigned shift_;
  std::size_t mask_;
  std::size_t count_ = 0;
};

}  // namespace mv
