// Oil Painting: the most frequent brightness level of a diamond-shaped neighbourhood.
#include "effects/oil_painting.h"

#include <cmath>
#include <cstring>

#include "effects/effect.h"
#include "effects/effect_framework.h"

// Settings of "Oil Painting", in settings-file order.
uint32_t Style006Radius = 250;

namespace {

// The literal walk: rows d below then d above (centred one column right), the centre row last.
void OilPaintingReference(void *padded, void *painted, int32_t n, int32_t width, int32_t height, int32_t *histogram) {
    const DibCallPixels from(padded), to(painted);
    for (int32_t y = n; y < n + height; ++y)
        for (int32_t x = n; x < n + width; ++x) {
            std::memset(histogram, 0, 256 * sizeof(int32_t));
            int32_t best = 0;
            auto visit = [&](int32_t column, int32_t row) {
                const int32_t colour = from.Get(column, row);
                const int32_t count = ++histogram[BrightnessLevel((uint32_t)colour)];
                if (count > best) {
                    to.Set(x, y, (uint32_t)colour);
                    best = count;
                }
            };
            for (int32_t d = n; d >= 1; --d) {
                const int32_t j = n - d;
                for (int32_t column = x + 1 - j; column <= x + 1 + j; ++column) visit(column, y + d);
                for (int32_t column = x + 1 - j; column <= x + 1 + j; ++column) visit(column, y - d);
            }
            for (int32_t column = x - n; column <= x + n; ++column) visit(column, y);
        }
}

// Counts over a plane of levels; the histogram is cleared by undoing the diamond's counts.
bool OilPaintingFast(void *padded, void *result, int32_t n) {
    const Row24Pixels from(padded), to(result);
    const int32_t size = OilPaintingDiamondSize(n);
    const SIZE_T planeBytes = (SIZE_T)from.width * from.height;
    WorkBlock work(256 * sizeof(int32_t) + (SIZE_T)size * 3 * sizeof(int32_t) + planeBytes);
    if (!work.data()) return false;
    int32_t *histogram = static_cast<int32_t *>(work.data());
    int32_t *columns = histogram + 256, *rows = columns + size, *steps = rows + size;
    uint8_t *levels = reinterpret_cast<uint8_t *>(steps + size);  // rows from the top
    OilPaintingVisitOrder(n, columns, rows);
    for (int32_t i = 0; i < size; ++i) steps[i] = rows[i] * from.width + columns[i];
    for (int32_t y = 0; y < from.height; ++y) {
        const uint8_t *p = from.At(0, y);
        uint8_t *level = levels + (size_t)y * from.width;
        for (int32_t x = 0; x < from.width; ++x, p += 3)
            level[x] = (uint8_t)BrightnessLevel(ReadColour24(p));
    }
    for (int32_t y = 0; y < to.height; ++y) {
        uint8_t *out = to.At(0, y);
        for (int32_t x = 0; x < to.width; ++x, out += 3) {
            const uint8_t *centre = levels + (size_t)(y + n) * from.width + (x + n);
            int32_t best = 0, winner = 0;
            for (int32_t i = 0; i < size; ++i) {
                const int32_t count = ++histogram[centre[steps[i]]];
                if (count > best) best = count, winner = i;
            }
            for (int32_t i = 0; i < size; ++i) histogram[centre[steps[i]]] = 0;
            std::memcpy(out, from.At(x + n + columns[winner], y + n + rows[winner]), 3);
        }
    }
    return true;
}

HGLOBAL OilPaintingPlain(HGLOBAL image, int32_t n, int32_t width, int32_t height, COLORREF background) {
    HGLOBAL padded = PadDib(image, width + 2 * n, height + 2 * n, n, n, background, KernelForm::Plain);
    if (!padded) return nullptr;
    void *from = GlobalLock(padded);
    HGLOBAL painted = from ? CreateDibShapedAfter(from) : nullptr;
    void *to = painted ? GlobalLock(painted) : nullptr;
    WorkBlock histogram(256 * sizeof(int32_t));
    const bool made = to && histogram.data();
    if (made) {
        const DibCallPixels q(to);
        for (int32_t y = 0; y < q.height; ++y)
            for (int32_t x = 0; x < q.width; ++x) q.Set(x, y, background);
        OilPaintingReference(from, to, n, width, height, static_cast<int32_t *>(histogram.data()));
    }
    if (to) GlobalUnlock(painted);
    if (from) GlobalUnlock(padded);
    GlobalFree(padded);
    HGLOBAL result = nullptr;
    if (made) {
        const RECT inside = {n, n, n + width, n + height};
        result = CropDib(painted, inside);
    }
    if (painted) GlobalFree(painted);
    return result;
}

HGLOBAL ApplyOilPainting(HGLOBAL source, const int32_t *values) { return OilPaintingKernel(source, values[0]); }

}  // namespace

