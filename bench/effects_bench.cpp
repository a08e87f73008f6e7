// Each kernel on a 640 x 480 24-bit frame at its default parameters.
// First group: time per frame and per pixel. Targets: Raster, Solarize, Bump, Neon, Normalize
// under 3 ms; Gaussian Blur under 5 ms; Swirl, Implode, Explode under 15 ms; Emboss (15 x 15)
// under 60 ms.
// Second group: each in its fast and its reference form (argument 0 and 1), reported as
// nanoseconds per pixel and the share of the frame budget used (1.0 = exactly the budget).
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>

#include "effects/bump_neon.h"
#include "effects/emboss.h"
#include "effects/gaussian_blur.h"
#include "effects/glass_block_obscure.h"
#include "effects/hsb_channels.h"
#include "effects/lens_flare.h"
#include "effects/motion_blur.h"
#include "effects/normalize.h"
#include "effects/oil_painting.h"
#include "effects/radial_zoom_blur.h"
#include "effects/raster_solarize.h"
#include "effects/swirl_implode_explode.h"
#include "effects/water_drops_ripple.h"
#include "image/dib.h"

namespace {

// Measures effect kernels through two runners. RunKernel takes a kernel with all its parameters
// bound and reports time per pixel; RunKernelForms also reads a benchmark argument that picks the
// fast or the reference form and reports the share of a budget. Each runner builds its own
// synthetic frame before timing and reuses it for every iteration, so a kernel has to leave its
// source intact and return a new block, which the loop frees. The two groups use different
// pictures, so their times per pixel are not directly comparable.
const int32_t kWidth = 640, kHeight = 480;

// Builds the first group's picture: a diagonal gradient with up to 31 levels of noise, the three
// channels derived from one level.
HGLOBAL NoisyGradientFrame() {
    HGLOBAL dib = CreatePackedDib(kWidth, kHeight, nullptr, 24);
    void *p = GlobalLock(dib);
    // The seed must not be 0: the xorshift steps below would then yield 0 for every pixel and the
    // noise would vanish.
    uint32_t state = 12345;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            // A smooth picture with some noise, so that no kernel sees only flat areas.
            const uint32_t level = (uint32_t)((x * 255 / kWidth + y * 255 / kHeight) / 2 + (state & 31)) & 0xFF;
            // Level 100 gives the bytes 100, 44 and 155 from low to high. The mask on the middle
            // byte is needed because 3 * 100 = 300 would otherwise carry into the high byte.
            SetDibPixel(p, x, y, level | ((level * 3) & 0xFF) << 8 | (255 - level) << 16);
        }
    GlobalUnlock(dib);
    return dib;
}

// The kernel is called through std::function once per frame, so that overhead is spread over
// 307,200 pixels and does not distort the result.
void RunKernel(benchmark::State &state, const std::function<HGLOBAL(HGLOBAL)> &kernel) {
    HGLOBAL frame = NoisyGradientFrame();
    for (auto _ : state) {
        HGLOBAL result = kernel(frame);
        // Makes the result count as used, so the compiler cannot drop the work that produced it.
        benchmark::DoNotOptimize(result);
        // This would free the source under the next iteration if a kernel ever handed back its
        // input block instead of a new one.
        GlobalFree(result);
    }
    GlobalFree(frame);
    // Seconds per pixel, shown with an SI prefix ("4.5n" is 4.5 ns).
    state.counters["per_pixel"] = benchmark::Counter((double)kWidth * kHeight,
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

// The second group's frame and runner.


// Smooth gradients with a little noise, so that neighbourhoods repeat colours as photographs do.
HGLOBAL PhotoLikeFrame() {
    // Unlike the first group's picture, the channels follow different gradients: red across, green
    // down and blue along the diagonal.
    HGLOBAL frame = CreatePackedDib(kWidth, kHeight, nullptr, 24);
    void *p = GlobalLock(frame);
    uint32_t state = 12345;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            state = state * 1103515245u + 12345u;
            // Keeps the top three bits, 0 to 7, so the noise is weaker than in NoisyGradientFrame
            // and close colours recur among neighbours.
            const uint32_t noise = state >> 29;
            // Blue passes 255 where x + y reaches about 1024, and the mask then wraps it to 0,
            // which puts one sharp edge in the lower right corner.
            SetDibPixel(p, x, y, RGB(x * 255 / kWidth + noise, y * 255 / kHeight, ((x + y) / 4 + noise) & 0xFF));
        }
    GlobalUnlock(frame);
    return frame;
}

// Needs a registration with Arg, because the form comes from state.range(0). budgetMs only scales
// the of_budget counter; exceeding it does not fail the run.
void RunKernelForms(benchmark::State &state, double budgetMs, const std::function<HGLOBAL(HGLOBAL, KernelForm)> &kernel) {
    HGLOBAL frame = PhotoLikeFrame();
    const KernelForm form = state.range(0) ? KernelForm::Plain : KernelForm::Fast;
    // Started after the frame is built, so that picture generation stays out of the mean.
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        HGLOBAL result = kernel(frame, form);
        benchmark::DoNotOptimize(result);
        GlobalFree(result);
    }
    // Elapsed wall time over the number of iterations the library chose; it includes freeing each
    // result, as the library's own time does.
    const double frameMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
        (double)state.iterations();
    // 1e6 turns milliseconds into nanoseconds: 15 ms per frame comes to about 49 ns per pixel.
    state.counters["ns_per_pixel"] = frameMs * 1e6 / ((double)kWidth * kHeight);
    // Below 1.0 the kernel is within its budget; 20 ms against a budget of 25 gives 0.8.
    state.counters["of_budget"] = frameMs / budgetMs;
    // The label names the form in the report, where the run's name shows only the argument 0 or 1.
    state.SetLabel(form == KernelForm::Fast ? "fast" : "reference");
    GlobalFree(frame);
}

