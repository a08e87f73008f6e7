// What vortica keeps of a source and what its options make of it: colour options, palettes,
// supercompression's first frame, transparency, loop counts, truncated GIFs, PNG sequences
// and animated PNGs, and how outputs replace existing files.
#include "tests/apps/vortica_fixture.h"

#include <set>

namespace {

// Runs the program's commands on small generated sources and reads the results back as bytes,
// frames or pixels. Facts is the shared probe for .anm outputs: it takes colours from the decoded
// frame list and depth and transparency from the raw chunks, so both views of a file are checked.
// The other tests use the GIF and PNG readers directly, skipping what the build does not support.
// Within a test the order matters, since later commands read, replace or must leave alone the
// files that earlier ones wrote.
class FileSemanticsTest : public VorticaTest {
protected:
    // Frames of a file with their depth and colours: -1 depth when it cannot be read.
    struct FrameFacts {
        int32_t bits = -1;
        size_t colours = 0;
        // Zero means no transparent index, so index 0 is stored as 1.
        uint32_t chunkValue36 = 0;
    };
    // Returns an empty list after recording a failure when the file cannot be read, so callers
    // must assert the size before indexing. The pixel loops are fixed at 32 by 24: pass only files
    // made from sources of that size.
    std::vector<FrameFacts> Facts(const std::string &anm) {
        std::string error;
        HGLOBAL animation = ReadAnmFile(anm, &error);
        EXPECT_NE(animation, nullptr) << error;
        std::vector<FrameFacts> facts;
        if (!animation) return facts;
        // LoadFrameList takes its animation from this global, not from a parameter. It is cleared
        // right after the call, so it does not go on pointing to the animation freed at the end.
        SourceAnimation = animation;
        FrameList list{nullptr, 0};
        EXPECT_EQ(LoadFrameList(&list), 1);
        SourceAnimation = nullptr;
        for (int32_t i = 0; i < list.count; ++i) {
            FrameRecord record;
            ReadFrameRecord(&list, i, &record);
            FrameFacts f;
            // Counts the distinct colours the pixels really use, which may be fewer than the
            // palette holds.
            std::set<int32_t> seen;
            for (int32_t y = 0; y < 24; ++y)
                for (int32_t x = 0; x < 32; ++x) seen.insert(PixelAt(record.image, x, y));
            f.colours = seen.size();
            facts.push_back(f);
        }
        // The depth and the transparent index + 1 that the host received, from the chunks.
        const uint8_t *p = static_cast<const uint8_t *>(GlobalLock(animation));
        // Bytes 4 to 7 of the animation hold the position of the first chunk. In a chunk, the
        // field at 4 is the distance to its bitmap and the one at 16 the bitmap's length, so the
        // next chunk starts at their sum: from position 100 with offset 40 and length 500, at 640.
        uint32_t position;
        std::memcpy(&position, p + 4, 4);
        for (FrameFacts &f : facts) {
            uint32_t offset, length;
            uint16_t value36;
            // Copied out rather than read through a pointer, because a chunk may start at an
            // address that does not suit these types.
            std::memcpy(&offset, p + position + 4, 4);
            std::memcpy(&length, p + position + 16, 4);
            std::memcpy(&value36, p + position + 36, 2);
            f.chunkValue36 = value36;
            f.bits = DibHeader(p + position + offset)->biBitCount;
            position += offset + length;
        }
        GlobalUnlock(animation);
        FreeFrameList(&list);
        GlobalFree(animation);
        return facts;
    }
};

TEST_F(FileSemanticsTest, ColourOptionsMeanWhatTheySay) {
    ASSERT_EQ(Vortica({"sample", Path("in.anm"), "--frames", "3", "--size", "32x24"}), ExitDone);
    // The rows pin down which option wins. True colour beats a palette in either order, and
    // supercompression yields a transparent index with the custom palette but not with a fixed
    // one, where the 64-colour limit still holds.
    const struct {
        std::vector<std::string> options;
        int32_t bits;       // of every frame
        size_t maxColours;  // in frame 0, 0 for no limit
        bool transparent;   // frames after the first carry a transparent index
    } cases[] = {
        {{}, 24, 0, false},
        {{"--palette", "3"}, 8, 64, false},
        {{"--set", "MainPalette=3"}, 8, 64, false},
        {{"--palette", "216-color safe"}, 8, 216, false},
        {{"--palette", "0"}, 1, 2, false},
        {{"--dither"}, 8, 0, false},
        {{"--supercompress"}, 8, 0, true},
        {{"--palette", "3", "--true-colour"}, 24, 0, false},
        {{"--true-colour", "--palette", "3"}, 24, 0, false},
        {{"--palette", "3", "--supercompress", "--custom-palette"}, 8, 0, true},
        {{"--palette", "3", "--supercompress"}, 8, 64, false},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args = {"apply", Path("in.anm"), Path("out.anm"), "-q"};
        std::string shown;
        for (const std::string &o : c.options) args.push_back(o), shown += o + " ";
        SCOPED_TRACE(shown);
        // Stops the test on a failed run; all cases share one output name, and Facts would
        // otherwise read the file of the case before.
        ASSERT_EQ(Captured(args).exit, ExitDone);
        const std::vector<FrameFacts> facts = Facts(Path("out.anm"));
        ASSERT_EQ(facts.size(), 3u);
        for (const FrameFacts &f : facts) EXPECT_EQ(f.bits, c.bits);
        // An upper bound only, as a small frame need not use every colour of its palette.
        if (c.maxColours) {
            EXPECT_LE(facts[0].colours, c.maxColours);
        }
        // Frame 1 stands for the later frames here; frame 0 is left out because a supercompressed
        // .anm may carry an index there too.
        EXPECT_EQ(facts[1].chunkValue36 != 0, c.transparent);
    }
}

// A GIF of vortica's own, read back with "Match original": the palette is its real one.
TEST_F(FileSemanticsTest, GlobalColourTableIsTheFramesRealPalette) {
    if (!GifSupported()) GTEST_SKIP() << "this build has no GIF files";
    ASSERT_EQ(Vortica({"sample", Path("s.gif"), "--frames", "3", "--size", "32x24"}), ExitDone);
    ASSERT_EQ(Vortica({"convert", Path("s.gif"), Path("c.gif")}), ExitDone);
    // The second file has been through the GIF reader and writer once more, so the palette must
    // also survive a rewrite.
    for (const char *source : {"s.gif", "c.gif"}) {
        SCOPED_TRACE(source);
        ASSERT_EQ(Vortica({"apply", Path(source), Path("m.anm"), "-q", "--palette", "Match original"}), ExitDone);
        const std::vector<FrameFacts> facts = Facts(Path("m.anm"));
        ASSERT_FALSE(facts.empty());
        EXPECT_GT(facts[0].colours, 20u) << "not one solid colour";
    }
    // Frames without a shared palette whose colours fit in one table share it as the global
    // one (round_trip_test.cpp: where local tables remain).
    static const RgbPalette one = {{255, 0, 0}, {0, 0, 255}}, other = {{0, 255, 0}, {9, 9, 9}};
    // Two one-bit frames with no colour in common: four colours together, which fit easily in one
    // table. Their pixels are left as created, and the check on frame 1 below relies on them being
    // index 0.
    HGLOBAL a = CreatePackedDib(4, 4, one, 1), b = CreatePackedDib(4, 4, other, 1);
    OutputAnimation gif;
    gif.frames = {{a, 5, -1}, {b, 5, -1}};
    std::string error;
    ASSERT_TRUE(WriteGifFile(Path("local.gif"), gif, &error)) << error;
    // The same frames again, now with a shared palette given by the caller instead of one the
    // writer must gather.
    gif.palette = one;
    gif.paletteCount = 2;
    ASSERT_TRUE(WriteGifFile(Path("global.gif"), gif, &error)) << error;
    GlobalFree(a);
    GlobalFree(b);
    const std::string local = FileBytes(Path("local.gif")), global = FileBytes(Path("global.gif"));
    // Byte 10 follows the 6-byte signature and two 2-byte screen dimensions; its top bit says that
    // a global colour table comes next.
    EXPECT_EQ((unsigned char)local[10] & 0x80, 0x80) << "the frames' colours as global colour table";
    EXPECT_EQ((unsigned char)global[10] & 0x80, 0x80);
    FrameList list{nullptr, 0};
    AnimationFileInfo info;
    ASSERT_TRUE(Load(Path("local.gif"), &list, &info));
    FrameRecord second;
    ReadFrameRecord(&list, 1, &second);
    // Green is entry 0 of the second frame's own palette. Had the frame kept index 0 while using a
    // table that starts with the first frame's colours, this pixel would come back red.
    EXPECT_EQ(PixelAt(second.image, 0, 0), (int32_t)RGB(0, 255, 0));
    FreeFrameList(&list);
}

// The host shows frame 0 whole, key-index pixels in the key colour; a GIF or PNG shows it so.
TEST_F(FileSemanticsTest, SupercompressedFirstFrameHasNoTransparentIndexInPictures) {
    ASSERT_EQ(Vortica({"sample", Path("in.anm"), "--frames", "3", "--size", "32x24"}), ExitDone);
    ASSERT_EQ(Vortica({"apply", Path("in.anm"), Path("host.anm"), "-q", "--supercompress"}), ExitDone);
    const std::vector<FrameFacts> host = Facts(Path("host.anm"));
    ASSERT_EQ(host.size(), 3u);
    EXPECT_NE(host[0].chunkValue36, 0u) << "the .anm keeps what the host received";
    if (GifSupported()) {
        ASSERT_EQ(Vortica({"apply", Path("in.anm"), Path("out.gif"), "-q", "--supercompress"}), ExitDone);
        FrameList list{nullptr, 0};
        AnimationFileInfo info;
        ASSERT_TRUE(Load(Path("out.gif"), &list, &info));
        ASSERT_EQ(info.transparentIndexes.size(), 3u);
        // Here -1 means none and the index is stored as it is, unlike the chunk field, where 0
        // means none. The first frame must lose its index while the next one keeps its own.
        EXPECT_EQ(info.transparentIndexes[0], -1);
        EXPECT_GE(info.transparentIndexes[1], 0);
        FreeFrameList(&list);
    }
    if (PngSupported()) {
        ASSERT_EQ(Vortica({"apply", Path("in.anm"), Path("f.png"), "-q", "--supercompress"}), ExitDone);
        int32_t width, height;
        std::vector<uint8_t> rgba;
        std::string error;
        // Three frames written to f.png become numbered files, so the first is f_000.png.
        ASSERT_TRUE(ReadPngPixels(Path("f_000.png"), &width, &height, &rgba, &error)) << error;
        // Steps through the fourth byte of each pixel, the opacity. A key-index pixel treated as
        // transparent would show up here as less than 255.
        for (size_t i = 3; i < rgba.size(); i += 4) ASSERT_EQ(rgba[i], 255) << "pixel " << i / 4;
    }
}

TEST_F(FileSemanticsTest, TransparencyIsKeptByConvertAndComposedByApply) {
    if (!PngSupported()) GTEST_SKIP() << "this build has no PNG files";
    HGLOBAL frame = HalfTransparentFrame(8, 6);
    std::string error;
    ASSERT_TRUE(WritePngFile(Path("t.png"), {frame, 0, -1}, &error)) << error;
    GlobalFree(frame);
    // convert keeps it, through PNG and GIF alike.
    std::vector<std::string> kept = {"k.png"};
    ASSERT_EQ(Vortica({"convert", Path("t.png"), Path("k.png")}), ExitDone);
    if (GifSupported()) {
        ASSERT_EQ(Vortica({"convert", Path("t.png"), Path("k.gif")}), ExitDone);
        // The GIF goes back to a PNG so that the same opacity check can read both routes.
        ASSERT_EQ(Vortica({"convert", Path("k.gif"), Path("kg.png")}), ExitDone);
        kept.push_back("kg.png");
    }
    for (const std::string &name : kept) {
        SCOPED_TRACE(name);
        int32_t width, height;
        std::vector<uint8_t> rgba;
        const std::string file = Path(name);  // one frame: the file named
        ASSERT_TRUE(ReadPngPixels(file, &width, &height, &rgba, &error)) << error;
        EXPECT_EQ(rgba[3], 255);
        EXPECT_EQ(rgba[0], 255) << "opaque red stays red";
        // Pixel 7 is the last of the 8-pixel top row; its opacity is byte 7 * 4 + 3 = 31.
        EXPECT_EQ(rgba[(size_t)7 * 4 + 3], 0) << "the right half stays transparent";
    }
    // apply composes over the background colour: the same as an opaque source of that colour.
    HGLOBAL opaque = CreatePackedDib(8, 6, nullptr, 24);
    void *p = GlobalLock(opaque);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 8; ++x) SetDibPixel(p, x, y, x < 4 ? RGB(255, 0, 0) : RGB(0, 200, 100));
    GlobalUnlock(opaque);
    ASSERT_TRUE(WritePngFile(Path("flat.png"), {opaque, 0, -1}, &error)) << error;
    GlobalFree(opaque);
    for (const char *source : {"t.png", "flat.png"})
        ASSERT_EQ(Vortica({"apply", Path(source), Path(std::string(source) + ".anm"), "-q", "--effect", "Solarize",
                           "--background", "0x00C864"}),
                  ExitDone);
    // Identical bytes require the background to be in place before the effect runs, so that it is
    // solarized like any other pixel.
    EXPECT_EQ(FileBytes(Path("t.png.anm")), FileBytes(Path("flat.png.anm")));
    // The composition itself, rounded.
    EXPECT_EQ(ComposePixel(0x80FFFFFFu, RGB(0, 0, 0)), (uint32_t)RGB(128, 128, 128));
    // The top byte is the opacity: at 0 the result is the background alone, whatever colour the
    // pixel carries.
    EXPECT_EQ(ComposePixel(0x00123456u, RGB(1, 2, 3)), (uint32_t)RGB(1, 2, 3));
    // At full opacity the background drops out, and the opacity byte is cleared from the result.
    EXPECT_EQ(ComposePixel(0xFF123456u, RGB(1, 2, 3)), 0x123456u);
}

