// The help texts of the vortica program.
#include "apps/vortica/help_texts.h"

#include "vortica_version.h"

// Holds the wording the program prints for help and version requests and assembles the full help
// of one command from shared pieces. Option blocks used by several commands are stored once, and
// CommandHelpText joins them behind a command's own usage text. The pieces carry their own line
// breaks, blank lines and headings, so their order in a join decides the layout. Nothing here
// changes at run time. An empty result from CommandHelpText is the signal for an unknown command,
// which Run turns into a usage error.
const char VorticaVersionText[] = "vortica " VORTICA_VERSION " (Vortica #1 engine, Orvelle)\n";

// Run sends this to stderr with exit code 2 when no command is given, and to standard output when
// help is asked for. The %03d in it is meant literally: it is written with fputs and fwrite, and
// would be misread if the text were ever passed as a printf format.
const char MainHelpText[] =
    "usage: vortica COMMAND [ARGUMENTS] [OPTIONS]\n"
    "\n"
    "Commands:\n"
    "  apply INPUT OUTPUT     filter every frame of INPUT with an effect and\n"
    "                         build the result\n"
    "  preview INPUT OUT.png  the first frame filtered, as the preview area\n"
    "                         shows it\n"
    "  convert INPUT OUTPUT   convert between .gif, .png and .anm\n"
    "  sample OUTPUT          write the built-in sample animation\n"
    "  effects                the effect table with every parameter's setting\n"
    "                         key and range\n"
    "  keys                   every setting key with its range and default\n"
    "  version                the program's version (also --version)\n"
    "  help [COMMAND]         this text, or a command's options\n"
    "\n"
    "INPUT is a .gif, .png or .anm file (told apart by their contents), a\n"
    "PNG sequence (NAME_000.png or NAME_%03d.png), 'sample:' for the built-in\n"
    "sample animation, or '-' for standard input. OUTPUT may be given as\n"
    "-o OUTPUT, and '-' writes to standard output (never to a terminal).\n"
    "Run 'vortica COMMAND --help' for a command's options.\n"
    "Exit codes: 0 done, 1 the input could not be processed, 2 wrong usage.\n";

// Brings its own "Options" heading, so it must be the first option block after a usage text; the
// blocks joined after it continue the same list. Apply enforces the .gif restriction itself:
// --true-colour, or --set with exactly Truecolour=1, is a usage error there.
const char EffectOptionsHelpText[] =
    "Options, applied in command-line order (later ones override earlier\n"
    "ones):\n"
    "  --effect NAME          the effect, by its name in 'vortica effects'\n"
    "                         (any case); default: the MainEffect setting\n"
    "                         (Raster)\n"
    "  --set KEY=VALUE        any setting, such as Style015Angle=1600,\n"
    "                         MainPalette=3 or Truecolour=0; the value must\n"
    "                         lie in the key's range ('vortica keys')\n"
    "  --settings FILE        read this settings file before every other\n"
    "                         option (the user's own settings file is neither\n"
    "                         read nor written); lines it does not know are\n"
    "                         reported and skipped\n"
    "  --document FILE.VX1    apply an effect document\n"
    "  --palette N|NAME       palette 0 to 8, or 9 / \"Match original\" for the\n"
    "                         source's own\n"
    "  --custom-palette, --no-custom-palette\n"
    "                         an adaptive palette from the frames\n"
    "  --dither, --no-dither  error diffusion instead of plain remapping\n"
    "  --dither-rounding floor|nearest|zero\n"
    "                         how each share of the diffused error is rounded:\n"
    "                         floor (default) is the plug-in's dither, which\n"
    "                         drifts dark; nearest (halves away from zero) and\n"
    "                         zero (truncated: a damped diffusion) are\n"
    "                         symmetric, truer colours, not the plug-in's\n"
    "  --supercompress, --no-supercompress\n"
    "                         unchanged pixels become transparent (needs the\n"
    "                         custom palette, which holds the transparent\n"
    "                         entry)\n"
    "  --true-colour, --no-true-colour (or --true-color, --no-true-color)\n"
    "                         24-bit frames, no colour reduction (not with a\n"
    "                         .gif output, which always gets a palette)\n"
    "  --comment, --no-comment\n"
    "                         the descriptive comment\n"
    "  --background 0xRRGGBB  set and use the local background colour\n"
    "  --sample               the built-in sample animation as INPUT\n";

