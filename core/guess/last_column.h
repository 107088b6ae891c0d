// last_column.h: the walk of a head's last column, a batch of its nodes at a time: their states,
// and then the few states that the table of peeled targets may hold, kept in node order. Most of
// a search's time goes here. The walk is written once and built for the scalar unit and for each
// vector unit; which one runs is chosen at run time, by what the processor has.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/guess/column.h"
#include "core/guess/peel_table.h"

namespace mv {

// Narrowest first. Every unit keeps the same states in the same order.
enum class VectorUnit : std::uint8_t {
  kScalar,  // one state at a time
  kAvx2,    // eight
  kAvx512,  // sixteen (AVX-512F)
};

// Whether this build has the unit and this processor (and its system) can run it; kScalar always.
bool HasVectorUnit(VectorUnit unit);
// The widest unit that HasVectorUnit.
VectorUnit WidestVectorUnit();

// Set in a batch's end when the node's names are hashed whole whatever the filter says: the head
// may end in a byte of a dropped end ("(ps2)", "(gc)"). A column's nodes are far fewer than 2^31.
inline constexpr std::uint32_t kHashWhole = 1u << 31;
// How far past the last node LastColumnWalk::hash_whole must be readable.
inline constexpr std::size_t kHashWholePadding = 16;

// What the walk of one head's last column reads and keeps.
struct LastColumnWalk {
  const Column* column = nullptr;
  // For each node, 1 when its names are hashed whole, else 0, and kHashWholePadding bytes
  // more; null when no node's are.
  const std::uint8_t* hash_whole = nullptr;
  const PeelTable* table = nullptr;
  // The state at each depth of the nodes stepped through: stack[0] is the head's state before
  // the column. Kept from one batch to the next.
  std::uint32_t* stack = nullptr;
};

// The nodes that end a value stepped through in one batch at most, and the size of its arrays.
// The states that pass have their table slots fetched while the next batch is walked: a batch
// of 1,024 gives them the time to come from memory (a quarter more names a second than 256).
inline constexpr std::size_t kBatchStates = 1024;

// Steps through the column's nodes from `next` on, up to kBatchStates that end a value, and puts
// in states and ends (the node's number, with kHashWhole) those whose state the table may hold or
// whose names are hashed whole, in node order. Returns how many; `next` is moved past the nodes
// stepped through (the column's size at its end).
using BatchWalk = std::size_t (*)(const LastColumnWalk& walk, std::size_t& next, std::uint32_t* states,
                                  std::uint32_t* ends);
// The walk on a unit that HasVectorUnit.
BatchWalk BatchWalkOn(VectorUnit unit);

}  // namespace mv
