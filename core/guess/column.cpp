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

Column::Column(const std::vector<std::string>& values) {
  std::unordered_set<std::string> seen;
  for (const std::string& text : values) {
    if (!seen.insert(FoldedText(text)).second) continue;
    std::string v = HashValues(text);
    if (v.size() > 0xFFFF) throw Error(kSlotValueTooLong);
    texts_.push_back(text);
    values_.push_back(std::move(v));
  }
  order_.resize(texts_.size());
  std::iota(order_.begin(), order_.end(), 0u);
  // In sorted order a value follows every prefix of it, which is the depth-first order of
  // the trie: each value adds the nodes past its common start with the one before.
  std::stable_sort(order_.begin(), order_.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return values_[a] < values_[b]; });
  const std::string* previous = nullptr;
  for (std::uint32_t k = 0; k < order_.size(); ++k) {
    const std::string& v = values_[order_[k]];
    max_depth_ = std::max(max_depth_, v.size());
    if (v.empty()) {
      ++root_count_;
      previous = &v;
      continue;
    }
    if (previous != nullptr && *previous == v) {
      ++nodes_.back().count;
      continue;
    }
    std::size_t common = 0;
    if (previous != nullptr)
      while (common < previous->size() && common < v.size() && (*previous)[common] == v[common]) ++common;
    for (std::size_t d = common; d < v.size(); ++d)
      nodes_.push_back({static_cast<std::uint16_t>(d + 1), static_cast<std::uint8_t>(v[d]), k, 0});
    nodes_.back().count = 1;
    previous = &v;
  }
  leaf_runs_.assign(nodes_.size(), 0);
  for (std::size_t i = nodes_.size(); i-- > 0;) {
    const bool leaf = i + 1 == nodes_.size() || nodes_[i + 1].depth <= nodes_[i].depth;
    if (!leaf) continue;
    const bool sibling_next = i + 1 < nodes_.size() && nodes_[i + 1].depth == nodes_[i].depth;
    leaf_runs_[i] = 1 + (sibling_next ? leaf_runs_[i + 1] : 0);
  }
  for (const Node& node : nodes_) node_values_.push_back(node.v);
}

}  // namespace mv
