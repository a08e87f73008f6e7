// Raster and Solarize: parameter declarations and table entries. Kernels to follow.
#include "effects/effect.h"

// Settings of "Raster", in settings-file order.
uint32_t Style011Density = 160;
uint32_t Style011Size = 1;

static const EffectParam kRasterParams[] = {
    {"Density", ParamScrollBar, 175, &Style011Density, "1,255,160", "Density:", 0},
    {"Size", ParamScrollBar, 178, &Style011Size, "1,8,1", "Size:", 0},
};

const EffectEntry RasterEffect = {"Raster", 11, 175, 180, kRasterParams,
                              sizeof kRasterParams / sizeof kRasterParams[0], nullptr, nullptr};

// Settings of "Solarize", in settings-file order.
uint32_t Style012Threshold = 128;

static const EffectParam kSolarizeParams[] = {
    {"Threshold", ParamScrollBar, 181, &Style012Threshold, "1,255,128", "Threshold:", 0},
};

const EffectEntry SolarizeEffect = {"Solarize", 12, 181, 183, kSolarizeParams,
                              sizeof kSolarizeParams / sizeof kSolarizeParams[0], nullptr, nullptr};
