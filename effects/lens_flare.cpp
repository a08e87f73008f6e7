// Lens Flare: parameter declarations and table entries. Kernels to follow.
#include "effects/effect.h"

// Settings of "Lens Flare", in settings-file order.
uint32_t Style001CenterX = 50;
uint32_t Style001CenterY = 50;
uint32_t Style001Intensity = 175;

static const EffectParam kLensFlareParams[] = {
    {"CenterX", ParamScrollBar, 106, &Style001CenterX, "1,99,50", "Center X:", 0},
    {"CenterY", ParamScrollBar, 109, &Style001CenterY, "1,99,50", "Center Y:", 0},
    {"Intensity", ParamScrollBar, 112, &Style001Intensity, "50,300,175", "Depth:", 0},
};

const EffectEntry LensFlareEffect = {"Lens Flare", 1, 106, 114, kLensFlareParams,
                              sizeof kLensFlareParams / sizeof kLensFlareParams[0], nullptr, nullptr};
