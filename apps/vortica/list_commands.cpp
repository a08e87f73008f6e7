// vortica effects and vortica keys: the effect table and the setting keys.
#include <cstdio>
#include <string>

#include "apps/vortica/invocation.h"
#include "apps/vortica/option_settings.h"
#include "effects/effect_table.h"
#include "settings/settings.h"
#include "settings/settings_file.h"

namespace vortica {

// Prints one row per effect parameter. The default column is read from programDefaults, so its
// Take() must have run before this or ListKeys is called.
int ListEffects() {
    std::printf("%-5s %-18s %-5s %-28s %-14s %s\n", "index", "name", "style", "setting", "range", "default");
    for (int32_t index = 0; index < EffectCount; ++index) {
        const EffectEntry *effect = EffectAt(index);
        std::printf("%-5d %-18s %-5u", index, effect->name, effect->styleNumber);
        if (effect->paramCount == 0) std::printf(" (no parameters)\n");
        // The first parameter continues the row left open above; later ones are indented by 30
        // spaces, the width of the first three columns (5 + 1 + 18 + 1 + 5).
        for (int32_t i = 0; i < effect->paramCount; ++i) {
            const EffectParam &param = effect->params[i];
            char key[64];
            SettingKeyOfParam(effect, &param, key);
            // The setting's default: its value before any option of this run.
            const SettingEntry *entry = FindSetting(key);
            // A parameter whose key is not in the settings table shows its variable's current
            // value, or 0 when it has no variable.
            const uint32_t defaultValue = entry ? programDefaults.NumberOf(entry) : (param.variable ? *param.variable : 0);
            std::printf("%s %-28s %-14s %d\n", i ? "                              " : "", key,
                        RangeText(ParamSettingRange(&param)).c_str(), (int32_t)defaultValue);
        }
    }
    return ExitDone;
}

int ListKeys() {
    // Indexed by entry.kind, so the order must follow the values of the kind constants.
    static const char *const kinds[] = {"boolean", "number", "text", "written only"};
    std::printf("%-28s %-8s %-14s %s\n", "key", "kind", "range", "default");
    int32_t count = 0;
    const SettingEntry *table = SettingsTable(&count);
    for (int32_t i = 0; i < count; ++i) {
        const SettingEntry &entry = table[i];
        if (entry.kind == SettingWrittenOnly) continue;  // never read back: no key to set
        SettingRange range{};
        // This range text stays for text keys, for which SettingRangeOf returns 0.
        std::string rangeText = "260 characters", defaultText;
        if (SettingRangeOf(&entry, &range)) rangeText = RangeText(range);
        if (entry.kind == SettingText) {
            // Snapshot values are stored in table order, so i selects the same setting in both;
            // the text ends at its first zero byte.
            const auto &stored = programDefaults.values[(size_t)i];
            defaultText = "\"" + std::string(reinterpret_cast<const char *>(stored.data())) + "\"";
        } else {
            // Printed unsigned, where ListEffects casts to signed: a stored 0xFFFFFFFF reads
            // 4294967295 here and -1 there.
            defaultText = std::to_string(programDefaults.NumberOf(&entry));
        }
        std::printf("%-28s %-8s %-14s %s\n", entry.key, kinds[entry.kind], rangeText.c_str(), defaultText.c_str());
    }
    return ExitDone;
}

}  // namespace vortica
