// mvlib_test.cpp: the name hash against worked values, in every variant.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "mvlib/mvlib.h"

namespace {

// Checks mv_gethash in two ways. HashCase rows pass through the parameterised suites into one test
// that compares the result with a fixed value; the two plain tests compare calls with each other
// and need no fixed values. The rows tie a name to a mode, since the same name hashes differently
// from mode to mode.
struct HashCase {
  std::uint32_t mode;
  std::string name;
  std::uint32_t expected;
};

// Empty on purpose: it binds HashCase to TEST_P, and the suites below refer to it by name.
class HashValues : public ::testing::TestWithParam<HashCase> {};

TEST_P(HashValues, MatchesWorkedValue) {
  const HashCase& c = GetParam();
  // The hash receives no length, so a name reaches it up to its first zero byte.
  EXPECT_EQ(mv_gethash(c.mode, c.name.c_str()), c.expected) << "mode " << c.mode << " name \"" << c.name << "\"";
}

// The worked examples of the hash and its edge cases.
INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, HashValues,
    ::testing::Values(
        HashCase{0, "", 0x00000000}, HashCase{1, "", 0x00000000}, HashCase{2, "", 0x71E315B1},
        HashCase{6, "", 0x71E315B1}, HashCase{3, "", 0x00000000}, HashCase{25, "", 0x71E315B1},
        HashCase{1145324613, "", 0x71E315B1},
        HashCase{0, "abc", 0x20011A24}, HashCase{1, "abc", 0xFFFB2A12}, HashCase{2, "abc", 0xFD7336B4},
        HashCase{6, "abc", 0xDD92DD8E}, HashCase{0, "ABC", 0x20011A24}, HashCase{1, "ABC", 0xFFFB2A12},
        HashCase{2, "ABC", 0xFD7336B4}, HashCase{6, "ABC", 0xDD92DD8E}, HashCase{0, "a.b\\c", 0x20011A24},
        HashCase{1, "a.b\\c", 0xFFFB2A12}, HashCase{2, "a.b\\c", 0xFD7336B4}, HashCase{6, "a.b\\c", 0xDD92DD8E},
        HashCase{0, "x", 0x0000001C}, HashCase{1, "x", 0xFFFFC7C8}, HashCase{2, "x", 0xD4922DB2},
        HashCase{6, "x", 0x6A324205}, HashCase{0, "x(ps2)", 0xC4CCC019}, HashCase{1, "x(ps2)", 0xF6626B7C},
        HashCase{2, "x(ps2)", 0x29C2333D}, HashCase{6, "x(ps2)", 0x6A324205}, HashCase{0, "x(gc)", 0xE5193821},
        HashCase{1, "x(gc)", 0xFC76E674}, HashCase{2, "x(gc)", 0x98E7F07C}, HashCase{6, "x(gc)", 0x6A324205},
        HashCase{0, "x(gc)(ps2)", 0xB3713081}, HashCase{1, "x(gc)(ps2)", 0x0170C014},
        HashCase{2, "x(gc)(ps2)", 0xA53AB809}, HashCase{6, "x(gc)(ps2)", 0x6A324205},
        HashCase{0, "x(ps2)(gc)", 0xC0D91A41}, HashCase{1, "x(ps2)(gc)", 0xF6E59EA4},
        HashCase{2, "x(ps2)(gc)", 0x6B3C00C5}, HashCase{6, "x(ps2)(gc)", 0xE089A3EC},
        HashCase{3, "abc", 0x20011A24}, HashCase{7, "abc", 0xED8D5143}, HashCase{24, "abc", 0x1670F65C},
        HashCase{26, "abc", 0x7BDA97BC}));

