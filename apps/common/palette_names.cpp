// The palette list's names.
#include "apps/common/palette_names.h"

// Gives each palette number its display name by position, so reordering the entries would mislabel
// palettes.
const char *const PaletteListNames[PaletteListMaximum] = {
    "Black and white",      "Sixteen-color Windows", "32-color orthogonal", "64-color orthogonal",
    "128-color orthogonal", "216-color safe",        "256-color orthogonal", "256-color with gray",
    "256 gray levels",      "Match original"};
