// The settings table and the settings file "vtxplug1.ini".
#include "settings/settings_file.h"

#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <system_error>
#include <filesystem>
#include <vector>

#include "effects/effect_table.h"

// Loads named settings from a text file into module-wide variables and writes them back through a
// temporary file. A table built once pairs each key with its variable and kind, and both
// directions work from it: reading looks up the key of a line and stores the value through the
// entry's pointer, while writing walks the entries in order. The path comes from an override or
// from environment variables. OpenReplacement and FinishReplacement are used as a pair around the
// writes, so the target file changes only at the final rename.
const char SettingsLineEnd[] = "\r\n";

// One read of the file takes at most this many characters of a line.
enum { SettingsLineRead = 259 };

namespace {

// The keys of the effect entries point into the strings of effectKeys, so both vectors must live
// together. Moving a Table leaves the strings where they are, but a copy's entries would still
// point into the original's strings.
struct Table {
    std::vector<std::string> effectKeys;  // storage for the "StyleNNN..." keys
    std::vector<SettingEntry> entries;
};

// Number and Boolean differ only in the kind they record: both variables are uint32_t and are
// parsed and printed alike. The last field matters only to written-only entries.
SettingEntry Number(const char *key, uint32_t *variable) { return {key, variable, SettingNumber, 0}; }
SettingEntry Boolean(const char *key, uint32_t *variable) { return {key, variable, SettingBoolean, 0}; }
SettingEntry Text(const char *key, char *variable) { return {key, variable, SettingText, 0}; }
SettingEntry WrittenOnly(const char *key, uint32_t value) { return {key, nullptr, SettingWrittenOnly, value}; }

// Works in two passes over the effects. All key strings are stored first, because a push_back that
// made effectKeys grow would move the strings and could leave pointers already taken from c_str()
// dangling.
Table BuildTable() {
    Table table;
    // Sorts pointers, so EffectTable keeps its own order; the stable sort keeps that order among
    // effects with equal style numbers.
    std::vector<const EffectEntry *> byStyle(EffectTable, EffectTable + EffectCount);
    std::stable_sort(byStyle.begin(), byStyle.end(),
                     [](const EffectEntry *a, const EffectEntry *b) { return a->styleNumber < b->styleNumber; });
    for (const EffectEntry *effect : byStyle) {
        for (int32_t i = 0; i < effect->paramCount; i++) {
            char key[64];
            // The style number is padded to three digits: style 7 with a parameter named "Speed"
            // gives "Style007Speed".
            snprintf(key, sizeof key, "Style%03u%s", effect->styleNumber, effect->params[i].name);
            table.effectKeys.push_back(key);
        }
    }

    std::vector<SettingEntry> &e = table.entries;
    e.push_back(Boolean("AddDescriptiveCommentBlock", &AddDescriptiveCommentBlock));
    e.push_back(Text("CurrentFileName", CurrentFileName));
    e.push_back(Number("DitherBrightness", &DitherBrightness));
    e.push_back(Number("DitherContrast", &DitherContrast));
    e.push_back(Boolean("FastRemap", &FastRemap));
    e.push_back(Text("FileNamePath", FileNamePath));
    e.push_back(Boolean("FirstRun", &FirstRun));
    e.push_back(Text("ImageFile", ImageFile));
    e.push_back(Number("LocalBackgroundColor", &LocalBackgroundColor));
    e.push_back(Boolean("LocalBackgroundUse", &LocalBackgroundUse));
    e.push_back(Boolean("MainDither", &MainDither));
    e.push_back(Number("MainEffect", &MainEffect));
    e.push_back(Boolean("MainMaskBackground", &MainMaskBackground));
    e.push_back(Number("MainPalette", &MainPalette));
    e.push_back(Boolean("MainRolling", &MainRolling));
    e.push_back(Boolean("MainSupercompress", &MainSupercompress));
    e.push_back(Text("OpenPath", OpenPath));
    e.push_back(WrittenOnly("PatchLevel", PatchLevelValue));
    e.push_back(Boolean("ReloadPreviousSession", &ReloadPreviousSession));
    e.push_back(Boolean("SampleWindowKeyLine", &SampleWindowKeyLine));
    e.push_back(Boolean("ShowFileOpenPreview", &ShowFileOpenPreview));
    // Counts through effectKeys by position, so this pass must visit effects and parameters in
    // exactly the order of the first one, or names and variables would be paired wrongly.
    size_t key = 0;
    for (const EffectEntry *effect : byStyle) {
        for (int32_t i = 0; i < effect->paramCount; i++) {
            const EffectParam &param = effect->params[i];
            const char *name = table.effectKeys[key++].c_str();
            e.push_back(param.kind == ParamCheckBox ? Boolean(name, param.variable) : Number(name, param.variable));
        }
    }
    e.push_back(Boolean("Truecolour", &Truecolour));
    e.push_back(Number("UpdateDelay", &UpdateDelay));
    e.push_back(WrittenOnly("VersionNumber", VersionNumberValue));
    return table;
}

// The table is built on the first call and never changes afterwards, so pointers to its entries
// and keys stay valid while the program runs.
const Table &TheTable() {
    static const Table table = BuildTable();
    return table;
}

// The key need not end in a zero, as it may lie inside a line. Comparing lengths first keeps
// memcmp within both strings and stops a prefix from matching. Skipping written-only entries also
// means callers never get an entry whose variable is null.
const SettingEntry *FindSettingByKey(const char *key, size_t length) {
    for (const SettingEntry &entry : TheTable().entries)
        if (entry.kind != SettingWrittenOnly && strlen(entry.key) == length && memcmp(entry.key, key, length) == 0)
            return &entry;
    return nullptr;
}

// Larger than a usable path, so that an override that is too long still measures as too long in
// SettingsFilePath instead of being cut to a different, valid-looking name.
char SettingsPathOverride[ReplacementPathSize];

}  // namespace

