// The ranges of the settings keys.
#include "apps/vortica/setting_ranges.h"

#include <cstdio>
#include <cstring>

#include "effects/effect_framework.h"
#include "effects/effect_table.h"
#include "image/palette.h"

// Works out which values a setting key accepts. A key that belongs to an effect parameter gets the
// range of that parameter's control; the rest are ranged by their kind or by the settings variable
// they point to. Parameter and key are matched by the address of the variable they share, not by
// name.
SettingRange ParamSettingRange(const EffectParam *param) {
    if (param->kind == ParamScrollBar) {
        int32_t minimum = 0, maximum = 0;
        ScrollTemplateRange(param, &minimum, &maximum);
        return {minimum, maximum};
    }
    if (param->kind == ParamCheckBox) return {0, 1};
    return {0, CountListItems(param->templateText) - 1};
}

void SettingKeyOfParam(const EffectEntry *effect, const EffectParam *param, char *key) {
    // Style 15 with the name Angle gives Style015Angle; a longer result is cut to 63 characters
    // and the terminator.
    std::snprintf(key, 64, "Style%03u%s", effect->styleNumber, param->name);
}

int32_t SettingRangeOf(const SettingEntry *entry, SettingRange *range) {
    if (entry->kind == SettingText || entry->kind == SettingWrittenOnly) return 0;
    for (int32_t index = 0; index < EffectCount; ++index) {
        const EffectEntry *effect = EffectAt(index);
        for (int32_t i = 0; i < effect->paramCount; ++i)
            if (effect->params[i].variable == entry->variable) {
                *range = ParamSettingRange(&effect->params[i]);
                return 1;
            }
    }
    // Reached only when no effect parameter uses the variable.
    if (entry->kind == SettingBoolean)
        *range = {0, 1};
    else if (entry->variable == &MainEffect)
        *range = {0, EffectCount - 1};
    else if (entry->variable == &MainPalette)
        *range = {0, FixedPaletteMatchOriginal};
    else if (entry->variable == &LocalBackgroundColor)
        *range = {0, 0xFFFFFF};
    else
        *range = {0, UINT32_MAX};
    return 1;
}
