// Which reader or writer a file goes to.
#include "formats/image_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "host/animation.h"
#include "apps/common/file_names.h"

namespace fs = std::filesystem;

// Routes animation files to format-specific readers and writers. Reading tries a numbered PNG
// sequence first, then rules out absent paths and folders, and only then lets the leading bytes
// pick the reader. Writing goes by the path's name alone, since the output need not exist yet.
// Failures put their reason in *error, which must not be null.
AnimationFileKind AnimationFileKindOfContents(const std::string &path) {
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file) return FileKindUnknown;
    unsigned char start[8] = {};
    const size_t read = std::fread(start, 1, sizeof start, file);
    std::fclose(file);
    if (read >= 4 && std::memcmp(start, "GIF8", 4) == 0) return FileKindGif;
    if (read >= 8 && std::memcmp(start, "\x89PNG\r\n\x1a\n", 8) == 0) return FileKindPng;
    uint32_t magic = 0;
    // The zeroed buffer keeps this copy defined after a short read; the length test below stops
    // such a file from matching.
    std::memcpy(&magic, start, 4);
    if (read >= 4 && magic == AnimationMagic) return FileKindAnm;
    return FileKindUnknown;
}

HGLOBAL ReadAnimationFile(const std::string &path, AnimationFileInfo *info, std::string *error) {
    // Must precede the existence check: a pattern such as NAME_%03d.png need not exist as a file
    // itself.
    const std::vector<std::string> sequence = PngSequenceFiles(path);
    if (!sequence.empty()) return ReadPngSequence(sequence, info, error);
    std::error_code code;
    if (!fs::exists(PathOf(path), code)) {
        // A pattern that matches nothing names the file it looked for first.
        const std::string first = PngSequenceFirstFile(path);
        *error = (first.empty() || first == path ? "" : first + ": ") +
                 std::make_error_code(std::errc::no_such_file_or_directory).message();
        return nullptr;
    }
    // Checked before opening, because on some systems fopen succeeds on a folder and the failure
    // would look like an unknown format.
    if (fs::is_directory(PathOf(path), code)) {
        *error = std::make_error_code(std::errc::is_a_directory).message();
        return nullptr;
    }
    switch (AnimationFileKindOfContents(path)) {
    case FileKindGif: return ReadGifFile(path, info, error);
    case FileKindPng: return ReadPngFile(path, info, error);
    case FileKindAnm: return ReadAnmFile(path, info, error);
    // FileKindUnknown also covers a failed open, so opening again tells the two apart and sets
    // errno for the message.
    default: {
        FILE *file = std::fopen(path.c_str(), "rb");
        *error = file ? "not a GIF, PNG or .anm file" : std::strerror(errno);
        if (file) std::fclose(file);
        return nullptr;
    }
    }
}

bool WriteAnimationFile(const std::string &path, const OutputAnimation &animation, std::string *error) {
    switch (AnimationFileKindOf(path)) {
    case FileKindGif: return WriteGifFile(path, animation, error);
    case FileKindPng: return WritePngFiles(path, animation, error);
    case FileKindAnm: return WriteAnmFile(path, animation, error);
    default: *error = "not a .gif, .png or .anm file"; return false;
    }
}