const SettingEntry *SettingsTable(int32_t *count) {
    const Table &table = TheTable();
    if (count) *count = (int32_t)table.entries.size();
    return table.entries.data();
}

const SettingEntry *FindSetting(const char *key) {
    return key ? FindSettingByKey(key, strlen(key)) : nullptr;
}

// Accumulates in 64 bits and clamps at the end. A sign with no digits after it counts as no
// number: "-x" gives 0 and leaves *end at the sign.
int32_t ReadSignedDecimal(const char *text, const char **end) {
    const char *p = text;
    int negative = 0;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    const char *digits = p;
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        // Once the value passes 2147483648, further digits are skipped but still consumed.
        // "99999999999" stops growing at 9999999999, which cannot overflow 64 bits and is then
        // clamped to 2147483647.
        if (value <= (int64_t)INT32_MAX + 1) value = value * 10 + (*p - '0');
    }
    if (end) *end = p == digits ? text : p;
    if (negative) value = -value;
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return (int32_t)value;
}

// Splits the line by position without changing it. For "MainEffect = 12" the length is 15, the key
// takes 10 characters and the value starts at 13. The equals sign may be absent, so "MainEffect
// 12" stores 12 too. An empty line or "[PlugIn]" matches no key and changes nothing.
int32_t ApplySettingLine(const char *line) {
    if (line[0] == ';') return 0;
    size_t length = 0;
    while ((unsigned char)line[length] >= 32) length++;  // the line ends at its first control character
    size_t keyLength = 0;
    while (keyLength < length && line[keyLength] != '=' && (unsigned char)line[keyLength] > 32) keyLength++;
    const SettingEntry *entry = FindSettingByKey(line, keyLength);
    if (!entry) return 0;

    size_t value = keyLength;
    while (value < length && line[value] == ' ') value++;
    if (value < length && line[value] == '=') {
        while (value < length && line[value] == '=') value++;
        while (value < length && line[value] == ' ') value++;
    }
    if (entry->kind == SettingText) {
        char *text = static_cast<char *>(entry->variable);
        // Clearing the whole array first supplies the terminating zero, since at most
        // SettingTextSize - 1 characters are copied, and leaves nothing of a longer old text
        // behind.
        memset(text, 0, SettingTextSize);
        memcpy(text, line + value, std::min(length - value, (size_t)SettingTextSize - 1));
    } else {
        // Booleans come this way too and keep whatever number was read, not just 0 or 1. A value
        // without digits stores 0.
        std::string number(line + value, length - value);
        *static_cast<uint32_t *>(entry->variable) = (uint32_t)ReadSignedDecimal(number.c_str(), nullptr);
    }
    return 1;
}

