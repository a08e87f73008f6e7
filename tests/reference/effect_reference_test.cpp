// Reference hashes: every effect at its default settings on frames of the built-in sample.
// A guard for later optimisations: any change of a single output byte changes the hash.
// When an effect is changed on purpose, run this program with VORTICA_PRINT_HASHES=1 and
// replace the table with what it prints.
#include <cstdio>
#include <cstdlib>

#include "effects/effect_framework.h"
#include "effects/effect_table.h"
#include "effects/water_drops_ripple.h"
#include "apps/common/sample_animation.h"
#include "tests/support/test_support.h"
#include "settings/settings.h"

namespace {

uint64_t Fnv1a(HGLOBAL block) {
    const auto *p = static_cast<const uint8_t *>(GlobalLock(block));
    uint64_t hash = 14695981039346656037ull;
    for (SIZE_T i = 0; i < GlobalSize(block); ++i) hash = (hash ^ p[i]) * 1099511628211ull;
    GlobalUnlock(block);
    return hash;
}

int64_t FixedClock() { return 1234567; }

struct Reference {
    const char *effect;
    uint64_t frame0, frame17;
};

// Filled from VORTICA_PRINT_HASHES=1 output of the native build.
const Reference kReferences[] = {
#include "tests/reference/effect_reference_hashes.inc"
};

class EffectReferenceTest : public LeakCheck {
protected:
    void SetUp() override {
        LeakCheck::SetUp();
        savedUse_ = LocalBackgroundUse;
        savedColour_ = LocalBackgroundColor;
        LocalBackgroundUse = 1;
        LocalBackgroundColor = 0x7F7F7F;
        SetWaterDropsClock(FixedClock);
    }
    void TearDown() override {
        SetWaterDropsClock(nullptr);
        LocalBackgroundUse = savedUse_;
        LocalBackgroundColor = savedColour_;
        LeakCheck::TearDown();
    }
    uint64_t HashOf(const EffectEntry *entry, int32_t frame) {
        HGLOBAL source = DrawSampleFrame(SampleWidth, SampleHeight, frame, SampleFrames);
        int32_t values[MaxEffectParams] = {};
        EffectParamValues(entry, values);  // the setting defaults of a freshly loaded library
        HGLOBAL result = entry->apply(source, values);
        EXPECT_NE(result, nullptr) << entry->name;
        const uint64_t hash = result ? Fnv1a(result) : 0;
        if (result) GlobalFree(result);
        GlobalFree(source);
        return hash;
    }
    uint32_t savedUse_ = 0, savedColour_ = 0;
};

TEST_F(EffectReferenceTest, EveryEffectGivesItsReferenceBytes) {
    const bool print = std::getenv("VORTICA_PRINT_HASHES") != nullptr;
    for (int32_t index = 0; index < EffectCount; ++index) {
        const EffectEntry *entry = EffectAt(index);
        ASSERT_NE(entry->apply, nullptr) << entry->name;
        const uint64_t frame0 = HashOf(entry, 0), frame17 = HashOf(entry, 17);
        if (print) {
            std::printf("    {\"%s\", 0x%016llxull, 0x%016llxull},\n", entry->name, (unsigned long long)frame0,
                        (unsigned long long)frame17);
            continue;
        }
        const Reference *reference = nullptr;
        for (const Reference &r : kReferences)
            if (std::string(r.effect) == entry->name) reference = &r;
        ASSERT_NE(reference, nullptr) << "no reference for " << entry->name;
        EXPECT_EQ(frame0, reference->frame0) << entry->name << ", frame 0";
        EXPECT_EQ(frame17, reference->frame17) << entry->name << ", frame 17";
    }
}

}  // namespace
