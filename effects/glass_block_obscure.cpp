// Glass Block and Obscure: two effects over square blocks of the frame.
#include "effects/glass_block_obscure.h"

#include <algorithm>

#include "effects/param_declarations.h"

namespace {

// The first block is S wide with its centre at 0; the others are 2S wide, centred on 2S, 4S, ...
int64_t GlassBlockSource(int32_t coordinate, int32_t size) {
    const int64_t span = 2 * (int64_t)size;
    // Integer division picks the block. With size 20, coordinate 25 gives (25 + 20) / 40 = 1, so
    // the centre is 40.
    const int64_t centre = coordinate < size ? 0 : span * ((coordinate + (int64_t)size) / span);
    // Doubling the distance from the centre makes the half-size view: coordinate 25 reads 40 + 2 *
    // (25 - 40) = 10. The leftmost coordinate of a later block, such as 20, reads 0 or more, so
    // callers need to guard only the upper end.
    return centre + 2 * (coordinate - centre);
}

template <class Pixels>
void ObscurePixels(const Pixels &from, const Pixels &to, int32_t level) {
    // The step is cut to what remains, so the loop ends exactly on the edge and a huge level can't
    // overflow the counter. A width of 10 at level 4 gives columns 0-3, 4-7 and 8-9.
    for (int32_t top = 0; top < from.height; top += std::min(level, from.height - top))
        for (int32_t left = 0; left < from.width; left += std::min(level, from.width - left)) {
            const int32_t bottom = top + std::min(level, from.height - top);
            const int32_t right = left + std::min(level, from.width - left);
            int64_t red = 0, green = 0, blue = 0;
            for (int32_t y = top; y < bottom; ++y)
                for (int32_t x = left; x < right; ++x) {
                    const uint32_t colour = (uint32_t)from.Get(x, y);
                    red += colour & 0xFF;
                    green += colour >> 8 & 0xFF;
                    blue += colour >> 16 & 0xFF;
                }
            // Counts the pixels really in the block, so cut-off edge blocks still average
            // correctly. It is at least 1, and the divisions below drop the fraction.
            const int64_t count = (int64_t)(bottom - top) * (right - left);
            const uint32_t average = RGB(red / count, green / count, blue / count);
            for (int32_t y = top; y < bottom; ++y)
                for (int32_t x = left; x < right; ++x) to.Set(x, y, average);
        }
}

// values follows the declaration order of the settings, so a setting declared ahead of Size would
// shift this index.
HGLOBAL ApplyGlassBlock(HGLOBAL source, const int32_t *values) { return GlassBlockKernel(source, values[0]); }
HGLOBAL ApplyObscure(HGLOBAL source, const int32_t *values) { return ObscureKernel(source, values[0]); }

}  // namespace

int32_t GlassBlockSourceColumn(int32_t x, int32_t size, int32_t width) {
    const int64_t source = GlassBlockSource(x, size);
    // A column past the right edge keeps its own pixel: with size 20 and width 100, x = 95 would
    // read 110, so it stays 95.
    return source < width ? (int32_t)source : x;
}

int32_t GlassBlockSourceRow(int32_t y, int32_t size, int32_t height) {
    // Unlike columns, rows past the end all repeat the last row: y = 95 of 100 reads row 99.
    return (int32_t)std::min<int64_t>(GlassBlockSource(y, size), height - 1);
}

HGLOBAL GlassBlockKernel(HGLOBAL image, int32_t size, KernelForm form) {
    // A size of 0 would divide by zero in GlassBlockSource.
    if (size < 1) return nullptr;
    return FilterInto(image, [&](void *source, void *target) {
        const int32_t width = DibHeader(source)->biWidth, height = DibHeader(source)->biHeight;
        // One block holds both tables, the column entries first and the row entries after them, so
        // the mapping is worked out once per column and row rather than per pixel.
        WorkBlock tables(((SIZE_T)width + height) * sizeof(int32_t));
        if (!tables.data()) return false;
        int32_t *columns = static_cast<int32_t *>(tables.data()), *rows = columns + width;
        for (int32_t x = 0; x < width; ++x) columns[x] = GlassBlockSourceColumn(x, size, width);
        for (int32_t y = 0; y < height; ++y) rows[y] = GlassBlockSourceRow(y, size, height);
        return WithPixels(UseRows(form, source), [&](auto tag) {
            using Pixels = typename decltype(tag)::Pixels;
            const Pixels from(source), to(target);
            WriteEachPixel(to, [&](int32_t y) {
                const int32_t row = rows[y];
                // row is captured by value because this lambda outlives the call that declares it.
                return [&, row](int32_t x) { return (uint32_t)from.Get(columns[x], row); };
            });
            return true;
        });
    });
}

HGLOBAL ObscureKernel(HGLOBAL image, int32_t level, KernelForm form) {
    // A level of 0 would never advance the block loops.
    if (level < 1) return nullptr;
    return FilterInto(image, [&](void *source, void *target) {
        return WithPixels(UseRows(form, source), [&](auto tag) {
            using Pixels = typename decltype(tag)::Pixels;
            ObscurePixels(Pixels(source), Pixels(target), level);
            return true;
        });
    });
}

// Settings of "Glass Block", in settings-file order.
#define GLASS_BLOCK_PARAMS(PARAM)                                        \
    PARAM(Style002Size, ScrollBar(0, "Size", "Block size:", 4, 64, 20))
DECLARE_EFFECT_PARAMS(kGlassBlockParams, 115, GLASS_BLOCK_PARAMS);

const EffectEntry GlassBlockEffect = DeclaredEffect("Glass Block", 2, kGlassBlockParams, ApplyGlassBlock);

// Settings of "Obscure", in settings-file order.
#define OBSCURE_PARAMS(PARAM)                                        \
    PARAM(Style005Level, ScrollBar(0, "Level", "Level:", 2, 64, 8))
// The single setting reaches ApplyObscure as values[0].
DECLARE_EFFECT_PARAMS(kObscureParams, 127, OBSCURE_PARAMS);

const EffectEntry ObscureEffect = DeclaredEffect("Obscure", 5, kObscureParams, ApplyObscure);
