// What the file readers take from hostile or unusual files: one set of reading limits for
// every kind, PNG samples as stored, a PNG's palette, libpng's chunk limits, and .anm frames
// at any byte offset.
#include "tests/apps/vortica_fixture.h"

#include "fuzz/crafted_inputs.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#endif

namespace {

class FileReadersTest : public VorticaTest {
protected:
    std::string Write(const std::string &name, const std::string &bytes) {
        std::ofstream(Path(name), std::ios::binary) << bytes;
        return Path(name);
    }
    // The pixels of every frame as LoadFrameList gives them (COLORREFs, row by row from the top).
    static std::vector<std::vector<uint32_t>> Frames(HGLOBAL animation) {
        std::vector<std::vector<uint32_t>> frames;
        HGLOBAL before = SourceAnimation;
        SourceAnimation = animation;
        FrameList list{nullptr, 0};
        if (LoadFrameList(&list))
            for (int32_t i = 0; i < list.count; ++i) {
                FrameRecord record;
                ReadFrameRecord(&list, i, &record);
                const void *p = GlobalLock(record.image);
                std::vector<uint32_t> pixels;
                for (int32_t y = 0; y < DibHeader(p)->biHeight; ++y)
                    for (int32_t x = 0; x < DibHeader(p)->biWidth; ++x) pixels.push_back((uint32_t)GetDibPixel(p, x, y));
                GlobalUnlock(record.image);
                frames.push_back(pixels);
            }
        FreeFrameList(&list);
        SourceAnimation = before;
        return frames;
    }
};

// Many 1-bit frames of one size, as an .anm: small on disk, large once decoded.
std::string ManyOneBitFrames(int32_t width, int32_t height, int32_t count) {
    std::string anm = crafted::AnmHeader(40, (uint32_t)count, (uint32_t)width, (uint32_t)height);
    const std::string pixels(8 + ((size_t)width + 31) / 32 * 4 * (size_t)height, '\0');
    for (int32_t i = 0; i < count; ++i) crafted::AppendAnmFrame(&anm, width, height, 1, pixels);
    crafted::AppendAnmEnd(&anm);
    return anm;
}

TEST_F(FileReadersTest, EveryReaderRefusesWhatIsBeyondTheReadingLimitsWithOneMessage) {
    const std::string hugeScreen =
        std::string("GIF89a") + "\x60\xEA\x60\xEA" + std::string("\x00\x00\x00", 3) + "," + std::string(9, '\0') + "\x02\x02\x44\x01";
    const struct {
        const char *name;
        std::string bytes;
        bool needsGif, needsPng;
        const std::string &error;
    } cases[] = {
        {"wide.anm", crafted::AnmOneBitFrame(16385, 1), false, false, ImageTooLargeError()},
        {"pixels.anm", crafted::AnmOneBitFrame(8193, 8192), false, false, ImageTooLargeError()},
        {"frames.anm", ManyOneBitFrames(1, 1, (int32_t)MaxAnimationFrames + 1), false, false, AnimationTooLargeError()},
        // 22 frames of 4096 x 4096 pixels: 2 MB each on disk, 48 MB each decoded.
        {"bytes.anm", ManyOneBitFrames(4096, 4096, 22), false, false, AnimationTooLargeError()},
        {"screen.gif", hugeScreen, true, false, ImageTooLargeError()},
        {"wide.png", PngHeaderOnly(16385, 1), false, true, ImageTooLargeError()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if ((c.needsGif && !GifSupported()) || (c.needsPng && !PngSupported())) continue;
        const long live = PlatformLiveBlocks();
        std::string error;
        AnimationFileInfo info;
        EXPECT_EQ(ReadAnimationFile(Write(c.name, c.bytes), &info, &error), nullptr);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(PlatformLiveBlocks(), live);
        fs::remove(Path(c.name));
    }
    // Just within the limits, an .anm is read.
    std::string error;
    HGLOBAL edge = ReadAnimationFile(Write("edge.anm", crafted::AnmOneBitFrame(16384, 2)), nullptr, &error);
    EXPECT_NE(edge, nullptr) << error;
    if (edge) GlobalFree(edge);
}

// PNG samples are what the file stores: 16 bits scaled to 8, and no gamma correction.
TEST_F(FileReadersTest, PngSamplesAreTakenAsStored) {
    if (!PngSupported()) GTEST_SKIP() << "this build has no PNG files";
    const struct {
        const char *name;
        std::string bytes;
        std::vector<uint32_t> colours;  // COLORREFs, left to right
    } cases[] = {
        {"grey16.png", crafted::PngGrey16(), {RGB(128, 128, 128), RGB(255, 255, 255)}},
        {"linear.png", crafted::PngLinearGamma(), {RGB(64, 128, 192)}},
        {"palette.png", crafted::PngPalette(), {RGB(0, 0, 255), RGB(255, 0, 0)}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write(c.name, c.bytes);
        std::string error;
        HGLOBAL animation = ReadPngFile(path, &error);
        ASSERT_NE(animation, nullptr) << error;
        const auto frames = Frames(animation);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0], c.colours);
        GlobalFree(animation);
        int32_t width = 0, height = 0;
        std::vector<uint8_t> rgba;
        ASSERT_TRUE(ReadPngPixels(path, &width, &height, &rgba, &error)) << error;
        ASSERT_EQ(rgba.size(), 4 * c.colours.size());
        for (size_t i = 0; i < c.colours.size(); ++i) {
            EXPECT_EQ(RGB(rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2]), c.colours[i]) << "pixel " << i;
            EXPECT_EQ(rgba[4 * i + 3], 255);
        }
    }
}

