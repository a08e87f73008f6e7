// HSB and Channels: parameter declarations and table entries. Kernels to follow.
#include "effects/effect.h"

// Settings of "HSB and Channels", in settings-file order.
uint32_t Style010Bri = 100;
uint32_t Style010ChannelsEnable = 0;
uint32_t Style010ChannelsOption = 0;
uint32_t Style010HSBEnable = 1;
uint32_t Style010Hue = 180;
uint32_t Style010InvertColors = 0;
uint32_t Style010Sat = 100;

static const EffectParam kHsbChannelsParams[] = {
    {"Bri", ParamScrollBar, 167, &Style010Bri, "0,200,100", "Brightness:", 0},
    {"ChannelsEnable", ParamCheckBox, 174, &Style010ChannelsEnable, nullptr, "Enable channels", 0},
    {"ChannelsOption", ParamList, 172, &Style010ChannelsOption, "Red - Blue;Red - Green;Green - Blue;Left 1;Left 2;Right 1;Right 2", "Channels:", 0},
    {"HSBEnable", ParamCheckBox, 170, &Style010HSBEnable, nullptr, "Enable HSB", 0},
    {"Hue", ParamScrollBar, 161, &Style010Hue, "0,360,180", "Hue:", 0},
    {"InvertColors", ParamCheckBox, 171, &Style010InvertColors, nullptr, "Invert colors", 0},
    {"Sat", ParamScrollBar, 164, &Style010Sat, "0,200,100", "Saturation:", 0},
};

const EffectEntry HsbChannelsEffect = {"HSB and Channels", 10, 161, 174, kHsbChannelsParams,
                              sizeof kHsbChannelsParams / sizeof kHsbChannelsParams[0], nullptr, nullptr};
