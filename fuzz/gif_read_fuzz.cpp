// Feeds arbitrary bytes to the GIF reader as a file. What it reads must be a valid animation
// that loads, and nothing may be left allocated.
#include "fuzz/file_reader_support.h"
#include "fuzz/fuzz_support.h"
#include "formats/gif_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string path = InputAsFile(data, size, ".gif");
    const long live = PlatformLiveBlocks();
    AnimationFileInfo info;
    info.keepTransparency = KeepsTransparency(data, size);
    std::string error;
    if (HGLOBAL animation = ReadGifFile(path, &info, &error)) {
        ExerciseAnimation(animation, true);
        ExerciseReadAnimation(animation);
        GlobalFree(animation);
    } else if (error.empty()) {
        __builtin_trap();  // a refusal always says why
    }
    ExpectLiveBlocks(live);
    return 0;
}
