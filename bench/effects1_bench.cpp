// Each kernel on a 640 x 480 24-bit frame at its default parameters; time per pixel beside the
// time per frame. Targets: Raster, Solarize, Bump, Neon, Normalize under 3 ms; Gaussian Blur
// under 5 ms; Swirl, Implode, Explode under 15 ms; Emboss (15 x 15) under 60 ms.
#include <benchmark/benchmark.h>

#include <functional>

#include "effects/bump_neon.h"
#include "effects/emboss.h"
#include "effects/gaussian_blur.h"
#include "effects/normalize.h"
#include "effects/raster_solarize.h"
#include "effects/swirl_implode_explode.h"
#include "image/dib.h"

namespace {

const int32_t kWidth = 640, kHeight = 480;

HGLOBAL Frame() {
    HGLOBAL dib = CreatePackedDib(kWidth, kHeight, nullptr, 24);
    void *p = GlobalLock(dib);
    uint32_t state = 12345;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            // A smooth picture with some noise, so that no kernel sees only flat areas.
            const uint32_t level = (uint32_t)((x * 255 / kWidth + y * 255 / kHeight) / 2 + (state & 31)) & 0xFF;
            SetDibPixel(p, x, y, level | ((level * 3) & 0xFF) << 8 | (255 - level) << 16);
        }
    GlobalUnlock(dib);
    return dib;
}

void RunKernel(benchmark::State &state, const std::function<HGLOBAL(HGLOBAL)> &kernel) {
    HGLOBAL frame = Frame();
    for (auto _ : state) {
        HGLOBAL result = kernel(frame);
        benchmark::DoNotOptimize(result);
        GlobalFree(result);
    }
    GlobalFree(frame);
    // Seconds per pixel, shown with an SI prefix ("4.5n" is 4.5 ns).
    state.counters["per_pixel"] = benchmark::Counter((double)kWidth * kHeight,
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK_CAPTURE(RunKernel, Raster, [](HGLOBAL f) { return RasterKernel(f, 160, 1); })->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunKernel, Solarize, [](HGLOBAL f) { return SolarizeKernel(f, 128); })->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunKernel, Bump, [](HGLOBAL f) { return BumpKernel(f); })->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunKernel, Neon, [](HGLOBAL f) { return NeonKernel(f); })->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunKernel, Normalize, [](HGLOBAL f) { return NormalizeKernel(f); })->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunKernel, GaussianBlur, [](HGLOBAL f) { return GaussianBlurKernel(f, 5, 15); })->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunKernel, Swirl, [](HGLOBAL f) { return SwirlKernel(f, 1485); })->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunKernel, Implode, [](HGLOBAL f) { return ImplodeKernel(f, 50, 50, 50); })->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunKernel, Explode, [](HGLOBAL f) { return ExplodeKernel(f, 50, 50, 50); })->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunKernel, Emboss, [](HGLOBAL f) { return EmbossKernel(f, 5, 15); })->Unit(benchmark::kMillisecond);
// The plain per-pixel forms, side by side, for the ratio.
BENCHMARK_CAPTURE(RunKernel, GaussianBlurPlain, [](HGLOBAL f) { return GaussianBlurKernel(f, 5, 15, KernelForm::Plain); })->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunKernel, SwirlPlain, [](HGLOBAL f) { return SwirlKernelWithFallback(f, 1485, 0x7F7F7F, KernelForm::Plain); })->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunKernel, ImplodePlain, [](HGLOBAL f) { return PinchKernelWithFallback(f, 0.5, 50, 50, 0x7F7F7F, KernelForm::Plain); })->Unit(benchmark::kMillisecond);
