/* kernel_support.h - pixel access and result handling shared by the effect kernels.
 *
 * KernelForm picks between a kernel's plain form (every pixel through GetDibPixel and
 * SetDibPixel, as the algorithm is written) and its fast form (rows walked directly); both
 * give the same bytes, which the tests check. Engine callers always use the fast form.
 *
 * Two ways to reach the pixels of a locked PackedDib, with the same coordinates (x from the
 * left, y from the top) and the same values (a COLORREF at 24 bits, -1 outside the image):
 *   DibCallPixels  through GetDibPixel and SetDibPixel, at every depth: the plain form.
 *   Row24Pixels    the stored 24-bit rows addressed inline: the fast form.
 * A kernel written once over a Pixels type runs in either form; tests compare the two.
 *
 * UseRows(form, dib): the fast form is asked for and the locked image is 24-bit. WithPixels(rows, run) calls run(PixelTag<Row24Pixels>{}) when rows is
 * true, else run(PixelTag<DibCallPixels>{}), and returns what run returns.
 *
 * WriteEachPixel(to, rowStart): the row walk of the kernels that make each pixel from its
 * coordinates: rows from the top, each from the left; rowStart(y) does the row's set-up and
 * returns its pixel function, and what pixel(x) returns (a COLORREF at 24 bits) is written
 * at (x, y) before pixel(x + 1) is called, so a kernel may read back what it has written.
 * Over Row24Pixels the row is written through its stored bytes.
 *
 * FilterInto(image, fill): locks image, creates a result shaped after it (size, depth, colour
 * table), locks it and calls fill(source, result) with both locked pointers. Returns the
 * result, which the caller owns, or null when a lock or the creation fails or fill returns
 * false; nothing stays allocated or locked then. The image is not changed or freed.
 *
 * WorkBlock: a zero-filled scratch block for one kernel run, locked while it lives and freed
 * with it; data() is null (and the block tests false) when it could not be allocated or
 * locked. Scratch memory goes through the same allocator as images so that
 * allocation-failure tests reach it.
 *
 * KernelImages(source, shape) locks the source and creates the result, locked: shaped after
 * the source (its width, height, depth and colour table), a plain 24-bit image for
 * TrueColour, or none for NoResult. It tests false when the source cannot be locked or the
 * result cannot be created or locked. Keep() unlocks the result and hands it back (the
 * caller owns it); otherwise the result is freed when the images go, and the source is
 * unlocked then either way.
 *
 * VectorPath: the vector width a kernel's fast form runs at. Scalar one value at a time;
 * Sse2 two doubles or sixteen bytes (every 64-bit x86 processor; elsewhere the compiler's
 * generic vectors or one at a time); Avx2 four doubles, on x86 processors that have it,
 * chosen at run time. Every path gives the same bytes: only whole IEEE additions and
 * multiplications, in the same order, no fused multiply-add. KernelVectorPath() is the
 * widest the processor offers, at most the limit set by LimitKernelVectorPath (tests use it
 * to run each path); VectorPathAvailable(path) says whether the processor can run it.
 *
 * KernelScratchBytes() is the running total of bytes WorkBlocks were asked for, on every
 * thread: what one kernel run adds to it bounds what that run holds beyond its images.
 */
#ifndef VORTICA_KERNEL_SUPPORT_H
#define VORTICA_KERNEL_SUPPORT_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <atomic>

#include "image/dib.h"
#include "image/pixel_rows.h"
#include "platform/locked_block.h"
#include "platform/platform.h"
#include "platform/result.h"

enum class KernelForm { Fast, Plain };

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__) && !defined(__EMSCRIPTEN__)
#define VORTICA_X86_DISPATCH 1
#endif

enum class VectorPath { Scalar, Sse2, Avx2 };

static inline bool VectorPathAvailable(VectorPath path) {
#if defined(VORTICA_X86_DISPATCH)
    if (path == VectorPath::Avx2) return __builtin_cpu_supports("avx2");
    return true;
#else
    return path != VectorPath::Avx2;
#endif
}

inline VectorPath VectorPathLimit = VectorPath::Avx2;

static inline void LimitKernelVectorPath(VectorPath most) { VectorPathLimit = most; }

static inline VectorPath KernelVectorPath() {
    if (VectorPathLimit == VectorPath::Avx2 && VectorPathAvailable(VectorPath::Avx2)) return VectorPath::Avx2;
    return VectorPathLimit == VectorPath::Scalar ? VectorPath::Scalar : VectorPath::Sse2;
}