TEST_F(FileSemanticsTest, LoopCountSurvivesConvertAndApply) {
    if (!GifSupported()) GTEST_SKIP() << "this build has no GIF files";
    HGLOBAL a = CreatePackedDib(4, 4, nullptr, 24), b = CreatePackedDib(4, 4, nullptr, 24);
    for (int32_t loops : {(int32_t)LoopOnce, (int32_t)LoopForever, 1, 3}) {
        SCOPED_TRACE(loops);
        OutputAnimation gif;
        gif.frames = {{a, 5, -1}, {b, 5, -1}};
        gif.loopCount = loops;
        std::string error;
        ASSERT_TRUE(WriteGifFile(Path("in.gif"), gif, &error)) << error;
        // Going through an .anm and back shows that this format carries the loop count too, not
        // just a GIF read and written directly.
        ASSERT_EQ(Vortica({"convert", Path("in.gif"), Path("mid.anm")}), ExitDone);
        ASSERT_EQ(Vortica({"convert", Path("mid.anm"), Path("back.gif")}), ExitDone);
        ASSERT_EQ(Vortica({"apply", Path("in.gif"), Path("built.gif"), "-q"}), ExitDone);
        // The source is checked along with the results, so a count lost by the writer is told
        // apart from one lost by a command.
        for (const char *name : {"in.gif", "back.gif", "built.gif"}) {
            // Declared afresh for each file, so a count left over from the previous one cannot
            // pass.
            AnimationFileInfo info;
            HGLOBAL animation = ReadGifFile(Path(name), &info, &error);
            ASSERT_NE(animation, nullptr) << error;
            EXPECT_EQ(info.loopCount, loops) << name;
            GlobalFree(animation);
        }
    }
    // Every round's frame list refers to these two bitmaps, so they are freed only after the last.
    GlobalFree(a);
    GlobalFree(b);
}

