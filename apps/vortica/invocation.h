/* invocation.h - the vortica command line: the command, its paths and its options.
 *
 * Parse splits the arguments after the command (argv[2] on) into an Invocation and checks every
 * option value against its range before anything is read: 0, or ExitUsage after a usage
 * message (UsageError) that points to the command's --help (usageCommand names it, "" for the
 * program's own).
 * Messages go to stderr as "vortica: TEXT": Say any line, Warn a warning, InputError a file
 * that cannot be used (returns ExitInputFailed), UsageError wrong usage (returns ExitUsage).
 * ParseInteger takes a whole number and nothing else (decimal, or hexadecimal with base 16);
 * MaxFrameDelay is the largest --delay, the largest delay a GIF frame holds.
 * PaletteNumber a palette by number or name (-1 for none); BackgroundValue 0xRRGGBB (-1 when
 * the text is not that).
 *
 * The commands, each in a file of its own, take the parsed invocation and return the exit code.
 */
#ifndef VORTICA_INVOCATION_H
#define VORTICA_INVOCATION_H

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "apps/common/sample_animation.h"
#include "apps/vortica/commands.h"
#include "apps/vortica/setting_ranges.h"
#include "image/dither.h"

namespace vortica {

// The preview area of the main window in pixels (204 x 168 dialog units in its font).
enum { PreviewAreaWidth = 306, PreviewAreaHeight = 273 };

enum { MaxFrameDelay = 65535 };

extern const char kSampleInput[];     // "sample:"
extern const char kStandardStream[];  // "-"

// The command whose help a usage error points to ("" for the program's).
extern std::string usageCommand;

void Say(const std::string &text);
void Warn(const std::string &text);
int UsageError(const std::string &text);
int InputError(const std::string &file, const std::string &text);

std::string Lower(std::string text);
bool ParseInteger(const std::string &text, long long *value, int base = 10);
std::string RangeText(const SettingRange &range);
int PaletteNumber(const std::string &value);
long long BackgroundValue(const std::string &value);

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
    int32_t ditherRounding = DitherFloor;  // DitherNearest: ours alone, never the plug-in's
    int32_t delay = -1;  // --delay: every frame's, in hundredths of a second; -1: the source's
    int32_t previewWidth = PreviewAreaWidth, previewHeight = PreviewAreaHeight;
    int32_t sampleWidth = SampleWidth, sampleHeight = SampleHeight, sampleFrames = SampleFrames;
    ColourRequests asked;
};

int Parse(int argc, char **argv, Invocation *call);

/* Every option spelling the program knows (null-terminated), and whether a command takes one:
 * the parser, the help texts and the shell completion agree through these. */
extern const char *const VorticaOptions[];
bool CommandTakesOption(const std::string &command, const std::string &option);

// The default of --jobs: the processors this process may run on (at least 1).
int32_t ProcessorsAvailable();

int Apply(Invocation *call);
int Preview(Invocation *call);
int Convert(Invocation *call);
int Sample(Invocation *call);
int ListEffects();
int ListKeys();

}  // namespace vortica

#endif /* VORTICA_INVOCATION_H */
