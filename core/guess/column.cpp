// column.cpp: the trie of a column, built from its values in sorted order.
#include "core/guess/column.h"

#include <algorithm>
#include <numeric>
#include <unordered_set>

#include "core/error.h"
#include "core/messages.h"
#include "core/guess/hash_step.h"
#include "core/guess/slot_values.h"

namespace mv {

Column::Column(const std::vector<std::string>& texts) {
  Data data;
  std::unordered_set<std::string> seen;
  for (const std::string& text : texts) {
    if (!seen.insert(FoldedText(text)).second) continue;
    std::string v = HashValues(text);
    if (v.size() > 0xFFFF) throw Error(kSlotValueTooLong);
    data.texts.push_back(text);
    data.values.push_back(std::move(v));
  }
  data.order.resize(data.texts.size());
  std::iota(data.order.begin(), data.order.end(), 0u);
  // In sorted order a value follows every prefix of it, which is the depth-first order of
  // the trie: each value adds the nodes past its common start with the one before.
  std::stable_sort(data.order.begin(), data.order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return data.values[a] < data.values[b]; });
  const std::string* previous = nullptr;
  for (std::uint32_t k = 0; k < data.order.size(); ++k) {
    const std::string& v = data.values[data.order[k]];
    data.max_depth = std::max(data.max_depth, v.size());
    if (v.empty()) {
      ++data.root_count;
      previous = &v;
      continue;
    }
    if (previous != nullptr && *previous == v) {
      ++data.nodes.back().count;
      continue;
    }
    std::size_t common = 0;
    if (previous != nullptr)
      while (common < previous->size() && common < v.size() && (*previous)[common] == v[common]) ++common;
    for (std::size_t d = common; d < v.size(); ++d)
      data.nodes.push_back({static_cast<std::uint16_t>(d + 1), static_cast<std::uint8_t>(v[d]), k, 0});
    data.nodes.back().count = 1;
    previous = &v;
  }
  data_ = std::make_shared<const Data>(std::move(data));
}

}  // namespace mv
