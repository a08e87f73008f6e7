// The command line as a user meets it: one table of invocations with their exit codes, the
// first line they print on stderr, the outputs they leave or must not leave, and inputs that
// stay as they were.
#include "tests/apps/vortica_fixture.h"

#include <map>

namespace {

class CommandLineTest : public VorticaTest {
protected:
    // The inputs of the table: every one must come out of every case unchanged.
    void MakeInputs() {
        ASSERT_EQ(Vortica({"sample", Path("in.anm"), "--frames", "3", "--size", "32x24"}), ExitDone);
        if (GifSupported()) {
            MakeGif(Path("in.gif"));
            const std::string gif = FileBytes(Path("in.gif"));
            // Cut inside the image data of the third frame: two frames are complete.
            std::ofstream(Path("cut.gif"), std::ios::binary) << gif.substr(0, gif.rfind(',') + 14);
        }
        std::ofstream(Path("notes.gif"), std::ios::binary) << "shopping list: bread, milk";
        std::ofstream(Path("effect99.ini"), std::ios::binary) << ";settings\r\n[PlugIn]\r\nMainEffect = 99\r\nPatchLevel = 1\r\n";
        std::ofstream(Path("unknown.ini"), std::ios::binary) << "[PlugIn]\r\nMainEfect = 3\r\n";
        std::ofstream(Path("bom.ini"), std::ios::binary) << "\xEF\xBB\xBF[PlugIn]\r\nMainEffect = 3\r\n";
        std::ofstream(Path("damaged.vx1"), std::ios::binary) << "not an effect document\r\nCMBBOX50=3\r\n";
        std::ofstream(Path("effect-1.vx1"), std::ios::binary)
            << ";This is a document created by Vortica #1 Plugin by Orvelle - do not edit.\r\n;Start of document\r\n"
               "CMBBOX50=20\r\n;End of document\r\n";
        if (PngSupported()) {
            ASSERT_EQ(Vortica({"sample", Path("seq.png"), "--frames", "2", "--size", "16x16", "-q"}), ExitDone);
        }
        for (const std::string &name : Files()) inputs[name] = FileBytes(Path(name));
        fs::create_directory(Path("folder"));
    }

