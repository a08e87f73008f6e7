// Water Drops and Ripple: every pixel taken from a shifted position of the source.
#include "effects/water_drops_ripple.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "effects/effect_framework.h"
#include "effects/param_declarations.h"

namespace {

const double kPi = 3.14159265358979323846;

int64_t SystemSeconds() { return (int64_t)std::time(nullptr); }

// Held as a pointer so that SetWaterDropsClock can replace it; a clock that returns a constant
// makes the drops repeatable.
WaterDropsClock g_waterDropsClock = SystemSeconds;

// The standard generator's numbers after srand(seed). glibc's rand() takes a lock per call;
// random_r on a private state seeded alike yields the same sequence without it.
class SeededRandom {
public:
    // srand runs in both forms, so if initstate_r fails, Next falls back to rand() with the same
    // seed and the same numbers. It also reseeds the generator shared by the whole process.
    SeededRandom(unsigned seed, KernelForm form) : privateState_(false) {
        std::srand(seed);
#if defined(__GLIBC__)
        if (form == KernelForm::Fast) {
            // initstate_r looks at the state pointer already in the structure, so it must be
            // cleared before the call.
            std::memset(&data_, 0, sizeof data_);
            std::memset(state_, 0, sizeof state_);
            privateState_ = initstate_r(seed, state_, sizeof state_, &data_) == 0;
        }
#else
        (void)form;
#endif
    }
    int32_t Next() {
#if defined(__GLIBC__)
        if (privateState_) {
            int32_t value;
            random_r(&data_, &value);
            return value;
        }
#endif
        return std::rand();
    }

private:
    bool privateState_;
#if defined(__GLIBC__)
    // After seeding, data_ holds pointers into state_, so a copied object would still use the
    // first one's state.
    random_data data_;
    char state_[128];  // the size of the state srand and rand use
#endif
};

// Lengths are in pixels and the phase in radians, already divided down from the settings. The
// energy and farthest fields count only when dissipate is set.
struct RippleWave {
    double wavelength, amplitude, phase, energy, cx, cy, farthest;
    bool dissipate;
};

// The ripple as written, every pixel through GetDibPixel.
void RipplePixels(const DibCallPixels &from, const DibCallPixels &to, const RippleWave &w) {
    const int32_t width = from.width, height = from.height;
    auto corner = [&from](int32_t x, int32_t y) {
        const int32_t colour = from.Get(x, y);
        return colour == -1 ? 0u : (uint32_t)colour;
    };
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const double dx = x - w.cx, dy = y - w.cy;
            const double d = std::sqrt(dx * dx + dy * dy);
            double offset = std::sin(d / w.wavelength * 2 * kPi + w.phase) * w.amplitude;
            if (w.dissipate) offset = offset * (1 - d / (w.farthest + 0.0001)) * w.energy;
            double sx = x + offset, sy = y + offset;
            sx = sx < 0 ? 0 : sx > width - 1 ? width - 1 : sx;
            sy = sy < 0 ? 0 : sy > height - 1 ? height - 1 : sy;
            const int32_t ix = (int32_t)sx, iy = (int32_t)sy;
            const float fx = (float)std::fmod(sx, 1.0), fy = (float)std::fmod(sy, 1.0);
            to.Set(x, y, BilinearMix(fx, fy, corner(ix, iy), corner(ix + 1, iy), corner(ix, iy + 1),
                                     corner(ix + 1, iy + 1)));
        }
}

// BilinearMix over the low Bytes bytes; colours whose top byte is zero need only three.
template <int32_t Bytes>
inline uint32_t MixBytes(float fx, float fy, uint32_t c00, uint32_t c10, uint32_t c01, uint32_t c11) {
    uint32_t mixed = 0;
    for (int32_t shift = 0; shift < 8 * Bytes; shift += 8) {
        const float b00 = (float)(c00 >> shift & 0xFF), b10 = (float)(c10 >> shift & 0xFF);
        const float b01 = (float)(c01 >> shift & 0xFF), b11 = (float)(c11 >> shift & 0xFF);
        const float v = (b00 * (1 - fx) + b10 * fx) * (1 - fy) + (b01 * (1 - fx) + b11 * fx) * fy;
        mixed |= ((uint32_t)(int32_t)v & 0xFF) << shift;
    }
    return mixed;
}

