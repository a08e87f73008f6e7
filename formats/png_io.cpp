// PNG files through libpng's simplified interface.
#include "formats/png_file.h"

#include "apps/common/safe_output.h"

#ifdef VORTICA_HAVE_PNG

#include <png.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "formats/animation_frames.h"
#include "formats/animation_writer.h"
#include "image/pixel_rows.h"
#include "platform/locked_block.h"
#include "platform/workers.h"

bool PngSupported() { return true; }

namespace {

uint32_t BigEndian32(const unsigned char *p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }

// Whether a chunk of the type (with exactly that data, when data is given) comes before the
// image data.
bool HasChunkBeforeImage(const std::string &path, const char *type, const std::string *data) {
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    bool found = false;
    unsigned char head[8];
    if (std::fread(head, 1, 8, file) == 8) {
        while (!found && std::fread(head, 1, 8, file) == 8) {
            if (std::memcmp(head + 4, "IDAT", 4) == 0 || std::memcmp(head + 4, "IEND", 4) == 0) break;
            // Lengths beyond 2^31 - 1 are not PNG's (and would seek backwards where long is 32 bits).
            const uint32_t length = BigEndian32(head);
            if (length > 0x7FFFFFFFu - 4) break;
            long skip = (long)length + 4;
            if (std::memcmp(head + 4, type, 4) == 0) {
                if (!data) {
                    found = true;
                } else if (length == data->size()) {
                    std::string bytes(length, '\0');
                    found = std::fread(&bytes[0], 1, length, file) == length && bytes == *data;
                    skip = 4;
                }
            }
            if (std::fseek(file, skip, SEEK_CUR) != 0) break;
        }
    }
    std::fclose(file);
    return found;
}

// An animated PNG, whose further frames libpng does not read.
bool IsAnimatedPng(const std::string &path) { return HasChunkBeforeImage(path, "acTL", nullptr); }

// The text chunk that marks the PNG files our hosts write.
const std::string &OwnMarkText() {
    static const std::string text = std::string("Software") + '\0' + "Vortica #1";
    return text;
}

// Every PNG is read through libpng's full interface with the same limits and transforms:
// libpng's chunk limits set (about 8 MB a chunk, 1000 chunks) whatever the library's own
// configuration, and chunks other than IHDR, PLTE, tRNS and IDAT skipped unread; the image
// size checked against the reading limits before any pixel is allocated; stored samples kept
// as they are (16 bits scaled to 8, no gamma correction whatever gAMA, sRGB or iCCP say),
// 4 bytes a pixel.
enum : png_alloc_size_t { PngChunkBytesLimit = 8000000 };
enum { PngChunkCacheLimit = 1000 };

struct DecodedPng {
    int32_t width = 0, height = 0;
    bool alpha = false;              // an alpha channel or a transparent colour
    std::vector<RgbTriple> palette;  // its PLTE chunk, when it has one
    std::vector<uint8_t> pixels;     // top row first, 4 bytes a pixel
    std::vector<png_bytep> rows;
    std::string error;
};

[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
    auto *decoded = static_cast<DecodedPng *>(png_get_error_ptr(png));
    if (decoded->error.empty()) decoded->error = message && *message ? message : "the image data is damaged";
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

void ReadFromFile(png_structp png, png_bytep data, size_t length) {
    if (std::fread(data, 1, length, static_cast<FILE *>(png_get_io_ptr(png))) != length)
        png_error(png, "the file ends inside its PNG data");
}

// The part of the reading libpng may jump out of: everything it fills lives in *decoded.
bool DecodeWithLibpng(png_structp png, png_infop info, FILE *file, bool blueFirst, DecodedPng *decoded) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, file, ReadFromFile);
    png_read_info(png, info);
    const int64_t width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    if (!ImageSizeInRange(width, height)) {
        decoded->error = ImageTooLargeError();
        return false;
    }
    const int type = png_get_color_type(png, info);
    decoded->alpha = (type & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    png_colorp colours = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &colours, &count) && colours)
        for (int i = 0; i < count && i < 256; ++i) decoded->palette.push_back({colours[i].red, colours[i].green, colours[i].blue});
    png_set_expand(png);  // palette and small greys to 8 bits, a transparent colour to alpha
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    if (blueFirst) png_set_bgr(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != 4 * (size_t)width) {
        decoded->error = "an unsupported PNG layout";
        return false;
    }
    decoded->width = (int32_t)width;
    decoded->height = (int32_t)height;
    decoded->pixels.resize(4 * (size_t)width * (size_t)height);
    decoded->rows.resize((size_t)height);
    for (size_t y = 0; y < (size_t)height; ++y) decoded->rows[y] = &decoded->pixels[4 * (size_t)width * y];
    png_read_image(png, decoded->rows.data());
    return true;
}