// Mode 6 cuts one closing (ps2) and then one closing (gc), in any letter case. So x(gc)(ps2)
// shrinks to x, but x(ps2)(gc) loses (gc) alone and hashes as x(ps2), E089A3EC, just like
// x(ps2)(ps2). The cut looks at the raw characters: x(P.S2) is not cut, yet its dot is skipped in
// hashing, which gives E089A3EC again. A name that is all suffix hashes as the empty name.
INSTANTIATE_TEST_SUITE_P(
    Mode6Suffixes, HashValues,
    ::testing::Values(HashCase{6, "x(PS2)", 0x6A324205}, HashCase{6, "x(Ps2)", 0x6A324205},
                      HashCase{6, "x(GC)", 0x6A324205}, HashCase{6, "x(ps2)(ps2)", 0xE089A3EC},
                      HashCase{6, "x(P.S2)", 0xE089A3EC}, HashCase{6, "x(gc)(gc)", 0x6D05A205},
                      HashCase{6, "(ps2)", 0x71E315B1}, HashCase{6, "(PS2)", 0x71E315B1},
                      HashCase{6, "(gc)", 0x71E315B1}, HashCase{6, "(gc)(ps2)", 0x71E315B1},
                      HashCase{6, "gc)", 0xABD74D48}, HashCase{6, "x(ps3)", 0xD333BF52},
                      HashCase{6, "x(pc2)", 0x434FC6BE}));

// The bar and the leading blank count, unlike dot and backslash. The bytes 80 and C0 hash alike;
// in mode 0 they give 0, but in mode 6 their value differs from that of the empty name, so they
// are not skipped.
INSTANTIATE_TEST_SUITE_P(
    Bytes, HashValues,
    ::testing::Values(HashCase{6, "a|b", 0x70414109}, HashCase{6, "ab", 0x5E4CF418},
                      HashCase{0, "\x80", 0x00000000}, HashCase{0, "\xC0", 0x00000000},
                      HashCase{6, "\x80", 0x45DE4AC3}, HashCase{6, "\xC0", 0x45DE4AC3},
                      HashCase{6, " abc", 0x59035B72}, HashCase{6, "Data\\A.bin", 0xFDEE6B71},
                      HashCase{6, "DATA\\a.bin", 0xFDEE6B71}, HashCase{6, "end", 0x0B48E373}));

// Modes 25 and 0x44444445 have a zero divisor; a remainder by zero is taken as the dividend.
// For "a" (v = 0x21, h = 0x71E315B1):
//  mode 25: d2 = 0, so k2 = h + v = 0x71E315D2, shifted by 18: B = 0x00840000; d1 = 364 gives
//           k1 = 0x71E31590 mod 364; the result is E34A2B59.
//  mode 0x44444445: d1 = 0, so k1 = a = 0x71E31590, shifted by 16; the result is CB3B59F5.
INSTANTIATE_TEST_SUITE_P(ZeroDivisor, HashValues,
                         ::testing::Values(HashCase{25, "a", 0xE34A2B59}, HashCase{1145324613, "a", 0xCB3B59F5},
                                           HashCase{25, ".\\.", 0x71E315B1}));

TEST(Hash, SkippedBytesCountNowhere) {
  for (std::uint32_t mode : {0u, 1u, 2u, 3u, 6u, 7u, 25u, 1145324613u, 0xFFFFFFFFu}) {
    // A name made up of dots and backslashes must equal the empty name, in the modes with a zero
    // divisor too.
    EXPECT_EQ(mv_gethash(mode, ".\\..\\"), mv_gethash(mode, "")) << mode;
    EXPECT_EQ(mv_gethash(mode, "ab\\c"), mv_gethash(mode, "a\\bc")) << mode;
    EXPECT_EQ(mv_gethash(mode, "abc"), mv_gethash(mode, "a.b\\c")) << mode;
  }
}

TEST(Hash, RotatingModesAgree) {
  std::string name;
  // Starts at 1 because a zero byte would end the name. The name grows by one byte a round, so
  // lengths 1 to 255 are covered and the length printed on failure is also the byte just added.
  for (int b = 1; b < 256; ++b) {
    name.push_back(static_cast<char>(b));
    ASSERT_EQ(mv_gethash(0, name.c_str()), mv_gethash(3, name.c_str())) << name.size();
  }
}

}  // namespace