// Starts straight with an option line, so a heading must already stand before it:
// EffectOptionsHelpText supplies one for apply and preview, while the convert and sample texts end
// with theirs.
const char OutputOptionsHelpText[] =
    "  -o OUTPUT              the output (in place of the last path)\n"
    "  --format gif|png|anm   the kind of '-' as OUTPUT (default gif; preview\n"
    "                         writes png); a named OUTPUT keeps its own kind\n";

// Joined only for apply and convert, the two commands that call SetSourceDelays.
const char DelayHelpText[] =
    "  --delay CS             every frame's delay, in hundredths of a second\n"
    "                         (0..65535), in place of the source's, for a\n"
    "                         .gif or .anm output; PNG frames hold no delays,\n"
    "                         so a GIF of them without --delay has delay 0\n"
    "                         (with a warning)\n";

// The default matches Run, which takes ProcessorsAvailable() unless the jobs value is above 0.
const char JobsHelpText[] =
    "  --jobs N               frames on N threads side by side (default: one\n"
    "                         per processor the process may use; 1: one\n"
    "                         thread); the output is the same for every N\n";

// Stands in for JobsHelpText in apply's help, because the promise of equal output has an exception
// there. The opening lines are the same in both, so a change to the option's wording belongs in
// both.
const char ApplyJobsHelpText[] =
    "  --jobs N               frames on N threads side by side (default: one\n"
    "                         per processor the process may use; 1: one\n"
    "                         thread); the output is the same for every N,\n"
    "                         but for Water Drops: its pattern comes from the\n"
    "                         clock's seconds, so it changes from run to run\n"
    "                         and frames filtered in the same second share it\n";

const char CommonOptionsHelpText[] =
    "  -q, --quiet            no progress bar (it appears only when stderr is\n"
    "                         a terminal)\n"
    "  -h, --help             this help\n"
    "  --version              the program's version\n";

// Opens with a blank line because it is joined last, after the option list, as a closing section
// of its own.
const char ColourDefaultsHelpText[] =
    "\n"
    "Defaults: true colour on for .png and .anm outputs (a .gif output always\n"
    "gets a palette), custom palette on, palette 6 (\"256-color orthogonal\"),\n"
    "no dither, no supercompression, comment on, local background 0x7F7F7F\n"
    "on. An explicit --palette, --dither or --supercompress asks for colour\n"
    "reduction and so turns true colour off, unless --true-colour is also\n"
    "given; an explicit --palette turns the custom palette off, unless\n"
    "--custom-palette is also given. An option that still cannot act is\n"
    "named in a warning.\n"
    "Transparent pixels of the source are composed over the background\n"
    "colour: the local background colour when the local background is on\n"
    "(LocalBackgroundUse), else the source's own background colour (mid grey\n"
    "without one).\n";

// The source's comment is kept by joining: with the plug-in's comment on, the file holds that one,
// a blank line, then the source's (JoinedComment).
const char ApplyHelpText[] =
    "usage: vortica apply INPUT OUTPUT [OPTIONS]\n"
    "       vortica apply --sample OUTPUT [OPTIONS]\n"
    "\n"
    "Filters every frame of INPUT with the effect, reduces the colours as the\n"
    "options say and writes OUTPUT: a .gif, an .anm, or .png files\n"
    "NAME_000.png, NAME_001.png, ... (one frame: NAME.png itself; numbered\n"
    "files that an earlier output of vortica left are removed, those of other\n"
    "programs stay). The loop count, the frame delays and the comment of the\n"
    "source are kept (PNG frames hold no timing).\n"
    "\n";

// The option changes one thing in Apply: RunBuild gets BuildModeTest instead of BuildModeBuild.
const char ApplyExtraHelpText[] =
    "  --test                 build as the Test button does (a test task)\n";

