// Small hand-made files that once got a reader wrong: the regression tests feed them to the
// readers, and fuzz/write_seeds adds them to the fuzz targets' seeds. Each is built here from
// its layout, so that what it holds can be read off the code.
#ifndef VORTICA_FUZZ_CRAFTED_INPUTS_H
#define VORTICA_FUZZ_CRAFTED_INPUTS_H

#include <stdint.h>

#include <string>
#include <vector>

namespace crafted {

inline void Put32(std::string *bytes, size_t at, uint32_t value) {
    if (bytes->size() < at + 4) bytes->resize(at + 4, '\0');
    for (int i = 0; i < 4; ++i) (*bytes)[at + i] = (char)(value >> (8 * i));
}

inline std::string BigEndian32(uint32_t value) {
    const char b[4] = {(char)(value >> 24), (char)(value >> 16), (char)(value >> 8), (char)value};
    return std::string(b, 4);
}

inline uint32_t Crc32(const std::string &bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// A PNG chunk: length, type, data, CRC.
inline std::string PngChunk(const std::string &type, const std::string &data) {
    return BigEndian32((uint32_t)data.size()) + type + data + BigEndian32(Crc32(type + data));
}

// A zlib stream of stored (uncompressed) deflate blocks.
inline std::string ZlibStored(const std::string &data) {
    std::string out("\x78\x01", 2);
    size_t at = 0;
    do {
        const size_t length = data.size() - at < 65535 ? data.size() - at : 65535;
        const bool last = at + length == data.size();
        const char block[5] = {(char)(last ? 1 : 0), (char)length, (char)(length >> 8), (char)~length, (char)(~length >> 8)};
        out += std::string(block, 5) + data.substr(at, length);
        at += length;
    } while (at < data.size());
    uint32_t a = 1, b = 0;
    for (unsigned char c : data) a = (a + c) % 65521, b = (b + a) % 65521;
    return out + BigEndian32(b << 16 | a);
}

// A PNG of the given header fields whose rows (each with its filter byte 0 in front) are
// stored as they are; extra chunks go between the header and the image data.
inline std::string Png(uint32_t width, uint32_t height, int depth, int colourType, const std::string &rows,
                       const std::string &extraChunks = std::string()) {
    const char fields[5] = {(char)depth, (char)colourType, 0, 0, 0};
    return std::string("\x89PNG\r\n\x1a\n", 8) +
           PngChunk("IHDR", BigEndian32(width) + BigEndian32(height) + std::string(fields, 5)) + extraChunks +
           PngChunk("IDAT", ZlibStored(rows)) + PngChunk("IEND", "");
}

// 80 bytes: after the header, a text chunk that claims 2^31 - 1 bytes of data.
inline std::string PngChunkClaiming2GB() {
    std::string png = std::string("\x89PNG\r\n\x1a\n", 8) +
                      PngChunk("IHDR", BigEndian32(1) + BigEndian32(1) + std::string("\x08\x02\0\0\0", 5));
    png += BigEndian32(0x7FFFFFFFu) + "tEXt" + "Comment" + std::string(1, '\0');
    png.resize(80, 'x');
    return png;
}

// Two 16-bit grey pixels, 0x8080 and 0xFFFF, without any colour-space chunk.
inline std::string PngGrey16() { return Png(2, 1, 16, 0, std::string("\0\x80\x80\xFF\xFF", 5)); }

// One 8-bit RGB pixel (64, 128, 192) that says it is linear light (gAMA 1.0).
inline std::string PngLinearGamma() {
    return Png(1, 1, 8, 2, std::string("\0\x40\x80\xC0", 4), PngChunk("gAMA", BigEndian32(100000)));
}

// A palette image: PLTE red, green, blue; two pixels, entries 2 and 0.
inline std::string PngPalette() {
    return Png(2, 1, 8, 3, std::string("\0\x02\x00", 3), PngChunk("PLTE", std::string("\xFF\0\0\0\xFF\0\0\0\xFF", 9)));
}

// The header of an .anm block, without a palette; the first chunk at `first`.
inline std::string AnmHeader(uint32_t first, uint32_t frames, uint32_t width, uint32_t height) {
    std::string anm;
    Put32(&anm, 0, 0x414E4D6Fu);
    Put32(&anm, 4, first);
    Put32(&anm, 16, frames);
    Put32(&anm, 24, width);
    Put32(&anm, 28, height);
    anm.resize(first > 40 ? first : 40, '\0');
    return anm;
}

// A frame chunk with its 40-byte header and the bitmap after it; appended to anm.
inline void AppendAnmFrame(std::string *anm, int32_t width, int32_t height, int bits, const std::string &tableAndPixels) {
    const size_t at = anm->size();
    Put32(anm, at, 0x414E4D65u);
    Put32(anm, at + 4, 40);
    Put32(anm, at + 16, 40 + (uint32_t)tableAndPixels.size());
    anm->resize(at + 40, '\0');
    std::string bitmap;
    Put32(&bitmap, 0, 40);
    Put32(&bitmap, 4, (uint32_t)width);
    Put32(&bitmap, 8, (uint32_t)height);
    Put32(&bitmap, 12, 1u | (uint32_t)bits << 16);
    bitmap.resize(40, '\0');
    *anm += bitmap + tableAndPixels;
}

inline void AppendAnmEnd(std::string *anm) { Put32(anm, anm->size(), 0x414E4D78u); }

// 20 bytes: the header cut short, its end chunk at offset 8 inside it.
inline std::string AnmHeaderCutShort() {
    std::string anm;
    Put32(&anm, 0, 0x414E4D6Fu);
    Put32(&anm, 4, 8);
    Put32(&anm, 8, 0x414E4D78u);
    anm.resize(20, '\0');
    return anm;
}

// A global palette of three entries, so that the first chunk starts at the odd offset 47,
// then one 2 x 2 32-bit frame: half-opaque white, opaque red, transparent, opaque blue.
inline std::string AnmOddPaletteOpacityFrame() {
    std::string anm = AnmHeader(47, 1, 2, 2);
    Put32(&anm, 12, 4);  // global palette
    anm[36] = 3;
    anm.resize(47, '\x7F');
    std::string pixels;
    for (uint32_t pixel : {0x00000000u, 0xFFFF0000u, 0x80FFFFFFu, 0xFF0000FFu}) Put32(&pixels, pixels.size(), pixel);
    AppendAnmFrame(&anm, 2, 2, 32, pixels);
    AppendAnmEnd(&anm);
    return anm;
}

// One 1-bit frame of width x height (a colour table of two entries), all pixels 0.
inline std::string AnmOneBitFrame(int32_t width, int32_t height) {
    std::string anm = AnmHeader(40, 1, (uint32_t)width, (uint32_t)height);
    const size_t stride = ((size_t)width + 31) / 32 * 4;
    AppendAnmFrame(&anm, width, height, 1, std::string(8 + stride * (size_t)height, '\0'));
    AppendAnmEnd(&anm);
    return anm;
}

struct Seed {
    const char *target, *name;
    std::string bytes;
};

// Every crafted input, with the fuzz target it seeds.
inline std::vector<Seed> Seeds() {
    return {
        {"png_read_fuzz", "chunk_claiming_2gb.png", PngChunkClaiming2GB()},
        {"png_read_fuzz", "grey16.png", PngGrey16()},
        {"png_read_fuzz", "linear_gamma.png", PngLinearGamma()},
        {"png_read_fuzz", "palette.png", PngPalette()},
        {"anm_read_fuzz", "header_cut_short.anm", AnmHeaderCutShort()},
        {"anm_read_fuzz", "odd_palette_opacity.anm", AnmOddPaletteOpacityFrame()},
        {"anm_read_fuzz", "wide_one_bit.anm", AnmOneBitFrame(16385, 1)},
        {"animation_fuzz", "header_cut_short.anm", AnmHeaderCutShort()},
        {"animation_fuzz", "odd_palette_opacity.anm", AnmOddPaletteOpacityFrame()},
    };
}

}  // namespace crafted

#endif
