// The frames of an AnimationObject with their opacity, or composed onto a background.
#include "formats/animation_frames.h"

#include <algorithm>
#include <cstring>

#include "formats/animation_file.h"
#include "formats/animation_writer.h"
#include "image/pixel_rows.h"
#include "platform/locked_block.h"

// Turns the stored frames of an animation block into frame lists or into a new, composed
// animation. The routes start alike: lock the block, collect its chunks here, and use them before
// unlocking. FrameListKeepingOpacity loads 24-bit frames and then patches in transparency and
// 32-bit originals, PalettedFramesInOrder rebuilds 8-bit frames with reordered colour tables, and
// ComposeOntoBackground blends 32-bit frames onto one colour and assembles a new block.
std::vector<FrameChunk> FrameChunks(HGLOBAL animation, const uint8_t *p) {
    struct Collected {
        const uint8_t *p;
        std::vector<FrameChunk> chunks;
    } collected{p, {}};
    ForEachAnimationFrame(
        animation,
        [](void *context, const AnimationFrameChunk *frame) -> int32_t {
            auto *into = static_cast<Collected *>(context);
            // The chunk holds its bitmap as an offset from the block's first byte, so adding p
            // gives an address that is good only under the caller's lock. The chunk itself is
            // copied by value.
            into->chunks.push_back({into->p + frame->bitmap, *frame});
            return 1;
        },
        &collected);
    return collected.chunks;
}

namespace {

// A 32-bit bitmap that the reading limits allow.
bool IsWholeOpacityBitmap(const FrameChunk &frame) {
    const BITMAPINFOHEADER &h = frame.stored.header;
    // A negative height (rows stored top-down) fails the range check, so such a bitmap does not
    // count as one with opacity.
    return h.biBitCount == 32 && ImageSizeInRange(h.biWidth, h.biHeight);
}

// A new block holding a copy of the frame's stored bitmap, or null.
HGLOBAL CopyOfBitmap(const FrameChunk &frame) {
    // The copy starts at the beginning of its own block, so its header can be read through a
    // pointer, which the original's arbitrary byte offset does not allow.
    LockedBlock copy = LockedBlock::Fresh(GlobalAlloc(GHND, frame.stored.bitmapSize));
    if (!copy) return nullptr;
    std::memcpy(copy.data(), frame.bitmap, frame.stored.bitmapSize);
    return copy.Keep();
}

// The transparent index a paletted frame keeps (our .anm files store index + 1 in the chunk's
// value at 36, as a build hands it over); -1 for none.
int32_t StoredTransparentIndex(const FrameChunk &frame) {
    const BITMAPINFOHEADER &h = frame.stored.header;
    const uint32_t stored = frame.stored.value36;
    // The depth test comes first and keeps the shift small. At 8 bits the values 1 to 256 give
    // indexes 0 to 255; at 4 bits 17 is already out of range.
    if (h.biBitCount > 8 || stored == 0 || stored > (1u << h.biBitCount)) return -1;
    return (int32_t)stored - 1;
}

// Where the stored frame holds its transparent index, the loaded 24-bit frame shows the
// loaded frame before it (within both). False when memory runs out.
bool ShowPictureBefore(const FrameChunk &frame, int32_t transparent, HGLOBAL before, HGLOBAL image) {
    HGLOBAL stored = CopyOfBitmap(frame);
    if (!stored) return false;
    const void *indexes = GlobalLock(stored), *previous = GlobalLock(before);
    void *out = GlobalLock(image);
    const bool ok = indexes && previous && out;
    // Other depths are not an error: the frame stays as loaded and the result is still true. Only
    // a failed copy or lock gives false.
    if (ok && DibHeader(previous)->biBitCount == 24 && DibHeader(out)->biBitCount == 24) {
        const int32_t width = std::min(DibHeader(out)->biWidth, DibHeader(previous)->biWidth);
        const int32_t height = std::min(DibHeader(out)->biHeight, DibHeader(previous)->biHeight);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                if (GetDibPixel(indexes, x, y) == transparent) SetDibPixel(out, x, y, (uint32_t)GetDibPixel(previous, x, y));
    }
    if (out) GlobalUnlock(image);
    if (previous) GlobalUnlock(before);
    if (indexes) GlobalUnlock(stored);
    GlobalFree(stored);
    return ok;
}

}  // namespace

