// Helpers shared by the tests of these effects.
#ifndef VORTICA_TESTS_EFFECTS1_SUPPORT_H
#define VORTICA_TESTS_EFFECTS1_SUPPORT_H

#include <cstdint>
#include <functional>

#include "tests/support/test_support.h"

inline uint32_t Grey(uint32_t level) { return level | level << 8 | level << 16; }
inline uint32_t Channel(uint32_t colour, int index) { return (colour >> (8 * index)) & 0xFF; }

// Runs kernel(source) and frees the result; true when it made one.
inline bool MakesImage(const std::function<HGLOBAL()> &kernel) {
    HGLOBAL result = kernel();
    if (!result) return false;
    GlobalFree(result);
    return true;
}

// The fast and the plain form give the same bytes.
inline ::testing::AssertionResult SameResult(HGLOBAL fast, HGLOBAL plain) {
    ::testing::AssertionResult same = BlocksEqual(fast, plain);
    if (fast) GlobalFree(fast);
    if (plain) GlobalFree(plain);
    return same;
}

#endif
