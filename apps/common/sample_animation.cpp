// The built-in sample animation, drawn with whole numbers only.
#include "apps/common/sample_animation.h"

#include <vector>

#include "formats/animation_writer.h"
#include "image/dib.h"

namespace {

// Goes 0 .. span .. 0 as step runs over 0 .. period.
int32_t Triangle(int64_t step, int64_t period, int32_t span) {
    const int64_t phase = (step % period) * 2 * span / period;
    return (int32_t)(phase <= span ? phase : 2 * span - phase);
}

uint32_t SamplePixel(int32_t x, int32_t y, int32_t w, int32_t h, int32_t index, int32_t frames) {
    // Flat strip along the bottom: four colour fields with hard borders, never moving.
    if (y >= h - h / 5) {
        static const uint32_t fields[4] = {RGB(16, 32, 128), RGB(240, 128, 16), RGB(255, 255, 255), RGB(0, 0, 0)};
        return fields[(x * 4) / w];
    }
    // Moving bar: a vertical band sweeping left to right once per cycle.
    const int32_t barWidth = w / 24 > 1 ? w / 24 : 2;
    const int32_t barX = (int32_t)((int64_t)index * (w + barWidth) / frames) - barWidth;
    if (x >= barX && x < barX + barWidth && y >= h / 10) return RGB(32, 200, 64);
    // Bouncing disc, shaded from its centre outwards, with a hard rim.
    const int32_t radius = h / 6;
    const int32_t cx = radius + Triangle(index, frames, w - 2 * radius);
    const int32_t cy = radius + Triangle(3 * (int64_t)index, frames, h - h / 5 - 2 * radius);
    const int64_t dx = x - cx, dy = y - cy, d2 = dx * dx + dy * dy, r2 = (int64_t)radius * radius;
    if (d2 <= r2) {
        const int32_t shade = (int32_t)(255 - 220 * d2 / r2);
        return RGB(255, shade, shade / 4);
    }
    // Static checkerboard in the top-left corner.
    const int32_t cell = w / 40 > 1 ? w / 40 : 2;
    if (x < w / 4 && y < h / 3) return ((x / cell + y / cell) & 1) ? RGB(255, 255, 255) : RGB(0, 0, 0);
    // Smooth gradient everywhere else.
    const int32_t r = (int32_t)((int64_t)x * 255 / (w - 1));
    const int32_t g = (int32_t)((int64_t)y * 255 / (h - 1));
    const int32_t b = 255 - (int32_t)(((int64_t)x + y) * 255 / (w + h - 2));
    return RGB(r, g, b);
}

}  // namespace

HGLOBAL DrawSampleFrame(int32_t width, int32_t height, int32_t index, int32_t frames) {
    if (width < 16 || height < 16 || frames < 1) return nullptr;
    HGLOBAL image = CreatePackedDib(width, height, nullptr, 24);
    if (!image) return nullptr;
    void *p = GlobalLock(image);
    if (!p) {
        GlobalFree(image);
        return nullptr;
    }
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) SetDibPixel(p, x, y, SamplePixel(x, y, width, height, index, frames));
    GlobalUnlock(image);
    return image;
}

HGLOBAL CreateSampleAnimation(int32_t width, int32_t height, int32_t frames) {
    if (width < 16 || height < 16 || frames < 1) return nullptr;
    std::vector<AnimationFrameSource> sources;
    HGLOBAL result = nullptr;
    bool drawn = true;
    for (int32_t i = 0; i < frames && drawn; ++i) {
        HGLOBAL image = DrawSampleFrame(width, height, i, frames);
        drawn = image != nullptr;
        if (drawn) sources.push_back({image, 0, 0, (uint32_t)SampleDelay, 0});
    }
    if (drawn) {
        AnimationHeaderSource header{0, 0, nullptr, 0, 1, RGB(127, 127, 127)};
        result = CreateAnimationObject(&header, sources.data(), frames);
    }
    for (const AnimationFrameSource &source : sources) GlobalFree(source.image);
    return result;
}
