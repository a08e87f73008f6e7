/* kernel_images.h - the lock/create/unlock steps the pixel kernels share.
 *
 * OpenKernelImages locks the source and creates the result, locked: shaped after the source
 * (its width, height, depth and colour table), or a plain 24-bit image when trueColour is 1.
 * It returns 0, with nothing left locked or allocated, when the source cannot be locked or
 * the result cannot be created or locked. CloseKernelImages unlocks both and hands back the
 * result (the caller owns it); AbandonKernelImages unlocks both, frees the result and
 * returns null.
 *
 * LockScratch allocates a zero-filled movable block and locks it (null on failure, nothing
 * allocated); FreeScratch unlocks and frees it (a null block is ignored). Scratch memory goes
 * through the same allocator as images so that allocation-failure tests reach it.
 *
 * KernelForm picks between a kernel's plain per-pixel form (every pixel through GetDibPixel
 * and SetDibPixel, as the algorithm is written) and its fast form (rows walked directly);
 * both give the same bytes. Engine callers always use the fast form.
 */
#ifndef VORTICA_KERNEL_IMAGES_H
#define VORTICA_KERNEL_IMAGES_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "image/dib.h"
#include "platform/platform.h"

enum KernelForm { KernelFast, KernelPlain };

typedef struct KernelImages {
    HGLOBAL sourceBlock;
    const void *source;
    HGLOBAL resultBlock;
    void *result;
    int32_t width, height, bits;
} KernelImages;

static inline int32_t OpenKernelImages(HGLOBAL source, KernelImages *images, int32_t trueColour = 0) {
    images->sourceBlock = source;
    images->source = source ? GlobalLock(source) : nullptr;
    images->resultBlock = nullptr;
    images->result = nullptr;
    if (!images->source) return 0;
    const BITMAPINFOHEADER *header = DibHeader(images->source);
    images->width = header->biWidth;
    images->height = header->biHeight;
    images->bits = header->biBitCount;
    images->resultBlock = trueColour ? CreatePackedDib(images->width, images->height, nullptr, 24)
                                     : CreateDibShapedAfter(images->source);
    images->result = images->resultBlock ? GlobalLock(images->resultBlock) : nullptr;
    if (!images->result) {
        if (images->resultBlock) GlobalFree(images->resultBlock);
        GlobalUnlock(source);
        return 0;
    }
    return 1;
}

static inline HGLOBAL CloseKernelImages(KernelImages *images) {
    GlobalUnlock(images->resultBlock);
    GlobalUnlock(images->sourceBlock);
    return images->resultBlock;
}

static inline HGLOBAL AbandonKernelImages(KernelImages *images) {
    GlobalUnlock(images->resultBlock);
    GlobalFree(images->resultBlock);
    GlobalUnlock(images->sourceBlock);
    return nullptr;
}

static inline void *LockScratch(size_t bytes, HGLOBAL *block) {
    *block = GlobalAlloc(GHND, bytes ? bytes : 1);
    void *memory = *block ? GlobalLock(*block) : nullptr;
    if (!memory && *block) {
        GlobalFree(*block);
        *block = nullptr;
    }
    return memory;
}

static inline void FreeScratch(HGLOBAL block) {
    if (!block) return;
    GlobalUnlock(block);
    GlobalFree(block);
}

/* Copies every stored byte of the source's pixel rows, padding included, into the result
 * (both of the source's shape). */
static inline void CopyPixelBytes(const KernelImages *images) {
    memcpy(DibPixels(images->result), DibPixels(images->source),
           (size_t)DibStride(images->bits, images->width) * (size_t)images->height);
}

/* Row y of a locked image, counted from the top of the picture. */
static inline uint8_t *PictureRow(void *dib, int32_t y) {
    const BITMAPINFOHEADER *header = DibHeader(dib);
    return DibPixels(dib) + (size_t)(header->biHeight - 1 - y) * (size_t)DibStride(header->biBitCount, header->biWidth);
}

static inline const uint8_t *PictureRow(const void *dib, int32_t y) {
    return PictureRow(const_cast<void *>(dib), y);
}

#endif /* VORTICA_KERNEL_IMAGES_H */
