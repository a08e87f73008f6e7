// Feeds arbitrary bytes to the .anm reader (through the reader that dispatches by file kind)
// and what it accepts to the loaders, which must then read it in full.
#include "fuzz/file_reader_support.h"
#include "fuzz/fuzz_support.h"
#include "formats/image_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string path = InputAsFile(data, size, ".anm");
    const long live = PlatformLiveBlocks();
    AnimationFileInfo info;
    info.keepTransparency = KeepsTransparency(data, size);
    std::string error;
    if (HGLOBAL animation = ReadAnimationFile(path, &info, &error)) {
        ExerciseAnimation(animation, true);
        ExerciseReadAnimation(animation);
        GlobalFree(animation);
    } else if (error.empty()) {
        __builtin_trap();
    }
    ExpectLiveBlocks(live);
    return 0;
}
