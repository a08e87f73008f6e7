// Shared by the fuzz targets of the file readers: what the command line does with an
// animation a reader accepted, beyond loading it.
#ifndef VORTICA_FUZZ_FILE_READER_SUPPORT_H
#define VORTICA_FUZZ_FILE_READER_SUPPORT_H

#include "formats/animation_frames.h"
#include "fuzz/fuzz_support.h"

// The frames as stored (convert's path) and the frames composed onto a background colour
// (apply's path), which must be a valid animation again; nothing stays allocated.
inline void ExerciseReadAnimation(HGLOBAL animation) {
    if (TooLargeToLoad(animation)) return;
    FrameList stored{nullptr, 0};
    FrameListKeepingOpacity(animation, &stored);
    FreeFrameList(&stored);
    if (AnimationHasOpacity(animation)) {
        HGLOBAL composed = ComposeOntoBackground(animation, 0x7F7F7F);
        if (composed) {
            ExerciseAnimation(composed, true);
            GlobalFree(composed);
        }
    }
}

// Whether a reader keeps transparency for this input: half the inputs each way.
inline bool KeepsTransparency(const uint8_t *data, size_t size) { return size > 0 && (data[size - 1] & 1); }

#endif
