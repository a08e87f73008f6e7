// The effect table: the entries are defined in their own files, the order is fixed here.
#include "effects/effect_table.h"

#include <ctype.h>

// Holds the effects as a fixed array of pointers and looks entries up in it by position, name or
// control id. Both searches walk the array from the front, so the first match wins. They
// dereference each slot unchecked, so the initialiser must fill all EffectCount places.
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
    for (; *a && *b; a++, b++)
        if (tolower((unsigned char)*a) != tolower((unsigned char)*b)) return 0;
    // At least one string is at its terminator here, so the comparison holds when both ended
    // together: "Neon" against "NeonX" compares 0 with 'X' and fails.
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
    return nullptr;
}
