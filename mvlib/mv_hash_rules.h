/* mv_hash_rules.h: the byte rules of the name hash and its mode-6 step, written once for the
 * library and for the name search of mvdat (which steps through names byte by byte). Nothing
 * here is exported: these are inline functions of whoever includes them. */
#ifndef MV_HASH_RULES_H
#define MV_HASH_RULES_H

#include <stddef.h>
#include <stdint.h>

#define MV_HASH_START 0x71E315B1u

/* "." and "\" are not hashed. */
static inline int mv_is_skipped(unsigned char b) { return b == 0x2E || b == 0x5C; }

/* The 6-bit value of a hashed byte: bytes above 'Z' are folded down by 0x20 first. */
static inline uint32_t mv_char_value(unsigned char b)
{
    uint32_t c = b;
    if (c > 0x5A) c -= 0x20;
    return (c - 0x20) & 63u;
}

/* One hashed byte of value v in mode 6. */
static inline uint32_t mv_step6(uint32_t h, uint32_t v)
{
    uint32_t t = h + v * 0x20001u;
    t ^= t >> 2;
    return t * 31u + v;
}

static inline int mv_is_letter(unsigned char b, char upper)
{
    return b == (unsigned char)upper || b == (unsigned char)(upper + 0x20);
}

/* How many of the n leading bytes of s mode 6 hashes: a trailing "(ps2)" and then a trailing
 * "(gc)" are dropped, each at most once, the letters in either case, every other byte exact. */
static inline size_t mv_hashed_length(const unsigned char *s, size_t n)
{
    if (n >= 5 && s[n - 5] == '(' && mv_is_letter(s[n - 4], 'P') && mv_is_letter(s[n - 3], 'S') &&
        s[n - 2] == '2' && s[n - 1] == ')')
        n -= 5;
    if (n >= 4 && s[n - 4] == '(' && mv_is_letter(s[n - 3], 'G') && mv_is_letter(s[n - 2], 'C') &&
        s[n - 1] == ')')
        n -= 4;
    return n;
}

#endif