int32_t ReadSettingsFileWith(const char *path, SettingsLineSeen lineSeen, void *context) {
    FILE *file = path && *path ? fopen(path, "rb") : nullptr;
    if (!file) return 0;
    // Asked once before the loop, so pressing or releasing Shift during the read cannot leave the
    // file half applied.
    int32_t keepCurrentValues = ShiftKeyDown();
    char line[SettingsLineRead + 1];
    for (int32_t number = 1; fgets(line, sizeof line, file);) {
        // A UTF-8 byte-order mark, as some editors begin a file with, is no part of its first line.
        if (number == 1 && memcmp(line, "\xEF\xBB\xBF", 3) == 0) memmove(line, line + 3, strlen(line + 3) + 1);
        const int32_t applied = keepCurrentValues ? 0 : ApplySettingLine(line);
        if (lineSeen) lineSeen(context, number, line, applied);
        // Only a piece that holds the newline ends the line. A line of 300 characters plus "\r\n"
        // arrives as 259 and then 43 characters, both reported under the same number.
        if (strchr(line, '\n')) ++number;
    }
    fclose(file);
    return 1;
}

int32_t ReadSettingsFile(const char *path) { return ReadSettingsFileWith(path, nullptr, nullptr); }

static void WriteSettingsLines(FILE *file) {
    time_t now = time(nullptr);
    const char *local = ctime(&now);
    fprintf(file, ";Orvelle animtion plugin configuration file%s", SettingsLineEnd);
    fprintf(file, ";Edit this at your own risk%s", SettingsLineEnd);
    // The text from ctime ends in a newline after its 24 characters; the precision drops it, so
    // the heading keeps its own line end and stays one comment line.
    fprintf(file, ";Last updated %.24s%s", local ? local : "", SettingsLineEnd);
    fprintf(file, ";%s", SettingsLineEnd);
    fprintf(file, "[PlugIn]%s", SettingsLineEnd);
    int32_t count;
    const SettingEntry *entries = SettingsTable(&count);
    for (int32_t i = 0; i < count; i++) {
        const SettingEntry &entry = entries[i];
        // A written-only entry has no variable to read, so its value must come from the entry
        // itself.
        if (entry.kind == SettingText)
            fprintf(file, "%s = %s%s", entry.key, static_cast<const char *>(entry.variable), SettingsLineEnd);
        else
            fprintf(file, "%s = %u%s", entry.key,
                    entry.kind == SettingWrittenOnly ? entry.writtenValue : *static_cast<const uint32_t *>(entry.variable),
                    SettingsLineEnd);
    }
}

// Single writes are not checked here: the stream remembers an error, and FinishReplacement tests
// for it before replacing anything.
int32_t WriteSettingsFile(const char *path) {
    ReplacementFile replacement;
    FILE *file = OpenReplacement(&replacement, path);
    if (!file) return 0;
    WriteSettingsLines(file);
    return FinishReplacement(&replacement);
}

// Appends as much of part as fits, as the path is limited to SettingsPathMaximum characters.
static void AppendPathPart(char *path, const char *part) {
    // path must already be terminated and hold no more than SettingsPathMaximum characters, or the
    // subtraction below would wrap round. A full path takes nothing more.
    size_t used = strlen(path);
    size_t length = std::min(strlen(part), (size_t)SettingsPathMaximum - used);
    memcpy(path + used, part, length);
    path[used + length] = 0;
}

int32_t SettingsFilePath(char *path) {
    // AppendPathPart measures from the terminating zero, so the path has to start out empty.
    path[0] = 0;
    if (SettingsPathOverride[0]) {
        // A file the caller names is used as named or not at all.
        if (strlen(SettingsPathOverride) > SettingsPathMaximum) return 0;
        AppendPathPart(path, SettingsPathOverride);
        return 1;
    }
#ifdef _WIN32
    const char separator[] = "\\";
    const char *folder = getenv("APPDATA");
    std::string fallback;
#else
    const char separator[] = "/";
    const char *folder = getenv("APPDATA");
    // Declared outside the block that fills it because folder may point into its characters until
    // the path is assembled.
    std::string fallback;
    if (!folder || !*folder) folder = getenv("XDG_CONFIG_HOME");
    if (!folder || !*folder) {
        const char *home = getenv("HOME");
        if (home && *home) folder = (fallback = std::string(home) + "/.config").c_str();
    }
#endif
    if (!folder || !*folder) return 0;
    AppendPathPart(path, folder);
    // folder is not empty here, so there is a last character to look at; a folder that already
    // ends in the separator does not get a second one.
    if (path[strlen(path) - 1] != separator[0]) AppendPathPart(path, separator);
    AppendPathPart(path, "Orvelle");
    AppendPathPart(path, separator);
    AppendPathPart(path, "vtxplug1.ini");
    return 1;
}

