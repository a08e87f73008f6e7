// The vortica program: a host of the engine on the command line.
#include "apps/vortica/commands.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#define VX_ISATTY(fd) _isatty(fd)
#define VX_FILENO(f) _fileno(f)
#define VX_BINARY(f) _setmode(_fileno(f), _O_BINARY)
#define VX_CREATE_PRIVATE(path) _open(path, _O_WRONLY | _O_CREAT | _O_EXCL, _S_IREAD | _S_IWRITE)
#define VX_CLOSE(fd) _close(fd)
#else
#include <unistd.h>
#define VX_CREATE_PRIVATE(path) open(path, O_WRONLY | O_CREAT | O_EXCL, 0600)
#define VX_CLOSE(fd) close(fd)
#define VX_ISATTY(fd) isatty(fd)
#define VX_FILENO(f) fileno(f)
#define VX_BINARY(f) ((void)0)
#endif

#include "apps/common/image_files.h"
#include "apps/common/palette_names.h"
#include "apps/common/sample_animation.h"
#include "apps/common/task_output.h"
#include "apps/common/task_recorder.h"
#include "apps/vortica/help_texts.h"
#include "apps/vortica/setting_ranges.h"
#include "effects/document.h"
#include "effects/effect_framework.h"
#include "effects/effect_table.h"
#include "host/animation.h"
#include "image/palette.h"
#include "image/quantize.h"
#include "image/remap.h"
#include "image/resample.h"
#include "pipeline/run_build.h"
#include "platform/workers.h"
#include "settings/settings.h"
#include "settings/settings_file.h"

namespace fs = std::filesystem;

namespace {

// The preview area of the main window in pixels (204 x 168 dialog units in its font).
enum { PreviewAreaWidth = 306, PreviewAreaHeight = 273 };

const char kSampleInput[] = "sample:";
const char kStandardStream[] = "-";

void Say(const std::string &text) { std::fprintf(stderr, "vortica: %s\n", text.c_str()); }
void Warn(const std::string &text) { Say("warning: " + text); }

// The command whose help a usage error points to ("" for the program's).
std::string usageCommand;

int UsageError(const std::string &text) {
    Say(text);
    std::fprintf(stderr, "Run 'vortica %s--help' for %s.\n", usageCommand.empty() ? "" : (usageCommand + " ").c_str(),
                 usageCommand.empty() ? "the commands" : "its options");
    return ExitUsage;
}

int InputError(const std::string &file, const std::string &text) {
    Say(file + ": " + text);
    return ExitInputFailed;
}

std::string Lower(std::string text) {
    for (char &c : text) c = (char)std::tolower((unsigned char)c);
    return text;
}

// A whole decimal number (sign and digits, nothing else), or hexadecimal with base 16.
bool ParseInteger(const std::string &text, long long *value, int base = 10) {
    if (text.empty() || std::isspace((unsigned char)text[0])) return false;
    char *end = nullptr;
    errno = 0;
    *value = std::strtoll(text.c_str(), &end, base);
    return errno == 0 && end && *end == 0;
}

std::string RangeText(const SettingRange &range) {
    return std::to_string(range.minimum) + ".." + std::to_string(range.maximum);
}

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

// The defaults of the settings as the program started (before any option).
SettingsSnapshot programDefaults;

// A progress bar on stderr, driven by the host's StatusText and Progress.
struct ProgressBar {
    bool enabled = false;
    bool drawn = false;
    std::string stage;
    int shown = -2;

