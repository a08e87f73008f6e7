// The command line of vxhost.
#include "apps/vxhost/vxhost_options.h"

#include <cerrno>
#include <cstdlib>

// Turns the vxhost command line into a VxhostOptions, stopping at the first argument it cannot
// accept. ParseVxhostOptions walks the arguments once, sorts them into flags, options with a value
// and paths, and hands the values to small parsers that only answer true or false, so the error
// message is left to it. The input and output paths are filled in last, after the whole line has
// been read.
const char kVxhostDefaultOutput[] = "vxhost-result.gif";

// The defaults quoted here repeat the initial values in VxhostOptions and kVxhostDefaultOutput, so
// a change there needs one here.
const char kVxhostUsage[] =
    "usage: vxhost [INPUT [OUTPUT]] [OPTIONS]\n"
    "\n"
    "A host of the Vortica #1 plug-in: loads VTXPLug1.dll from the folder of vxhost.exe and\n"
    "opens the plug-in's window. Select... hands the plug-in INPUT the first time (at once,\n"
    "when INPUT is given) and later asks with an open dialog; every animation the plug-in\n"
    "builds (Build, or Test) is written to OUTPUT (.gif, .png or .anm; by default\n"
    "vxhost-result.gif in the current folder), as `vortica apply` writes it. Help opens\n"
    "VTXPLug1.HTML beside the DLL; Background asks with the colour dialog. Status texts and\n"
    "progress go to the console. The plug-in keeps its settings in %APPDATA%\\Orvelle\\vtxplug1.ini\n"
    "(vxhost makes the folder when it is missing).\n"
    "\n"
    "Options:\n"
    "  --button-look N          the HostRecord's ButtonLook (0, the default: plain buttons)\n"
    "  --host-flags N           the HostRecord's HostFlags: 1 supercompression, 2 true colour\n"
    "                           (default 3, or 1 for a .gif OUTPUT)\n"
    "  --interface-version N    the interface version the host announces (default 16)\n"
    "  --file-dialog-size WxH   what FileDialogSize answers (default 0x0: the dialogs' own)\n"
    "  --press ID[,ID...]       once the window is up, press these of its buttons in turn,\n"
    "                           each when it is enabled (1 Build, 2 Cancel, 24 Test,\n"
    "                           51 Select...): for scripts and tests\n"
    "  --exit-after SECONDS     give up after this long: exit code 3\n"
    "  --quiet                  no status or progress lines\n"
    "  --help                   this text\n"
    "\n"
    "Exit codes: 0 the plug-in ran (and every build was written), 1 the plug-in could not be\n"
    "loaded or run or an output could not be written, 2 wrong usage, 3 gave up waiting.\n";

namespace {

bool ParseNumber(const std::string &text, int base, uint64_t limit, uint64_t *value) {
    // strtoull would skip a leading blank, accept a sign and turn -1 into a huge number, and an
    // empty text would pass as 0 because nothing is left over at end.
    if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
    // strtoull sets errno on overflow but does not clear it on success, so an older error would
    // make a good number fail.
    errno = 0;
    char *end = nullptr;
    const unsigned long long number = std::strtoull(text.c_str(), &end, base);
    if (errno || *end || number > limit) return false;
    *value = number;
    return true;
}

bool ParseSize(const std::string &text, int32_t *width, int32_t *height) {
    const size_t x = text.find('x');
    uint64_t w = 0, h = 0;
    // Both halves are decimal: 0x0 splits at the x into 0 and 0, and 640x480x2 fails because 480x2
    // has characters left over. Nothing is stored unless both halves are good.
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
        // When no comma is left, comma is npos and substr takes the rest of the text. 1,24 gives 1
        // and then 24; a trailing comma leaves an empty piece, which is refused. Ids read before a
        // bad one stay in the list.
        if (!ParseNumber(text.substr(start, comma - start), 10, 65535, &id) || id == 0) return false;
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
        if (arg == "--help" || arg == "-h" || arg == "/?") {
            // The output path is not yet filled in on this return, so help has to be looked at
            // before the other fields.
            options->help = true;
            return 1;
        }
        if (arg == "--quiet") {
            options->quiet = true;
            continue;
        }
        // Only a double dash marks an option here, so a lone - counts as a path.
        if (arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            positional.push_back(arg);
            continue;
        }
        // Flags without a value must be handled above this point: from here on the next argument
        // is consumed as the value whatever it looks like, even --help.
        if (i + 1 >= argc) {
            *error = arg + " wants a value";
            return 0;
        }
        const std::string value = argv[++i];
        uint64_t number = 0;
        bool ok = true;
        if (arg == "--button-look") {
            ok = ParseNumber(value, 10, 0xFFFFFFFFu, &number);
            options->buttonLook = (uint32_t)number;
        } else if (arg == "--host-flags") {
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
            // Zero is refused because the field uses it for never giving up.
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
    if (!positional.empty()) options->input = positional[0];
    options->output = positional.size() == 2 ? positional[1] : kVxhostDefaultOutput;
    return 1;
}
