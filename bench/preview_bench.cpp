// The engine side of one preview repaint of the plug-in window, for a 640 x 480 source:
// the first frame loaded and filtered with the effect's default parameters, then scaled to
// fit the preview area (347 x 263 pixels inside its border, as the window has it in the
// system font). Argument: the effect's table index. The stages alone: EffectPreviewAlone
// (the filtered frame), LoadFirstFrame and ScaleFrameToPreview.
//
// Goals, printed with their verdicts after the runs (one thread, as in the plug-in): every
// effect's preview within 16 ms, a screen refresh; the whole repaint, this plus the drawing,
// within 30 ms, so the engine's part (preview and scaling) within that too; the drawing
// under Wine is timed by tests/windows/pane_screens.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "effects/effect_framework.h"
#include "effects/effect_table.h"
#include "host/animation.h"
#include "image/dib.h"
#include "image/resample.h"

namespace {

const int32_t kWidth = 640, kHeight = 480, kPreviewWidth = 347, kPreviewHeight = 263;

// A one-frame animation object holding a smooth 24-bit picture.
HGLOBAL OneFrameAnimation() {
    enum { HeaderSize = 40, ChunkHeader = 40 };
    const int32_t stride = DibStride(24, kWidth);
    const uint32_t bitmapSize = 40 + (uint32_t)(stride * kHeight);
    const size_t size = HeaderSize + ChunkHeader + bitmapSize + 4;
    HGLOBAL block = GlobalAlloc(GHND, size);
    uint8_t *bytes = static_cast<uint8_t *>(GlobalLock(block));
    auto put32 = [](uint8_t *at, uint32_t value) { memcpy(at, &value, 4); };
    put32(bytes, AnimationMagic);
    put32(bytes + 4, HeaderSize);
    put32(bytes + 16, 1);
    put32(bytes + 24, kWidth);
    put32(bytes + 28, kHeight);
    uint8_t *chunk = bytes + HeaderSize;
    put32(chunk, FrameChunkMagic);
    put32(chunk + 4, ChunkHeader);
    put32(chunk + 16, bitmapSize);
    BITMAPINFOHEADER header = {};
    header.biSize = 40;
    header.biWidth = kWidth;
    header.biHeight = kHeight;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biSizeImage = (DWORD)(stride * kHeight);
    uint8_t *bitmap = chunk + ChunkHeader;
    memcpy(bitmap, &header, sizeof header);
    for (int32_t y = 0; y < kHeight; y++)
        for (int32_t x = 0; x < kWidth; x++) {
            uint8_t *pixel = bitmap + 40 + (size_t)y * stride + (size_t)x * 3;
            pixel[0] = (uint8_t)(x * 255 / kWidth);
            pixel[1] = (uint8_t)(y * 255 / kHeight);
            pixel[2] = (uint8_t)((x + y) & 0xFF);
        }
    put32(bitmap + bitmapSize, EndChunkMagic);
    GlobalUnlock(block);
    return block;
}

// The scale the window takes for the frame, as a percentage.
int32_t PreviewPercent() {
    const int32_t byWidth = 100 * kPreviewWidth / kWidth, byHeight = 100 * kPreviewHeight / kHeight;
    return byWidth < byHeight ? byWidth : byHeight;
}

HGLOBAL ScaleToPreview(HGLOBAL image) { return ResizeDibPercent(image, PreviewPercent(), PreviewPercent()); }

struct Source {
    Source() { SourceAnimation = OneFrameAnimation(); }
    ~Source() {
        GlobalFree(SourceAnimation);
        SourceAnimation = nullptr;
    }
};

// The effect's preview of the first frame, then its scaling to the window when scale is set.
void RunPreview(benchmark::State &state, bool scale) {
    Source source;
    const EffectEntry *entry = EffectAt((int32_t)state.range(0));
    state.SetLabel(entry->name);
    int32_t values[MaxEffectParams];
    EffectParamValues(entry, values);
    for (auto _ : state) {
        PreviewRequest request = {nullptr, nullptr, kPreviewWidth, kPreviewHeight};
        EffectPreview(entry, &request, values);
        HGLOBAL scaled = scale ? ScaleToPreview(request.image) : nullptr;
        benchmark::DoNotOptimize(scale ? scaled : request.image);
        if (scaled) GlobalFree(scaled);
        GlobalFree(request.image);
    }
}

void PreviewRepaint(benchmark::State &state) { RunPreview(state, true); }
BENCHMARK(PreviewRepaint)->DenseRange(0, EffectCount - 1)->Unit(benchmark::kMillisecond);

void EffectPreviewAlone(benchmark::State &state) { RunPreview(state, false); }
BENCHMARK(EffectPreviewAlone)->DenseRange(0, EffectCount - 1)->Unit(benchmark::kMillisecond);

void LoadFirstFrame(benchmark::State &state) {
    Source source;
    for (auto _ : state) {
        HGLOBAL frame = LoadPreviewFrame();
        benchmark::DoNotOptimize(frame);
        GlobalFree(frame);
    }
}
BENCHMARK(LoadFirstFrame)->Unit(benchmark::kMillisecond);

// Argument 0: the row walk the preview uses; 1: the pixel-by-pixel reference, side by side.
void ScaleFrameToPreview(benchmark::State &state) {
    Source source;
    HGLOBAL frame = LoadPreviewFrame();
    const bool plain = state.range(0) == 1;
    state.SetLabel(plain ? "pixel by pixel" : "row walk");
    const int32_t width = kWidth * PreviewPercent() / 100, height = kHeight * PreviewPercent() / 100;
    for (auto _ : state) {
        HGLOBAL scaled = plain ? ResizeDibPlain(frame, width, height, 1.0) : ResizeDib(frame, width, height, 1.0);
        benchmark::DoNotOptimize(scaled);
        GlobalFree(scaled);
    }
    GlobalFree(frame);
}
BENCHMARK(ScaleFrameToPreview)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Shows the runs as usual and keeps each run's time per iteration in milliseconds.
class GoalReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> milliseconds;
    std::map<std::string, std::string> labels;
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
            const double seconds = run.real_accumulated_time / (double)run.iterations;
            milliseconds[run.benchmark_name()] = seconds * 1000;
            labels[run.benchmark_name()] = run.report_label;
        }
    }
};

