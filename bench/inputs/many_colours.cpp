// The many-colour benchmark input: the built-in sample drawn at half the size, enlarged with
// the engine's cubic resampling (smooth edges and gradients of thousands of colours) and
// given a faint grain of its own in every frame (one pixel in four, a step of one), as
// photos and video have. Written as an .anm of 24-bit frames, so that no colour is lost on
// the way to the job.
//   bench_many_colours OUTPUT.anm [WIDTHxHEIGHT] [FRAMES]
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "formats/image_files.h"
#include "apps/common/sample_animation.h"
#include "image/pixel_rows.h"
#include "image/resample.h"

namespace {

// A whole-number hash of frame and pixel: the grain is the same on every platform.
uint32_t Grain(uint32_t frame, uint32_t x, uint32_t y) {
    uint32_t h = frame * 0x9E3779B1u ^ x * 0x85EBCA77u ^ y * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

uint8_t Nudge(uint8_t value, int delta) {
    const int v = value + delta;
    return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v);
}

const int kGrainSteps[4] = {-1, 0, 0, 1};

// Frame index at width x height: the sample at half size, enlarged, with grain of -1..+1 on
// every channel of one pixel in four. Null on failure.
HGLOBAL ManyColourFrame(int32_t width, int32_t height, int32_t index, int32_t frames) {
    HGLOBAL small = DrawSampleFrame(width / 2 < 16 ? 16 : width / 2, height / 2 < 16 ? 16 : height / 2, index, frames);
    if (!small) return nullptr;
    HGLOBAL image = ResizeDib(small, width, height, 1.0);
    GlobalFree(small);
    void *p = image ? GlobalLock(image) : nullptr;
    if (!p) {
        if (image) GlobalFree(image);
        return nullptr;
    }
    for (int32_t y = 0; y < height; ++y) {
        uint8_t *row = PictureRow(p, y);
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t g = Grain((uint32_t)index, (uint32_t)x, (uint32_t)y);
            if (g >> 30) continue;  // one pixel in four
            for (int c = 0; c < 3; ++c) row[3 * x + c] = Nudge(row[3 * x + c], kGrainSteps[g >> (8 * c) & 3]);
        }
    }
    GlobalUnlock(image);
    return image;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2 || argc > 4) {
        fprintf(stderr, "usage: bench_many_colours OUTPUT.anm [WIDTHxHEIGHT] [FRAMES]\n");
        return 2;
    }
    int width = 640, height = 480, frames = 96;
    if (argc > 2 && (sscanf(argv[2], "%dx%d", &width, &height) != 2 || width < 16 || height < 16 || width > 4096 ||
                     height > 4096)) {
        fprintf(stderr, "bench_many_colours: the size takes WIDTHxHEIGHT, 16..4096 each: %s\n", argv[2]);
        return 2;
    }
    if (argc > 3 && ((frames = atoi(argv[3])) < 1 || frames > 10000)) {
        fprintf(stderr, "bench_many_colours: the frames take 1..10000: %s\n", argv[3]);
        return 2;
    }
    OutputAnimation animation;
    bool made = true;
    for (int32_t i = 0; i < frames && made; ++i) {
        HGLOBAL image = ManyColourFrame(width, height, i, frames);
        made = image != nullptr;
        if (made) animation.frames.push_back({image, SampleDelay, -1});
    }
    std::string error;
    const bool written = made && WriteAnmFile(argv[1], animation, &error);
    for (const OutputFrame &frame : animation.frames) GlobalFree(frame.image);
    if (!written) {
        fprintf(stderr, "bench_many_colours: %s\n", made ? error.c_str() : "out of memory");
        return 1;
    }
    return 0;
}
