// Radial Blur and Zoom Blur: parameter declarations and table entries. Kernels to follow.
#include "effects/effect.h"

// Settings of "Radial Blur", in settings-file order.
uint32_t Style003Angle = 5;

static const EffectParam kRadialBlurParams[] = {
    {"Angle", ParamScrollBar, 118, &Style003Angle, "1,45,5", "Angle:", 0},
};

const EffectEntry RadialBlurEffect = {"Radial Blur", 3, 118, 120, kRadialBlurParams,
                              sizeof kRadialBlurParams / sizeof kRadialBlurParams[0], nullptr, nullptr};

// Settings of "Zoom Blur", in settings-file order.
uint32_t Style007Cycles = 8;
uint32_t Style007Displacement = 240;

static const EffectParam kZoomBlurParams[] = {
    {"Cycles", ParamScrollBar, 136, &Style007Cycles, "4,40,8", "Cycles:", 0},
    {"Displacement", ParamScrollBar, 133, &Style007Displacement, "100,1000,240", "Radius:", 0},
};

const EffectEntry ZoomBlurEffect = {"Zoom Blur", 7, 133, 138, kZoomBlurParams,
                              sizeof kZoomBlurParams / sizeof kZoomBlurParams[0], nullptr, nullptr};
