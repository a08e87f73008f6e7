// The host's animation format: validity test, frame decoding and the two loaders.
#include "host/animation.h"

#include <atomic>
#include <cstring>
#include <vector>

#include "image/dib.h"
#include "image/pixel_rows.h"
#include "platform/locked_block.h"
#include "platform/workers.h"

HGLOBAL SourceAnimation = nullptr;

namespace {

// A locked animation block with bounds-checked little-endian reads.
class LockedAnimation {
public:
    // The members initialise in declaration order: the guard locks the block, bytes_ takes its
    // pointer, and the size is asked for only when there is one. After a failed lock the size is
    // 0, so u32 and u16 refuse every read.
    explicit LockedAnimation(HGLOBAL block)
        : guard_(block), bytes_(guard_.as<const uint8_t>()), size_(bytes_ ? GlobalSize(block) : 0) {}

    bool locked() const { return bytes_ != nullptr; }
    // The subtraction runs only once offset is known to be within the block, so it cannot wrap,
    // while offset + length could. In a 100-byte block a 4-byte read fits at 96 but not at 97.
    bool fits(uint64_t offset, uint64_t length) const {
        return offset <= size_ && length <= size_ - offset;
    }
    // Chunk offsets come from the block and may be unaligned, hence memcpy instead of a cast
    // pointer. On failure *value is left as it was.
    bool u32(uint64_t offset, uint32_t *value) const {
        if (!fits(offset, 4)) return false;
        std::memcpy(value, bytes_ + offset, 4);
        return true;
    }
    bool u16(uint64_t offset, uint32_t *value) const {
        if (!fits(offset, 2)) return false;
        uint16_t v;
        std::memcpy(&v, bytes_ + offset, 2);
        *value = v;
        return true;
    }
    // Does no check of its own: the caller must have passed the range through fits first.
    const uint8_t *at(uint64_t offset) const { return bytes_ + offset; }

private:
    LockedBlock guard_;
    const uint8_t *bytes_;
    SIZE_T size_;
};

typedef AnimationFrameChunk FrameChunk;

// Other is a readable magic that belongs to neither a frame nor the end chunk. The chain walks
// treat it like Broken, because nothing tells them where a chunk after it would start.
enum class ChunkKind { Frame, End, Other, Broken };

// Reads the chunk at offset. Frame is returned only when the chunk header, the bitmap header,
// its colour table and its pixels all lie inside the bitmap's declared size and the block.
ChunkKind ReadChunk(const LockedAnimation &animation, uint64_t offset, FrameChunk *chunk) {
    uint32_t magic;
    if (!animation.u32(offset, &magic)) return ChunkKind::Broken;
    if (magic == EndChunkMagic) return ChunkKind::End;
    if (magic != FrameChunkMagic) return ChunkKind::Other;

    uint32_t bitmapOffset, bitmapSize;
    if (!animation.fits(offset, FrameChunkMinimumHeader) || !animation.u32(offset + 4, &bitmapOffset) ||
        !animation.u32(offset + 16, &bitmapSize))
        return ChunkKind::Broken;
    // The bitmap follows the chunk's own fields; a smaller offset would also let a chunk
    // chain stand still and repeat one frame for every counted frame.
    if (bitmapOffset < FrameChunkMinimumHeader) return ChunkKind::Broken;
    // The 38 bytes checked above reach to the end of the 16-bit field at 36, so these reads cannot
    // fail and their results are not tested.
    animation.u32(offset + 24, &chunk->value24);
    animation.u32(offset + 28, &chunk->value28);
    animation.u32(offset + 32, &chunk->value32);
    animation.u16(offset + 36, &chunk->value36);

    chunk->chunk = offset;
    chunk->bitmapSize = bitmapSize;
    chunk->bitmap = offset + bitmapOffset;
    // The sums are 64-bit, so two large 32-bit fields cannot wrap back into the block. A chunk at
    // 100 with bitmap offset 40 and bitmap size 1184 has its bitmap at 140 and its successor at
    // 1324.
    chunk->next = chunk->bitmap + bitmapSize;
    if (!animation.fits(chunk->bitmap, bitmapSize) || bitmapSize < sizeof(BITMAPINFOHEADER))
        return ChunkKind::Broken;
    // The bitmap may start at any byte, so its header is copied out; the checks below and the
    // decoder then use this copy.
    std::memcpy(&chunk->header, animation.at(chunk->bitmap), sizeof(BITMAPINFOHEADER));
    const BITMAPINFOHEADER &h = chunk->header;
    if (h.biSize != 40) return ChunkKind::Broken;
    const int32_t bits = h.biBitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return ChunkKind::Broken;
    if (h.biWidth <= 0 || h.biHeight <= 0) return ChunkKind::Broken;
    const int32_t stride = DibStride(bits, h.biWidth);
    // Multiplying in 64 bits lets the product be compared with the int32 limit before anything can
    // overflow.
    if (stride < 0 || (int64_t)stride * h.biHeight > INT32_MAX) return ChunkKind::Broken;
    // An 8-bit frame of 10 by 10 pixels has a stride of 12 and needs 40 + 1024 + 120 = 1184 bytes.
    // A larger declared size is accepted, and next then skips the surplus.
    const uint64_t needed = 40 + 4ull * DibColourTableEntries(bits) + (uint64_t)stride * h.biHeight;
    if (needed > bitmapSize) return ChunkKind::Broken;
    return ChunkKind::Frame;
}

// Decodes a checked frame chunk into a new 24-bit image.
// Stored rows of the common depths into a 24-bit image of their size: 24-bit bytes as they
// are, 8-bit indexes as their table colours. False (nothing written) for other depths.
bool RowsToTrueColour(const uint8_t *rows, int32_t bits, int32_t width, int32_t height, const RgbTriple *palette,
                      void *target) {
    if (bits != 24 && bits != 8) return false;
    // Only the pixels of a row are copied, not its padding: at 24 bits and width 3, rowBytes is 9
    // while the stride is 12.
    const size_t fromStride = (size_t)DibStride(bits, width), rowBytes = 3 * (size_t)width;
    for (int32_t row = 0; row < height; ++row) {
        const uint8_t *from = rows + (size_t)row * fromStride;
        uint8_t *to = StoredRow(target, row);
        if (bits == 24) {
            std::memcpy(to, from, rowBytes);
            continue;
        }
        for (int32_t x = 0; x < width; ++x, to += 3) {
            const RgbTriple &entry = palette[from[x]];
            to[0] = entry.blue;
            to[1] = entry.green;
            to[2] = entry.red;
        }
    }
    return true;
}

// Repeats no bounds checks, so the chunk must be one that ReadChunk returned as Frame for this
// same locked block. The caller owns the returned image; null means it could not be made.
HGLOBAL DecodeFrame(const LockedAnimation &animation, const FrameChunk &chunk) {
    const BITMAPINFOHEADER &h = chunk.header;
    const int32_t entries = DibColourTableEntries(h.biBitCount);
    RgbPalette palette;
    std::memset(palette, 0, sizeof palette);
    const uint8_t *table = animation.at(chunk.bitmap + 40);
    // Stored entries take four bytes, blue first, and the fourth is dropped: entry 2 is read from
    // bytes 8 to 10 of the table.
    for (int32_t i = 0; i < entries; ++i) {
        palette[i].blue = table[4 * i];
        palette[i].green = table[4 * i + 1];
        palette[i].red = table[4 * i + 2];
    }
    if (h.biBitCount == 24 || h.biBitCount == 8) {
        // Straight into the 24-bit frame, without a staged copy of the stored one.
        LockedBlock result = LockedBlock::Fresh(CreatePackedDib(h.biWidth, h.biHeight, nullptr, 24));
        if (!result) return nullptr;
        RowsToTrueColour(table + 4 * entries, h.biBitCount, h.biWidth, h.biHeight, palette, result.data());
        return result.Keep();
    }
    // The remaining depths, 1, 4 and 32 bits, are first rebuilt as a packed image of their own
    // depth, which ToTrueColour can read pixel by pixel.
    LockedBlock staged = LockedBlock::Fresh(CreatePackedDib(h.biWidth, h.biHeight, palette, h.biBitCount));
    if (!staged) return nullptr;
    const size_t bytes = (size_t)DibStride(h.biBitCount, h.biWidth) * (size_t)h.biHeight;
    std::memcpy(DibPixels(staged.data()), table + 4 * entries, bytes);
    HGLOBAL unlocked = staged.Keep();
    HGLOBAL result = ToTrueColour(unlocked);
    // The staged image goes whether or not the conversion worked; a null result is passed on to
    // the caller.
    GlobalFree(unlocked);
    return result;
}

enum { HeaderFieldsSize = 36, PaletteCountOffset = 36, PaletteOffset = 38 };

// The whole header, or false when the block does not start with it.
bool ReadHeaderFields(const LockedAnimation &animation, AnimationHeader *header) {
    std::memset(header, 0, sizeof *header);
    uint32_t magic;
    if (!animation.locked() || !animation.fits(0, HeaderFieldsSize) || !animation.u32(0, &magic) ||
        magic != AnimationMagic)
        return false;
    animation.u32(4, &header->firstChunk);
    animation.u32(12, &header->flags);
    animation.u32(16, &header->frameCount);
    uint32_t background = 0;
    animation.u32(20, &background);
    header->background = background;
    animation.u32(24, &header->width);
    animation.u32(28, &header->height);
    animation.u32(32, &header->value32);
    if (header->flags & AnimationHasPalette) {
        uint32_t count;
        // All counted colours must lie in the block, even those beyond the 256 that are kept. A
        // count of 300 needs 900 bytes from offset 38, so a block of at least 938, and 768 of them
        // are copied. paletteCount stays 300, so code that indexes palette must cap it.
        if (!animation.u16(PaletteCountOffset, &count) || !animation.fits(PaletteOffset, 3ull * count)) {
            // The fixed fields are already filled in by now; clearing them keeps the rule that a
            // refused header reads as all zero.
            std::memset(header, 0, sizeof *header);
            return false;
        }
        header->paletteCount = (int32_t)count;
        std::memcpy(header->palette, animation.at(PaletteOffset), 3 * (size_t)(count < 256 ? count : 256));
    }
    return true;
}

// Checks the header; the first chunk offset in *first.
bool ReadHeader(const LockedAnimation &animation, uint32_t *first, uint32_t *frameCount) {
    // The whole header is read although two fields are wanted, so a block with a cut-off palette
    // is refused by the loaders as well as by the validity test.
    AnimationHeader header;
    if (!ReadHeaderFields(animation, &header)) return false;
    *first = header.firstChunk;
    *frameCount = header.frameCount;
    return true;
}

// Stopped means that the visitor ended the walk, which says nothing about the chunks after that
// point.
enum class ChainEnd { Complete, Broken, Stopped };

// Walks the chunk chain from the first chunk, handing each checked frame to visit (false
// stops the walk). Complete when an end chunk comes before or right after the counted frames.
template <typename Visit>
ChainEnd WalkChain(const LockedAnimation &animation, uint32_t first, uint32_t frames, Visit visit) {
    uint64_t position = first;
    for (uint32_t i = 0; i < frames; ++i) {
        FrameChunk chunk;
        switch (ReadChunk(animation, position, &chunk)) {
        case ChunkKind::End: return ChainEnd::Complete;
        case ChunkKind::Frame:
            if (!visit(chunk)) return ChainEnd::Stopped;
            position = chunk.next;
            break;
        default: return ChainEnd::Broken;
        }
    }
    // Reached once all counted frames have been visited. With a count of 2, frame, frame, end is
    // Complete, and so is frame, end, but a third frame in place of the end chunk gives Broken.
    // With a count of 0 the first chunk must be the end chunk.
    uint32_t magic;
    return animation.u32(position, &magic) && magic == EndChunkMagic ? ChainEnd::Complete : ChainEnd::Broken;
}

// Appends one record; on failure frees image and returns 0.
int32_t AppendFrameRecord(FrameList *list, const FrameRecord &record) {
    if (list->count == 0 || !list->records) {
        HGLOBAL block = GlobalAlloc(GHND, sizeof(FrameRecord));
        if (!block) {
            GlobalFree(record.image);
            return 0;
        }
        list->records = block;
        list->count = 1;
    } else {
        // The result goes into its own variable because a failed GlobalReAlloc leaves the old
        // block valid, and the list must keep the records it already has.
        HGLOBAL block = GlobalReAlloc(list->records, (SIZE_T)(list->count + 1) * sizeof(FrameRecord),
                                      GMEM_MOVEABLE | GMEM_ZEROINIT);
        if (!block) {
            GlobalFree(record.image);
            return 0;
        }
        list->records = block;
        list->count += 1;
    }
    // The count is raised before the write so that the new index lies within the list, and is
    // taken back when the write fails. A list that falls back to 0 also gives up its block.
    if (!WriteFrameRecord(list, list->count - 1, &record)) {
        GlobalFree(record.image);
        list->count -= 1;
        if (list->count == 0) {
            GlobalFree(list->records);
            list->records = nullptr;
        }
        return 0;
    }
    return 1;
}

}  // namespace