const char *Verdict(bool holds) { return holds ? "holds" : "does not hold"; }

void PrintGoals(const GoalReporter &reporter) {
    const double previewGoal = 16, repaintGoal = 30;
    int32_t measured = 0, within = 0;
    double slowestRepaint = 0;
    std::string slowestName;
    printf("\nGoals (one thread, a 640 x 480 frame, default parameters):\n");
    for (int32_t i = 0; i < EffectCount; ++i) {
        const std::string alone = "EffectPreviewAlone/" + std::to_string(i), repaint = "PreviewRepaint/" + std::to_string(i);
        const auto found = reporter.milliseconds.find(alone);
        if (found == reporter.milliseconds.end()) continue;
        ++measured;
        within += found->second <= previewGoal;
        printf("  %-18s preview %6.2f ms (goal <= %.0f ms): %s", reporter.labels.at(alone).c_str(), found->second,
               previewGoal, Verdict(found->second <= previewGoal));
        const auto whole = reporter.milliseconds.find(repaint);
        if (whole != reporter.milliseconds.end()) {
            printf("; with the scaling %6.2f ms", whole->second);
            if (whole->second > slowestRepaint) slowestRepaint = whole->second, slowestName = reporter.labels.at(repaint);
        }
        printf("\n");
    }
    if (measured)
        printf("- every effect's preview within %.0f ms: %s (%d of %d)\n", previewGoal, Verdict(within == measured),
               within, measured);
    if (!slowestName.empty())
        printf("- the engine's part of a repaint within the %.0f ms of the whole paint: %s (slowest %s, %.2f ms; "
               "the drawing under Wine comes on top)\n",
               repaintGoal, Verdict(slowestRepaint <= repaintGoal), slowestName.c_str(), slowestRepaint);
    const auto walk = reporter.milliseconds.find("ScaleFrameToPreview/0"),
               plain = reporter.milliseconds.find("ScaleFrameToPreview/1");
    if (walk != reporter.milliseconds.end() && plain != reporter.milliseconds.end())
        printf("- scaling to the window: %.2f ms, %.1fx the pixel-by-pixel form's speed\n", walk->second,
               plain->second / walk->second);
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    PrintGoals(reporter);
    return 0;
}
