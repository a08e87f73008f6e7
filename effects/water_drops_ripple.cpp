// Water Drops and Ripple: parameter declarations and table entries. Kernels to follow.
#include "effects/effect.h"

// Settings of "Water Drops", in settings-file order.
uint32_t Style008Aperture = 5;

static const EffectParam kWaterDropsParams[] = {
    {"Aperture", ParamScrollBar, 139, &Style008Aperture, "3,12,5", "Radius:", 0},
};

const EffectEntry WaterDropsEffect = {"Water Drops", 8, 139, 141, kWaterDropsParams,
                              sizeof kWaterDropsParams / sizeof kWaterDropsParams[0], nullptr, nullptr};

// Settings of "Ripple", in settings-file order.
uint32_t Style009Amplitude = 2500;
uint32_t Style009CenterX = 100;
uint32_t Style009CenterY = 100;
uint32_t Style009Dissipate = 1;
uint32_t Style009Energy = 15;
uint32_t Style009Phase = 180;
uint32_t Style009Wavelength = 1200;

static const EffectParam kRippleParams[] = {
    {"Amplitude", ParamScrollBar, 148, &Style009Amplitude, "70,8000,2500", "Amplitude:", 0},
    {"CenterX", ParamScrollBar, 142, &Style009CenterX, "0,200,100", "Center X:", 0},
    {"CenterY", ParamScrollBar, 145, &Style009CenterY, "0,200,100", "Center Y:", 0},
    {"Dissipate", ParamCheckBox, 160, &Style009Dissipate, nullptr, "Dissipate", 0},
    {"Energy", ParamScrollBar, 157, &Style009Energy, "1,100,15", "Energy:", 0},
    {"Phase", ParamScrollBar, 154, &Style009Phase, "0,360,180", "Phase:", 0},
    {"Wavelength", ParamScrollBar, 151, &Style009Wavelength, "400,5000,1200", "Wavelength:", 0},
};

const EffectEntry RippleEffect = {"Ripple", 9, 142, 160, kRippleParams,
                              sizeof kRippleParams / sizeof kRippleParams[0], nullptr, nullptr};
