// Writes the help document of the Windows module, "VTXPLug1.HTML": one self-contained page
// whose effect sections take every parameter's label, range and default from the effect
// declarations, so the page cannot drift from the panes, the settings file and the documents.
//   make_help_document --names NAMES.txt      the effect names in list order, one a line
//   make_help_document OUT.html PICTURES      the page; PICTURES holds before.png (frame 0 of
//                                             the built-in sample) and effect_NN.png (frame 0
//                                             after effect NN of the list), embedded as data
//   make_help_document OUT.html PICTURES WINDOW.png   the same with a picture of the window
// A missing picture is left out of the page with a warning; the page is still written.
#include <cstdio>
#include <cstring>
#include <string>

#include "effects/effect_framework.h"
#include "effects/effect_table.h"
#include "vortica_version.h"

namespace {

// What each effect does, in the user's words. Every entry of the effect table needs one.
struct EffectText {
    // The key that EffectDescription looks for; it has to match the name in the effect table
    // exactly, including capitals and spaces.
    const char *name;
    // Plain text, not HTML: main passes it through Escaped, so a tag written here would show up
    // literally on the page.
    const char *text;
};
// The order of the entries does not matter, because they are found by name and the page follows
// the order of EffectTable. Renaming an effect there means renaming it here too, or main stops
// with an error.
const EffectText kEffectTexts[] = {
    {"Bump", "Gives the picture a slight relief, as if it were lit from one side, keeping its colours."},
    {"Emboss", "Turns the picture into a relief: its edges and slopes stand out in strong colours."},
    {"Explode", "Pushes the picture outwards from a centre point, as if it burst towards the viewer."},
    {"Gaussian Blur", "Softens the picture evenly; a larger radius blurs further."},
    {"Glass Block", "Shows the picture through a wall of square glass blocks of the chosen size."},
    {"HSB and Channels", "Changes hue, saturation and brightness, exchanges colour channels or inverts the colours."},
    {"Implode", "Pulls the picture inwards towards a centre point."},
    {"Lens Flare", "Adds the bright rings and spots of a camera lens facing the sun, at the chosen point."},
    {"Motion Blur", "Smears the picture along one direction, as a fast pan of the camera would."},
    {"Neon", "Keeps only the edges of the picture and makes them glow on black."},
    {"Normalize", "Stretches the contrast so that the colours use the whole range, frame by frame or over the whole animation."},
    {"Obscure", "Breaks the picture into coarse blocks of one colour each."},
    {"Oil Painting", "Repaints the picture in broad strokes of its commonest colours."},
    {"Radial Blur", "Spins the picture around its centre so that it blurs in circles."},
    {"Raster", "Reworks the picture through a raster of the chosen density and dot size. The default effect."},
    {"Ripple", "Throws a stone into the picture: rings of waves spread from the chosen point."},
    {"Solarize", "Inverts the brightest parts of the picture, as an over-exposed photographic print."},
    {"Swirl", "Twists the picture around its centre; the angle sets how far and which way."},
    {"Water Drops", "Lets drops of water fall on the picture, each bending what lies beneath it."},
    {"Zoom Blur", "Blurs the picture away from its centre, as a fast zoom of the camera would."},
};

// Searches the list from the start with an exact comparison. A null result means that the effect
// has no entry; main treats that as fatal, unlike a missing picture.
const char *EffectDescription(const char *name) {
    for (const EffectText &entry : kEffectTexts)
        if (std::strcmp(entry.name, name) == 0) return entry.text;
    return nullptr;
}

// Replaces one character at a time, so the '&' of an entity it has just written is never escaped
// again. The double quote is covered because the result also goes into alt="..." attributes; the
// single quote is left alone, so attributes must use double quotes.
std::string Escaped(const char *text) {
    std::string out;
    for (const char *c = text; *c; ++c) {
        switch (*c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += *c;
        }
    }
    return out;
}

// A label as the pane shows it: the '&' that marks the keyboard letter is not shown.
std::string Label(const char *text) {
    // Of a doubled "&&" the first is kept, because another '&' follows it, and the second is
    // dropped: "&Size:" gives "Size" and "A && B" gives "A & B". Colons at the end go too, as the
    // label becomes a table cell.
    std::string plain;
    for (const char *c = text; *c; ++c)
        if (*c != '&' || c[1] == '&') plain += *c;
    while (!plain.empty() && plain.back() == ':') plain.pop_back();
    // Escaping comes last. Done earlier, it would turn '&' into "&amp;" and the loop above would
    // then remove the '&' of the entity.
    return Escaped(plain.c_str());
}

// Reads the whole file in binary mode, replacing what bytes held. An empty file counts as a
// failure, because it cannot be a picture. After a false result bytes may hold part of the file
// and must not be used.
bool ReadFile(const std::string &path, std::string *bytes) {
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    char buffer[65536];
    size_t got;
    bytes->clear();
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes->append(buffer, got);
    // fread returns 0 both at the end of the file and on an error; ferror tells them apart and has
    // to be asked before the file is closed.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    return !failed && !bytes->empty();
}

// Turns each three bytes into four digits of six bits: "Man" is 0x4D616E, which splits into 19,
// 22, 5 and 46 and gives "TWFu". The output has no line breaks, so it can stand inside an
// attribute or a CSS url().
std::string Base64(const std::string &bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    // Written as i + 2 < size, not i < size - 2, because the unsigned subtraction would wrap for
    // inputs shorter than two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        // The casts to uint8_t matter: where char is signed, a byte of 0x80 or more would be
        // negative and its sign bits would spill over the other two bytes.
        const uint32_t v = (uint8_t)bytes[i] << 16 | (uint8_t)bytes[i + 1] << 8 | (uint8_t)bytes[i + 2];
        // No mask is needed here, since v has at most 24 bits and the shift leaves six.
        out += digits[v >> 18];
        out += digits[(v >> 12) & 63];
        out += digits[(v >> 6) & 63];
        out += digits[v & 63];
    }
    // One or two bytes are left over. The absent ones count as zero bits and '=' fills the group
    // up to four characters: "Ma" gives "TWE=" and "M" gives "TQ==".
    if (i < bytes.size()) {
        const bool two = i + 1 < bytes.size();
        const uint32_t v = (uint8_t)bytes[i] << 16 | (two ? (uint8_t)bytes[i + 1] << 8 : 0);
        out += digits[v >> 18];
        out += digits[(v >> 12) & 63];
        out += two ? digits[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// The picture as a data address, or "" (with a warning) when it could not be made.
std::string DataAddress(const std::string &path, int *missing) {
    std::string bytes;
    if (!ReadFile(path, &bytes)) {
        std::fprintf(stderr, "make_help_document: no picture %s; the page goes without it\n", path.c_str());
        // One counter is passed through all the picture functions; main reports its total at the
        // end. The empty string returned below is how the callers learn that they must write a
        // substitute.
        ++*missing;
        return "";
    }
    return "data:image/png;base64," + Base64(bytes);
}

// An <img> holding the picture itself, or a note when it could not be made.
std::string Picture(const std::string &path, const char *caption, int *missing) {
    const std::string address = DataAddress(path, missing);
    // The address goes in unescaped, because base64 digits and the fixed prefix hold no character
    // that is special in HTML. The caption is escaped for both of its uses.
    const std::string shown = address.empty() ? "<div class=\"none\">(no picture)</div>"
                                              : "<img width=\"320\" alt=\"" + Escaped(caption) + "\" src=\"" + address + "\">";
    return "<figure>" + shown + "<figcaption>" + Escaped(caption) + "</figcaption></figure>";
}

// The before picture appears beside every effect's; the page holds it once, as a style.
std::string BeforeStyle(const std::string &path, int *missing) {
    const std::string address = DataAddress(path, missing);
    // Without the picture the rule still sets the same size and a grey ground, so the before boxes
    // keep their place beside the after pictures.
    if (address.empty()) return ".before { width: 320px; height: 240px; background: #e0e0e0; }\n";
    return ".before { width: 320px; height: 240px; background: url(\"" + address + "\"); }\n";
}

// The div is empty on purpose: its picture comes from the .before rule that BeforeStyle writes, so
// the class name here and the selector there must stay the same.
const char kBeforeFigure[] = "<figure><div class=\"before\"></div><figcaption>Before</figcaption></figure>";

std::string Anchor(const char *name) {
    std::string id = "effect-";
    // Spaces become hyphens, and setting bit 0x20 makes capital letters small while digits and
    // hyphens stay as they are: "Gaussian Blur" gives "effect-gaussian-blur". The links in the nav
    // bar and the headings both call this function, so they agree.
    for (const char *c = name; *c; ++c) id += (*c == ' ') ? '-' : static_cast<char>(*c | 0x20);
    return id;
}

// Builds one table row of five cells: label, control, range, default and key. Each of the three
// branches adds the middle three cells and closes the last of them, so a new kind of control must
// do the same or the columns shift against the header that main writes.
std::string ParamRow(const EffectEntry &entry, const EffectParam &param) {
    char key[64];
    // Style number 15 with the name Angle gives "Style015Angle"; the number is padded to three
    // digits.
    std::snprintf(key, sizeof key, "Style%03u%s", entry.styleNumber, param.name);
    std::string row = "<tr><td>" + Label(param.label) + "</td><td>";
    if (param.kind == ParamScrollBar) {
        int32_t minimum = 0, maximum = 100, fallback = 0;
        ParseScrollTemplate(param.templateText, &minimum, &maximum, &fallback);
        // The default is taken from the variable bound to the parameter, not from the fallback in
        // the template. That works because nothing in this program changes those variables before
        // the rows are written.
        const int32_t position = EffectParamValue(&param, *param.variable);
        const int32_t offset = param.displayOffset;
        // With a range of 0 to 100, an offset of 1 and a position of 50, the cells read "1 to 101
        // (in the file 0 to 100)" and "51 (in the file 50)". With an offset of 0 the remarks in
        // brackets are left out.
        row += "slider</td><td>" + std::to_string(minimum + offset) + " to " + std::to_string(maximum + offset);
        // The pane shows the position moved by the offset; the file keeps the position.
        if (offset) row += " (in the file " + std::to_string(minimum) + " to " + std::to_string(maximum) + ")";
        row += "</td><td>" + std::to_string(position + offset);
        if (offset) row += " (in the file " + std::to_string(position) + ")";
        row += "</td>";
    } else if (param.kind == ParamCheckBox) {
        // Any value other than zero counts as on.
        row += "check box</td><td>off or on</td><td>" + std::string(EffectParamValue(&param, *param.variable) ? "on" : "off") +
               "</td>";
    } else {
        // A list: its entries in order; the default is the one the bound variable selects.
        const int32_t selected = EffectParamValue(&param, *param.variable);
        // "none" stays when the variable selects no entry, for example when it is negative or past
        // the end of the list.
        std::string items, chosen = "none";
        int32_t index = 0;
        const std::string text = param.templateText ? param.templateText : "";
        size_t start = 0;
        // Splits the template at semicolons. The last piece has none after it, so end is set to
        // the length and the next start lies beyond it, which ends the loop. An empty template
        // goes round once and adds nothing.
        while (start <= text.size()) {
            size_t end = text.find(';', start);
            if (end == std::string::npos) end = text.size();
            // Empty pieces are passed over and do not advance index, so "Red;;Blue" has Red as 0
            // and Blue as 1.
            if (end > start) {
                const std::string item = Escaped(text.substr(start, end - start).c_str());
                items += (items.empty() ? "" : ", ") + item;
                if (index == selected) chosen = item;
                ++index;
            }
            start = end + 1;
        }
        row += "list</td><td>" + items + "</td><td>" + chosen + "</td>";
    }
    return row + "<td><code>" + key + "</code></td></tr>\n";
}

// Stops inside the open style element, because the .before rule is made at run time and main adds
// it before kBodyStart closes the element.
const char kHead[] = R"(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8">
<title>Vortica #1 Plugin - Help</title>
<style>
body { font-family: Verdana, Tahoma, sans-serif; font-size: 14px; max-width: 62em; margin: 1em auto; padding: 0 1em; color: #202020; }
h1 { font-family: "Times New Roman", serif; font-size: 2.2em; }
h2 { border-bottom: 1px solid #9090a0; margin-top: 2em; }
table { border-collapse: collapse; margin: 0.5em 0; }
td, th { border: 1px solid #c0c0c8; padding: 3px 8px; text-align: left; vertical-align: top; }
th { background: #e8e8f0; }
figure { display: inline-block; vertical-align: top; margin: 0 1em 0.5em 0; }
figure img { display: block; }
figcaption { font-size: 0.85em; color: #505060; }
.none { width: 320px; height: 240px; background: #e0e0e0; text-align: center; line-height: 240px; }
nav a { margin-right: 0.6em; white-space: nowrap; }
)";
const char kBodyStart[] = "</style></head>\n<body>\n";

// Finished HTML that goes into the page without escaping, so special characters must be written as
// entities here. The number of effects is spelled out in the text and does not follow EffectTable.
// The heading with the id WINDOW also marks the spot where main puts the picture of the window.
const char kPreface[] = R"(<h1 id="PREFACE">Vortica #1 Plugin</h1>
<p>Vortica #1 filters every frame of an animation with one of twenty effects and hands the
result back to your animation program as a new animation. You choose the source animation,
the effect and its settings while a preview shows the effect on the first frame, then pick
how the colours are reduced. <b>Build</b> makes the new animation and closes the window;
<b>Test</b> makes it and keeps the window open so you can try again.</p>
<p>Start the plug-in from your animation program's plug-in menu. Its window opens over the
program; everything you set there is remembered for the next time.</p>

<h2 id="WINDOW">The window</h2>
<ul>
<li><b>Preview</b> (left): the selected effect on the first frame of the source animation,
scaled down when it is larger than the area. Without a source it tells you to click
<b>Select...</b>.</li>
<li><b>Current animation</b>: the size and the file of the source animation.</li>
<li><b>Effect</b>: the list of the twenty effects. Below the options, the pane of the selected
effect holds its sliders, check boxes and lists; every change shows in the preview at once
(check boxes after a short pause).</li>
<li><b>Build</b>, <b>Cancel</b>, <b>Help</b> (this page), <b>Test</b>, <b>Select...</b> (ask your
animation program for the source animation), <b>Open/Save</b> (effect documents, below) and
<b>About</b>.</li>
<li>The turning mark in the lower right corner shows that the plug-in is ready.</li>
</ul>
<p>Everything works from the keyboard too: <b>Tab</b> goes down each column, from the effect's
pane to the options and lists, then to the buttons; the arrow keys, <b>Page Up</b>,
<b>Page Down</b>, <b>Home</b> and <b>End</b> move a slider that has the focus, and the arrow
keys or a letter choose in a closed list. <b>Return</b> presses the button with the focus, or
<b>Build</b> when no button has it.</p>

<h2 id="COLOURS">Colour options</h2>
<ul>
<li><b>True color</b>: the frames stay in full 24-bit colour, when your animation program
accepts that. Otherwise each frame is reduced to one palette of at most 256 colours shared by
all frames.</li>
<li><b>Custom palette</b>: the palette is computed from the colours of all frames, the best
choice for most animations. When it is off, the <b>Palette</b> list chooses a fixed palette:
black and white, the sixteen Windows colours, orthogonal palettes of 32 to 256 colours, the
216 safe colours, 256 colours with grays or 256 gray levels; for a source with a palette of its
own, "Match original" keeps that one.</li>
<li><b>Dither</b>: mixes neighbouring palette colours to stand in for missing ones, smoother
gradients at the cost of a larger file.</li>
<li><b>Supercompress</b>: pixels that did not change from one frame to the next become
transparent, so the animation file gets much smaller. It needs <b>Custom palette</b>: a fixed
palette leaves no colour free for the transparent pixels, and the window says so below the
<b>Background</b> button.</li>
<li><b>Add comment</b>: the animation gets a comment naming the effect and its settings.</li>
<li><b>Local background</b>: effects that uncover parts of the frame (Swirl, Explode, Ripple and
others) fill them with the colour of the <b>Background</b> button; click the button to choose
it. When the box is off they use the animation's own background, or middle grey.</li>
</ul>
)";

// The literal is closed and reopened around VORTICA_VERSION, and the compiler joins the pieces
// into one string. The table of settings that only the file changes is typed by hand, defaults
// included, so a change to those settings has to be repeated here.
const char kRest[] = R"(
<h2 id="DOCUMENTS">Effect documents</h2>
<p>An effect document (a file ending in .VX1) keeps everything the window shows: the settings of
all twenty effects, the selected effect, the colour options, the background colour and the
source animation's file. <b>Open/Save</b> opens a menu:</p>
<ul>
<li><b>Open</b> loads a document; the window shows its effect and settings at once (the source
animation it names is shown but not opened: click <b>Select...</b> for that).</li>
<li><b>Save</b> writes the current document again; a new, untitled document asks for a name
first.</li>
<li><b>Save as...</b> writes the document under a new name.</li>
</ul>
<p>Documents are small text files. The command-line program <code>vortica</code> reads them too
(<code>vortica apply in.gif out.gif --document look.vx1</code>) and gives the same animation as
<b>Build</b>.</p>

<h2 id="SETTINGS">Settings</h2>
<p>The plug-in keeps its settings in the file <code>vtxplug1.ini</code>, in the folder
<code>Orvelle</code> of your application-data folder (<code>%APPDATA%\Orvelle</code>). It is
read when the window opens and written when it closes; each line is <code>Key = value</code>.
Besides the window's choices and every effect parameter (keys such as
<code>Style015Angle</code> in the tables above) it holds a few settings that only the file
changes:</p>
<table>
<tr><th>key</th><th>default</th><th>what it does</th></tr>
<tr><td><code>ReloadPreviousSession</code></td><td>1</td><td>1: the source animation of the last use is opened again when the window opens.</td></tr>
<tr><td><code>SampleWindowKeyLine</code></td><td>0</td><td>1: a thin light-grey line surrounds the preview picture.</td></tr>
<tr><td><code>UpdateDelay</code></td><td>1000</td><td>milliseconds the preview waits after a check box changes.</td></tr>
</table>
<p>Hold down <b>Shift</b> while the window opens to start a new untitled document in your
documents folder and keep the settings of this session instead of reading the file.</p>

<h2 id="ABOUT">About Vortica #1</h2>
<p>Vortica #1 Plugin, version 16.0a (revision 1), by Orvelle. The <b>About</b> button of the
window shows the version; its <b>Web page</b> button opens Orvelle's web page in your browser,
where you find news, more effects and help.</p>
<p class="release">This page belongs to release )" VORTICA_VERSION R"( of VTXPLug1.dll.</p>
</body></html>
)";

}  // namespace

int main(int argc, char **argv) {
    // This test has to come first, because a call for the page without a window picture has three
    // arguments as well.
    if (argc == 3 && std::strcmp(argv[1], "--names") == 0) {
        FILE *names = std::fopen(argv[2], "wb");
        if (!names) return 1;
        // The names come out in table order, so the line counted from 0 is the NN of the matching
        // effect_NN.png.
        for (const EffectEntry *entry : EffectTable) std::fprintf(names, "%s\n", entry->name);
        return std::fclose(names) == 0 ? 0 : 1;
    }
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s --names NAMES.txt | %s OUT.html PICTURES [WINDOW.png]\n", argv[0], argv[0]);
        return 2;
    }
    const std::string pictures = argv[2];
    int missing = 0;
    // The order is fixed: the style rule has to land between the open style element of kHead and
    // the closing tag in kBodyStart.
    std::string page = kHead + BeforeStyle(pictures + "/before.png", &missing) + kBodyStart;
    std::string preface = kPreface;
    if (argc == 4) {
        // Must equal the heading line in kPreface character for character, newline included,
        // because the place for the picture is found by searching for it.
        const char windowHeading[] = "<h2 id=\"WINDOW\">The window</h2>\n";
        // sizeof counts the terminating zero, hence the - 1; at then points just behind the
        // heading, at the start of the list below it.
        const size_t at = preface.find(windowHeading) + sizeof windowHeading - 1;
        const std::string address = DataAddress(argv[3], &missing);
        if (!address.empty())
            preface.insert(at, "<p><img style=\"max-width: 100%\" alt=\"The window\" src=\"" + address + "\"></p>\n");
    }
    page += preface;
    page += "\n<h2 id=\"EFFECTS\">The effects</h2>\n<p>Before: the first frame of the built-in sample "
            "animation; after: the same frame through the effect with its default settings.</p>\n<nav>";
    for (const EffectEntry *entry : EffectTable)
        page += "<a href=\"#" + Anchor(entry->name) + "\">" + Escaped(entry->name) + "</a> ";
    page += "</nav>\n";
    // Goes by index, not by a range loop as the nav bar does, because the picture's file name
    // needs the number.
    for (int index = 0; index < EffectCount; ++index) {
        const EffectEntry &entry = *EffectTable[index];
        const char *text = EffectDescription(entry.name);
        // Ends the run before the output file is opened, so a page from an earlier run is left as
        // it was.
        if (!text) {
            std::fprintf(stderr, "make_help_document: the effect \"%s\" has no description\n", entry.name);
            return 1;
        }
        page += "<h3 id=\"" + Anchor(entry.name) + "\">" + Escaped(entry.name) + "</h3>\n<p>" + Escaped(text) + "</p>\n";
        char file[32];
        // Counts from 0 with two digits, so the first effect uses "/effect_00.png". The leading
        // slash joins it to the folder name, and 32 characters are enough for any int.
        std::snprintf(file, sizeof file, "/effect_%02d.png", index);
        page += kBeforeFigure + Picture(pictures + file, (std::string("After: ") + entry.name).c_str(), &missing) + "\n";
        if (entry.paramCount == 0) {
            page += "<p>This effect has no settings.</p>\n";
            continue;
        }
        // The header names the five columns in the order in which ParamRow writes its cells.
        page += "<table><tr><th>setting</th><th>control</th><th>range</th><th>default</th><th>key in the settings "
                "file</th></tr>\n";
        for (int32_t p = 0; p < entry.paramCount; ++p) page += ParamRow(entry, entry.params[p]);
        page += "</table>\n";
    }
    page += kRest;
    // Opened only now that the page is complete, since opening it empties an existing file.
    FILE *out = std::fopen(argv[1], "wb");
    if (!out) {
        std::fprintf(stderr, "make_help_document: cannot write %s\n", argv[1]);
        return 1;
    }
    const bool written = std::fwrite(page.data(), 1, page.size(), out) == page.size();
    // fclose stands first so that the file is closed even after a short write; it also flushes the
    // buffer, so its failure means that the page is incomplete.
    if (std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "make_help_document: cannot write %s\n", argv[1]);
        return 1;
    }
    // Missing pictures are only counted and reported; the exit status stays 0.
    if (missing) std::fprintf(stderr, "make_help_document: %d picture(s) missing\n", missing);
    return 0;
}