void HsbChannels(benchmark::State &state) {
    RunKernelForms(state, 8, [](HGLOBAL f, KernelForm form) { return HsbChannelsKernel(f, 180, 100, 100, true, 0, false, false, form); });
}
void GlassBlock(benchmark::State &state) {
    RunKernelForms(state, 8, [](HGLOBAL f, KernelForm form) { return GlassBlockKernel(f, 20, form); });
}
void Obscure(benchmark::State &state) {
    RunKernelForms(state, 8, [](HGLOBAL f, KernelForm form) { return ObscureKernel(f, 8, form); });
}
void WaterDrops(benchmark::State &state) {
    RunKernelForms(state, 8, [](HGLOBAL f, KernelForm form) { return WaterDropsKernel(f, 5, form); });
}
void Ripple(benchmark::State &state) {
    // The parameters are written out here, so a changed default in the effect table does not reach
    // this benchmark by itself.
    RunKernelForms(state, 25, [](HGLOBAL f, KernelForm form) { return RippleKernel(f, 100, 100, 2500, 1200, 180, 15, true, form); });
}
void ZoomBlur(benchmark::State &state) {
    RunKernelForms(state, 25, [](HGLOBAL f, KernelForm form) { return ZoomBlurKernel(f, 240, 8, form); });
}
void RadialBlur(benchmark::State &state) {
    RunKernelForms(state, 25, [](HGLOBAL f, KernelForm form) { return RadialBlurWithBackground(f, 5, 0x7F7F7F, form); });
}
void MotionBlur(benchmark::State &state) {
    // The colour is given explicitly as an equal value in all three channels, so the result does
    // not depend on channel order.
    RunKernelForms(state, 15, [](HGLOBAL f, KernelForm form) { return MotionBlurWithBackground(f, 25, 5, 45, 0x7F7F7F, form); });
}
void LensFlare(benchmark::State &state) {
    RunKernelForms(state, 40, [](HGLOBAL f, KernelForm form) { return LensFlareKernel(f, 50, 50, 175, form); });
}
void OilPainting(benchmark::State &state) {
    RunKernelForms(state, 80, [](HGLOBAL f, KernelForm form) { return OilPaintingWithBackground(f, 250, 0x7F7F7F, form); });
}

}  // namespace


// The second macro argument becomes part of the run's name, RunKernel/Raster; the lambda binds the
// parameters so that every kernel fits the runner's single-argument signature.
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
// Uses the same 1485 as the Swirl run above, so the two times can be compared. The fallback colour
// has to be spelled out because the form follows it in the argument list.
BENCHMARK_CAPTURE(RunKernel, SwirlPlain, [](HGLOBAL f) { return SwirlKernelWithFallback(f, 1485, 0x7F7F7F, KernelForm::Plain); })->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunKernel, ImplodePlain, [](HGLOBAL f) { return PinchKernelWithFallback(f, 0.5, 50, 50, 0x7F7F7F, KernelForm::Plain); })->Unit(benchmark::kMillisecond);


// Argument 0: the fast form; 1: the reference form.
BENCHMARK(HsbChannels)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// Registered by function name, unlike the captures above, since these functions call
// RunKernelForms themselves; the argument only selects the form.
BENCHMARK(GlassBlock)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Obscure)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(WaterDrops)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Ripple)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ZoomBlur)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(RadialBlur)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(MotionBlur)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(LensFlare)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(OilPainting)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
