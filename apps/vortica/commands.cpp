// The vortica program: a host of the engine on the command line.
#include "apps/vortica/commands.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#ifdef _WIN32
#include <io.h>
#define VX_ISATTY(fd) _isatty(fd)
#define VX_FILENO(f) _fileno(f)
#else
#include <unistd.h>
#define VX_ISATTY(fd) isatty(fd)
#define VX_FILENO(f) fileno(f)
#endif

#include "pipeline/run_build.h"
#include "effects/document.h"
#include "effects/effect_framework.h"
#include "effects/effect_table.h"
#include "host/animation.h"
#include "apps/common/palette_names.h"
#include "apps/common/sample_animation.h"
#include "apps/common/task_output.h"
#include "apps/common/task_recorder.h"
#include "image/palette.h"
#include "image/quantize.h"
#include "image/remap.h"
#include "image/resample.h"
#include "apps/common/image_files.h"
#include "settings/settings.h"
#include "settings/settings_file.h"

namespace {

const char kOpenFailed[] = "The animation you have selected could not be opened.";


// The preview area of the main window in pixels (204 x 168 dialog units in its font).
enum { PreviewAreaWidth = 306, PreviewAreaHeight = 273 };

const char kMainHelp[] =
    "usage: vortica COMMAND [ARGUMENTS] [OPTIONS]\n"
    "\n"
    "Commands:\n"
    "  apply [INPUT] OUTPUT     filter every frame of INPUT with an effect and build the result\n"
    "  preview [INPUT] OUT.png  the first frame filtered, as the preview area shows it\n"
    "  effects                  the effect table with every parameter's setting key and range\n"
    "  convert INPUT OUTPUT     convert between .gif, .png and .anm\n"
    "  sample OUTPUT            write the built-in sample animation\n"
    "\n"
    "INPUT is a .gif, .png or .anm file; without one, the built-in sample animation.\n"
    "Run 'vortica COMMAND --help' for a command's options.\n"
    "Exit codes: 0 done, 1 the input could not be processed, 2 wrong usage.\n";

const char kEffectOptionsHelp[] =
    "Options, applied in command-line order (later ones override earlier ones):\n"
    "  --effect NAME          the effect, by its name in 'vortica effects' (any case);\n"
    "                         default: the MainEffect setting (Raster)\n"
    "  --set KEY=VALUE        any setting of the settings table, such as Style015Angle=1600,\n"
    "                         MainPalette=3 or Truecolour=0\n"
    "  --settings FILE        read this settings file before every other option (the user's\n"
    "                         own settings file is neither read nor written)\n"
    "  --document FILE.VX1    apply an effect document\n"
    "  --palette N|NAME       palette 0 to 8, or 9 / \"Match original\" for the source's own\n"
    "  --custom-palette, --no-custom-palette   an adaptive palette from the frames (default on)\n"
    "  --dither, --no-dither  error diffusion instead of plain remapping\n"
    "  --supercompress, --no-supercompress     unchanged pixels become transparent\n"
    "  --true-colour, --no-true-colour         24-bit frames, no colour reduction (not with\n"
    "                         a .gif output, which always gets a palette)\n"
    "  --comment, --no-comment                 the descriptive comment\n"
    "  --background 0xRRGGBB  set and use the local background colour\n"
    "  --quiet                no progress bar (it appears only when stderr is a terminal)\n";

const char kApplyHelp[] =
    "usage: vortica apply [INPUT] OUTPUT [OPTIONS]\n"
    "\n"
    "Filters every frame of INPUT (.gif, .png or .anm; the built-in sample when omitted) with\n"
    "the effect, reduces the colours as the options say and writes OUTPUT: a .gif, an .anm, or\n"
    ".png files (NAME.png for one frame, NAME_000.png, NAME_001.png, ... for several).\n"
    "\n";

const char kApplyExtraHelp[] = "  --test                 build as the Test button does (a test task)\n";

const char kPreviewHelp[] =
    "usage: vortica preview [INPUT] OUT.png [--size WxH] [OPTIONS]\n"
    "\n"
    "Writes what the preview area shows: the first frame filtered with the effect, scaled down\n"
    "when it does not fit the area (default 306x273 pixels).\n"
    "\n";

const char kEffectsHelp[] =
    "usage: vortica effects\n"
    "\n"
    "Lists the effects: index, name and style number, and for each parameter its setting key,\n"
    "its range and its default.\n";

const char kConvertHelp[] =
    "usage: vortica convert INPUT OUTPUT\n"
    "\n"
    "Converts between .gif, .png and .anm. GIF frames are composed onto the logical screen;\n"
    "a .gif output of frames with more than 256 colours gets one adaptive palette.\n";

const char kSampleHelp[] =
    "usage: vortica sample OUTPUT [--size WxH] [--frames N]\n"
    "\n"
    "Writes the built-in sample animation (by default 32 frames of 320 x 240) as .gif, .anm\n"
    "or .png.\n";

void Say(const std::string &text) { std::fprintf(stderr, "vortica: %s\n", text.c_str()); }

int UsageError(const std::string &text) {
    Say(text);
    std::fprintf(stderr, "Run 'vortica --help' for the commands.\n");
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

bool ParseInteger(const std::string &text, long long *value, int base = 10) {
    if (text.empty()) return false;
    char *end = nullptr;
    errno = 0;
    *value = std::strtoll(text.c_str(), &end, base);
    return errno == 0 && end && *end == 0;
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
        Say(m->file + ": " + text);
    }
};

struct Invocation {
    std::string command;
    std::vector<std::string> positional;
    std::vector<std::pair<std::string, std::string>> options;  // in command-line order
    std::string settingsFile;
    bool quiet = false, test = false, help = false;
    int32_t previewWidth = PreviewAreaWidth, previewHeight = PreviewAreaHeight;
    int32_t sampleWidth = SampleWidth, sampleHeight = SampleHeight, sampleFrames = SampleFrames;
    int trueColourAsked = -1;  // the last explicit Truecolour choice, -1 none
};

bool TakesValue(const std::string &option) {
    static const char *const valued[] = {"--effect", "--set", "--settings", "--document",
                                         "--palette", "--background", "--size", "--frames"};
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

// Splits the arguments after the command; 0 or a usage exit code.
int Parse(int argc, char **argv, Invocation *call) {
    const bool effectCommand = call->command == "apply" || call->command == "preview";
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i], value;
        if (arg.size() < 2 || arg.compare(0, 2, "--") != 0 || arg == "--") {
            call->positional.push_back(arg);
            continue;
        }
        const size_t equals = arg.find('=');
        bool inlineValue = false;
        if (equals != std::string::npos && TakesValue(arg.substr(0, equals))) {
            value = arg.substr(equals + 1);
            arg = arg.substr(0, equals);
            inlineValue = true;
        }
        if (arg == "--help" || arg == "-h") {
            call->help = true;
        } else if (arg == "--quiet") {
            call->quiet = true;
        } else if (arg == "--test" && call->command == "apply") {
            call->test = true;
        } else if (arg == "--frames" && call->command == "sample") {
            if (!inlineValue) {
                if (++i >= argc) return UsageError("--frames needs a number");
                value = argv[i];
            }
            long long frames = 0;
            if (!ParseInteger(value, &frames) || frames < 1 || frames > 10000)
                return UsageError("--frames wants 1 to 10000: " + value);
            call->sampleFrames = (int32_t)frames;
        } else if (arg == "--size" && (call->command == "preview" || call->command == "sample")) {
            if (!inlineValue) {
                if (++i >= argc) return UsageError("--size needs WxH");
                value = argv[i];
            }
            long long w = 0, h = 0;
            const size_t x = Lower(value).find('x');
            if (x == std::string::npos || !ParseInteger(value.substr(0, x), &w) ||
                !ParseInteger(value.substr(x + 1), &h) || w < 1 || h < 1 || w > MaxImageSide || h > MaxImageSide)
                return UsageError("--size wants WIDTHxHEIGHT, such as 306x273: " + value);
            if (call->command == "sample" && (w < 16 || h < 16 || w * h > MaxImagePixels))
                return UsageError("--size of the sample wants at least 16x16: " + value);
            call->previewWidth = (int32_t)w;
            call->previewHeight = (int32_t)h;
            call->sampleWidth = (int32_t)w;
            call->sampleHeight = (int32_t)h;
        } else if (effectCommand && IsEffectOption(arg)) {
            if (TakesValue(arg) && !inlineValue) {
                if (++i >= argc) return UsageError(arg + " needs a value");
                value = argv[i];
            }
            if (arg == "--settings")
                call->settingsFile = value;
            else
                call->options.emplace_back(arg, value);
        } else {
            return UsageError("unknown option for " + call->command + ": " + arg);
        }
    }
    return 0;
}