bool AnimationHasOpacity(HGLOBAL animation) {
    const uint8_t *p = static_cast<const uint8_t *>(GlobalLock(animation));
    if (!p) return false;
    bool found = false;
    for (const FrameChunk &frame : FrameChunks(animation, p)) found = found || IsWholeOpacityBitmap(frame);
    GlobalUnlock(animation);
    return found;
}

int32_t AllocateFrameList(FrameList *list, int32_t count) {
    // Widening count before the multiplication keeps the byte size from being computed in 32 bits.
    list->records = count > 0 ? GlobalAlloc(GHND, (SIZE_T)count * sizeof(FrameRecord)) : nullptr;
    // A failed allocation leaves count at 0, so loops over the list do not touch the null block.
    list->count = list->records ? count : 0;
    return list->records != nullptr;
}

int32_t FrameListKeepingOpacity(HGLOBAL animation, FrameList *list) {
    HGLOBAL before = SourceAnimation;
    // SourceAnimation is shared state, set just for the LoadFrameList call and put back whether or
    // not loading succeeds, so the caller's setting survives.
    SourceAnimation = animation;
    bool ok = LoadFrameList(list) == 1;
    SourceAnimation = before;
    const uint8_t *p = ok ? static_cast<const uint8_t *>(GlobalLock(animation)) : nullptr;
    if (!p) return 0;
    const std::vector<FrameChunk> chunks = FrameChunks(animation, p);
    // Both bounds are needed, as the loaded list and the collected chunks are counted separately.
    for (int32_t i = 0; ok && i < list->count && (size_t)i < chunks.size(); ++i) {
        // A transparent index on the first frame has nothing before it to show: its colour shows,
        // as in the GIF a build writes.
        const int32_t transparent = i > 0 ? StoredTransparentIndex(chunks[i]) : -1;
        if (transparent >= 0) {
            FrameRecord record, previous;
            // Going upwards matters: frame i - 1 is already patched, so a pixel transparent in
            // frames 1 and 2 shows frame 0 in both. If the frame before was 32-bit, its record
            // already holds the stored bitmap, and the depth check in ShowPictureBefore leaves
            // this frame alone.
            ok = ReadFrameRecord(list, i, &record) && ReadFrameRecord(list, i - 1, &previous) &&
                 ShowPictureBefore(chunks[i], transparent, previous.image, record.image);
        }
        if (!ok || !IsWholeOpacityBitmap(chunks[i])) continue;
        FrameRecord record;
        HGLOBAL stored = CopyOfBitmap(chunks[i]);
        ok = stored && ReadFrameRecord(list, i, &record);
        if (ok) {
            // The loaded 24-bit image is freed before its handle is overwritten; from then on the
            // list holds the copy.
            GlobalFree(record.image);
            record.image = stored;
            WriteFrameRecord(list, i, &record);
        } else if (stored) {
            // No record took the copy, so it has to be freed here.
            GlobalFree(stored);
        }
    }
    GlobalUnlock(animation);
    return ok;
}

