#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "effects/effect_framework.h"
#include "effects/effect_table.h"

namespace {

// first and last bound the effect's pane ids, both ends included; 0, 0 stands for an effect
// without controls.
struct ExpectedEntry {
    const char *name;
    uint32_t style, first, last;
};

// The row number is the expected index, so the order matters. A row beyond EffectCount does not
// compile.
const ExpectedEntry kExpected[EffectCount] = {
    {"Bump", 13, 0, 0},           {"Emboss", 0, 100, 105},       {"Explode", 18, 205, 213},
    {"Gaussian Blur", 4, 121, 126}, {"Glass Block", 2, 115, 117}, {"HSB and Channels", 10, 161, 174},
    {"Implode", 17, 196, 204},    {"Lens Flare", 1, 106, 114},   {"Motion Blur", 14, 184, 192},
    {"Neon", 16, 0, 0},           {"Normalize", 19, 214, 214},   {"Obscure", 5, 127, 129},
    {"Oil Painting", 6, 130, 132}, {"Radial Blur", 3, 118, 120}, {"Raster", 11, 175, 180},
    {"Ripple", 9, 142, 160},      {"Solarize", 12, 181, 183},    {"Swirl", 15, 193, 195},
    {"Water Drops", 8, 139, 141}, {"Zoom Blur", 7, 133, 138},
};

TEST(EffectTableTest, TwentyEntriesInListOrder) {
    for (int32_t i = 0; i < EffectCount; i++) {
        SCOPED_TRACE(kExpected[i].name);
        const EffectEntry *entry = EffectAt(i);
        ASSERT_NE(entry, nullptr);
        EXPECT_STREQ(entry->name, kExpected[i].name);
        EXPECT_EQ(entry->styleNumber, kExpected[i].style);
        EXPECT_EQ(entry->firstControl, kExpected[i].first);
        EXPECT_EQ(entry->lastControl, kExpected[i].last);
        EXPECT_EQ(EffectIndexByName(kExpected[i].name), i);
    }
    EXPECT_EQ(EffectAt(-1), nullptr);
    EXPECT_EQ(EffectAt(EffectCount), nullptr);
    // The lookup ignores case but needs the whole name: row 7 is found, while a prefix or a
    // trailing space gives -1.
    EXPECT_EQ(EffectIndexByName("lens FLARE"), 7);
    EXPECT_EQ(EffectIndexByName("Lens"), -1);
    EXPECT_EQ(EffectIndexByName("Lens Flare "), -1);
    EXPECT_EQ(EffectIndexByName(nullptr), -1);
}

// Every pane id belongs to exactly one parameter's controls (a scroll bar with its value
// display and label, a list with its label, a check box), inside its own entry's range, and
// no two entries share an id.
TEST(EffectTableTest, PaneIdRangesAreCompleteAndDisjoint) {
    // Spans all entries, whereas covered below starts empty for each entry.
    std::map<uint32_t, std::string> owner;
    // The style number is part of the key, so two effects may share a parameter name but one
    // effect may not repeat it.
    std::set<std::string> keys;
    for (const EffectEntry *entry : EffectTable) {
        SCOPED_TRACE(entry->name);
        ASSERT_LE(entry->paramCount, (int32_t)MaxEffectParams);
        std::set<uint32_t> covered;
        for (int32_t i = 0; i < entry->paramCount; i++) {
            const EffectParam &param = entry->params[i];
            SCOPED_TRACE(param.name);
            EXPECT_NE(param.variable, nullptr);
            EXPECT_TRUE(keys.insert(std::to_string(entry->styleNumber) + param.name).second) << "parameter named twice";
            // Swirl's angle, for example, starts at 193 and takes 193 to 195, the whole of that
            // entry's range.
            uint32_t span = param.kind == ParamScrollBar ? 3 : param.kind == ParamList ? 2 : 1;
            for (uint32_t id = param.controlId; id < param.controlId + span; id++) {
                EXPECT_TRUE(covered.insert(id).second) << id << " used twice";
                EXPECT_TRUE(owner.emplace(id, entry->name).second) << id << " also in " << owner[id];
                EXPECT_GE(id, entry->firstControl);
                EXPECT_LE(id, entry->lastControl);
            }
            const EffectEntry *found = nullptr;
            // Compares addresses: the lookup must return the table's own parameter, not an equal
            // copy.
            EXPECT_EQ(FindEffectParam(param.controlId, &found), &param);
            EXPECT_EQ(found, entry);
        }
        if (entry->firstControl != 0) {
            // With unique ids inside the range, an equal count rules out gaps: Emboss's 100 to 105
            // needs exactly six.
            EXPECT_EQ(covered.size(), entry->lastControl - entry->firstControl + 1) << "ids of the range left over";
        } else {
            EXPECT_EQ(entry->paramCount, 0);
        }
    }
    EXPECT_EQ(FindEffectParam(194, nullptr), nullptr) << "a value display is no parameter";
    EXPECT_EQ(FindEffectParam(999, nullptr), nullptr);
}

TEST(EffectTableTest, EveryTemplateTextParses) {
    for (const EffectEntry *entry : EffectTable) {
        for (int32_t i = 0; i < entry->paramCount; i++) {
            const EffectParam &param = entry->params[i];
            SCOPED_TRACE(std::string(entry->name) + " " + param.name);
            EXPECT_NE(param.label, nullptr);
            if (param.kind == ParamScrollBar) {
                int32_t minimum, maximum, defaultValue;
                // The three outputs start uninitialised, so a failed parse must end the test
                // before they are read.
                ASSERT_EQ(ParseScrollTemplate(param.templateText, &minimum, &maximum, &defaultValue), 1);
                EXPECT_LT(minimum, maximum);
                EXPECT_GE(defaultValue, minimum);
                EXPECT_LE(defaultValue, maximum);
                // install keeps the variable, so only the setting's default must lie in the range.
                int32_t setting = (int32_t)*param.variable;
                EXPECT_GE(setting, minimum);
                EXPECT_LE(setting, maximum);
            } else if (param.kind == ParamList) {
                // The variable holds a zero-based index, so it must stay below the item count.
                EXPECT_GT(CountListItems(param.templateText), (int32_t)*param.variable);
            } else {
                EXPECT_LE(*param.variable, 1u);
            }
            if (param.displayOffset != 0) {
                EXPECT_EQ(param.controlId, 193u) << "only Swirl's angle shows an offset";
            }
        }
    }
    // Half of the angle bar's upper end of 2880, negated.
    EXPECT_EQ(SwirlEffect.params[0].displayOffset, -1440);
}

// A bar's template starts where its setting does, but for the three whose declarations say
// otherwise: Emboss and Gaussian Blur Depth (template 25, setting 15) and Swirl Angle
// (template 45, setting 1485).
TEST(EffectTableTest, TemplateDefaultsAgreeWithSettingDefaults) {
    const std::map<std::string, std::pair<int32_t, uint32_t>> differing = {
        {"Emboss Depth", {25, 15}}, {"Gaussian Blur Depth", {25, 15}}, {"Swirl Angle", {45, 1485}}};
    int32_t bars = 0;
    for (const EffectEntry *entry : EffectTable) {
        for (int32_t i = 0; i < entry->paramCount; i++) {
            const EffectParam &param = entry->params[i];
            if (param.kind != ParamScrollBar) continue;
            const std::string key = std::string(entry->name) + " " + param.name;
            SCOPED_TRACE(key);
            int32_t minimum, maximum, templateDefault;
            ASSERT_EQ(ParseScrollTemplate(param.templateText, &minimum, &maximum, &templateDefault), 1);
            const auto exception = differing.find(key);
            if (exception == differing.end())
                EXPECT_EQ(templateDefault, (int32_t)param.settingDefault);
            else
                EXPECT_EQ(std::make_pair(templateDefault, param.settingDefault), exception->second);
            bars++;
        }
    }
    EXPECT_EQ(bars, 36);
}

// The rows a pane names are its own parameters, each once.
TEST(EffectTableTest, PaneRowsNameEveryParameterOnce) {
    for (const EffectEntry *entry : EffectTable) {
        SCOPED_TRACE(entry->name);
        const EffectParam *rows[MaxEffectParams];
        EffectPaneRows(entry, rows);
        std::set<const EffectParam *> seen(rows, rows + entry->paramCount);
        EXPECT_EQ(seen.size(), (size_t)entry->paramCount);
        int32_t named = 0;
        for (const char *const *name = entry->paneRows; name && *name; name++, named++) {
            ASSERT_LT(named, entry->paramCount) << "more rows than parameters";
            EXPECT_STREQ(rows[named]->name, *name) << "no parameter of that name";
        }
    }
    const EffectParam *rows[MaxEffectParams];
    EffectPaneRows(&RippleEffect, rows);
    std::string order;
    for (int32_t i = 0; i < RippleEffect.paramCount; i++) order += std::string(rows[i]->name) + " ";
    EXPECT_EQ(order, "CenterX CenterY Amplitude Energy Phase Wavelength Dissipate ");
}

}  // namespace
