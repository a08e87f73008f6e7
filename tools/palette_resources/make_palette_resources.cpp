// Writes the two 853-byte palette resources from the engine's own tables, so that the
// module embeds exactly what GetFixedPalette returns:
//   make_palette_resources <folder>  ->  <folder>/PALETTE216.pal, <folder>/PALETTE256G.pal
// The resource script names them as RCDATA "PALETTE216" and "PALETTE256G".
#include <cstdio>
#include <string>

#include "image/palette.h"

namespace {

bool WriteResource(const std::string &path, const RgbTriple *table) {
    uint8_t bytes[PaletteResourceSize];
    MakePaletteResource(table, bytes);
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(bytes, 1, sizeof bytes, file) == sizeof bytes;
    return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    if (!WriteResource(folder + "/PALETTE216.pal", FixedPaletteTable216) ||
        !WriteResource(folder + "/PALETTE256G.pal", FixedPaletteTable256Grey)) {
        std::fprintf(stderr, "cannot write the palette resources into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
