// counted_keys.cpp: linear probing, and removal that closes the gap it leaves.
#include "core/counted_keys.h"

namespace mv {

CountedKeys::CountedKeys(std::size_t most) {
  unsigned bits = 4;
  while ((std::size_t{1} << bits) < 4 * most) ++bits;
  slots_.resize(std::size_t{1} << bits);
  shift_ = 64 - bits;
  mask_ = slots_.size() - 1;
}

bool CountedKeys::Contains(std::uint64_t key) const {
  for (std::size_t i = Home(key); slots_[i].count > 0; i = (i + 1) & mask_)
    if (slots_[i].key == key) return true;
  return false;
}

void CountedKeys::Add(std::uint64_t key) {
  std::size_t i = Home(key);
  while (slots_[i].count > 0 && slots_[i].key != key) i = (i + 1) & mask_;
  slots_[i].key = key;
  ++slots_[i].count;
  ++count_;
}

void CountedKeys::Remove(std::uint64_t key) {
  std::size_t i = Home(key);
  while (slots_[i].key != key || slots_[i].count == 0) i = (i + 1) & mask_;
  --count_;
  if (--slots_[i].count > 0) return;
  // The keys after the freed slot, up to the next free one, move up into it unless their look
  // starts after it: every key stays reachable from its home without a free slot between.
  for (std::size_t j = (i + 1) & mask_; slots_[j].count > 0; j = (j + 1) & mask_) {
    const std::size_t home = Home(slots_[j].key);
    const bool reachable_without_i = i <= j ? (i < home && home <= j) : (i < home || home <= j);
    if (reachable_without_i) continue;
    slots_[i] = slots_[j];
    i = j;
  }
  slots_[i] = {};
}

}  // namespace mv