    void Draw(int64_t step, int64_t total) {
        if (!enabled) return;
        const int percent = total > 0 ? (int)((step + 1) * 100 / total) : -1;
        if (percent == shown && drawn) return;
        shown = percent;
        char bar[31];
        const int filled = percent < 0 ? 0 : percent * 30 / 100;
        for (int i = 0; i < 30; ++i) bar[i] = i < filled ? '#' : '.';
        bar[30] = 0;
        if (percent < 0)
            std::fprintf(stderr, "\r%-16s %-30s     ", stage.c_str(), "");
        else
            std::fprintf(stderr, "\r%-16s [%s] %3d%%", stage.c_str(), bar, percent);
        std::fflush(stderr);
        drawn = true;
    }
    void Clear() {
        if (drawn) std::fprintf(stderr, "\r%60s\r", "");
        drawn = false;
    }
    static void OnStatus(void *context, const char *text) {
        auto *bar = static_cast<ProgressBar *>(context);
        if (bar->stage != text) bar->shown = -2;
        bar->stage = text;
        bar->Draw(0, 0);
    }
    static void OnProgress(void *context, int64_t step, int64_t total) {
        static_cast<ProgressBar *>(context)->Draw(step, total);
    }
};

// Messages of the build: one line naming the input.
struct BuildMessages {
    ProgressBar *bar;
    std::string file;
    static void Show(void *context, int32_t, const char *text) {
        auto *m = static_cast<BuildMessages *>(context);
        m->bar->Clear();
        Say(m->file + ": the build failed: " + text);
    }
};

// The colour options the command line asked for explicitly: -1 not asked, else the choice.
struct ColourRequests {
    int trueColour = -1, customPalette = -1, dither = -1, supercompress = -1;
    int palette = -1;
};

struct Invocation {
    std::string command;
    std::vector<std::string> positional;
    std::string output;  // from -o
    std::vector<std::pair<std::string, std::string>> options;  // in command-line order
    std::string settingsFile, format;
    bool quiet = false, test = false, help = false, sample = false;
    int32_t jobs = 0;  // threads for the frames; 0: one per core
    int32_t previewWidth = PreviewAreaWidth, previewHeight = PreviewAreaHeight;
    int32_t sampleWidth = SampleWidth, sampleHeight = SampleHeight, sampleFrames = SampleFrames;
    ColourRequests asked;
};

bool IsEffectCommand(const std::string &command) { return command == "apply" || command == "preview"; }

bool TakesValue(const std::string &option) {
    static const char *const valued[] = {"--effect", "--set",  "--settings", "--document", "--palette",
                                         "--background", "--size", "--frames", "--format", "-o", "--jobs"};
    for (const char *v : valued)
        if (option == v) return true;
    return false;
}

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
    const size_t equals = assignment.find('=');
    if (equals == std::string::npos || equals == 0) return UsageError("--set wants KEY=VALUE: " + assignment);
    const std::string key = assignment.substr(0, equals), value = assignment.substr(equals + 1);
    const SettingEntry *entry = FindSetting(key.c_str());
    if (!entry) return UsageError("--set: no setting is called " + key + " (keys compare with case; 'vortica keys' lists them)");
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

// A palette by number or name; -1 when it names none.
int PaletteNumber(const std::string &value) {
    long long number = -1;
    if (ParseInteger(value, &number)) return number >= 0 && number <= FixedPaletteMatchOriginal ? (int)number : -1;
    for (int i = 0; i < 10; ++i)
        if (Lower(value) == Lower(PaletteListNames[i])) return i;
    return -1;
}

// The colour of --background; -1 when the text is not 0xRRGGBB.
long long BackgroundValue(const std::string &value) {
    long long rgb = -1;
    const std::string digits = Lower(value).compare(0, 2, "0x") == 0 ? value.substr(2) : value;
    if (digits.size() != 6 || !std::all_of(digits.begin(), digits.end(), [](char c) { return std::isxdigit((unsigned char)c); }) ||
        !ParseInteger(digits, &rgb, 16))
        return -1;
    return rgb;
}

// Checks an effect option's value before anything is read: 0 or a usage exit code.
int CheckEffectOption(const std::string &name, const std::string &value) {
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

int ParseSize(const std::string &value, Invocation *call) {
    long long w = 0, h = 0;
    const size_t x = Lower(value).find('x');
    if (x == std::string::npos || !ParseInteger(value.substr(0, x), &w) || !ParseInteger(value.substr(x + 1), &h) || w < 1 ||
        h < 1 || w > MaxImageSide || h > MaxImageSide)
        return UsageError("--size takes WIDTHxHEIGHT, 1..16384 each, such as 306x273: " + value);
    if (call->command == "sample" && (w < 16 || h < 16 || w * h > MaxImagePixels))
        return UsageError("--size of the sample takes at least 16x16: " + value);
    if (call->command == "sample") {
        call->sampleWidth = (int32_t)w;
        call->sampleHeight = (int32_t)h;
    } else {
        call->previewWidth = (int32_t)w;
        call->previewHeight = (int32_t)h;
    }
    return 0;
}

// Splits the arguments after the command and checks every option value; 0 or a usage exit code.
int Parse(int argc, char **argv, Invocation *call) {
    const bool effectCommand = IsEffectCommand(call->command);
    bool optionsEnded = false;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i], value;
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            call->positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const size_t equals = arg.find('=');
        bool inlineValue = false;
        if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos && TakesValue(arg.substr(0, equals))) {
            value = arg.substr(equals + 1);
            arg = arg.substr(0, equals);
            inlineValue = true;
        }
        const bool accepted = arg == "--help" || arg == "-h" || arg == "--quiet" || arg == "-q" || arg == "--version" ||
                              (arg == "--test" && call->command == "apply") ||
                              (arg == "--frames" && call->command == "sample") ||
                              (arg == "--size" && (call->command == "preview" || call->command == "sample")) ||
                              ((arg == "-o" || arg == "--format") && call->command != "effects" && call->command != "keys") ||
                              (arg == "--sample" && effectCommand) || (effectCommand && IsEffectOption(arg)) ||
                              (arg == "--jobs" && (effectCommand || call->command == "convert"));
        if (!accepted) return UsageError("unknown option for " + call->command + ": " + arg);
        if (TakesValue(arg) && !inlineValue) {
            if (++i >= argc) return UsageError(arg + " needs a value");
            value = argv[i];
        }
        if (arg == "--help" || arg == "-h") {
            call->help = true;
        } else if (arg == "--version") {
            call->command = "version";
        } else if (arg == "--quiet" || arg == "-q") {
            call->quiet = true;
        } else if (arg == "--test") {
            call->test = true;
        } else if (arg == "--sample") {
            call->sample = true;
        } else if (arg == "-o") {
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
        } else if (arg == "--settings") {
            call->settingsFile = value;
        } else {
            if (int result = CheckEffectOption(arg, value)) return result;
            call->options.emplace_back(arg, value);
        }
    }
    return 0;
}

