// last_column.cpp: the batch walk, written once (WalkBatch) over the operations of each unit.
// A unit's operations carry the instruction set they need as a target attribute, and so does
// the walk built on them, so that only the functions chosen at run time use it: the rest of the
// program runs on any processor of its architecture.
#include "core/guess/last_column.h"

#include <array>

#include "mvlib/mv_hash_rules.h"

#if defined(__x86_64__) || defined(__i386__)
// GCC 12 warns of the undefined lanes its AVX-512 intrinsics start from (its bug 105593).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#define MV_GUESS_X86 1
#endif

namespace mv {
namespace {

static_assert(kBatchStates % kMostLanes == 0, "a batch is whole vectors of every unit");

// Each unit has two operations on a node's states, a vector of lanes in memory: Step, the
// node's from its parent's with the node's value; and Keep, which puts those of the node's
// states (of the first `heads` lanes) that pass the filter or are hashed whole at states, the
// node's end at ends and their lanes at lanes, in lane order, and returns how many. Keep may
// store a whole vector at each.
//
// The scalar unit takes eight heads in plain code, as the vector units do in lanes: their
// steps and filter loads are independent, so the processor overlaps them (and a compiler may
// put the steps in vectors of the architecture's baseline), and the node's own work is shared
// by eight. One head at a time made about half the names a second (bench/guess_bench).
struct ScalarUnit {
  static constexpr std::size_t kLanes = 8;

  static void Step(const std::uint32_t* parent, std::uint32_t* node, std::uint32_t v) {
    for (std::size_t lane = 0; lane < kLanes; ++lane) node[lane] = mv_step6(parent[lane], v);
  }

  static std::size_t Keep(const PeelTable::Filter& filter, const std::uint32_t* node, std::uint32_t end,
                          std::size_t heads, std::uint32_t* states, std::uint32_t* ends, std::uint32_t* lanes) {
    const bool whole = (end & kHashWhole) != 0;
    std::size_t kept = 0;
    for (std::size_t lane = 0; lane < heads; ++lane) {
      states[kept] = node[lane];
      ends[kept] = end;
      lanes[kept] = static_cast<std::uint32_t>(lane);
      kept += whole || filter.MayHold(node[lane]);
    }
    return kept;
  }
};

#if MV_GUESS_X86
// In the vector units: mv_step6 in lanes, h + v x 0x20001 then t x 31 as (t << 5) - t; and
// PeelTable::Filter::MayHold in lanes: word (state & mask) >> 5 gathered, bits state & 31 and
// state >> 27. Keep moves the kept lanes' states to the front, in lane order.

// The lanes of a mask of eight in order, a lane number in each four bits: the permutation that
// moves the lanes kept to the front.
constexpr std::array<std::uint32_t, 256> CompressOrders() {
  std::array<std::uint32_t, 256> orders{};
  for (std::uint32_t mask = 0; mask < 256; ++mask) {
    std::uint32_t order = 0;
    int placed = 0;
    for (std::uint32_t lane = 0; lane < 8; ++lane)
      if ((mask >> lane & 1u) != 0) order |= lane << (4 * placed++);
    orders[mask] = order;
  }
  return orders;
}
constexpr std::array<std::uint32_t, 256> kCompressOrders = CompressOrders();

struct Avx2Unit {
  static constexpr std::size_t kLanes = 8;