namespace {

// A new 8-bit frame of the stored 8-bit one's picture, its table in the order colours first
// show; *entries the colours. Null when memory runs out.
HGLOBAL InOrderOfShowing(const FrameChunk &frame, int32_t *entries) {
    const BITMAPINFOHEADER &h = frame.stored.header;
    LockedBlock image = LockedBlock::Fresh(CreatePackedDib(h.biWidth, h.biHeight, nullptr, 8));
    if (!image) return nullptr;
    void *out = image.data();
    // The layout read here is a 40-byte header, 256 table entries of 4 bytes, then the rows, which
    // therefore start at byte 1064. Frames of another depth must not get here;
    // PalettedFramesInOrder checks that first.
    const auto *table = reinterpret_cast<const RGBQUAD *>(static_cast<const uint8_t *>(frame.bitmap) + 40);
    const uint8_t *rows = static_cast<const uint8_t *>(frame.bitmap) + 40 + 4 * 256;
    auto *colours = reinterpret_cast<RGBQUAD *>(static_cast<uint8_t *>(out) + 40);
    const auto same = [](const RGBQUAD &a, const RGBQUAD &b) {
        return a.rgbRed == b.rgbRed && a.rgbGreen == b.rgbGreen && a.rgbBlue == b.rgbBlue;
    };
    // The frames a GIF is read into are mostly in that order already: copied as they are.
    const size_t stride = (size_t)DibStride(8, h.biWidth);
    // next counts the indexes seen so far, walking from the picture's top row, which is stored
    // last. Pixels 0, 0, 1, 0, 2 are in order and give 3; 0, 2 skips index 1 and sets next to -1,
    // which also ends the outer loop.
    int32_t next = 0;
    for (int32_t y = h.biHeight - 1; y >= 0 && next >= 0; --y) {
        const uint8_t *row = rows + (size_t)y * stride;
        for (int32_t x = 0; x < h.biWidth; ++x)
            if (row[x] >= next) {
                if (row[x] > next) {
                    next = -1;
                    break;
                }
                const RGBQUAD &colour = table[next];
                // A colour already in the table under a lower index breaks the rule that each is
                // listed once, so the table has to be rebuilt.
                if (std::any_of(table, table + next, [&](const RGBQUAD &c) { return same(c, colour); })) {
                    next = -1;
                    break;
                }
                ++next;
            }
    }
    if (next >= 0) {
        // The whole table is copied, unused entries included; *entries tells how many of them
        // count.
        std::memcpy(colours, table, 4 * 256);
        std::memcpy(DibPixels(out), rows, stride * (size_t)h.biHeight);
        *entries = next;
        return image.Keep();
    }
    // Maps each stored index to its new one. It is 16 bits wide because -1 for "not seen yet" must
    // fit beside 0 to 255.
    int16_t index[256];
    std::fill(std::begin(index), std::end(index), (int16_t)-1);
    int32_t count = 0;
    for (int32_t y = 0; y < h.biHeight; ++y) {
        const uint8_t *from = rows + (size_t)(h.biHeight - 1 - y) * stride;
        uint8_t *to = PictureRow(out, y);
        for (int32_t x = 0; x < h.biWidth; ++x) {
            int16_t &mapped = index[from[x]];
            if (mapped < 0) {
                // A colour two entries share keeps the index it first showed with.
                const RGBQUAD &colour = table[from[x]];
                // find_if returns the end when the colour is new, so mapped equals count and the
                // next line appends it. Stored indexes 5 (red), 9 (red), 2 (blue) become 0, 0, 1
                // with count 2. Each stored index adds at most one colour, so 256 entries suffice.
                mapped = (int16_t)(std::find_if(colours, colours + count, [&](const RGBQUAD &c) { return same(c, colour); }) -
                                   colours);
                if (mapped == count) colours[count++] = {colour.rgbBlue, colour.rgbGreen, colour.rgbRed, 0};
            }
            to[x] = (uint8_t)mapped;
        }
    }
    *entries = count;
    return image.Keep();
}

}  // namespace

int32_t PalettedFramesInOrder(HGLOBAL animation, FrameList *list, std::vector<int32_t> *entries) {
    AnimationHeader header;
    const uint8_t *p = ReadAnimationHeader(animation, &header) ? static_cast<const uint8_t *>(GlobalLock(animation)) : nullptr;
    if (!p) return 0;
    const std::vector<FrameChunk> chunks = FrameChunks(animation, p);
    // Collecting covers only chunks that pass the loaders' checks, so a total differing from the
    // header's means some are unusable, and the animation is refused rather than shortened.
    bool ok = chunks.size() == header.frameCount && !chunks.empty();
    for (size_t i = 0; ok && i < chunks.size(); ++i) {
        const BITMAPINFOHEADER &h = chunks[i].stored.header;
        // Every frame is checked before the list is allocated. The first frame may keep a
        // transparent index, as no earlier picture could show through it.
        ok = h.biBitCount == 8 && h.biHeight > 0 && ImageSizeInRange(h.biWidth, h.biHeight) &&
             (i == 0 || StoredTransparentIndex(chunks[i]) < 0);
    }
    entries->clear();
    ok = ok && AllocateFrameList(list, (int32_t)chunks.size());
    for (size_t i = 0; ok && i < chunks.size(); ++i) {
        const AnimationFrameChunk &s = chunks[i].stored;
        FrameRecord record;
        std::memset(&record, 0, sizeof record);
        int32_t count = 0;
        record.image = InOrderOfShowing(chunks[i], &count);
        // The rebuilt table has new numbering, so no transparent index is carried into the record;
        // the chunk values pass through unchanged.
        record.transparentIndex = -1;
        record.chunkValue24 = s.value24;
        record.chunkValue28 = s.value28;
        record.chunkValue32 = s.value32;
        record.chunkValue36 = s.value36;
        ok = record.image && WriteFrameRecord(list, (int32_t)i, &record);
        // An image that did not reach the list would be lost to the caller's clean-up, so it is
        // freed here.
        if (!ok && record.image) GlobalFree(record.image);
        entries->push_back(count);
    }
    GlobalUnlock(animation);
    return ok;
}

