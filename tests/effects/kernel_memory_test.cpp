// What a kernel run holds beyond its source and result: at most about one more frame, so
// that each worker of a build adds little more than the frame it is filtering.
#include <functional>

#include "effects/emboss.h"
#include "effects/gaussian_blur.h"
#include "effects/oil_painting.h"
#include "tests/effects/effect_test_support.h"

namespace {

class KernelMemory : public LeakCheck {};

TEST_F(KernelMemory, ScratchStaysWithinOneFrame) {
    struct Case {
        const char *kernel;
        int32_t width, height;
        std::function<HGLOBAL(HGLOBAL)> run;
    };
    const Case cases[] = {
        {"Emboss, depth 15", 200, 160, [](HGLOBAL s) { return EmbossKernel(s, 5, 15); }},
        {"Emboss, depth 51", 640, 480, [](HGLOBAL s) { return EmbossKernel(s, 5, 51); }},
        {"Gaussian Blur, depth 15", 200, 160, [](HGLOBAL s) { return GaussianBlurKernel(s, 5, 15); }},
        {"Gaussian Blur, depth 100", 320, 240, [](HGLOBAL s) { return GaussianBlurKernel(s, 50, 100); }},
        {"Oil Painting, radius 400", 200, 160, [](HGLOBAL s) { return OilPaintingWithBackground(s, 400, 0x7F7F7F); }},
    };
    for (const Case &c : cases) {
        HGLOBAL source = MakeRandomDib24(c.width, c.height, 3);
        const uint64_t frameBytes = 3ull * c.width * c.height, before = KernelScratchBytes();
        HGLOBAL result = c.run(source);
        const uint64_t scratch = KernelScratchBytes() - before;
        EXPECT_NE(result, nullptr) << c.kernel;
        EXPECT_LE(scratch, frameBytes) << c.kernel << ": " << scratch << " bytes of scratch for a frame of " << frameBytes;
        GlobalFree(result);
        GlobalFree(source);
    }
}

}  // namespace