// Walks the chain without decoding a frame, so an accepted block can still fail to load when
// memory runs out.
int32_t IsValidAnimation(HGLOBAL block) {
    LockedAnimation animation(block);
    uint32_t offset, frames;
    return ReadHeader(animation, &offset, &frames) &&
           WalkChain(animation, offset, frames, [](const FrameChunk &) { return true; }) == ChainEnd::Complete;
}

int32_t ForEachAnimationFrame(HGLOBAL block, int32_t (*visit)(void *context, const AnimationFrameChunk *frame),
                              void *context) {
    LockedAnimation animation(block);
    uint32_t offset, frames;
    if (!ReadHeader(animation, &offset, &frames)) return 0;
    // The outcome of the walk is dropped: the caller's 1 means a readable header and does not tell
    // a complete chain from a broken or stopped one.
    WalkChain(animation, offset, frames, [&](const FrameChunk &chunk) { return visit(context, &chunk) != 0; });
    return 1;
}

int32_t SetAnimationFrameDelays(HGLOBAL block, uint32_t delay) {
    // The chain is walked while only reading; the fields are written afterwards.
    std::vector<uint64_t> chunks;
    // A lambda without captures converts to the plain function pointer that ForEachAnimationFrame
    // takes, so the vector travels through context.
    const auto collect = [](void *context, const AnimationFrameChunk *frame) -> int32_t {
        static_cast<std::vector<uint64_t> *>(context)->push_back(frame->chunk);
        return 1;
    };
    if (!ForEachAnimationFrame(block, collect, &chunks)) return 0;
    // The walk has released its own lock by now. Offsets were collected rather than pointers, so
    // they hold even if the movable block has moved.
    auto *bytes = static_cast<uint8_t *>(GlobalLock(block));
    if (!bytes) return 0;
    // The bytes are laid out by hand in little-endian order: a delay of 300 is stored as 2C 01 00
    // 00.
    const uint8_t field[4] = {(uint8_t)delay, (uint8_t)(delay >> 8), (uint8_t)(delay >> 16), (uint8_t)(delay >> 24)};
    for (uint64_t chunk : chunks) std::memcpy(bytes + chunk + 32, field, sizeof field);
    GlobalUnlock(block);
    return 1;
}