void SetSettingsFilePath(const char *path) {
    SettingsPathOverride[0] = 0;
    if (path) snprintf(SettingsPathOverride, sizeof SettingsPathOverride, "%s", path);
}

// A setting with no line in the file keeps its present value, which is how defaults survive a
// missing or partial file.
void ReadSettings(void) {
    char path[SettingsPathSize];
    if (SettingsFilePath(path)) ReadSettingsFile(path);
}

void WriteSettings(void) {
    char path[SettingsPathSize];
    if (SettingsFilePath(path)) WriteSettingsFile(path);
}

int32_t (*ShiftKeyTest)(void) = nullptr;

int32_t ShiftKeyDown(void) {
    return ShiftKeyTest && ShiftKeyTest() ? 1 : 0;
}

namespace {

// A number no other temporary file of this or another process is likely to carry: the
// system's random source, the clock and a count, mixed.
unsigned long long UniqueNumber(void) {
    // Atomic, so threads calling at the same moment get different counts even if the clock reads
    // the same for both.
    static std::atomic<uint64_t> count{0};
    static const uint64_t seed = [] {
        uint64_t value = (uint64_t)std::chrono::steady_clock::now().time_since_epoch().count();
        // The random source may throw when none is available; the seed then rests on the clock
        // alone.
        try {
            std::random_device device;
            value ^= (uint64_t)device() << 32 ^ device();
        } catch (...) {
        }
        return value;
    }();
    uint64_t z = seed + 0x9E3779B97F4A7C15ull * (++count) +
                 (uint64_t)std::chrono::system_clock::now().time_since_epoch().count();
    // Each shift-and-xor and each multiplication by an odd constant is reversible in 64 bits, so
    // mixing spreads the bits without making two different inputs collide.
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return (unsigned long long)(z ^ (z >> 31));
}

}  // namespace

// Called once for each attempt in OpenReplacement. A substitute that keeps returning the number of
// an existing file uses up the attempts, and the open fails.
unsigned long long (*ReplacementNumber)(void) = UniqueNumber;

// Clears the file pointer before anything can fail, so FinishReplacement may be called even after
// a failed open and just returns 0.
FILE *OpenReplacement(ReplacementFile *replacement, const char *path) {
    replacement->file = nullptr;
    if (!path || !*path) return nullptr;
    snprintf(replacement->path, sizeof replacement->path, "%s", path);
    // A name of its own for every writer: two writers at once never share a temporary file,
    // so the file renamed over path is always one writer's whole file.
    for (int attempt = 0; attempt < 4 && !replacement->file; ++attempt) {
        const int length = snprintf(replacement->temporaryPath, sizeof replacement->temporaryPath, "%s.%016llx.tmp", path,
                                    ReplacementNumber());
        // A name that does not fit is refused, not cut. The suffix adds 21 characters to path, so
        // passing this test also proves that the copy of path above is complete.
        if (length < 0 || (size_t)length >= sizeof replacement->temporaryPath) return nullptr;
        // With an error code exists does not throw on a file system error; it returns false, and
        // fopen then decides.
        std::error_code ignored;
        if (std::filesystem::exists(replacement->temporaryPath, ignored)) continue;
        replacement->file = fopen(replacement->temporaryPath, "wb");
    }
    return replacement->file;
}

// The error flag must be read before fclose, which ends the stream. fclose has a say too, because
// it flushes buffered data and can fail after every write seemed to succeed.
int32_t FinishReplacement(ReplacementFile *replacement) {
    if (!replacement->file) return 0;
    int written = !ferror(replacement->file);
    // fclose stands first in the condition so that the file is closed even when a write has
    // already failed.
    written = fclose(replacement->file) == 0 && written;
    replacement->file = nullptr;
    std::error_code error;
    if (written) std::filesystem::rename(replacement->temporaryPath, replacement->path, error);
    if (!written || error) {
        remove(replacement->temporaryPath);
        return 0;
    }
    return 1;
}
