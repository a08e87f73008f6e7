// The command line of vxhost.
#include "apps/vxhost/vxhost_options.h"

#include <cerrno>
#include <cstdlib>

// Turns the command line into a VxhostOptions and holds the usage text. One pass over the
// arguments stores each option as it is met and sets the others aside as positional; the checks
// that depend on several arguments come after it, so their order does not matter. The small
// parsers refuse a whole value rather than accept part of it, and the first error ends the reading
// with a one-line reason. By then *options may be partly filled, so a caller must not use it after
// a 0.
const char kVxhostDefaultOutput[] = "vxhost-result.gif";

const char kVxhostUsage[] =
    "usage: vxhost [INPUT [OUTPUT]] [OPTIONS]\n"
    "\n"
    "A host of the Vortica #1 plug-in: loads VTXPLug1.dll from the folder of vxhost.exe.\n"
    "\n"
    "Without --press or --exit-after, vxhost opens a window of its own (INPUT opened in it):\n"
    "File > Open animation (.gif, .png, .anm; or drop a file on the window), Run plug-in (the\n"
    "plug-in's window, handed the open animation), Save result as (.gif, .png frames, .anm;\n"
    "OUTPUT is the name it suggests), recent files and Exit. The source and the plug-in's\n"
    "last result play side by side with their frame delays (Play/Pause, Step, Loop); during a\n"
    "build the plug-in's progress and status texts show at the bottom. The window keeps its\n"
    "place, the last folder and the recent files in %APPDATA%\\Orvelle\\vxhost.ini.\n"
    "\n"
    "With --press or --exit-after (scripts and tests), the plug-in's window opens at once.\n"
    "The plug-in gets INPUT at once, as a source it opens again without asking; Select...\n"
    "asks with an open dialog; every animation the plug-in builds (Build, or Test) is written\n"
    "to OUTPUT (.gif, .png or .anm; by default vxhost-result.gif in the current folder), as\n"
    "`vortica apply` writes it.\n"
    "\n"
    "Either way Help opens VTXPLug1.HTML beside the DLL, Background asks with the colour\n"
    "dialog, and status texts and progress also go to the console. The plug-in keeps its\n"
    "settings in %APPDATA%\\Orvelle\\vtxplug1.ini (vxhost makes the folder when it is missing).\n"
    "\n"
    "Options:\n"
    "  --button-look N          the HostRecord's ButtonLook (0, the default: plain buttons)\n"
    "  --host-flags N           the HostRecord's HostFlags: 1 supercompression, 2 true colour\n"
    "                           (default 3; with the plug-in's window at once, 1 when OUTPUT\n"
    "                           is a .gif, as it is by default)\n"
    "  --interface-version N    the interface version the host announces (default 16)\n"
    "  --file-dialog-size WxH   what FileDialogSize answers (default 0x0: the dialogs' own)\n"
    "  --press ID[,ID...]       once the window is up, press these of its buttons in turn,\n"
    "                           each when it is enabled (1 Build, 2 Cancel, 24 Test,\n"
    "                           51 Select...): for scripts and tests\n"
    "  --exit-after SECONDS     give up after this long: exit code 3\n"
    "  --window                 vxhost's own window even with --press or --exit-after; the\n"
    "                           presses then work the plug-in's window at each Run plug-in\n"
    "  --run                    (with the window) run the plug-in once the window is up\n"
    "  --quiet                  no status or progress lines\n"
    "  --help                   this text\n"
    "\n"
    "Exit codes: 0 the plug-in ran (and every build was written), 1 the plug-in could not be\n"
    "loaded or run or an output could not be written, 2 wrong usage, 3 gave up waiting.\n";

