// Writes a document and a settings file as the engine writes them, for the fuzz corpora:
//   write_seeds DOCUMENT SETTINGS
#include <stdio.h>

#include "effects/document.h"
#include "settings/settings_file.h"

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: write_seeds DOCUMENT SETTINGS\n");
        return 2;
    }
    if (WriteDocument(argv[1]) != DocumentDone || !WriteSettingsFile(argv[2])) {
        fprintf(stderr, "write_seeds: cannot write the seeds\n");
        return 1;
    }
    return 0;
}
