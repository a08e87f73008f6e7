// The task a build handed to one of our hosts, written to a file.
#include "apps/common/task_output.h"

#include <algorithm>

#include "image/dib.h"

// Turns a recorded build task into an output file by one of two routes. WriteRecordedTask takes a
// completed recorder, gathers its frames into one OutputAnimation and writes that in one go. The
// .anm route hooks a sink into the recorder with StartStreamedAnm, writes each frame as it
// arrives, and has FinishStreamedAnm unhook the sink and close the file. The StreamedAnmOutput
// must stay at the same address between those two calls, because the recorder keeps a pointer to
// it. Both routes take size, palette and task comment from TaskLayout.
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

namespace {

// An image that cannot be locked counts as not paletted.
bool IsPaletted(HGLOBAL image) {
    const void *p = GlobalLock(image);
    const bool paletted = p && DibHeader(p)->biBitCount <= 8;
    if (p) GlobalUnlock(image);
    return paletted;
}

// What every output of the task holds beside its frames.
void TaskLayout(const TaskRecorder *recorder, bool paletted, int32_t loopCount, OutputAnimation *out) {
    out->width = recorder->width;
    out->height = recorder->height;
    out->loopCount = loopCount;
    if (paletted) {
        out->palette = recorder->palette;
        // Bits of 4 give 16 entries; 0 is taken as 8, and anything above 8 is capped there, giving
        // 256.
        out->paletteCount = 1 << std::min<uint32_t>(recorder->bits ? recorder->bits : 8, 8);
    }
    out->hasComment = recorder->hasComment != 0;
    out->comment = recorder->comment;
}

int32_t TakeStreamedFrame(void *context, const TaskRecorder *recorder, const RecordedFrame *frame) {
    auto *output = static_cast<StreamedAnmOutput *>(context);
    // The file's layout waits for the first frame, since that image decides whether a palette is
    // written.
    if (!output->begun) {
        OutputAnimation layout;
        TaskLayout(recorder, IsPaletted(frame->image), output->loopCount, &layout);
        if (!BeginAnmFile(&output->writer, layout, (int32_t)recorder->declaredFrames, frame->image)) {
            output->failed = true;
            return 0;
        }
        output->begun = true;
    }
    if (AddAnmFrame(&output->writer, OutputFrame{frame->image, frame->chunkValue32, frame->transparentIndex})) return 1;
    // Remembered so that FinishStreamedAnm can tell a failed write from a build that stopped
    // early.
    output->failed = true;
    return 0;
}

}  // namespace

bool RecordedTaskOutput(const TaskRecorder *recorder, AnimationFileKind kind, int32_t loopCount, OutputAnimation *out) {
    if (!TaskRecorderComplete(recorder)) return false;
    bool paletted = true;
    for (const RecordedFrame &frame : recorder->frames) {
        const bool first = out->frames.empty();
        // Outside .anm the first frame loses its transparent index (-1). "First" is judged by
        // out->frames, so out must come in empty.
        out->frames.push_back({frame.image, frame.chunkValue32, first && kind != FileKindAnm ? -1 : frame.transparentIndex});
        // A single frame above 8 bits drops the palette for the whole output.
        paletted = paletted && IsPaletted(frame.image);
    }
    TaskLayout(recorder, paletted, loopCount, out);
    return true;
}

bool StartStreamedAnm(StreamedAnmOutput *output, TaskRecorder *recorder, const std::string &path, int32_t loopCount,
                      std::string *error) {
    output->loopCount = loopCount;
    output->begun = false;
    output->failed = false;
    output->sourceComment.clear();
    if (!OpenAnmFile(&output->writer, path, error)) {
        *error = "cannot be written: " + *error;
        return false;
    }
    // Hooked only once the file is open, so a failed start leaves the recorder's sink as it was.
    recorder->frameSink = TaskFrameSink{output, TakeStreamedFrame};
    return true;
}

bool FinishStreamedAnm(StreamedAnmOutput *output, TaskRecorder *recorder, std::string *error) {
    recorder->frameSink = TaskFrameSink{nullptr, nullptr};
    const bool complete = TaskRecorderComplete(recorder);
    // Joined only now, so a sourceComment set after the start still counts; it must precede
    // FinishAnmFile.
    output->writer.comment = JoinedComment(recorder->hasComment ? recorder->comment : "", output->sourceComment);
    std::string reason;
    if (FinishAnmFile(&output->writer, complete, &reason)) return true;
    if (output->failed)
        *error = "cannot be written: " + (output->writer.failure.empty() ? std::string("a write failed") : output->writer.failure);
    else
        *error = complete ? "cannot be written: " + reason : "the build did not complete";
    return false;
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

std::string JoinedComment(const std::string &taskComment, const std::string &sourceComment) {
    // With one part empty, the sum is just the other, without stray blank lines.
    if (taskComment.empty() || sourceComment.empty()) return taskComment + sourceComment;
    return taskComment + "\r\n\r\n" + sourceComment;
}