TEST_F(FileSemanticsTest, TruncatedGifKeepsItsCompleteFrames) {
    if (!GifSupported()) GTEST_SKIP() << "this build has no GIF files";
    MakeGif(Path("in.gif"));
    const std::string gif = FileBytes(Path("in.gif"));
    // Where each image descriptor starts: the cuts fall inside the frames' image data.
    std::vector<size_t> images;
    // A graphic control extension takes 8 bytes, from 0x21 0xF9 to its closing zero, and the image
    // descriptor follows it.
    for (size_t at = gif.find("\x21\xF9"); at != std::string::npos; at = gif.find("\x21\xF9", at + 1)) images.push_back(at + 8);
    // Also guards the search, since the same two bytes found by chance inside compressed data
    // would add an entry.
    ASSERT_EQ(images.size(), 3u);
    const struct {
        size_t length;
        // Without a local colour table, 13 bytes past a descriptor's start cover its 10 bytes, the
        // code size, a block length and one data byte. The last cut drops just the final byte of
        // the file, so all three frames remain.
        size_t frames;  // 0: refused
    } cuts[] = {{images[0] + 13, 0}, {images[1] + 13, 1}, {images[2] + 13, 2}, {gif.size() - 1, 3}};
    for (const auto &cut : cuts) {
        SCOPED_TRACE(cut.length);
        // The temporary stream closes at the end of this statement, so the shortened file is
        // complete on disk before it is read.
        std::ofstream(Path("cut.gif"), std::ios::binary) << gif.substr(0, cut.length);
        AnimationFileInfo info;
        std::string error;
        HGLOBAL animation = ReadGifFile(Path("cut.gif"), &info, &error);
        if (!cut.frames) {
            EXPECT_EQ(animation, nullptr);
            EXPECT_FALSE(error.empty());
            EXPECT_EQ(Captured({"convert", Path("cut.gif"), Path("x.anm")}).exit, ExitInputFailed);
            continue;
        }
        ASSERT_NE(animation, nullptr) << error;
        // The list has one entry per frame and so serves as the frame count.
        EXPECT_EQ(info.transparentIndexes.size(), cut.frames);
        EXPECT_NE(info.warning.find("breaks off after frame " + std::to_string(cut.frames)), std::string::npos) << info.warning;
        GlobalFree(animation);
        const Outcome outcome = Captured({"apply", Path("cut.gif"), Path("x.anm"), "-q"});
        EXPECT_EQ(outcome.exit, ExitDone);
        // Even with -q the warning about lost frames is printed, and once, not once per frame or
        // per reading.
        EXPECT_EQ(std::count(outcome.errors.begin(), outcome.errors.end(), '\n'), 1) << "one warning: " << outcome.errors;
    }
}

