// Normalize: stretch the luminance range between the 1% limits, per frame or over all frames.
#include "effects/normalize.h"

#include "effects/effect_framework.h"
#include "effects/param_declarations.h"
#include "host/animation.h"
#include "image/palette.h"
#include "platform/workers.h"

namespace {

// The luminance is the grey level of 1-bit decisions.
inline uint32_t Luminance(uint32_t red, uint32_t green, uint32_t blue) {
    // CountLuminances also calls this with one channel at a time and adds the three results, which
    // matches a full call only while GreyLevel is a sum of one whole-number term per channel.
    return (uint32_t)GreyLevel((int32_t)red, (int32_t)green, (int32_t)blue);
}

// Walks in from each end until more than threshold pixels have been passed. With threshold 10, 8
// pixels at 20 and 5 at 30, low becomes 30. An empty histogram leaves low at 255 and high at 0,
// which BuildLevelTable takes as nothing to stretch.
void FindLimits(const uint32_t *histogram, uint64_t threshold, int32_t *low, int32_t *high) {
    uint64_t sum = 0;
    *low = 255;
    for (int32_t i = 0; i <= 254; ++i)
        if ((sum += histogram[i]) > threshold) {
            *low = i;
            break;
        }
    sum = 0;
    *high = 0;
    for (int32_t i = 255; i >= 1; --i)
        if ((sum += histogram[i]) > threshold) {
            *high = i;
            break;
        }
}

// Adds to the histogram without clearing it, so the caller supplies zeroes for a fresh count or
// earlier counts to build on.
void CountLuminances(const KernelImages &images, uint32_t *histogram, KernelForm form) {
    if (form == KernelForm::Plain || images.bits != 24) {
        for (int32_t y = 0; y < images.height; ++y)
            for (int32_t x = 0; x < images.width; ++x) {
                const uint32_t c = (uint32_t)GetDibPixel(images.source, x, y);
                ++histogram[Luminance(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF)];
            }
        return;
    }
    // Rows stored blue, green, red; the three terms as tables.
    uint8_t blueTerm[256], greenTerm[256], redTerm[256];
    for (uint32_t v = 0; v < 256; ++v) {
        blueTerm[v] = (uint8_t)Luminance(0, 0, v);
        greenTerm[v] = (uint8_t)Luminance(0, v, 0);
        redTerm[v] = (uint8_t)Luminance(v, 0, 0);
    }
    for (int32_t y = 0; y < images.height; ++y) {
        const uint8_t *row = PictureRow(images.source, y);
        for (int32_t x = 0; x < images.width; ++x, row += 3) ++histogram[blueTerm[row[0]] + greenTerm[row[1]] + redTerm[row[2]]];
    }
}

// Sends red, green and blue through the same table, although the limits come from luminance. The
// images must have been made with a result.
void ApplyLevels(const KernelImages &images, const uint32_t *levels, KernelForm form) {
    if (form == KernelForm::Plain || images.bits != 24) {
        for (int32_t y = 0; y < images.height; ++y)
            for (int32_t x = 0; x < images.width; ++x) {
                const uint32_t c = (uint32_t)GetDibPixel(images.source, x, y);
                SetDibPixel(images.result, x, y,
                            levels[c & 0xFF] | levels[(c >> 8) & 0xFF] << 8 | levels[(c >> 16) & 0xFF] << 16);
            }
        return;
    }
    uint8_t table[256];
    // Table entries are at most 255, so narrowing them to bytes loses nothing.
    for (int32_t i = 0; i < 256; ++i) table[i] = (uint8_t)levels[i];
    // Only pixel bytes are mapped; row padding is left out. Channel order does not matter here
    // because all three share one table.
    const size_t rowBytes = 3 * (size_t)images.width;
    for (int32_t y = 0; y < images.height; ++y) {
        const uint8_t *from = PictureRow(images.source, y);
        uint8_t *to = PictureRow(images.result, y);
        for (size_t i = 0; i < rowBytes; ++i) to[i] = table[from[i]];
    }
}

uint32_t PixelCount(const KernelImages &images) { return (uint32_t)images.width * (uint32_t)images.height; }

}  // namespace

void BuildLevelTable(const uint32_t *histogram, uint32_t pixelCount, uint32_t *levels) {
    int32_t low, high;
    // Leaves out up to 1 % of the pixels at either end, so a few stray dark or bright ones do not
    // set the range.
    FindLimits(histogram, pixelCount / 100, &low, &high);
    // One level can hold nearly everything: of 1000 pixels, 995 at 100 and 5 at 180 give 100 for
    // both limits. A threshold of 0 then takes the true extremes, 100 and 180.
    if (low == high) FindLimits(histogram, 0, &low, &high);
    // With limits 50 and 200, level 125 becomes 75 * 254 / 150 = 127. The upper limit itself maps
    // to 254 and only levels above it to 255. The division is reached only when low is below high,
    // so it never divides by zero.
    for (int32_t i = 0; i < 256; ++i) {
        if (low >= high)
            levels[i] = (uint32_t)i;  // one luminance only (or none): nothing to stretch, keep the picture
        else if (i < low)
            levels[i] = 0;
        else if (i > high)
            levels[i] = 255;
        else
            levels[i] = (uint32_t)((i - low) * 254 / (high - low));
    }
}