struct DibCallPixels {
    void *dib;
    int32_t width, height;
    explicit DibCallPixels(void *locked)
        : dib(locked), width(DibHeader(locked)->biWidth), height(DibHeader(locked)->biHeight) {}
    int32_t Get(int32_t x, int32_t y) const { return GetDibPixel(dib, x, y); }
    void Set(int32_t x, int32_t y, uint32_t value) const { SetDibPixel(dib, x, y, value); }
    bool Inside(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};


struct Row24Pixels {
    uint8_t *bits;
    int32_t width, height;
    int64_t stride;
    explicit Row24Pixels(void *locked)
        : bits(DibPixels(locked)), width(DibHeader(locked)->biWidth), height(DibHeader(locked)->biHeight),
          stride(DibStride(24, DibHeader(locked)->biWidth)) {}
    bool Inside(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    /* The stored bytes of pixel (x, y), blue first; (x, y) must lie inside. */
    uint8_t *At(int32_t x, int32_t y) const { return bits + (int64_t)(height - 1 - y) * stride + 3 * (int64_t)x; }
    int32_t Get(int32_t x, int32_t y) const {
        return Inside(x, y) ? (int32_t)ReadColour24(At(x, y)) : -1;
    }
    void Set(int32_t x, int32_t y, uint32_t value) const {
        if (Inside(x, y)) WriteColour24(At(x, y), value);
    }
};

template <class P>
struct PixelTag {
    using Pixels = P;
};

template <class Run>
auto WithPixels(bool rows, Run run) {
    if (rows) return run(PixelTag<Row24Pixels>{});
    return run(PixelTag<DibCallPixels>{});
}

static inline bool UseRows(KernelForm form, const void *dib) {
    return form == KernelForm::Fast && DibHeader(dib)->biBitCount == 24;
}


template <class Pixels, class RowStart>
void WriteEachPixel(const Pixels &to, RowStart rowStart) {
    for (int32_t y = 0; y < to.height; ++y) {
        auto pixel = rowStart(y);
        for (int32_t x = 0; x < to.width; ++x) to.Set(x, y, pixel(x));
    }
}

template <class RowStart>
void WriteEachPixel(const Row24Pixels &to, RowStart rowStart) {
    for (int32_t y = 0; y < to.height; ++y) {
        auto pixel = rowStart(y);
        uint8_t *out = to.At(0, y);
        for (int32_t x = 0; x < to.width; ++x, out += 3) WriteColour24(out, pixel(x));
    }
}

template <class Fill>
HGLOBAL FilterInto(HGLOBAL image, Fill fill) {
    LockedBlock source(image);
    if (!source) return nullptr;
    LockedBlock result = LockedBlock::Fresh(CreateDibShapedAfter(source.data()));
    if (!result || !fill(source.data(), result.data())) return nullptr;
    return result.Keep();
}

inline std::atomic<uint64_t> ScratchBytesHandedOut{0};

static inline uint64_t KernelScratchBytes() { return ScratchBytesHandedOut.load(); }

static inline HGLOBAL NewScratchBlock(size_t bytes) {
    ScratchBytesHandedOut += bytes;
    return GlobalAlloc(GHND, bytes ? bytes : 1);
}

class WorkBlock {
public:
    explicit WorkBlock(SIZE_T bytes) : guard_(LockedBlock::Fresh(NewScratchBlock(bytes))) {}
    void *data() const { return guard_.data(); }
    template <class T>
    T *as() const { return guard_.as<T>(); }
    explicit operator bool() const { return bool(guard_); }

private:
    LockedBlock guard_;
};

enum class ResultShape { SourceShape, TrueColour, NoResult };

class KernelImages {
public:
    explicit KernelImages(HGLOBAL image, ResultShape shape = ResultShape::SourceShape)
        : sourceGuard_(image),
          resultGuard_(LockedBlock::Fresh(MakeResult(sourceGuard_.data(), shape))),
          wantsResult_(shape != ResultShape::NoResult),
          source(sourceGuard_.data()),
          result(resultGuard_.data()),
          width(source ? DibHeader(source)->biWidth : 0),
          height(source ? DibHeader(source)->biHeight : 0),
          bits(source ? DibHeader(source)->biBitCount : 0) {}
    KernelImages(const KernelImages &) = delete;
    KernelImages &operator=(const KernelImages &) = delete;

    explicit operator bool() const { return source && (result || !wantsResult_); }
    // The result, unlocked and the caller's.
    HGLOBAL Keep() { return resultGuard_.Keep(); }

private:
    static HGLOBAL MakeResult(const void *source, ResultShape shape) {
        if (!source || shape == ResultShape::NoResult) return nullptr;
        if (shape == ResultShape::SourceShape) return CreateDibShapedAfter(source);
        return CreatePackedDib(DibHeader(source)->biWidth, DibHeader(source)->biHeight, nullptr, 24);
    }

    LockedBlock sourceGuard_;
    LockedBlock resultGuard_;
    bool wantsResult_;

public:
    const void *source;
    void *result;
    const int32_t width, height, bits;
};


/* Copies every stored byte of the source's pixel rows, padding included, into the result
 * (both of the source's shape). */
static inline void CopyPixelBytes(const KernelImages *images) {
    memcpy(DibPixels(images->result), DibPixels(images->source), DibPixelBytes(images->source));
}


#endif /* VORTICA_KERNEL_SUPPORT_H */