TEST_F(FileSemanticsTest, PngSequencesAreWrittenWholeAndReadBack) {
    if (!PngSupported()) GTEST_SKIP() << "this build has no PNG files";
    ASSERT_EQ(Vortica({"sample", Path("f.png"), "--frames", "5", "--size", "16x16"}), ExitDone);
    // Neither file belongs to the sequence: one has no number after the underscore, the other has
    // a different stem. Writing f.png must leave both in place.
    std::ofstream(Path("f_extra.png")) << "not a frame";
    std::ofstream(Path("g_003.png")) << "another pattern";
    // Two frames over five: f_002.png to f_004.png must go, or a later reading would mix old
    // frames with new.
    ASSERT_EQ(Vortica({"sample", Path("f.png"), "--frames", "2", "--size", "16x16"}), ExitDone);
    EXPECT_EQ(Files(), (std::vector<std::string>{"f_000.png", "f_001.png", "f_extra.png", "g_003.png"}));
    ASSERT_EQ(Vortica({"sample", Path("one.png"), "--frames", "1", "--size", "16x16"}), ExitDone);
    EXPECT_TRUE(fs::exists(Path("one.png"))) << "one frame is written as the file named";
    // The first file's name and the pattern both stand for the whole sequence.
    for (const char *input : {"f_000.png", "f_%03d.png"}) {
        SCOPED_TRACE(input);
        ASSERT_EQ(Vortica({"convert", Path(input), Path("seq.anm")}), ExitDone);
        FrameList list{nullptr, 0};
        AnimationFileInfo info;
        ASSERT_TRUE(Load(Path("seq.anm"), &list, &info));
        EXPECT_EQ(list.count, 2);
        FreeFrameList(&list);
    }
    // A frame of another size breaks the sequence.
    ASSERT_EQ(Vortica({"sample", Path("g.png"), "--frames", "1", "--size", "16x17"}), ExitDone);
    // Removed first: the Windows runtime's copy_file refuses to overwrite even when told to.
    fs::remove(Path("f_001.png"));
    fs::copy_file(Path("g.png"), Path("f_001.png"));
    EXPECT_EQ(Captured({"convert", Path("f_000.png"), Path("bad.anm")}).exit, ExitInputFailed);
}

