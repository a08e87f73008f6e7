// Stand-ins for the effect framework until it lands on this branch: just enough for the
// kernels' tests. Remove when merging the framework.
#include "effects/effect_framework.h"

#include "host/animation.h"
#include "image/dib.h"

COLORREF TestBackgroundColour = 0x7F7F7F;

COLORREF EffectBackgroundColor(void) { return TestBackgroundColour; }

void ReportProgress(const BuildRequest *request, int64_t step, int64_t total) {
    if (request->host && request->host->HostCallback)
        request->host->HostCallback(nullptr, Progress, step, (void *)(intptr_t)total);
}

int32_t EffectStandardBuild(const EffectEntry *entry, BuildRequest *request, const int32_t *values) {
    LoadFrameList(request->frames);
    for (int32_t i = 0; i < request->frames->count; ++i) {
        FrameRecord record;
        if (ReadFrameRecord(request->frames, i, &record) && entry->apply) {
            HGLOBAL filtered = entry->apply(record.image, values);
            if (filtered) {
                GlobalFree(record.image);
                record.image = filtered;
                WriteFrameRecord(request->frames, i, &record);
            }
        }
        ReportProgress(request, i, request->frames->count);
    }
    return 1;
}