  __attribute__((target("avx2"))) static __m256i Load(const std::uint32_t* states) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(states));
  }
  __attribute__((target("avx2"))) static void Store(std::uint32_t* states, __m256i s) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(states), s);
  }

  __attribute__((target("avx2"))) static void Step(const std::uint32_t* parent, std::uint32_t* node, std::uint32_t v) {
    __m256i t = _mm256_add_epi32(Load(parent), _mm256_set1_epi32(static_cast<int>(v * 0x20001u)));
    t = _mm256_xor_si256(t, _mm256_srli_epi32(t, 2));
    Store(node, _mm256_add_epi32(_mm256_sub_epi32(_mm256_slli_epi32(t, 5), t), _mm256_set1_epi32(static_cast<int>(v))));
  }

  __attribute__((target("avx2,popcnt"))) static std::size_t Keep(const PeelTable::Filter& filter,
                                                                  const std::uint32_t* node, std::uint32_t end,
                                                                  std::size_t heads, std::uint32_t* states,
                                                                  std::uint32_t* ends, std::uint32_t* lanes) {
    const __m256i s = Load(node);
    const __m256i numbers = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i valid = _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(heads)), numbers);
    const __m256i word = _mm256_srli_epi32(_mm256_and_si256(s, _mm256_set1_epi32(static_cast<int>(filter.mask))), 5);
    const __m256i w = _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), reinterpret_cast<const int*>(filter.words),
                                                  word, valid, 4);
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i bits = _mm256_or_si256(_mm256_sllv_epi32(one, _mm256_and_si256(s, _mm256_set1_epi32(31))),
                                         _mm256_sllv_epi32(one, _mm256_srli_epi32(s, 27)));
    const __m256i whole = _mm256_set1_epi32(-static_cast<int>(end >> 31));
    const __m256i pass = _mm256_and_si256(_mm256_or_si256(_mm256_cmpeq_epi32(_mm256_and_si256(w, bits), bits), whole), valid);
    const auto kept = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(pass)));
    const __m256i order = _mm256_and_si256(
        _mm256_srlv_epi32(_mm256_set1_epi32(static_cast<int>(kCompressOrders[kept])),
                          _mm256_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28)),
        _mm256_set1_epi32(7));
    Store(states, _mm256_permutevar8x32_epi32(s, order));
    Store(ends, _mm256_set1_epi32(static_cast<int>(end)));
    Store(lanes, order);
    return static_cast<std::size_t>(_mm_popcnt_u32(kept));
  }
};

struct Avx512Unit {
  static constexpr std::size_t kLanes = 16;

  __attribute__((target("avx512f"))) static __m512i Load(const std::uint32_t* states) {
    return _mm512_loadu_si512(states);
  }
  __attribute__((target("avx512f"))) static void Store(std::uint32_t* states, __m512i s) {
    _mm512_storeu_si512(states, s);
  }

  __attribute__((target("avx512f"))) static void Step(const std::uint32_t* parent, std::uint32_t* node,
                                                      std::uint32_t v) {
    __m512i t = _mm512_add_epi32(Load(parent), _mm512_set1_epi32(static_cast<int>(v * 0x20001u)));
    t = _mm512_xor_si512(t, _mm512_srli_epi32(t, 2));
    Store(node, _mm512_add_epi32(_mm512_sub_epi32(_mm512_slli_epi32(t, 5), t), _mm512_set1_epi32(static_cast<int>(v))));
  }

  __attribute__((target("avx512f,popcnt"))) static std::size_t Keep(const PeelTable::Filter& filter,
                                                                     const std::uint32_t* node, std::uint32_t end,
                                                                     std::size_t heads, std::uint32_t* states,
                                                                     std::uint32_t* ends, std::uint32_t* lanes) {
    const __m512i s = Load(node);
    const auto valid = static_cast<__mmask16>(0xFFFFu >> (kLanes - heads));
    const __m512i word = _mm512_srli_epi32(_mm512_and_si512(s, _mm512_set1_epi32(static_cast<int>(filter.mask))), 5);
    const __m512i w = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), valid, word, filter.words, 4);
    const __m512i one = _mm512_set1_epi32(1);
    const __m512i bits = _mm512_or_si512(_mm512_sllv_epi32(one, _mm512_and_si512(s, _mm512_set1_epi32(31))),
                                         _mm512_sllv_epi32(one, _mm512_srli_epi32(s, 27)));
    const auto whole = static_cast<__mmask16>(valid & -static_cast<int>(end >> 31));
    const auto pass = static_cast<__mmask16>(_mm512_mask_cmpeq_epi32_mask(valid, _mm512_and_si512(w, bits), bits) | whole);
    Store(states, _mm512_maskz_compress_epi32(pass, s));
    Store(ends, _mm512_set1_epi32(static_cast<int>(end)));
    Store(lanes, _mm512_maskz_compress_epi32(
                     pass, _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15)));
    return static_cast<std::size_t>(_mm_popcnt_u32(pass));
  }
};

