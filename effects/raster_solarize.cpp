// Raster and Solarize: banded tint and threshold inversion.
#include "effects/raster_solarize.h"

#include <cstring>

#include "effects/effect_framework.h"
#include "effects/param_declarations.h"

namespace {

// The banded rows: y0 = 0, 2*size, 4*size, ...; each band is size rows, cut at the bottom.
template <typename RowFn>
void ForEachBandRow(int32_t height, int32_t size, RowFn changeRow) {
    // 64-bit counters keep y0 + 2 * size from overflowing for a huge size. With size 2 and height
    // 7 the rows are 0, 1, 4 and 5. A size of 0 would never advance, so callers must rule it out.
    for (int64_t y0 = 0; y0 < height; y0 += 2 * (int64_t)size)
        for (int64_t y = y0; y < y0 + size && y < height; ++y) changeRow((int32_t)y);
}

// Both terms truncated separately, so the sum stays within 8 bits for densities in range.
inline uint32_t RasterChannel(uint32_t channel, int32_t density, int32_t tintPart) {
    // At density 160, channel 200 keeps 200 * 95 / 255 = 74, and a full tint channel adds 160,
    // giving 234. The mask stops an out-of-range density from spilling into the neighbouring
    // channel once the result is shifted.
    return (uint32_t)((int32_t)channel * (255 - density) / 255 + tintPart) & 0xFFu;
}

}  // namespace

HGLOBAL RasterKernelWithTint(HGLOBAL source, int32_t density, int32_t size, COLORREF tint, KernelForm form) {
    if (size < 1) return nullptr;
    KernelImages images(source, ResultShape::TrueColour);
    if (!images) return nullptr;
    const int32_t tintRed = (int32_t)GetRValue(tint) * density / 255;
    const int32_t tintGreen = (int32_t)GetGValue(tint) * density / 255;
    const int32_t tintBlue = (int32_t)GetBValue(tint) * density / 255;

    // The table form below walks three bytes a pixel in the source as well as the result, so other
    // depths go through the pixel calls.
    if (form == KernelForm::Plain || images.bits != 24) {
        // The rows between the bands stay as copied here, and the band rows are read back from the
        // result before being tinted.
        CopyDibPixels(images.result, images.source, images.width, images.height);
        ForEachBandRow(images.height, size, [&](int32_t y) {
            for (int32_t x = 0; x < images.width; ++x) {
                const uint32_t c = (uint32_t)GetDibPixel(images.result, x, y);
                SetDibPixel(images.result, x, y,
                            RasterChannel(c & 0xFF, density, tintRed) |
                                RasterChannel((c >> 8) & 0xFF, density, tintGreen) << 8 |
                                RasterChannel((c >> 16) & 0xFF, density, tintBlue) << 16);
            }
        });
        return images.Keep();
    }

    // Rows stored blue, green, red: one table per channel in that order.
    uint8_t table[3][256];
    // The tint parts are listed in stored byte order, so table 0 serves blue. Swapping two entries
    // would exchange their tints.
    const int32_t tintParts[3] = {tintBlue, tintGreen, tintRed};
    for (int c = 0; c < 3; ++c)
        for (uint32_t v = 0; v < 256; ++v) table[c][v] = (uint8_t)RasterChannel(v, density, tintParts[c]);
    const size_t rowBytes = 3 * (size_t)images.width;
    for (int32_t y = 0; y < images.height; ++y)
        std::memcpy(PictureRow(images.result, y), PictureRow(images.source, y), rowBytes);
    // Tinting in place works because each band row is visited once; a second pass would blend the
    // tint in again.
    ForEachBandRow(images.height, size, [&](int32_t y) {
        uint8_t *row = PictureRow(images.result, y);
        for (size_t i = 0; i < rowBytes; i += 3) {
            row[i] = table[0][row[i]];
            row[i + 1] = table[1][row[i + 1]];
            row[i + 2] = table[2][row[i + 2]];
        }
    });
    return images.Keep();
}

HGLOBAL RasterKernel(HGLOBAL source, int32_t density, int32_t size) {
    const COLORREF tint = EffectBackgroundColor();
    return RasterKernelWithTint(source, density, size, tint);
}

HGLOBAL SolarizeKernel(HGLOBAL source, int32_t threshold) {
    KernelImages images(source);
    if (!images) return nullptr;
    // The loop below treats every byte of a row as a colour channel, which would be wrong for
    // palette indices.
    if (images.bits != 24) return nullptr;
    uint8_t table[256];
    // Each channel is judged alone, so one pixel can have some channels inverted and others kept.
    // At threshold 128, 100 becomes 155 and 127 becomes 128, while 128 and 200 stay. One table
    // serves all three channels, so their byte order does not matter.
    for (int32_t b = 0; b < 256; ++b) table[b] = (uint8_t)(b < threshold ? 255 - b : b);
    const size_t rowBytes = 3 * (size_t)images.width;
    for (int32_t y = 0; y < images.height; ++y) {
        const uint8_t *from = PictureRow(images.source, y);
        uint8_t *to = PictureRow(images.result, y);
        for (size_t i = 0; i < rowBytes; ++i) to[i] = table[from[i]];
    }
    return images.Keep();
}

namespace {

HGLOBAL ApplyRaster(HGLOBAL source, const int32_t *values) {
    return RasterKernel(source, values[0], values[1]);
}

HGLOBAL ApplySolarize(HGLOBAL source, const int32_t *values) { return SolarizeKernel(source, values[0]); }

}  // namespace

// Settings of "Raster", in settings-file order.
#define RASTER_PARAMS(PARAM)                                                  \
    PARAM(Style011Density, ScrollBar(0, "Density", "Density:", 1, 255, 160))  \
    PARAM(Style011Size, ScrollBar(1, "Size", "Size:", 1, 8, 1))
// ApplyRaster reads these by position, density first and then size, so the order here must match
// it.
DECLARE_EFFECT_PARAMS(kRasterParams, 175, RASTER_PARAMS);

const EffectEntry RasterEffect = DeclaredEffect("Raster", 11, kRasterParams, ApplyRaster);

// Settings of "Solarize", in settings-file order.
#define SOLARIZE_PARAMS(PARAM)                                                      \
    PARAM(Style012Threshold, ScrollBar(0, "Threshold", "Threshold:", 1, 255, 128))
DECLARE_EFFECT_PARAMS(kSolarizeParams, 181, SOLARIZE_PARAMS);

const EffectEntry SolarizeEffect = DeclaredEffect("Solarize", 12, kSolarizeParams, ApplySolarize);
