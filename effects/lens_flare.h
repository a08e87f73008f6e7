/* lens_flare.h - "Lens Flare": a core, glow, two discs and a halo around a chosen point and
 * nineteen reflections on the line from it through the middle of the frame, each lightening
 * the pixels it covers toward white.
 *
 * LensFlareKernel(image, centerX 1..99, centerY 1..99, depth 50..300): a new image the caller
 *   owns, or null (nothing left allocated). The image is neither changed nor freed.
 * LensFlareCentre: the flare centre (fx, fy) and the size unit M of a W x H frame.
 * LensFlareElements: the 24 elements in the order they are applied (core, glow, inner disc,
 *   outer disc, halo, reflections 0 to 18), for that centre and M.
 *
 * form: KernelForm::Plain computes all 24 distances for every pixel and mixes through
 * GetDibPixel/SetDibPixel; the fast form skips elements that cannot reach a pixel, shares the
 * distance to elements at one position and keeps the pixel in registers: the same bytes.
 */
#ifndef VORTICA_LENS_FLARE_H
#define VORTICA_LENS_FLARE_H

#include <stdint.h>

#include "effects/kernel_support.h"

enum FlareShape {
    FlareSquaredDisc,  // core, glow, inner disc: p squared
    FlareLinearDisc,   // outer disc: p
    FlareHalo,
    FlareSoftDisc,     // reflection kind 1
    FlareFlatDisc,     // kind 2
    FlareRimmedDisc,   // kind 3
    FlareThinRing,     // kind 4
};

typedef struct FlareElement {
    FlareShape shape;
    float factor[3];  // red, green, blue
    float size;
    int32_t x, y;
} FlareElement;

enum { FlareElementCount = 24 };

typedef struct FlareCentre {
    int32_t x, y, unit;
} FlareCentre;

FlareCentre LensFlareCentre(int32_t width, int32_t height, int32_t centerX, int32_t centerY, int32_t depth);
void LensFlareElements(int32_t width, int32_t height, FlareCentre centre, FlareElement *elements);

HGLOBAL LensFlareKernel(HGLOBAL image, int32_t centerX, int32_t centerY, int32_t depth,
                        KernelForm form = KernelForm::Fast);

#endif /* VORTICA_LENS_FLARE_H */
