// Feeds arbitrary bytes to the effect-document reader of hosts without windows as a file, and
// each line of them, in a block of its own size, to the line functions.
#include <string.h>

#include <vector>

#include "effects/document.h"
#include "fuzz/fuzz_support.h"

namespace {

void ParseLine(void *, int32_t id, const char *line) {
    for (int kind = 0; kind < StateKindCount; kind++)
        if (const char *value = StateLineValue(line, (StateKind)kind)) StateLineNumber(value);
    ApplyStateLine(id, line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string path = InputAsFile(data, size, ".vx1");
    const long live = PlatformLiveBlocks();
    ReadDocument(path.c_str());
    ReadDocumentWith(path.c_str(), ParseLine, nullptr);
    for (size_t start = 0; start < size;) {
        const uint8_t *end = static_cast<const uint8_t *>(memchr(data + start, '\n', size - start));
        const size_t length = end ? (size_t)(end - data) + 1 - start : size - start;
        std::vector<char> line(data + start, data + start + length);
        line.push_back(0);
        std::vector<char> prepared = line;
        if (const int32_t id = PrepareDocumentLine(prepared.data())) ParseLine(nullptr, id, prepared.data());
        ParseLine(nullptr, 1, line.data());
        start += length;
    }
    ExpectLiveBlocks(live);
    return 0;
}
