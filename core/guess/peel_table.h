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

  // The filter: two bits of one 32-bit word for each state of an entry. The word is chosen by
  // the state's bits from 5 up (at most to bit 24), the bits by bits 0-4 and 27-31, which the
  // word's number leaves free. Batches of states are tested a vector at a time
  // (core/guess/last_column.h).
  struct Filter {
    const std::uint32_t* words;
    std::uint32_t mask;  // of the state's bits that choose the word, bits 0-4 with them
    std::uint32_t WordOf(std::uint32_t state) const { return (state & mask) >> 5; }
    static std::uint32_t BitsOf(std::uint32_t state) { return (1u << (state & 31)) | (1u << (state >> 27)); }
    bool MayHold(std::uint32_t state) const {
      const std::uint32_t bits = BitsOf(state);
      return (words[WordOf(state)] & bits) == bits;
    }
  };

  Filter FilterWords() const { return {filter_.data(), filter_mask_}; }

  // A cheap first test: false means no entry has this state.
  bool MayHold(std::uint32_t state) const { return FilterWords().MayHold(state); }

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

  std::vector<Entry> entries_;  // sorted by state
  std::vector<Slot> slots_;
  int shift_ = 32;
  std::vector<std::uint32_t> filter_;
  std::uint32_t filter_mask_ = 0;
};

}  // namespace mv
