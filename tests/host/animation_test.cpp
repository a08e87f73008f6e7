/*
 * Tests how animation blocks are validated and turned into frame lists, previews and header
 * records. Most tests lay out a block byte by byte, spoil chosen fields, install it as the global
 * SourceAnimation and then call the loaders, which read that global. The fixture owns whatever the
 * global holds at the end of a test. Frame lists, previews and converted images belong to the test
 * that obtained them. The last test feeds the writer's output to the loader instead of handmade
 * bytes.
 */
#include "host/animation.h"

#include <cstring>
#include <vector>

#include "formats/animation_writer.h"
#include "tests/support/test_support.h"

namespace {

// Raw bytes of an animation, laid out by hand so that tests can make them lie.
struct RawAnimation {
    std::vector<uint8_t> bytes;

    // Grows the buffer with zeros as needed, so fields may be written in any order and gaps read
    // as 0. Copying with memcpy permits offsets that are not aligned.
    void put32(size_t at, uint32_t v) {
        if (bytes.size() < at + 4) bytes.resize(at + 4);
        std::memcpy(&bytes[at], &v, 4);
    }
    // Unlike put32 this does not grow the buffer: four bytes must already exist at the offset.
    uint32_t get32(size_t at) const {
        uint32_t v;
        std::memcpy(&v, &bytes[at], 4);
        return v;
    }
    // Returns a new block the caller must free. It is requested at the buffer's exact size, so
    // shortening the bytes shortens what the loaders may read.
    HGLOBAL block() const {
        HGLOBAL h = GlobalAlloc(GHND, bytes.size());
        std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
        GlobalUnlock(h);
        return h;
    }
};

// Header at 0 (first chunk at 40), then frames of the given bit counts (2 x 2 pixels),
// then the end chunk. Returns the offsets of the frame chunks in *chunks.
RawAnimation MakeRaw(const std::vector<int> &bitCounts, uint32_t countedFrames, std::vector<size_t> *chunks = nullptr) {
    RawAnimation raw;
    raw.put32(0, AnimationMagic);
    raw.put32(4, 40);
    // The counted frames are independent of the chunks really written, which lets a test claim
    // more than exist.
    raw.put32(16, countedFrames);
    size_t at = 40;
    for (size_t i = 0; i < bitCounts.size(); ++i) {
        const int bits = bitCounts[i];
        // The table is always full size: 2, 16 or 256 entries of four bytes for 1, 4 or 8 bits,
        // and none for 24 or 32.
        const uint32_t entries = bits <= 8 ? 1u << bits : 0;
        // Rows are padded to four bytes. Two pixels at 24 bits are 48 bits, giving a stride of 8
        // and a bitmap of 40 + 16 = 56 bytes; at 1 bit the stride is 4.
        const uint32_t stride = ((bits * 2 + 31) / 32) * 4;
        const uint32_t bitmapSize = 40 + 4 * entries + stride * 2;
        if (chunks) chunks->push_back(at);
        raw.put32(at, FrameChunkMagic);
        // The bitmap's offset counts from the start of its chunk, so it is 40 for every frame. The
        // size at +16 covers header, colour table and pixels.
        raw.put32(at + 4, 40);
        raw.put32(at + 16, bitmapSize);
        raw.put32(at + 24, 100 + (uint32_t)i);
        raw.put32(at + 28, 200 + (uint32_t)i);
        raw.put32(at + 32, 300 + (uint32_t)i);
        raw.put32(at + 36, 0xFFFF0000u | (400 + (uint32_t)i));  // only the low 16 bits count
        const size_t bmp = at + 40;
        raw.put32(bmp, 40);
        raw.put32(bmp + 4, 2);
        raw.put32(bmp + 8, 2);
        // Two 16-bit fields in one write: one plane in the low half, the bit count in the high
        // half.
        raw.put32(bmp + 12, 1u | (uint32_t)bits << 16);
        // Fills the rest of the header, the colour table and the pixels with zeros, so tests set
        // only the bytes they care about.
        raw.bytes.resize(bmp + bitmapSize, 0);
        // The next chunk follows directly: with 24-bit frames the first is at 40 and the second at
        // 40 + 40 + 56 = 136.
        at = bmp + bitmapSize;
    }
    raw.put32(at, EndChunkMagic);
    return raw;
}

class AnimationTest : public LeakCheck {
protected:
    // The installed animation is released first, so that its block is gone before the base class's
    // teardown runs.
    void TearDown() override {
        if (SourceAnimation) GlobalFree(SourceAnimation);
        SourceAnimation = nullptr;
        LeakCheck::TearDown();
    }
    // Replaces the installed animation and frees the previous one, so a test can call this once
    // per case. A handle freed by hand must be set to null first.
    void use(const RawAnimation &raw) {
        if (SourceAnimation) GlobalFree(SourceAnimation);
        SourceAnimation = raw.block();
    }
    int32_t load(FrameList *list) { return LoadFrameList(list); }
};

TEST_F(AnimationTest, LoadsEveryFrameWithItsValues) {
    use(MakeRaw({24, 8, 4, 1, 32}, 5));
    EXPECT_EQ(IsValidAnimation(SourceAnimation), 1);
    FrameList list = {nullptr, 0};
    EXPECT_EQ(load(&list), 1);
    ASSERT_EQ(list.count, 5);
    for (int i = 0; i < 5; ++i) {
        FrameRecord r;
        ASSERT_EQ(ReadFrameRecord(&list, i, &r), 1);
        EXPECT_EQ(r.chunkValue24, 100u + i);
        EXPECT_EQ(r.chunkValue28, 200u + i);
        EXPECT_EQ(r.chunkValue32, 300u + i);
        // The stored word was 0xFFFF0190 for frame 0; the upper half must be dropped to give 400.
        EXPECT_EQ(r.chunkValue36, 400u + i);
        EXPECT_EQ(r.transparentIndex, -1);
        EXPECT_EQ(r.unchangedMask, nullptr);
        for (uint8_t b : r.zero) EXPECT_EQ(b, 0);
        const void *p = GlobalLock(r.image);
        // Whatever depth was stored, the list holds 24-bit images.
        EXPECT_EQ(DibHeader(p)->biBitCount, 24);
        EXPECT_EQ(DibHeader(p)->biWidth, 2);
        GlobalUnlock(r.image);
    }
    // A second load appends the frames again.
    EXPECT_EQ(load(&list), 1);
    EXPECT_EQ(list.count, 10);
    FreeFrameList(&list);
}

// A block without frames is valid and loads successfully. Callers therefore have to check the
// count, not just the return value, before they use a frame.
TEST_F(AnimationTest, ZeroFramesGiveAnEmptyListAndNoPreview) {
    use(MakeRaw({}, 0));
    EXPECT_EQ(IsValidAnimation(SourceAnimation), 1);
    FrameList list = {nullptr, 0};
    EXPECT_EQ(load(&list), 1);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(LoadPreviewFrame(), nullptr);
}

// How the chunk chain ends decides both the validity test and what the list keeps.
TEST_F(AnimationTest, ChunkChainEnds) {
    // An end chunk stops the chain early without an error, even when more frames were counted. A
    // chunk of another kind is a failure, yet the frame loaded before it stays in the list.
    struct Case {
        const char *what;
        uint32_t counted;
        bool secondIsOtherChunk;
        int32_t valid, loaded, frames;
    } cases[] = {
        {"end chunk after 2 of 5 counted frames", 5, false, 1, 1, 2},
        {"another kind of chunk after the first frame", 2, true, 0, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<size_t> chunks;
        RawAnimation raw = MakeRaw({24, 24}, c.counted, &chunks);
        // Only the chunk's magic changes, so its size and bitmap remain plausible and the kind
        // alone decides.
        if (c.secondIsOtherChunk) raw.put32(chunks[1], 0x12345678);
        use(raw);
        EXPECT_EQ(IsValidAnimation(SourceAnimation), c.valid);
        FrameList list = {nullptr, 0};
        EXPECT_EQ(load(&list), c.loaded);
        EXPECT_EQ(list.count, c.frames);
        // Needed after a failed load too, because the list may hold frames.
        FreeFrameList(&list);
    }
}

TEST_F(AnimationTest, OneBitFramesIgnoreTheirColourTable) {
    std::vector<size_t> chunks;
    RawAnimation raw = MakeRaw({1}, 1, &chunks);
    const size_t bmp = chunks[0] + 40;
    // Red and blue are chosen because the expected result, white for a set bit and black for a
    // clear one, can come from neither entry.
    raw.put32(bmp + 40, 0x00FF0000);     // entry 0: red
    raw.put32(bmp + 44, 0x000000FF);     // entry 1: blue
    // The pixels start after 40 header bytes and two entries of four bytes. Rows are stored bottom
    // up, so this first row is y = 1, and the highest bit is the leftmost pixel.
    raw.bytes[bmp + 48] = 0x80;          // bottom row: pixel 0 set
    use(raw);
    HGLOBAL preview = LoadPreviewFrame();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(PixelAt(preview, 0, 1), 0xFFFFFF);
    EXPECT_EQ(PixelAt(preview, 1, 1), 0x000000);
    GlobalFree(preview);
}

TEST_F(AnimationTest, FourBitFramesSkipSixteenEntriesWhateverColoursUsedSays) {
    std::vector<size_t> chunks;
    RawAnimation raw = MakeRaw({4}, 1, &chunks);
    const size_t bmp = chunks[0] + 40;
    // Trusting this count would place the pixels at 40 + 12 = 52 instead of 40 + 64 = 104.
    raw.put32(bmp + 32, 3);                       // biClrUsed: 3
    raw.put32(bmp + 40 + 4 * 2, 0x00102030);      // entry 2: red 0x10, green 0x20, blue 0x30
    // The stride is 4, so the second stored row is at 104 + 4. The high half of the byte is the
    // left pixel: 0x20 gives index 2, then index 0.
    raw.bytes[bmp + 40 + 64 + 4] = 0x20;          // top row (stored second): pixel 0 = 2
    use(raw);
    HGLOBAL preview = LoadPreviewFrame();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(PixelAt(preview, 0, 0), (int32_t)RGB(0x10, 0x20, 0x30));
    EXPECT_EQ(PixelAt(preview, 1, 0), 0);
    GlobalFree(preview);
}

TEST_F(AnimationTest, ToTrueColourConvertsEveryDepth) {
    // Entry 0 stays black, which is why the untouched second pixel is expected to be 0 at the
    // palette depths too.
    RgbPalette palette = {};
    palette[1] = {10, 20, 30};
    palette[5] = {50, 60, 70};
    for (uint32_t bits : {1u, 4u, 8u, 24u, 32u}) {
        SCOPED_TRACE(bits);
        HGLOBAL source = CreatePackedDib(2, 1, palette, bits);
        void *p = GlobalLock(source);
        // 1 and 5 are palette indices; the other value is a colour whose top byte, 0xAB, must not
        // survive the conversion.
        SetDibPixel(p, 0, 0, bits == 1 ? 1 : bits <= 8 ? 5 : 0xAB123456);
        GlobalUnlock(source);
        HGLOBAL converted = ToTrueColour(source);
        ASSERT_NE(converted, nullptr);
        // One bit ignores the palette, so index 1 becomes white and not the entry 10, 20, 30.
        const int32_t expected = bits == 1 ? 0xFFFFFF : bits <= 8 ? (int32_t)RGB(50, 60, 70) : 0x123456;
        EXPECT_EQ(PixelAt(converted, 0, 0), expected);
        EXPECT_EQ(PixelAt(converted, 1, 0), bits == 1 ? 0 : bits <= 8 ? 0 : 0);
        // The conversion leaves its source alive, so both blocks have to be freed.
        GlobalFree(converted);
        GlobalFree(source);
    }
}

// Blocks that lie about what they hold: each must fail the validity test and both loaders
// without reading outside the block.
TEST_F(AnimationTest, HostileBlocksAreRejected) {
    struct Case {
        const char *what;
        // Receives the finished bytes and the two frame chunk offsets, and changes them before the
        // block is made.
        void (*spoil)(RawAnimation &, const std::vector<size_t> &);
    } cases[] = {
        {"wrong magic", [](RawAnimation &r, const std::vector<size_t> &) { r.put32(0, 0x414E4D6E); }},
        {"first chunk past the end", [](RawAnimation &r, const std::vector<size_t> &) { r.put32(4, 0x7FFFFFF0); }},
        {"first chunk at the last byte", [](RawAnimation &r, const std::vector<size_t> &) { r.put32(4, (uint32_t)r.bytes.size() - 1); }},
        {"bitmap size past the end", [](RawAnimation &r, const std::vector<size_t> &c) { r.put32(c[0] + 16, 0xFFFFFF00); }},
        {"bitmap offset past the end", [](RawAnimation &r, const std::vector<size_t> &c) { r.put32(c[0] + 4, 0xFFFFFFF0); }},
        {"bitmap offset inside the chunk header", [](RawAnimation &r, const std::vector<size_t> &c) { r.put32(c[0] + 4, 0); }},
        {"truncated pixels", [](RawAnimation &r, const std::vector<size_t> &c) { r.put32(c[0] + 16, r.get32(c[0] + 16) - 1); }},
        {"header size 12", [](RawAnimation &r, const std::vector<size_t> &c) { r.put32(c[0] + 40, 12); }},
        {"bit count 16", [](RawAnimation &r, const std::vector<size_t> &c) { r.put32(c[0] + 40 + 12, 1u | 16u << 16); }},
        {"bit count 0", [](RawAnimation &r, const std::vector<size_t> &c) { r.put32(c[0] + 40 + 12, 1u); }},
        {"width 0", [](RawAnimation &r, const std::vector<size_t> &c) { r.put32(c[0] + 44, 0); }},
        {"negative height", [](RawAnimation &r, const std::vector<size_t> &c) { r.put32(c[0] + 48, (uint32_t)-2); }},
        {"46341 x 46341 at 24 bits", [](RawAnimation &r, const std::vector<size_t> &c) {
             // The side is just large enough for its square to pass 2³¹ - 1. Rows of 139024 bytes
             // times 46341 make 6442511184 bytes, more than 32 bits hold, so a size worked out in
             // 32 bits would wrap to a smaller number.
             r.put32(c[0] + 44, 46341);
             r.put32(c[0] + 48, 46341);
         }},
        {"more counted frames than chunks", [](RawAnimation &r, const std::vector<size_t> &c) {
             // With two frame chunks and the end chunk cut off, the third counted frame would
             // start exactly at the end of the block. Had the end chunk remained, the count alone
             // would not be an error.
             r.put32(16, 3);
             r.bytes.resize(r.bytes.size() - 4);  // no end chunk to stop at
             (void)c;
         }},
        {"truncated block", [](RawAnimation &r, const std::vector<size_t> &c) { r.bytes.resize(c[1] + 20); }},
        {"20 bytes: an end chunk inside a header cut short", [](RawAnimation &r, const std::vector<size_t> &) {
             // Followed by chunks alone, this would look like a valid animation with no frames. It
             // must fail because the header fields need 36 bytes.
             r.bytes.assign(20, 0);
             r.put32(0, AnimationMagic);
             r.put32(4, 8);
             r.put32(8, EndChunkMagic);
         }},
        {"palette counted past the end", [](RawAnimation &r, const std::vector<size_t> &) {
             r.put32(12, AnimationHasPalette);
             // The low 16 bits at offset 36 are the colour count. 65535 entries of three bytes
             // would need 38 + 196605 bytes, while the block has 236.
             r.put32(36, 0xFFFF);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Taken before the block is made, so that the comparison at the end covers the animation,
        // the list and the preview of this case.
        const long live = PlatformLiveBlocks();
        std::vector<size_t> chunks;
        RawAnimation raw = MakeRaw({24, 24}, 2, &chunks);
        c.spoil(raw, chunks);
        use(raw);
        EXPECT_EQ(IsValidAnimation(SourceAnimation), 0);
        FrameList list = {nullptr, 0};
        EXPECT_EQ(load(&list), 0);
        // Damage in a later chunk can leave earlier frames in the list although the load failed.
        FreeFrameList(&list);
        HGLOBAL preview = LoadPreviewFrame();
        // Either outcome is accepted, since a case may damage only what follows the first frame; a
        // preview that does come back must be freed.
        if (preview) GlobalFree(preview);
        GlobalFree(SourceAnimation);
        // Without this the next call of use, or the teardown, would free the same block again.
        SourceAnimation = nullptr;
        EXPECT_EQ(PlatformLiveBlocks(), live);
    }
}

// The header is read whole or not at all: its fields to offset 36, and with flag 4 the colour
// count and every entry counted.
TEST_F(AnimationTest, HeaderIsReadOnlyWhenTheBlockHoldsAllOfIt) {
    struct Case {
        const char *what;
        // The fixed fields need 36 bytes. With the palette flag the count adds two and each colour
        // three, so two colours need 38 + 6 = 44.
        size_t size;
        uint32_t flags;
        uint16_t colours;
        bool readable;
    } cases[] = {
        {"fields cut at 35 bytes", 35, 0, 0, false},
        {"fields alone", 36, 0, 0, true},
        {"palette flag without its count", 37, AnimationHasPalette, 0, false},
        {"empty palette", 38, AnimationHasPalette, 0, true},
        {"two colours, one byte short", 43, AnimationHasPalette, 2, false},
        {"two colours", 44, AnimationHasPalette, 2, true},
        {"no palette flag: the count is not read", 36, 0, 2, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RawAnimation raw;
        raw.put32(0, AnimationMagic);
        raw.put32(4, 0x40);
        // The background flag is set in every case, so whether a background colour is found
        // depends only on the header being readable.
        raw.put32(12, c.flags | AnimationHasBackground);
        raw.put32(16, 7);
        raw.put32(20, 0x123456);
        raw.put32(24, 320);
        raw.put32(28, 240);
        raw.put32(32, 9);
        raw.bytes.resize(c.size + 2, 0);
        raw.bytes[36] = (uint8_t)c.colours;
        for (uint8_t i = 0; i < 6; ++i) raw.bytes[38 + i] = (uint8_t)(10 + i);
        raw.bytes.resize(c.size);
        HGLOBAL block = raw.block();
        AnimationHeader header;
        // Filled with a pattern, so the zeros expected after a failed read prove that the reader
        // cleared the record itself.
        std::memset(&header, 0xAB, sizeof header);
        ASSERT_EQ(ReadAnimationHeader(block, &header), c.readable ? 1 : 0);
        COLORREF background = 0;
        EXPECT_EQ(AnimationBackgroundColour(block, &background), c.readable ? 1 : 0);
        if (c.readable) {
            EXPECT_EQ(header.firstChunk, 0x40u);
            EXPECT_EQ(header.frameCount, 7u);
            EXPECT_EQ(header.background, 0x123456u);
            EXPECT_EQ(background, 0x123456u);
            EXPECT_EQ(header.width, 320u);
            EXPECT_EQ(header.height, 240u);
            EXPECT_EQ(header.value32, 9u);
            // Without the flag the count must be 0 whatever the case lists as its colours.
            EXPECT_EQ(header.paletteCount, c.flags ? c.colours : 0);
            if (header.paletteCount == 2) {
                // The colour bytes run from 10 to 15 in the order red, green, blue, so these two
                // checks cover the first and the last byte.
                EXPECT_EQ(header.palette[0].red, 10);
                EXPECT_EQ(header.palette[1].blue, 15);
            }
        } else {
            EXPECT_EQ(header.width, 0u);
            EXPECT_EQ(header.paletteCount, 0);
        }
        GlobalFree(block);
    }
    AnimationHeader header;
    EXPECT_EQ(ReadAnimationHeader(nullptr, &header), 0);
}

TEST_F(AnimationTest, HostileFirstFrameGivesNoPreview) {
    std::vector<size_t> chunks;
    RawAnimation raw = MakeRaw({24}, 1, &chunks);
    raw.put32(chunks[0] + 16, 0xFFFFFF00);
    use(raw);
    EXPECT_EQ(LoadPreviewFrame(), nullptr);
    // The damaged block is set aside to test the loaders without any animation, then put back so
    // that the teardown frees it.
    HGLOBAL kept = SourceAnimation;
    SourceAnimation = nullptr;
    EXPECT_EQ(LoadPreviewFrame(), nullptr);
    EXPECT_EQ(IsValidAnimation(nullptr), 0);
    SourceAnimation = kept;
}

TEST_F(AnimationTest, LoadFrameListSurvivesEveryAllocationFailure) {
    use(MakeRaw({24, 8, 1}, 3));
    // The callback reports whether the load succeeded. It must clean up after itself in both
    // cases, because a failed allocation may leave a partly filled list.
    AllocationFailureSweep(
        [&] {
            FrameList list = {nullptr, 0};
            const int32_t ok = load(&list);
            // Whatever was appended is consistent and can be freed.
            for (int32_t i = 0; i < list.count; ++i) {
                FrameRecord r;
                EXPECT_EQ(ReadFrameRecord(&list, i, &r), 1);
                // A frame may be appended only once its image exists; a record without one would
                // break users of a partial list.
                EXPECT_NE(r.image, nullptr);
            }
            FreeFrameList(&list);
            return ok == 1;
        });
    AllocationFailureSweep([&] {
        HGLOBAL preview = LoadPreviewFrame();
        if (preview) GlobalFree(preview);
        return preview != nullptr;
    });
}

// Builds an animation with a palette and a background through the writer, so both sides must agree
// on the offsets of the header and its chunks.
TEST_F(AnimationTest, WriterAndLoaderAgree) {
    HGLOBAL frames[2] = {MakeRandomDib24(5, 3, 7), MakeRandomDib24(5, 3, 8)};
    AnimationFrameSource sources[2] = {{frames[0], 1, 2, 3, 4}, {frames[1], 5, 6, 70, 8}};
    RgbTriple palette[2] = {{1, 2, 3}, {4, 5, 6}};
    AnimationHeaderSource header = {0, 0, palette, 2, 1, 0x123456};
    SourceAnimation = CreateAnimationObject(&header, sources, 2);
    ASSERT_NE(SourceAnimation, nullptr);
    EXPECT_EQ(IsValidAnimation(SourceAnimation), 1);
    COLORREF background = 0;
    EXPECT_EQ(AnimationBackgroundColour(SourceAnimation, &background), 1);
    EXPECT_EQ(background, 0x123456u);
    FrameList list = {nullptr, 0};
    ASSERT_EQ(load(&list), 1);
    ASSERT_EQ(list.count, 2);
    for (int i = 0; i < 2; ++i) {
        FrameRecord r;
        ReadFrameRecord(&list, i, &r);
        // The frames are already 24-bit, so loading must return them byte for byte.
        EXPECT_TRUE(BlocksEqual(r.image, frames[i]));
        EXPECT_EQ(r.chunkValue32, sources[i].value32);
    }
    FreeFrameList(&list);
    // The writer does not take over the frames it was given. The animation itself is left to the
    // teardown.
    GlobalFree(frames[0]);
    GlobalFree(frames[1]);
}

}  // namespace
