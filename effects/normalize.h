/* normalize.h - the Normalize kernel and its distributed build.
 *
 * Luminance of (R, G, B): G * 150 / 255 + B * 28 / 255 + R * 77 / 255, each term truncated.
 * BuildLevelTable(histogram, pixelCount, levels): the dark and bright limits cutting off
 * about pixelCount / 100 pixels each; levels[i] = 0 below the low limit, 255 above the high
 * one, (i - low) * 254 / (high - low) between. When the limits stay equal (a single
 * luminance) the table is the identity, so such a picture is left unchanged.
 *
 * NormalizeKernel(source): the table of this image alone applied to a new image shaped after
 * it; null on failure. AccumulateLevels(frame, tables): allocates the tables when missing,
 * adds the frame's luminances to the kept histogram and rebuilds the level table with the
 * frame's pixel count; Ok, OutOfMemory when a table cannot be allocated or a block cannot be
 * locked, BadInput when there is no frame. ApplyLevelTable(dib, tables): a new image with the
 * level table applied; null on failure or when there is no level table. FreeLevelTables
 * frees both and clears them.
 *
 * NormalizeBuild: the entry's build hook. Unless Distributed (values[0]) is 1 it is the
 * standard build; otherwise pass 1 accumulates every frame and pass 2 applies the one table
 * to every frame, progress (i, 2n) then (n + i, 2n). Frames whose table is missing or whose
 * new image cannot be made stay unfiltered. Returns Ok.
 */
#ifndef VORTICA_NORMALIZE_H
#define VORTICA_NORMALIZE_H

#include <stdint.h>

#include "effects/effect.h"
#include "effects/kernel_support.h"

typedef struct LevelTables {
    HGLOBAL histogram; /* 256 uint32 counters */
    HGLOBAL levels;    /* 256 uint32 entries */
} LevelTables;

void BuildLevelTable(const uint32_t *histogram, uint32_t pixelCount, uint32_t *levels);
HGLOBAL NormalizeKernel(HGLOBAL source, KernelForm form = KernelForm::Fast);
Result AccumulateLevels(HGLOBAL frame, LevelTables *tables, KernelForm form = KernelForm::Fast);
HGLOBAL ApplyLevelTable(HGLOBAL dib, const LevelTables *tables, KernelForm form = KernelForm::Fast);
void FreeLevelTables(LevelTables *tables);
Result NormalizeBuild(const EffectEntry *entry, BuildRequest *request, const int32_t *values);

#endif /* VORTICA_NORMALIZE_H */
