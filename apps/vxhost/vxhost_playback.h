/* vxhost_playback.h - what vxhost's window plays: frames shown as a viewer shows them.
 *
 * ComposeRecordedFrames turns the frames a TaskRecorder received into whole 24-bit pictures,
 * one per frame, appended to *pictures (they belong to the caller: GlobalFree each). The first
 * frame is shown whole; every later frame is drawn over the picture before it, its pixels of
 * the frame's transparent index (supercompression's "unchanged") left as they were. A frame
 * of another size than the first is shown whole. 0 when the task has no frames or memory runs
 * out; nothing is left allocated then.
 *
 * A Playback steps through count frames with their delays (hundredths of a second, as the
 * frames carry them). FrameDelayMs is what one frame is shown for: delays of 0 and 1 show for
 * 100 ms, as players of GIF files do. AdvancePlayback moves to the next frame when the frame
 * shown has been up for its delay at time nowMs (milliseconds of any running clock) and says
 * whether the frame changed; at the last frame it starts again from the first when `loop` is
 * set, else it stops playing there. StepPlayback shows the next frame at once (after the last,
 * the first) and pauses. StartPlayback plays from nowMs, from the first frame when the last
 * one is showing and looping is off.
 */
#ifndef VORTICA_VXHOST_PLAYBACK_H
#define VORTICA_VXHOST_PLAYBACK_H

#include <stdint.h>

#include <vector>

#include "apps/common/task_recorder.h"
#include "platform/platform.h"

int32_t ComposeRecordedFrames(const TaskRecorder *recorder, std::vector<HGLOBAL> *pictures);

typedef struct Playback {
    std::vector<uint32_t> delays;  /* one per frame, hundredths of a second */
    int32_t current = 0;
    bool playing = false;
    bool loop = true;
    uint32_t shownSinceMs = 0;     /* when the current frame came up */
} Playback;

uint32_t FrameDelayMs(uint32_t hundredths);
bool AdvancePlayback(Playback *playback, uint32_t nowMs);
void StepPlayback(Playback *playback, uint32_t nowMs);
void StartPlayback(Playback *playback, uint32_t nowMs);

#endif /* VORTICA_VXHOST_PLAYBACK_H */
