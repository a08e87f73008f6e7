// PNG files through libpng's simplified interface.
#include "apps/common/image_files.h"

#ifdef VORTICA_HAVE_PNG

#include <png.h>

#include <cstring>

#include "apps/common/animation_writer.h"

bool PngSupported() { return true; }

HGLOBAL ReadPngFile(const std::string &path, std::string *error) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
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
    // Straight into the bottom-up rows of a 24-bit image (blue, green, red), alpha over black.
    png.format = PNG_FORMAT_BGR;
    HGLOBAL image = CreatePackedDib((int32_t)width, (int32_t)height, nullptr, 24);
    void *p = image ? GlobalLock(image) : nullptr;
    if (!p) {
        *error = "out of memory";
        png_image_free(&png);
        if (image) GlobalFree(image);
        return nullptr;
    }
    const png_color black = {0, 0, 0};
    const int ok = png_image_finish_read(&png, &black, DibPixels(p), -DibStride(24, (int32_t)width), nullptr);
    GlobalUnlock(image);
    if (!ok) {
        *error = png.message[0] ? png.message : "the image data is damaged";
        png_image_free(&png);
        GlobalFree(image);
        return nullptr;
    }
    AnimationFrameSource frame{image, 0, 0, 0, 0};
    AnimationHeaderSource header{0, 0, nullptr, 0, 0, 0};
    HGLOBAL animation = CreateAnimationObject(&header, &frame, 1);
    GlobalFree(image);
    if (!animation) *error = "out of memory";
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
        rgba->assign((size_t)png.width * png.height * 4, 0);
        ok = png_image_finish_read(&png, nullptr, rgba->data(), 0, nullptr) != 0;
        *width = (int32_t)png.width;
        *height = (int32_t)png.height;
    }
    if (!ok) *error = png.message[0] ? png.message : "not a readable PNG file";
    png_image_free(&png);
    return ok;
}

namespace {

bool EncodePng(const std::string &path, const OutputFrame &frame, std::string *error) {
    const void *p = GlobalLock(frame.image);
    if (!p) {
        *error = "a frame cannot be read";
        return false;
    }
    const BITMAPINFOHEADER *h = DibHeader(p);
    const int32_t width = h->biWidth, height = h->biHeight;
    const bool paletted = h->biBitCount <= 8;
    const bool alpha = paletted && frame.transparentIndex >= 0;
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
            }
        }
    GlobalUnlock(frame.image);
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = (png_uint_32)width;
    png.height = (png_uint_32)height;
    png.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    const int ok = png_image_write_to_file(&png, path.c_str(), 0, rows.data(), width * channels, nullptr);
    if (!ok) *error = png.message[0] ? png.message : "cannot be written";
    png_image_free(&png);
    return ok != 0;
}

}  // namespace

bool WritePngFiles(const std::string &path, const OutputAnimation &animation, std::string *error) {
    if (animation.frames.empty()) {
        *error = "no frame to write";
        return false;
    }
    SafeOutput output;
    const std::vector<std::string> names = PngFrameNames(path, animation.frames.size());
    for (size_t i = 0; i < names.size(); ++i)
        if (!EncodePng(BeginSafeOutput(&output, names[i]), animation.frames[i], error)) {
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

bool WritePngFiles(const std::string &, const OutputAnimation &, std::string *error) {
    *error = "this build of vortica writes no PNG files (use .anm)";
    return false;
}

bool ReadPngPixels(const std::string &, int32_t *, int32_t *, std::vector<uint8_t> *, std::string *error) {
    *error = "this build of vortica reads no PNG files";
    return false;
}

#endif
