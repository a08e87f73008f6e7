/* hsb_channels.h - "HSB and Channels": inversion, a channel swap or copy, and a hue,
 * saturation and brightness adjustment, always in that order, each behind its own flag.
 *
 * HsbChannelsKernel(source, hue 0..360, saturation 0..200, brightness 0..200, hsb flag,
 *   channel option, channels flag, invert flag): a new image the caller owns, or null after
 *   freeing every image it made. The source is neither changed nor freed. With all flags
 *   clear the result is an unchanged copy.
 * InvertColors, SwapChannels, AdjustHsb: each a new image shaped after the given one (size,
 *   depth, colour table), or null; the given image is left as it was. SwapChannels treats
 *   any option outside 1..6 as option 0.
 * HsbToRgb(hue in degrees, saturation, brightness; 1.0 is full): a COLORREF.
 *
 * form: KernelForm::Plain walks the pixels through GetDibPixel/SetDibPixel; the fast
 * form walks 24-bit rows directly and gives the same bytes.
 */
#ifndef VORTICA_HSB_CHANNELS_H
#define VORTICA_HSB_CHANNELS_H

#include <stdint.h>

#include "effects/kernel_support.h"

HGLOBAL HsbChannelsKernel(HGLOBAL source, int32_t hue, int32_t saturation, int32_t brightness, bool hsb,
                          int32_t channelOption, bool channels, bool invert, KernelForm form = KernelForm::Fast);
HGLOBAL InvertColors(HGLOBAL image, KernelForm form = KernelForm::Fast);
HGLOBAL SwapChannels(HGLOBAL image, int32_t option, KernelForm form = KernelForm::Fast);
HGLOBAL AdjustHsb(HGLOBAL image, int32_t hue, int32_t saturation, int32_t brightness,
                  KernelForm form = KernelForm::Fast);
COLORREF HsbToRgb(float hue, float saturation, float brightness);

#endif /* VORTICA_HSB_CHANNELS_H */