int ApplySet(const std::string &assignment, Invocation *call) {
    const size_t equals = assignment.find('=');
    if (equals == std::string::npos || equals == 0) return UsageError("--set wants KEY=VALUE: " + assignment);
    const std::string key = assignment.substr(0, equals), value = assignment.substr(equals + 1);
    const SettingEntry *entry = FindSetting(key.c_str());
    if (!entry) return UsageError("no setting is called " + key + " (keys compare with case)");
    if (entry->kind == SettingText) {
        if (value.size() > SettingsPathMaximum) return UsageError("the value of " + key + " is longer than 260 characters");
        char *text = static_cast<char *>(entry->variable);
        std::memset(text, 0, SettingTextSize);
        std::memcpy(text, value.data(), value.size());
        return 0;
    }
    long long number = 0;
    if (!ParseInteger(value, &number) || number < INT32_MIN || number > UINT32_MAX)
        return UsageError("the value of " + key + " is not a whole number: " + value);
    if (entry->kind == SettingBoolean && number != 0 && number != 1)
        return UsageError(key + " is 0 or 1: " + value);
    *static_cast<uint32_t *>(entry->variable) = (uint32_t)number;
    if (entry->variable == &Truecolour) call->trueColourAsked = (int)number;
    return 0;
}

int ApplyPalette(const std::string &value) {
    long long number = -1;
    if (!ParseInteger(value, &number)) {
        for (int i = 0; i < 10; ++i)
            if (Lower(value) == Lower(PaletteListNames[i])) number = i;
    }
    if (number < 0 || number > 9) {
        std::string names;
        for (int i = 0; i < 10; ++i) names += std::string(i ? ", " : "") + std::to_string(i) + " \"" + PaletteListNames[i] + "\"";
        return UsageError("--palette wants one of " + names);
    }
    MainPalette = (uint32_t)number;
    return 0;
}

