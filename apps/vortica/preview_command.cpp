// vortica preview: the first frame filtered, as the preview area of the main window shows it.
#include <algorithm>
#include <string>

#include "apps/vortica/inputs_outputs.h"
#include "effects/effect_framework.h"
#include "effects/effect_table.h"
#include "host/animation.h"
#include "image/resample.h"
#include "settings/settings.h"

namespace vortica {

int Preview(Invocation *call) {
    Input input;
    std::string output;
    if (int result = TakeInputAndOutput(call, "preview wants INPUT OUT.png", true, &input, &output, true)) return result;
    if (int result = PrepareSourceAndOptions(call, &input)) return result;
    if (int result = ComposeSource(input.name)) return result;

    const EffectEntry *effect = EffectAt((int32_t)MainEffect);
    PreviewRequest request{nullptr, nullptr, call->previewWidth, call->previewHeight};
    int32_t values[MaxEffectParams] = {};
    if (effect) {
        EffectParamValues(effect, values);
        EffectPreview(effect, &request, values);
    }
    if (!request.image) return InputError(input.name, "its first frame cannot be read");
    // Scaled down as the painting of the preview does when the frame does not fit.
    const void *p = GlobalLock(request.image);
    const int32_t width = DibHeader(p)->biWidth, height = DibHeader(p)->biHeight;
    GlobalUnlock(request.image);
    if (width > call->previewWidth || height > call->previewHeight) {
        const int32_t px = (100 * call->previewWidth) / width, py = (100 * call->previewHeight) / height;
        const int32_t percent = px < py ? px : py;
        // As ResizeDibPercent scales, but a side that would round to nothing keeps one pixel.
        const int32_t scaledWidth = std::max(1, (int32_t)((double)width * percent / 100.0 + 0.5));
        const int32_t scaledHeight = std::max(1, (int32_t)((double)height * percent / 100.0 + 0.5));
        HGLOBAL scaled = ResizeDib(request.image, scaledWidth, scaledHeight, 1.0);
        if (scaled) {
            GlobalFree(request.image);
            request.image = scaled;
        }
    }
    OutputAnimation out;
    out.frames.push_back({request.image, 0, -1});
    const int result = WriteOutput(*call, output, out, true);
    GlobalFree(request.image);
    return result;
}

}  // namespace vortica
