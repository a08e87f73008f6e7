/* setting_ranges.h - the range of every settings key, as the command line checks its values.
 *
 * SettingRangeOf gives the values a key accepts on the command line: booleans 0..1, MainEffect
 * 0..EffectCount-1, MainPalette 0..9 (FixedPaletteMatchOriginal, "Match original"), LocalBackgroundColor 0..0xFFFFFF,
 * an effect parameter its control's range (scroll bar template, 0..1 for a check box, the
 * list's items), every other number the unsigned 32-bit range. Text keys have no range (0 is
 * returned); their values hold at most 260 characters.
 *
 * ParamSettingRange is an effect parameter's range; SettingKeyOfParam writes its key
 * ("Style" + three-digit style number + name) into key[64].
 */
#ifndef VORTICA_SETTING_RANGES_H
#define VORTICA_SETTING_RANGES_H

#include <stdint.h>

#include "effects/effect.h"
#include "settings/settings_file.h"

typedef struct SettingRange {
    int64_t minimum, maximum;
} SettingRange;

int32_t SettingRangeOf(const SettingEntry *entry, SettingRange *range);
SettingRange ParamSettingRange(const EffectParam *param);
void SettingKeyOfParam(const EffectEntry *effect, const EffectParam *param, char *key);

#endif /* VORTICA_SETTING_RANGES_H */
