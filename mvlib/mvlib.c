/* mvlib.c: the name hash in all its variants. No allocation, no calls, no state. */
#define MVLIB_BUILDING
#include "mvlib.h"

enum { START_VALUE = 0x71E315B1u };

/* "." and "\" are not hashed and do not advance the rotating variant's position. */
static int is_skipped(unsigned char b) { return b == 0x2E || b == 0x5C; }

/* The 6-bit value of a hashed byte: bytes above 'Z' are folded down by 0x20 first. */
static uint32_t char_value(unsigned char b)
{
    uint32_t c = b;
    if (c > 0x5A) c -= 0x20;
    return (c - 0x20) & 63u;
}

static int is_letter(unsigned char b, char upper) { return b == (unsigned char)upper || b == (unsigned char)(upper + 0x20); }

/* Length of name with a trailing "(ps2)" and then a trailing "(gc)" removed, each at most once. */
static uint32_t length_without_suffixes(const unsigned char *s)
{
    uint32_t n = 0;
    while (s[n] != 0) n++;
    if (n >= 5 && s[n - 5] == '(' && is_letter(s[n - 4], 'P') && is_letter(s[n - 3], 'S') &&
        s[n - 2] == '2' && s[n - 1] == ')')
        n -= 5;
    if (n >= 4 && s[n - 4] == '(' && is_letter(s[n - 3], 'G') && is_letter(s[n - 2], 'C') &&
        s[n - 1] == ')')
        n -= 4;
    return n;
}

static uint32_t rotating_hash(const unsigned char *s)
{
    uint32_t h = 0, p = 0;
    for (; *s != 0; s++) {
        if (is_skipped(*s)) continue;
        uint32_t shift = (h % 4u) + p;
        h += char_value(*s) << shift;
        h = (h >> 1) | (h << 31);
        p += 6;
        if (p > 24) p = 0;
    }
    return h;
}

static uint32_t multiplicative_hash(const unsigned char *s)
{
    uint32_t n = length_without_suffixes(s);
    uint32_t h = START_VALUE;
    for (uint32_t i = 0; i < n; i++) {
        if (is_skipped(s[i])) continue;
        uint32_t v = char_value(s[i]);
        uint32_t t = h + v * 0x20001u;
        t ^= t >> 2;
        h = t * 31u + v;
    }
    return h;
}

/* x mod 0 is taken as x, so that modes 25 and 0x44444445, whose divisors are zero,
 * still give a defined result instead of trapping. */
static uint32_t mod_or_self(uint32_t x, uint32_t d) { return d == 0 ? x : x % d; }

static uint32_t mixing_hash(uint32_t m, const unsigned char *s)
{
    uint32_t h = (m == 1) ? 0 : START_VALUE;
    uint32_t d1 = 15u * m - 11u;
    uint32_t d2 = 25u - m;
    for (; *s != 0; s++) {
        if (is_skipped(*s)) continue;
        uint32_t v = char_value(*s);
        uint32_t a = h - v;
        uint32_t big_a = a << (mod_or_self(a, d1) & 31u);
        uint32_t big_b = v << (mod_or_self(h + v, d2) & 31u);
        h = h + (big_a ^ big_b) + m - 1u;
    }
    return h;
}

MV_API uint32_t MV_CALL mv_gethash(uint32_t mode, const char *name)
{
    const unsigned char *s = (const unsigned char *)name;
    switch (mode) {
    case 0:
    case 3:
        return rotating_hash(s);
    case 6:
        return multiplicative_hash(s);
    default:
        return mixing_hash(mode, s);
    }
}
