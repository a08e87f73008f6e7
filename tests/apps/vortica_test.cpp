// The vortica program end to end: round trips through GIF and .anm, option order, outputs,
// usage errors and hostile inputs (exit 1, no output file, nothing left behind).
#include "tests/apps/vortica_fixture.h"

#include "apps/vortica/help_texts.h"
#include "apps/vortica/invocation.h"

#include <cstdlib>

#ifndef _WIN32
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// The same GIF is built with everything switched on and then with comment and supercompression
// switched off, so each property is seen both present and absent.
TEST_F(VorticaTest, DelaysTransparencyAndCommentSurviveABuild) {
    if (!GifSupported()) GTEST_SKIP() << "this build has no GIF files";
    MakeGif(Path("in.gif"));
    ASSERT_EQ(Vortica({"apply", Path("in.gif"), Path("out.gif"), "--quiet", "--effect", "solarize", "--custom-palette",
                       "--supercompress"}),
              ExitDone);
    FrameList list{nullptr, 0};
    AnimationFileInfo info;
    ASSERT_TRUE(Load(Path("out.gif"), &list, &info));
    EXPECT_EQ(Delays(list), (std::vector<uint32_t>{5, 10, 15}));
    EXPECT_TRUE(info.hasComment);
    EXPECT_EQ(info.comment, std::string(BuildCommentText) + "\r\n\r\nmade by the test") << "the source's comment follows";
    ASSERT_EQ(info.transparentIndexes.size(), 3u);
    // Only frame 1 is asked about, the frame that has a transparent index in the source too.
    EXPECT_GE(info.transparentIndexes[1], 0) << "supercompressed frames carry the transparent entry";
    // The list is used again by the next Load, so its frames have to be released first.
    FreeFrameList(&list);

    ASSERT_EQ(Vortica({"apply", Path("in.gif"), Path("plain.gif"), "--no-comment", "--no-supercompress"}), ExitDone);
    AnimationFileInfo plain;
    ASSERT_TRUE(Load(Path("plain.gif"), &list, &plain));
    EXPECT_EQ(plain.comment, "made by the test") << "without the plug-in's block, the source's alone";
    // Frame 1 of the source has transparent index 3, yet the output has -1 throughout: without
    // supercompression the build writes complete frames that need no transparent entry.
    EXPECT_EQ(plain.transparentIndexes, (std::vector<int32_t>{-1, -1, -1}));
    FreeFrameList(&list);

    // PNG frames carry it as their text, each file, and still read as pictures.
    const struct {
        // Three frames give the files _000, _001 and _002, and the cases look at the middle, the
        // last and the first of them in turn.
        std::vector<std::string> command;
        const char *file;
        std::string comment;
    } pngs[] = {
        {{"apply", Path("in.gif"), Path("built.png"), "-q", "--no-comment"}, "built_001.png", "made by the test"},
        {{"apply", Path("in.gif"), Path("both.png"), "-q"}, "both_002.png", std::string(BuildCommentText) + "\r\n\r\nmade by the test"},
        {{"convert", Path("in.gif"), Path("converted.png"), "-q"}, "converted_000.png", "made by the test"},
    };
    for (const auto &png : pngs) {
        SCOPED_TRACE(png.file);
        ASSERT_EQ(Captured(png.command).exit, ExitDone);
        // The length 8 takes in the literal's closing zero, which is the separator a tEXt chunk
        // wants between keyword and text. Searching for the whole chunk also checks its length and
        // CRC.
        EXPECT_NE(FileBytes(Path(png.file)).find(PngChunk("tEXt", std::string("Comment", 8) + png.comment)), std::string::npos);
        int32_t width = 0, height = 0;
        std::vector<uint8_t> rgba;
        std::string error;
        // ReadPngPixels has to accept the file with the added chunk in it, and the width of 8 is
        // that of the frames MakeGif draws.
        EXPECT_TRUE(ReadPngPixels(Path(png.file), &width, &height, &rgba, &error)) << error;
        EXPECT_EQ(width, 8);
    }
}