// The files of a sequence are decoded side by side: the same frames for every job count, and
// the first file that breaks it named, as a reading in order names it.
TEST_F(FileSemanticsTest, PngSequencesReadAlikeOnEveryJobCount) {
    if (!PngSupported()) GTEST_SKIP() << "this build has no PNG files";
    ASSERT_EQ(Vortica({"sample", Path("f.png"), "--frames", "9", "--size", "24x16"}), ExitDone);
    std::string first;
    // Nine jobs for nine files gives the extreme of one file each; the single-job result is the
    // reference.
    for (const char *jobs : {"1", "2", "4", "9"}) {
        ASSERT_EQ(Vortica({"convert", Path("f_000.png"), Path("seq.anm"), "--jobs", jobs}), ExitDone);
        if (first.empty()) first = FileBytes(Path("seq.anm"));
        EXPECT_TRUE(FileBytes(Path("seq.anm")) == first) << jobs << " jobs";
    }
    ASSERT_EQ(Vortica({"sample", Path("g.png"), "--frames", "1", "--size", "24x17"}), ExitDone);
    // Three files are broken in different ways: 3 and 7 are no PNGs, and 6 is one row too high.
    // Whichever job finishes first, the report must name the lowest number.
    fs::remove(Path("f_006.png"));
    fs::copy_file(Path("g.png"), Path("f_006.png"));
    std::ofstream(Path("f_007.png")) << "not a PNG";
    fs::remove(Path("f_003.png"));
    std::ofstream(Path("f_003.png")) << "not a PNG either";
    for (const char *jobs : {"1", "4"}) {
        const Outcome broken = Captured({"convert", Path("f_000.png"), Path("bad.anm"), "--jobs", jobs});
        EXPECT_EQ(broken.exit, ExitInputFailed);
        EXPECT_NE(broken.FirstLine().find("f_003.png: "), std::string::npos) << jobs << " jobs: " << broken.errors;
    }
    // With file 3 mended, the wrong size of file 6 must be reported ahead of the unreadable file
    // 7, though a size mismatch needs the first frame for comparison.
    fs::remove(Path("f_003.png"));
    fs::copy_file(Path("f_000.png"), Path("f_003.png"));
    for (const char *jobs : {"1", "4"}) {
        const Outcome broken = Captured({"convert", Path("f_000.png"), Path("bad.anm"), "--jobs", jobs});
        EXPECT_EQ(broken.exit, ExitInputFailed);
        EXPECT_NE(broken.FirstLine().find("f_006.png: not the size of the first frame"), std::string::npos)
            << jobs << " jobs: " << broken.errors;
    }
    EXPECT_FALSE(fs::exists(Path("bad.anm")));
}

