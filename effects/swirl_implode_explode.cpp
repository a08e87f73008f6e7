// Swirl, Implode and Explode: parameter declarations and table entries. Kernels to follow.
#include "effects/effect.h"

// Settings of "Swirl", in settings-file order.
uint32_t Style015Angle = 1485;

static const EffectParam kSwirlParams[] = {
    {"Angle", ParamScrollBar, 193, &Style015Angle, "0,2880,45", "Angle:", -1440},
};

const EffectEntry SwirlEffect = {"Swirl", 15, 193, 195, kSwirlParams,
                              sizeof kSwirlParams / sizeof kSwirlParams[0], nullptr, nullptr};

// Settings of "Implode", in settings-file order.
uint32_t Style017Radius = 50;
uint32_t Style017CenterX = 50;
uint32_t Style017CenterY = 50;

static const EffectParam kImplodeParams[] = {
    {"Radius", ParamScrollBar, 196, &Style017Radius, "1,100,50", "Radius:", 0},
    {"CenterX", ParamScrollBar, 199, &Style017CenterX, "10,90,50", "Center X:", 0},
    {"CenterY", ParamScrollBar, 202, &Style017CenterY, "10,90,50", "Center Y:", 0},
};

const EffectEntry ImplodeEffect = {"Implode", 17, 196, 204, kImplodeParams,
                              sizeof kImplodeParams / sizeof kImplodeParams[0], nullptr, nullptr};

// Settings of "Explode", in settings-file order.
uint32_t Style018Radius = 50;
uint32_t Style018CenterX = 50;
uint32_t Style018CenterY = 50;

static const EffectParam kExplodeParams[] = {
    {"Radius", ParamScrollBar, 205, &Style018Radius, "1,100,50", "Radius:", 0},
    {"CenterX", ParamScrollBar, 208, &Style018CenterX, "10,90,50", "Center X:", 0},
    {"CenterY", ParamScrollBar, 211, &Style018CenterY, "10,90,50", "Center Y:", 0},
};

const EffectEntry ExplodeEffect = {"Explode", 18, 205, 213, kExplodeParams,
                              sizeof kExplodeParams / sizeof kExplodeParams[0], nullptr, nullptr};
