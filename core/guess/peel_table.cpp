// peel_table.cpp: the endings taken off every target once, in an open-addressed table.
#include "core/guess/peel_table.h"

#include <algorithm>

#include "core/guess/hash_step.h"

namespace mv {

PeelTable::PeelTable(const std::vector<std::uint32_t>& targets, const std::vector<std::string>& endings) {
  entries_.reserve(targets.size() * endings.size());
  for (std::uint32_t e = 0; e < endings.size(); ++e)
    for (std::uint32_t t = 0; t < targets.size(); ++t) entries_.push_back({HashBackward(targets[t], endings[e]), t, e});
  std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
    return a.state != b.state ? a.state < b.state : (a.target != b.target ? a.target < b.target : a.ending < b.ending);
  });

  std::size_t distinct = 0;
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (i == 0 || entries_[i].state != entries_[i - 1].state) ++distinct;
  // At most half full, so that a miss ends after a probe or two.
  int bits = 4;
  while ((std::size_t{1} << bits) < 2 * distinct) ++bits;
  shift_ = 32 - bits;
  slots_.assign(std::size_t{1} << bits, Slot{0, kEmpty});
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (i > 0 && entries_[i].state == entries_[i - 1].state) continue;
    std::size_t s = SlotOf(entries_[i].state);
    while (slots_[s].first != kEmpty) s = (s + 1) & (slots_.size() - 1);
    slots_[s] = {entries_[i].state, static_cast<std::uint32_t>(i)};
  }

  // Two bits a state in 16 to 32 bits of filter turn away 98 to 99.3 % of the states that no
  // entry has: each that passes costs a probe of the table, whose slots are seldom cached.
  // 10,000 targets with 20 endings then fill 512 KiB, within a core's L2 cache of 1 MiB (with
  // 8 bits a state, 256 KiB, bench/guess_bench made 15 % fewer names a second on one core);
  // at most 4 MiB, where a filter no longer saves a probe of the table.
  int filter_bits = 12;
  while (filter_bits < 25 && (std::size_t{1} << filter_bits) < 16 * distinct) ++filter_bits;
  filter_mask_ = static_cast<std::uint32_t>((std::uint64_t{1} << filter_bits) - 1);
  filter_.assign((std::size_t{1} << filter_bits) / 32, 0);
  const Filter filter = FilterWords();
  for (const Entry& e : entries_) filter_[filter.WordOf(e.state)] |= Filter::BitsOf(e.state);
}

std::span<const PeelTable::Entry> PeelTable::Find(std::uint32_t state) const {
  for (std::size_t s = SlotOf(state);; s = (s + 1) & (slots_.size() - 1)) {
    const Slot& slot = slots_[s];
    if (slot.first == kEmpty) return {};
    if (slot.state != state) continue;
    std::size_t end = slot.first;
    while (end < entries_.size() && entries_[end].state == state) ++end;
    return {entries_.data() + slot.first, end - slot.first};
  }
}

}  // namespace mv