TEST_F(FileSemanticsTest, AnimatedPngIsRefusedNotCut) {
    if (!PngSupported()) GTEST_SKIP() << "this build has no PNG files";
    ASSERT_EQ(Vortica({"sample", Path("still.png"), "--frames", "1", "--size", "16x16"}), ExitDone);
    const std::string still = FileBytes(Path("still.png"));
    // The animation control chunk goes right after the header chunk (8 + 25 bytes).
    const std::string animated = still.substr(0, 33) + PngChunk("acTL", std::string("\0\0\0\2\0\0\0\0", 8)) + still.substr(33);
    // The picture data is untouched, so a reader that skipped the unfamiliar chunk would return a
    // normal still image. The refusal has to come from the chunk itself, which announces two
    // frames.
    std::ofstream(Path("anim.png"), std::ios::binary) << animated;
    std::string error;
    EXPECT_EQ(ReadPngFile(Path("anim.png"), &error), nullptr);
    EXPECT_NE(error.find("animated PNG"), std::string::npos) << error;
    const Outcome outcome = Captured({"apply", Path("anim.png"), Path("out.anm")});
    EXPECT_EQ(outcome.exit, ExitInputFailed);
    EXPECT_NE(outcome.FirstLine().find("anim.png: an animated PNG"), std::string::npos) << outcome.errors;
    EXPECT_FALSE(fs::exists(Path("out.anm")));
}

