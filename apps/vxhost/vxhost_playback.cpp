// Frames as vxhost's window plays them.
#include "apps/vxhost/vxhost_playback.h"

#include "host/animation.h"
#include "image/dib.h"

namespace {

// Draws the frame's pixels other than its transparent index over the picture, as 24-bit
// colours; both are the same size.
bool DrawOver(HGLOBAL picture, HGLOBAL frame, int32_t transparentIndex) {
    // The 24-bit copy supplies the colours, while the frame itself is still needed for its
    // indexes, which the copy no longer has.
    HGLOBAL colours = ToTrueColour(frame);
    if (!colours) return false;
    void *target = GlobalLock(picture);
    const void *indexes = GlobalLock(frame);
    const void *source = GlobalLock(colours);
    const bool locked = target && indexes && source;
    if (locked) {
        const int32_t width = DibHeader(target)->biWidth, height = DibHeader(target)->biHeight;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                if (GetDibPixel(indexes, x, y) != transparentIndex)
                    SetDibPixel(target, x, y, (uint32_t)GetDibPixel(source, x, y));
    }
    // Unlocks just what was locked; the copy is freed whether or not the drawing took place.
    if (source) GlobalUnlock(colours);
    if (indexes) GlobalUnlock(frame);
    if (target) GlobalUnlock(picture);
    GlobalFree(colours);
    return locked;
}

bool SizeOf(HGLOBAL image, int32_t *width, int32_t *height) {
    const void *dib = GlobalLock(image);
    if (!dib) return false;
    *width = DibHeader(dib)->biWidth;
    *height = DibHeader(dib)->biHeight;
    GlobalUnlock(image);
    return true;
}

}  // namespace

int32_t ComposeRecordedFrames(const TaskRecorder *recorder, std::vector<HGLOBAL> *pictures) {
    // Collected apart from *pictures, so a failure can free them all and leave the caller's list
    // as it was.
    std::vector<HGLOBAL> made;
    int32_t firstWidth = 0, firstHeight = 0;
    bool ok = !recorder->frames.empty();
    for (size_t i = 0; ok && i < recorder->frames.size(); ++i) {
        const RecordedFrame &frame = recorder->frames[i];
        int32_t width = 0, height = 0;
        ok = frame.image && SizeOf(frame.image, &width, &height);
        if (!ok) break;
        if (i == 0) {
            firstWidth = width;
            firstHeight = height;
        }
        HGLOBAL picture = nullptr;
        if (i == 0 || frame.transparentIndex < 0 || width != firstWidth || height != firstHeight) {
            picture = ToTrueColour(frame.image);
        } else {
            // Drawn on a duplicate, because the picture before it is a result of its own and must
            // not change.
            picture = DuplicateBlock(made.back());
            if (picture && !DrawOver(picture, frame.image, frame.transparentIndex)) {
                GlobalFree(picture);
                picture = nullptr;
            }
        }
        ok = picture != nullptr;
        if (ok) made.push_back(picture);
    }
    if (!ok) {
        for (HGLOBAL picture : made) GlobalFree(picture);
        return 0;
    }
    pictures->insert(pictures->end(), made.begin(), made.end());
    return 1;
}

// A delay of 2 shows for 20 ms, while 0 and 1 both show for 100.
uint32_t FrameDelayMs(uint32_t hundredths) { return hundredths <= 1 ? 100 : hundredths * 10; }

bool AdvancePlayback(Playback *playback, uint32_t nowMs) {
    const int32_t count = (int32_t)playback->delays.size();
    if (!playback->playing || count == 0) return false;
    // The unsigned difference survives the clock's wrap to zero: shown at 0xFFFFFFF0 and now 0x54
    // is 100 ms.
    if (nowMs - playback->shownSinceMs < FrameDelayMs(playback->delays[playback->current])) return false;
    // Stopping returns false, since the picture stays the same; a caller learns of it from
    // playing, as PlayTick does.
    if (playback->current + 1 >= count && !playback->loop) {
        playback->playing = false;
        return false;
    }
    playback->current = (playback->current + 1) % count;
    // Counted from now rather than from when the frame was due, so a late tick delays the frames
    // after it but skips none.
    playback->shownSinceMs = nowMs;
    return true;
}

void StepPlayback(Playback *playback, uint32_t nowMs) {
    playback->playing = false;
    if (playback->delays.empty()) return;
    // Wraps whatever loop says: with 3 frames, 2 is followed by 0.
    playback->current = (playback->current + 1) % (int32_t)playback->delays.size();
    playback->shownSinceMs = nowMs;
}

void StartPlayback(Playback *playback, uint32_t nowMs) {
    if (playback->delays.empty()) return;
    // Without this a clip stopped at its end would stop again as soon as that frame's delay had
    // passed.
    if (!playback->loop && playback->current + 1 >= (int32_t)playback->delays.size()) playback->current = 0;
    playback->playing = true;
    playback->shownSinceMs = nowMs;
}
