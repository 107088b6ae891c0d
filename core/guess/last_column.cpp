// last_column.cpp: the batch walk, written once (WalkBatch) over the operations of each unit.
// A unit's operations carry the instruction set they need as a target attribute, and so does
// the walk built on them, so that only the functions chosen at run time use it: the rest of the
// program runs on any processor of its architecture.
#include "core/guess/last_column.h"

#include <algorithm>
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

static_assert(kBatchStates % 16 == 0, "a batch is whole vectors of every unit");

// One state at a time; childless siblings are stepped one after another.
struct ScalarUnit {
  static constexpr std::size_t kLanes = 1;

  static std::size_t Sieve(const PeelTable::Filter& filter, std::uint32_t* states, std::uint32_t* ends,
                           std::size_t n) {
    std::size_t passed = 0;
    for (std::size_t j = 0; j < n; ++j) {
      const std::uint32_t state = states[j];
      const std::uint32_t end = ends[j];
      states[passed] = state;
      ends[passed] = end;
      passed += filter.MayHold(state) || (end & kHashWhole) != 0;
    }
    return passed;
  }
};

#if MV_GUESS_X86
// The vector units step childless siblings a vector at a time and test the states of a batch
// whole vectors at a time: on the processors measured a gather costs about as much for a few
// lanes as for all. mv_step6 in lanes: h + v x 0x20001 is h + v + (v << 17), t x 31 is
// (t << 5) - t. PeelTable::Filter::MayHold in lanes: word (state & mask) >> 5, bits state & 31
// and state >> 27.

// The lanes of a mask of eight in order, a lane number in each four bits: the permutation that
// moves the lanes that pass to the front.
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

  // -1 in the first `lanes` lanes, 0 in the others.
  __attribute__((target("avx2"))) static __m256i FirstLanes(std::size_t lanes) {
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(lanes)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  }

  // The states and ends of `lanes` (1 to 8) childless siblings, the first numbered `first`, from
  // one parent state; stores eight of each.
  __attribute__((target("avx2"))) static void StepSiblings(const LastColumnWalk& walk, std::uint32_t parent,
                                                           std::size_t first, std::size_t lanes,
                                                           std::uint32_t* states, std::uint32_t* ends) {
    const __m256i v =
        _mm256_maskload_epi32(reinterpret_cast<const int*>(walk.column->NodeValues().data() + first), FirstLanes(lanes));
    __m256i t = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(parent)), _mm256_add_epi32(v, _mm256_slli_epi32(v, 17)));
    t = _mm256_xor_si256(t, _mm256_srli_epi32(t, 2));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(states), _mm256_add_epi32(_mm256_sub_epi32(_mm256_slli_epi32(t, 5), t), v));
    __m256i e = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(first)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    if (walk.hash_whole != nullptr) {
      const __m128i whole = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(walk.hash_whole + first));
      e = _mm256_or_si256(e, _mm256_slli_epi32(_mm256_cvtepu8_epi32(whole), 31));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(ends), e);
  }

  __attribute__((target("avx2,popcnt"))) static std::size_t Sieve(const PeelTable::Filter& filter,
                                                                   std::uint32_t* states, std::uint32_t* ends,
                                                                   std::size_t n) {
    const __m256i mask = _mm256_set1_epi32(static_cast<int>(filter.mask));
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i low = _mm256_set1_epi32(31);
    const __m256i nibbles = _mm256_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28);
    const int* words = reinterpret_cast<const int*>(filter.words);
    std::size_t passed = 0;
    for (std::size_t j = 0; j < n; j += kLanes) {
      const __m256i valid = FirstLanes(std::min(n - j, kLanes));
      const __m256i s = _mm256_maskload_epi32(reinterpret_cast<const int*>(states + j), valid);
      const __m256i e = _mm256_maskload_epi32(reinterpret_cast<const int*>(ends + j), valid);
      const __m256i word = _mm256_srli_epi32(_mm256_and_si256(s, mask), 5);
      const __m256i w = _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), words, word, valid, 4);
      const __m256i bits = _mm256_or_si256(_mm256_sllv_epi32(one, _mm256_and_si256(s, low)),
                                           _mm256_sllv_epi32(one, _mm256_srli_epi32(s, 27)));
      const __m256i held = _mm256_cmpeq_epi32(_mm256_and_si256(w, bits), bits);
      const __m256i pass = _mm256_and_si256(_mm256_or_si256(held, _mm256_srai_epi32(e, 31)), valid);
      const auto kept = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(pass)));
      const __m256i order = _mm256_srlv_epi32(_mm256_set1_epi32(static_cast<int>(kCompressOrders[kept])), nibbles);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(states + passed), _mm256_permutevar8x32_epi32(s, order));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(ends + passed), _mm256_permutevar8x32_epi32(e, order));
      passed += static_cast<std::size_t>(_mm_popcnt_u32(kept));
    }
    return passed;
  }
};

struct Avx512Unit {
  static constexpr std::size_t kLanes = 16;

  static __mmask16 FirstLanes(std::size_t lanes) { return static_cast<__mmask16>(0xFFFFu >> (kLanes - lanes)); }

