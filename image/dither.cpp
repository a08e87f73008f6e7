// Error-diffusion reduction: Floyd-Steinberg in colour, and a toned grey dither at 1 bit.
#include "image/dither.h"

#include <cstring>
#include <type_traits>

#include "image/palette.h"
#include "image/pixel_rows.h"
#include "platform/locked_block.h"
#include "settings/settings.h"

namespace {

int32_t Clamp255(int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// k/16 of an error, as DitherRounding says: floored by a shift (the plug-in's arithmetic,
// which drifts towards the negative errors: darker), or symmetric about zero.
template <int32_t Rounding>
int32_t Share(int32_t k, int32_t d) {
    // For v = 25 nearest gives 2, toward zero 1 and floor 1; for v = -25 they give -2, -1 and -2.
    // Floor is thus the one that treats the two signs differently.
    const int32_t v = k * d;
    if (Rounding == DitherNearest) return v >= 0 ? (v + 8) >> 4 : -((8 - v) >> 4);
    if (Rounding == DitherTowardZero) return v / 16;
    return v >> 4;
}

// A zero-filled working block, guarded.
LockedBlock WorkingBlock(size_t bytes) { return LockedBlock::Fresh(GlobalAlloc(GHND, bytes ? bytes : 1)); }

// Colour of each value of a stored row: the value itself at 24 bits, else its table entry.
void RowColours(const void *dib, const RgbTriple *table, int32_t row, int32_t *values) {
    ReadStoredRow(dib, row, values);
    if (DibHeader(dib)->biBitCount > 8) return;
    for (int32_t x = 0; x < DibHeader(dib)->biWidth; ++x) {
        // Entries past the image's own colours are zero, so an index without a colour reads as
        // black. RGB puts red in the low byte, the layout 24-bit values already have, and callers
        // need not know the source depth.
        const RgbTriple &c = table[values[x]];
        values[x] = RGB(c.red, c.green, c.blue);
    }
}

// ColourDither for the usual case, a 24-bit source reduced to 8 bits: the same sums (each
// cell adds the same terms; int16 sums wrap alike in any order), read straight from the
// stored bytes, with the edge tests taken out of the per-channel loop.
template <int32_t Rounding>
void ColourDither24To8(const void *dib, void *out, const RgbTriple *palette, int16_t *current, int16_t *next,
                       ColourMatcher *matcher) {
    const int32_t width = DibHeader(dib)->biWidth, height = DibHeader(dib)->biHeight;
    for (int32_t row = 0; row < height; ++row) {
        const uint8_t *source = StoredRow(const_cast<void *>(dib), row);
        uint8_t *target = StoredRow(out, row);
        const bool nextRow = row + 1 < height;
        for (int32_t x = 0; x < width; ++x) {
            int16_t *here = current + 3 * x;
            // The stored bytes run blue, green, red, while the error cells run red, green, blue.
            // Clamping comes before matching, so the error is measured from the clamped colour and
            // any overshoot beyond 0..255 is dropped.
            const int32_t red = Clamp255((int16_t)(here[0] + source[3 * x + 2]));
            const int32_t green = Clamp255((int16_t)(here[1] + source[3 * x + 1]));
            const int32_t blue = Clamp255((int16_t)(here[2] + source[3 * x]));
            const int32_t index = MatchColourCached(matcher, red, green, blue);
            target[x] = (uint8_t)index;
            const int32_t d[3] = {red - palette[index].red, green - palette[index].green, blue - palette[index].blue};
            const bool right = x + 1 < width;
            for (int32_t c = 0; c < 3; ++c) {
                // The shares are 7 to the right, 3 below left, 5 below and 1 below right, in
                // sixteenths. Shares that would fall outside the image are lost rather than given
                // to other neighbours.
                if (right) here[3 + c] = (int16_t)(here[3 + c] + Share<Rounding>(7, d[c]));
                if (!nextRow) continue;
                int16_t *below = next + 3 * x + c;
                if (x >= 1) below[-3] = (int16_t)(below[-3] + Share<Rounding>(3, d[c]));
                if (right) below[3] = (int16_t)(below[3] + Share<Rounding>(1, d[c]));
                below[0] = (int16_t)(below[0] + Share<Rounding>(5, d[c]));
            }
        }
        // The errors gathered for the following row become the current ones, and the emptied row
        // collects anew. Both rows must be zero on entry, which the zero-filled working block
        // provides.
        std::memcpy(current, next, sizeof(int16_t) * 3 * (size_t)width);
        std::memset(next, 0, sizeof(int16_t) * 3 * (size_t)width);
    }
}

// The working rows: values of one source row, then two error rows of 3 * width.
template <int32_t Rounding>
void ColourDither(const void *dib, const RgbTriple *table, void *out, const RgbTriple *palette, int32_t *values,
                  int16_t *current, int16_t *next, ColourMatcher *matcher) {
    const int32_t width = DibHeader(dib)->biWidth, height = DibHeader(dib)->biHeight;
    // The result's own depth, not the requested one, decides how indices are packed: a request for
    // 3 bits is stored at 4.
    const int32_t resultBits = DibHeader(out)->biBitCount;
    for (int32_t row = 0; row < height; ++row) {
        RowColours(dib, table, row, values);
        // The whole row is added to the carried errors before any pixel is matched, because
        // matching x pushes error into x + 1, whose cell must end up holding colour plus error.
        for (int32_t x = 0; x < width; ++x) {
            current[3 * x] = (int16_t)(current[3 * x] + (values[x] & 0xFF));
            current[3 * x + 1] = (int16_t)(current[3 * x + 1] + (values[x] >> 8 & 0xFF));
            current[3 * x + 2] = (int16_t)(current[3 * x + 2] + (values[x] >> 16 & 0xFF));
        }
        const bool nextRow = row + 1 < height;
        uint8_t *target = StoredRow(out, row);
        for (int32_t x = 0; x < width; ++x) {
            const int32_t colour[3] = {Clamp255(current[3 * x]), Clamp255(current[3 * x + 1]),
                                       Clamp255(current[3 * x + 2])};
            const int32_t index = MatchColour(matcher, colour[0], colour[1], colour[2]);
            PutIndex(target, x, resultBits, (uint32_t)index);
            const int32_t chosen[3] = {palette[index].red, palette[index].green, palette[index].blue};
            for (int32_t c = 0; c < 3; ++c) {
                const int32_t d = colour[c] - chosen[c];
                if (x + 1 < width)
                    current[3 * (x + 1) + c] = (int16_t)(current[3 * (x + 1) + c] + Share<Rounding>(7, d));
                if (!nextRow) continue;
                if (x >= 1) next[3 * (x - 1) + c] = (int16_t)(next[3 * (x - 1) + c] + Share<Rounding>(3, d));
                if (x + 1 < width) next[3 * (x + 1) + c] = (int16_t)(next[3 * (x + 1) + c] + Share<Rounding>(1, d));
                next[3 * x + c] = (int16_t)(next[3 * x + c] + Share<Rounding>(5, d));
            }
        }
        std::memcpy(current, next, sizeof(int16_t) * 3 * (size_t)width);
        std::memset(next, 0, sizeof(int16_t) * 3 * (size_t)width);
    }
}

template <int32_t Rounding>
void GreyDither(uint8_t *grey, int32_t width, int32_t height, int32_t lo, int32_t hi, void *out) {
    uint8_t tone[256];
    DitherToneTable(DitherBrightness, DitherContrast, tone);
    // The threshold is midway between the darkest and lightest grey of the source: 40 and 200 give
    // 120. The tone table alters the pixels but not this value.
    const int32_t threshold = (lo + hi) >> 1;
    // Cells are single bytes, so each addition is clamped at once and error beyond 0..255 is lost.
    // The tone curve is applied later, to grey and error together.
    auto add = [](uint8_t &cell, int32_t e) { cell = (uint8_t)Clamp255(cell + e); };
    for (int32_t row = 0; row < height; ++row) {
        uint8_t *here = grey + (size_t)row * width;
        // The next stored row, which is the one above in the picture because rows are stored
        // bottom first.
        uint8_t *above = row + 1 < height ? here + width : nullptr;
        uint8_t *target = StoredRow(out, row);
        for (int32_t x = 0; x < width; ++x) {
            const int32_t t = tone[here[x]];
            const bool set = t > threshold;
            // A tone above the threshold takes index 1, the rest index 0, whatever colours the
            // palette holds there.
            PutIndex(target, x, 1, set);
            // The sixteenth is rounded first and multiplied afterwards. With t = 100, lo = 40 and
            // floor rounding, 60 / 16 becomes 3, so the right neighbour gets 7 * 3 = 21, not the
            // 26 that Share with 7 would give.
            const int32_t e = Share<Rounding>(1, t - (set ? hi : lo));
            if (above) {
                if (x + 1 < width) add(above[x + 1], e);
                if (x >= 1) add(above[x - 1], 3 * e);
                add(above[x], 5 * e);
            }
            if (x + 1 < width) add(here[x + 1], 7 * e);
        }
    }
}

// Calls run with the rounding as a constant, so that each kernel's loop is made for it.
template <typename Run>
void WithRounding(int32_t rounding, Run run) {
    // An unknown rounding value falls through to floor.
    if (rounding == DitherNearest)
        run(std::integral_constant<int32_t, DitherNearest>());
    else if (rounding == DitherTowardZero)
        run(std::integral_constant<int32_t, DitherTowardZero>());
    else
        run(std::integral_constant<int32_t, DitherFloor>());
}

}  // namespace

void DitherToneTable(uint32_t brightness, uint32_t contrast, uint8_t *table) {
    // A straight ramp that contrast steepens: brightness 0 and contrast 64 start at -64 and climb
    // by 256 / 128 = 2, so entry 100 is 136. Contrast must stay below 128, where the divisor
    // reaches zero; beyond that the ramp would fall.
    const double step = 256.0 / (256.0 - 2.0 * (double)contrast);
    double v = (double)brightness - (double)contrast;
    for (int32_t i = 0; i < 256; ++i) {
        // The limits are tested on the double, before the cast, since converting a value outside
        // the byte's range is undefined. Entries therefore lie in 1..254.
        table[i] = v > 254 ? 254 : v < 1 ? 1 : (uint8_t)v;
        v = v + step;
    }
}

Result OpenDitherMatcher(ColourMatcher *matcher, const RgbTriple *palette, uint32_t bits, int32_t count) {
    if (bits >= 2) return OpenColourMatcher(matcher, palette, count);
    // The grey dither at 1 bit matches no colours; the palette alone carries its two entries.
    std::memset(matcher, 0, sizeof *matcher);
    // Only the pointer is stored, so the palette must outlive the matcher; DitherWithMatcher takes
    // its result colours from here.
    matcher->palette = palette;
    return Result::Ok;
}

// Opens a matcher for a single image and closes it whether or not the dither succeeds. For several
// images with one palette, open the matcher once and call DitherWithMatcher for each.
HGLOBAL DitherToPalette(HGLOBAL source, const RgbTriple *palette, uint32_t bits, int32_t count) {
    if (bits < 1 || bits > 8) return nullptr;
    ColourMatcher matcher;
    if (!OpenDitherMatcher(&matcher, palette, bits, count)) return nullptr;
    HGLOBAL result = DitherWithMatcher(source, bits, &matcher);
    CloseColourMatcher(&matcher);
    return result;
}

HGLOBAL DitherWithMatcher(HGLOBAL source, uint32_t bits, ColourMatcher *matcher, int32_t rounding) {
    if (bits < 1 || bits > 8) return nullptr;
    const RgbTriple *palette = matcher->palette;
    const LockedBlock locked(source);
    if (!locked) return nullptr;
    const void *dib = locked.data();
    const BITMAPINFOHEADER *header = DibHeader(dib);
    const int32_t sourceBits = header->biBitCount, width = header->biWidth, height = header->biHeight;
    // Sources at 1 and 32 bits are refused here, before anything is allocated.
    if (sourceBits != 4 && sourceBits != 8 && sourceBits != 24) return nullptr;
    RgbPalette table;
    DibColourTable(dib, table);

    if (bits >= 2) {
        // One source row of values and the two error rows.
        const LockedBlock work = WorkingBlock((size_t)width * (4 + 2 * 3 * 2));
        LockedBlock result = LockedBlock::Fresh(work ? CreatePackedDib(width, height, palette, bits) : nullptr);
        if (!result) return nullptr;
        void *out = result.data();
        auto *values = work.as<int32_t>();
        // The block holds 16 bytes per column: one int32 value, then two rows of three int16
        // errors. At width 100, values start at byte 0, current at 400 and next at 1000.
        auto *current = reinterpret_cast<int16_t *>(values + width);
        int16_t *next = current + 3 * (size_t)width;
        // Requests for 5 to 8 bits are all stored at 8 and take the faster loop, which leaves the
        // values row unused.
        if (sourceBits == 24 && DibHeader(out)->biBitCount == 8)
            WithRounding(rounding, [&](auto r) {
                ColourDither24To8<decltype(r)::value>(dib, out, palette, current, next, matcher);
            });
        else
            WithRounding(rounding, [&](auto r) {
                ColourDither<decltype(r)::value>(dib, table, out, palette, values, current, next, matcher);
            });
        return result.Keep();
    }
    // One row of values, then the grey copy, stored rows one after another.
    const LockedBlock work = WorkingBlock(4 * (size_t)width + (size_t)width * height);
    if (!work) return nullptr;
    auto *values = work.as<int32_t>();
    auto *grey = reinterpret_cast<uint8_t *>(values + width);
    // Starting from the opposite extremes lets the first pixel set both. The whole image is
    // scanned before dithering because the threshold and the errors depend on the final lo and hi.
    int32_t lo = 255, hi = 0;
    for (int32_t row = 0; row < height; ++row) {
        RowColours(dib, table, row, values);
        for (int32_t x = 0; x < width; ++x) {
            const int32_t v = values[x];
            const int32_t g = GreyLevel(v & 0xFF, v >> 8 & 0xFF, v >> 16 & 0xFF);
            grey[(size_t)row * width + x] = (uint8_t)g;
            if (g < lo) lo = g;
            if (g > hi) hi = g;
        }
    }
    LockedBlock result = LockedBlock::Fresh(CreatePackedDib(width, height, palette, bits));
    if (!result) return nullptr;
    void *out = result.data();
    // GreyDither spreads its errors inside the grey copy itself, so the copy is spent afterwards;
    // the source image stays unchanged.
    WithRounding(rounding, [&](auto r) { GreyDither<decltype(r)::value>(grey, width, height, lo, hi, out); });
    return result.Keep();
}
