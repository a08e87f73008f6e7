// The GIF reader against the public decoder suite: every composed frame equals the expected
// one on its opaque pixels.
#include <filesystem>
#include <string>

#include "host/animation.h"
#include "tests/support/test_support.h"
#include "formats/image_files.h"

namespace fs = std::filesystem;

namespace {

// Reads each suite file into an animation, loads that into a frame list, and compares the list
// with the PNG frames pixel by pixel.
class GifSuiteTest : public LeakCheck {};

// The expected frames of NAME.gif: frames/NAME-N.png, or frames/NAME.png for a still.
std::vector<std::string> ExpectedFrames(const fs::path &frames, const std::string &name) {
    std::vector<std::string> paths;
    // Numbering starts at 0 and ends at the first gap. The unnumbered name is tried only when no
    // numbered frame exists.
    for (int n = 0;; ++n) {
        const fs::path path = frames / (name + "-" + std::to_string(n) + ".png");
        if (!fs::exists(path)) break;
        paths.push_back(path.string());
    }
    if (paths.empty() && fs::exists(frames / (name + ".png"))) paths.push_back((frames / (name + ".png")).string());
    return paths;
}

TEST_F(GifSuiteTest, EveryFrameMatchesItsComposedFrameOnOpaquePixels) {
    const std::string shared = SharedTestDataDir();
    const fs::path suite = fs::path(shared) / "gif-test-suite" / "gifs";
    // Missing test data or a build without the readers skips the test instead of failing it.
    if (shared.empty() || !fs::is_directory(suite)) GTEST_SKIP() << "the GIF test suite is not in ../shared/testdata";
    if (!GifSupported() || !PngSupported()) GTEST_SKIP() << "this build reads no GIF or PNG files";
    int files = 0;
    for (const auto &item : fs::directory_iterator(suite)) {
        if (item.path().extension() != ".gif") continue;
        const std::string name = item.path().stem().string();
        SCOPED_TRACE(name);
        ++files;
        const std::vector<std::string> expected = ExpectedFrames(suite / "frames", name);
        // Without expected frames there would be nothing to compare, and the file would pass
        // unnoticed.
        ASSERT_FALSE(expected.empty());
        std::string error;
        int opaque = 0;
        HGLOBAL animation = ReadGifFile(item.path().string(), nullptr, &error);
        ASSERT_NE(animation, nullptr) << error;
        // LoadFrameList takes its input from this global, so it must be set before the load.
        SourceAnimation = animation;
        FrameList list{nullptr, 0};
        EXPECT_EQ(LoadFrameList(&list), 1);
        EXPECT_EQ(list.count, (int32_t)expected.size());
        // Stops at the shorter of the two lists; a differing count has already been reported
        // above.
        for (int32_t i = 0; i < list.count && i < (int32_t)expected.size(); ++i) {
            SCOPED_TRACE(i);
            int32_t width = 0, height = 0;
            std::vector<uint8_t> rgba;
            ASSERT_TRUE(ReadPngPixels(expected[i], &width, &height, &rgba, &error)) << error;
            FrameRecord record;
            ASSERT_TRUE(ReadFrameRecord(&list, i, &record));
            const void *p = GlobalLock(record.image);
            EXPECT_EQ(DibHeader(p)->biWidth, width);
            EXPECT_EQ(DibHeader(p)->biHeight, height);
            int wrong = 0;
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x) {
                    const uint8_t *e = &rgba[((size_t)y * width + x) * 4];
                    // Alpha 0 marks a pixel the composed frame leaves transparent. Its colour
                    // carries no expectation, so it is neither compared nor counted.
                    if (e[3] == 0) continue;
                    ++opaque;
                    // The comparison adds 1 for a mismatch, which gives one total per frame
                    // instead of a message per pixel.
                    wrong += GetDibPixel(p, x, y) != (int32_t)RGB(e[0], e[1], e[2]);
                }
            GlobalUnlock(record.image);
            EXPECT_EQ(wrong, 0) << "pixels differing from " << expected[i];
        }
        // Fails a file in which every pixel was skipped, since zero mismatches would then prove
        // nothing.
        EXPECT_GT(opaque, 0);
        FreeFrameList(&list);
        GlobalFree(animation);
        // Cleared so that the global does not keep a freed handle.
        SourceAnimation = nullptr;
    }
    // Guards against a directory that exists but holds few or no GIF files.
    EXPECT_GE(files, 10);
}

}  // namespace
