/* task_output.h - what our hosts do with the task a build handed them.
 *
 * OutputKindProblem says why a host cannot write the named output (its extension is not
 * .gif, .png or .anm, or this build has no library for it), or "" when it can.
 * HostFlagsForOutput gives the HostFlags a host offers for that output: supercompression
 * always, true colour unless the output is a .gif, which cannot hold it.
 * WriteRecordedTask writes the frames a TaskRecorder received (palette, delays, transparent
 * indexes, comment) to the output through WriteAnimationFile; it reads the recorder and
 * changes nothing in it. False with a one-line reason in *error when the task is not complete
 * or the file cannot be written (nothing is left behind then).
 */
#ifndef VORTICA_TASK_OUTPUT_H
#define VORTICA_TASK_OUTPUT_H

#include <stdint.h>

#include <string>

#include "apps/common/task_recorder.h"

std::string OutputKindProblem(const std::string &path);

uint8_t HostFlagsForOutput(const std::string &path);

bool WriteRecordedTask(const TaskRecorder *recorder, const std::string &path, std::string *error);

#endif /* VORTICA_TASK_OUTPUT_H */
