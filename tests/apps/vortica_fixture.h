// Shared by the end-to-end tests of the vortica program: a fixture with a folder of its own,
// a way to run the program's commands, and small files to feed it.
#ifndef VORTICA_TESTS_APPS_VORTICA_FIXTURE_H
#define VORTICA_TESTS_APPS_VORTICA_FIXTURE_H

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "formats/image_files.h"
#include "apps/vortica/commands.h"
#include "fuzz/crafted_inputs.h"
#include "host/animation.h"
#include "pipeline/run_build.h"
#include "settings/settings.h"
#include "tests/support/test_support.h"

#ifdef _WIN32
#include <io.h>
#include <process.h>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;


// The CRC of a PNG chunk (type and data), and a whole chunk: length, type, data, CRC.
using crafted::Crc32;
using crafted::PngChunk;

// A PNG signature and header chunk (8-bit RGB) for a width x height image, and no image data.
inline std::string PngHeaderOnly(uint32_t width, uint32_t height) {
    const char size[8] = {(char)(width >> 24), (char)(width >> 16), (char)(width >> 8), (char)width,
                          (char)(height >> 24), (char)(height >> 16), (char)(height >> 8), (char)height};
    return std::string("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", std::string(size, 8) + std::string("\x08\x02\0\0\0", 5)) +
           PngChunk("IDAT", "");
}

inline std::string FileBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class VorticaTest : public LeakCheck {
protected:
    void SetUp() override {
        LeakCheck::SetUp();
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id keeps apart the same test run from other build folders at once.
        dir = fs::temp_directory_path() / (std::string("vortica_test_") + info->name() + "_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        fs::remove_all(dir);
        LeakCheck::TearDown();
    }
    std::string Path(const std::string &name) const { return (dir / name).string(); }

    // A case table's arguments: "@name" is the file name in the test folder; *shown gets the
    // arguments as written, for the trace.
    std::vector<std::string> CaseArguments(const std::vector<std::string> &written, std::string *shown) const {
        std::vector<std::string> args;
        for (const std::string &a : written) {
            args.push_back(!a.empty() && a[0] == '@' ? Path(a.substr(1)) : a);
            *shown += a + " ";
        }
        return args;
    }

    int Vortica(std::vector<std::string> args) {
        args.insert(args.begin(), "vortica");
        std::vector<char *> argv;
        for (std::string &a : args) argv.push_back(&a[0]);
        return VorticaMain((int)argv.size(), argv.data());
    }
    // A run with its standard error caught.
    struct Outcome {
        int exit;
        std::string errors;
        std::string FirstLine() const { return errors.substr(0, errors.find('\n')); }
    };
    Outcome Captured(std::vector<std::string> args) {
        const std::string caught = (dir.parent_path() / (dir.filename().string() + ".stderr")).string();
        std::fflush(stderr);
        const int saved = dup(2);
        FILE *file = std::fopen(caught.c_str(), "wb");
        dup2(fileno(file), 2);
        const int exit = Vortica(std::move(args));
        std::fflush(stderr);
        dup2(saved, 2);
        close(saved);
        std::fclose(file);
        Outcome outcome{exit, FileBytes(caught)};
        std::remove(caught.c_str());
        return outcome;
    }

    // A 32-bit frame: opaque red on the left half, fully transparent (black) on the right.
    static HGLOBAL HalfTransparentFrame(int32_t width, int32_t height) {
        HGLOBAL image = CreatePackedDib(width, height, nullptr, 32);
        void *p = GlobalLock(image);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) SetDibPixel(p, x, y, x < width / 2 ? 0xFF0000FFu : 0u);
        GlobalUnlock(image);
        return image;
    }

    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto &item : fs::directory_iterator(dir)) names.push_back(item.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // A small paletted GIF: three 8 x 6 frames of four colours, delays 5, 10, 15; frame 1
    // has a transparent index and leaves part of frame 0 showing.
    void MakeGif(const std::string &path) {
        static const RgbPalette palette = {{0, 0, 0}, {255, 0, 0}, {0, 0, 255}, {20, 200, 20}};
        OutputAnimation gif;
        gif.palette = palette;
        gif.paletteCount = 4;
        gif.hasComment = true;
        gif.comment = "made by the test";
        std::vector<HGLOBAL> images;
        for (int f = 0; f < 3; ++f) {
            HGLOBAL image = CreatePackedDib(8, 6, palette, 8);
            void *p = GlobalLock(image);
            for (int y = 0; y < 6; ++y)
                for (int x = 0; x < 8; ++x) SetDibPixel(p, x, y, f == 1 && x < 4 ? 3 : (uint32_t)((x + y + f) % 3));
            GlobalUnlock(image);
            images.push_back(image);
            gif.frames.push_back({image, (uint32_t)(5 * (f + 1)), f == 1 ? 3 : -1});
        }
        std::string error;
        EXPECT_TRUE(WriteGifFile(path, gif, &error)) << error;
        for (HGLOBAL image : images) GlobalFree(image);
    }

    // Frames of a file: their delays and 24-bit images (freed by the caller via FreeFrameList).
    bool Load(const std::string &path, FrameList *list, AnimationFileInfo *info) {
        std::string error;
        HGLOBAL animation = ReadAnimationFile(path, info, &error);
        EXPECT_NE(animation, nullptr) << path << ": " << error;
        if (!animation) return false;
        SourceAnimation = animation;
        const bool loaded = LoadFrameList(list) == 1;
        SourceAnimation = nullptr;
        GlobalFree(animation);
        return loaded;
    }
    std::vector<uint32_t> Delays(const FrameList &list) {
        std::vector<uint32_t> delays;
        for (int32_t i = 0; i < list.count; ++i) {
            FrameRecord r;
            ReadFrameRecord(&list, i, &r);
            delays.push_back(r.chunkValue32);
        }
        return delays;
    }
    int32_t Bits(const std::string &anm) {
        std::string error;
        HGLOBAL animation = ReadAnmFile(anm, &error);
        if (!animation) return -1;
        const uint8_t *p = static_cast<const uint8_t *>(GlobalLock(animation));
        uint32_t first;
        std::memcpy(&first, p + 4, 4);
        const int32_t bits = DibHeader(p + first + 40)->biBitCount;
        GlobalUnlock(animation);
        GlobalFree(animation);
        return bits;
    }

    fs::path dir;
};

