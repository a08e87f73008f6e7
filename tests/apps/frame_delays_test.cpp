// --delay of convert and apply: every frame's delay in the outputs that hold delays, a warning
// where it cannot act, and a warning for a GIF whose frames came from PNG files without it.
#include "tests/apps/vortica_fixture.h"

namespace {

struct DelayCase {
    std::vector<std::string> args;  // "@name" stands for the path of a file in the test folder
    const char *output;             // the file whose delays are read; "" for none
    std::vector<uint32_t> delays;
    const char *firstLine;          // a part of stderr's first line; "" for an empty stderr
    bool needsGif;
};

TEST_F(VorticaTest, DelayOptionSetsEveryFrameAndSaysWhereItCannot) {
    if (!PngSupported()) GTEST_SKIP() << "this build has no PNG files";
    ASSERT_EQ(Vortica({"sample", Path("in.anm"), "--frames", "3", "--size", "16x16"}), ExitDone);
    ASSERT_EQ(Vortica({"sample", Path("seq.png"), "--frames", "2", "--size", "16x16", "-q"}), ExitDone);
    if (GifSupported()) MakeGif(Path("in.gif"));
    const char *fromPng = "seq_000.png: PNG frames hold no delays";
    const std::vector<DelayCase> cases = {
        {{"convert", "@in.gif", "@c.gif", "--delay", "7"}, "c.gif", {7, 7, 7}, "", true},
        {{"convert", "@in.gif", "@c.anm", "--delay=0"}, "c.anm", {0, 0, 0}, "", true},
        {{"convert", "@in.anm", "@big.gif", "--delay", "65535"}, "big.gif", {65535, 65535, 65535}, "", true},
        // The last --delay counts, as the other options.
        {{"convert", "@in.gif", "@twice.gif", "--delay", "3", "--delay", "9"}, "twice.gif", {9, 9, 9}, "", true},
        {{"apply", "@in.gif", "@a.gif", "-q", "--delay", "25"}, "a.gif", {25, 25, 25}, "", true},
        // An .anm output is written while the build runs: the delays reach it all the same.
        {{"apply", "@in.gif", "@a.anm", "-q", "--delay", "12"}, "a.anm", {12, 12, 12}, "", true},
        {{"apply", "@in.anm", "@b.anm", "-q", "--delay", "40"}, "b.anm", {40, 40, 40}, "", false},
        // PNG frames hold no delays: a GIF of them is told so, unless --delay sets them.
        {{"convert", "@seq_000.png", "@s.gif"}, "s.gif", {0, 0}, fromPng, true},
        {{"apply", "@seq_%03d.png", "@s2.gif", "-q"}, "s2.gif", {0, 0}, "seq_%03d.png: PNG frames hold no delays", true},
        {{"convert", "@seq_%03d.png", "@s3.gif", "--delay", "4"}, "s3.gif", {4, 4}, "", true},
        {{"apply", "@seq_000.png", "@s4.gif", "-q", "--delay", "4"}, "s4.gif", {4, 4}, "", true},
        {{"convert", "@seq_000.png", "@s.anm", "--delay", "6"}, "s.anm", {6, 6}, "", false},
        // A PNG output holds none: --delay is named as having no effect, once.
        {{"convert", "@in.anm", "@p.png", "-q", "--delay", "5"}, "", {}, "--delay has no effect", false},
        {{"apply", "@in.anm", "@b.png", "-q", "--delay", "5"}, "", {}, "--delay has no effect", false},
    };
    for (const DelayCase &c : cases) {
        std::string shown;
        const std::vector<std::string> args = CaseArguments(c.args, &shown);
        SCOPED_TRACE(shown);
        if (c.needsGif && !GifSupported()) continue;
        const Outcome outcome = Captured(args);
        EXPECT_EQ(outcome.exit, ExitDone) << outcome.errors;
        if (*c.firstLine) {
            EXPECT_NE(outcome.FirstLine().find(c.firstLine), std::string::npos) << outcome.errors;
            EXPECT_EQ(outcome.errors.find('\n'), outcome.errors.size() - 1) << "one line: " << outcome.errors;
        } else {
            EXPECT_EQ(outcome.errors, "");
        }
        if (!*c.output) continue;
        FrameList list{nullptr, 0};
        AnimationFileInfo info;
        ASSERT_TRUE(Load(Path(c.output), &list, &info));
        EXPECT_EQ(Delays(list), c.delays);
        FreeFrameList(&list);
    }
}

}  // namespace
