// Colour reduction on a photo-like 640 x 480 frame with a 256-entry adaptive palette.
// RemapPlainSearch and DitherPlainSearch run the same operations with one full nearest
// search per pixel, the baseline of the exact accelerated search.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "host/frame_list.h"
#include "image/dib.h"
#include "image/dither.h"
#include "image/palette.h"
#include "image/quantize.h"
#include "image/remap.h"
#include "image/resample.h"
#include "platform/workers.h"
#include "settings/settings.h"

namespace {

// Times palette reduction, dithering, palette building and resizing on synthetic 24-bit frames.
// The reduction and resize runs share one frame and palette, built once through Shared() before
// their timed loops, while the quantize runs build their own frame lists. Code paths are chosen
// through global switches (FastRemap, ColourMatchPlainSearch, QuantizePlainReduction), so a run
// sets its switches before the loop and puts them back to 0 afterwards; otherwise the next
// benchmark would measure the wrong path.
const int32_t Width = 640, Height = 480;

// Smooth gradients and soft shapes with a little sensor noise; shift moves the scene.
HGLOBAL MakePhotoLikeFrame(int32_t shift) {
    HGLOBAL dib = CreatePackedDib(Width, Height, nullptr, 24);
    void *p = GlobalLock(dib);
    uint32_t noise = 12345u + (uint32_t)shift;
    for (int32_t y = 0; y < Height; ++y)
        for (int32_t x = 0; x < Width; ++x) {
            // A linear congruential generator; unsigned arithmetic wraps by definition, so a given
            // shift yields the same noise on every run.
            noise = noise * 1103515245u + 12345u;
            // The top four bits give 0 to 15, so n lies between -8 and 7. The low bits of such a
            // generator repeat after short periods and would show as a pattern.
            const int n = (int)(noise >> 28) - 8;
            const double u = (x + shift) / (double)Width, v = y / (double)Height;
            const double sky = 0.5 + 0.5 * std::sin(6.0 * u + 2.0 * v);
            // Peaks at 1 where u is 0.6 and v is 0.4, which is x = 384, y = 192 when shift is 0; a
            // larger shift moves the peak to the left.
            const double disc = std::exp(-((u - 0.6) * (u - 0.6) + (v - 0.4) * (v - 0.4)) * 20.0);
            // The limits are applied before the cast because converting a negative double to an
            // unsigned type is undefined.
            auto clamp = [](double c) { return (uint32_t)(c < 0 ? 0 : c > 255 ? 255 : c); };
            const uint32_t r = clamp(40 + 150 * sky * (1 - v) + 120 * disc + n);
            const uint32_t g = clamp(60 + 110 * v + 80 * disc * sky + n);
            const uint32_t b = clamp(200 - 120 * v + 50 * std::cos(9.0 * u) + n);
            SetDibPixel(p, x, y, RGB(r, g, b));
        }
    GlobalUnlock(dib);
    return dib;
}

struct Fixture {
    HGLOBAL frame;
    RgbPalette palette;
    int32_t count;
    Fixture() {
        frame = MakePhotoLikeFrame(0);
        FrameList list = {GlobalAlloc(GHND, sizeof(FrameRecord)), 1};
        FrameRecord record = {};
        record.image = DuplicateBlock(frame);
        WriteFrameRecord(&list, 0, &record);
        uint32_t colours = 256;
        if (!QuantizeFrames(&colours, palette, &list)) colours = 0;
        SortPaletteByGrey(palette, (int32_t)colours);
        count = 256;
        FreeFrameList(&list);
    }
};

Fixture &Shared() {
    // A function-local static is built on the first call only, so a run filtered to the quantize
    // benchmarks never pays for it.
    static Fixture fixture;
    return fixture;
}

// The reduction function is a template argument, so remapping and dithering go through an
// identical loop and differ only in the function called.
template <HGLOBAL (*Reduce)(HGLOBAL, const RgbTriple *, uint32_t, int32_t)>
void RunReduction(benchmark::State &state, uint32_t fast, int plain) {
    Fixture &f = Shared();
    FastRemap = fast;
    ColourMatchPlainSearch = plain;
    for (auto _ : state) {
        HGLOBAL result = Reduce(f.frame, f.palette, 8, f.count);
        benchmark::DoNotOptimize(result);
        // Freed inside the loop, so memory does not grow with the iteration count; the release is
        // part of the measured time.
        GlobalFree(result);
    }
    FastRemap = 0;
    ColourMatchPlainSearch = 0;
    state.SetItemsProcessed(state.iterations() * Width * Height);
}

void RemapPlainSearch(benchmark::State &s) { RunReduction<RemapToPalette>(s, 0, 1); }
void RemapFastRemapOff(benchmark::State &s) { RunReduction<RemapToPalette>(s, 0, 0); }
void RemapFastRemapOn(benchmark::State &s) { RunReduction<RemapToPalette>(s, 1, 0); }
void DitherPlainSearch(benchmark::State &s) { RunReduction<DitherToPalette>(s, 0, 1); }
void DitherFastRemapOff(benchmark::State &s) { RunReduction<DitherToPalette>(s, 0, 0); }
void DitherFastRemapOn(benchmark::State &s) { RunReduction<DitherToPalette>(s, 1, 0); }

// Eight moving photo frames dithered through one matcher, as a build's worker does: argument
// 1 searches the whole palette per pixel, 0 takes the exact accelerated search (the same bytes).
void DitherEightFramesOneMatcher(benchmark::State &state) {
    Fixture &f = Shared();
    HGLOBAL frames[8];
    for (int32_t i = 0; i < 8; ++i) frames[i] = MakePhotoLikeFrame(i * 7);
    FastRemap = 0;
    ColourMatchPlainSearch = (int)state.range(0);
    for (auto _ : state) {
        ColourMatcher matcher;
        if (!OpenDitherMatcher(&matcher, f.palette, 8, f.count)) {
            state.SkipWithError("cannot open a matcher");
            break;
        }
        for (HGLOBAL frame : frames) {
            HGLOBAL result = DitherWithMatcher(frame, 8, &matcher);
            benchmark::DoNotOptimize(result);
            GlobalFree(result);
        }
        CloseColourMatcher(&matcher);
    }
    ColourMatchPlainSearch = 0;
    for (HGLOBAL frame : frames) GlobalFree(frame);
    state.SetItemsProcessed(state.iterations() * 8 * Width * Height);
}

// 48 photo frames to one palette: arguments (1, 1) classify frame after frame on the calling
// thread, (0, N) side by side on N workers (the same palette).
void QuantizeFortyEightFrames(benchmark::State &state) {
    FrameList list = {GlobalAlloc(GHND, 48 * sizeof(FrameRecord)), 48};
    for (int32_t i = 0; i < 48; ++i) {
        FrameRecord record = {};
        record.image = MakePhotoLikeFrame(i * 3);
        WriteFrameRecord(&list, i, &record);
    }
    QuantizeInOrder = (int)state.range(0);
    SetWorkerCount((int32_t)state.range(1));
    for (auto _ : state) {
        RgbPalette palette;
        uint32_t count = 256;
        benchmark::DoNotOptimize(QuantizeFrames(&count, palette, &list));
    }
    QuantizeInOrder = 0;
    SetWorkerCount(1);
    FreeFrameList(&list);
    state.SetItemsProcessed(state.iterations() * 48 * Width * Height);
}

// One photo frame through the octree: argument 1 walks the whole tree for every threshold,
// 0 skips the subtrees with nothing to prune (the same palette).
void QuantizeOnePhotoFrame(benchmark::State &state) {
    FrameList list = {GlobalAlloc(GHND, sizeof(FrameRecord)), 1};
    FrameRecord record = {};
    record.image = MakePhotoLikeFrame(0);
    WriteFrameRecord(&list, 0, &record);
    QuantizePlainReduction = (int)state.range(0);
    for (auto _ : state) {
        RgbPalette palette;
        uint32_t count = 256;
        benchmark::DoNotOptimize(QuantizeFrames(&count, palette, &list));
    }
    QuantizePlainReduction = 0;
    FreeFrameList(&list);
}

void ResizeToPreview(benchmark::State &state) {
    Fixture &f = Shared();
    for (auto _ : state) {
        // 300 x 225 keeps the 4:3 shape of the source: 640 / 300 and 480 / 225 are both about
        // 2.13.
        HGLOBAL result = ResizeDib(f.frame, 300, 225, 1.0);
        benchmark::DoNotOptimize(result);
        GlobalFree(result);
    }
}

}  // namespace

BENCHMARK(RemapPlainSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(RemapFastRemapOff)->Unit(benchmark::kMillisecond);
BENCHMARK(RemapFastRemapOn)->Unit(benchmark::kMillisecond);
BENCHMARK(DitherPlainSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(DitherFastRemapOff)->Unit(benchmark::kMillisecond);
BENCHMARK(DitherFastRemapOn)->Unit(benchmark::kMillisecond);
BENCHMARK(DitherEightFramesOneMatcher)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(QuantizeFortyEightFrames)->Args({1, 1})->Args({0, 1})->Args({0, 4})->Args({0, 16})->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(QuantizeOnePhotoFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(ResizeToPreview)->Unit(benchmark::kMillisecond);