// The frames our reader shows of a GIF, composed: per pixel its colour, or ShowsNothing.
const uint32_t ShowsNothing = 0xFF000000u;
inline std::vector<std::vector<uint32_t>> ShownFrames(const std::string &path) {
    AnimationFileInfo info;
    info.keepTransparency = true;
    std::string error;
    HGLOBAL animation = ReadGifFile(path, &info, &error);
    EXPECT_NE(animation, nullptr) << path << ": " << error;
    std::vector<std::vector<uint32_t>> frames;
    if (!animation) return frames;
    FrameList list{nullptr, 0};
    EXPECT_EQ(FrameListKeepingOpacity(animation, &list), 1);
    for (int32_t f = 0; f < list.count; ++f) {
        FrameRecord record;
        ReadFrameRecord(&list, f, &record);
        const void *image = GlobalLock(record.image);
        const bool opacity = DibHeader(image)->biBitCount == 32;
        std::vector<uint32_t> shown;
        for (int y = 0; y < DibHeader(image)->biHeight; ++y)
            for (int x = 0; x < DibHeader(image)->biWidth; ++x) {
                const uint32_t v = (uint32_t)GetDibPixel(image, x, y);
                shown.push_back(opacity && (v >> 24) == 0 ? ShowsNothing : v & 0xFFFFFFu);
            }
        GlobalUnlock(record.image);
        frames.push_back(shown);
    }
    FreeFrameList(&list);
    GlobalFree(animation);
    return frames;
}

// ImageMagick's coalesced frames as RGBA bytes with the colour of transparent pixels zeroed,
// or "" where no ImageMagick is installed.
inline std::string MagickCoalesced(const std::string &gif, const std::string &out) {
    for (const char *program : {"/usr/bin/convert-im6.q16", "/usr/bin/magick"}) {
        if (!fs::exists(program)) continue;
        const std::string command = std::string(program) + " \"" + gif + "\" -coalesce rgba:\"" + out + "\"";
        if (std::system(command.c_str()) != 0) return "";
        std::string bytes = FileBytes(out);
        for (size_t at = 0; at + 4 <= bytes.size(); at += 4)
            if (bytes[at + 3] == 0) bytes.replace(at, 3, 3, '\0');
        return bytes;
    }
    return "";
}

// Frames as ShownFrames gives them, as RGBA bytes with zero for what shows nothing.
inline std::string AsRgba(const std::vector<std::vector<uint32_t>> &frames) {
    std::string bytes;
    for (const std::vector<uint32_t> &frame : frames)
        for (uint32_t pixel : frame) {
            const uint32_t rgba = pixel == ShowsNothing ? 0 : pixel | 0xFF000000u;
            for (int shift = 0; shift < 32; shift += 8) bytes += (char)(rgba >> shift & 0xFF);
        }
    return bytes;
}

#endif /* VORTICA_TESTS_APPS_VORTICA_FIXTURE_H */
