// PNG files through libpng's simplified interface.
#include "apps/common/image_files.h"

#ifdef VORTICA_HAVE_PNG

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "apps/common/animation_writer.h"

// PNG files are decoded into packed bitmaps and gathered into an animation object, and frames are
// encoded back, one file per frame. Reading checks for animation and size before any pixel memory
// is allocated, then lets libpng decode straight into the bitmap. Writing encodes in memory, slips
// in an optional comment chunk and goes through SafeOutput, so targets are replaced only after the
// last frame has been encoded. Without VORTICA_HAVE_PNG the same entry points exist as stubs that
// fail with a message.
bool PngSupported() { return true; }

namespace {

// The casts come before the shifts because a byte of 0x80 or more, promoted to int, would be
// shifted into the sign bit. Bytes 0, 0, 1, 2 give 258.
uint32_t BigEndian32(const unsigned char *p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }

// Whether the chunks before the image data include an animation control chunk: an animated
// PNG, whose further frames libpng does not read.
bool IsAnimatedPng(const std::string &path) {
    FILE *file = std::fopen(path.c_str(), "rb");
    // A file that cannot be opened counts as not animated; the libpng read that follows reports
    // the reason.
    if (!file) return false;
    bool animated = false;
    unsigned char head[8];
    // Steps over the signature without comparing it, as libpng checks it later. From here on, each
    // 8 bytes read are a chunk's length and type.
    if (std::fread(head, 1, 8, file) == 8) {
        while (std::fread(head, 1, 8, file) == 8) {
            if (std::memcmp(head + 4, "acTL", 4) == 0) animated = true;
            // The control chunk has to stand before the first IDAT, so the search can end there.
            if (animated || std::memcmp(head + 4, "IDAT", 4) == 0 || std::memcmp(head + 4, "IEND", 4) == 0) break;
            // Lengths beyond 2^31 - 1 are not PNG's (and would seek backwards where long is 32 bits).
            const uint32_t length = BigEndian32(head);
            // Skips the chunk's data and its 4-byte checksum: a header chunk of length 13 moves on
            // by 17. The limit leaves room for the added 4 in a 32-bit long.
            if (length > 0x7FFFFFFFu - 4 || std::fseek(file, (long)length + 4, SEEK_CUR) != 0) break;
        }
    }
    std::fclose(file);
    return animated;
}

// One PNG as a new frame: 24-bit with alpha composed onto black, or 32-bit with opacity when
// asked to keep transparency and the image has an alpha channel. Null with *error.
HGLOBAL ReadPngFrame(const std::string &path, bool keepTransparency, std::string *error) {
    if (IsAnimatedPng(path)) {
        *error = "an animated PNG; this build reads no animated PNG frames (convert it to GIF first)";
        return nullptr;
    }
    png_image png;
    // libpng requires a cleared structure with the version set before the first call.
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    // This reads the header only, so the size can be refused before memory is allocated for the
    // pixels.
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        *error = png.message[0] ? png.message : "not a readable PNG file";
        png_image_free(&png);
        return nullptr;
    }
    const int64_t width = png.width, height = png.height;
    if (!ImageSizeInRange(width, height)) {
        *error = "the image size is out of range";
        png_image_free(&png);
        return nullptr;
    }
    // Straight into the bottom-up rows of the image (blue, green, red[, alpha]).
    const bool opacity = keepTransparency && (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    const uint32_t bits = opacity ? 32 : 24;
    // Setting the format asks libpng to convert to it. It must follow the opacity test above,
    // which reads the file's own format from the same field.
    png.format = opacity ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
    HGLOBAL image = CreatePackedDib((int32_t)width, (int32_t)height, nullptr, bits);
    void *p = image ? GlobalLock(image) : nullptr;
    // Covers both a failed allocation and a failed lock; only in the second case is there an image
    // to free.
    if (!p) {
        *error = "out of memory";
        png_image_free(&png);
        if (image) GlobalFree(image);
        return nullptr;
    }
    const png_color black = {0, 0, 0};
    // A negative stride makes libpng store the top row last in memory, while the pointer remains
    // the start of the buffer. Black is used only when alpha is dropped. The call also releases
    // libpng's read state, so the success path needs no png_image_free.
    const int ok = png_image_finish_read(&png, &black, DibPixels(p), -DibStride((int32_t)bits, (int32_t)width), nullptr);
    GlobalUnlock(image);
    if (!ok) {
        *error = png.message[0] ? png.message : "the image data is damaged";
        png_image_free(&png);
        GlobalFree(image);
        return nullptr;
    }
    return image;
}

}  // namespace

