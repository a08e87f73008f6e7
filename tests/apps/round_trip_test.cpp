// Round trips through convert: what a file holds comes back as it was read.
#include "tests/apps/vortica_fixture.h"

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