// Asked once; the library's own start-up may not have looked at the processor yet. The checks
// include whether the system saves the registers of the unit.
struct Processor {
  bool avx2 = false;
  bool avx512 = false;
};

const Processor& ThisProcessor() {
  static const Processor processor = [] {
    __builtin_cpu_init();
    const bool popcnt = __builtin_cpu_supports("popcnt") != 0;
    return Processor{popcnt && __builtin_cpu_supports("avx2") != 0, popcnt && __builtin_cpu_supports("avx512f") != 0};
  }();
  return processor;
}
#endif

// The walk itself: each node's state from its parent's, the nearest node before it one level
// up (or the heads' states), for every head at once, kept in the stack for the node's children.
template <typename Unit>
__attribute__((always_inline)) inline std::size_t WalkBatch(const LastColumnWalk& walk, std::size_t& next,
                                                            std::uint32_t* states, std::uint32_t* ends,
                                                            std::uint32_t* heads) {
  const Column::Node* nodes = walk.column->Nodes().data();
  const std::size_t count = walk.column->Nodes().size();
  const PeelTable::Filter filter = walk.table->FilterWords();
  std::size_t kept = 0;
  std::size_t stepped = 0;
  std::size_t i = next;
  for (; i < count && stepped < kBatchStates; ++i) {
    const Column::Node& node = nodes[i];
    std::uint32_t* node_states = walk.stack + node.depth * kMostLanes;
    Unit::Step(node_states - kMostLanes, node_states, node.v);
    if (node.count == 0) continue;
    const std::uint32_t whole = walk.hash_whole != nullptr ? walk.hash_whole[i] : 0;
    kept += Unit::Keep(filter, node_states, static_cast<std::uint32_t>(i) | whole << 31, walk.heads, states + kept,
                       ends + kept, heads + kept);
    stepped += Unit::kLanes;
  }
  next = i;
  return kept;
}

std::size_t WalkScalar(const LastColumnWalk& walk, std::size_t& next, std::uint32_t* states, std::uint32_t* ends,
                       std::uint32_t* heads) {
  return WalkBatch<ScalarUnit>(walk, next, states, ends, heads);
}

#if MV_GUESS_X86
__attribute__((target("avx2,popcnt"))) std::size_t WalkAvx2(const LastColumnWalk& walk, std::size_t& next,
                                                            std::uint32_t* states, std::uint32_t* ends,
                                                            std::uint32_t* heads) {
  return WalkBatch<Avx2Unit>(walk, next, states, ends, heads);
}

__attribute__((target("avx512f,popcnt"))) std::size_t WalkAvx512(const LastColumnWalk& walk, std::size_t& next,
                                                               std::uint32_t* states, std::uint32_t* ends,
                                                               std::uint32_t* heads) {
  return WalkBatch<Avx512Unit>(walk, next, states, ends, heads);
}
#endif

}  // namespace

bool HasVectorUnit(VectorUnit unit) {
  switch (unit) {
    case VectorUnit::kScalar:
      return true;
#if MV_GUESS_X86
    case VectorUnit::kAvx2:
      return ThisProcessor().avx2;
    case VectorUnit::kAvx512:
      return ThisProcessor().avx512;
#endif
    default:
      return false;
  }
}

VectorUnit WidestVectorUnit() {
  for (VectorUnit unit : {VectorUnit::kAvx512, VectorUnit::kAvx2})
    if (HasVectorUnit(unit)) return unit;
  return VectorUnit::kScalar;
}

std::size_t LanesOf(VectorUnit unit) {
  switch (unit) {
#if MV_GUESS_X86
    case VectorUnit::kAvx2:
      return Avx2Unit::kLanes;
    case VectorUnit::kAvx512:
      return Avx512Unit::kLanes;
#endif
    default:
      return ScalarUnit::kLanes;
  }
}

BatchWalk BatchWalkOn(VectorUnit unit) {
  switch (unit) {
#if MV_GUESS_X86
    case VectorUnit::kAvx2:
      return WalkAvx2;
    case VectorUnit::kAvx512:
      return WalkAvx512;
#endif
    default:
      return WalkScalar;
  }
}

}  // namespace mv
