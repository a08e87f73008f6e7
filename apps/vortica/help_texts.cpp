// The help texts of the vortica program.
#include "apps/vortica/help_texts.h"

#include "vortica_version.h"

const char VorticaVersionText[] = "vortica " VORTICA_VERSION " (Vortica #1 engine, Orvelle)\n";

const char MainHelpText[] =
    "usage: vortica COMMAND [ARGUMENTS] [OPTIONS]\n"
    "\n"
    "Commands:\n"
    "  apply INPUT OUTPUT       filter every frame of INPUT with an effect and build the result\n"
    "  preview INPUT OUT.png    the first frame filtered, as the preview area shows it\n"
    "  convert INPUT OUTPUT     convert between .gif, .png and .anm\n"
    "  sample OUTPUT            write the built-in sample animation\n"
    "  effects                  the effect table with every parameter's setting key and range\n"
    "  keys                     every setting key with its range and default\n"
    "  version                  the program's version (also --version)\n"
    "\n"
    "INPUT is a .gif, .png or .anm file (told apart by their contents), a PNG sequence\n"
    "(NAME_000.png or NAME_%03d.png), 'sample:' for the built-in sample animation, or '-' for\n"
    "standard input. OUTPUT may be given as -o OUTPUT, and '-' writes to standard output.\n"
    "Run 'vortica COMMAND --help' for a command's options.\n"
    "Exit codes: 0 done, 1 the input could not be processed, 2 wrong usage.\n";

const char EffectOptionsHelpText[] =
    "Options, applied in command-line order (later ones override earlier ones):\n"
    "  --effect NAME          the effect, by its name in 'vortica effects' (any case);\n"
    "                         default: the MainEffect setting (Raster)\n"
    "  --set KEY=VALUE        any setting, such as Style015Angle=1600, MainPalette=3 or\n"
    "                         Truecolour=0; the value must lie in the key's range ('vortica keys')\n"
    "  --settings FILE        read this settings file before every other option (the user's\n"
    "                         own settings file is neither read nor written); lines it does\n"
    "                         not know are reported and skipped\n"
    "  --document FILE.VX1    apply an effect document\n"
    "  --palette N|NAME       palette 0 to 8, or 9 / \"Match original\" for the source's own\n"
    "  --custom-palette, --no-custom-palette   an adaptive palette from the frames\n"
    "  --dither, --no-dither  error diffusion instead of plain remapping\n"
    "  --supercompress, --no-supercompress     unchanged pixels become transparent (needs\n"
    "                         the custom palette, which holds the transparent entry)\n"
    "  --true-colour, --no-true-colour         24-bit frames, no colour reduction (not with\n"
    "                         a .gif output, which always gets a palette)\n"
    "  --comment, --no-comment                 the descriptive comment\n"
    "  --background 0xRRGGBB  set and use the local background colour\n"
    "  --sample               the built-in sample animation as INPUT\n"
    "  -o OUTPUT              the output (in place of the second path)\n"
    "  --format gif|png|anm   the kind of '-' as OUTPUT (default gif; preview writes png)\n"
    "  --jobs N               frames on N threads side by side (default: one per processor\n"
    "                         the process may use; 1: one thread); the output is the same\n"
    "                         for every N\n"
    "  -q, --quiet            no progress bar (it appears only when stderr is a terminal)\n";

const char ColourDefaultsHelpText[] =
    "\n"
    "Defaults: true colour on for .png and .anm outputs (a .gif output always gets a palette),\n"
    "custom palette on, palette 6 (\"256-color orthogonal\"), no dither, no supercompression,\n"
    "comment on, local background 0x7F7F7F on. An explicit --palette, --dither or\n"
    "--supercompress asks for colour reduction and so turns true colour off, unless\n"
    "--true-colour is also given; an explicit --palette turns the custom palette off, unless\n"
    "--custom-palette is also given. An option that still cannot act is named in a warning.\n"
    "Transparent pixels of the source are composed over the background colour: the local\n"
    "background colour when the local background is on (LocalBackgroundUse), else the\n"
    "source's own background colour (mid grey without one).\n";

const char ApplyHelpText[] =
    "usage: vortica apply INPUT OUTPUT [OPTIONS]\n"
    "       vortica apply --sample OUTPUT [OPTIONS]\n"
    "\n"
    "Filters every frame of INPUT with the effect, reduces the colours as the options say and\n"
    "writes OUTPUT: a .gif, an .anm, or .png files NAME_000.png, NAME_001.png, ... (one frame:\n"
    "NAME.png itself; numbered files an earlier output left are removed). The loop count, the\n"
    "frame delays and the comment of the source are kept (PNG frames hold no timing).\n"
    "\n";

const char ApplyExtraHelpText[] = "  --test                 build as the Test button does (a test task)\n";

const char PreviewHelpText[] =
    "usage: vortica preview INPUT OUT.png [--size WxH] [OPTIONS]\n"
    "\n"
    "Writes what the preview area shows: the first frame filtered with the effect, scaled down\n"
    "when it does not fit the area (default 306x273 pixels; at least 1 pixel a side), as one\n"
    ".png file ('-': a PNG on standard output).\n"
    "\n";

const char EffectsHelpText[] =
    "usage: vortica effects\n"
    "\n"
    "Lists the effects: index, name and style number, and for each parameter its setting key,\n"
    "its range and its default. 'vortica keys' lists every setting key.\n";

const char KeysHelpText[] =
    "usage: vortica keys\n"
    "\n"
    "Lists every setting key in the order of the settings file with its kind, its range and its\n"
    "default; these are the keys of --set KEY=VALUE and of a settings file.\n";

const char ConvertHelpText[] =
    "usage: vortica convert INPUT OUTPUT\n"
    "\n"
    "Converts between .gif, .png and .anm. GIF frames are composed onto the logical screen;\n"
    "transparent pixels stay transparent; the loop count, delays and comment are kept (PNG\n"
    "frames hold no timing); a .gif output keeps every colour where its tables can hold\n"
    "them, and only where a frame changes more than 256 colours are the frames reduced to one\n"
    "adaptive palette, with a warning. PNG outputs are named as for apply.\n"
    "  --jobs N               frames on N threads side by side (default: one per processor\n"
    "                         the process may use)\n";

const char SampleHelpText[] =
    "usage: vortica sample OUTPUT [--size WxH] [--frames N]\n"
    "\n"
    "Writes the built-in sample animation (by default 32 frames of 320 x 240) as .gif, .anm\n"
    "or .png.\n";

const char *const VorticaCommands[] = {"apply", "preview", "convert", "sample", "effects", "keys", "version", nullptr};

std::string CommandHelpText(const std::string &command) {
    if (command == "apply")
        return std::string(ApplyHelpText) + EffectOptionsHelpText + ApplyExtraHelpText + ColourDefaultsHelpText;
    if (command == "preview") return std::string(PreviewHelpText) + EffectOptionsHelpText + ColourDefaultsHelpText;
    if (command == "effects") return EffectsHelpText;
    if (command == "keys") return KeysHelpText;
    if (command == "convert") return ConvertHelpText;
    if (command == "sample") return SampleHelpText;
    if (command == "version") return VorticaVersionText;
    return std::string();
}
