/* frames_zip.h - the .png frames of a build in one .zip file, for a page that can hand the
 * user one download, not one per frame.
 *
 * WriteFramesZip writes the recorder's frames as `vortica apply` writes .png frames beside
 * zipPath with its extension .png (NAME_000.png, NAME_001.png, ...; NAME is the zip file's
 * own name without .zip), then stores those files, under those names, in a .zip at zipPath
 * (zlib's minizip). The loose .png files are removed again. false with a one-line reason in
 * *error when the task is not complete or a file cannot be written; nothing is left behind
 * then.
 */
#ifndef VORTICA_FRAMES_ZIP_H
#define VORTICA_FRAMES_ZIP_H

#include <stdint.h>

#include <string>

#include "apps/common/task_recorder.h"

bool WriteFramesZip(const TaskRecorder *recorder, const std::string &zipPath, int32_t loopCount, std::string *error);

#endif /* VORTICA_FRAMES_ZIP_H */
