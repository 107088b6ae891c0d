// column.h: the values of one pattern part, laid out as a trie so that values sharing a start
// share its steps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

class Column {
 public:
  // A node of the trie in depth-first order: the state at a node is mv_step6 of the state
  // at depth - 1 (the nearest node before it with that depth, or the parent's state) with v.
  // The values [first, first + count) of Order() end exactly here.
  struct Node {
    std::uint16_t depth;
    std::uint8_t v;
    std::uint32_t first;
    std::uint32_t count;
  };

  // Values equal but for letter case are kept once, the first spelling; values that hash
  // alike but differ in "." or "\" stay apart, since the end of a name is read as bytes.
  explicit Column(const std::vector<std::string>& values);

  std::size_t size() const { return texts_.size(); }
  std::string_view Text(std::size_t value) const { return texts_[value]; }
  // The character values of a value's hashed bytes.
  std::string_view Values(std::size_t value) const { return values_[value]; }

  const std::vector<Node>& Nodes() const { return nodes_; }
  // Value numbers in node order; the first RootCount() have no hashed byte at all.
  const std::vector<std::uint32_t>& Order() const { return order_; }
  std::uint32_t RootCount() const { return root_count_; }
  std::size_t MaxDepth() const { return max_depth_; }
  // For each node: how many nodes from it on are childless siblings of it (0 when it has
  // children). Their states all step from one parent state, so they can be computed at once.
  const std::vector<std::uint32_t>& LeafRuns() const { return leaf_runs_; }
  // The v of each node, four bytes apart, for loads of several at once.
  const std::vector<std::uint32_t>& NodeValues() const { return node_values_; }

 private:
  std::vector<std::string> texts_;
  std::vector<std::string> values_;
  std::vector<Node> nodes_;
  std::vector<std::uint32_t> order_;
  std::vector<std::uint32_t> leaf_runs_;
  std::vector<std::uint32_t> node_values_;
  std::uint32_t root_count_ = 0;
  std::size_t max_depth_ = 0;
};

}  // namespace mv