// One row of the ripple over stored rows, with the row's offsets given.
void RippleRow(const Row24Pixels &from, const Row24Pixels &to, int32_t y, const double *offsets) {
    const int32_t width = from.width, height = from.height;
    auto corner = [&from](int32_t x, int32_t y) {
        const int32_t colour = from.Get(x, y);
        return colour == -1 ? 0u : (uint32_t)colour;
    };
    uint8_t *out = to.At(0, y);
    for (int32_t x = 0; x < width; ++x, out += 3) {
        const double offset = offsets[x];
        double sx = x + offset, sy = y + offset;
        sx = sx < 0 ? 0 : sx > width - 1 ? width - 1 : sx;
        sy = sy < 0 ? 0 : sy > height - 1 ? height - 1 : sy;
        const int32_t ix = (int32_t)sx, iy = (int32_t)sy;
        const float fx = (float)(sx - ix), fy = (float)(sy - iy);  // sx, sy >= 0: exact, as fmod
        WriteColour24(out, MixBytes<3>(fx, fy, corner(ix, iy), corner(ix + 1, iy), corner(ix, iy + 1),
                                       corner(ix + 1, iy + 1)));
    }
}

// The offset depends on the distance from the centre alone, and the centre's coordinates are
// whole or halves, so column x and its mirror 2 cx - x, row y and its mirror 2 cy - y give
// the very same distance: each offset is computed once for up to four pixels, and a row is
// drawn together with its mirror.
bool RippleFast(const Row24Pixels &from, const Row24Pixels &to, const RippleWave &w) {
    const int32_t width = from.width, height = from.height;
    WorkBlock work((SIZE_T)width * sizeof(double));
    if (!work.data()) return false;
    double *offsets = static_cast<double *>(work.data());
    const int64_t mirrorX = (int64_t)(2 * w.cx), mirrorY = (int64_t)(2 * w.cy);
    for (int32_t y = 0; y < height; ++y) {
        const int64_t mirror = mirrorY - y;
        if (mirror >= 0 && mirror < y) continue;  // drawn with its mirror
        const double dy = y - w.cy;
        for (int32_t x = 0; x < width; ++x) {
            const int64_t across = mirrorX - x;
            if (across >= 0 && across < x) {
                offsets[x] = offsets[across];
                continue;
            }
            const double dx = x - w.cx;
            const double d = std::sqrt(dx * dx + dy * dy);
            double offset = std::sin(d / w.wavelength * 2 * kPi + w.phase) * w.amplitude;
            if (w.dissipate) offset = offset * (1 - d / (w.farthest + 0.0001)) * w.energy;
            offsets[x] = offset;
        }
        RippleRow(from, to, y, offsets);
        if (mirror > y && mirror < height) RippleRow(from, to, (int32_t)mirror, offsets);
    }
    return true;
}

HGLOBAL ApplyWaterDrops(HGLOBAL source, const int32_t *values) { return WaterDropsKernel(source, values[0]); }

HGLOBAL ApplyRipple(HGLOBAL source, const int32_t *values) {
    // Values in declaration order: Amplitude, CenterX, CenterY, Dissipate, Energy, Phase,
    // Wavelength; the kernel takes CenterX, CenterY, Amplitude, Wavelength, Phase, Energy,
    // Dissipate.
    return RippleKernel(source, values[1], values[2], values[0], values[6], values[5], values[4], values[3] == 1);
}

}  // namespace

// Passing null restores the system clock.
void SetWaterDropsClock(WaterDropsClock clock) { g_waterDropsClock = clock ? clock : SystemSeconds; }

