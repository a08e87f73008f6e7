// What the hosts tell a user about the lines of a settings file they read.
#include "apps/common/settings_lines.h"

#include <algorithm>
#include <cstring>

#include "settings/settings_file.h"

// Builds the notice for a settings line that no setting took: it cuts the piece at its first
// control character, takes the key and checks it against the settings table.
std::string SkippedSettingLine(int32_t number, const char *piece, int32_t applied) {
    if (applied) return "";
    const std::string text(piece, std::find_if(piece, piece + std::strlen(piece), [](char c) { return (unsigned char)c < 32; }));
    if (text.empty() || text[0] == ';' || text[0] == '[') return "";
    // With neither "=" nor a space in the text, the whole text becomes the key.
    const std::string key = text.substr(0, text.find_first_of("= "));
    int32_t count = 0;
    const SettingEntry *table = SettingsTable(&count);
    if (std::any_of(table, table + count, [&](const SettingEntry &e) { return e.kind == SettingWrittenOnly && key == e.key; }))
        return "";
    return "line " + std::to_string(number) + ": no setting is called \"" + key + "\"; the line is skipped";
}