// A palette PNG's PLTE is the source's own palette, which "Match original" takes.
TEST_F(FileReadersTest, PngPaletteIsTheSourcePalette) {
    if (!PngSupported() || !GifSupported()) GTEST_SKIP() << "this build has no PNG or GIF files";
    std::string error;
    HGLOBAL animation = ReadPngFile(Write("palette.png", crafted::PngPalette()), &error);
    ASSERT_NE(animation, nullptr) << error;
    AnimationHeader header;
    ASSERT_EQ(ReadAnimationHeader(animation, &header), 1);
    ASSERT_EQ(header.paletteCount, 3);
    EXPECT_EQ(RGB(header.palette[0].red, header.palette[0].green, header.palette[0].blue), RGB(255, 0, 0));
    EXPECT_EQ(RGB(header.palette[2].red, header.palette[2].green, header.palette[2].blue), RGB(0, 0, 255));
    GlobalFree(animation);
    HGLOBAL rgb = ReadPngFile(Write("rgb.png", crafted::PngLinearGamma()), &error);
    ASSERT_NE(rgb, nullptr) << error;
    ASSERT_EQ(ReadAnimationHeader(rgb, &header), 1);
    EXPECT_EQ(header.paletteCount, 0);
    GlobalFree(rgb);

    const Outcome run = Captured({"apply", Path("palette.png"), Path("out.gif"), "--palette", "Match original"});
    EXPECT_EQ(run.exit, ExitDone);
    EXPECT_EQ(run.errors.find("no palette"), std::string::npos) << run.errors;
}

// An 80-byte PNG whose text chunk claims 2 GB: both PNG readers refuse it, saying why, and
// neither allocates what the chunk claims (the peak memory of a child process that reads it;
// not measured on Windows, which has no fork()).
TEST_F(FileReadersTest, PngChunksThatClaimGigabytesCostNothing) {
    if (!PngSupported()) GTEST_SKIP() << "this build has no PNG files";
    const std::string path = Write("claims.png", crafted::PngChunkClaiming2GB());
    ASSERT_EQ(FileBytes(path).size(), 80u);
#ifndef _WIN32
    // Measured first, while this process's peak is still that of the tests before.
    std::fflush(nullptr);
    struct rusage before;
    getrusage(RUSAGE_SELF, &before);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::string ignored;
        HGLOBAL animation = ReadPngFile(path, &ignored);
        int32_t w, h;
        std::vector<uint8_t> pixels;
        const bool read = ReadPngPixels(path, &w, &h, &pixels, &ignored);
        _exit(animation || read ? 1 : 0);
    }
    int status = 0;
    struct rusage usage;
    ASSERT_EQ(wait4(child, &status, 0, &usage), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const long grownMegabytes = (usage.ru_maxrss - before.ru_maxrss) / 1024;
    EXPECT_LT(grownMegabytes, 256) << "reading it grew the peak memory by " << grownMegabytes << " MB";
#endif
    std::string error;
    EXPECT_EQ(ReadPngFile(path, &error), nullptr);
    EXPECT_EQ(error, "the file ends inside its PNG data");
    int32_t width, height;
    std::vector<uint8_t> rgba;
    error.clear();
    EXPECT_FALSE(ReadPngPixels(path, &width, &height, &rgba, &error));
    EXPECT_EQ(error, "the file ends inside its PNG data");
}

// A bitmap at an odd offset (after a palette of three entries) is read through copies, never
// through a misaligned header.
TEST_F(FileReadersTest, AnmFramesAtOddOffsetsKeepTheirOpacity) {
    const std::string path = Write("odd.anm", crafted::AnmOddPaletteOpacityFrame());
    std::string error;
    AnimationFileInfo info;
    info.keepTransparency = true;
    HGLOBAL animation = ReadAnimationFile(path, &info, &error);
    ASSERT_NE(animation, nullptr) << error;
    EXPECT_TRUE(AnimationHasOpacity(animation));
    FrameList stored{nullptr, 0};
    ASSERT_EQ(FrameListKeepingOpacity(animation, &stored), 1);
    ASSERT_EQ(stored.count, 1);
    FrameRecord record;
    ReadFrameRecord(&stored, 0, &record);
    const void *p = GlobalLock(record.image);
    EXPECT_EQ(DibHeader(p)->biBitCount, 32);
    EXPECT_EQ((uint32_t)GetDibPixel(p, 0, 0), 0x80FFFFFFu);  // stored rows are bottom-up
    GlobalUnlock(record.image);
    FreeFrameList(&stored);

    HGLOBAL composed = ComposeOntoBackground(animation, RGB(0, 0, 0));
    ASSERT_NE(composed, nullptr);
    const auto frames = Frames(composed);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], (std::vector<uint32_t>{RGB(128, 128, 128), RGB(0, 0, 255), RGB(0, 0, 0), RGB(255, 0, 0)}));
    GlobalFree(composed);
    GlobalFree(animation);
}

}  // namespace
