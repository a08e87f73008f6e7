// Swirl, Implode and Explode: each pixel inside an ellipse is sampled at a moved position.
#include "effects/swirl_implode_explode.h"

#include <cmath>
#include <cstring>

#include "effects/effect_framework.h"
#include "effects/param_declarations.h"

namespace {

// Warps the inside of an ellipse by working backwards: for each result pixel it computes a source
// position and blends the four pixels around it. The kernels choose the ellipse and a warp, and
// Remap runs either the per-pixel form or the 24-bit row form. A warp works in two steps, Radial
// from the squared distance alone and then Place for the actual offset, which lets the row form
// reuse one radial part for mirrored pixels. Source and result are separate images, so no pixel
// reads an already warped one.
const double kPi = 3.14159265358979323846;

// read(x, y) gives the COLORREF of a pixel known to lie inside the picture.
template <typename ReadFn>
COLORREF Bilinear(int32_t width, int32_t height, double x, double y, COLORREF fallback, ReadFn read) {
    // The half-pixel shift applies even to an unmoved pixel: position 10 becomes 10.5 and mixes
    // columns 10 and 11 equally.
    const double px = x + 0.5, py = y + 0.5;
    // Positions up to one pixel before the first column or row still pass, because their right or
    // lower neighbours are in the picture. The limit of -1 also keeps px + 1 and py + 1 from being
    // negative in the reads below.
    if (px < -1 || px >= width || py < -1 || py >= height) return fallback;
    const uint32_t c00 = px >= 0 && py >= 0 ? read((int32_t)px, (int32_t)py) : fallback;
    const uint32_t c10 = px + 1 < width && py >= 0 ? read((int32_t)(px + 1), (int32_t)py) : fallback;
    const uint32_t c01 = px >= 0 && py + 1 < height ? read((int32_t)px, (int32_t)(py + 1)) : fallback;
    const uint32_t c11 = px + 1 < width && py + 1 < height ? read((int32_t)(px + 1), (int32_t)(py + 1)) : fallback;
    // floor rather than a cast keeps the fraction positive left of the picture: px = -0.3 gives
    // 0.7, so column 0 weighs 70% and the fallback 30%.
    const double fx = px - std::floor(px), fy = py - std::floor(py);
    uint32_t colour = 0;
    for (int32_t shift = 0; shift < 24; shift += 8) {
        const double v00 = (c00 >> shift) & 0xFF, v10 = (c10 >> shift) & 0xFF;
        const double v01 = (c01 >> shift) & 0xFF, v11 = (c11 >> shift) & 0xFF;
        const double v = (v00 * (1 - fx) + v10 * fx) * (1 - fy) + (v01 * (1 - fx) + v11 * fx) * fy;
        colour |= ((uint32_t)(int32_t)(v + 0.5) & 0xFF) << shift;
    }
    return colour;
}

// The affected area: an ellipse with the picture's proportions, radius r in scaled units.
struct WarpEllipse {
    double cx, cy, r, sx, sy;
};

// The shorter side is stretched so that the ellipse becomes a circle in scaled units. At 400 x 200
// with r = 200, sy is 2 and the ellipse reaches 100 pixels up and down.
WarpEllipse ScaledEllipse(int32_t width, int32_t height, double cx, double cy, double r) {
    WarpEllipse e = {cx, cy, r, 1, 1};
    if (width > height) e.sy = (double)width / height;
    if (width < height) e.sx = (double)height / width;
    return e;
}

// What a warp derives from the distance alone (Swirl: cos and sin of the turn; Implode and
// Explode: the factor), kept apart from the placing so that equal distances share it.
struct RadialPart {
    double p, q;
};

// The turn is a0 at the centre and falls with the square of the remaining distance to zero at the
// rim. Halfway out, 45 degrees has become 11.25. Place rotates in scaled units, then divides by sx
// and sy to return to picture coordinates.
struct SwirlWarp {
    double a0, r;
    RadialPart Radial(double d2) const {
        const double f = 1 - std::sqrt(d2) / r;
        const double a = a0 * f * f;
        return {std::cos(a), std::sin(a)};
    }
    void Place(const RadialPart &g, double dx, double dy, const WarpEllipse &e, double *x, double *y) const {
        *x = (g.p * dx - g.q * dy) / e.sx + e.cx;
        *y = (g.q * dx + g.p * dy) / e.sy + e.cy;
    }
};

// The factor is 1 at the rim, so the warp meets the untouched surroundings there. At a third of
// the radius the sine is 0.5: amount 0.5 gives 1.414 and samples farther out, -0.5 gives 0.707 and
// samples nearer the centre.
struct PinchWarp {
    double amount, r;
    RadialPart Radial(double d2) const {
        // At the centre the sine is 0, and a positive amount would make the power infinite; the
        // offset is zero there, so any finite factor does.
        return {d2 == 0 ? 1.0 : std::pow(std::sin(std::sqrt(d2) * (kPi / 2) / r), -amount), 0};
    }
    void Place(const RadialPart &g, double dx, double dy, const WarpEllipse &e, double *x, double *y) const {
        *x = g.p * dx / e.sx + e.cx;
        *y = g.p * dy / e.sy + e.cy;
    }
};

// Every pixel through GetDibPixel and SetDibPixel, as the algorithm is written.
template <typename Warp>
void RemapPixels(const KernelImages &images, const WarpEllipse &e, const Warp &warp, COLORREF fallback) {
    const double r2 = e.r * e.r;
    for (int32_t y = 0; y < images.height; ++y)
        for (int32_t x = 0; x < images.width; ++x) {
            const double dx = (x - e.cx) * e.sx, dy = (y - e.cy) * e.sy;
            const double d2 = dx * dx + dy * dy;
            uint32_t colour;
            // Pixels on or outside the rim are copied exactly, without the half-pixel blend.
            if (d2 >= r2) {
                colour = (uint32_t)GetDibPixel(images.source, x, y);
            } else {
                double xs, ys;
                warp.Place(warp.Radial(d2), dx, dy, e, &xs, &ys);
                colour = SampleBilinear(images.source, xs, ys, fallback);
            }
            SetDibPixel(images.result, x, y, colour);
        }
}

// The same over 24-bit rows. Mirror-image columns and rows about the centre (checked to
// give exactly opposite offsets, hence the same distance) share one radial part, so the
// trigonometry runs for about a quarter of the pixels.
template <typename Warp>
Result RemapRows(const KernelImages &images, const WarpEllipse &e, const Warp &warp, COLORREF fallback) {
    const int32_t w = images.width, h = images.height;
    // One block holds all five arrays, laid out from the strictest alignment to the loosest, so no
    // padding is needed between them. rowDone is not cleared here, so the row loop relies on the
    // block starting as zeros.
    const size_t bytes = (size_t)w * (sizeof(double) + sizeof(int32_t) + sizeof(RadialPart)) +
                         (size_t)h * (sizeof(double) + 1);
    const WorkBlock scratchBlock(bytes);
    uint8_t *scratch = scratchBlock.as<uint8_t>();
    if (!scratch) return Result::OutOfMemory;
    auto *radial = reinterpret_cast<RadialPart *>(scratch);
    auto *dxs = reinterpret_cast<double *>(radial + w);
    auto *dys = dxs + w;
    auto *mirrorX = reinterpret_cast<int32_t *>(dys + h);
    uint8_t *rowDone = reinterpret_cast<uint8_t *>(mirrorX + w);

    for (int32_t x = 0; x < w; ++x) {
        dxs[x] = (x - e.cx) * e.sx;
        // Only a column further left qualifies, since its radial part is already filled in when x
        // is reached. With the centre at 200, column 250 pairs with 150, while 200 itself gets -1.
        // A fractional centre usually fails the exact comparison, and each column is then computed
        // alone.
        const long candidate = std::lround(2 * e.cx - x);
        mirrorX[x] = candidate >= 0 && candidate < x && dxs[candidate] == -dxs[x] ? (int32_t)candidate : -1;
    }
    for (int32_t y = 0; y < h; ++y) dys[y] = (y - e.cy) * e.sy;

    const double r2 = e.r * e.r;
    const int32_t stride = DibStride(24, w);
    const uint8_t *sourceBase = DibPixels(images.source);
    uint8_t *resultBase = DibPixels(images.result);
    // Rows are stored bottom up, so picture row 0 is the last one in memory.
    auto sourceRow = [&](int32_t y) { return sourceBase + (size_t)(h - 1 - y) * stride; };
    auto read = [&](int32_t x, int32_t y) {
        const uint8_t *p = sourceRow(y) + 3 * x;
        // The stored order is blue, green, red; this builds a COLORREF with red in the low byte,
        // as Bilinear's other reader returns.
        return (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
    };
    auto writeRow = [&](int32_t y) {
        uint8_t *out = resultBase + (size_t)(h - 1 - y) * stride;
        // The full row is copied first, so the loop only has to overwrite pixels inside the
        // ellipse.
        std::memcpy(out, sourceRow(y), 3 * (size_t)w);
        const double dy = dys[y];
        for (int32_t x = 0; x < w; ++x) {
            const double dx = dxs[x];
            // This must match the test that fills the radial parts, because entries outside the
            // ellipse hold stale values from earlier rows or none at all.
            if (dx * dx + dy * dy >= r2) continue;
            double xs, ys;
            warp.Place(radial[x], dx, dy, e, &xs, &ys);
            const uint32_t colour = Bilinear(w, h, xs, ys, fallback, read);
            out[3 * x] = (uint8_t)(colour >> 16);
            out[3 * x + 1] = (uint8_t)(colour >> 8);
            out[3 * x + 2] = (uint8_t)colour;
        }
    };
    for (int32_t y = 0; y < h; ++y) {
        if (rowDone[y]) continue;
        const double dy = dys[y];
        for (int32_t x = 0; x < w; ++x) {
            const double dx = dxs[x], d2 = dx * dx + dy * dy;
            // The mirrored column has the same d2, so it passed the same test earlier in this row
            // and its entry is fresh.
            if (d2 < r2) radial[x] = mirrorX[x] >= 0 ? radial[mirrorX[x]] : warp.Radial(d2);
        }
        writeRow(y);
        const long mirror = std::lround(2 * e.cy - y);
        // The mirror row has the same dy squared, so the radial parts just computed fit it too;
        // only Place sees the opposite sign. At height 300 with centre 150, row 100 also draws row
        // 200, and row 0 has no partner.
        if (mirror > y && mirror < h && dys[mirror] == -dy) {
            writeRow((int32_t)mirror);
            rowDone[mirror] = 1;
        }
    }
    return Result::Ok;
}

// Depths other than 24 bits take the per-pixel form, since RemapRows addresses three bytes a
// pixel.
template <typename Warp>
HGLOBAL Remap(KernelImages *images, const WarpEllipse &e, const Warp &warp, COLORREF fallback, KernelForm form) {
    if (form == KernelForm::Plain || images->bits != 24)
        RemapPixels(*images, e, warp, fallback);
    else if (!RemapRows(*images, e, warp, fallback))
        return nullptr;
    return images->Keep();
}

}  // namespace

COLORREF SampleBilinear(const void *source, double x, double y, COLORREF fallback) {
    const BITMAPINFOHEADER *header = DibHeader(source);
    return Bilinear(header->biWidth, header->biHeight, x, y, fallback,
                    [&](int32_t px, int32_t py) { return (uint32_t)GetDibPixel(source, px, py); });
}

HGLOBAL SwirlKernelWithFallback(HGLOBAL source, int32_t position, COLORREF fallback, KernelForm form) {
    KernelImages images(source);
    if (!images) return nullptr;
    if (images.bits != 24) return nullptr;
    CopyPixelBytes(&images);
    const double cx = images.width * 0.5, cy = images.height * 0.5;
    // The radius is half the longer side, so the ellipse touches all four edges: 640 x 480 gives r
    // = 320 and a vertical reach of 240.
    const WarpEllipse e = ScaledEllipse(images.width, images.height, cx, cy, cx > cy ? cx : cy);
    // Position 1440 means no turn; 1485 gives 45 degrees, and 0 gives four full turns the other
    // way.
    const SwirlWarp warp = {(double)(position - 1440) * kPi / 180, e.r};
    return Remap(&images, e, warp, fallback, form);
}

HGLOBAL PinchKernelWithFallback(HGLOBAL source, double amount, int32_t centreX, int32_t centreY, COLORREF fallback,
                                KernelForm form) {
    KernelImages images(source);
    if (!images) return nullptr;
    const double cx = (double)centreX / 100 * images.width, cy = (double)centreY / 100 * images.height;
    // The radius is the centre's distance from the left (landscape) or the top (portrait) edge.
    const WarpEllipse e = ScaledEllipse(images.width, images.height, cx, cy, images.width >= images.height ? cx : cy);
    const PinchWarp warp = {amount, e.r};
    return Remap(&images, e, warp, fallback, form);
}

HGLOBAL SwirlKernel(HGLOBAL source, int32_t position) {
    const COLORREF fallback = EffectBackgroundColor();
    return SwirlKernelWithFallback(source, position, fallback);
}

HGLOBAL ImplodeKernel(HGLOBAL source, int32_t strength, int32_t centreX, int32_t centreY) {
    const COLORREF fallback = EffectBackgroundColor();
    return PinchKernelWithFallback(source, (double)strength / 100, centreX, centreY, fallback);
}

HGLOBAL ExplodeKernel(HGLOBAL source, int32_t strength, int32_t centreX, int32_t centreY) {
    const COLORREF fallback = EffectBackgroundColor();
    // The negated amount turns the implosion round: strength 50 becomes -0.5, so the factor drops
    // below 1.
    return PinchKernelWithFallback(source, (double)-strength / 100, centreX, centreY, fallback);
}

namespace {

HGLOBAL ApplySwirl(HGLOBAL source, const int32_t *values) { return SwirlKernel(source, values[0]); }

// The setting named Radius is passed as the strength; the size of the ellipse follows from the
// centre percentages instead.
HGLOBAL ApplyImplode(HGLOBAL source, const int32_t *values) {
    return ImplodeKernel(source, values[0], values[1], values[2]);
}

HGLOBAL ApplyExplode(HGLOBAL source, const int32_t *values) {
    return ExplodeKernel(source, values[0], values[1], values[2]);
}

}  // namespace

// Settings of "Swirl", in settings-file order. The setting holds the position (1485: 45
// degrees); the pane's template starts the bar at position 45.
#define SWIRL_PARAMS(PARAM)                                                         \
    PARAM(Style015Angle, ScrollBar(0, "Angle", "Angle:", 0, 2880, 1485)           \
                             .ControlDefault(45)                                    \
                             .DisplayOffset(-1440))
DECLARE_EFFECT_PARAMS(kSwirlParams, 193, SWIRL_PARAMS);

const EffectEntry SwirlEffect = DeclaredEffect("Swirl", 15, kSwirlParams, ApplySwirl);

// Settings of "Implode", in settings-file order.
#define IMPLODE_PARAMS(PARAM)                                                 \
    PARAM(Style017Radius, ScrollBar(0, "Radius", "Radius:", 1, 100, 50))      \
    PARAM(Style017CenterX, ScrollBar(1, "CenterX", "Center X:", 10, 90, 50))  \
    PARAM(Style017CenterY, ScrollBar(2, "CenterY", "Center Y:", 10, 90, 50))
DECLARE_EFFECT_PARAMS(kImplodeParams, 196, IMPLODE_PARAMS);

const EffectEntry ImplodeEffect = DeclaredEffect("Implode", 17, kImplodeParams, ApplyImplode);

// Settings of "Explode", in settings-file order.
#define EXPLODE_PARAMS(PARAM)                                                 \
    PARAM(Style018Radius, ScrollBar(0, "Radius", "Radius:", 1, 100, 50))      \
    PARAM(Style018CenterX, ScrollBar(1, "CenterX", "Center X:", 10, 90, 50))  \
    PARAM(Style018CenterY, ScrollBar(2, "CenterY", "Center Y:", 10, 90, 50))
// ApplyExplode reads these by position, so their order must stay strength, centre column, centre
// row.
DECLARE_EFFECT_PARAMS(kExplodeParams, 205, EXPLODE_PARAMS);

const EffectEntry ExplodeEffect = DeclaredEffect("Explode", 18, kExplodeParams, ApplyExplode);
