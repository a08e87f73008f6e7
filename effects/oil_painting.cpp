// Oil Painting: parameter declarations and table entries. Kernels to follow.
#include "effects/effect.h"

// Settings of "Oil Painting", in settings-file order.
uint32_t Style006Radius = 250;

static const EffectParam kOilPaintingParams[] = {
    {"Radius", ParamScrollBar, 130, &Style006Radius, "100,400,250", "Radius:", 0},
};

const EffectEntry OilPaintingEffect = {"Oil Painting", 6, 130, 132, kOilPaintingParams,
                              sizeof kOilPaintingParams / sizeof kOilPaintingParams[0], nullptr, nullptr};