HGLOBAL NormalizeKernel(HGLOBAL source, KernelForm form) {
    uint32_t histogram[256] = {0}, levels[256];
    KernelImages images(source);
    if (!images) return nullptr;
    // The whole picture has to be counted before the first pixel can be mapped, hence two passes
    // over the source.
    CountLuminances(images, histogram, form);
    BuildLevelTable(histogram, PixelCount(images), levels);
    ApplyLevels(images, levels, form);
    return images.Keep();
}

// The first call creates both blocks, and later calls add to the same histogram and rebuild the
// levels from it. The blocks stay in tables on failure as well, so the caller ends with
// FreeLevelTables whatever was returned.
Result AccumulateLevels(HGLOBAL frame, LevelTables *tables, KernelForm form) {
    if (!tables->histogram) tables->histogram = GlobalAlloc(GHND, 256 * sizeof(uint32_t));
    if (!tables->levels) tables->levels = GlobalAlloc(GHND, 256 * sizeof(uint32_t));
    if (!tables->histogram || !tables->levels) return Result::OutOfMemory;
    if (!frame) return Result::BadInput;
    // Counting only reads the frame, so no result image is allocated.
    const KernelImages images(frame, ResultShape::NoResult);
    if (!images) return Result::OutOfMemory;
    const LockedBlock histogram(tables->histogram), levels(tables->levels);
    if (!histogram || !levels) return Result::OutOfMemory;
    CountLuminances(images, histogram.as<uint32_t>(), form);
    BuildLevelTable(histogram.as<uint32_t>(), PixelCount(images), levels.as<uint32_t>());
    return Result::Ok;
}

// Gives a new image and leaves dib as it was, so the caller still has to free or keep the old one.
HGLOBAL ApplyLevelTable(HGLOBAL dib, const LevelTables *tables, KernelForm form) {
    const LockedBlock levels(tables->levels);
    if (!levels) return nullptr;
    KernelImages images(dib);
    if (!images) return nullptr;
    ApplyLevels(images, levels.as<uint32_t>(), form);
    return images.Keep();
}

void FreeLevelTables(LevelTables *tables) {
    if (tables->histogram) GlobalFree(tables->histogram);
    if (tables->levels) GlobalFree(tables->levels);
    // Cleared handles make a second call harmless and let AccumulateLevels start over.
    tables->histogram = tables->levels = nullptr;
}

Result NormalizeBuild(const EffectEntry *entry, BuildRequest *request, const int32_t *values) {
    // Only a Distributed value of 1 pools the frames; otherwise the standard build runs.
    if (entry->paramCount < 1 || values[0] != 1) return EffectStandardBuild(entry, request, values);
    FrameList *frames = request->frames;
    LoadFrameList(frames);
    const int32_t n = frames->count;
    // Each frame is visited twice, once to count and once to map, so progress runs from 0 to n - 1
    // and then from n to 2n - 1.
    const int64_t total = 2 * (int64_t)n;
    LevelTables tables = {nullptr, nullptr};
    // One frame after another, because all of them add to the same histogram, and complete before
    // any mapping, because the last frame can still move the limits.
    for (int32_t i = 0; i < n; ++i) {
        FrameRecord record;
        // A frame whose luminances cannot be counted adds nothing; the others still count.
        if (ReadFrameRecord(frames, i, &record)) (void)AccumulateLevels(record.image, &tables);
        ReportProgress(request, i, total);
    }
    // The shared table is only read from here on, so frames can take it side by side.
    RunItems(
        n,
        [&](int32_t i, int32_t) {
            // Local to the item, so frames handled at the same time do not share a record.
            FrameRecord record;
            if (ReadFrameRecord(frames, i, &record)) {
                // When this gives null, the list is not written and the frame keeps its old image.
                HGLOBAL normalized = ApplyLevelTable(record.image, &tables);
                HGLOBAL old = record.image;
                record.image = normalized;
                // The old image goes only once the list holds the new one.
                if (normalized && WriteFrameRecord(frames, i, &record))
                    GlobalFree(old);
                else if (normalized)
                    GlobalFree(normalized);
            }
            return 1;
        },
        [&](int32_t i, int32_t) { ReportProgress(request, n + (int64_t)i, total); });
    // Has to follow RunItems, whose items read the level table.
    FreeLevelTables(&tables);
    return Result::Ok;
}

namespace {

// The preview, and the build without Distributed, normalize each picture by itself.
HGLOBAL ApplyNormalize(HGLOBAL source, const int32_t *) { return NormalizeKernel(source); }

}  // namespace

// Settings of "Normalize", in settings-file order.
#define NORMALIZE_PARAMS(PARAM)                                               \
    PARAM(Style019Distributed, CheckBox(0, "Distributed", "Distributed", 1))
DECLARE_EFFECT_PARAMS(kNormalizeParams, 214, NORMALIZE_PARAMS);

// NormalizeBuild goes in beside ApplyNormalize because pooling needs the whole frame list, while
// ApplyNormalize sees a single picture.
const EffectEntry NormalizeEffect = DeclaredEffect("Normalize", 19, kNormalizeParams, ApplyNormalize, NormalizeBuild);