// The kind an output path asks for ('-' by --format, gif without one).
AnimationFileKind OutputKind(const std::string &path, const std::string &format) {
    if (path != kStandardStream) return AnimationFileKindOf(path);
    if (format == "png") return FileKindPng;
    if (format == "anm") return FileKindAnm;
    return FileKindGif;
}

// Whether this build writes the output's kind; 0 or a usage exit code.
int CheckOutput(const std::string &path, const std::string &format) {
    const std::string problem = OutputKindProblem(OutputKind(path, format), path);
    return problem.empty() ? 0 : UsageError(problem);
}

// A temporary file of the program's own, removed when it goes. It is created at once, new
// and readable by the user alone, so that no one else can read what passes through it or
// put a file of their own in its place; whatever replaces it keeps that mode.
struct TemporaryFile {
    std::string path;
    explicit TemporaryFile(const std::string &extension) {
        static std::mt19937_64 generator{std::random_device{}()};
        std::error_code ignored;
        const fs::path folder = fs::temp_directory_path(ignored);
        for (int attempt = 0; attempt < 8; ++attempt) {
            char name[64];
            std::snprintf(name, sizeof name, "vortica-%016llx%s", (unsigned long long)generator(), extension.c_str());
            path = (folder / name).string();
            const int handle = VX_CREATE_PRIVATE(path.c_str());
            if (handle >= 0) {
                VX_CLOSE(handle);
                return;
            }
        }
    }
    ~TemporaryFile() {
        std::error_code ignored;
        fs::remove(path, ignored);
    }
};

bool CopyStream(FILE *from, FILE *to) {
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, from)) > 0)
        if (std::fwrite(buffer, 1, n, to) != n) return false;
    return !std::ferror(from);
}

// Standard input into a temporary file; false when it cannot be read.
bool SaveStandardInput(const std::string &path) {
    VX_BINARY(stdin);
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool copied = CopyStream(stdin, file);
    return (std::fclose(file) == 0) && copied;
}

