/*
 * Gives the fuzz targets a file holding the current input, a run of an animation block through the
 * validity test and the loaders, and a check for leaked blocks. A target notes the live block
 * count, runs its readers, frees what they returned and then compares the count. A failed
 * expectation ends in __builtin_trap, which the fuzzer sees as a crash. ExerciseAnimation lends
 * its block to the loaders through the global SourceAnimation and sets that back to null before it
 * returns.
 */
#include "fuzz/fuzz_support.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <map>

#include "effects/document.h"
#include "host/animation.h"
#include "image/dib.h"
#include "platform/platform.h"

namespace {

struct ScratchFiles {
    std::map<std::string, std::string> paths;  // by extension
    ~ScratchFiles() {
        for (const auto &entry : paths) remove(entry.second.c_str());
    }
};

}  // namespace

std::string InputAsFile(const uint8_t *data, size_t size, const char *extension) {
    static ScratchFiles scratch;
    // One path for each extension, built on first use and overwritten by later inputs of the
    // process.
    std::string &path = scratch.paths[extension];
    if (path.empty()) {
        const char *folder = getenv("TMPDIR");
        path = std::string(folder && *folder ? folder : "/tmp") + "/vortica_fuzz_" + std::to_string(getpid()) + extension;
    }
    FILE *file = fopen(path.c_str(), "wb");
    if (!file) __builtin_trap();
    const bool written = fwrite(data, 1, size, file) == size;
    // fclose flushes buffered bytes, so a failed write may show only here. It stands first in the
    // condition so that the file is closed after a short write too.
    if (fclose(file) != 0 || !written) __builtin_trap();
    return path;
}

void ExpectLiveBlocks(long before) {
    if (PlatformLiveBlocks() != before) {
        fprintf(stderr, "live blocks: %ld before the input, %ld after\n", before, PlatformLiveBlocks());
        __builtin_trap();
    }
}

bool TooLargeToLoad(HGLOBAL block) { return GlobalSize(block) > LargestLoadedAnimation; }

void ExerciseAnimation(HGLOBAL block, bool mustBeValid) {
    SourceAnimation = block;
    const int32_t valid = IsValidAnimation(block);
    if (mustBeValid && !valid) __builtin_trap();
    // A valid block holds its whole header, palette included.
    AnimationHeader header;
    if (valid && !ReadAnimationHeader(block, &header)) __builtin_trap();
    COLORREF background;
    AnimationBackgroundColour(block, &background);
    PaletteListCount();
    if (TooLargeToLoad(block)) {
        SourceAnimation = nullptr;
        return;
    }
    FrameList list = {nullptr, 0};
    const int32_t loaded = LoadFrameList(&list);
    if (valid && !loaded) __builtin_trap();
    FreeFrameList(&list);
    if (HGLOBAL preview = LoadPreviewFrame()) GlobalFree(preview);
    SourceAnimation = nullptr;
}
