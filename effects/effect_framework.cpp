// The engine side of the preview and build procedures: hosts hand in the parameter values,
// the framework runs the kernel over the preview frame or every frame of the build.
#include "effects/effect_framework.h"

#include <stdlib.h>

#include "host/animation.h"
#include "platform/workers.h"
#include "settings/settings.h"

int32_t ParseScrollTemplate(const char *text, int32_t *minimum, int32_t *maximum, int32_t *defaultValue) {
    if (!text) return 0;
    int32_t numbers[3];
    const char *p = text;
    for (int i = 0; i < 3; i++) {
        if (i > 0) {
            if (*p != ',') return 0;
            p++;
        }
        char *end;
        long long value = strtoll(p, &end, 10);
        if (end == p || value < INT32_MIN || value > INT32_MAX) return 0;
        numbers[i] = (int32_t)value;
        p = end;
    }
    *minimum = numbers[0];
    *maximum = numbers[1];
    *defaultValue = numbers[2];
    return 1;
}

void ScrollTemplateRange(const EffectParam *param, int32_t *minimum, int32_t *maximum) {
    int32_t defaultValue;
    if (!ParseScrollTemplate(param->templateText, minimum, maximum, &defaultValue)) {
        *minimum = 0;
        *maximum = 100;
    }
}

int32_t CountListItems(const char *text) {
    if (!text) return 0;
    int32_t count = 0;
    while (*text) {
        size_t length = 0;
        while (text[length] && text[length] != ';') length++;
        count += (int32_t)((length + ListItemMaximum - 1) / ListItemMaximum);
        text += length;
        while (*text == ';') text++;
    }
    return count;
}

int32_t EffectParamValue(const EffectParam *param, uint32_t variable) {
    int32_t stored = (int32_t)variable;
    switch (param->kind) {
    case ParamScrollBar: {
        int32_t minimum, maximum;
        ScrollTemplateRange(param, &minimum, &maximum);
        return stored < minimum ? minimum : stored > maximum ? maximum : stored;
    }
    case ParamCheckBox:
        return variable == 1 ? 1 : 0;
    case ParamList:
        return stored >= 0 && stored < CountListItems(param->templateText) ? stored : -1;
    }
    return 0;
}

int32_t EffectParamValues(const EffectEntry *entry, int32_t *values) {
    int32_t count = entry->paramCount < MaxEffectParams ? entry->paramCount : MaxEffectParams;
    for (int32_t i = 0; i < count; i++) {
        const EffectParam *param = &entry->params[i];
        values[i] = EffectParamValue(param, param->variable ? *param->variable : 0);
    }
    return count;
}

// The kernel's new image, or null when there is none (no kernel, no image, or it failed).
static HGLOBAL RunKernel(const EffectEntry *entry, HGLOBAL image, const int32_t *values) {
    return entry->apply && image ? entry->apply(image, values) : nullptr;
}

int32_t EffectPreview(const EffectEntry *entry, PreviewRequest *request, const int32_t *values) {
    request->image = LoadPreviewFrame();
    HGLOBAL filtered = RunKernel(entry, request->image, values);
    if (filtered) {
        GlobalFree(request->image);
        request->image = filtered;
    }
    return 1;
}

void ReportProgress(const BuildRequest *request, int64_t step, int64_t total) {
    if (request->host && request->host->HostCallback)
        request->host->HostCallback(nullptr, Progress, step, (void *)(intptr_t)total);
}

// The standard build; frames side by side, or one after another on the calling thread.
static Result StandardBuild(const EffectEntry *entry, BuildRequest *request, const int32_t *values, bool inOrder) {
    FrameList *frames = request->frames;
    LoadFrameList(frames);  // a partial list is still filtered and built
    const auto filter = [&](int32_t i, int32_t) {
        FrameRecord record;
        if (!ReadFrameRecord(frames, i, &record)) return 1;
        HGLOBAL unfiltered = record.image;
        record.image = RunKernel(entry, unfiltered, values);
        // The old image goes only once the list holds the new one.
        if (record.image && WriteFrameRecord(frames, i, &record))
            GlobalFree(unfiltered);
        else if (record.image)
            GlobalFree(record.image);
        return 1;
    };
    // Each frame has its own record and images, so frames can go through the kernel side by
    // side; progress still comes in frame order from the calling thread.
    const auto progress = [&](int32_t i, int32_t) { ReportProgress(request, i, frames->count); };
    if (inOrder)
        RunItemsInOrder(frames->count, filter, progress);
    else
        RunItems(frames->count, filter, progress);
    return Result::Ok;
}

Result EffectStandardBuild(const EffectEntry *entry, BuildRequest *request, const int32_t *values) {
    return StandardBuild(entry, request, values, false);
}

Result EffectStandardBuildInOrder(const EffectEntry *entry, BuildRequest *request, const int32_t *values) {
    return StandardBuild(entry, request, values, true);
}

Result EffectBuild(const EffectEntry *entry, BuildRequest *request, const int32_t *values) {
    if (entry->build) return entry->build(entry, request, values);
    return EffectStandardBuild(entry, request, values);
}

COLORREF EffectBackgroundColor(void) {
    if (LocalBackgroundUse) return LocalBackgroundColor;
    COLORREF colour;
    if (SourceAnimation && AnimationBackgroundColour(SourceAnimation, &colour)) return colour;
    return 0x7F7F7F;
}