// Without info there is no request to keep transparency, so alpha is composed onto black.
HGLOBAL ReadPngFile(const std::string &path, std::string *error) { return ReadPngFile(path, nullptr, error); }

HGLOBAL ReadPngFile(const std::string &path, AnimationFileInfo *info, std::string *error) {
    return ReadPngSequence({path}, info, error);
}

// Needs at least one path. Any failure leaves the loop with animation still null, and the frames
// read so far are freed below.
HGLOBAL ReadPngSequence(const std::vector<std::string> &paths, AnimationFileInfo *info, std::string *error) {
    const bool keepTransparency = info && info->keepTransparency;
    std::vector<AnimationFrameSource> frames;
    HGLOBAL animation = nullptr;
    int64_t bytes = 0;
    for (size_t i = 0; i < paths.size(); ++i) {
        HGLOBAL image = ReadPngFrame(paths[i], keepTransparency, error);
        if (!image) {
            // The file is named only when there are several to tell apart.
            if (paths.size() > 1) *error = paths[i] + ": " + *error;
            break;
        }
        // Listed before the checks, so that the cleanup loop also frees a frame that is then
        // refused.
        frames.push_back({image, 0, 0, 0, 0});
        bytes += (int64_t)GlobalSize(image);
        // For the first frame both handles are the same block, which is locked twice and so
        // unlocked twice.
        const void *first = GlobalLock(frames[0].image), *p = GlobalLock(image);
        const bool sameSize = DibHeader(first)->biWidth == DibHeader(p)->biWidth && DibHeader(first)->biHeight == DibHeader(p)->biHeight;
        GlobalUnlock(image);
        GlobalUnlock(frames[0].image);
        if (!sameSize) {
            *error = paths[i] + ": not the size of the first frame";
            break;
        }
        // Checked after each frame, so the total passes the limit by one frame at most before
        // reading stops. With 8192 x 8192 frames at 32 bits, 256 MiB each plus headers, the fourth
        // is refused.
        if (bytes > MaxAnimationBytes || (int64_t)frames.size() > MaxAnimationFrames) {
            *error = "too many frames for the image size";
            break;
        }
        // The object is built only once the last frame has passed the checks above.
        if (i + 1 == paths.size()) {
            AnimationHeaderSource header{0, 0, nullptr, 0, 0, 0};
            animation = CreateAnimationObject(&header, frames.data(), (int32_t)frames.size());
            if (!animation) *error = "out of memory";
        }
    }
    // The single frames belong to this method and are freed on success and failure alike.
    for (const AnimationFrameSource &frame : frames) GlobalFree(frame.image);
    if (animation && info) info->loopCount = LoopForever;
    return animation;
}

bool ReadPngPixels(const std::string &path, int32_t *width, int32_t *height, std::vector<uint8_t> *rgba,
                   std::string *error) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    bool ok = png_image_begin_read_from_file(&png, path.c_str()) != 0;
    if (ok && !ImageSizeInRange(png.width, png.height)) {
        png_image_free(&png);
        *error = "the image size is out of range";
        return false;
    }
    if (ok) {
        png.format = PNG_FORMAT_RGBA;
        // The cast makes the whole product size_t, so it is not cut to 32 bits before the
        // allocation.
        rgba->assign((size_t)png.width * png.height * 4, 0);
        // Stride 0 means tightly packed rows, top row first. No background is needed because the
        // output keeps its alpha.
        ok = png_image_finish_read(&png, nullptr, rgba->data(), 0, nullptr) != 0;
        *width = (int32_t)png.width;
        *height = (int32_t)png.height;
    }
    if (!ok) *error = png.message[0] ? png.message : "not a readable PNG file";
    png_image_free(&png);
    return ok;
}

