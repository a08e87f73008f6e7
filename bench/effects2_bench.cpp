// The second group of effects on a 640 x 480 24-bit frame at their default parameters, each in
// its fast and its reference form. Reported: nanoseconds per pixel and the share of the frame
// budget used (1.0 = exactly the budget).
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>

#include "effects/glass_block_obscure.h"
#include "effects/hsb_channels.h"
#include "effects/lens_flare.h"
#include "effects/motion_blur.h"
#include "effects/oil_painting.h"
#include "effects/radial_zoom_blur.h"
#include "effects/water_drops_ripple.h"

namespace {

// Compares the fast and the reference form of ten effect kernels and relates each to a time
// budget. Every benchmark function hands RunKernel a budget in milliseconds and a lambda with
// fixed parameters; RunKernel builds the frame, reads the form from the benchmark argument, times
// the loop and derives the counters. Both forms see the same frame, since the noise generator
// starts from a constant.
const int32_t kWidth = 640, kHeight = 480;

// Smooth gradients with a little noise, so that neighbourhoods repeat colours as photographs do.
HGLOBAL MakeFrame() {
    HGLOBAL frame = CreatePackedDib(kWidth, kHeight, nullptr, 24);
    void *p = GlobalLock(frame);
    uint32_t state = 12345;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            state = state * 1103515245u + 12345u;
            // The top three bits, so the noise is 0 to 7.
            const uint32_t noise = state >> 29;
            // Multiplying before dividing matters in integer arithmetic: x / kWidth alone would be
            // 0 in every column. The blue mask is needed because (x + y) / 4 reaches 279 at the
            // bottom right, where blue starts again from 0.
            SetDibPixel(p, x, y, RGB(x * 255 / kWidth + noise, y * 255 / kHeight, ((x + y) / 4 + noise) & 0xFF));
        }
    GlobalUnlock(frame);
    return frame;
}

void RunKernel(benchmark::State &state, double budgetMs, const std::function<HGLOBAL(HGLOBAL, KernelForm)> &kernel) {
    HGLOBAL frame = MakeFrame();
    // Reads the first benchmark argument, so each registration has to supply one with Arg.
    const KernelForm form = state.range(0) ? KernelForm::Plain : KernelForm::Fast;
    // A separate wall clock, because the counters below need the mean frame time as a number
    // inside this function.
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        HGLOBAL result = kernel(frame, form);
        benchmark::DoNotOptimize(result);
        GlobalFree(result);
    }
    // Taken directly after the loop, before the frame is freed, so that only the iterations count.
    // The division gives the mean per frame.
    const double frameMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
        (double)state.iterations();
    // For example, 8 ms per frame is 8,000,000 ns over 307,200 pixels, about 26 ns per pixel;
    // against a budget of 8 ms, of_budget is then 1.0.
    state.counters["ns_per_pixel"] = frameMs * 1e6 / ((double)kWidth * kHeight);
    state.counters["of_budget"] = frameMs / budgetMs;
    state.SetLabel(form == KernelForm::Fast ? "fast" : "reference");
    GlobalFree(frame);
}

void HsbChannels(benchmark::State &state) {
    RunKernel(state, 8, [](HGLOBAL f, KernelForm form) { return HsbChannelsKernel(f, 180, 100, 100, true, 0, false, false, form); });
}
void GlassBlock(benchmark::State &state) {
    RunKernel(state, 8, [](HGLOBAL f, KernelForm form) { return GlassBlockKernel(f, 20, form); });
}
void Obscure(benchmark::State &state) {
    RunKernel(state, 8, [](HGLOBAL f, KernelForm form) { return ObscureKernel(f, 8, form); });
}
void WaterDrops(benchmark::State &state) {
    RunKernel(state, 8, [](HGLOBAL f, KernelForm form) { return WaterDropsKernel(f, 5, form); });
}
void Ripple(benchmark::State &state) {
    RunKernel(state, 25, [](HGLOBAL f, KernelForm form) { return RippleKernel(f, 100, 100, 2500, 1200, 180, 15, true, form); });
}
void ZoomBlur(benchmark::State &state) {
    RunKernel(state, 25, [](HGLOBAL f, KernelForm form) { return ZoomBlurKernel(f, 240, 8, form); });
}
void RadialBlur(benchmark::State &state) {
    // The background is passed explicitly; 0x7F7F7F has the same value in all three channels, so
    // channel order does not matter.
    RunKernel(state, 25, [](HGLOBAL f, KernelForm form) { return RadialBlurWithBackground(f, 5, 0x7F7F7F, form); });
}
void MotionBlur(benchmark::State &state) {
    RunKernel(state, 15, [](HGLOBAL f, KernelForm form) { return MotionBlurWithBackground(f, 25, 5, 45, 0x7F7F7F, form); });
}
void LensFlare(benchmark::State &state) {
    RunKernel(state, 40, [](HGLOBAL f, KernelForm form) { return LensFlareKernel(f, 50, 50, 175, form); });
}
void OilPainting(benchmark::State &state) {
    // The largest budget of the group: 80 ms is about 260 ns per pixel, against 26 for the 8 ms
    // effects.
    RunKernel(state, 80, [](HGLOBAL f, KernelForm form) { return OilPaintingWithBackground(f, 250, 0x7F7F7F, form); });
}

}  // namespace

// Argument 0: the fast form; 1: the reference form.
BENCHMARK(HsbChannels)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// Each registration gives two runs, listed as GlassBlock/0 and GlassBlock/1, so the forms appear
// next to each other.
BENCHMARK(GlassBlock)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Obscure)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(WaterDrops)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Ripple)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ZoomBlur)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(RadialBlur)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(MotionBlur)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(LensFlare)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(OilPainting)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
