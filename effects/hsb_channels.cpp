// HSB and Channels: inversion, channel swaps and copies, and a hue/saturation/brightness shift.
#include "effects/hsb_channels.h"

#include <algorithm>
#include <cmath>

#include "effects/param_declarations.h"
#include "image/pixel_rows.h"

namespace {

// A new image whose every pixel is map(the given image's pixel).
template <class Map>
HGLOBAL MapEveryPixel(HGLOBAL image, KernelForm form, Map map) {
    return FilterInto(image, [&](void *source, void *target) {
        return WithPixels(UseRows(form, source), [&](auto tag) {
            using Pixels = typename decltype(tag)::Pixels;
            const Pixels from(source), to(target);
            for (int32_t y = 0; y < from.height; ++y)
                for (int32_t x = 0; x < from.width; ++x) to.Set(x, y, map((uint32_t)from.Get(x, y)));
            return true;
        });
    });
}

struct HsbShift {
    float hue, saturation, brightness;
};

struct UnitChannels {
    float value[256];
    UnitChannels() {
        for (uint32_t c = 0; c < 256; ++c) value[c] = (float)(c / 255.0);
    }
};

// channel / 255 in double, rounded to single precision; a table, as division is slow.
float UnitChannel(uint32_t channel) {
    static const UnitChannels table;
    return table.value[channel];
}

// floor for the hue sectors; the library call is slow where the instruction set lacks rounding.
float FloorOf(float x) {
    if (!(x > -1e9f && x < 1e9f)) return std::floor(x);
    const int32_t i = (int32_t)x;
    return (float)(i - ((float)i > x ? 1 : 0));
}

uint32_t AdjustHsbPixel(uint32_t colour, const HsbShift &shift) {
    const float r = UnitChannel(GetRValue(colour)), g = UnitChannel(GetGValue(colour)),
                b = UnitChannel(GetBValue(colour));
    const float maximum = std::max(r, std::max(g, b));
    const float minimum = std::min(r, std::min(g, b));
    const float delta = maximum - minimum;
    float hue, saturation;
    if (maximum == 0) {
        hue = -1;  // black: no hue; the brightness of 0 decides the result
        saturation = 0;
    } else {
        saturation = delta / maximum;
        const float d = delta == 0 ? 1.0f : delta;
        if (r == maximum)
            hue = (g - b) / d;
        else if (g == maximum)
            hue = 2 + (b - r) / d;
        else
            hue = 4 + (r - g) / d;
        hue *= 60;
        if (hue < 0) hue += 360;
    }
    float brightness = maximum;
    hue += shift.hue;
    saturation *= shift.saturation;
    brightness *= shift.brightness;
    // Two separate tests: a tiny negative hue plus 360 can round to exactly 360.
    if (hue < 0) hue += 360;
    if (hue >= 360) hue -= 360;
    return HsbToRgb(hue, saturation, brightness);
}

uint32_t ChannelByte(float value) {
    float scaled = (float)(value * 255.0);
    if (scaled < 0) scaled = 0;
    if (scaled > 255) scaled = 255;
    return (uint32_t)scaled;
}

HGLOBAL ApplyHsbChannels(HGLOBAL source, const int32_t *values) {
    // Values in declaration order: Bri, ChannelsEnable, ChannelsOption, HSBEnable, Hue,
    // InvertColors, Sat. No selection (-1) acts as option 0.
    const int32_t option = std::min(values[2], 6);
    return HsbChannelsKernel(source, values[4], values[6], values[0], values[3] == 1, option, values[1] == 1,
                             values[5] == 1);
}

}  // namespace

COLORREF HsbToRgb(float hue, float saturation, float brightness) {
    const float s = saturation >= 1.0f ? 1.0f : saturation;
    const float v = brightness >= 1.0f ? 1.0f : brightness;
    float r, g, b;
    if (s == 0) {
        r = g = b = v;
    } else {
        const float x = hue / 60;
        const float i = FloorOf(x);
        const float f = x - i;
        const float p = v * (1 - s), q = v * (1 - f * s), t = v * (1 - (1 - f) * s);
        switch ((int32_t)i) {
        case 0: r = v, g = t, b = p; break;
        case 1: r = q, g = v, b = p; break;
        case 2: r = p, g = v, b = t; break;
        case 3: r = p, g = q, b = v; break;
        case 4: r = t, g = p, b = v; break;
        default: r = v, g = p, b = q; break;  // 5, and rounding at the very end of the range
        }
    }
    return ChannelByte(r) | ChannelByte(g) << 8 | ChannelByte(b) << 16;
}