int ApplyBackground(const std::string &value) {
    long long rgb = -1;
    const std::string digits = Lower(value).compare(0, 2, "0x") == 0 ? value.substr(2) : value;
    if (digits.size() != 6 || !ParseInteger(digits, &rgb, 16) || rgb < 0)
        return UsageError("--background wants 0xRRGGBB: " + value);
    LocalBackgroundColor = RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    LocalBackgroundUse = 1;
    return 0;
}

int ApplyDocument(const std::string &path);

// The options into the settings variables, --settings first, then in command-line order.
int ApplyOptions(Invocation *call) {
    if (!call->settingsFile.empty() && !ReadSettingsFile(call->settingsFile.c_str()))
        return InputError(call->settingsFile, "the settings file cannot be read");
    for (const auto &option : call->options) {
        const std::string &name = option.first, &value = option.second;
        int result = 0;
        if (name == "--effect") {
            const int32_t index = EffectIndexByName(value.c_str());
            if (index < 0) return UsageError("no effect is called \"" + value + "\"; 'vortica effects' lists them");
            MainEffect = (uint32_t)index;
        } else if (name == "--set") {
            result = ApplySet(value, call);
        } else if (name == "--document") {
            result = ApplyDocument(value);
        } else if (name == "--palette") {
            result = ApplyPalette(value);
        } else if (name == "--background") {
            result = ApplyBackground(value);
        } else if (name == "--custom-palette" || name == "--no-custom-palette") {
            CustomPalette = name == "--custom-palette";
        } else if (name == "--dither" || name == "--no-dither") {
            MainDither = name == "--dither";
        } else if (name == "--supercompress" || name == "--no-supercompress") {
            MainSupercompress = name == "--supercompress";
        } else if (name == "--comment" || name == "--no-comment") {
            AddDescriptiveCommentBlock = name == "--comment";
        } else {  // --true-colour and --no-true-colour, either spelling
            Truecolour = name.compare(0, 5, "--no-") != 0;
            call->trueColourAsked = (int)Truecolour;
        }
        if (result) return result;
    }
    return 0;
}

