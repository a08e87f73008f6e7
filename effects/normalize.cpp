// Normalize: parameter declarations and table entries. Kernels to follow.
#include "effects/effect.h"

// Settings of "Normalize", in settings-file order.
uint32_t Style019Distributed = 1;

static const EffectParam kNormalizeParams[] = {
    {"Distributed", ParamCheckBox, 214, &Style019Distributed, nullptr, "Distributed", 0},
};

const EffectEntry NormalizeEffect = {"Normalize", 19, 214, 214, kNormalizeParams,
                              sizeof kNormalizeParams / sizeof kNormalizeParams[0], nullptr, nullptr};