HGLOBAL InvertColors(HGLOBAL image, KernelForm form) {
    return MapEveryPixel(image, form, [](uint32_t colour) { return (colour ^ 0xFFFFFFu) & 0xFFFFFFu; });
}

HGLOBAL SwapChannels(HGLOBAL image, int32_t option, KernelForm form) {
    return MapEveryPixel(image, form, [option](uint32_t colour) {
        const uint32_t r = GetRValue(colour), g = GetGValue(colour), b = GetBValue(colour);
        switch (option) {
        case 1: return RGB(g, r, b);
        case 2: return RGB(r, b, g);
        case 3: return RGB(g, r, r);
        case 4: return RGB(r, g, g);
        case 5: return RGB(b, b, g);
        case 6: return RGB(g, g, b);
        default: return RGB(b, g, r);
        }
    });
}

HGLOBAL AdjustHsb(HGLOBAL image, int32_t hue, int32_t saturation, int32_t brightness, KernelForm form) {
    const HsbShift shift = {(float)hue - 180, ((float)saturation / 200) * 2, ((float)brightness / 200) * 2};
    if (form == KernelForm::Plain)
        return MapEveryPixel(image, form, [&shift](uint32_t colour) { return AdjustHsbPixel(colour, shift); });
    // A frame holds far fewer colours than pixels and a colour always maps alike, so the
    // divisions run once per colour: results kept by colour in a small direct-mapped table.
    enum { MemoBits = 12 };
    struct Memo {
        uint32_t key[1 << MemoBits];  // colour + 1, 0 while empty
        uint32_t result[1 << MemoBits];
    };
    const LockedBlock memoBlock = LockedBlock::Fresh(GlobalAlloc(GHND, sizeof(Memo)));
    auto *memo = memoBlock.as<Memo>();
    if (!memo) return nullptr;
    return MapEveryPixel(image, form, [&shift, memo](uint32_t colour) {
        const uint32_t slot = (colour * 2654435761u) >> (32 - MemoBits);
        if (memo->key[slot] != colour + 1) {
            memo->key[slot] = colour + 1;
            memo->result[slot] = AdjustHsbPixel(colour, shift);
        }
        return memo->result[slot];
    });
}

HGLOBAL HsbChannelsKernel(HGLOBAL source, int32_t hue, int32_t saturation, int32_t brightness, bool hsb,
                          int32_t channelOption, bool channels, bool invert, KernelForm form) {
    HGLOBAL current = DuplicateBlock(source);
    if (!current) return nullptr;
    // Each step replaces the current image; a failing step leaves nothing behind.
    auto step = [&current](HGLOBAL next) {
        GlobalFree(current);
        current = next;
        return next != nullptr;
    };
    if (invert && !step(InvertColors(current, form))) return nullptr;
    if (channels && !step(SwapChannels(current, channelOption, form))) return nullptr;
    if (hsb && !step(AdjustHsb(current, hue, saturation, brightness, form))) return nullptr;
    return current;
}

static const char kChannelsOptions[] = "Red - Blue;Red - Green;Green - Blue;Left 1;Left 2;Right 1;Right 2";

// Settings of "HSB and Channels", in settings-file order.
#define HSB_CHANNELS_PARAMS(PARAM)                                                             \
    PARAM(Style010Bri, ScrollBar(2, "Bri", "Brightness:", 0, 200, 100))                        \
    PARAM(Style010ChannelsEnable, CheckBox(6, "ChannelsEnable", "Enable channels", 0))         \
    PARAM(Style010ChannelsOption, List(5, "ChannelsOption", "Channels:", kChannelsOptions, 0)) \
    PARAM(Style010HSBEnable, CheckBox(3, "HSBEnable", "Enable HSB", 1))                        \
    PARAM(Style010Hue, ScrollBar(0, "Hue", "Hue:", 0, 360, 180))                               \
    PARAM(Style010InvertColors, CheckBox(4, "InvertColors", "Invert colors", 0))               \
    PARAM(Style010Sat, ScrollBar(1, "Sat", "Saturation:", 0, 200, 100))
DECLARE_EFFECT_PARAMS(kHsbChannelsParams, 161, HSB_CHANNELS_PARAMS);

const EffectEntry HsbChannelsEffect = DeclaredEffect("HSB and Channels", 10, kHsbChannelsParams, ApplyHsbChannels);
