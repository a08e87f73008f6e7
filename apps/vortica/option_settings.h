/* option_settings.h - the options of a command line put into the settings variables.
 *
 * SettingsSnapshot takes and restores every setting variable and the custom palette box, so a
 * command leaves them as it found them; programDefaults holds them as the program started,
 * before any option (the defaults that 'effects' and 'keys' list).
 * ApplyOptions reads the --settings file first (its unknown lines reported, a MainEffect that
 * names no effect replaced by the default with a warning), then applies the options in
 * command-line order: 0 or ExitInputFailed naming a file that cannot be read. Every value
 * was checked by Parse.
 * SettleColourOptions works out what the explicit colour options imply (a palette, dither or
 * supercompression asks for colour reduction; a palette turns the custom palette off) and
 * warns once for each option that still cannot act; source names the input in warnings.
 */
#ifndef VORTICA_OPTION_SETTINGS_H
#define VORTICA_OPTION_SETTINGS_H

#include <stdint.h>

#include <cstring>
#include <string>
#include <vector>

#include "apps/vortica/invocation.h"
#include "settings/settings_file.h"

namespace vortica {

// Every setting variable and the custom palette box, to leave them as they were found.
struct SettingsSnapshot {
    std::vector<std::vector<uint8_t>> values;
    uint32_t customPalette = 0;

    static size_t SizeOf(const SettingEntry &entry) {
        return entry.kind == SettingText ? (size_t)SettingTextSize : sizeof(uint32_t);
    }
    void Take() {
        int32_t count = 0;
        const SettingEntry *table = SettingsTable(&count);
        values.assign((size_t)count, {});
        for (int32_t i = 0; i < count; ++i)
            if (table[i].variable) {
                const auto *p = static_cast<const uint8_t *>(table[i].variable);
                values[i].assign(p, p + SizeOf(table[i]));
            }
        customPalette = CustomPalette;
    }
    void Restore() const {
        int32_t count = 0;
        const SettingEntry *table = SettingsTable(&count);
        for (int32_t i = 0; i < count && (size_t)i < values.size(); ++i)
            if (table[i].variable) std::memcpy(table[i].variable, values[i].data(), values[i].size());
        CustomPalette = customPalette;
    }
    // The number a setting held when the snapshot was taken.
    uint32_t NumberOf(const SettingEntry *entry) const {
        int32_t count = 0;
        const SettingEntry *table = SettingsTable(&count);
        const auto &stored = values[(size_t)(entry - table)];
        uint32_t value = 0;
        if (stored.size() == sizeof value) std::memcpy(&value, stored.data(), sizeof value);
        return value;
    }
};

extern SettingsSnapshot programDefaults;

int ApplyOptions(Invocation *call);
void SettleColourOptions(const Invocation &call, bool trueColourAllowed, const std::string &source);

}  // namespace vortica

#endif /* VORTICA_OPTION_SETTINGS_H */
