// File kinds, .anm files and writing through temporary files.
#include "apps/common/image_files.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include "host/animation.h"
#include "apps/common/animation_writer.h"

namespace fs = std::filesystem;

bool ImageSizeInRange(int64_t width, int64_t height) {
    // The sides are tested before the product, so the multiplication sees at most 16384 * 16384
    // and cannot overflow. 8192 x 8192 is exactly MaxImagePixels and passes; 16384 x 16384 fails
    // on the product alone.
    return width >= 1 && height >= 1 && width <= MaxImageSide && height <= MaxImageSide && width * height <= MaxImagePixels;
}

AnimationFileKind AnimationFileKindOf(const std::string &path) {
    std::string extension = fs::path(path).extension().string();
    // The cast matters: tolower is undefined for a negative char, which a byte above 127 can be.
    for (char &c : extension) c = (char)std::tolower((unsigned char)c);
    if (extension == ".gif") return FileKindGif;
    if (extension == ".png") return FileKindPng;
    if (extension == ".anm") return FileKindAnm;
    return FileKindUnknown;
}

// Only the GIF reader is handed info here; for the other kinds it stays as the caller set it.
HGLOBAL ReadAnimationFile(const std::string &path, AnimationFileInfo *info, std::string *error) {
    switch (AnimationFileKindOf(path)) {
    case FileKindGif: return ReadGifFile(path, info, error);
    case FileKindPng: return ReadPngFile(path, error);
    case FileKindAnm: return ReadAnmFile(path, error);
    default: *error = "not a .gif, .png or .anm file"; return nullptr;
    }
}

HGLOBAL ReadAnmFile(const std::string &path, std::string *error) {
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file) {
        *error = std::strerror(errno);
        return nullptr;
    }
    HGLOBAL block = nullptr;
    // Stays -1 when the seek or ftell fails, which the lower bound below also catches: -1 gives
    // "cannot be read", 5 gives "too short".
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
    if (size < 8 || size > MaxAnimationBytes || std::fseek(file, 0, SEEK_SET) != 0) {
        *error = size < 0 ? "cannot be read" : size < 8 ? "too short" : "too large";
    } else if (!(block = GlobalAlloc(GHND, (SIZE_T)size))) {
        *error = "out of memory";
    } else {
        void *p = GlobalLock(block);
        const bool read = p && std::fread(p, 1, (size_t)size, file) == (size_t)size;
        GlobalUnlock(block);
        // A short read is tested first, so validation runs only on a block filled from the whole
        // file. A refused block is freed here and null goes back.
        if (!read || !IsValidAnimation(block)) {
            *error = read ? "not a valid animation object" : "cannot be read";
            GlobalFree(block);
            block = nullptr;
        }
    }
    std::fclose(file);
    return block;
}

namespace {

bool WriteBlockToFile(const std::string &path, HGLOBAL block, std::string *error) {
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file) {
        *error = std::strerror(errno);
        return false;
    }
    const void *p = GlobalLock(block);
    const size_t size = GlobalSize(block);
    bool written = p && std::fwrite(p, 1, size, file) == size;
    GlobalUnlock(block);
    // fclose stands first so that the file is closed even after a failed write. Its result counts
    // because buffered bytes may reach the disk only then.
    written = (std::fclose(file) == 0) && written;
    if (!written) *error = "cannot be written";
    return written;
}

}  // namespace

bool WriteAnmFile(const std::string &path, const OutputAnimation &animation, std::string *error) {
    SafeOutput output;
    const std::string temporary = BeginSafeOutput(&output, path);
    bool written;
    // A ready-made object is written as it is, and the frames are then ignored.
    if (animation.animation) {
        written = WriteBlockToFile(temporary, animation.animation, error);
    } else {
        std::vector<AnimationFrameSource> sources;
        for (const OutputFrame &frame : animation.frames)
            sources.push_back({frame.image, 0, 0, frame.delay, (uint32_t)(frame.transparentIndex + 1) & 0xFFFFu});
        AnimationHeaderSource header{animation.width, animation.height, animation.palette,
                                     animation.palette ? animation.paletteCount : 0, 0, 0};
        HGLOBAL block = CreateAnimationObject(&header, sources.data(), (int32_t)sources.size());
        written = block && WriteBlockToFile(temporary, block, error);
        if (!block) *error = "out of memory";
        if (block) GlobalFree(block);
    }
    // CommitSafeOutput abandons the output itself when it fails, so only a failed write needs the
    // call below.
    if (written) return CommitSafeOutput(&output, error);
    AbandonSafeOutput(&output);
    return false;
}

bool WriteAnimationFile(const std::string &path, const OutputAnimation &animation, std::string *error) {
    switch (AnimationFileKindOf(path)) {
    case FileKindGif: return WriteGifFile(path, animation, error);
    case FileKindPng: return WritePngFiles(path, animation, error);
    case FileKindAnm: return WriteAnmFile(path, animation, error);
    default: *error = "not a .gif, .png or .anm file"; return false;
    }
}

std::vector<std::string> PngFrameNames(const std::string &path, size_t frameCount) {
    // A single frame keeps the caller's name unnumbered.
    if (frameCount == 1) return {path};
    std::vector<std::string> names;
    const fs::path p(path);
    const std::string stem = (p.parent_path() / p.stem()).string();
    for (size_t i = 0; i < frameCount; ++i) {
        char number[24];
        // Three digits are a minimum, not a limit: "out/a.png" gives "out/a_000.png" for frame 0
        // and "out/a_1000.png" for frame 1000.
        std::snprintf(number, sizeof number, "_%03zu", i);
        names.push_back(stem + number + p.extension().string());
    }
    return names;
}

// Only chooses and records the name; the caller creates the file. The suffix is added to the whole
// target path, so the temporary lies in the same folder and the rename does not cross file
// systems.
std::string BeginSafeOutput(SafeOutput *output, const std::string &target) {
    // Static, so that it is seeded once and later calls draw the next number.
    static std::mt19937_64 generator{std::random_device{}()};
    char suffix[40];
    std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", (unsigned long long)generator());
    output->targets.push_back(target);
    output->temporaries.push_back(target + suffix);
    return output->temporaries.back();
}

bool CommitSafeOutput(SafeOutput *output, std::string *error) {
    // A target that is a folder would stop the renames part-way: refuse before the first.
    for (const std::string &target : output->targets) {
        std::error_code ignored;
        if (fs::is_directory(target, ignored)) {
            *error = target + ": " + std::make_error_code(std::errc::is_a_directory).message();
            AbandonSafeOutput(output);
            return false;
        }
    }
    for (size_t i = 0; i < output->targets.size(); ++i) {
        std::error_code code;
        fs::rename(output->temporaries[i], output->targets[i], code);
        if (code) {
            *error = output->targets[i] + ": " + code.message();
            // None of the output stays: the targets already in place go too.
            for (size_t done = 0; done < i; ++done) {
                std::error_code ignored;
                fs::remove(output->targets[done], ignored);
            }
            AbandonSafeOutput(output);
            return false;
        }
        // An empty name marks this temporary as already renamed, so that AbandonSafeOutput passes
        // over it if a later rename fails.
        output->temporaries[i].clear();
    }
    output->targets.clear();
    output->temporaries.clear();
    return true;
}

void AbandonSafeOutput(SafeOutput *output) {
    for (const std::string &temporary : output->temporaries)
        if (!temporary.empty()) {
            std::error_code ignored;
            // With an error code, remove does not throw, and a temporary that was never created
            // does no harm.
            fs::remove(temporary, ignored);
        }
    output->targets.clear();
    output->temporaries.clear();
}