namespace {

// The CRC-32 that PNG puts after each chunk, worked out bit by bit without a table.
uint32_t ChunkCrc(const std::string &bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        // The subtraction turns the low bit into a mask: 1 gives all ones and applies the
        // polynomial, 0 gives zero and leaves only the shift.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

std::string BigEndianBytes(uint32_t v) {
    const char b[4] = {(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v};
    // The explicit length keeps zero bytes, which would otherwise end the string.
    return std::string(b, 4);
}

// A tEXt chunk "Comment" (a PNG's text holds no zero byte: those are left out).
std::string CommentChunk(const std::string &comment) {
    // The zero byte separates keyword and text. It is added as a char because one inside the
    // literal would be lost.
    std::string body = std::string("tEXt") + "Comment" + '\0';
    for (char c : comment)
        if (c != 0) body += c;
    // The length leaves out the 4 type bytes, but the checksum covers them. For "Hi" the body has
    // 14 bytes and the stored length is 10.
    return BigEndianBytes((uint32_t)body.size() - 4) + body + BigEndianBytes(ChunkCrc(body));
}

// The encoded file at path, with the comment after the header chunk when there is one.
bool WriteEncoded(const std::string &path, png_image *png, const std::vector<uint8_t> &rows, int stride,
                  const std::string *comment, std::string *error) {
    png_alloc_size_t size = 0;
    // With no buffer the call only reports the size needed; the second call encodes. Either
    // failure returns without setting *error, and EncodePng then takes libpng's message.
    if (!png_image_write_to_memory(png, nullptr, &size, 0, rows.data(), stride, nullptr)) return false;
    std::vector<uint8_t> encoded((size_t)size);
    if (!png_image_write_to_memory(png, encoded.data(), &size, 0, rows.data(), stride, nullptr)) return false;
    encoded.resize((size_t)size);
    // The header chunk's 25 bytes are length 4, type 4, data 13 and checksum 4.
    const size_t afterHeader = 8 + 25;  // signature, IHDR
    if (comment && !comment->empty() && encoded.size() > afterHeader) {
        const std::string chunk = CommentChunk(*comment);
        encoded.insert(encoded.begin() + (ptrdiff_t)afterHeader, chunk.begin(), chunk.end());
    }
    // Cleared so that a failure which sets no errno gives the general message, not an older
    // error's.
    errno = 0;
    FILE *file = std::fopen(path.c_str(), "wb");
    bool written = file && std::fwrite(encoded.data(), 1, encoded.size(), file) == encoded.size();
    // Saved before fclose, which may change errno. A failed close also fails the write, but its
    // reason is used only when the write itself succeeded.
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
    // A transparent index counts only for paletted frames: an 8-bit frame with index 3 becomes
    // RGBA, a 24-bit frame stays RGB whatever its index.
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
                // Compares indexes, not colours, so another entry of the same colour stays opaque.
                if (alpha) out[3] = v == frame.transparentIndex ? 0 : 255;
            } else {
                out[0] = GetRValue(v), out[1] = GetGValue(v), out[2] = GetBValue(v);
                // The top byte of a 32-bit pixel value is its opacity.
                if (alpha) out[3] = (uint8_t)((uint32_t)v >> 24);
            }
        }
    // The rows are a copy, so the frame need not stay locked while it is encoded.
    GlobalUnlock(frame.image);
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = (png_uint_32)width;
    png.height = (png_uint_32)height;
    png.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    // Emptied so that the test below can tell whether WriteEncoded left a reason of its own.
    error->clear();
    const bool ok = WriteEncoded(path, &png, rows, width * channels, comment, error);
    if (!ok && error->empty()) *error = png.message[0] ? png.message : "cannot be written";
    png_image_free(&png);
    return ok;
}

}  // namespace

bool WritePngFiles(const std::string &path, const OutputAnimation &animation, std::string *error) {
    if (animation.frames.empty()) {
        *error = "no frame to write";
        return false;
    }
    SafeOutput output;
    const std::vector<std::string> names = PngFrameNames(path, animation.frames.size());
    // All frames are encoded to temporaries before any rename, so a failure at a later frame
    // leaves the existing targets alone. Each file carries the same comment.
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
    // Stale frames go only after a successful commit; a failed one has abandoned its temporaries
    // itself.
    if (committed)
        for (const std::string &stale : StalePngFrames(path, names.size())) std::remove(stale.c_str());
    UnlockOutputFolder(&lock);
    return committed;
}

// Writes to exactly the given path, without numbering, a comment or removal of stale frames.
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

HGLOBAL ReadPngFile(const std::string &, std::string *error) {
    *error = "this build of vortica reads no PNG files (use .anm)";
    return nullptr;
}

// Forwards to the overload above so that the message stands in one place; info is not touched.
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

// The size and pixel outputs are left as they were, so callers must test the result first.
bool ReadPngPixels(const std::string &, int32_t *, int32_t *, std::vector<uint8_t> *, std::string *error) {
    *error = "this build of vortica reads no PNG files";
    return false;
}

#endif