HGLOBAL LoadPreviewFrame(void) {
    LockedAnimation animation(SourceAnimation);
    uint32_t offset, frames;
    if (!ReadHeader(animation, &offset, &frames)) return nullptr;
    FrameChunk chunk;
    // Looks straight at the first chunk without consulting the frame count. An end chunk there
    // gives null, just as a broken one does.
    if (ReadChunk(animation, offset, &chunk) != ChunkKind::Frame) return nullptr;
    return DecodeFrame(animation, chunk);
}

int32_t LoadFrameList(FrameList *list) {
    LockedAnimation animation(SourceAnimation);
    uint32_t offset, frames;
    if (!ReadHeader(animation, &offset, &frames)) return 0;
    // The chain first (it only reads), then the frames, decoded side by side when the host
    // asked for workers and appended in order.
    std::vector<FrameChunk> chunks;
    // A broken chain does not end the load: the frames before the break are still decoded and
    // appended, and only the return value reports it.
    bool chainValid = true;
    uint64_t position = offset;
    // Unlike WalkChain, this loop asks for no end chunk after the counted frames.
    for (uint32_t i = 0; i < frames; ++i) {
        FrameChunk chunk;
        const ChunkKind kind = ReadChunk(animation, position, &chunk);
        if (kind == ChunkKind::End) break;
        if (kind != ChunkKind::Frame) {
            chainValid = false;
            break;
        }
        chunks.push_back(chunk);
        position = chunk.next;
    }
    const int32_t count = (int32_t)chunks.size();
    std::vector<HGLOBAL> decoded((size_t)count, nullptr);
    // Atomic because a worker may read it while the append step clears it. Once it is false,
    // decoding steps that have not yet begun return without making an image.
    std::atomic<bool> appended{true};
    const int32_t all = RunItems(
        count,
        [&](int32_t i, int32_t) -> int32_t {
            if (!appended) return 0;
            // Each item writes only its own element of a vector sized beforehand, so workers need
            // no lock here.
            decoded[(size_t)i] = DecodeFrame(animation, chunks[(size_t)i]);
            return decoded[(size_t)i] != nullptr;
        },
        [&](int32_t i, int32_t made) {
            if (!made || !appended) return;
            const FrameChunk &chunk = chunks[(size_t)i];
            FrameRecord record;
            std::memset(&record, 0, sizeof record);
            record.image = decoded[(size_t)i];
            decoded[(size_t)i] = nullptr;  // the list's now, or freed by the append
            record.transparentIndex = -1;
            record.chunkValue24 = chunk.value24;
            record.chunkValue28 = chunk.value28;
            record.chunkValue32 = chunk.value32;
            record.chunkValue36 = chunk.value36;
            appended = AppendFrameRecord(list, record) != 0;
        });
    // Frames decoded past a failure belong to nobody else.
    for (HGLOBAL image : decoded)
        if (image) GlobalFree(image);
    // Success needs all three: every frame decoded, every record appended and no bad chunk met on
    // the way.
    return all && appended && chainValid ? 1 : 0;
}

