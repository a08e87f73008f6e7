/* task_output.h - what our hosts do with the task a build handed them.
 *
 * OutputKindProblem says why a host cannot write an output of that kind (not .gif, .png or
 * .anm, or this build has no library for it; path names it in the message), or "" when it
 * can. HostFlagsForOutput gives the HostFlags a host offers for that kind: supercompression
 * always, true colour unless the output is a GIF, which cannot hold it.
 * RecordedTaskOutput lays the frames a TaskRecorder received (palette, delays, transparent
 * indexes, comment) out for WriteAnimationFile, with the source's loop count. The host shows
 * the first frame whole, its key-index pixels in the key colour: files other than .anm show it
 * so by giving it no transparent index. The frames stay the recorder's; false when the task
 * is not complete.
 * WriteRecordedTask does that and writes the file at path; false with a one-line reason in
 * *error when the task is not complete or the file cannot be written (nothing is left behind
 * then).
 * A StreamedAnmOutput writes an .anm output while the build hands its frames over, so that the
 * host never holds them: StartStreamedAnm opens the file (false with a one-line reason in
 * *error when it cannot) and makes the output the recorder's frame sink; the header follows
 * at the first frame, laid out as WriteRecordedTask lays it out (the task's palette when the
 * frames are paletted, as the first frame tells), and each frame is appended as it comes.
 * A write that fails refuses the frame (the build stops) and sets failed. After the build,
 * FinishStreamedAnm (once for every output started) releases the recorder's frame sink and
 * renames the file over path when the task is complete, else removes it and says why in
 * *error, as WriteRecordedTask would: "cannot be written: " and the system's reason when a
 * write failed, else "the build did not complete". The file's comment is the task's joined
 * with sourceComment.
 * JoinedComment is the plug-in's comment, then a blank line and the source's comment (either
 * alone when the other is empty): how our hosts keep the source's comment.
 */
#ifndef VORTICA_TASK_OUTPUT_H
#define VORTICA_TASK_OUTPUT_H

#include <stdint.h>

#include <string>

#include "formats/image_files.h"
#include "apps/common/task_recorder.h"

std::string OutputKindProblem(AnimationFileKind kind, const std::string &path);

uint8_t HostFlagsForOutput(AnimationFileKind kind);

bool RecordedTaskOutput(const TaskRecorder *recorder, AnimationFileKind kind, int32_t loopCount, OutputAnimation *out);

bool WriteRecordedTask(const TaskRecorder *recorder, const std::string &path, int32_t loopCount, std::string *error);

typedef struct StreamedAnmOutput {
    int32_t loopCount;
    AnmFileWriter writer;
    bool begun;  /* the header is written */
    bool failed; /* a write of the file failed: the build was stopped by its output */
    std::string sourceComment; /* written after the task's comment (JoinedComment) */
} StreamedAnmOutput;

bool StartStreamedAnm(StreamedAnmOutput *output, TaskRecorder *recorder, const std::string &path, int32_t loopCount,
                      std::string *error);
bool FinishStreamedAnm(StreamedAnmOutput *output, TaskRecorder *recorder, std::string *error);

std::string JoinedComment(const std::string &taskComment, const std::string &sourceComment);

#endif /* VORTICA_TASK_OUTPUT_H */
