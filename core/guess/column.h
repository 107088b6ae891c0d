// column.h: the values of one pattern part, laid out as a trie so that values sharing a start
// share its steps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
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
  explicit Column(const std::vector<std::string>& texts);

  std::size_t size() const { return data_->texts.size(); }
  std::string_view Text(std::size_t value) const { return data_->texts[value]; }
  // The character values of a value's hashed bytes.
  std::string_view Values(std::size_t value) const { return data_->values[value]; }

  const std::vector<Node>& Nodes() const { return data_->nodes; }
  // Value numbers in node order; the first RootCount() have no hashed byte at all.
  const std::vector<std::uint32_t>& Order() const { return data_->order; }
  std::uint32_t RootCount() const { return data_->root_count; }
  std::size_t MaxDepth() const { return data_->max_depth; }

 private:
  // Never changed once built, so copies of a column share it: the numbers of a wide {num}
  // are built once for all the patterns and groups that take them.
  struct Data {
    std::vector<std::string> texts;
    std::vector<std::string> values;
    std::vector<Node> nodes;
    std::vector<std::uint32_t> order;
    std::uint32_t root_count = 0;
    std::size_t max_depth = 0;
  };
  std::shared_ptr<const Data> data_;
};

}  // namespace mv
