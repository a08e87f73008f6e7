// The options of a command line put into the settings variables.
#include "apps/vortica/option_settings.h"
#include "apps/common/file_names.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "effects/document.h"
#include "effects/effect_table.h"
#include "host/animation.h"
#include "image/palette.h"
#include "settings/settings.h"

namespace fs = std::filesystem;

namespace vortica {

// The defaults of the settings as the program started (before any option).
SettingsSnapshot programDefaults;

namespace {

// A line of a settings file that no setting took: reported unless it is empty, a comment, a
// section heading or a key the file only carries for the plug-in (written-only).
void WarnUnknownSettingLine(void *path, int32_t number, const char *piece, int32_t applied) {
    if (applied) return;
    const std::string text(piece, std::find_if(piece, piece + std::strlen(piece), [](char c) { return (unsigned char)c < 32; }));
    if (text.empty() || text[0] == ';' || text[0] == '[') return;
    const std::string key = text.substr(0, text.find_first_of("= "));
    int32_t count = 0;
    const SettingEntry *table = SettingsTable(&count);
    if (std::any_of(table, table + count, [&](const SettingEntry &e) { return e.kind == SettingWrittenOnly && key == e.key; }))
        return;
    Warn(*static_cast<const std::string *>(path) + ": line " + std::to_string(number) + ": no setting is called \"" + key +
         "\"; the line is skipped");
}

// The settings file applied as the plug-in reads it, its unknown lines reported. False when
// the file cannot be opened.
bool ReadSettingsWithWarnings(std::string path) {
    return ReadSettingsFileWith(path.c_str(), WarnUnknownSettingLine, &path) != 0;
}

// MainEffect from a file that names no effect: the default effect, with a warning.
void CheckEffectFromFile(const std::string &file) {
    if (MainEffect < (uint32_t)EffectCount) return;
    const uint32_t fallback = programDefaults.NumberOf(FindSetting("MainEffect"));
    Warn(file + ": MainEffect " + std::to_string((int32_t)MainEffect) + " is outside 0.." + std::to_string(EffectCount - 1) +
         "; the default effect (" + EffectAt((int32_t)fallback)->name + ") is used");
    MainEffect = fallback;
}

// Why a file named on the command line cannot be read, or "" when it can be opened. A folder
// opens on some systems and reads as an empty file: it is refused as the missing file is.
std::string UnreadableFileProblem(const std::string &path) {
    std::error_code code;
    if (fs::is_directory(PathOf(path), code)) return "cannot be opened: " + std::make_error_code(std::errc::is_a_directory).message();
    FILE *probe = std::fopen(path.c_str(), "r");
    if (!probe) return std::string("cannot be opened: ") + std::strerror(errno);
    std::fclose(probe);
    return "";
}

int ApplyDocument(const std::string &path) {
    const std::string problem = UnreadableFileProblem(path);
    if (!problem.empty()) return InputError(path, problem);
    const DocumentResult result = ReadDocument(path.c_str());
    if (result == DocumentDamaged) return InputError(path, "damaged effect document (line 1)");
    if (result != DocumentDone) return InputError(path, "cannot be read as an effect document");
    CheckEffectFromFile(path);
    return 0;
}

void ApplySet(const std::string &assignment, ColourRequests *asked) {
    const size_t equals = assignment.find('=');
    const std::string key = assignment.substr(0, equals), value = assignment.substr(equals + 1);
    const SettingEntry *entry = FindSetting(key.c_str());
    if (entry->kind == SettingText) {
        char *text = static_cast<char *>(entry->variable);
        std::memset(text, 0, SettingTextSize);
        std::memcpy(text, value.data(), value.size());
        return;
    }
    const uint32_t number = (uint32_t)std::stoll(value);
    *static_cast<uint32_t *>(entry->variable) = number;
    // The colour settings set on the command line count as the options of the same name.
    if (entry->variable == &Truecolour) asked->trueColour = (int)number;
    if (entry->variable == &MainDither) asked->dither = (int)number;
    if (entry->variable == &MainSupercompress) asked->supercompress = (int)number;
    if (entry->variable == &MainPalette) asked->palette = (int)number;
}

}  // namespace

// The options into the settings variables, --settings first, then in command-line order.
// Every value was checked by Parse.
int ApplyOptions(Invocation *call) {
    if (!call->settingsFile.empty()) {
        const std::string problem = UnreadableFileProblem(call->settingsFile);
        if (!problem.empty()) return InputError(call->settingsFile, problem);
        if (!ReadSettingsWithWarnings(call->settingsFile))
            return InputError(call->settingsFile, std::string("cannot be opened: ") + std::strerror(errno));
        CheckEffectFromFile(call->settingsFile);
    }
    ColourRequests &asked = call->asked;
    for (const auto &option : call->options) {
        const std::string &name = option.first, &value = option.second;
        if (name == "--effect") {
            MainEffect = (uint32_t)EffectIndexByName(value.c_str());
        } else if (name == "--set") {
            ApplySet(value, &asked);
        } else if (name == "--document") {
            if (int result = ApplyDocument(value)) return result;
        } else if (name == "--palette") {
            MainPalette = (uint32_t)(asked.palette = PaletteNumber(value));
        } else if (name == "--background") {
            const long long rgb = BackgroundValue(value);
            LocalBackgroundColor = RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
            LocalBackgroundUse = 1;
        } else if (name == "--custom-palette" || name == "--no-custom-palette") {
            CustomPalette = (uint32_t)(asked.customPalette = name == "--custom-palette");
        } else if (name == "--dither" || name == "--no-dither") {
            MainDither = (uint32_t)(asked.dither = name == "--dither");
        } else if (name == "--supercompress" || name == "--no-supercompress") {
            MainSupercompress = (uint32_t)(asked.supercompress = name == "--supercompress");
        } else if (name == "--comment" || name == "--no-comment") {
            AddDescriptiveCommentBlock = name == "--comment";
        } else {  // --true-colour and --no-true-colour, either spelling
            Truecolour = (uint32_t)(asked.trueColour = name.compare(0, 5, "--no-") != 0);
        }
    }
    return 0;
}

namespace {

// Whether the source animation carries a global palette with entries ("Match original").
bool SourceHasPalette() {
    AnimationHeader header;
    return ReadAnimationHeader(SourceAnimation, &header) && header.paletteCount > 0;
}

int32_t SourceFrameCount() {
    AnimationHeader header;
    return ReadAnimationHeader(SourceAnimation, &header) ? (int32_t)header.frameCount : 0;
}

}  // namespace

// An explicit palette, dither or supercompression asks for colour reduction, and an explicit
// palette for that palette; then one warning line for each option that still cannot act.
void SettleColourOptions(const Invocation &call, bool trueColourAllowed, const std::string &source) {
    const ColourRequests &asked = call.asked;
    if ((asked.palette >= 0 || asked.dither == 1 || asked.supercompress == 1) && asked.trueColour != 1) Truecolour = 0;
    if (asked.palette >= 0 && asked.customPalette != 1) CustomPalette = 0;
    if (!trueColourAllowed) Truecolour = 0;

    if (Truecolour) {
        std::vector<std::string> idle;
        if (asked.palette >= 0) idle.push_back("--palette");
        if (asked.customPalette == 1) idle.push_back("--custom-palette");
        if (asked.dither == 1) idle.push_back("--dither");
        if (asked.supercompress == 1) idle.push_back("--supercompress");
        std::string names;
        for (const std::string &n : idle) names += (names.empty() ? "" : ", ") + n;
        if (!names.empty()) Warn("true colour is on (--true-colour), so the frames are not reduced: " + names + " ignored");
        return;
    }
    const bool matchWithoutPalette = MainPalette == FixedPaletteMatchOriginal && !SourceHasPalette();
    if (matchWithoutPalette && asked.palette == FixedPaletteMatchOriginal)
        Warn(source + " has no palette of its own: \"Match original\" makes an adaptive palette");
    const bool adaptive = CustomPalette || matchWithoutPalette;
    if (asked.palette >= 0 && asked.palette != FixedPaletteMatchOriginal && CustomPalette)
        Warn("--custom-palette replaces the palette of --palette " + std::to_string(asked.palette) + " with an adaptive one");
    if (MainSupercompress && !adaptive)
        Warn("supercompression needs the custom palette (--custom-palette), which holds the transparent entry: no pixel is made transparent");
    else if (MainSupercompress && SourceFrameCount() == 1)
        Warn(source + " has one frame: supercompression has nothing to compare");
}

}  // namespace vortica