// The GIF takes two ways, through an .anm and back, and straight to another GIF; both results are
// then compared with what the source loads as.
TEST_F(VorticaTest, ConvertKeepsFramesDelaysAndComment) {
    if (!GifSupported()) GTEST_SKIP() << "this build has no GIF files";
    MakeGif(Path("in.gif"));
    ASSERT_EQ(Vortica({"convert", Path("in.gif"), Path("mid.anm")}), ExitDone);
    ASSERT_EQ(Vortica({"convert", Path("mid.anm"), Path("back.gif")}), ExitDone);
    ASSERT_EQ(Vortica({"convert", Path("in.gif"), Path("copy.gif")}), ExitDone);
    FrameList original{nullptr, 0}, back{nullptr, 0}, copy{nullptr, 0};
    AnimationFileInfo a, b, c;
    ASSERT_TRUE(Load(Path("in.gif"), &original, &a));
    ASSERT_TRUE(Load(Path("back.gif"), &back, &b));
    ASSERT_TRUE(Load(Path("copy.gif"), &copy, &c));
    EXPECT_EQ(Delays(back), (std::vector<uint32_t>{5, 10, 15}));
    EXPECT_EQ(c.comment, "made by the test");
    EXPECT_EQ(b.comment, "made by the test") << "through .anm and back";
    // An .anm carries the comment after the object: once, whatever writes it.
    ASSERT_EQ(Vortica({"convert", Path("mid.anm"), Path("again.anm")}), ExitDone);
    // The input already ends in a comment, so a build has to put its own text before that one
    // instead of adding a second comment or dropping the first.
    ASSERT_EQ(Vortica({"apply", Path("mid.anm"), Path("built.anm"), "-q"}), ExitDone);
    ASSERT_EQ(Vortica({"apply", Path("mid.anm"), Path("plain.anm"), "-q", "--no-comment"}), ExitDone);
    const struct {
        const char *file;
        std::string comment;
    } anms[] = {
        {"mid.anm", "made by the test"},
        {"again.anm", "made by the test"},
        {"built.anm", std::string(BuildCommentText) + "\r\n\r\nmade by the test"},
        {"plain.anm", "made by the test"},
    };
    for (const auto &anm : anms) {
        SCOPED_TRACE(anm.file);
        AnimationFileInfo info;
        std::string error;
        HGLOBAL animation = ReadAnimationFile(Path(anm.file), &info, &error);
        ASSERT_NE(animation, nullptr) << error;
        EXPECT_TRUE(IsValidAnimation(animation));
        // The object is released before the comment is checked, since info holds the text by
        // itself.
        GlobalFree(animation);
        EXPECT_TRUE(info.hasComment);
        EXPECT_EQ(info.comment, anm.comment);
    }
    // Converting an .anm to an .anm changes no byte, the trailing comment included.
    EXPECT_EQ(FileBytes(Path("again.anm")), FileBytes(Path("mid.anm")));
    // The loop below reads three frames from back, so a different count has to stop the test
    // first.
    ASSERT_EQ(back.count, 3);
    for (int32_t i = 0; i < 3; ++i) {
        FrameRecord r0, r1;
        ReadFrameRecord(&original, i, &r0);
        ReadFrameRecord(&back, i, &r1);
        EXPECT_TRUE(BlocksEqual(r0.image, r1.image)) << "frame " << i;
    }
    // Frame 1 shows frame 0 where it is transparent.
    FrameRecord r0, r1;
    ReadFrameRecord(&original, 0, &r0);
    ReadFrameRecord(&original, 1, &r1);
    // MakeGif gives pixel (0, 0) of frame 1 the transparent index 3, so it must show frame 0's
    // pixel, index (0 + 0 + 0) % 3 = 0 or black, and not the green of palette entry 3.
    EXPECT_EQ(PixelAt(r1.image, 0, 0), PixelAt(r0.image, 0, 0));
    FreeFrameList(&original);
    FreeFrameList(&back);
    FreeFrameList(&copy);
}

TEST_F(VorticaTest, LaterOptionsOverrideEarlierOnesAndSettingsAreLeftAsFound) {
    // The program runs inside the test process, so settings it failed to put back would be seen
    // here and would carry over into later tests.
    const uint32_t effectBefore = MainEffect, trueColourBefore = Truecolour;
    // The two runs give the same pair of options in opposite order, and the last one counts: a.anm
    // ends with --true-colour and has 24 bits, b.anm ends with Truecolour=0 and has 8.
    // MainEffect=3 is there to be undone afterwards.
    ASSERT_EQ(Vortica({"apply", "sample:", Path("a.anm"), "--set", "Truecolour=0", "--true-colour", "--set", "MainEffect=3"}), ExitDone);
    ASSERT_EQ(Vortica({"apply", "--sample", Path("b.anm"), "--true-colour", "--set", "Truecolour=0"}), ExitDone);
    EXPECT_EQ(Bits(Path("a.anm")), 24);
    EXPECT_EQ(Bits(Path("b.anm")), 8);
    EXPECT_EQ(MainEffect, effectBefore);
    EXPECT_EQ(Truecolour, trueColourBefore);
    EXPECT_EQ(SourceAnimation, nullptr);
}

