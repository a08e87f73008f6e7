// The names of numbered PNG frames: the sequence a name reads, the files an output writes,
// and those an earlier output left.
#include "formats/png_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "apps/common/file_names.h"

namespace fs = std::filesystem;

namespace {

// The numbered files' common start ("FOLDER/NAME_") when path names a sequence
// (NAME_000.png or NAME_%03d.png); empty when it does not.
std::string SequenceStart(const std::string &path) {
    if (AnimationFileKindOf(path) != FileKindPng) return "";
    const fs::path p = PathOf(path);
    const std::string stem = NameOf(p.stem());
    for (const char *suffix : {"_000", "_%03d"}) {
        const size_t length = std::strlen(suffix);
        if (stem.size() > length && stem.compare(stem.size() - length, length, suffix) == 0)
            return NameOf(p.parent_path() / PathOf(stem.substr(0, stem.size() - length + 1)));
    }
    return "";
}

std::string FrameName(const std::string &start, size_t number, const std::string &extension) {
    char digits[24];
    std::snprintf(digits, sizeof digits, "%03zu", number);
    return start + digits + extension;
}

// Whether path is the pattern NAME_%03d.png, not a frame's own name.
bool IsPattern(const std::string &path) {
    const std::string stem = NameOf(PathOf(path).stem());
    return !SequenceStart(path).empty() && stem.compare(stem.size() - 5, 5, "_%03d") == 0;
}

}  // namespace

std::string PngSequenceFirstFile(const std::string &path) {
    const std::string start = SequenceStart(path);
    return start.empty() ? "" : FrameName(start, 0, NameOf(PathOf(path).extension()));
}

std::vector<std::string> PngSequenceFiles(const std::string &path) {
    const std::string start = SequenceStart(path), extension = NameOf(PathOf(path).extension());
    std::vector<std::string> files;
    if (start.empty()) return files;
    // A pattern's numbers may start at 1, as ffmpeg's do; a frame named _000 starts there.
    std::error_code missing;
    const size_t first = IsPattern(path) && !fs::is_regular_file(PathOf(FrameName(start, 0, extension)), missing) ? 1 : 0;
    for (size_t i = first; i < (size_t)MaxAnimationFrames + first; ++i) {
        const std::string name = FrameName(start, i, extension);
        std::error_code ignored;
        if (!fs::is_regular_file(PathOf(name), ignored)) break;
        files.push_back(name);
    }
    return files;
}

namespace {

// The numbered files' start for an output: the sequence path names, else "FOLDER/NAME_".
std::string OutputFramesStart(const std::string &path) {
    const std::string start = SequenceStart(path);
    if (!start.empty()) return start;
    const fs::path p = PathOf(path);
    return NameOf(p.parent_path() / p.stem()) + "_";
}

// One frame goes to the very file named, unless the name is a sequence's.
bool WrittenAsNamed(const std::string &path, size_t frameCount) { return frameCount == 1 && SequenceStart(path).empty(); }

}  // namespace

std::vector<std::string> PngFrameNames(const std::string &path, size_t frameCount) {
    if (WrittenAsNamed(path, frameCount)) return {path};
    const std::string start = OutputFramesStart(path), extension = NameOf(PathOf(path).extension());
    std::vector<std::string> names;
    for (size_t i = 0; i < frameCount; ++i) names.push_back(FrameName(start, i, extension));
    return names;
}

std::vector<std::string> StalePngFrames(const std::string &path, size_t frameCount) {
    const size_t first = WrittenAsNamed(path, frameCount) ? 0 : frameCount;
    const fs::path start = PathOf(OutputFramesStart(path));
    const std::string prefix = NameOf(start.filename()), extension = NameOf(PathOf(path).extension());
    const fs::path folder = start.parent_path().empty() ? fs::path(".") : start.parent_path();
    std::vector<std::string> stale;
    std::error_code code;
    for (fs::directory_iterator item(folder, code), end; !code && item != end; item.increment(code)) {
        const std::string name = NameOf(item->path().filename());
        if (name.size() < prefix.size() + 3 + extension.size() || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - extension.size(), extension.size(), extension) != 0)
            continue;
        const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - extension.size());
        if (digits.size() < 3 || digits.size() > 9 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        // Only a name this writer gives: three digits, or more without a leading zero.
        const size_t number = (size_t)std::stoul(digits);
        std::error_code ignored;
        if (number >= first && FrameName("", number, "") == digits && fs::is_regular_file(item->path(), ignored))
            stale.push_back(NameOf(start.parent_path() / PathOf(name)));
    }
    std::sort(stale.begin(), stale.end());
    return stale;
}