// The input: a file, standard input or the built-in sample. name is what messages call it.
struct Input {
    std::string path, name;
    AnimationFileInfo info;
};

// The input as SourceAnimation; 0 or an exit code. Transparency is kept for the caller to
// decide what becomes of it; a warning of the reader goes to stderr.
int OpenInput(Input *input, const Invocation &call) {
    HGLOBAL block = nullptr;
    std::string error;
    input->info.keepTransparency = true;
    if (input->path == kSampleInput) {
        input->name = "the built-in sample";
        block = CreateSampleAnimation(call.sampleWidth, call.sampleHeight, call.sampleFrames);
        if (!block) error = "out of memory";
    } else if (input->path == kStandardStream) {
        input->name = "standard input";
        TemporaryFile copy("");
        if (!SaveStandardInput(copy.path))
            error = "cannot be read";
        else
            block = ReadAnimationFile(copy.path, &input->info, &error);
    } else {
        input->name = input->path;
        block = ReadAnimationFile(input->path, &input->info, &error);
    }
    if (block && !IsValidAnimation(block)) {
        GlobalFree(block);
        block = nullptr;
        error = "not a valid animation";
    }
    if (!block) return InputError(input->name, error);
    if (!input->info.warning.empty()) Warn(input->name + ": " + input->info.warning);
    SourceAnimation = block;
    return 0;
}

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

