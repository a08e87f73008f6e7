// The vortica command line: the command, its paths and its options, checked.
#include "apps/vortica/invocation.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "formats/image_files.h"
#include "apps/common/palette_names.h"
#include "effects/effect_table.h"
#include "image/palette.h"
#include "settings/settings.h"
#include "settings/settings_file.h"

namespace vortica {

// TakeInputAndOutput puts this in front of the paths for --sample, so the option and an INPUT
// typed as sample: take the same way from there on.
const char kSampleInput[] = "sample:";
// A lone '-' is shorter than two characters, which is why Parse keeps it as a path and does not
// look it up as an option.
const char kStandardStream[] = "-";

// Messages go to stderr because standard output may be carrying the bytes of the output file.
void Say(const std::string &text) { std::fprintf(stderr, "vortica: %s\n", text.c_str()); }
void Warn(const std::string &text) { Say("warning: " + text); }

// The command that UsageError names in its hint; while it is empty the hint points to the general
// help.
std::string usageCommand;

// Meant to be returned straight away: callers take 0 for success and pass any other result up, so
// the code returned here has to be non-zero.
int UsageError(const std::string &text) {
    Say(text);
    // The string built for the command lives until the whole fprintf call ends, so its c_str() is
    // still valid while it prints.
    std::fprintf(stderr, "Run 'vortica %s--help' for %s.\n", usageCommand.empty() ? "" : (usageCommand + " ").c_str(),
                 usageCommand.empty() ? "the commands" : "its options");
    return ExitUsage;
}

int InputError(const std::string &file, const std::string &text) {
    Say(file + ": " + text);
    return ExitInputFailed;
}

// The cast to unsigned char is needed: tolower is undefined for the negative values a plain char
// can hold in non-ASCII text.
std::string Lower(std::string text) {
    for (char &c : text) c = (char)std::tolower((unsigned char)c);
    return text;
}

// A whole decimal number (sign and digits, nothing else), or hexadecimal with base 16.
bool ParseInteger(const std::string &text, long long *value, int base) {
    // strtoll would skip leading spaces, and an empty text would pass the test at the end as 0, so
    // both are refused first.
    if (text.empty() || std::isspace((unsigned char)text[0])) return false;
    char *end = nullptr;
    // strtoll sets errno on overflow but does not clear it, so an older error would otherwise make
    // a good number fail. *value is written even when the result is false ("12x" leaves 12), so
    // callers must test the result before using it.
    errno = 0;
    *value = std::strtoll(text.c_str(), &end, base);
    return errno == 0 && end && *end == 0;
}

std::string RangeText(const SettingRange &range) {
    return std::to_string(range.minimum) + ".." + std::to_string(range.maximum);
}

namespace {

bool IsEffectCommand(const std::string &command) { return command == "apply" || command == "preview"; }

// Parse relies on this list to know which options use up the next argument or may be split at '='.
// An option with a value that is left out here would have its value read as a path.
bool TakesValue(const std::string &option) {
    static const char *const valued[] = {"--effect", "--set",  "--settings", "--document", "--palette",
                                         "--background", "--size", "--frames", "--format", "-o", "--jobs",
                                         "--dither-rounding", "--delay"};
    for (const char *v : valued)
        if (option == v) return true;
    return false;
}

// The options that only apply and preview take. Apart from --settings, which has a field of its
// own, Parse collects them in call->options.
bool IsEffectOption(const std::string &option) {
    static const char *const known[] = {
        "--effect", "--set", "--settings", "--document", "--palette", "--background",
        "--custom-palette", "--no-custom-palette", "--dither", "--no-dither", "--supercompress",
        "--no-supercompress", "--true-colour", "--no-true-colour", "--true-color", "--no-true-color",
        "--comment", "--no-comment"};
    for (const char *k : known)
        if (option == k) return true;
    return false;
}

// --set KEY=VALUE checked against the key's range: 0 or a usage exit code.
int CheckSet(const std::string &assignment) {
    // The first '=' ends the key, so a value may hold more of them: A=b=c is key A with value b=c.
    // An empty value gets past this test, an empty key does not.
    const size_t equals = assignment.find('=');
    if (equals == std::string::npos || equals == 0) return UsageError("--set wants KEY=VALUE: " + assignment);
    const std::string key = assignment.substr(0, equals), value = assignment.substr(equals + 1);
    const SettingEntry *entry = FindSetting(key.c_str());
    if (!entry) return UsageError("--set: no setting is called " + key + " (keys compare with case; 'vortica keys' lists them)");
    // Text has no range, so only its length in bytes is checked; an empty text is accepted.
    if (entry->kind == SettingText) {
        if (value.size() > SettingsPathMaximum) return UsageError("--set: the value of " + key + " is longer than 260 characters");
        return 0;
    }
    SettingRange range{};
    SettingRangeOf(entry, &range);
    long long number = 0;
    if (!ParseInteger(value, &number) || number < range.minimum || number > range.maximum)
        return UsageError("--set: " + key + " takes a whole number in " + RangeText(range) + ": " + value);
    return 0;
}

}  // namespace

// A palette by number or name; -1 when it names none.
int PaletteNumber(const std::string &value) {
    long long number = -1;
    // A text that parses as a number is settled here and is not tried as a name, so one out of
    // range gives -1 at once.
    if (ParseInteger(value, &number)) return number >= 0 && number <= FixedPaletteMatchOriginal ? (int)number : -1;
    for (int i = 0; i < 10; ++i)
        if (Lower(value) == Lower(PaletteListNames[i])) return i;
    return -1;
}

// The colour of --background; -1 when the text is not 0xRRGGBB.
long long BackgroundValue(const std::string &value) {
    long long rgb = -1;
    // The prefix may be missing or written 0X. 0xFF8000 leaves FF8000, which becomes 16744448.
    const std::string digits = Lower(value).compare(0, 2, "0x") == 0 ? value.substr(2) : value;
    // Six characters alone are not enough: strtoll would also accept a sign, as in +12345, or a
    // second 0x, so each character must be a hexadecimal digit.
    if (digits.size() != 6 || !std::all_of(digits.begin(), digits.end(), [](char c) { return std::isxdigit((unsigned char)c); }) ||
        !ParseInteger(digits, &rgb, 16))
        return -1;
    return rgb;
}

namespace {

// Checks an effect option's value before anything is read: 0 or a usage exit code.
int CheckEffectOption(const std::string &name, const std::string &value) {
    // Options without a check here, such as --document and the plain switches, fall through to 0.
    if (name == "--effect" && EffectIndexByName(value.c_str()) < 0)
        return UsageError("--effect: no effect is called \"" + value + "\"; 'vortica effects' lists them");
    if (name == "--set") return CheckSet(value);
    if (name == "--palette" && PaletteNumber(value) < 0) {
        std::string names;
        for (int i = 0; i < 10; ++i) names += std::string(i ? ", " : "") + std::to_string(i) + " \"" + PaletteListNames[i] + "\"";
        return UsageError("--palette (MainPalette) takes 0..9 or a name: " + names + ": " + value);
    }
    if (name == "--background" && BackgroundValue(value) < 0)
        return UsageError("--background (LocalBackgroundColor) takes 0xRRGGBB, 0x000000..0xFFFFFF: " + value);
    return 0;
}

}  // namespace

// Null-terminated. A new option belongs here and in CommandTakesOption, in TakesValue if it has a
// value, and in a branch of Parse unless it is to be collected with the effect options.
const char *const VorticaOptions[] = {
    "--help", "-h", "--quiet", "-q", "--version", "--test", "--frames", "--size", "-o", "--format", "--sample", "--jobs",
    "--delay", "--effect", "--set", "--settings", "--document", "--palette", "--background", "--custom-palette",
    "--no-custom-palette", "--dither", "--no-dither", "--dither-rounding", "--supercompress", "--no-supercompress",
    "--true-colour", "--no-true-colour", "--true-color", "--no-true-color", "--comment", "--no-comment", nullptr};

// -o and --format are granted by exclusion: a new command takes them unless it is named beside
// effects and keys. The other options, beyond the common ones, are granted by naming commands.
bool CommandTakesOption(const std::string &command, const std::string &option) {
    const bool effectCommand = IsEffectCommand(command);
    return option == "--help" || option == "-h" || option == "--quiet" || option == "-q" || option == "--version" ||
           (option == "--test" && command == "apply") || (option == "--frames" && command == "sample") ||
           (option == "--size" && (command == "preview" || command == "sample")) ||
           ((option == "-o" || option == "--format") && command != "effects" && command != "keys") ||
           (option == "--sample" && effectCommand) || (effectCommand && IsEffectOption(option)) ||
           (option == "--jobs" && (effectCommand || command == "convert")) ||
           (option == "--dither-rounding" && command == "apply") ||
           (option == "--delay" && (command == "apply" || command == "convert"));
}

namespace {

int ParseSize(const std::string &value, Invocation *call) {
    long long w = 0, h = 0;
    // Lowering keeps the length, so the position found in the lowered copy also fits value, and
    // 306X273 reads as 306 by 273.
    const size_t x = Lower(value).find('x');
    if (x == std::string::npos || !ParseInteger(value.substr(0, x), &w) || !ParseInteger(value.substr(x + 1), &h) || w < 1 ||
        h < 1 || w > MaxImageSide || h > MaxImageSide)
        return UsageError("--size takes WIDTHxHEIGHT, 1..16384 each, such as 306x273: " + value);
    if (call->command == "sample" && (w < 16 || h < 16))
        return UsageError("--size of the sample takes at least 16x16: " + value);
    // Both sides have passed the limit above, so the long long product cannot overflow: 16384 by
    // 16384 is 268435456.
    if (call->command == "sample" && w * h > MaxImagePixels)
        return UsageError("--size of the sample takes at most " + std::to_string(MaxImagePixels >> 20) + " megapixels (" +
                          std::to_string(MaxImagePixels) + " pixels) in all: " + value);
    if (call->command == "sample") {
        call->sampleWidth = (int32_t)w;
        call->sampleHeight = (int32_t)h;
    } else {
        call->previewWidth = (int32_t)w;
        call->previewHeight = (int32_t)h;
    }
    return 0;
}

}  // namespace

// Splits the arguments after the command and checks every option value; 0 or a usage exit code.
int Parse(int argc, char **argv, Invocation *call) {
    // Starts after the command, which the caller must already have put in call->command, as it
    // decides which options are accepted. The first error ends the loop and leaves call partly
    // filled.
    bool optionsEnded = false;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i], value;
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            call->positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            // From here on everything is a path, even a name that begins with '-' or a second
            // "--".
            optionsEnded = true;
            continue;
        }
        const size_t equals = arg.find('=');
        bool inlineValue = false;
        // Only options that take a value are split. --quiet=1 stays whole and is then refused as
        // unknown, while --set=KEY=5 gives --set the value KEY=5.
        if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos && TakesValue(arg.substr(0, equals))) {
            value = arg.substr(equals + 1);
            arg = arg.substr(0, equals);
            inlineValue = true;
        }
        const bool accepted = CommandTakesOption(call->command, arg);
        if (!accepted) return UsageError("unknown option for " + call->command + ": " + arg);
        // The next argument is taken whatever it looks like, so "-o -" works. An inline value
        // counts even when empty, which is why a flag is kept instead of testing value.
        if (TakesValue(arg) && !inlineValue) {
            if (++i >= argc) return UsageError(arg + " needs a value");
            value = argv[i];
        }
        if (arg == "--help" || arg == "-h") {
            call->help = true;
        } else if (arg == "--version") {
            // Replaces the command itself, so the arguments that follow are checked against
            // "version".
            call->command = "version";
        } else if (arg == "--quiet" || arg == "-q") {
            call->quiet = true;
        } else if (arg == "--test") {
            call->test = true;
        } else if (arg == "--sample") {
            call->sample = true;
        } else if (arg == "-o") {
            // The one option refused when repeated; where others fill a single field, the last one
            // given stands.
            if (!call->output.empty()) return UsageError("-o is given twice");
            call->output = value;
        } else if (arg == "--format") {
            if (value != "gif" && value != "png" && value != "anm") return UsageError("--format takes gif, png or anm: " + value);
            call->format = value;
        } else if (arg == "--frames") {
            long long frames = 0;
            if (!ParseInteger(value, &frames) || frames < 1 || frames > 10000)
                return UsageError("--frames takes 1..10000: " + value);
            call->sampleFrames = (int32_t)frames;
        } else if (arg == "--size") {
            if (int result = ParseSize(value, call)) return result;
        } else if (arg == "--jobs") {
            long long jobs = 0;
            if (!ParseInteger(value, &jobs) || jobs < 1 || jobs > 1024) return UsageError("--jobs takes 1..1024: " + value);
            call->jobs = (int32_t)jobs;
        } else if (arg == "--dither-rounding") {
            if (value != "floor" && value != "nearest" && value != "zero")
                return UsageError("--dither-rounding takes floor, nearest or zero: " + value);
            // Only floor is left for the last case, since other words were refused above.
            call->ditherRounding = value == "nearest" ? DitherNearest : value == "zero" ? DitherTowardZero : DitherFloor;
        } else if (arg == "--delay") {
            long long delay = 0;
            if (!ParseInteger(value, &delay) || delay < 0 || delay > MaxFrameDelay)
                return UsageError("--delay takes hundredths of a second, 0.." + std::to_string(MaxFrameDelay) + ": " + value);
            // 0 is a delay like any other: SetSourceDelays takes a negative value to mean that
            // --delay was not given.
            call->delay = (int32_t)delay;
        } else if (arg == "--settings") {
            call->settingsFile = value;
        } else {
            if (int result = CheckEffectOption(arg, value)) return result;
            // Kept as text in the order given, repeats included; a plain switch is stored with an
            // empty value.
            call->options.emplace_back(arg, value);
        }
    }
    return 0;
}

}  // namespace vortica