int32_t OilPaintingReach(int32_t radius) { return 2 * (int32_t)std::ceil(radius / 100.0) + 1; }

int32_t OilPaintingDiamondSize(int32_t n) { return 2 * n * n + 2 * n + 1; }

void OilPaintingVisitOrder(int32_t n, int32_t *columns, int32_t *rows) {
    int32_t i = 0;
    for (int32_t d = n; d >= 1; --d) {
        const int32_t j = n - d;
        for (int32_t side = 0; side < 2; ++side)
            for (int32_t column = 1 - j; column <= 1 + j; ++column) {
                columns[i] = column;
                rows[i++] = side == 0 ? d : -d;
            }
    }
    for (int32_t column = -n; column <= n; ++column) {
        columns[i] = column;
        rows[i++] = 0;
    }
}

uint32_t BrightnessLevel(uint32_t colour) {
    return ((colour >> 16 & 0xFF) * 3735 + (colour >> 8 & 0xFF) * 19235 + (colour & 0xFF) * 9798) >> 15;
}

HGLOBAL PadDib(HGLOBAL image, int32_t width, int32_t height, int32_t left, int32_t top, COLORREF fill,
               KernelForm form) {
    void *source = GlobalLock(image);
    if (!source) return nullptr;
    RgbPalette palette;
    DibColourTable(source, palette);
    HGLOBAL result = CreatePackedDib(width, height, palette, DibHeader(source)->biBitCount);
    void *target = result ? GlobalLock(result) : nullptr;
    if (target) {
        WithPixels(UseRows(form, source) && UseRows(form, target), [&](auto tag) {
            using Pixels = typename decltype(tag)::Pixels;
            const Pixels from(source), to(target);
            for (int32_t y = 0; y < to.height; ++y)
                for (int32_t x = 0; x < to.width; ++x) to.Set(x, y, fill);
            for (int32_t y = 0; y < from.height; ++y)
                for (int32_t x = 0; x < from.width; ++x) {
                    const int32_t colour = from.Get(x, y);
                    if (colour != -1) to.Set(x + left, y + top, (uint32_t)colour);
                }
            return true;
        });
        GlobalUnlock(result);
    } else if (result) {
        GlobalFree(result);
        result = nullptr;
    }
    GlobalUnlock(image);
    return result;
}

HGLOBAL OilPaintingKernel(HGLOBAL image, int32_t radius) {
    return OilPaintingWithBackground(image, radius, EffectBackgroundColor());
}

HGLOBAL OilPaintingWithBackground(HGLOBAL image, int32_t radius, COLORREF background, KernelForm form) {
    const int32_t n = OilPaintingReach(radius);
    if (n < 1) return nullptr;
    const void *source = GlobalLock(image);
    if (!source) return nullptr;
    const int32_t width = DibHeader(source)->biWidth, height = DibHeader(source)->biHeight;
    const bool rows = UseRows(form, source);
    GlobalUnlock(image);
    if (!rows) return OilPaintingPlain(image, n, width, height, background);
    HGLOBAL padded = PadDib(image, width + 2 * n, height + 2 * n, n, n, background);
    if (!padded) return nullptr;
    void *from = GlobalLock(padded);
    HGLOBAL result = FilterInto(image, [&](void *, void *target) { return OilPaintingFast(from, target, n); });
    GlobalUnlock(padded);
    GlobalFree(padded);
    return result;
}

static const EffectParam kOilPaintingParams[] = {
    {"Radius", ParamScrollBar, 130, &Style006Radius, "100,400,250", "Radius:", 0},
};

const EffectEntry OilPaintingEffect = {"Oil Painting", 6, 130, 132, kOilPaintingParams,
                              sizeof kOilPaintingParams / sizeof kOilPaintingParams[0], ApplyOilPainting,
                              nullptr, nullptr};
