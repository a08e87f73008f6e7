// Feeds arbitrary bytes to the PNG readers as a file. What ReadPngFile reads must be a valid
// animation that loads, and nothing may be left allocated.
#include <zlib.h>

#include "fuzz/file_reader_support.h"
#include "fuzz/fuzz_support.h"
#include "formats/png_file.h"

namespace {

// Mutations break the checksums, which would stop every input at the first chunk: each chunk
// that fits gets its right checksum before the readers see it.
std::vector<uint8_t> WithChunkChecksums(const uint8_t *data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    for (size_t at = 8; at + 12 <= size;) {
        const uint32_t length = (uint32_t)bytes[at] << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3];
        if (length > size - at - 12) break;
        const uLong crc = crc32(0, &bytes[at + 4], length + 4);
        for (int i = 0; i < 4; i++) bytes[at + 8 + length + i] = (uint8_t)(crc >> (24 - 8 * i));
        at += 12 + (size_t)length;
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::vector<uint8_t> bytes = WithChunkChecksums(data, size);
    const std::string path = InputAsFile(bytes.data(), bytes.size(), ".png");
    const long live = PlatformLiveBlocks();
    std::string error;
    AnimationFileInfo info;
    info.keepTransparency = KeepsTransparency(data, size);
    if (HGLOBAL animation = ReadPngFile(path, &info, &error)) {
        ExerciseAnimation(animation, true);
        ExerciseReadAnimation(animation);
        GlobalFree(animation);
    } else if (error.empty()) {
        __builtin_trap();
    }
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;
    if (ReadPngPixels(path, &width, &height, &rgba, &error) && rgba.size() != (size_t)width * height * 4)
        __builtin_trap();
    ExpectLiveBlocks(live);
    return 0;
}
