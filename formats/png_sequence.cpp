// The names of numbered PNG frames: the sequence a name reads, the files an output writes,
// and those an earlier output left.
#include "formats/png_file.h"

#include "apps/common/safe_output.h"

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

// Whether path is the pattern NAME_%03d.png, not a frame's own name.
bool IsPattern(const std::string &path) {
    const std::string stem = NameOf(PathOf(path).stem());
    return !SequenceStart(path).empty() && stem.compare(stem.size() - 5, 5, "_%03d") == 0;
}

}  // namespace

std::string PngSequenceFirstFile(const std::string &path) {
    const std::string start = SequenceStart(path);
    return start.empty() ? "" : NumberedFileName(start, 0, NameOf(PathOf(path).extension()));
}

std::vector<std::string> PngSequenceFiles(const std::string &path) {
    const std::string start = SequenceStart(path), extension = NameOf(PathOf(path).extension());
    std::vector<std::string> files;
    if (start.empty()) return files;
    // A pattern's numbers may start at 1, as ffmpeg's do; a frame named _000 starts there.
    std::error_code missing;
    const size_t first = IsPattern(path) && !fs::is_regular_file(PathOf(NumberedFileName(start, 0, extension)), missing) ? 1 : 0;
    for (size_t i = first; i < (size_t)MaxAnimationFrames + first; ++i) {
        const std::string name = NumberedFileName(start, i, extension);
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
    for (size_t i = 0; i < frameCount; ++i) names.push_back(NumberedFileName(start, i, extension));
    return names;
}

std::vector<std::string> StalePngFrames(const std::string &path, size_t frameCount) {
    return NumberedFilesOf(OutputFramesStart(path), NameOf(PathOf(path).extension()),
                           WrittenAsNamed(path, frameCount) ? 0 : frameCount);
}
