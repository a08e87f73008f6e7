// Feeds arbitrary bytes to the settings-file reader as a file, and each line of them, in a
// block of its own size, to the line reader.
#include <string.h>

#include <vector>

#include "fuzz/fuzz_support.h"
#include "settings/settings_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string path = InputAsFile(data, size, ".ini");
    const long live = PlatformLiveBlocks();
    if (!ReadSettingsFile(path.c_str())) __builtin_trap();
    for (size_t start = 0; start < size;) {
        const uint8_t *end = static_cast<const uint8_t *>(memchr(data + start, '\n', size - start));
        const size_t length = end ? (size_t)(end - data) + 1 - start : size - start;
        std::vector<char> line(data + start, data + start + length);
        line.push_back(0);
        ApplySettingLine(line.data());
        const char *after = nullptr;
        ReadSignedDecimal(line.data(), &after);
        if (after < line.data() || after >= line.data() + line.size()) __builtin_trap();
        start += length;
    }
    ExpectLiveBlocks(live);
    return 0;
}
