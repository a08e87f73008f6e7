// Helpers shared by the tests of the effects.
#ifndef VORTICA_TESTS_EFFECT_TEST_SUPPORT_H
#define VORTICA_TESTS_EFFECT_TEST_SUPPORT_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <vector>

#include "effects/effect.h"
#include "effects/kernel_support.h"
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

// A kernel run on a source image; returns the new image or null.
using KernelRun = std::function<HGLOBAL(HGLOBAL source, KernelForm form)>;

inline HGLOBAL SolidDib24(int32_t width, int32_t height, uint32_t colour) {
    return MakeDib24(width, height, [colour](int32_t, int32_t) { return colour; });
}

// The kernel's fast and reference forms give the same bytes on random images of these sizes.
inline void ExpectFormsAgree(const KernelRun &run, std::initializer_list<std::pair<int32_t, int32_t>> sizes = {
                                                       {1, 1}, {2, 3}, {17, 9}, {40, 41}, {64, 33}}) {
    uint32_t seed = 1;
    for (const auto &size : sizes) {
        HGLOBAL source = MakeRandomDib24(size.first, size.second, seed++);
        HGLOBAL fast = run(source, KernelForm::Fast);
        HGLOBAL reference = run(source, KernelForm::Plain);
        ASSERT_NE(fast, nullptr);
        ASSERT_NE(reference, nullptr);
        EXPECT_TRUE(BlocksEqual(fast, reference)) << size.first << " x " << size.second;
        GlobalFree(fast);
        GlobalFree(reference);
        GlobalFree(source);
    }
}

// Runs check(name) once for each vector path the kernels' fast forms can take, with the
// path limited to it, and says which paths this processor cannot run.
inline void ForEachVectorPath(const std::function<void(const char *)> &check) {
    const struct {
        VectorPath path;
        const char *name;
    } paths[] = {{VectorPath::Scalar, "one value at a time"}, {VectorPath::Sse2, "two lanes"}, {VectorPath::Avx2, "four lanes"}};
    for (const auto &p : paths) {
        if (!VectorPathAvailable(p.path)) {
            std::printf("[ SKIPPED  ] %s: this processor cannot run it\n", p.name);
            continue;
        }
        LimitKernelVectorPath(p.path);
        check(p.name);
    }
    LimitKernelVectorPath(VectorPath::Avx2);
}

// Every allocation failure in either form makes the kernel return null with nothing leaked.
inline void ExpectAllocationFailuresReturnNull(const KernelRun &run, int32_t width = 12, int32_t height = 9) {
    HGLOBAL source = MakeRandomDib24(width, height, 77);
    for (KernelForm form : {KernelForm::Fast, KernelForm::Plain}) {
        AllocationFailureSweep([&] {
            HGLOBAL result = run(source, form);
            if (result) GlobalFree(result);
            return result != nullptr;
        });
    }
    GlobalFree(source);
}

// The entry, given values in declaration order, gives the bytes of the direct kernel call;
// when given, unlike (the kernel with two arguments exchanged) gives other bytes, so that the
// comparison can tell the arguments apart.
inline void ExpectEntryCallsKernel(const EffectEntry &entry, std::vector<int32_t> values,
                                   const std::function<HGLOBAL(HGLOBAL)> &direct,
                                   const std::function<HGLOBAL(HGLOBAL)> &unlike = {}) {
    ASSERT_EQ((int32_t)values.size(), entry.paramCount) << entry.name;
    HGLOBAL source = MakeRandomDib24(40, 30, 99);
    HGLOBAL viaEntry = entry.apply(source, values.data());
    HGLOBAL expected = direct(source);
    EXPECT_TRUE(BlocksEqual(viaEntry, expected)) << entry.name;
    if (unlike) {
        HGLOBAL other = unlike(source);
        EXPECT_FALSE(BlocksEqual(viaEntry, other)) << entry.name;
        GlobalFree(other);
    }
    GlobalFree(viaEntry);
    GlobalFree(expected);
    GlobalFree(source);
}

// Every channel of after equals that of before or is one lower (truncation after float work).
inline ::testing::AssertionResult EqualOrOneLower(uint32_t before, uint32_t after) {
    for (int32_t shift = 0; shift < 24; shift += 8) {
        const int32_t b = before >> shift & 0xFF, a = after >> shift & 0xFF;
        if (a != b && a != b - 1)
            return ::testing::AssertionFailure() << std::hex << after << " from " << before;
    }
    return ::testing::AssertionSuccess();
}

#endif  // VORTICA_TESTS_EFFECT_TEST_SUPPORT_H