// The input as SourceAnimation (the built-in sample, of the given size, when path is empty);
// 0 or an exit code.
int OpenInput(const std::string &path, AnimationFileInfo *info, int32_t width = SampleWidth,
              int32_t height = SampleHeight, int32_t frames = SampleFrames) {
    std::string error;
    HGLOBAL block = path.empty() ? CreateSampleAnimation(width, height, frames) : ReadAnimationFile(path, info, &error);
    if (!block || !IsValidAnimation(block)) {
        if (block) GlobalFree(block);
        const std::string name = path.empty() ? std::string("the built-in sample") : path;
        return InputError(name, std::string(kOpenFailed) + (error.empty() ? "" : " (" + error + ")"));
    }
    SourceAnimation = block;
    return 0;
}

// Whether this build writes the output's kind; 0 or a usage exit code.
int CheckOutput(const std::string &path) {
    const std::string problem = OutputKindProblem(path);
    return problem.empty() ? 0 : UsageError(problem);
}

int WriteOutput(const std::string &path, const OutputAnimation &output) {
    std::string error;
    if (!WriteAnimationFile(path, output, &error)) return InputError(path, "cannot be written: " + error);
    return ExitDone;
}

// Frames of 24 bits with more than 256 colours in any of them: one adaptive palette for all.
bool ReduceForGif(FrameList *list, std::string *error) {
    bool needed = false;
    for (int32_t i = 0; i < list->count && !needed; ++i) {
        FrameRecord record;
        if (!ReadFrameRecord(list, i, &record)) break;
        const void *p = GlobalLock(record.image);
        if (!p) break;
        std::unordered_set<int32_t> seen;
        for (int32_t y = 0; y < DibHeader(p)->biHeight && !needed; ++y)
            for (int32_t x = 0; x < DibHeader(p)->biWidth && !needed; ++x) {
                seen.insert(GetDibPixel(p, x, y));
                needed = seen.size() > 256;
            }
        GlobalUnlock(record.image);
    }
    if (!needed) return true;
    RgbPalette palette;
    uint32_t colours = 256;
    if (!QuantizeFrames(&colours, palette, list)) {
        *error = "out of memory";
        return false;
    }
    for (int32_t i = 0; i < list->count; ++i) {
        FrameRecord record;
        HGLOBAL reduced = nullptr;
        if (ReadFrameRecord(list, i, &record))
            reduced = RemapToPalette(record.image, palette, BitsForColourCount((int32_t)colours), (int32_t)colours);
        if (!reduced) {
            *error = "out of memory";
            return false;
        }
        GlobalFree(record.image);
        record.image = reduced;
        WriteFrameRecord(list, i, &record);
    }
    return true;
}