// The file's pixels (red, green, blue, alpha; blue first when asked) into *decoded; false with
// decoded->error.
bool DecodePng(const std::string &path, bool blueFirst, DecodedPng *decoded) {
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file) {
        decoded->error = std::strerror(errno);
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, decoded, OnPngError, OnPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    if (!info) {
        decoded->error = "out of memory";
    } else {
        png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);  // the reading limits decide, with their message
        png_set_chunk_malloc_max(png, PngChunkBytesLimit);
        png_set_chunk_cache_max(png, PngChunkCacheLimit);
        // Only the header, palette, transparency and image data are used: every other chunk
        // is skipped as it is read, never held in memory (whatever length it claims).
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
        ok = DecodeWithLibpng(png, info, file, blueFirst, decoded);
    }
    png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
    std::fclose(file);
    if (!ok && decoded->error.empty()) decoded->error = "not a readable PNG file";
    if (!ok) decoded->pixels = std::vector<uint8_t>();
    return ok;
}

// One PNG as a new frame: 24-bit with alpha composed onto black, or 32-bit with opacity when
// asked to keep transparency and the image has an alpha channel. Null with *error.
HGLOBAL ReadPngFrame(const std::string &path, bool keepTransparency, DecodedPng *decoded, std::string *error) {
    if (IsAnimatedPng(path)) {
        *error = "an animated PNG; this build reads no animated PNG frames (convert it to GIF first)";
        return nullptr;
    }
    if (!DecodePng(path, true, decoded)) {
        *error = decoded->error;
        return nullptr;
    }
    const int32_t width = decoded->width, height = decoded->height;
    const bool opacity = keepTransparency && decoded->alpha;
    LockedBlock image = LockedBlock::Fresh(CreatePackedDib(width, height, nullptr, opacity ? 32 : 24));
    if (!image) {
        *error = "out of memory";
        return nullptr;
    }
    void *p = image.data();
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t *from = decoded->rows[(size_t)y];
        uint8_t *to = PictureRow(p, y);
        if (opacity) {
            std::memcpy(to, from, 4 * (size_t)width);
            continue;
        }
        for (int32_t x = 0; x < width; ++x, from += 4, to += 3) {
            uint32_t pixel;
            std::memcpy(&pixel, from, 4);
            const uint32_t composed = from[3] == 0xFF ? pixel : ComposePixel(pixel, 0);
            to[0] = (uint8_t)composed, to[1] = (uint8_t)(composed >> 8), to[2] = (uint8_t)(composed >> 16);
        }
    }
    decoded->pixels = std::vector<uint8_t>();
    return image.Keep();
}

}  // namespace

HGLOBAL ReadPngFile(const std::string &path, std::string *error) { return ReadPngFile(path, nullptr, error); }

HGLOBAL ReadPngFile(const std::string &path, AnimationFileInfo *info, std::string *error) {
    return ReadPngSequence({path}, info, error);
}

// The files are decoded side by side (each on a worker) and taken in order, which checks
// them as one reading after another would and stops at the first that fails.
HGLOBAL ReadPngSequence(const std::vector<std::string> &paths, AnimationFileInfo *info, std::string *error) {
    const bool keepTransparency = info && info->keepTransparency;
    const int32_t count = (int32_t)std::min<size_t>(paths.size(), INT32_MAX);
    std::vector<HGLOBAL> images((size_t)count, nullptr);
    std::vector<std::string> errors((size_t)count);
    std::vector<RgbTriple> palette;
    std::vector<AnimationFrameSource> frames;
    HGLOBAL animation = nullptr;
    int64_t bytes = 0;
    std::atomic<bool> failed(false);  // files after a failed one are not decoded
    const auto decode = [&](int32_t i, int32_t) -> int32_t {
        if (failed.load()) return 0;
        DecodedPng decoded;
        images[(size_t)i] = ReadPngFrame(paths[(size_t)i], keepTransparency, &decoded, &errors[(size_t)i]);
        if (!images[(size_t)i]) return 0;
        // The first file's palette is the animation's, as a GIF's global table is.
        if (i == 0) palette = decoded.palette;
        return 1;
    };
    const auto take = [&](int32_t i, int32_t decoded) {
        if (failed.load()) return;
        if (!decoded) {
            *error = paths.size() > 1 ? paths[(size_t)i] + ": " + errors[(size_t)i] : errors[(size_t)i];
            return;
        }
        HGLOBAL image = images[(size_t)i];
        frames.push_back({image, 0, 0, 0, 0});
        bytes += (int64_t)GlobalSize(image);
        const void *first = GlobalLock(frames[0].image), *p = GlobalLock(image);
        const bool sameSize = DibHeader(first)->biWidth == DibHeader(p)->biWidth && DibHeader(first)->biHeight == DibHeader(p)->biHeight;
        GlobalUnlock(image);
        GlobalUnlock(frames[0].image);
        if (!sameSize)
            *error = paths[(size_t)i] + ": not the size of the first frame";
        else if (!AnimationSizeInRange((int64_t)frames.size(), bytes))
            *error = AnimationTooLargeError();
        else
            return;
        failed.store(true);
    };
    if (RunItems(count, decode, take) && !failed.load() && count == (int32_t)paths.size()) {
        AnimationHeaderSource header{0, 0, palette.empty() ? nullptr : palette.data(), (int32_t)palette.size(), 0, 0};
        animation = CreateAnimationObject(&header, frames.data(), (int32_t)frames.size());
        if (!animation) *error = "out of memory";
    }
    for (HGLOBAL image : images)
        if (image) GlobalFree(image);
    if (animation && info) info->loopCount = LoopForever;
    return animation;
}

