// Lays out an AnimationObject from images, the inverse of the loaders.
#include "formats/animation_writer.h"

#include <cstring>
#include <vector>

#include "host/animation.h"
#include "platform/workers.h"

namespace {

// Serialises an animation as a header, one chunk per image and an end marker, pushing the bytes
// through a sink callback. The stream counts the bytes and frames that went out and latches the
// first failure, so the calls must come in order: begin, one append per counted frame, end.
// CreateAnimationObject drives those same calls over a block it has sized beforehand; its sink
// copies short pieces at once and leaves long ones for the workers. Numbers are stored in the
// machine's own byte order.
void Put32(uint8_t *p, uint32_t v) { std::memcpy(p, &v, 4); }
void Put16(uint8_t *p, uint16_t v) { std::memcpy(p, &v, 2); }

const uint64_t kLargestObject = 0x7FFFFFFFull;

// The fixed fields end at byte 38, then come 3 bytes per colour, rounded up to a multiple of 4: 40
// without a palette, 44 for 2 colours, 808 for 256. A count without a palette pointer is ignored.
uint64_t HeaderSize(const AnimationHeaderSource *header) {
    const int32_t colours = header->palette ? header->paletteCount : 0;
    return (38 + 3 * (uint64_t)colours + 3) & ~3ull;
}

// The block a sink writes into: bytes go after one another from the start. Runs of at least
// kDeferredBytes (frames' bitmaps) are only given their place, to be copied side by side once
// every place is known; their sources must stay locked until then.
struct BlockCursor {
    // Next free byte. It is not checked against the block's end, so the total in
    // CreateAnimationObject must cover every byte the stream emits.
    uint8_t *at;
    struct Copy {
        uint8_t *to;
        const void *from;
        size_t count;
    };
    std::vector<Copy> deferred;
};

const size_t kDeferredBytes = 64 * 1024;

// A deferred run keeps only the source pointer. The header vector and the chunk array die before
// the copies run, so the threshold must stay above their sizes (808 bytes for a header of 256
// colours).
int32_t WriteToBlock(void *context, const void *bytes, size_t count) {
    auto *cursor = static_cast<BlockCursor *>(context);
    if (count >= kDeferredBytes)
        cursor->deferred.push_back({cursor->at, bytes, count});
    else
        std::memcpy(cursor->at, bytes, count);
    cursor->at += count;
    return 1;
}

int32_t Emit(AnimationStream *stream, const void *bytes, size_t count) {
    // The order matters: a failed stream never reaches the sink again, and the limit is tested
    // before anything is written. With 0x7FFFFFFB bytes out, 4 more still pass and 5 fail.
    if (stream->failed || stream->written + count > kLargestObject || !stream->sink.write(stream->sink.context, bytes, count)) {
        stream->failed = 1;
        return 0;
    }
    stream->written += count;
    return 1;
}

}  // namespace

int32_t BeginAnimationStream(AnimationStream *stream, const AnimationSink *sink, const AnimationHeaderSource *header,
                             int32_t frameCount, HGLOBAL firstImage, uint32_t value32) {
    *stream = AnimationStream{*sink, 0, frameCount > 0 ? frameCount : 0, 0, 0};
    uint32_t width = header->width, height = header->height;
    if ((!width || !height) && firstImage) {
        const void *p = GlobalLock(firstImage);
        // The size fields are read through the 40-byte bitmap header, so a shorter block is
        // refused first.
        if (!p || GlobalSize(firstImage) < 40) {
            if (p) GlobalUnlock(firstImage);
            stream->failed = 1;
            return 0;
        }
        if (!width) width = (uint32_t)DibHeader(p)->biWidth;
        if (!height) height = (uint32_t)DibHeader(p)->biHeight;
        GlobalUnlock(firstImage);
    }
    const int32_t colours = header->palette ? header->paletteCount : 0;
    // Zero filled, so bytes 8 to 11 and the padding behind the palette are written as 0.
    std::vector<uint8_t> out((size_t)HeaderSize(header), 0);
    Put32(&out[0], AnimationMagic);
    Put32(&out[4], (uint32_t)out.size());
    Put32(&out[12], (colours > 0 ? (uint32_t)AnimationHasPalette : 0u) | (header->hasBackground ? (uint32_t)AnimationHasBackground : 0u));
    Put32(&out[16], (uint32_t)stream->frameCount);
    Put32(&out[20], header->background);
    Put32(&out[24], width);
    Put32(&out[28], height);
    Put32(&out[32], value32);
    Put16(&out[36], (uint16_t)colours);
    for (int32_t i = 0; i < colours; ++i) {
        out[38 + 3 * i] = header->palette[i].red;
        out[39 + 3 * i] = header->palette[i].green;
        out[40 + 3 * i] = header->palette[i].blue;
    }
    return Emit(stream, out.data(), out.size());
}