// convert and sample: SourceAnimation as it is (.anm) or frame by frame.
int WriteSource(const std::string &name, const std::string &path, const AnimationFileInfo &info) {
    OutputAnimation output;
    output.hasComment = info.hasComment;
    output.comment = info.comment;
    if (AnimationFileKindOf(path) == FileKindAnm) {
        output.animation = SourceAnimation;
        return WriteOutput(path, output);
    }
    FrameList list{nullptr, 0};
    std::string error;
    int result = ExitDone;
    if (!LoadFrameList(&list) || list.count < 1) {
        result = InputError(name, kOpenFailed);
    } else if (AnimationFileKindOf(path) == FileKindGif && !ReduceForGif(&list, &error)) {
        result = InputError(name, error);
    } else {
        for (int32_t i = 0; i < list.count; ++i) {
            FrameRecord record;
            ReadFrameRecord(&list, i, &record);
            output.frames.push_back({record.image, record.chunkValue32, -1});
        }
        result = WriteOutput(path, output);
    }
    FreeFrameList(&list);
    return result;
}

// The [INPUT] OUTPUT arguments of apply and preview, the output check, then the source (or
// the built-in sample) and then the options: an effect document's palette choice depends on
// the source. name is what messages call the source.
int PrepareSourceAndOptions(Invocation *call, const char *usage, std::string *input, std::string *output,
                            std::string *name) {
    if (call->positional.empty() || call->positional.size() > 2) return UsageError(usage);
    *input = call->positional.size() == 2 ? call->positional[0] : "";
    *output = call->positional.back();
    if (int result = CheckOutput(*output)) return result;
    AnimationFileInfo info;
    if (int result = OpenInput(*input, &info)) return result;
    if (int result = ApplyOptions(call)) return result;
    *name = input->empty() ? std::string("the built-in sample") : *input;
    return 0;
}

// apply: the build through our recording host, then the recorded task into the output.
int Apply(Invocation *call) {
    std::string input, output, name;
    if (int result = PrepareSourceAndOptions(call, "apply wants [INPUT] OUTPUT", &input, &output, &name))
        return result;
    // A GIF holds no true-colour frames: the host allows none, as the main window then does.
    const bool gif = AnimationFileKindOf(output) == FileKindGif;
    if (gif && call->trueColourAsked == 1)
        return UsageError("a .gif output cannot hold true-colour frames; write .png or .anm, or drop --true-colour");
    const uint8_t flags = HostFlagsForOutput(output);
    if (!(flags & HostAllowsTrueColour)) Truecolour = 0;

    ProgressBar bar;
    bar.enabled = !call->quiet && VX_ISATTY(VX_FILENO(stderr));
    const TaskSink sink{&bar, ProgressBar::OnStatus, ProgressBar::OnProgress};
    TaskRecorder recorder;
    InitTaskRecorder(&recorder, &sink);
    HostRecord host;
    BindTaskRecorder(&recorder, &host, flags);
    BuildMessages messages{&bar, name};
    const BuildUi ui{&messages, BuildMessages::Show, nullptr};

    const EffectEntry *effect = EffectAt((int32_t)MainEffect);
    int32_t values[MaxEffectParams] = {};
    if (effect) EffectParamValues(effect, values);
    BuildOptions options;
    BuildOptionsFromSettings(&options, effect, values);
    const int32_t built = RunBuild(nullptr, &host, call->test ? BuildModeTest : BuildModeBuild, &options, &ui);
    bar.Clear();

    int result = ExitInputFailed;
    std::string error;
    if (built && WriteRecordedTask(&recorder, output, &error))
        result = ExitDone;
    else if (built)
        result = InputError(TaskRecorderComplete(&recorder) ? output : name, error);
    ResetTaskRecorder(&recorder);
    return result;
}