bool ReadPngPixels(const std::string &path, int32_t *width, int32_t *height, std::vector<uint8_t> *rgba,
                   std::string *error) {
    DecodedPng decoded;
    if (!DecodePng(path, false, &decoded)) {
        *error = decoded.error;
        return false;
    }
    *width = decoded.width;
    *height = decoded.height;
    rgba->swap(decoded.pixels);
    return true;
}

namespace {

uint32_t ChunkCrc(const std::string &bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

std::string BigEndianBytes(uint32_t v) {
    const char b[4] = {(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v};
    return std::string(b, 4);
}

// Whether text is UTF-8 with some character beyond ASCII.
bool IsUtf8BeyondAscii(const std::string &text) {
    bool beyond = false;
    for (size_t at = 0; at < text.size();) {
        const unsigned char lead = (unsigned char)text[at];
        const size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3
                              : lead >= 0xF0 && lead < 0xF5                  ? 4
                                                                             : 0;
        if (length == 0 || at + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k)
            if (((unsigned char)text[at + k] & 0xC0) != 0x80) return false;
        // Overlong forms and surrogates are not UTF-8.
        const unsigned char second = length > 1 ? (unsigned char)text[at + 1] : 0;
        if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) || (lead == 0xF0 && second < 0x90) ||
            (lead == 0xF4 && second >= 0x90))
            return false;
        beyond = beyond || length > 1;
        at += length;
    }
    return beyond;
}

// A chunk of the given type around body.
std::string Chunk(const std::string &type, const std::string &body) {
    const std::string typed = type + body;
    return BigEndianBytes((uint32_t)body.size()) + typed + BigEndianBytes(ChunkCrc(typed));
}

// A tEXt chunk of keyword, zero byte and text as they are.
std::string TextChunk(const std::string &text) { return Chunk("tEXt", text); }

// A text chunk "Comment": tEXt, or iTXt (uncompressed, no language) for UTF-8 beyond ASCII,
// which tEXt's Latin-1 cannot hold. A PNG's text holds no zero byte: those are left out.
std::string CommentChunk(const std::string &comment) {
    const bool international = IsUtf8BeyondAscii(comment);
    std::string body = std::string("Comment") + '\0';
    if (international) body += std::string(4, '\0');  // not compressed, no language, no translated keyword
    for (char c : comment)
        if (c != 0) body += c;
    return Chunk(international ? "iTXt" : "tEXt", body);
}

// The encoded file at path, with our mark and the comment (when there is one) after the
// header chunk.
bool WriteEncoded(const std::string &path, png_image *png, const std::vector<uint8_t> &rows, int stride,
                  const std::string *comment, std::string *error) {
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(png, nullptr, &size, 0, rows.data(), stride, nullptr)) return false;
    std::vector<uint8_t> encoded((size_t)size);
    if (!png_image_write_to_memory(png, encoded.data(), &size, 0, rows.data(), stride, nullptr)) return false;
    encoded.resize((size_t)size);
    const size_t afterHeader = 8 + 25;  // signature, IHDR
    if (encoded.size() > afterHeader) {
        const std::string chunks = TextChunk(OwnMarkText()) + (comment && !comment->empty() ? CommentChunk(*comment) : "");
        encoded.insert(encoded.begin() + (ptrdiff_t)afterHeader, chunks.begin(), chunks.end());
    }
    errno = 0;
    FILE *file = std::fopen(path.c_str(), "wb");
    bool written = file && std::fwrite(encoded.data(), 1, encoded.size(), file) == encoded.size();
    int reason = written ? 0 : errno;
    if (file && std::fclose(file) != 0) {
        if (written) reason = errno;
        written = false;
    }
    if (!written) *error = reason ? std::strerror(reason) : "cannot be written";
    return written;
}

