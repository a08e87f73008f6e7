/* effect_table.h - the twenty effects in the order of the main window's effect list.
 *
 * The position in the table is the index the effect list shows and MainEffect stores.
 *
 *   EffectTable        the entries, in table order (Bump first, Zoom Blur last).
 *   EffectAt           the entry at index, or null outside 0..EffectCount-1.
 *   EffectIndexByName  the index of the entry with that name, compared without regard to
 *                      case; -1 when none has it (or name is null).
 *   FindEffectParam    the parameter whose control has the id, and its entry in *entry when
 *                      entry is not null; null when no parameter control has it (value
 *                      displays and labels included).
 *   EffectPaneRows     the entry's parameters as its pane stacks them from the top: those
 *                      paneRows names in its order, then the rest by control id. Writes
 *                      paramCount pointers into rows (room for MaxEffectParams).
 */
#ifndef VORTICA_EFFECT_TABLE_H
#define VORTICA_EFFECT_TABLE_H

#include "effects/effect.h"

enum { EffectCount = 20 };

extern const EffectEntry *const EffectTable[EffectCount];

const EffectEntry *EffectAt(int32_t index);
int32_t EffectIndexByName(const char *name);
const EffectParam *FindEffectParam(uint32_t controlId, const EffectEntry **entry);
void EffectPaneRows(const EffectEntry *entry, const EffectParam **rows);

#endif /* VORTICA_EFFECT_TABLE_H */