int Preview(Invocation *call) {
    std::string input, output, name;
    if (int result = PrepareSourceAndOptions(call, "preview wants [INPUT] OUT.png", &input, &output, &name))
        return result;

    const EffectEntry *effect = EffectAt((int32_t)MainEffect);
    PreviewRequest request{nullptr, nullptr, call->previewWidth, call->previewHeight};
    if (effect) {
        int32_t values[MaxEffectParams] = {};
        EffectParamValues(effect, values);
        EffectPreview(effect, &request, values);
    } else {
        request.image = LoadPreviewFrame();
    }
    if (!request.image) return InputError(name, kOpenFailed);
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
    const int result = WriteOutput(output, out);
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
            char key[64], range[40];
            std::snprintf(key, sizeof key, "Style%03u%s", effect->styleNumber, param.name);
            if (param.kind == ParamScrollBar) {
                int32_t minimum, maximum;
                ScrollTemplateRange(&param, &minimum, &maximum);
                std::snprintf(range, sizeof range, "%d..%d", minimum, maximum);
            } else if (param.kind == ParamCheckBox) {
                std::snprintf(range, sizeof range, "0..1");
            } else {
                std::snprintf(range, sizeof range, "0..%d", CountListItems(param.templateText) - 1);
            }
            // The setting's default: its value before any option of this run.
            const SettingEntry *entry = FindSetting(key);
            uint32_t defaultValue = param.variable ? *param.variable : 0;
            if (entry) {
                int32_t count = 0;
                const SettingEntry *table = SettingsTable(&count);
                const auto &stored = programDefaults.values[(size_t)(entry - table)];
                if (stored.size() == sizeof(uint32_t)) std::memcpy(&defaultValue, stored.data(), sizeof defaultValue);
            }
            std::printf("%s %-28s %-14s %d\n", i ? "                              " : "", key, range, (int32_t)defaultValue);
        }
    }
    return ExitDone;
}

int Convert(Invocation *call) {
    if (call->positional.size() != 2) return UsageError("convert wants INPUT OUTPUT");
    const std::string &input = call->positional[0], &output = call->positional[1];
    if (int result = CheckOutput(output)) return result;
    AnimationFileInfo info;
    if (int result = OpenInput(input, &info)) return result;
    return WriteSource(input, output, info);
}

int Sample(Invocation *call) {
    if (call->positional.size() != 1) return UsageError("sample wants OUTPUT");
    if (int result = CheckOutput(call->positional[0])) return result;
    AnimationFileInfo info;
    if (int result = OpenInput("", &info, call->sampleWidth, call->sampleHeight, call->sampleFrames)) return result;
    return WriteSource("the built-in sample", call->positional[0], info);
}

int Run(int argc, char **argv) {
    if (argc < 2) {
        std::fputs(kMainHelp, stderr);
        return ExitUsage;
    }
    Invocation call;
    call.command = argv[1];
    if (call.command == "--help" || call.command == "-h" || call.command == "help") {
        std::fputs(kMainHelp, stdout);
        return ExitDone;
    }
    static const char *const commands[] = {"apply", "preview", "effects", "convert", "sample"};
    if (std::none_of(std::begin(commands), std::end(commands), [&](const char *c) { return call.command == c; }))
        return UsageError("unknown command: " + call.command);
    if (int result = Parse(argc, argv, &call)) return result;
    if (call.help) {
        if (call.command == "apply") std::printf("%s%s%s", kApplyHelp, kEffectOptionsHelp, kApplyExtraHelp);
        if (call.command == "preview") std::printf("%s%s", kPreviewHelp, kEffectOptionsHelp);
        if (call.command == "effects") std::fputs(kEffectsHelp, stdout);
        if (call.command == "convert") std::fputs(kConvertHelp, stdout);
        if (call.command == "sample") std::fputs(kSampleHelp, stdout);
        return ExitDone;
    }
    if (call.command == "apply") return Apply(&call);
    if (call.command == "preview") return Preview(&call);
    if (call.command == "convert") return Convert(&call);
    if (call.command == "sample") return Sample(&call);
    if (!call.positional.empty()) return UsageError("effects takes no arguments");
    return ListEffects();
}

int ApplyDocument(const std::string &path) {
    const DocumentResult result = ReadDocument(path.c_str());
    return result == DocumentDone ? 0 : InputError(path, DocumentMessage(result));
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
    const int result = Run(argc, argv);
    if (SourceAnimation) GlobalFree(SourceAnimation);
    SourceAnimation = sourceBefore;
    before.Restore();
    std::fflush(stdout);
    return result;
}
