// guess_last_column_test.cpp: the batch walk of the heads' last column on every vector unit
// this processor has, against the states worked out value by value and head by head: the same
// states, in the same order.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/guess/column.h"
#include "core/guess/hash_step.h"
#include "core/guess/last_column.h"
#include "core/guess/pattern.h"
#include "core/guess/peel_table.h"

namespace mv {
namespace {

// A kept state, its end and its head's lane, as the walk gives them.
struct Kept {
  std::uint32_t state;
  std::uint32_t end;
  std::uint32_t head;
  friend bool operator==(const Kept&, const Kept&) = default;
};

std::ostream& operator<<(std::ostream& out, const Kept& kept) {
  return out << std::hex << "{" << kept.state << ", " << kept.end << ", " << kept.head << "}" << std::dec;
}

// What the walk must keep: for each node that ends a value, in node order, and for each head
// in lane order, the head's state stepped over the value's hashed bytes, when the filter may
// hold that state or the node's names are hashed whole.
std::vector<Kept> Expected(const Column& column, const PeelTable& table, const std::vector<std::uint32_t>& heads,
                           const std::vector<std::uint8_t>& hash_whole) {
  std::vector<Kept> kept;
  for (std::size_t i = 0; i < column.Nodes().size(); ++i) {
    const Column::Node& node = column.Nodes()[i];
    if (node.count == 0) continue;
    const bool whole = !hash_whole.empty() && hash_whole[i] != 0;
    for (std::uint32_t lane = 0; lane < heads.size(); ++lane) {
      const std::uint32_t state = HashForward(heads[lane], column.Values(column.Order()[node.first]));
      if (table.MayHold(state) || whole)
        kept.push_back({state, static_cast<std::uint32_t>(i) | (whole ? kHashWhole : 0), lane});
    }
  }
  return kept;
}

std::vector<Kept> Walked(VectorUnit unit, const Column& column, const PeelTable& table,
                         const std::vector<std::uint32_t>& heads, const std::vector<std::uint8_t>& hash_whole) {
  // Lanes past the heads hold states of their own, which the walk must not keep.
  std::vector<std::uint32_t> stack((column.MaxDepth() + 1) * kMostLanes, 0x5A5A5A5Au);
  std::copy(heads.begin(), heads.end(), stack.begin());
  const LastColumnWalk walk{&column, hash_whole.empty() ? nullptr : hash_whole.data(), &table, heads.size(),
                            stack.data()};
  std::vector<std::uint32_t> states(kBatchStates), ends(kBatchStates), lanes(kBatchStates);
  std::vector<Kept> kept;
  const BatchWalk batch = BatchWalkOn(unit);
  for (std::size_t next = 0; next < column.Nodes().size();) {
    const std::size_t before = next;
    const std::size_t passed = batch(walk, next, states.data(), ends.data(), lanes.data());
    EXPECT_GT(next, before) << "a batch that steps through no node";
    for (std::size_t j = 0; j < passed; ++j) kept.push_back({states[j], ends[j], lanes[j]});
  }
  return kept;
}

// Values whose tries have every shape the walk treats apart.
std::vector<std::string> Letters() {
  // 58 childless siblings at depth one, all stepping from the heads' own states.
  std::vector<std::string> letters;
  for (char c = '!'; c <= 'Z'; ++c)
    if (c != '.' && c != '\\') letters.emplace_back(1, c);
  return letters;
}

std::vector<std::string> RandomWords(std::size_t count, unsigned seed) {
  // Chains, forks, values that are prefixes of others (nodes with children that end a value),
  // nodes that end none, and depths up to seven.
  std::mt19937 random(seed);
  std::vector<std::string> words;
  for (std::size_t i = 0; i < count; ++i) {
    std::string word;
    const std::size_t length = 1 + random() % 7;
    for (std::size_t k = 0; k < length; ++k) word += static_cast<char>('a' + random() % (k < 2 ? 4 : 26));
    words.push_back(word);
  }
  return words;
}

struct Case {
  const char* name;
  std::vector<std::string> values;
};

std::vector<Case> Cases() {
  return {
      {"numbers of 1 to 4 digits, many batches", NumbersOfWidths(0, 0b11110)},
      {"numbers of 3 digits, a leading empty value", [] {
         std::vector<std::string> v = NumbersOfWidths(3, 0);
         v.insert(v.begin(), "");
         return v;
       }()},
      {"58 letters", Letters()},
      {"random words", RandomWords(5000, 7)},
      {"one value", {"x"}},
  };
}

class LastColumnTest : public testing::TestWithParam<VectorUnit> {
 protected:
  void SetUp() override {
    if (!HasVectorUnit(GetParam())) GTEST_SKIP() << "this processor or build has not this unit";
  }
};

// Targets that some heads reach (a state of every seventh value and head), so that the filter
// keeps those and some others; and targets of every value and head, so that all are kept. As
// many heads as the unit has lanes, and fewer.
TEST_P(LastColumnTest, KeepsTheStatesTheFilterMayHoldInNodeOrderThenHeadOrder) {
  const std::vector<std::string> endings = {HashValues(".dds"), HashValues("")};
  const std::size_t lanes = LanesOf(GetParam());
  for (const Case& c : Cases()) {
    const Column column(c.values);
    for (std::size_t head_count : {lanes, (lanes + 1) / 2, std::size_t{1}}) {
      std::vector<std::uint32_t> heads = {kHashStart};
      std::mt19937 random(11);
      while (heads.size() < head_count) heads.push_back(random());
      for (std::size_t every : {std::size_t{7}, std::size_t{1}}) {
        std::vector<std::uint32_t> targets;
        for (std::size_t k = 0; k < column.size(); ++k)
          for (std::size_t lane = 0; lane < heads.size(); ++lane)
            if ((k * heads.size() + lane) % every == 0)
              targets.push_back(HashForward(HashForward(heads[lane], column.Values(k)), endings[k % 2]));
        const PeelTable table(targets, endings);
        for (bool any_whole : {false, true}) {
          std::vector<std::uint8_t> hash_whole;
          if (any_whole) {
            hash_whole.assign(column.Nodes().size(), 0);
            for (std::size_t i = 0; i < column.Nodes().size(); ++i) hash_whole[i] = random() % 5 == 0;
          }
          const std::vector<Kept> expected = Expected(column, table, heads, hash_whole);
          EXPECT_EQ(Walked(GetParam(), column, table, heads, hash_whole), expected)
              << c.name << ", " << heads.size() << " heads, a target every " << every << ", hashed whole " << any_whole;
          if (every == 1 && !any_whole) {
            std::size_t ending_values = 0;
            for (const Column::Node& node : column.Nodes()) ending_values += node.count != 0;
            EXPECT_EQ(expected.size(), ending_values * heads.size()) << c.name << ": every state is some target's";
          }
        }
      }
    }
  }
}

std::string UnitName(const testing::TestParamInfo<VectorUnit>& info) {
  switch (info.param) {
    case VectorUnit::kScalar:
      return "Scalar";
    case VectorUnit::kAvx2:
      return "Avx2";
    case VectorUnit::kAvx512:
      return "Avx512";
  }
  return "Unknown";
}

INSTANTIATE_TEST_SUITE_P(EveryUnit, LastColumnTest,
                         testing::Values(VectorUnit::kScalar, VectorUnit::kAvx2, VectorUnit::kAvx512), UnitName);

TEST(LastColumn, TheWidestUnitIsOneThisProcessorHas) {
  EXPECT_TRUE(HasVectorUnit(VectorUnit::kScalar));
  EXPECT_TRUE(HasVectorUnit(WidestVectorUnit()));
  for (VectorUnit unit : {VectorUnit::kAvx2, VectorUnit::kAvx512})
    if (HasVectorUnit(unit)) {
      EXPECT_GE(WidestVectorUnit(), unit);
    }
}

}  // namespace
}  // namespace mv
