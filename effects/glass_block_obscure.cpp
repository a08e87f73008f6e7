// Glass Block and Obscure: parameter declarations and table entries. Kernels to follow.
#include "effects/effect.h"

// Settings of "Glass Block", in settings-file order.
uint32_t Style002Size = 20;

static const EffectParam kGlassBlockParams[] = {
    {"Size", ParamScrollBar, 115, &Style002Size, "4,64,20", "Block size:", 0},
};

const EffectEntry GlassBlockEffect = {"Glass Block", 2, 115, 117, kGlassBlockParams,
                              sizeof kGlassBlockParams / sizeof kGlassBlockParams[0], nullptr, nullptr};

// Settings of "Obscure", in settings-file order.
uint32_t Style005Level = 8;

static const EffectParam kObscureParams[] = {
    {"Level", ParamScrollBar, 127, &Style005Level, "2,64,8", "Level:", 0},
};

const EffectEntry ObscureEffect = {"Obscure", 5, 127, 129, kObscureParams,
                              sizeof kObscureParams / sizeof kObscureParams[0], nullptr, nullptr};