bool EncodePng(const std::string &path, const OutputFrame &frame, const std::string *comment, std::string *error) {
    const void *p = GlobalLock(frame.image);
    if (!p) {
        *error = "a frame cannot be read";
        return false;
    }
    const BITMAPINFOHEADER *h = DibHeader(p);
    const int32_t width = h->biWidth, height = h->biHeight;
    const bool paletted = h->biBitCount <= 8;
    const bool opacity = h->biBitCount == 32;
    const bool alpha = (paletted && frame.transparentIndex >= 0) || opacity;
    const int channels = alpha ? 4 : 3;
    RgbPalette table;
    if (paletted) DibColourTable(p, table);
    std::vector<uint8_t> rows((size_t)width * height * channels);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const int32_t v = GetDibPixel(p, x, y);
            uint8_t *out = &rows[((size_t)y * width + x) * channels];
            if (paletted) {
                const RgbTriple &c = table[v & 0xFF];
                out[0] = c.red, out[1] = c.green, out[2] = c.blue;
                if (alpha) out[3] = v == frame.transparentIndex ? 0 : 255;
            } else {
                out[0] = GetRValue(v), out[1] = GetGValue(v), out[2] = GetBValue(v);
                if (alpha) out[3] = (uint8_t)((uint32_t)v >> 24);
            }
        }
    GlobalUnlock(frame.image);
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = (png_uint_32)width;
    png.height = (png_uint_32)height;
    png.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    error->clear();
    const bool ok = WriteEncoded(path, &png, rows, width * channels, comment, error);
    if (!ok && error->empty()) *error = png.message[0] ? png.message : "cannot be written";
    png_image_free(&png);
    return ok;
}

}  // namespace

bool IsOwnPngFile(const std::string &path) { return HasChunkBeforeImage(path, "tEXt", &OwnMarkText()); }

bool WritePngFiles(const std::string &path, const OutputAnimation &animation, std::string *error) {
    if (animation.frames.empty()) {
        *error = "no frame to write";
        return false;
    }
    SafeOutput output;
    const std::vector<std::string> names = PngFrameNames(path, animation.frames.size());
    for (size_t i = 0; i < names.size(); ++i)
        if (!EncodePng(BeginSafeOutput(&output, names[i]), animation.frames[i], animation.hasComment ? &animation.comment : nullptr,
                       error)) {
            AbandonSafeOutput(&output);
            return false;
        }
    // Under the folder's lock, so that a second writer of the same names does not mix its
    // frames in; frames of an earlier output would read as part of this one.
    OutputFolderLock lock = LockOutputFolder(names[0]);
    const bool committed = CommitSafeOutput(&output, error);
    if (committed) RemoveOwnFiles(StalePngFrames(path, names.size()), IsOwnPngFile, nullptr);
    UnlockOutputFolder(&lock);
    return committed;
}

bool WritePngFile(const std::string &path, const OutputFrame &frame, std::string *error) {
    SafeOutput output;
    if (!EncodePng(BeginSafeOutput(&output, path), frame, nullptr, error)) {
        AbandonSafeOutput(&output);
        return false;
    }
    return CommitSafeOutput(&output, error);
}

#else

bool PngSupported() { return false; }

bool IsOwnPngFile(const std::string &) { return false; }

HGLOBAL ReadPngFile(const std::string &, std::string *error) {
    *error = "this build of vortica reads no PNG files (use .anm)";
    return nullptr;
}

HGLOBAL ReadPngFile(const std::string &path, AnimationFileInfo *, std::string *error) { return ReadPngFile(path, error); }

HGLOBAL ReadPngSequence(const std::vector<std::string> &, AnimationFileInfo *, std::string *error) {
    *error = "this build of vortica reads no PNG files (use .anm)";
    return nullptr;
}

bool WritePngFiles(const std::string &, const OutputAnimation &, std::string *error) {
    *error = "this build of vortica writes no PNG files (use .anm)";
    return false;
}

bool WritePngFile(const std::string &, const OutputFrame &, std::string *error) {
    *error = "this build of vortica writes no PNG files (use .anm)";
    return false;
}

bool ReadPngPixels(const std::string &, int32_t *, int32_t *, std::vector<uint8_t> *, std::string *error) {
    *error = "this build of vortica reads no PNG files";
    return false;
}

#endif