#ifndef _WIN32
TEST_F(FileSemanticsTest, ReplacedOutputsKeepModeAndLinks) {
    ASSERT_EQ(Vortica({"sample", Path("out.anm"), "--frames", "1", "--size", "16x16"}), ExitDone);
    // Owner read and write, group read: a mode that a newly created file would not have under the
    // common umask of 022, so a replacement that forgot to copy it shows.
    fs::permissions(Path("out.anm"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // The target is relative and is resolved from the link's own folder, not from the working
    // directory.
    fs::create_symlink("out.anm", Path("link.anm"));
    ASSERT_EQ(Vortica({"sample", Path("link.anm"), "--frames", "2", "--size", "16x16"}), ExitDone);
    EXPECT_TRUE(fs::is_symlink(Path("link.anm")));
    EXPECT_EQ(fs::status(Path("out.anm")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    FrameList list{nullptr, 0};
    AnimationFileInfo info;
    ASSERT_TRUE(Load(Path("out.anm"), &list, &info));
    EXPECT_EQ(list.count, 2) << "the file the link points to was replaced";
    FreeFrameList(&list);
    // The exact listing also proves that no temporary file is left behind.
    EXPECT_EQ(Files(), (std::vector<std::string>{"link.anm", "out.anm"}));
}

// Standard input and output, through the program and a shell.
TEST_F(FileSemanticsTest, StandardInputAndOutput) {
    if (!GifSupported()) GTEST_SKIP() << "this build has no GIF files";
    ASSERT_EQ(Vortica({"sample", Path("in.gif"), "--frames", "2", "--size", "16x16"}), ExitDone);
    // Quoted for the shell, so a program path with spaces stays one word.
    const std::string program = "\"" VORTICA_PROGRAM "\"";
    // The last rows need special care: bash is called by name because plain sh may lack <( ), and
    // the writer to the named pipe runs in the background because opening a pipe waits for its
    // other end.
    const struct {
        std::string command, output;
    } cases[] = {
        {program + " apply - - -q < \"" + Path("in.gif") + "\" > \"" + Path("a.gif") + "\"", "a.gif"},
        {program + " convert - --format anm - < \"" + Path("in.gif") + "\" > \"" + Path("b.anm") + "\"", "b.anm"},
        {"cat \"" + Path("in.gif") + "\" | " + program + " preview - -o \"" + Path("c.png") + "\"", "c.png"},
        {program + " preview \"" + Path("in.gif") + "\" - > \"" + Path("c2.png") + "\"", "c2.png"},
        // Paths that give their bytes once are read once.
        {"cat \"" + Path("in.gif") + "\" | " + program + " convert /dev/stdin \"" + Path("d.anm") + "\"", "d.anm"},
        {"bash -c '" + program + " convert <(cat \"" + Path("in.gif") + "\") \"" + Path("e.anm") + "\"'", "e.anm"},
        {"mkfifo \"" + Path("pipe.gif") + "\" && { cat \"" + Path("in.gif") + "\" > \"" + Path("pipe.gif") + "\" & " + program +
             " convert \"" + Path("pipe.gif") + "\" \"" + Path("f.anm") + "\"; }",
         "f.anm"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        // The program is the last command of each line, so the shell's status is its exit code,
        // not that of cat.
        ASSERT_EQ(std::system(c.command.c_str()), 0);
        FrameList list{nullptr, 0};
        AnimationFileInfo info;
        // Loading the result also shows that no message was mixed into the bytes sent to standard
        // output.
        ASSERT_TRUE(Load(Path(c.output), &list, &info));
        EXPECT_GE(list.count, 1);
        FreeFrameList(&list);
    }
}
#endif

}  // namespace
