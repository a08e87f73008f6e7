// The task a build handed to one of our hosts, written to a file.
#include "apps/common/task_output.h"

#include <algorithm>

#include "apps/common/image_files.h"
#include "image/dib.h"

std::string OutputKindProblem(const std::string &path) {
    switch (AnimationFileKindOf(path)) {
    case FileKindGif: return GifSupported() ? "" : "this build writes no .gif files; use .anm";
    case FileKindPng: return PngSupported() ? "" : "this build writes no .png files; use .anm";
    case FileKindAnm: return "";
    default: return "the output must end in .gif, .png or .anm: " + path;
    }
}

uint8_t HostFlagsForOutput(const std::string &path) {
    const bool gif = AnimationFileKindOf(path) == FileKindGif;
    return HostAllowsSupercompression | (gif ? 0 : HostAllowsTrueColour);
}

bool WriteRecordedTask(const TaskRecorder *recorder, const std::string &path, std::string *error) {
    if (!TaskRecorderComplete(recorder)) {
        *error = "the build did not complete";
        return false;
    }
    OutputAnimation out;
    out.width = recorder->width;
    out.height = recorder->height;
    bool paletted = true;
    for (const RecordedFrame &frame : recorder->frames) {
        out.frames.push_back({frame.image, frame.chunkValue32, frame.transparentIndex});
        const void *p = GlobalLock(frame.image);
        paletted = paletted && p && DibHeader(p)->biBitCount <= 8;
        GlobalUnlock(frame.image);
    }
    if (paletted) {
        out.palette = recorder->palette;
        out.paletteCount = 1 << std::min<uint32_t>(recorder->bits ? recorder->bits : 8, 8);
    }
    out.hasComment = recorder->hasComment != 0;
    out.comment = recorder->comment;
    std::string reason;
    if (!WriteAnimationFile(path, out, &reason)) {
        *error = "cannot be written: " + reason;
        return false;
    }
    return true;
}
