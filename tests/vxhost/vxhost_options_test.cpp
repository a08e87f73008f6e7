// The command line of vxhost: what each option sets, and the lines it refuses.
#include "apps/vxhost/vxhost_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds argument lists to ParseVxhostOptions and checks the fields it fills, the window choice
// that follows from them, or the error text. Parse puts a program name in front, so the lists in
// the tests hold just what a user would type. The pointers in argv borrow from args, which must
// not change once they are taken. Each case starts from fresh options and an empty error, so no
// result carries over to the next.
int32_t Parse(std::vector<std::string> args, VxhostOptions *options, std::string *error) {
    args.insert(args.begin(), "vxhost");
    std::vector<const char *> argv;
    for (const std::string &a : args) argv.push_back(a.c_str());
    return ParseVxhostOptions((int)argv.size(), argv.data(), options, error);
}

TEST(VxhostOptions, ValuesReachTheirFields) {
    VxhostOptions o;
    std::string error;
    // The values also cover notation: 0x2 is read as hexadecimal, and 640x480 is split at the x
    // into width and height.
    ASSERT_TRUE(Parse({"in.gif", "out.png", "--button-look", "2", "--host-flags", "0x2", "--interface-version", "15",
                       "--file-dialog-size", "640x480", "--press", "51,24,1", "--exit-after", "9", "--quiet"},
                      &o, &error))
        << error;
    EXPECT_EQ(o.input, "in.gif");
    EXPECT_EQ(o.output, "out.png");
    EXPECT_EQ(o.buttonLook, 2u);
    EXPECT_EQ(o.hostFlags, 2);
    EXPECT_EQ(o.interfaceVersion, 15u);
    EXPECT_EQ(o.fileDialogWidth, 640);
    EXPECT_EQ(o.fileDialogHeight, 480);
    // The presses keep the order of the command line; a sorted or deduplicated list would fail
    // here.
    EXPECT_EQ(o.presses, (std::vector<uint32_t>{51, 24, 1}));
    EXPECT_EQ(o.exitAfterSeconds, 9u);
    EXPECT_TRUE(o.quiet);
    EXPECT_FALSE(o.help);
}

TEST(VxhostOptions, DefaultsWithoutArguments) {
    VxhostOptions o;
    std::string error;
    ASSERT_TRUE(Parse({}, &o, &error));
    EXPECT_EQ(o.input, "");
    EXPECT_EQ(o.output, kVxhostDefaultOutput);
    // -1 marks flags that were not given. It cannot clash with a given value, since the parser
    // refuses --host-flags -1.
    EXPECT_EQ(o.hostFlags, -1);
    EXPECT_EQ(o.interfaceVersion, 16u);
    EXPECT_TRUE(o.presses.empty());
}

// The automation options open the plug-in's window at once, unless --window asks for vxhost's.
TEST(VxhostOptions, WhichWindowOpens) {
    const struct {
        std::vector<std::string> args;
        // Expected separately from run: --run alone keeps the window, while --press 1 without
        // --window gives false.
        bool window;
        bool run;
    } cases[] = {
        {{}, true, false},
        {{"in.gif", "out.gif"}, true, false},
        {{"in.gif", "--run"}, true, true},
        {{"in.gif", "out.gif", "--press", "1"}, false, false},
        {{"in.gif", "--exit-after", "5"}, false, false},
        {{"in.gif", "--window", "--press", "1", "--exit-after", "5", "--run"}, true, true},
    };
    for (const auto &c : cases) {
        VxhostOptions o;
        std::string error;
        ASSERT_TRUE(Parse(c.args, &o, &error)) << error;
        EXPECT_EQ(VxhostOpensWindow(o), c.window) << ::testing::PrintToString(c.args);
        EXPECT_EQ(o.runAtStart, c.run) << ::testing::PrintToString(c.args);
    }
}

TEST(VxhostOptions, HelpStopsReading) {
    VxhostOptions o;
    std::string error;
    // The second argument is unknown and would be refused if read, so success shows that reading
    // ended at --help.
    ASSERT_TRUE(Parse({"--help", "--no-such-option"}, &o, &error));
    EXPECT_TRUE(o.help);
}

TEST(VxhostOptions, RefusedLinesSayWhy) {
    const struct {
        std::vector<std::string> args;
        // A part of the message, not its whole text; for a bad value it is the option's name, so
        // the wording around it may change.
        const char *reason;
    } cases[] = {
        {{"a.gif", "b.gif", "c.gif"}, "too many arguments"},
        {{"--press"}, "wants a value"},
        {{"--press", "1,,2"}, "--press"},
        {{"--press", "0"}, "--press"},
        {{"--press", "70000"}, "--press"},
        {{"--host-flags", "256"}, "--host-flags"},
        {{"--host-flags", "-1"}, "--host-flags"},
        {{"--file-dialog-size", "640"}, "--file-dialog-size"},
        {{"--file-dialog-size", "640x"}, "--file-dialog-size"},
        {{"--exit-after", "0"}, "--exit-after"},
        {{"--button-look", "two"}, "--button-look"},
        {{"--colour", "red"}, "unknown option"},
        {{"--run", "--press", "1"}, "--window"},
    };
    for (const auto &c : cases) {
        VxhostOptions o;
        std::string error;
        // The failure text takes args[0], so a case needs at least one argument.
        EXPECT_FALSE(Parse(c.args, &o, &error)) << c.args[0];
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

}  // namespace