TEST_F(VorticaTest, SampleAndFrameFilesAndPreview) {
    ASSERT_EQ(Vortica({"sample", Path("sample.anm")}), ExitDone);
    FrameList list{nullptr, 0};
    AnimationFileInfo info;
    ASSERT_TRUE(Load(Path("sample.anm"), &list, &info));
    // At least 32 frames are needed further down, where frames_031.png is expected.
    EXPECT_GE(list.count, 32);
    FrameRecord first, later;
    ReadFrameRecord(&list, 0, &first);
    ReadFrameRecord(&list, 10, &later);
    // The last pixel of a 320 x 240 frame; reading it also relies on the sample having that size.
    EXPECT_EQ(PixelAt(first.image, 319, 239), (int32_t)RGB(0, 0, 0));
    EXPECT_FALSE(BlocksEqual(first.image, later.image)) << "the sample moves";
    FreeFrameList(&list);
    // The skip leaves the test at this point, so the part above still runs in a build without PNG,
    // and the list has to be freed before it.
    if (!PngSupported()) GTEST_SKIP() << "this build has no PNG files";
    ASSERT_EQ(Vortica({"apply", Path("sample.anm"), Path("frames.png"), "--effect", "Bump"}), ExitDone);
    EXPECT_TRUE(fs::exists(Path("frames_000.png")));
    EXPECT_TRUE(fs::exists(Path("frames_031.png")));
    ASSERT_EQ(Vortica({"preview", "--sample", Path("view.png"), "--size", "160x100"}), ExitDone);
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;
    std::string error;
    ASSERT_TRUE(ReadPngPixels(Path("view.png"), &width, &height, &rgba, &error)) << error;
    // 160/320 is 50 percent and 100/240 is 41.6, cut to 41. Then 320 * 0.41 = 131.2 gives a width
    // of 131 and 240 * 0.41 = 98.4 a height of 98.
    EXPECT_EQ(width, 131) << "41 percent: the smaller of 160/320 and 100/240";
    EXPECT_EQ(height, 98);
}

TEST_F(VorticaTest, UsageErrorsExitTwo) {
    // Each line is wrong in one way: no or an unknown command, missing files, unknown names,
    // values out of range, or options that do not go together, such as true colour for a GIF,
    // whose frames are limited to palettes of 256 colours.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"apply"},
        {"apply", Path("out.txt")},
        {"apply", "sample:", Path("out.anm"), "--effect", "No Such Effect"},
        {"apply", "sample:", Path("out.anm"), "--set", "NoSuchKey=1"},
        {"apply", "sample:", Path("out.anm"), "--set", "MainDither=2"},
        {"apply", "sample:", Path("out.anm"), "--palette", "12"},
        {"apply", "sample:", Path("out.anm"), "--background", "red"},
        {"apply", "sample:", Path("out.gif"), "--true-colour"},
        {"apply", "sample:", Path("out.anm"), "--wobble"},
        {"convert", Path("only.gif")},
    };
    for (const auto &args : cases) {
        // The first case has no arguments, so args[0] and args.back() may only be read after the
        // test for empty.
        SCOPED_TRACE(args.empty() ? std::string("(none)") : args[0] + " " + args.back());
        EXPECT_EQ(Vortica(args), ExitUsage);
    }
    // A usage error has to be found before any output is opened, so the folder is still empty
    // after all the cases.
    EXPECT_TRUE(Files().empty());
    EXPECT_EQ(Vortica({"apply", "--help"}), ExitDone);
}

