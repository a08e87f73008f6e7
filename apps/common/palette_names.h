/* palette_names.h - the names of the palette list, by palette number, as our hosts show them:
 * the nine fixed palettes, then "Match original" (offered only when the source animation has
 * a global palette). */
#ifndef VORTICA_PALETTE_NAMES_H
#define VORTICA_PALETTE_NAMES_H

enum { PaletteListMaximum = 10 };

extern const char *const PaletteListNames[PaletteListMaximum];

#endif /* VORTICA_PALETTE_NAMES_H */
