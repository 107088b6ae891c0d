// last_column.h: the walk of a head's last column, for several heads at once, one head a lane
// of the processor's vectors: each node's state is stepped for every head, and the few states
// that the table of peeled targets may hold are kept. Most of a search's time goes here. The
// walk is written once and built for the scalar unit (plain code) and for each vector unit;
// which one runs is chosen at run time, by what the processor has.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/guess/column.h"
#include "core/guess/peel_table.h"

namespace mv {

// Narrowest first. Every unit keeps the same states of a head in the same order.
enum class VectorUnit : std::uint8_t {
  kScalar,  // eight heads in plain code, on any processor
  kAvx2,    // eight in a vector
  kAvx512,  // sixteen (AVX-512F)
};

// Whether this build has the unit and this processor (and its system) can run it; kScalar always.
bool HasVectorUnit(VectorUnit unit);
// The widest unit that HasVectorUnit.
VectorUnit WidestVectorUnit();

// The heads a unit walks at once, and the most of any unit.
std::size_t LanesOf(VectorUnit unit);
inline constexpr std::size_t kMostLanes = 16;

// Set in a kept state's end when the node's names are hashed whole whatever the filter says:
// the head may end in a byte of a dropped end ("(ps2)", "(gc)"). A column's nodes are far
// fewer than 2^31.
inline constexpr std::uint32_t kHashWhole = 1u << 31;

// What the walk of the heads' last column reads and keeps.
struct LastColumnWalk {
  const Column* column = nullptr;
  // For each node, 1 when its names are hashed whole, else 0; null when no node's are.
  const std::uint8_t* hash_whole = nullptr;
  const PeelTable* table = nullptr;
  // How many lanes hold a head: from 1 to the unit's lanes.
  std::size_t heads = 1;
  // The states at each depth of the nodes stepped through, kMostLanes to a depth, a head's in
  // each lane: depth 0 holds the heads' states before the column. Kept from batch to batch.
  std::uint32_t* stack = nullptr;
};

// The states of nodes that end a value stepped through in one batch at most (the unit's lanes
// a node), and the size of its arrays. The states kept have their table slots fetched while
// the next batch is walked: a batch of 1,024 gives them the time to come from memory.
inline constexpr std::size_t kBatchStates = 1024;

// Steps every head through the column's nodes from `next` on, up to kBatchStates states of
// nodes that end a value, and puts in states, ends (the node's number, with kHashWhole) and
// heads (the lane) those whose state the table may hold or whose names are hashed whole, in
// node order and for each node in lane order. Returns how many; `next` is moved past the
// nodes stepped through (the column's size at its end).
using BatchWalk = std::size_t (*)(const LastColumnWalk& walk, std::size_t& next, std::uint32_t* states,
                                  std::uint32_t* ends, std::uint32_t* heads);
// The walk on a unit that HasVectorUnit.
BatchWalk BatchWalkOn(VectorUnit unit);

}  // namespace mv