int32_t AppendAnimationFrame(AnimationStream *stream, const AnimationFrameSource *frame) {
    // GlobalSize is used here and in CreateAnimationObject's total, so both agree even where the
    // system rounds a block up.
    const SIZE_T size = GlobalSize(frame->image);
    if (stream->failed || stream->appended >= stream->frameCount || size < 40) {
        stream->failed = 1;
        return 0;
    }
    uint8_t chunk[FrameChunkHeaderSize] = {};
    Put32(chunk, FrameChunkMagic);
    Put32(chunk + 4, FrameChunkHeaderSize);
    Put32(chunk + 16, (uint32_t)size);
    Put32(chunk + 24, frame->value24);
    Put32(chunk + 28, frame->value28);
    Put32(chunk + 32, frame->value32);
    Put16(chunk + 36, (uint16_t)frame->value36);
    const void *image = GlobalLock(frame->image);
    const int32_t written = image && Emit(stream, chunk, sizeof chunk) && Emit(stream, image, (size_t)size);
    if (image) GlobalUnlock(frame->image);
    // An image that cannot be locked never gets to Emit, so the failure is latched here.
    if (!written) stream->failed = 1;
    stream->appended += written;
    return written;
}

int32_t EndAnimationStream(AnimationStream *stream) {
    // Set before the Emit below, which then refuses: a stream short of frames gets no end chunk.
    if (stream->appended != stream->frameCount) stream->failed = 1;
    uint8_t end[4];
    Put32(end, EndChunkMagic);
    return Emit(stream, end, sizeof end);
}

HGLOBAL CreateAnimationObject(const AnimationHeaderSource *header, const AnimationFrameSource *frames,
                              int32_t frameCount) {
    uint64_t total = HeaderSize(header) + 4;
    for (int32_t i = 0; i < frameCount; ++i) total += FrameChunkHeaderSize + GlobalSize(frames[i].image);
    if (total > kLargestObject) return nullptr;
    HGLOBAL block = GlobalAlloc(GHND, (SIZE_T)total);
    if (!block) return nullptr;
    BlockCursor cursor{static_cast<uint8_t *>(GlobalLock(block)), {}};
    const AnimationSink sink{&cursor, WriteToBlock};
    AnimationStream stream;
    // Every image stays locked until its bitmap is copied, on the workers: most of the bytes,
    // and the pages of the new block are first touched there.
    std::vector<int32_t> locked((size_t)frameCount, 0);
    // Locks are counted, so the unlock in AppendAnimationFrame leaves this one holding and the
    // deferred pointers stay good. The result is noted so that only locks that were taken are
    // released.
    for (int32_t i = 0; i < frameCount; ++i) locked[(size_t)i] = GlobalLock(frames[i].image) != nullptr;
    bool laidOut = cursor.at && BeginAnimationStream(&stream, &sink, header, frameCount, frameCount > 0 ? frames[0].image : nullptr, 0);
    for (int32_t i = 0; laidOut && i < frameCount; ++i) laidOut = AppendAnimationFrame(&stream, &frames[i]) != 0;
    laidOut = laidOut && EndAnimationStream(&stream);
    // The places do not overlap, so the copies can run in any order. They must be finished when
    // RunItems returns, because the images are unlocked next.
    if (laidOut)
        RunItems((int32_t)cursor.deferred.size(), [&](int32_t item, int32_t) -> int32_t {
            const BlockCursor::Copy &copy = cursor.deferred[(size_t)item];
            std::memcpy(copy.to, copy.from, copy.count);
            return 1;
        }, nullptr);
    for (int32_t i = 0; i < frameCount; ++i)
        if (locked[(size_t)i]) GlobalUnlock(frames[i].image);
    if (cursor.at) GlobalUnlock(block);
    if (!laidOut) {
        GlobalFree(block);
        return nullptr;
    }
    return block;
}