HGLOBAL ComposeOntoBackground(HGLOBAL animation, COLORREF background) {
    const uint8_t *p = static_cast<const uint8_t *>(GlobalLock(animation));
    if (!p) return nullptr;
    std::vector<AnimationFrameSource> frames;
    AnimationHeader header;
    bool ok = ReadAnimationHeader(animation, &header) != 0;
    // An unreadable header gives an empty list, so control still reaches the unlocking and freeing
    // below.
    for (const FrameChunk &frame : ok ? FrameChunks(animation, p) : std::vector<FrameChunk>()) {
        HGLOBAL image = CopyOfBitmap(frame);
        if (image && IsWholeOpacityBitmap(frame)) {
            const BITMAPINFOHEADER &h = frame.stored.header;
            // The 32-bit copy gives way to a new 24-bit image and is freed on every path. If
            // either lock fails, image becomes null, which the check after this block takes as
            // failure.
            HGLOBAL stored = image;
            image = CreatePackedDib(h.biWidth, h.biHeight, nullptr, 24);
            const void *from = GlobalLock(stored);
            void *out = image ? GlobalLock(image) : nullptr;
            if (out && from) {
                for (int32_t y = 0; y < h.biHeight; ++y)
                    for (int32_t x = 0; x < h.biWidth; ++x)
                        SetDibPixel(out, x, y, ComposePixel((uint32_t)GetDibPixel(from, x, y), background));
            }
            if (out) GlobalUnlock(image);
            if (from) GlobalUnlock(stored);
            GlobalFree(stored);
            if (image && (!out || !from)) GlobalFree(image), image = nullptr;
        }
        if (!image) {
            ok = false;
            break;
        }
        const AnimationFrameChunk &s = frame.stored;
        frames.push_back({image, s.value24, s.value28, s.value32, s.value36});
    }
    HGLOBAL composed = nullptr;
    if (ok) {
        // At most 256 palette entries are passed on; with none, the palette pointer is null.
        const int32_t colours = header.paletteCount < 256 ? header.paletteCount : 256;
        AnimationHeaderSource layout{header.width, header.height, colours ? header.palette : nullptr, colours,
                                     (header.flags & AnimationHasBackground) ? 1 : 0, header.background};
        composed = CreateAnimationObject(&layout, frames.data(), (int32_t)frames.size());
    }
    GlobalUnlock(animation);
    // The layout has no loop count, so it is carried over separately once the new block exists.
    if (composed) SetAnimationLoopCount(composed, AnimationLoopCount(animation));
    // Frees the images gathered so far, including after a failure part way; a failed frame was
    // never added.
    for (const AnimationFrameSource &frame : frames) GlobalFree(frame.image);
    return composed;
}

uint32_t ComposePixel(uint32_t pixel, COLORREF background) {
    const uint32_t alpha = pixel >> 24;
    uint32_t out = 0;
    // One shift picks the channel from both values, so pixel and background must have the same
    // byte order. The top byte of the result stays 0.
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t front = (pixel >> shift) & 0xFF, back = (background >> shift) & 0xFF;
        // Adding 127 before dividing rounds to nearest: front 10, back 0, alpha 200 gives 2127 /
        // 255 = 8, where plain truncation gives 7. Alpha 255 returns the front exactly, alpha 0
        // the background.
        out |= ((front * alpha + back * (255 - alpha) + 127) / 255) << shift;
    }
    return out;
}
