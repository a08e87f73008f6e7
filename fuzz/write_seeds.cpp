// Writes a document and a settings file as the engine writes them, and the crafted inputs of
// fuzz/crafted_inputs.h, for the fuzz corpora:
//   write_seeds DOCUMENT SETTINGS [CRAFTED_FOLDER]   (crafted inputs in CRAFTED_FOLDER/TARGET/)
#include <stdio.h>

#include <filesystem>
#include <string>

#include "effects/document.h"
#include "fuzz/crafted_inputs.h"
#include "settings/settings_file.h"

int main(int argc, char **argv) {
    if (argc != 3 && argc != 4) {
        fprintf(stderr, "usage: write_seeds DOCUMENT SETTINGS [CRAFTED_FOLDER]\n");
        return 2;
    }
    if (WriteDocument(argv[1]) != DocumentDone || !WriteSettingsFile(argv[2])) {
        fprintf(stderr, "write_seeds: cannot write the seeds\n");
        return 1;
    }
    for (const crafted::Seed &seed : argc == 4 ? crafted::Seeds() : std::vector<crafted::Seed>()) {
        const std::filesystem::path folder = std::filesystem::path(argv[3]) / seed.target;
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        const std::string path = (folder / seed.name).string();
        FILE *file = fopen(path.c_str(), "wb");
        const bool written = file && fwrite(seed.bytes.data(), 1, seed.bytes.size(), file) == seed.bytes.size();
        if (!file || fclose(file) != 0 || !written) {
            fprintf(stderr, "write_seeds: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