TEST_F(VorticaTest, HostileInputsExitOneAndLeaveNoOutput) {
    // A valid file is written first, and the damaged .anm inputs are cut from its bytes or altered
    // from them.
    ASSERT_EQ(Vortica({"sample", Path("good.anm")}), ExitDone);
    std::vector<std::pair<std::string, std::string>> inputs;  // name, bytes
    std::ifstream good(Path("good.anm"), std::ios::binary);
    const std::string anm((std::istreambuf_iterator<char>(good)), std::istreambuf_iterator<char>());
    inputs.push_back({"truncated.anm", anm.substr(0, anm.size() / 2)});
    inputs.push_back({"magic.anm", "xxxx" + anm.substr(4)});
    inputs.push_back({"empty.anm", ""});
    // The explicit length 12 keeps the zero bytes inside the literal, which would otherwise end it
    // early; with eight more zeros the file has 20 bytes.
    inputs.push_back({"short.anm", std::string("oMNA\x08\0\0\0xMNA", 12) + std::string(8, '\0')});
    // A GIF whose screen claims 60000 x 60000 pixels; one truncated inside its image data;
    // garbage with a GIF name; a PNG header claiming 100000 x 100000 pixels.
    const std::string screen = std::string("GIF89a") + "\x60\xEA\x60\xEA" + std::string("\x00\x00\x00", 3) + ",";
    // The screen size is stored low byte first: 60 EA is 0xEA60, or 60000. The nine zeros after
    // the comma fill the image descriptor, so the claim stands in an otherwise tiny file.
    inputs.push_back({"huge.gif", screen + std::string(9, '\0') + "\x02\x02\x44\x01"});
    inputs.push_back({"noise.gif", "GIF89aNOISE_NOISE_NOISE"});
    inputs.push_back({"nothing.gif", ""});
    inputs.push_back({"huge.png", PngHeaderOnly(100000, 100000)});
    if (GifSupported()) {
        // Cut inside the first frame's image data: no frame is complete.
        MakeGif(Path("small.gif"));
        std::ifstream in(Path("small.gif"), std::ios::binary);
        const std::string gif((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The comma is the image separator. Keeping 14 bytes from it covers the separator, the
        // nine bytes of the descriptor and four bytes of what follows.
        inputs.push_back({"cut.gif", gif.substr(0, gif.find(",") + 14)});
    }
    for (const auto &input : inputs) {
        SCOPED_TRACE(input.first);
        // The stream is a temporary that closes at the end of the statement, so the bytes are on
        // disk before the program reads them.
        std::ofstream(Path(input.first), std::ios::binary) << input.second;
        for (const char *output : {"out.anm", "out.gif"}) {
            if (std::string(output) == "out.gif" && !GifSupported()) continue;
            EXPECT_EQ(Vortica({"apply", Path(input.first), Path(output), "--quiet"}), ExitInputFailed);
            EXPECT_EQ(Vortica({"convert", Path(input.first), Path(output)}), ExitInputFailed);
            EXPECT_FALSE(fs::exists(Path(output)));
        }
        // Inputs are removed one by one, so whatever the listing after the loop still finds, apart
        // from the two valid files, was left by the program.
        fs::remove(Path(input.first));
    }
    for (const std::string &name : Files()) EXPECT_TRUE(name == "good.anm" || name == "small.gif") << name;
}

// Both PNG readers check the header's size before they allocate: a few bytes that claim
// 16384 x 16384 pixels must not cost a gigabyte.
TEST_F(VorticaTest, PngReadersRefuseOversizedHeadersBeforeAllocating) {
    if (!PngSupported()) GTEST_SKIP() << "this build has no PNG files";
    // The sizes try two limits. 16385 x 1 has few pixels but too long a side. 8193 x 8192 has
    // permitted sides but 67,117,056 pixels, which is 8192 more than the 67,108,864 of 16384 x
    // 4096, a size the reading limits admit.
    const struct {
        uint32_t width, height;
    } sizes[] = {{16384, 16384}, {16385, 1}, {1, 16385}, {8193, 8192}};
    for (const auto &size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        std::ofstream(Path("big.png"), std::ios::binary) << PngHeaderOnly(size.width, size.height);
        std::string error;
        EXPECT_EQ(ReadPngFile(Path("big.png"), &error), nullptr);
        EXPECT_EQ(error, ImageTooLargeError());
        int32_t width = 0, height = 0;
        std::vector<uint8_t> rgba;
        // The text of the first reader is cleared, so the second one has to give the reason
        // itself.
        error.clear();
        EXPECT_FALSE(ReadPngPixels(Path("big.png"), &width, &height, &rgba, &error));
        EXPECT_EQ(error, ImageTooLargeError());
        // An empty buffer shows that the refusal came before any pixels were stored.
        EXPECT_TRUE(rgba.empty());
    }
}

TEST_F(VorticaTest, FrameFilesAreWrittenAllOrNone) {
    if (!PngSupported()) GTEST_SKIP() << "this build has no PNG files";
    ASSERT_EQ(Vortica({"sample", Path("three.anm"), "--frames", "3", "--size", "32x24"}), ExitDone);
    // A directory cannot be replaced by a file, so output fails at the third frame, and
    // frames_000.png and frames_001.png must not remain.
    fs::create_directory(Path("frames_002.png"));  // the last frame's name is taken
    EXPECT_EQ(Vortica({"apply", Path("three.anm"), Path("frames.png"), "--quiet"}), ExitInputFailed);
    // Files lists directories too, so the blocking one is expected beside the input.
    EXPECT_EQ(Files(), (std::vector<std::string>{"frames_002.png", "three.anm"}));
}

// The program itself: exit codes as a shell sees them.
std::string ProgramErrors() { return (fs::temp_directory_path() / ("vortica_stderr_" + std::to_string(getpid()) + ".txt")).string(); }

// Runs the built program through the shell and returns its exit code. Its standard error replaces
// the content of the ProgramErrors file, which therefore holds the messages of the latest run
// only.
int RunProgram(const std::string &arguments) {
    const int status = std::system(("\"" VORTICA_PROGRAM "\" " + arguments + " 2>" + ProgramErrors()).c_str());
#ifdef _WIN32
    return status;
#else
    // system gives a wait status, not an exit code: on Linux an exit of 1 arrives as 256. A shell
    // that was ended by a signal gives -1, which matches no expected code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

TEST_F(VorticaTest, ProgramExitCodes) {
#ifdef _WIN32
    GTEST_SKIP() << "the program's path is a path of the build machine, not of the emulated system";
#endif
    EXPECT_EQ(RunProgram("sample \"" + Path("s.anm") + "\""), 0);
    EXPECT_EQ(RunProgram("apply \"" + Path("s.anm") + "\" \"" + Path("o.anm") + "\" --quiet"), 0);
    EXPECT_EQ(RunProgram("apply \"" + Path("missing.gif") + "\" \"" + Path("x.anm") + "\""), 1);
    EXPECT_EQ(RunProgram("apply --wobble \"" + Path("x.anm") + "\""), 2);
    // Both failing runs named x.anm, so this covers the unreadable input as well as the unknown
    // option.
    EXPECT_FALSE(fs::exists(Path("x.anm")));
    // The file was written anew by each run, so its first line belongs to the run with --wobble.
    std::ifstream message(ProgramErrors());
    std::string line;
    std::getline(message, line);
    message.close();
    std::remove(ProgramErrors().c_str());
    EXPECT_NE(line.find("--wobble"), std::string::npos) << line;
}

// Text for standard output that cannot be written is a failure, as a shell's own tools say.
TEST_F(VorticaTest, StandardOutputThatCannotBeWrittenExitsOne) {
#ifdef _WIN32
    GTEST_SKIP() << "the program's path is a path of the build machine, not of the emulated system";
#else
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "this system has no /dev/full";
    for (const char *command : {"effects", "keys", "version", "--version", "--help", "apply --help", "preview --help",
                                "convert --help", "sample --help", "effects --help", "keys --help"}) {
        SCOPED_TRACE(command);
        // Each write to /dev/full fails for lack of space. Short text may sit in a buffer until it
        // is flushed, so a program has to look at the result of the flush to notice.
        EXPECT_EQ(RunProgram(std::string(command) + " >/dev/full"), 1);
        std::ifstream message(ProgramErrors());
        std::string line;
        std::getline(message, line);
        EXPECT_NE(line.find("standard output: cannot be written"), std::string::npos) << line;
        // The same command with an output that accepts everything must succeed, which ties the
        // failure above to the output alone.
        EXPECT_EQ(RunProgram(std::string(command) + " >/dev/null"), 0);
    }
    std::remove(ProgramErrors().c_str());
#endif
}

#ifndef _WIN32
// An output the system refuses to hold (here past the file-size limit) is named with the
// system's reason, whatever its kind and however it is written.
TEST_F(VorticaTest, OutputsTheSystemRefusesAreNamedWithItsReason) {
    // The input is made inside the test process, outside the limit that the commands below set for
    // their own shell.
    ASSERT_EQ(Vortica({"sample", Path("in.anm"), "--frames", "4", "--size", "128x128"}), ExitDone);
    const struct {
        const char *command, *output;
    } cases[] = {
        {"apply", "a.anm"},  // written frame by frame during the build
        {"convert", "c.anm"},
        {"apply", "a.gif"},
        {"convert", "c.gif"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.output);
        // The limit is 8 blocks, or 4 KiB where the shell counts in units of 512 bytes. Passing it
        // normally raises SIGXFSZ, which ends a process; the empty trap ignores the signal, the
        // program inherits that, and the write fails with EFBIG instead.
        const std::string command = "ulimit -f 8; trap '' XFSZ; \"" VORTICA_PROGRAM "\" " + std::string(c.command) + " \"" +
                                    Path("in.anm") + "\" \"" + Path(c.output) + "\" -q 2>\"" + ProgramErrors() + "\"";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
        std::ifstream message(ProgramErrors());
        std::string line;
        // Warnings may come before the error, so they are passed over. The loop stops with the
        // first other line in line, or with none if the output ends, and then the comparison
        // fails.
        while (std::getline(message, line) && line.rfind("vortica: warning: ", 0) == 0) {
        }
        EXPECT_EQ(line, "vortica: " + Path(c.output) + ": cannot be written: " + std::strerror(EFBIG));
        EXPECT_FALSE(fs::exists(Path(c.output)));
    }
    std::remove(ProgramErrors().c_str());
    EXPECT_EQ(Files(), std::vector<std::string>{"in.anm"}) << "no temporary left";
}

// The program's output of one command line: its exit code and what it printed on stdout.
std::pair<int, std::string> ProgramOutput(const std::string &arguments) {
    // Standard output gets a file of its own, while RunProgram still sends standard error to
    // ProgramErrors, so a test can tell the two apart.
    const std::string printed = ProgramErrors() + ".out";
    const int exit = RunProgram(arguments + " >\"" + printed + "\"");
    std::pair<int, std::string> output{exit, FileBytes(printed)};
    std::remove(printed.c_str());
    return output;
}

// Help as users ask for it: 'help COMMAND' is that command's, every option a command takes is
// in its help, and arguments no command takes are refused.
TEST_F(VorticaTest, HelpListsWhatEachCommandTakes) {
    const std::string main = ProgramOutput("--help").second;
    // The list of commands ends with a null pointer, as does the list of options below, so new
    // entries are covered without a change here.
    for (int i = 0; VorticaCommands[i]; ++i) {
        const std::string command = VorticaCommands[i];
        SCOPED_TRACE(command);
        const std::pair<int, std::string> own = ProgramOutput(command + " --help");
        EXPECT_EQ(own.first, 0);
        // The pairs are compared whole, so all three ways of asking must agree in exit code and in
        // text.
        EXPECT_EQ(ProgramOutput("help " + command), own);
        EXPECT_EQ(ProgramOutput("--help " + command), own);
        EXPECT_NE(own.second, main);
        if (command == "version") continue;
        for (int k = 0; vortica::VorticaOptions[k]; ++k) {
            const std::string option = vortica::VorticaOptions[k];
            if (!vortica::CommandTakesOption(command, option)) continue;
            const size_t at = own.second.find(option);
            // Named as a word of its own, not as the start of a longer one.
            bool named = false;
            // Every occurrence is tried until one stands alone. For example, the -q inside
            // --no-quiet or --quiet has no blank, comma, bracket or line break before it and does
            // not count. An option that is not found at all skips the loop and stays unnamed.
            for (size_t p = at; p != std::string::npos && !named; p = own.second.find(option, p + 1)) {
                // At position 0 a blank stands in for the missing character, and indexing a string
                // at its length gives a zero byte, so matches at either end of the text can be
                // tested too.
                const char before = p ? own.second[p - 1] : ' ', after = own.second[p + option.size()];
                named = std::strchr(" ,(\n", before) && !std::isalnum((unsigned char)after) && after != '-';
            }
            EXPECT_TRUE(named) << command << " --help does not name " << option;
        }
    }
    for (const char *wrong : {"help nothing", "help apply convert", "--version extra", "version extra"}) {
        SCOPED_TRACE(wrong);
        // Nothing may appear on standard output, so a script that reads it does not mistake an
        // error for help.
        EXPECT_EQ(ProgramOutput(wrong), (std::pair<int, std::string>{ExitUsage, ""}));
    }
    std::remove(ProgramErrors().c_str());
}

// Image bytes are not written to a terminal, as gifsicle refuses them; a file or a pipe takes them.
TEST_F(VorticaTest, OutputsAreNotWrittenToATerminal) {
    // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
    // process, here and where its other end is opened.
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0) GTEST_SKIP() << "no pseudo-terminal";
    const int screen = open(ptsname(terminal), O_RDWR | O_NOCTTY);
    ASSERT_GE(screen, 0);
    ASSERT_EQ(Vortica({"sample", Path("in.anm"), "--frames", "2", "--size", "16x16"}), ExitDone);
    for (const char *format : {"gif", "png", "anm"}) {
        SCOPED_TRACE(format);
        // Text the test program has buffered must leave before descriptor 1 is switched, or it
        // would end up on the pseudo-terminal.
        std::fflush(stdout);
        const int saved = dup(1);
        dup2(screen, 1);
        const Outcome outcome = Captured({"convert", Path("in.anm"), "-", "--format", format});
        // What the run left in the buffer is flushed while descriptor 1 still points at the
        // pseudo-terminal. The old output is back before the checks, so their failures are printed
        // where they belong.
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
        EXPECT_EQ(outcome.exit, ExitInputFailed);
        EXPECT_EQ(outcome.FirstLine(), "vortica: standard output: is a terminal: give an OUTPUT file, or redirect standard output");
    }
    close(screen);
    close(terminal);
}

// Memory that runs out ends the program with a reason, exit 1, and no output: here a GIF whose
// logical screen is larger than the memory the program may have.
TEST_F(VorticaTest, MemoryThatRunsOutExitsOneAndSaysSo) {
#ifdef __SANITIZE_ADDRESS__
    // The macro is set by the compiler when it builds with the address sanitizer.
    GTEST_SKIP() << "the address sanitizer reserves more memory than the limit allows";
#endif
    // 16384 x 4096: inside the reading limits; its screen alone takes 320 MiB.
    std::string gif = std::string("GIF89a") + std::string("\x00\x40\x00\x10\x80\x00\x00", 7) + std::string("\0\0\0\xff\xff\xff", 6);
    // Each round adds a frame of a single pixel with a delay of 10, so the file comes to 66 bytes
    // and nearly all the memory asked for is due to the screen size.
    for (int frame = 0; frame < 2; ++frame)
        gif += std::string("\x21\xf9\x04\x00\x0a\x00\x00\x00", 8) + std::string("\x2c\0\0\0\0\x01\0\x01\0\0", 10) +
               std::string("\x02\x02\x44\x01\x00", 5);
    std::ofstream(Path("big.gif"), std::ios::binary) << gif << ';';
    for (const char *output : {"o.png", "o.gif", "o.anm"}) {
        SCOPED_TRACE(output);
        // The limit is in KiB, so 200000 is about 195 MiB, less than the 320 MiB the screen takes.
        // It holds for the child shell and the program it starts, not for the test itself.
        const std::string command = "ulimit -v 200000; \"" VORTICA_PROGRAM "\" convert \"" + Path("big.gif") + "\" \"" +
                                    Path(output) + "\" -q 2>\"" + ProgramErrors() + "\"";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        // The whole of standard error is compared, so the reason has to be the one thing printed.
        EXPECT_EQ(FileBytes(ProgramErrors()), "vortica: " + Path("big.gif") + ": out of memory\n");
        EXPECT_FALSE(fs::exists(Path(output)));
    }
    std::remove(ProgramErrors().c_str());
}

// A file output to standard output that cannot be written gives the system's reason.
TEST_F(VorticaTest, FilesToStandardOutputThatCannotBeWrittenNameTheReason) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "this system has no /dev/full";
    ASSERT_EQ(Vortica({"sample", Path("in.anm"), "--frames", "2", "--size", "16x16"}), ExitDone);
    for (const char *format : {"gif", "anm"}) {
        SCOPED_TRACE(format);
        // The device is not a terminal, so the refusal of terminals does not apply and the program
        // gets as far as writing.
        EXPECT_EQ(RunProgram("convert \"" + Path("in.anm") + "\" - --format " + format + " >/dev/full"), 1);
        // ENOSPC is what /dev/full reports, and strerror gives its text in the words of the system
        // the test runs on.
        EXPECT_EQ(FileBytes(ProgramErrors()),
                  std::string("vortica: standard output: cannot be written: ") + std::strerror(ENOSPC) + "\n");
    }
    std::remove(ProgramErrors().c_str());
}
#endif

}  // namespace
