// The effect table: the entries are defined in their own files, the order is fixed here.
#include "effects/effect_table.h"

#include <algorithm>

#include <ctype.h>
#include <string.h>

// Finds effects by list index, name or control id through linear scans of one constant table, and
// orders an effect's parameters for its pane. Moving an entry here makes an index stored earlier
// select a different effect.
const EffectEntry *const EffectTable[EffectCount] = {
    &BumpEffect,        &EmbossEffect,      &ExplodeEffect,   &GaussianBlurEffect, &GlassBlockEffect,
    &HsbChannelsEffect, &ImplodeEffect,     &LensFlareEffect, &MotionBlurEffect,   &NeonEffect,
    &NormalizeEffect,   &ObscureEffect,     &OilPaintingEffect, &RadialBlurEffect, &RasterEffect,
    &RippleEffect,      &SolarizeEffect,    &SwirlEffect,     &WaterDropsEffect,   &ZoomBlurEffect,
};

const EffectEntry *EffectAt(int32_t index) {
    return index >= 0 && index < EffectCount ? EffectTable[index] : nullptr;
}

static int SameTextIgnoringCase(const char *a, const char *b) {
    // The casts keep characters above 127 from reaching tolower as negative values, which it does
    // not accept.
    for (; *a && *b; a++, b++)
        if (tolower((unsigned char)*a) != tolower((unsigned char)*b)) return 0;
    // Equal only when both texts ended together: "Emb" against "Emboss" stops with 'o' left over
    // and fails.
    return *a == *b;
}

int32_t EffectIndexByName(const char *name) {
    if (!name) return -1;
    for (int32_t i = 0; i < EffectCount; i++)
        if (SameTextIgnoringCase(EffectTable[i]->name, name)) return i;
    return -1;
}

const EffectParam *FindEffectParam(uint32_t controlId, const EffectEntry **entry) {
    for (const EffectEntry *candidate : EffectTable) {
        for (int32_t i = 0; i < candidate->paramCount; i++) {
            if (candidate->params[i].controlId != controlId) continue;
            if (entry) *entry = candidate;
            return &candidate->params[i];
        }
    }
    // On a miss *entry keeps its old value, so test the returned pointer first.
    return nullptr;
}

void EffectPaneRows(const EffectEntry *entry, const EffectParam **rows) {
    // A row's place: its position in paneRows, else after those, by control id.
    auto place = [entry](const EffectParam *param) {
        uint32_t index = 0;
        for (const char *const *name = entry->paneRows; name && *name; name++, index++)
            if (strcmp(*name, param->name) == 0) return index;
        // The offset puts unnamed parameters behind the named ones: control id 101 gives 65637,
        // while named rows count up from 0.
        return 0x10000u + param->controlId;
    };
    for (int32_t i = 0; i < entry->paramCount; i++) rows[i] = &entry->params[i];
    // Stable, so parameters with equal places stay in declaration order.
    std::stable_sort(rows, rows + entry->paramCount,
                     [&](const EffectParam *a, const EffectParam *b) { return place(a) < place(b); });
}