// --size is described here, ahead of the shared options, because it means the preview area; sample
// has a --size too, but there it is the frame size.
const char PreviewHelpText[] =
    "usage: vortica preview INPUT OUT.png [--size WxH] [OPTIONS]\n"
    "\n"
    "Writes what the preview area shows: the first frame filtered with the\n"
    "effect, scaled down when it does not fit the area (default 306x273\n"
    "pixels; at least 1 pixel a side), as one .png file ('-': a PNG on\n"
    "standard output).\n"
    "  --size WxH             the preview area\n"
    "\n";

const char EffectsHelpText[] =
    "usage: vortica effects\n"
    "\n"
    "Lists the effects: index, name and style number, and for each parameter\n"
    "its setting key, its range and its default. 'vortica keys' lists every\n"
    "setting key.\n";

const char KeysHelpText[] =
    "usage: vortica keys\n"
    "\n"
    "Lists every setting key in the order of the settings file with its kind,\n"
    "its range and its default; these are the keys of a settings file and of\n"
    "apply's and preview's KEY=VALUE settings.\n";

// WriteSource first tries to write a .gif with the frames' own colours and reduces them only when
// that attempt reports too many. With transparent pixels the shared palette asks for 255 colours
// plus one transparent entry, 256 at most. The built-in sample is reduced without the warning.
const char ConvertHelpText[] =
    "usage: vortica convert INPUT OUTPUT [OPTIONS]\n"
    "\n"
    "Converts between .gif, .png and .anm. GIF frames are composed onto the\n"
    "logical screen; transparent pixels stay transparent; the loop count,\n"
    "delays and comment are kept (PNG frames hold no timing); a .gif output\n"
    "keeps every colour where its tables can hold them, and only where a\n"
    "frame changes more than 256 colours are the frames reduced to one\n"
    "adaptive palette, with a warning. PNG outputs are named as for apply.\n"
    "Options:\n";

// Both size limits matter: 16384 x 16384 would be about 268 million pixels, far over the total,
// although each side is within its own limit.
const char SampleHelpText[] =
    "usage: vortica sample OUTPUT [--size WxH] [--frames N] [OPTIONS]\n"
    "\n"
    "Writes the built-in sample animation (by default 32 frames of 320 x 240)\n"
    "as .gif, .anm or .png.\n"
    "Options:\n"
    "  --size WxH             the frame size: at least 16x16, at most 16384 a\n"
    "                         side and 64 megapixels in all\n"
    "  --frames N             the frame count, 1..10000\n";

// The null entry ends the list, so a loop over it needs no count. Run keeps its own array of the
// same seven names in another order, and CommandHelpText compares against them again; a new
// command has to be added in all three places.
const char *const VorticaCommands[] = {"apply", "preview", "convert", "sample", "effects", "keys", "version", nullptr};

// Matches the name exactly, case included. Run calls it for "help COMMAND" and, once Parse has
// succeeded, for a command's --help.
std::string CommandHelpText(const std::string &command) {
    // Being a std::string lets "Options:\n" + common compile below; two character arrays cannot be
    // added. The std::string around the first piece of the longer joins serves the same purpose,
    // since + works from left to right.
    const std::string common = CommonOptionsHelpText;
    if (command == "apply")
        return std::string(ApplyHelpText) + EffectOptionsHelpText + OutputOptionsHelpText + DelayHelpText +
               ApplyJobsHelpText + ApplyExtraHelpText + common + ColourDefaultsHelpText;
    if (command == "preview")
        return std::string(PreviewHelpText) + EffectOptionsHelpText + OutputOptionsHelpText + JobsHelpText + common +
               ColourDefaultsHelpText;
    // The effects and keys texts end without a heading, so it is inserted here before the common
    // options.
    if (command == "effects") return std::string(EffectsHelpText) + "Options:\n" + common;
    if (command == "keys") return std::string(KeysHelpText) + "Options:\n" + common;
    if (command == "convert")
        return std::string(ConvertHelpText) + OutputOptionsHelpText + DelayHelpText + JobsHelpText + common;
    if (command == "sample") return std::string(SampleHelpText) + OutputOptionsHelpText + common;
    // The version command has no options text, so "help version" prints the same line as the
    // command itself.
    if (command == "version") return VorticaVersionText;
    // Reached for every other name, "help" included: "vortica help help" ends in the usage error
    // "no command is called help". A known command must therefore never return an empty text.
    return std::string();
}
