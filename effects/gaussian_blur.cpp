// Gaussian Blur: parameter declarations and table entries. Kernels to follow.
#include "effects/effect.h"

// Settings of "Gaussian Blur", in settings-file order.
uint32_t Style004Depth = 15;
uint32_t Style004Radius = 5;

static const EffectParam kGaussianBlurParams[] = {
    {"Depth", ParamScrollBar, 124, &Style004Depth, "15,50,25", "Depth:", 0},
    {"Radius", ParamScrollBar, 121, &Style004Radius, "4,45,5", "Radius:", 0},
};

const EffectEntry GaussianBlurEffect = {"Gaussian Blur", 4, 121, 126, kGaussianBlurParams,
                              sizeof kGaussianBlurParams / sizeof kGaussianBlurParams[0], nullptr, nullptr};
