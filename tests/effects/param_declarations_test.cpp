/*
 * Declares a sample effect through the parameter macros and compares the resulting entry with a
 * table written by hand. The macro list yields both the setting variables and the parameter array,
 * and DeclaredEffect wraps that array into the entry under test. Array order follows the
 * declaration lines, while control ids follow the slot numbers, so the sample deliberately makes
 * the two differ.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "effects/param_declarations.h"

namespace {

// Declared out of slot order and of mixed kinds, as the effect files declare theirs.
#define SAMPLE_PARAMS(PARAM)                                                                        \
    PARAM(SampleTurn, ScrollBar(3, "Turn", "Turn:", -1440, 1440, 30).ControlDefault(-5).DisplayOffset(7)) \
    PARAM(SampleOn, CheckBox(0, "On", "On", 1))                                                      \
    PARAM(SampleMode, List(2, "Mode", "Mode:", "a;b;c", 2))                                           \
    PARAM(SampleWide, ScrollBar(1, "Wide", "Wide:", INT32_MIN, INT32_MAX, 0))
// 500 is the first control id; slots are numbered on from it.
DECLARE_EFFECT_PARAMS(kSampleParams, 500, SAMPLE_PARAMS);

// Only the address of this function matters, as the value expected in the entry's apply field.
HGLOBAL NoKernel(HGLOBAL, const int32_t *) { return nullptr; }
const EffectEntry kSampleEntry = DeclaredEffect("Sample", 42, kSampleParams, NoKernel);

TEST(ParamDeclarationsTest, OneLineGivesVariableIdAndTemplateText) {
    // Ids add up in slot order: the check box takes 500, Wide 501 to 503, Mode 504 to 505 and Turn
    // 506 to 508. Turn also separates two defaults: -5 goes into the template text, 30 into the
    // setting.
    struct Expected {
        const char *name;
        EffectParamKind kind;
        uint32_t id;
        // Compared as an address, which proves the parameter points at the macro's own variable
        // and not at a copy.
        uint32_t *variable;
        const char *templateText;
        int32_t displayOffset;
        uint32_t settingDefault;
    } expected[] = {
        // slots 0 (check box, 1 id), 1 (bar, 3 ids), 2 (list, 2 ids), 3 (bar)
        {"Turn", ParamScrollBar, 506, &SampleTurn, "-1440,1440,-5", 7, 30},
        {"On", ParamCheckBox, 500, &SampleOn, nullptr, 0, 1},
        {"Mode", ParamList, 504, &SampleMode, "a;b;c", 0, 2},
        {"Wide", ParamScrollBar, 501, &SampleWide, "-2147483648,2147483647,0", 0, 0},
    };
    ASSERT_EQ(kSampleEntry.paramCount, 4);
    EXPECT_STREQ(kSampleEntry.name, "Sample");
    EXPECT_EQ(kSampleEntry.styleNumber, 42u);
    EXPECT_EQ(kSampleEntry.firstControl, 500u);
    EXPECT_EQ(kSampleEntry.lastControl, 508u) << "1 + 3 + 2 + 3 ids from 500";
    EXPECT_EQ(kSampleEntry.apply, &NoKernel);
    EXPECT_EQ(kSampleEntry.build, nullptr);
    EXPECT_EQ(kSampleEntry.paneRows, nullptr);
    for (int32_t i = 0; i < kSampleEntry.paramCount; i++) {
        const EffectParam &param = kSampleEntry.params[i];
        const Expected &e = expected[i];
        SCOPED_TRACE(e.name);
        EXPECT_STREQ(param.name, e.name);
        EXPECT_EQ(param.kind, e.kind);
        EXPECT_EQ(param.controlId, e.id);
        EXPECT_EQ(param.variable, e.variable);
        // A check box has no range or choices, so its template text must be null, not an empty
        // string.
        if (e.templateText)
            EXPECT_STREQ(param.templateText, e.templateText);
        else
            EXPECT_EQ(param.templateText, nullptr);
        // In this sample a label is the name plus a colon, except for the check box.
        EXPECT_STREQ(param.label, std::string(e.name).append(e.kind == ParamCheckBox ? "" : ":").c_str());
        EXPECT_EQ(param.displayOffset, e.displayOffset);
        EXPECT_EQ(param.settingDefault, e.settingDefault);
        EXPECT_EQ(*param.variable, e.settingDefault) << "the variable starts at the setting's default";
    }
}

}  // namespace