    std::map<std::string, std::string> inputs;
};

struct Case {
    std::vector<std::string> args;   // "@name" stands for the path of a file in the test folder
    int exit;
    const char *firstLine;           // a part of stderr's first line; "" for an empty stderr
    std::vector<std::string> present, absent;
    bool needsGif;
};

TEST_F(CommandLineTest, EveryCaseExitsPrintsAndWritesAsItShould) {
    MakeInputs();
    const std::vector<Case> cases = {
        // Both paths are needed: one path is never taken as the output.
        {{"apply", "@in.gif", "--effect", "Swirl"}, 2, "apply wants INPUT OUTPUT: one path given", {}, {}, true},
        {{"preview", "@in.anm"}, 2, "preview wants INPUT OUT.png: one path given", {}, {}, false},
        {{"apply", "--sample", "@s.anm", "--quiet"}, 0, "", {"s.anm"}, {}, false},
        {{"apply", "sample:", "@t.anm", "-q"}, 0, "", {"t.anm"}, {}, false},
        {{"apply", "@in.anm", "@in.anm"}, 2, "the output would replace the input ", {}, {}, false},
        {{"apply", "@in.anm", "@in.anm"}, 2, "in.anm: ", {}, {}, false},
        // Every file an input names is kept from the output, the frames of a sequence too.
        // The refusal names the input file it keeps.
        {{"apply", "@seq_000.png", "@seq.png"}, 2, "the output would replace the input ", {}, {}, false},
        {{"apply", "@seq_000.png", "@seq.png"}, 2, "seq_000.png: ", {}, {}, false},
        {{"apply", "@seq_%03d.png", "@seq.png", "--palette", "3"}, 2, "seq_000.png: ", {}, {}, false},
        {{"convert", "@seq_%03d.png", "@seq_000.png"}, 2, "seq_000.png: ", {}, {}, false},
        {{"convert", "@seq_000.png", "@seq_%03d.png"}, 2, "seq_000.png: ", {}, {}, false},
        // One frame to seq.png would remove the numbered files of the pattern.
        {{"convert", "@seq_001.png", "@seq.png"}, 2, "seq_001.png: ", {}, {"seq.png"}, false},
        {{"convert", "@seq_000.png", "@seq.anm"}, 0, "", {"seq.anm"}, {}, false},
        {{"preview", "@in.anm", "@view.gif"}, 2, "preview writes a .png file", {}, {"view.gif"}, false},
        {{"apply", "-q", "-o", "@o.anm", "--", "@in.anm"}, 0, "", {"o.anm"}, {}, false},
        {{"apply", "@in.anm", "@x.anm", "-x"}, 2, "unknown option for apply: -x", {}, {"x.anm"}, false},
        {{"convert", "@in.anm", "@out.txt"}, 2, "the output must end in .gif, .png or .anm", {}, {"out.txt"}, false},
        {{"effects", "extra"}, 2, "effects takes no arguments", {}, {}, false},
        // The sample's size names the limit it passed.
        {{"sample", "@big.anm", "--size", "8x8"}, 2, "--size of the sample takes at least 16x16: 8x8", {}, {"big.anm"}, false},
        {{"sample", "@big.anm", "--size", "16384x8192"}, 2, "--size of the sample takes at most 64 megapixels (67108864 pixels) in all: 16384x8192", {}, {"big.anm"}, false},
        // --format names the kind of '-': a named output of another kind is written as named.
        {{"convert", "@in.anm", "@f.gif", "--format", "png", "-q"}, 0, "warning: --format png is the kind of '-' only; ", {"f.gif"}, {}, true},
        {{"convert", "@in.anm", "@g.gif", "--format", "gif", "-q"}, 0, "the frames are reduced to one palette", {"g.gif"}, {}, true},
        // Every option value against the key's range.
        {{"apply", "@in.anm", "@x.anm", "--set", "MainEffect=99"}, 2, "MainEffect takes a whole number in 0..19: 99", {}, {"x.anm"}, false},
        {{"apply", "@in.anm", "@x.anm", "--set", "MainEffect=20"}, 2, "MainEffect takes a whole number in 0..19", {}, {"x.anm"}, false},
        {{"preview", "@in.anm", "@x.png", "--set", "MainEffect=-1"}, 2, "MainEffect takes a whole number in 0..19", {}, {"x.png"}, false},
        {{"apply", "@in.anm", "@x.anm", "--set", "Style015Angle=2147483648"}, 2, "Style015Angle takes a whole number in 0..2880", {}, {"x.anm"}, false},
        {{"apply", "@in.anm", "@x.anm", "--set", "Style015Angle=99999999999"}, 2, "Style015Angle takes a whole number in 0..2880", {}, {"x.anm"}, false},
        {{"apply", "@in.anm", "@x.anm", "--set", "Style015Angle=3000"}, 2, "Style015Angle takes a whole number in 0..2880", {}, {"x.anm"}, false},
        {{"apply", "@in.anm", "@x.anm", "--set", "MainPalette=42"}, 2, "MainPalette takes a whole number in 0..9: 42", {}, {"x.anm"}, false},
        {{"apply", "@in.anm", "@x.anm", "--set", "MainDither=2"}, 2, "MainDither takes a whole number in 0..1", {}, {"x.anm"}, false},
        {{"apply", "@in.anm", "@x.anm", "--set", "NoSuchKey=1"}, 2, "no setting is called NoSuchKey", {}, {"x.anm"}, false},
        {{"apply", "@in.anm", "@x.anm", "--palette", "10"}, 2, "--palette (MainPalette) takes 0..9", {}, {"x.anm"}, false},
        {{"apply", "@in.anm", "@x.anm", "--palette", "foo"}, 2, "--palette (MainPalette) takes 0..9", {}, {"x.anm"}, false},
        {{"apply", "@in.anm", "@x.anm", "--palette", "5x"}, 2, "--palette (MainPalette) takes 0..9", {}, {"x.anm"}, false},
        {{"apply", "@in.anm", "@x.anm", "--background", "red"}, 2, "--background (LocalBackgroundColor) takes 0xRRGGBB", {}, {"x.anm"}, false},
        {{"apply", "@in.anm", "@x.anm", "--effect", "No Such Effect"}, 2, "no effect is called \"No Such Effect\"", {}, {"x.anm"}, false},
        {{"apply", "@in.anm", "@x.anm", "--format", "bmp"}, 2, "--format takes gif, png or anm", {}, {"x.anm"}, false},
        {{"apply", "@in.anm", "@x.gif", "--true-colour"}, 2, "a .gif output cannot hold true-colour frames", {}, {"x.gif"}, true},
        // --delay: hundredths of a second in a GIF's 16-bit field, for the commands that write frames.
        {{"convert", "@in.anm", "@x.gif", "--delay", "65536"}, 2, "--delay takes hundredths of a second, 0..65535: 65536", {}, {"x.gif"}, true},
        {{"convert", "@in.anm", "@x.anm", "--delay", "-1"}, 2, "--delay takes hundredths of a second, 0..65535: -1", {}, {"x.anm"}, false},
        {{"apply", "@in.anm", "@x.anm", "--delay", "1.5"}, 2, "--delay takes hundredths of a second, 0..65535: 1.5", {}, {"x.anm"}, false},
        {{"apply", "@in.anm", "@x.anm", "--delay=10x100"}, 2, "--delay takes hundredths of a second, 0..65535: 10x100", {}, {"x.anm"}, false},
        {{"apply", "@in.anm", "@x.anm", "--delay", ""}, 2, "--delay takes hundredths of a second", {}, {"x.anm"}, false},
        {{"apply", "@in.anm", "@x.anm", "--delay"}, 2, "--delay needs a value", {}, {"x.anm"}, false},
        {{"sample", "@x.anm", "--delay", "5"}, 2, "unknown option for sample: --delay", {}, {"x.anm"}, false},
        {{"preview", "@in.anm", "@x.png", "--delay", "5"}, 2, "unknown option for preview: --delay", {}, {"x.png"}, false},
        // Files are not command lines: their values are read as the plug-in reads them.
        {{"apply", "@in.anm", "@e.anm", "--settings", "@effect99.ini"}, 0, "warning: ", {"e.anm"}, {}, false},
        {{"apply", "@in.anm", "@u.anm", "--settings", "@unknown.ini"}, 0, "line 2: no setting is called \"MainEfect\"", {"u.anm"}, {}, false},
        // A byte-order mark, as some editors write one, is no part of the first line.
        {{"apply", "@in.anm", "@b.anm", "--settings", "@bom.ini", "-q"}, 0, "", {"b.anm"}, {}, false},
        {{"apply", "@in.anm", "@d.anm", "--document", "@effect-1.vx1"}, 0, "MainEffect -1 is outside 0..19; the default effect (Raster) is used", {"d.anm"}, {}, false},
        {{"apply", "@in.anm", "@x.anm", "--document", "@damaged.vx1"}, 1, "damaged.vx1: damaged effect document (line 1)", {}, {"x.anm"}, false},
        {{"apply", "@in.anm", "@x.anm", "--settings", "@missing.ini"}, 1, "missing.ini: cannot be opened", {}, {"x.anm"}, false},
        {{"apply", "@in.anm", "@x.anm", "--settings", "@folder"}, 1, "folder: cannot be opened", {}, {"x.anm"}, false},
        {{"apply", "@in.anm", "@x.anm", "--document", "@folder"}, 1, "folder: cannot be opened", {}, {"x.anm"}, false},
        {{"preview", "@in.anm", "@x.png", "--settings", "@folder"}, 1, "folder: cannot be opened", {}, {"x.png"}, false},
        // Inputs that cannot be used, in the program's own words.
        {{"apply", "@notes.gif", "@x.anm"}, 1, "notes.gif: not a GIF, PNG or .anm file", {}, {"x.anm"}, false},
        {{"apply", "@missing.gif", "@x.anm"}, 1, "missing.gif: No such file or directory", {}, {"x.anm"}, false},
        {{"convert", "@cut.gif", "@cut.anm"}, 0, "warning: ", {"cut.anm"}, {}, true},
        // The smallest preview is one pixel a side, whatever the scale rounds to.
        {{"preview", "@in.anm", "@tiny.png", "--size", "1x1"}, 0, "", {"tiny.png"}, {}, false},
        {{"preview", "@in.anm", "@thin.png", "--size", "1x24"}, 0, "", {"thin.png"}, {}, false},
        // Options that cannot act say so.
        {{"apply", "@in.anm", "@c.anm", "--supercompress", "--palette", "3"}, 0, "supercompression needs the custom palette", {"c.anm"}, {}, false},
        {{"apply", "@in.anm", "@c2.anm", "--dither", "--true-colour"}, 0, "true colour is on (--true-colour)", {"c2.anm"}, {}, false},
        {{"apply", "@in.anm", "@c3.anm", "--palette", "3", "--custom-palette"}, 0, "--custom-palette replaces the palette of --palette 3", {"c3.anm"}, {}, false},
        {{"apply", "@in.anm", "@c4.anm", "--palette", "Match original", "-q"}, 0, "has no palette of its own", {"c4.anm"}, {}, false},
        {{"apply", "@in.anm", "@c5.anm", "--palette", "3", "--dither", "-q"}, 0, "", {"c5.anm"}, {}, false},
        // Conventions.
        {{"version"}, 0, "", {}, {}, false},
        {{"apply", "--version"}, 0, "", {}, {}, false},
        {{"keys"}, 0, "", {}, {}, false},
    };
    for (const Case &c : cases) {
        std::string shown;
        const std::vector<std::string> args = CaseArguments(c.args, &shown);
        SCOPED_TRACE(shown);
        if (c.needsGif && !GifSupported()) continue;
        const Outcome outcome = Captured(args);
        EXPECT_EQ(outcome.exit, c.exit);
        if (*c.firstLine) {
            EXPECT_NE(outcome.FirstLine().find(c.firstLine), std::string::npos) << outcome.errors;
        } else {
            EXPECT_EQ(outcome.errors, "");
        }
        if (c.exit == ExitUsage) {
            EXPECT_NE(outcome.errors.find("Run 'vortica " + c.args[0] + " --help'"), std::string::npos) << outcome.errors;
        }
        for (const std::string &name : c.present) EXPECT_TRUE(fs::exists(Path(name))) << name;
        for (const std::string &name : c.absent) EXPECT_FALSE(fs::exists(Path(name))) << name;
        for (const auto &input : inputs) EXPECT_EQ(FileBytes(Path(input.first)), input.second) << input.first << " was changed";
    }
    // The settings file's MainEffect 99 and the document's -1 became the default effect.
    ASSERT_EQ(Vortica({"apply", Path("in.anm"), Path("default.anm"), "-q"}), ExitDone);
    EXPECT_EQ(FileBytes(Path("e.anm")), FileBytes(Path("default.anm")));
    EXPECT_EQ(FileBytes(Path("d.anm")), FileBytes(Path("default.anm")));
}

}  // namespace
