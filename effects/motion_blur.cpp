// Motion Blur: parameter declarations and table entries. Kernels to follow.
#include "effects/effect.h"

// Settings of "Motion Blur", in settings-file order.
uint32_t Style014Angle = 45;
uint32_t Style014Depth = 25;
uint32_t Style014Radius = 5;

static const EffectParam kMotionBlurParams[] = {
    {"Angle", ParamScrollBar, 190, &Style014Angle, "0,359,45", "Angle:", 0},
    {"Depth", ParamScrollBar, 184, &Style014Depth, "5,50,25", "Depth:", 0},
    {"Radius", ParamScrollBar, 187, &Style014Radius, "5,300,5", "Radius:", 0},
};

const EffectEntry MotionBlurEffect = {"Motion Blur", 14, 184, 192, kMotionBlurParams,
                              sizeof kMotionBlurParams / sizeof kMotionBlurParams[0], nullptr, nullptr};
