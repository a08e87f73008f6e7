// Lays out an AnimationObject from images, the inverse of the loaders.
#include "apps/common/animation_writer.h"

#include <cstring>
#include <vector>

#include "host/animation.h"

namespace {
// Works in two passes: the first measures and checks the images, adding up the exact block size,
// and the second fills one movable block through a running offset. Fields go in through memcpy
// because a frame chunk can start at an unaligned address when an earlier bitmap's size is not a
// multiple of 4. Each failure returns null with nothing left allocated.
void Put32(uint8_t *p, uint32_t v) { std::memcpy(p, &v, 4); }
void Put16(uint8_t *p, uint16_t v) { std::memcpy(p, &v, 2); }
}  // namespace

HGLOBAL CreateAnimationObject(const AnimationHeaderSource *header, const AnimationFrameSource *frames,
                              int32_t frameCount) {
    const int32_t colours = header->palette ? header->paletteCount : 0;
    // 38 fixed bytes plus 3 per colour, rounded up to a multiple of 4: no palette gives 40, 256
    // colours give 806, rounded to 808.
    const uint64_t headerSize = (38 + 3 * (uint64_t)colours + 3) & ~3ull;
    std::vector<uint64_t> bitmapSizes((size_t)(frameCount > 0 ? frameCount : 0));
    uint64_t total = headerSize + 4;
    uint32_t firstWidth = 0, firstHeight = 0;
    for (int32_t i = 0; i < frameCount; ++i) {
        bitmapSizes[i] = GlobalSize(frames[i].image);
        // A BITMAPINFOHEADER takes 40 bytes, so a smaller block has no width or height to read; a
        // GlobalSize failure, which is 0, ends here too.
        if (bitmapSizes[i] < 40) return nullptr;
        total += FrameChunkHeaderSize + bitmapSizes[i];
        if (i == 0) {
            const void *p = GlobalLock(frames[0].image);
            if (!p) return nullptr;
            firstWidth = (uint32_t)DibHeader(p)->biWidth;
            firstHeight = (uint32_t)DibHeader(p)->biHeight;
            GlobalUnlock(frames[0].image);
        }
    }
    // Below this limit the 32-bit size fields hold their values uncut.
    if (total > 0x7FFFFFFFull) return nullptr;
    // GHND zero-fills, so header and chunk fields not written below, such as offset 8, read as
    // zero.
    HGLOBAL block = GlobalAlloc(GHND, (SIZE_T)total);
    if (!block) return nullptr;
    auto *out = static_cast<uint8_t *>(GlobalLock(block));
    if (!out) {
        GlobalFree(block);
        return nullptr;
    }
    Put32(out, AnimationMagic);
    Put32(out + 4, (uint32_t)headerSize);
    Put32(out + 12, (colours > 0 ? (uint32_t)AnimationHasPalette : 0u) | (header->hasBackground ? (uint32_t)AnimationHasBackground : 0u));
    Put32(out + 16, (uint32_t)(frameCount > 0 ? frameCount : 0));
    Put32(out + 20, header->background);
    Put32(out + 24, header->width ? header->width : firstWidth);
    Put32(out + 28, header->height ? header->height : firstHeight);
    Put16(out + 36, (uint16_t)colours);
    for (int32_t i = 0; i < colours; ++i) {
        out[38 + 3 * i] = header->palette[i].red;
        out[39 + 3 * i] = header->palette[i].green;
        out[40 + 3 * i] = header->palette[i].blue;
    }
    uint64_t position = headerSize;
    for (int32_t i = 0; i < frameCount; ++i) {
        uint8_t *chunk = out + position;
        Put32(chunk, FrameChunkMagic);
        Put32(chunk + 4, FrameChunkHeaderSize);
        Put32(chunk + 16, (uint32_t)bitmapSizes[i]);
        Put32(chunk + 24, frames[i].value24);
        Put32(chunk + 28, frames[i].value28);
        Put32(chunk + 32, frames[i].value32);
        Put16(chunk + 36, (uint16_t)frames[i].value36);
        const void *image = GlobalLock(frames[i].image);
        if (!image) {
            GlobalUnlock(block);
            GlobalFree(block);
            return nullptr;
        }
        std::memcpy(chunk + FrameChunkHeaderSize, image, (size_t)bitmapSizes[i]);
        GlobalUnlock(frames[i].image);
        position += FrameChunkHeaderSize + bitmapSizes[i];
    }
    // position is now total - 4, just enough for this last word.
    Put32(out + position, EndChunkMagic);
    GlobalUnlock(block);
    return block;
}