  __attribute__((target("avx512f"))) static void StepSiblings(const LastColumnWalk& walk, std::uint32_t parent,
                                                              std::size_t first, std::size_t lanes,
                                                              std::uint32_t* states, std::uint32_t* ends) {
    const __m512i v = _mm512_maskz_loadu_epi32(FirstLanes(lanes), walk.column->NodeValues().data() + first);
    __m512i t = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(parent)), _mm512_add_epi32(v, _mm512_slli_epi32(v, 17)));
    t = _mm512_xor_si512(t, _mm512_srli_epi32(t, 2));
    _mm512_storeu_si512(states, _mm512_add_epi32(_mm512_sub_epi32(_mm512_slli_epi32(t, 5), t), v));
    __m512i e = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(first)),
                                 _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
    if (walk.hash_whole != nullptr) {
      const __m128i whole = _mm_loadu_si128(reinterpret_cast<const __m128i*>(walk.hash_whole + first));
      e = _mm512_or_si512(e, _mm512_slli_epi32(_mm512_cvtepu8_epi32(whole), 31));
    }
    _mm512_storeu_si512(ends, e);
  }

  __attribute__((target("avx512f,popcnt"))) static std::size_t Sieve(const PeelTable::Filter& filter,
                                                                      std::uint32_t* states, std::uint32_t* ends,
                                                                      std::size_t n) {
    const __m512i mask = _mm512_set1_epi32(static_cast<int>(filter.mask));
    const __m512i one = _mm512_set1_epi32(1);
    const __m512i low = _mm512_set1_epi32(31);
    const __m512i zero = _mm512_setzero_si512();
    std::size_t passed = 0;
    for (std::size_t j = 0; j < n; j += kLanes) {
      const __mmask16 valid = FirstLanes(std::min(n - j, kLanes));
      const __m512i s = _mm512_maskz_loadu_epi32(valid, states + j);
      const __m512i e = _mm512_maskz_loadu_epi32(valid, ends + j);
      const __m512i word = _mm512_srli_epi32(_mm512_and_si512(s, mask), 5);
      const __m512i w = _mm512_mask_i32gather_epi32(zero, valid, word, filter.words, 4);
      const __m512i bits = _mm512_or_si512(_mm512_sllv_epi32(one, _mm512_and_si512(s, low)),
                                           _mm512_sllv_epi32(one, _mm512_srli_epi32(s, 27)));
      const auto pass = static_cast<__mmask16>(_mm512_mask_cmpeq_epi32_mask(valid, _mm512_and_si512(w, bits), bits) |
                                               _mm512_mask_cmplt_epi32_mask(valid, e, zero));
      _mm512_storeu_si512(states + passed, _mm512_maskz_compress_epi32(pass, s));
      _mm512_storeu_si512(ends + passed, _mm512_maskz_compress_epi32(pass, e));
      passed += static_cast<std::size_t>(_mm_popcnt_u32(pass));
    }
    return passed;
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

// The walk itself: the states of a batch, then the sieve. Childless siblings (a run of
// LeafRuns, all stepping from one parent state) are stepped a vector at a time; every other
// node alone, keeping its state in the stack for its children. A childless node needs no place
// in the stack: no node steps from it.
template <typename Unit>
__attribute__((always_inline)) inline std::size_t WalkBatch(const LastColumnWalk& walk, std::size_t& next,
                                                            std::uint32_t* states, std::uint32_t* ends) {
  const Column& column = *walk.column;
  const Column::Node* nodes = column.Nodes().data();
  const std::uint32_t* runs = column.LeafRuns().data();
  const std::size_t count = column.Nodes().size();
  std::uint32_t* stack = walk.stack;
  std::size_t m = 0;
  std::size_t i = next;
  while (i < count && m < kBatchStates) {
    const Column::Node& node = nodes[i];
    if constexpr (Unit::kLanes > 1) {
      if (runs[i] >= 2 && m + Unit::kLanes <= kBatchStates) {
        const std::size_t lanes = std::min<std::size_t>(runs[i], Unit::kLanes);
        Unit::StepSiblings(walk, stack[node.depth - 1], i, lanes, states + m, ends + m);
        m += lanes;
        i += lanes;
        continue;
      }
    }
    const std::uint32_t s = mv_step6(stack[node.depth - 1], node.v);
    stack[node.depth] = s;
    states[m] = s;
    ends[m] = static_cast<std::uint32_t>(i);
    if (walk.hash_whole != nullptr) ends[m] |= static_cast<std::uint32_t>(walk.hash_whole[i]) << 31;
    m += node.count != 0;
    ++i;
  }
  next = i;
  return Unit::Sieve(walk.table->FilterWords(), states, ends, m);
}

std::size_t WalkScalar(const LastColumnWalk& walk, std::size_t& next, std::uint32_t* states, std::uint32_t* ends) {
  return WalkBatch<ScalarUnit>(walk, next, states, ends);
}

#if MV_GUESS_X86
__attribute__((target("avx2,popcnt"))) std::size_t WalkAvx2(const LastColumnWalk& walk, std::size_t& next,
                                                            std::uint32_t* states, std::uint32_t* ends) {
  return WalkBatch<Avx2Unit>(walk, next, states, ends);
}

__attribute__((target("avx512f,popcnt"))) std::size_t WalkAvx512(const LastColumnWalk& walk, std::size_t& next,
                                                               std::uint32_t* states, std::uint32_t* ends) {
  return WalkBatch<Avx512Unit>(walk, next, states, ends);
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