namespace {

bool ParseNumber(const std::string &text, int base, uint64_t limit, uint64_t *value) {
    // strtoull would skip a leading blank and accept a sign, turning "-1" into a huge number, so
    // these are refused beforehand.
    if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
    // strtoull reports overflow through errno but does not clear it on success, so an old error
    // would be taken for a new one.
    errno = 0;
    char *end = nullptr;
    const unsigned long long number = std::strtoull(text.c_str(), &end, base);
    // *end is not zero when something follows the digits, as in "12a". *value is written only on
    // success, so a caller's 0 survives a failure.
    if (errno || *end || number > limit) return false;
    *value = number;
    return true;
}

bool ParseSize(const std::string &text, int32_t *width, int32_t *height) {
    // Splits at the first x: "640x480" gives 640 and 480. "640x" fails on its empty half and
    // "1x2x3" on the "2x3" left over. Neither output is written unless both halves parse.
    const size_t x = text.find('x');
    uint64_t w = 0, h = 0;
    if (x == std::string::npos || !ParseNumber(text.substr(0, x), 10, 65535, &w) ||
        !ParseNumber(text.substr(x + 1), 10, 65535, &h))
        return false;
    *width = (int32_t)w;
    *height = (int32_t)h;
    return true;
}

bool ParseIds(const std::string &text, std::vector<uint32_t> *ids) {
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        uint64_t id = 0;
        // For "1,24" the first round reads "1" and moves start to 2; the second finds no comma,
        // and the huge count makes substr take the rest, "24". An empty piece, as after a trailing
        // comma, is refused.
        if (!ParseNumber(text.substr(start, comma - start), 10, 65535, &id) || id == 0) return false;
        // Appends, so a repeated --press adds its ids to those given before.
        ids->push_back((uint32_t)id);
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

}  // namespace

int32_t ParseVxhostOptions(int argc, const char *const *argv, VxhostOptions *options, std::string *error) {
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Leaves at once with success: later arguments go unread, and input and output are not
        // filled in.
        if (arg == "--help" || arg == "-h" || arg == "/?") {
            options->help = true;
            return 1;
        }
        bool *flag = arg == "--quiet" ? &options->quiet : arg == "--window" ? &options->window
                   : arg == "--run"   ? &options->runAtStart : nullptr;
        if (flag) {
            *flag = true;
            continue;
        }
        // Only a leading "--" makes an option, so "-x" is taken as a file name.
        if (arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            positional.push_back(arg);
            continue;
        }
        // Comes before the name is looked up, so an unknown option at the very end is also told
        // that it wants a value.
        if (i + 1 >= argc) {
            *error = arg + " wants a value";
            return 0;
        }
        // The next argument is the value whatever it looks like: in "--press --quiet" the second
        // word is read as ids and refused.
        const std::string value = argv[++i];
        uint64_t number = 0;
        bool ok = true;
        if (arg == "--button-look") {
            ok = ParseNumber(value, 10, 0xFFFFFFFFu, &number);
            options->buttonLook = (uint32_t)number;
        } else if (arg == "--host-flags") {
            // Base 0 takes 3 and 0x3 alike, and reads a leading 0 as octal. The limit keeps out
            // negative numbers, so -1 can go on meaning "not given".
            ok = ParseNumber(value, 0, 0xFF, &number);
            options->hostFlags = (int32_t)number;
        } else if (arg == "--interface-version") {
            ok = ParseNumber(value, 0, 0xFF, &number);
            options->interfaceVersion = (uint32_t)number;
        } else if (arg == "--file-dialog-size") {
            ok = ParseSize(value, &options->fileDialogWidth, &options->fileDialogHeight);
        } else if (arg == "--press") {
            ok = ParseIds(value, &options->presses);
        } else if (arg == "--exit-after") {
            // At most 86400 seconds, one day. Zero is refused because in the field it means never
            // give up.
            ok = ParseNumber(value, 10, 86400, &number) && number > 0;
            options->exitAfterSeconds = (uint32_t)number;
        } else {
            *error = "unknown option " + arg;
            return 0;
        }
        if (!ok) {
            *error = "not a valid value for " + arg + ": " + value;
            return 0;
        }
    }
    if (positional.size() > 2) {
        *error = "too many arguments: " + positional[2];
        return 0;
    }
    // Checked after the loop, so --window may follow --run. "--run --press 1" fails here, while
    // --run alone passes because the window opens anyway.
    if (options->runAtStart && !VxhostOpensWindow(*options)) {
        *error = "--run runs the plug-in from vxhost's window: add --window";
        return 0;
    }
    if (!positional.empty()) options->input = positional[0];
    options->output = positional.size() == 2 ? positional[1] : kVxhostDefaultOutput;
    return 1;
}

// Zero seconds and an empty list can stand for "not given" because the parser accepts neither as a
// value.
bool VxhostOpensWindow(const VxhostOptions &options) {
    return options.window || (options.presses.empty() && options.exitAfterSeconds == 0);
}
