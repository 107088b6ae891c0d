// peel_table.h: every target with every known ending taken off it, found by the state left.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace mv {

// A head state h plus ending e gives target t exactly when HashBackward(t, e) == h. The table
// holds HashBackward(t, e) for every target and ending, so one probe per head state tests
// the head against all of them at once.
class PeelTable {
 public:
  struct Entry {
    std::uint32_t state;
    std::uint32_t target;  // index into the targets
    std::uint32_t ending;  // index into the endings
  };

  // endings are character values, as HashValues gives them.
  PeelTable(const std::vector<std::uint32_t>& targets, const std::vector<std::string>& endings);

  // A cheap first test: false means no entry has this state.
  bool MayHold(std::uint32_t state) const {
    const std::uint64_t bits = FilterBits(state);
    return (filter_[(state & filter_mask_) >> 6] & bits) == bits;
  }

  std::span<const Entry> Find(std::uint32_t state) const;

  // Asks for the memory that Find(state) will read first.
  void Prefetch(std::uint32_t state) const { __builtin_prefetch(&slots_[SlotOf(state)]); }

  std::size_t size() const { return entries_.size(); }

 private:
  struct Slot {
    std::uint32_t state;
    std::uint32_t first;  // kEmpty for a free slot
  };
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;

  std::size_t SlotOf(std::uint32_t state) const { return (state * 0x9E3779B1u) >> shift_; }
  // Two bits of one word: the word from the low bits of the state, the bits from bits 0-5
  // and 26-31, which the word's number leaves free.
  static std::uint64_t FilterBits(std::uint32_t state) {
    return (std::uint64_t{1} << (state & 63)) | (std::uint64_t{1} << (state >> 26));
  }

  std::vector<Entry> entries_;  // sorted by state
  std::vector<Slot> slots_;
  int shift_ = 32;
  std::vector<std::uint64_t> filter_;
  std::uint32_t filter_mask_ = 0;
};

}  // namespace mv
