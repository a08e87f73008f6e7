// Round trips through convert: what a file holds comes back as it was read.
#include "tests/apps/vortica_fixture.h"

#include "fuzz/crafted_inputs.h"

namespace {

// A supercompressed .anm shows, converted to GIF, the frames the .gif of the same build shows:
// its frames' transparent entries show the picture before, not their colour.
TEST_F(VorticaTest, SupercompressedAnmConvertsBackLikeItsGif) {
    if (!GifSupported()) GTEST_SKIP() << "this build has no GIF files";
    // The sample's background stays from frame to frame.
    ASSERT_EQ(Vortica({"sample", Path("in.gif"), "--size", "32x32", "--frames", "3", "--quiet"}), ExitDone);
    for (const char *name : {"s.gif", "s.anm"})
        ASSERT_EQ(Vortica({"apply", Path("in.gif"), Path(name), "--quiet", "--custom-palette", "--supercompress"}), ExitDone);
    ASSERT_EQ(Vortica({"convert", Path("s.anm"), Path("back.gif"), "--quiet"}), ExitDone);
    const std::vector<std::vector<uint32_t>> built = ShownFrames(Path("s.gif")), back = ShownFrames(Path("back.gif"));
    ASSERT_EQ(built.size(), 3u);
    EXPECT_EQ(back, built);
}

// Paletted .anm frames convert to the very GIF their 24-bit copies make, whatever the order
// of their tables: in order of showing, or shuffled with an entry twice and entries unused.
TEST_F(VorticaTest, PalettedFramesConvertToTheGifOfTheirTrueColourCopies) {
    if (!GifSupported()) GTEST_SKIP() << "this build has no GIF files";
    const int32_t width = 9, height = 6, frames = 4;
    const std::vector<COLORREF> colours = {RGB(200, 30, 30), RGB(30, 200, 30), RGB(30, 30, 200), RGB(240, 240, 0),
                                           RGB(0, 0, 0)};
    // Frame f's colour (an index into colours) at x, y: a band that moves over a still background.
    const auto colourAt = [](int32_t f, int32_t x, int32_t y) { return (x + f) % 7 < 2 ? 3 + (y & 1) : (x * 3 + y) % 3; };
    const struct {
        const char *name;
        std::vector<int> entryOf;  // colours[c] is stored at entry entryOf[c]...
        std::vector<int> twice;    // ...and, for odd rows, at twice[c] where that is not -1
    } cases[] = {
        {"in order of showing", {0, 1, 2, 3, 4}, {-1, -1, -1, -1, -1}},
        {"shuffled, twice, unused", {7, 2, 250, 0, 9}, {-1, 40, -1, -1, -1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string paletted = crafted::AnmHeader(40, frames, width, height), trueColour = paletted;
        const int32_t stride8 = (width + 3) / 4 * 4, stride24 = (width * 3 + 3) / 4 * 4;
        for (int32_t f = 0; f < frames; ++f) {
            std::string table(4 * 256, '\0'), rows8((size_t)stride8 * height, '\0'), rows24((size_t)stride24 * height, '\0');
            for (size_t k = 0; k < colours.size(); ++k)
                for (int entry : {c.entryOf[k], c.twice[k]})
                    if (entry >= 0) {
                        table[4 * entry] = (char)GetBValue(colours[k]);
                        table[4 * entry + 1] = (char)GetGValue(colours[k]);
                        table[4 * entry + 2] = (char)GetRValue(colours[k]);
                    }
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x) {
                    const int k = colourAt(f, x, y);
                    const size_t row = (size_t)(height - 1 - y);  // stored bottom-up
                    rows8[row * stride8 + x] = (char)(y % 2 && c.twice[k] >= 0 ? c.twice[k] : c.entryOf[k]);
                    for (int b = 0; b < 3; ++b) rows24[row * stride24 + 3 * x + b] = table[4 * c.entryOf[k] + b];
                }
            crafted::AppendAnmFrame(&paletted, width, height, 8, table + rows8);
            crafted::AppendAnmFrame(&trueColour, width, height, 24, rows24);
        }
        crafted::AppendAnmEnd(&paletted);
        crafted::AppendAnmEnd(&trueColour);
        std::ofstream(Path("p.anm"), std::ios::binary) << paletted;
        std::ofstream(Path("t.anm"), std::ios::binary) << trueColour;
        ASSERT_EQ(Vortica({"convert", Path("p.anm"), Path("p.gif"), "--quiet"}), ExitDone);
        ASSERT_EQ(Vortica({"convert", Path("t.anm"), Path("t.gif"), "--quiet"}), ExitDone);
        const auto bytes = [&](const char *name) {
            std::ifstream in(Path(name), std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        };
        EXPECT_EQ(bytes("p.gif"), bytes("t.gif"));
        const std::vector<std::vector<uint32_t>> shown = ShownFrames(Path("p.gif"));
        ASSERT_EQ(shown.size(), (size_t)frames);
        for (int32_t f = 0; f < frames; ++f)
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x)
                    ASSERT_EQ(shown[(size_t)f][(size_t)(y * width + x)], colours[(size_t)colourAt(f, x, y)]) << f << " " << x << " " << y;
    }
}

}  // namespace

namespace {

// A numbered pattern reads the sequence from its first number, 000 or 001 (as ffmpeg numbers
// it); one that matches nothing names the first file it looked for.
TEST_F(VorticaTest, PngPatternsStartAtTheirFirstNumber) {
    if (!PngSupported()) GTEST_SKIP() << "this build has no PNG files";
    ASSERT_EQ(Vortica({"sample", Path("s.png"), "--size", "16x16", "--frames", "3", "--quiet"}), ExitDone);
    const auto frames = [&](const char *pattern) {
        FrameList list{nullptr, 0};
        AnimationFileInfo info;
        if (!Load(Path(pattern), &list, &info)) return -1;
        const int32_t count = list.count;
        FreeFrameList(&list);
        return (int)count;
    };
    EXPECT_EQ(frames("s_%03d.png"), 3);
    for (int i = 2; i >= 0; --i)
        fs::rename(Path("s_00" + std::to_string(i) + ".png"), Path("ff_00" + std::to_string(i + 1) + ".png"));
    EXPECT_EQ(frames("ff_%03d.png"), 3) << "from 001";
    const Outcome missing = Captured({"convert", Path("none_%03d.png"), Path("out.gif")});
    EXPECT_EQ(missing.exit, ExitInputFailed);
    EXPECT_NE(missing.FirstLine().find(Path("none_000.png") + ": " + std::strerror(ENOENT)), std::string::npos)
        << missing.errors;
}

// A comment that is not ASCII goes into PNG as international text (UTF-8), an ASCII one as
// plain text.
TEST_F(VorticaTest, NonAsciiCommentsGoIntoPngAsInternationalText) {
    if (!PngSupported()) GTEST_SKIP() << "this build has no PNG files";
    HGLOBAL image = CreatePackedDib(4, 4, nullptr, 24);
    OutputAnimation png;
    png.frames = {{image, 0, -1}};
    png.hasComment = true;
    const struct {
        std::string comment, chunk;
    } cases[] = {
        {"plain words", PngChunk("tEXt", std::string("Comment\0plain words", 19))},
        {"gr\xC3\xBC\xC3\x9F" "e", PngChunk("iTXt", std::string("Comment\0\0\0\0\0gr\xC3\xBC\xC3\x9F" "e", 19))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.comment);
        png.comment = c.comment;
        std::string error;
        ASSERT_TRUE(WritePngFiles(Path("c.png"), png, &error)) << error;
        EXPECT_NE(FileBytes(Path("c.png")).find(c.chunk), std::string::npos);
        int32_t width = 0, height = 0;
        std::vector<uint8_t> rgba;
        EXPECT_TRUE(ReadPngPixels(Path("c.png"), &width, &height, &rgba, &error)) << error;
    }
    GlobalFree(image);
}

// An .anm whose comment record the file cuts short reads with a warning that says so.
TEST_F(VorticaTest, AnmWithACutCommentRecordWarns) {
    HGLOBAL image = CreatePackedDib(4, 4, nullptr, 24);
    OutputAnimation anm;
    anm.frames = {{image, 5, -1}};
    anm.hasComment = true;
    anm.comment = "a comment of some length";
    std::string error;
    ASSERT_TRUE(WriteAnmFile(Path("whole.anm"), anm, &error)) << error;
    GlobalFree(image);
    const std::string whole = FileBytes(Path("whole.anm"));
    for (size_t cut : {(size_t)4, (size_t)10, anm.comment.size() + 6}) {
        SCOPED_TRACE(cut);
        std::ofstream(Path("cut.anm"), std::ios::binary) << whole.substr(0, whole.size() - cut);
        AnimationFileInfo info;
        HGLOBAL animation = ReadAnmFile(Path("cut.anm"), &info, &error);
        ASSERT_NE(animation, nullptr) << error;
        GlobalFree(animation);
        EXPECT_NE(info.warning.find("comment"), std::string::npos) << info.warning;
    }
    AnimationFileInfo info;
    HGLOBAL animation = ReadAnmFile(Path("whole.anm"), &info, &error);
    ASSERT_NE(animation, nullptr) << error;
    GlobalFree(animation);
    EXPECT_EQ(info.warning, "");
    EXPECT_EQ(info.comment, anm.comment);
}

}  // namespace
