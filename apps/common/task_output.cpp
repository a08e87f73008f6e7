// The task a build handed to one of our hosts, written to a file.
#include "apps/common/task_output.h"

#include <algorithm>

#include "image/dib.h"

std::string OutputKindProblem(AnimationFileKind kind, const std::string &path) {
    switch (kind) {
    case FileKindGif: return GifSupported() ? "" : "this build writes no .gif files; use .anm";
    case FileKindPng: return PngSupported() ? "" : "this build writes no .png files; use .anm";
    case FileKindAnm: return "";
    default: return "the output must end in .gif, .png or .anm: " + path;
    }
}

uint8_t HostFlagsForOutput(AnimationFileKind kind) {
    return HostAllowsSupercompression | (kind == FileKindGif ? 0 : HostAllowsTrueColour);
}

bool RecordedTaskOutput(const TaskRecorder *recorder, AnimationFileKind kind, int32_t loopCount, OutputAnimation *out) {
    if (!TaskRecorderComplete(recorder)) return false;
    out->width = recorder->width;
    out->height = recorder->height;
    out->loopCount = loopCount;
    bool paletted = true;
    for (const RecordedFrame &frame : recorder->frames) {
        const bool first = out->frames.empty();
        out->frames.push_back({frame.image, frame.chunkValue32, first && kind != FileKindAnm ? -1 : frame.transparentIndex});
        const void *p = GlobalLock(frame.image);
        paletted = paletted && p && DibHeader(p)->biBitCount <= 8;
        GlobalUnlock(frame.image);
    }
    if (paletted) {
        out->palette = recorder->palette;
        out->paletteCount = 1 << std::min<uint32_t>(recorder->bits ? recorder->bits : 8, 8);
    }
    out->hasComment = recorder->hasComment != 0;
    out->comment = recorder->comment;
    return true;
}

bool WriteRecordedTask(const TaskRecorder *recorder, const std::string &path, int32_t loopCount, std::string *error) {
    OutputAnimation out;
    if (!RecordedTaskOutput(recorder, AnimationFileKindOf(path), loopCount, &out)) {
        *error = "the build did not complete";
        return false;
    }
    std::string reason;
    if (!WriteAnimationFile(path, out, &reason)) {
        *error = "cannot be written: " + reason;
        return false;
    }
    return true;
}