int ApplyDocument(const std::string &path) {
    FILE *probe = std::fopen(path.c_str(), "r");
    if (!probe) return InputError(path, std::string("cannot be opened: ") + std::strerror(errno));
    std::fclose(probe);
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

// The options into the settings variables, --settings first, then in command-line order.
// Every value was checked by Parse.
int ApplyOptions(Invocation *call) {
    if (!call->settingsFile.empty()) {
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

// Whether the source animation carries a global palette with entries ("Match original").
bool SourceHasPalette() {
    AnimationHeader header;
    return ReadAnimationHeader(SourceAnimation, &header) && header.paletteCount > 0;
}

int32_t SourceFrameCount() {
    AnimationHeader header;
    return ReadAnimationHeader(SourceAnimation, &header) ? (int32_t)header.frameCount : 0;
}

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

// Transparent source pixels composed over the background colour the effects use.
int ComposeSource(const std::string &name) {
    if (!AnimationHasOpacity(SourceAnimation)) return 0;
    HGLOBAL composed = ComposeOntoBackground(SourceAnimation, EffectBackgroundColor());
    if (!composed) return InputError(name, "out of memory");
    GlobalFree(SourceAnimation);
    SourceAnimation = composed;
    return 0;
}

// A finished output file onto standard output.
int CopyToStandardOutput(const std::string &path) {
    VX_BINARY(stdout);
    FILE *file = std::fopen(path.c_str(), "rb");
    const bool copied = file && CopyStream(file, stdout) && std::fflush(stdout) == 0;
    if (file) std::fclose(file);
    return copied ? ExitDone : InputError("standard output", "cannot be written");
}

// Writes the output; '-' through a temporary file copied to standard output.
int WriteOutput(const std::string &path, const std::string &format, const OutputAnimation &output, bool singleFile = false) {
    std::string error;
    const AnimationFileKind kind = OutputKind(path, format);
    const bool stream = path == kStandardStream;
    if (stream && kind == FileKindPng && output.frames.size() != 1)
        return InputError("standard output", "a PNG on standard output holds one frame, not " + std::to_string(output.frames.size()));
    TemporaryFile temporary(kind == FileKindGif ? ".gif" : kind == FileKindPng ? ".png" : ".anm");
    const std::string target = stream ? temporary.path : path;
    bool written;
    if (kind == FileKindPng && (singleFile || stream))
        written = WritePngFile(target, output.frames[0], &error);
    else
        written = WriteAnimationFile(target, output, &error);
    if (!written) return InputError(stream ? "standard output" : path, "cannot be written: " + error);
    return stream ? CopyToStandardOutput(target) : ExitDone;
}

// Frames of more than 256 colours (transparent pixels count as one): one adaptive palette
// for all, with an entry of its own for transparent pixels when there are any. The frames
// are replaced by paletted ones; *palette and *colours get the shared palette.
bool ReduceForGif(FrameList *list, RgbTriple *palette, int32_t *colours, std::string *error) {
    bool needed = false, opacity = false;
    for (int32_t i = 0; i < list->count && !needed; ++i) {
        FrameRecord record;
        if (!ReadFrameRecord(list, i, &record)) break;
        const void *p = GlobalLock(record.image);
        if (!p) break;
        std::unordered_set<uint32_t> seen;
        const bool hasOpacity = DibHeader(p)->biBitCount == 32;
        opacity = opacity || hasOpacity;
        for (int32_t y = 0; y < DibHeader(p)->biHeight && !needed; ++y)
            for (int32_t x = 0; x < DibHeader(p)->biWidth && !needed; ++x) {
                const uint32_t v = (uint32_t)GetDibPixel(p, x, y);
                seen.insert(hasOpacity && (v >> 24) < 128 ? 0xFF000000u : v & 0xFFFFFFu);
                needed = seen.size() > 256;
            }
        GlobalUnlock(record.image);
    }
    *colours = 0;
    if (!needed) return true;
    FrameList opaque{nullptr, 0};
    bool ok = AllocateFrameList(&opaque, list->count) != 0;
    for (int32_t i = 0; i < list->count && ok; ++i) {
        FrameRecord record;
        ok = ReadFrameRecord(list, i, &record) && (record.image = ToTrueColour(record.image)) != nullptr &&
             WriteFrameRecord(&opaque, i, &record);
    }
    uint32_t made = opacity ? 255 : 256;
    ok = ok && QuantizeFrames(&made, palette, &opaque);
    const int32_t transparent = opacity ? (int32_t)made : -1;
    for (int32_t i = 0; i < list->count && ok; ++i) {
        FrameRecord record, flat;
        ReadFrameRecord(list, i, &record);
        ReadFrameRecord(&opaque, i, &flat);
        HGLOBAL reduced = RemapToPalette(flat.image, palette, 8, (int32_t)made);
        void *out = reduced ? GlobalLock(reduced) : nullptr;
        const void *in = out ? GlobalLock(record.image) : nullptr;
        ok = in != nullptr;
        if (ok && DibHeader(in)->biBitCount == 32) {
            for (int32_t y = 0; y < DibHeader(in)->biHeight; ++y)
                for (int32_t x = 0; x < DibHeader(in)->biWidth; ++x)
                    if (((uint32_t)GetDibPixel(in, x, y) >> 24) < 128) SetDibPixel(out, x, y, (uint32_t)transparent);
            record.transparentIndex = transparent;
        }
        if (in) GlobalUnlock(record.image);
        if (out) GlobalUnlock(reduced);
        if (!ok) {
            if (reduced) GlobalFree(reduced);
            break;
        }
        GlobalFree(record.image);
        record.image = reduced;
        WriteFrameRecord(list, i, &record);
    }
    FreeFrameList(&opaque);
    if (!ok) *error = "out of memory";
    *colours = (int32_t)made + (opacity ? 1 : 0);
    return ok;
}

// convert and sample: SourceAnimation as it is (.anm) or frame by frame.
int WriteSource(const Input &input, const std::string &path, const std::string &format) {
    OutputAnimation output;
    output.hasComment = input.info.hasComment;
    output.comment = input.info.comment;
    output.loopCount = AnimationLoopCount(SourceAnimation);
    if (OutputKind(path, format) == FileKindAnm) {
        output.animation = SourceAnimation;
        return WriteOutput(path, format, output);
    }
    FrameList list{nullptr, 0};
    std::string error;
    RgbPalette palette;
    int32_t colours = 0;
    int result = ExitDone;
    if (!FrameListKeepingOpacity(SourceAnimation, &list) || list.count < 1) {
        result = InputError(input.name, "its frames cannot be read");
    } else if (OutputKind(path, format) == FileKindGif && !ReduceForGif(&list, palette, &colours, &error)) {
        result = InputError(input.name, error);
    } else {
        if (colours > 0) {
            output.palette = palette;
            output.paletteCount = colours;
        }
        for (int32_t i = 0; i < list.count; ++i) {
            FrameRecord record;
            ReadFrameRecord(&list, i, &record);
            output.frames.push_back({record.image, record.chunkValue32, record.transparentIndex});
        }
        result = WriteOutput(path, format, output);
    }
    FreeFrameList(&list);
    return result;
}

// INPUT OUTPUT of a command (or --sample OUTPUT, or -o OUTPUT); 0 or a usage exit code.
// pngOnly: the command writes one .png file.
int TakeInputAndOutput(Invocation *call, const char *usage, bool inputAllowed, Input *input, std::string *output,
                       bool pngOnly = false) {
    std::vector<std::string> paths = call->positional;
    if (!call->output.empty()) paths.push_back(call->output);
    if (!inputAllowed) {
        if (paths.size() != 1) return UsageError(usage);
        *output = paths[0];
        return CheckOutput(*output, call->format);
    }
    if (call->sample) paths.insert(paths.begin(), kSampleInput);
    if (paths.size() == 1)
        return UsageError(std::string(usage) + ": one path given. The built-in sample is asked for with --sample or '" +
                          kSampleInput + "' as INPUT");
    if (paths.size() != 2) return UsageError(usage);
    input->path = paths[0];
    *output = paths[1];
    if (*output == kSampleInput) return UsageError("the built-in sample is an input, not an output");
    if (input->path != kSampleInput && input->path != kStandardStream && *output != kStandardStream) {
        std::error_code ignored;
        if (fs::equivalent(input->path, *output, ignored))
            return UsageError("the output would replace the input: " + *output);
    }
    if (pngOnly && OutputKind(*output, call->format) != FileKindPng)
        return UsageError("preview writes a .png file (or '-' with --format png): " + *output);
    return CheckOutput(*output, call->format);
}

// The source (or the built-in sample) and then the options: an effect document's palette
// choice depends on the source.
int PrepareSourceAndOptions(Invocation *call, Input *input) {
    if (int result = OpenInput(input, *call)) return result;
    return ApplyOptions(call);
}

// apply: the build through our recording host, then the recorded task into the output.
int Apply(Invocation *call) {
    Input input;
    std::string output;
    if (int result = TakeInputAndOutput(call, "apply wants INPUT OUTPUT", true, &input, &output)) return result;
    // A GIF holds no true-colour frames: the host allows none, as the main window then does.
    const AnimationFileKind kind = OutputKind(output, call->format);
    const bool gif = kind == FileKindGif;
    if (gif && std::any_of(call->options.begin(), call->options.end(), [](const auto &o) {
            return o.first == "--true-colour" || o.first == "--true-color" || (o.first == "--set" && o.second == "Truecolour=1");
        }))
        return UsageError("a .gif output cannot hold true-colour frames; write .png or .anm, or drop --true-colour");
    if (int result = PrepareSourceAndOptions(call, &input)) return result;
    if (int result = ComposeSource(input.name)) return result;
    const uint8_t flags = HostFlagsForOutput(kind);
    SettleColourOptions(*call, !gif, input.name);

    ProgressBar bar;
    bar.enabled = !call->quiet && VX_ISATTY(VX_FILENO(stderr));
    const TaskSink sink{&bar, ProgressBar::OnStatus, ProgressBar::OnProgress};
    TaskRecorder recorder;
    InitTaskRecorder(&recorder, &sink);
    HostRecord host;
    BindTaskRecorder(&recorder, &host, flags);
    BuildMessages messages{&bar, input.name};
    const BuildUi ui{&messages, BuildMessages::Show, nullptr};

    // An .anm output is written frame by frame as the build hands the frames over, so that
    // they are never all held twice; other kinds need every frame before the first byte.
    const bool stdoutStream = output == kStandardStream;
    std::unique_ptr<TemporaryFile> temporary;
    if (kind == FileKindAnm && stdoutStream) temporary.reset(new TemporaryFile(".anm"));
    StreamedAnmOutput streamed;
    std::string error;
    if (kind == FileKindAnm &&
        !StartStreamedAnm(&streamed, &recorder, temporary ? temporary->path : output, AnimationLoopCount(SourceAnimation), &error))
        return InputError(stdoutStream ? "standard output" : output, error);

    const EffectEntry *effect = EffectAt((int32_t)MainEffect);
    int32_t values[MaxEffectParams] = {};
    if (effect) EffectParamValues(effect, values);
    BuildOptions options;
    BuildOptionsFromSettings(&options, effect, values);
    const int32_t built = RunBuild(nullptr, &host, call->test ? BuildModeTest : BuildModeBuild, &options, &ui);
    bar.Clear();

    int result = ExitInputFailed;
    OutputAnimation out;
    if (kind == FileKindAnm) {
        if (FinishStreamedAnm(&streamed, &recorder, &error))
            result = temporary ? CopyToStandardOutput(temporary->path) : ExitDone;
        else if (built)
            result = InputError(stdoutStream ? "standard output" : output, error);
    } else if (built && RecordedTaskOutput(&recorder, kind, AnimationLoopCount(SourceAnimation), &out)) {
        result = WriteOutput(output, call->format, out);
    } else if (built) {
        result = InputError(input.name, "the build did not complete");
    }
    ResetTaskRecorder(&recorder);
    return result;
}

int Preview(Invocation *call) {
    Input input;
    std::string output;
    if (int result = TakeInputAndOutput(call, "preview wants INPUT OUT.png", true, &input, &output, true)) return result;
    if (int result = PrepareSourceAndOptions(call, &input)) return result;
    if (int result = ComposeSource(input.name)) return result;

    const EffectEntry *effect = EffectAt((int32_t)MainEffect);
    PreviewRequest request{nullptr, nullptr, call->previewWidth, call->previewHeight};
    int32_t values[MaxEffectParams] = {};
    if (effect) {
        EffectParamValues(effect, values);
        EffectPreview(effect, &request, values);
    }
    if (!request.image) return InputError(input.name, "its first frame cannot be read");
    // Scaled down as the painting of the preview does when the frame does not fit.
    const void *p = GlobalLock(request.image);
    const int32_t width = DibHeader(p)->biWidth, height = DibHeader(p)->biHeight;
    GlobalUnlock(request.image);
    if (width > call->previewWidth || height > call->previewHeight) {
        const int32_t px = (100 * call->previewWidth) / width, py = (100 * call->previewHeight) / height;
        const int32_t percent = px < py ? px : py;
        HGLOBAL scaled = ResizeDibPercent(request.image, percent, percent);
        if (scaled) {
            GlobalFree(request.image);
            request.image = scaled;
        }
    }
    OutputAnimation out;
    out.frames.push_back({request.image, 0, -1});
    const int result = WriteOutput(output, call->format, out, true);
    GlobalFree(request.image);
    return result;
}

int ListEffects() {
    std::printf("%-5s %-18s %-5s %-28s %-14s %s\n", "index", "name", "style", "setting", "range", "default");
    for (int32_t index = 0; index < EffectCount; ++index) {
        const EffectEntry *effect = EffectAt(index);
        std::printf("%-5d %-18s %-5u", index, effect->name, effect->styleNumber);
        if (effect->paramCount == 0) std::printf(" (no parameters)\n");
        for (int32_t i = 0; i < effect->paramCount; ++i) {
            const EffectParam &param = effect->params[i];
            char key[64];
            SettingKeyOfParam(effect, &param, key);
            // The setting's default: its value before any option of this run.
            const SettingEntry *entry = FindSetting(key);
            const uint32_t defaultValue = entry ? programDefaults.NumberOf(entry) : (param.variable ? *param.variable : 0);
            std::printf("%s %-28s %-14s %d\n", i ? "                              " : "", key,
                        RangeText(ParamSettingRange(&param)).c_str(), (int32_t)defaultValue);
        }
    }
    return ExitDone;
}

int ListKeys() {
    static const char *const kinds[] = {"boolean", "number", "text", "written only"};
    std::printf("%-28s %-8s %-14s %s\n", "key", "kind", "range", "default");
    int32_t count = 0;
    const SettingEntry *table = SettingsTable(&count);
    for (int32_t i = 0; i < count; ++i) {
        const SettingEntry &entry = table[i];
        if (entry.kind == SettingWrittenOnly) continue;  // never read back: no key to set
        SettingRange range{};
        std::string rangeText = "260 characters", defaultText;
        if (SettingRangeOf(&entry, &range)) rangeText = RangeText(range);
        if (entry.kind == SettingText) {
            const auto &stored = programDefaults.values[(size_t)i];
            defaultText = "\"" + std::string(reinterpret_cast<const char *>(stored.data())) + "\"";
        } else {
            defaultText = std::to_string(programDefaults.NumberOf(&entry));
        }
        std::printf("%-28s %-8s %-14s %s\n", entry.key, kinds[entry.kind], rangeText.c_str(), defaultText.c_str());
    }
    return ExitDone;
}

int Convert(Invocation *call) {
    Input input;
    std::string output;
    if (int result = TakeInputAndOutput(call, "convert wants INPUT OUTPUT", true, &input, &output)) return result;
    if (int result = OpenInput(&input, *call)) return result;
    return WriteSource(input, output, call->format);
}

int Sample(Invocation *call) {
    Input input;
    std::string output;
    if (int result = TakeInputAndOutput(call, "sample wants OUTPUT", false, &input, &output)) return result;
    input.path = kSampleInput;
    if (int result = OpenInput(&input, *call)) return result;
    return WriteSource(input, output, call->format);
}

int Run(int argc, char **argv) {
    usageCommand.clear();
    if (argc < 2) {
        std::fputs(MainHelpText, stderr);
        return ExitUsage;
    }
    Invocation call;
    call.command = argv[1];
    if (call.command == "--help" || call.command == "-h" || call.command == "help") {
        std::fputs(MainHelpText, stdout);
        return ExitDone;
    }
    if (call.command == "--version") call.command = "version";
    static const char *const commands[] = {"apply", "preview", "effects", "keys", "convert", "sample", "version"};
    if (std::none_of(std::begin(commands), std::end(commands), [&](const char *c) { return call.command == c; }))
        return UsageError("unknown command: " + call.command);
    usageCommand = call.command == "version" ? "" : call.command;
    if (int result = Parse(argc, argv, &call)) return result;
    SetWorkerCount(call.jobs > 0 ? call.jobs : (int32_t)std::max(1u, std::thread::hardware_concurrency()));
    if (call.help) {
        if (call.command == "apply")
            std::printf("%s%s%s%s", ApplyHelpText, EffectOptionsHelpText, ApplyExtraHelpText, ColourDefaultsHelpText);
        if (call.command == "preview") std::printf("%s%s%s", PreviewHelpText, EffectOptionsHelpText, ColourDefaultsHelpText);
        if (call.command == "effects") std::fputs(EffectsHelpText, stdout);
        if (call.command == "keys") std::fputs(KeysHelpText, stdout);
        if (call.command == "convert") std::fputs(ConvertHelpText, stdout);
        if (call.command == "sample") std::fputs(SampleHelpText, stdout);
        if (call.command == "version") std::fputs(VorticaVersionText, stdout);
        return ExitDone;
    }
    if (call.command == "version") {
        std::fputs(VorticaVersionText, stdout);
        return ExitDone;
    }
    if (call.command == "apply") return Apply(&call);
    if (call.command == "preview") return Preview(&call);
    if (call.command == "convert") return Convert(&call);
    if (call.command == "sample") return Sample(&call);
    if (!call.positional.empty()) return UsageError(call.command + " takes no arguments");
    return call.command == "keys" ? ListKeys() : ListEffects();
}

}  // namespace

int VorticaMain(int argc, char **argv) {
    static bool defaultsTaken = false;
    if (!defaultsTaken) {
        programDefaults.Take();
        defaultsTaken = true;
    }
    SettingsSnapshot before;
    before.Take();
    HGLOBAL sourceBefore = SourceAnimation;
    SourceAnimation = nullptr;
    const int32_t workersBefore = WorkerCount();
    const int result = Run(argc, argv);
    SetWorkerCount(workersBefore);
    if (SourceAnimation) GlobalFree(SourceAnimation);
    SourceAnimation = sourceBefore;
    before.Restore();
    std::fflush(stdout);
    std::fflush(stderr);
    return result;
}