HGLOBAL WaterDropsKernel(HGLOBAL image, int32_t radius, KernelForm form) {
    if (radius < 1) return nullptr;
    return FilterInto(image, [&](void *source, void *target) {
        SeededRandom random((unsigned)g_waterDropsClock(), form);
        return WithPixels(UseRows(form, source), [&](auto tag) {
            using Pixels = typename decltype(tag)::Pixels;
            const Pixels from(source), to(target);
            WriteEachPixel(to, [&](int32_t y) {
                return [&, y](int32_t x) {
                    const int32_t dx = random.Next() % radius - radius / 2;
                    const int32_t dy = random.Next() % radius - radius / 2;
                    const bool inside = from.Inside(x + dx, y + dy);
                    return (uint32_t)from.Get(inside ? x + dx : x, inside ? y + dy : y);
                };
            });
            return true;
        });
    });
}

// A setting of 100 is the middle. For size 200, 150 gives 100 + 100 = 200, the far edge, and 200
// gives 300, outside the picture. The product is 64-bit so that it cannot overflow.
double RippleCentre(int32_t size, int32_t center) {
    return (double)(((int64_t)size * (center - 100)) / 100) + size * 0.5;
}

uint32_t BilinearMix(float fx, float fy, uint32_t c00, uint32_t c10, uint32_t c01, uint32_t c11) {
    return MixBytes<4>(fx, fy, c00, c10, c01, c11);
}

HGLOBAL RippleKernel(HGLOBAL image, int32_t centerX, int32_t centerY, int32_t amplitude, int32_t wavelength,
                     int32_t phase, int32_t energy, bool dissipate, KernelForm form) {
    return FilterInto(image, [&](void *source, void *target) {
        const int32_t width = DibHeader(source)->biWidth, height = DibHeader(source)->biHeight;
        RippleWave w;
        w.wavelength = wavelength / 100.0;
        w.amplitude = amplitude / 100.0;
        w.phase = phase / 100.0;
        w.energy = energy / 100.0;
        w.cx = RippleCentre(width, centerX);
        w.cy = RippleCentre(height, centerY);
        w.farthest = std::sqrt((width - w.cx) * (width - w.cx) + (height - w.cy) * (height - w.cy));
        w.dissipate = dissipate;
        if (UseRows(form, source)) return RippleFast(Row24Pixels(source), Row24Pixels(target), w);
        RipplePixels(DibCallPixels(source), DibCallPixels(target), w);
        return true;
    });
}

// Settings of "Water Drops", in settings-file order.
#define WATER_DROPS_PARAMS(PARAM) PARAM(Style008Aperture, ScrollBar(0, "Aperture", "Radius:", 3, 12, 5))
DECLARE_EFFECT_PARAMS(kWaterDropsParams, 139, WATER_DROPS_PARAMS);

// Each frame seeds the generator from the clock when it starts: frames one after another.
const EffectEntry WaterDropsEffect =
    DeclaredEffect("Water Drops", 8, kWaterDropsParams, ApplyWaterDrops, EffectStandardBuildInOrder);

// Settings of "Ripple", in settings-file order.
#define RIPPLE_PARAMS(PARAM)                                                                     \
    PARAM(Style009Amplitude, ScrollBar(2, "Amplitude", "Amplitude:", 70, 8000, 2500))           \
    PARAM(Style009CenterX, ScrollBar(0, "CenterX", "Center X:", 0, 200, 100))                   \
    PARAM(Style009CenterY, ScrollBar(1, "CenterY", "Center Y:", 0, 200, 100))                   \
    PARAM(Style009Dissipate, CheckBox(6, "Dissipate", "Dissipate", 1))                          \
    PARAM(Style009Energy, ScrollBar(5, "Energy", "Energy:", 1, 100, 15))                        \
    PARAM(Style009Phase, ScrollBar(4, "Phase", "Phase:", 0, 360, 180))                          \
    PARAM(Style009Wavelength, ScrollBar(3, "Wavelength", "Wavelength:", 400, 5000, 1200))
DECLARE_EFFECT_PARAMS(kRippleParams, 142, RIPPLE_PARAMS);

// Energy sits above Phase and Wavelength on the pane, though its id comes after theirs.
static const char *const kRipplePaneRows[] = {"CenterX", "CenterY", "Amplitude", "Energy",
                                              "Phase",   "Wavelength", "Dissipate", nullptr};
const EffectEntry RippleEffect = DeclaredEffect("Ripple", 9, kRippleParams, ApplyRipple, nullptr, kRipplePaneRows);
