// Playing in vxhost's window: the source and the result start together, so that they can be
// compared frame by frame.
#include "apps/vxhost/vxhost_win32.h"

#include <string>

namespace vxhost {

void FreeClip(Clip *clip) {
    for (HGLOBAL picture : clip->pictures) GlobalFree(picture);
    clip->pictures.clear();
    clip->playback = Playback();
}

void StartClip(Clip *clip) {
    clip->playback.loop = win.loop;
    clip->playback.current = 0;
    if (win.playing) StartPlayback(&clip->playback, GetTickCount());
}

void ShowNewResult() {
    FreeClip(&win.resultClip);
    win.resultSaved = false;
    if (!ComposeRecordedFrames(&host.result, &win.resultClip.pictures)) {
        ShowWindowStatus("Out of memory for showing the result");
    } else {
        for (const RecordedFrame &frame : host.result.frames) win.resultClip.playback.delays.push_back(frame.chunkValue32);
        StartClip(&win.resultClip);
        // Source and result start together, so that they can be compared frame by frame.
        StartClip(&win.sourceClip);
        ShowCounter(win.sourceCounter, win.sourceClip);
    }
    ShowCounter(win.resultCounter, win.resultClip);
    ShowPlayState();
    RebuildFileMenu();
    InvalidatePanes();
}

void PlayTick() {
    GiveUpWhenTimeIsOut();
    const DWORD now = GetTickCount();
    RECT source, result;
    PaneRects(host.window, &source, &result);
    if (AdvancePlayback(&win.sourceClip.playback, now)) {
        InvalidateRect(host.window, &source, FALSE);
        ShowCounter(win.sourceCounter, win.sourceClip);
    }
    if (AdvancePlayback(&win.resultClip.playback, now)) {
        InvalidateRect(host.window, &result, FALSE);
        ShowCounter(win.resultCounter, win.resultClip);
    }
    // What there is to play has stopped at its last frame: the button offers to play again.
    const bool anything = !win.sourceClip.pictures.empty() || !win.resultClip.pictures.empty();
    if (win.playing && anything && !win.sourceClip.playback.playing && !win.resultClip.playback.playing) {
        win.playing = false;
        ShowPlayState();
    }
}

void PlayOrPause() {
    win.playing = !win.playing;
    const DWORD now = GetTickCount();
    for (Clip *clip : {&win.sourceClip, &win.resultClip}) {
        if (win.playing)
            StartPlayback(&clip->playback, now);
        else
            clip->playback.playing = false;
    }
    ShowPlayState();
}

void StepBoth() {
    win.playing = false;
    const DWORD now = GetTickCount();
    for (Clip *clip : {&win.sourceClip, &win.resultClip}) StepPlayback(&clip->playback, now);
    ShowCounter(win.sourceCounter, win.sourceClip);
    ShowCounter(win.resultCounter, win.resultClip);
    ShowPlayState();
    InvalidatePanes();
}

}  // namespace vxhost
