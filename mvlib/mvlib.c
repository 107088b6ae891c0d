/* mvlib.c: the name hash in all its variants. No allocation, no calls, no state. */
#define MVLIB_BUILDING
#include "mvlib/mvlib.h"
#include "mvlib/mv_hash_rules.h"

static uint32_t rotating_hash(const unsigned char *s)
{
    uint32_t h = 0, p = 0;
    for (; *s != 0; s++) {
        if (mv_is_skipped(*s)) continue;
        uint32_t shift = (h % 4u) + p;
        h += mv_char_value(*s) << shift;
        h = (h >> 1) | (h << 31);
        p += 6;
        if (p > 24) p = 0;
    }
    return h;
}

static uint32_t multiplicative_hash(const unsigned char *s)
{
    size_t n = 0;
    while (s[n] != 0) n++;
    n = mv_hashed_length(s, n);
    uint32_t h = MV_HASH_START;
    for (size_t i = 0; i < n; i++)
        if (!mv_is_skipped(s[i])) h = mv_step6(h, mv_char_value(s[i]));
    return h;
}

/* x mod 0 is taken as x, so that modes 25 and 0x44444445, whose divisors are zero,
 * still give a defined result instead of trapping. */
static uint32_t mod_or_self(uint32_t x, uint32_t d) { return d == 0 ? x : x % d; }

static uint32_t mixing_hash(uint32_t m, const unsigned char *s)
{
    uint32_t h = (m == 1) ? 0 : MV_HASH_START;
    uint32_t d1 = 15u * m - 11u;
    uint32_t d2 = 25u - m;
    for (; *s != 0; s++) {
        if (mv_is_skipped(*s)) continue;
        uint32_t v = mv_char_value(*s);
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