HGLOBAL ToTrueColour(HGLOBAL dib) {
    const LockedBlock sourceGuard(dib);
    const void *source = sourceGuard.data();
    if (!source) return nullptr;
    const BITMAPINFOHEADER *h = DibHeader(source);
    LockedBlock result = LockedBlock::Fresh(CreatePackedDib(h->biWidth, h->biHeight, nullptr, 24));
    void *target = result.data();
    if (!target) return nullptr;
    RgbPalette palette;
    DibColourTable(source, palette);
    const int32_t bits = h->biBitCount;
    // Handles 24 and 8 bits by whole rows; the other depths fall through to the slower pixel loop.
    if (RowsToTrueColour(DibPixels(source), bits, h->biWidth, h->biHeight, palette, target)) return result.Keep();
    for (int32_t y = 0; y < h->biHeight; ++y)
        for (int32_t x = 0; x < h->biWidth; ++x) {
            const int32_t value = GetDibPixel(source, x, y);
            uint32_t colour;
            if (bits == 1) {
                colour = value == 1 ? 0xFFFFFFu : 0;
            } else if (bits >= 2 && bits <= 8) {
                const RgbTriple &entry = palette[value & 0xFF];
                // RGB puts red in the lowest byte, so red 1, green 2, blue 3 becomes 0x030201.
                colour = RGB(entry.red, entry.green, entry.blue);
            } else {
                // Drops the top byte of a 32-bit pixel: 0xFF102030 becomes 0x102030.
                colour = (uint32_t)value & 0xFFFFFFu;
            }
            SetDibPixel(target, x, y, colour);
        }
    return result.Keep();
}

int32_t ReadAnimationHeader(HGLOBAL block, AnimationHeader *header) {
    LockedAnimation animation(block);
    return ReadHeaderFields(animation, header) ? 1 : 0;
}

int32_t AnimationBackgroundColour(HGLOBAL block, COLORREF *colour) {
    AnimationHeader header;
    // On a 0 return *colour is left untouched, so the caller must test the result before using it.
    if (!ReadAnimationHeader(block, &header) || !(header.flags & AnimationHasBackground)) return 0;
    *colour = header.background;
    return 1;
}
