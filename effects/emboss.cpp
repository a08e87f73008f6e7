// Emboss: parameter declarations and table entries. Kernels to follow.
#include "effects/effect.h"

// Settings of "Emboss", in settings-file order.
uint32_t Style000Depth = 15;
uint32_t Style000Radius = 5;

static const EffectParam kEmbossParams[] = {
    {"Depth", ParamScrollBar, 103, &Style000Depth, "15,50,25", "Depth:", 0},
    {"Radius", ParamScrollBar, 100, &Style000Radius, "4,45,5", "Radius:", 0},
};

const EffectEntry EmbossEffect = {"Emboss", 0, 100, 105, kEmbossParams,
                              sizeof kEmbossParams / sizeof kEmbossParams[0], nullptr, nullptr};
