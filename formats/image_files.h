/* image_files.h - the animation files of our hosts, GIF, PNG and .anm, by name: which reader
 * or writer a file goes to. It includes the headers of every format, so that one include
 * gives them all:
 *   animation_file.h    the file kinds, reading limits, loop counts, AnimationFileInfo and
 *                       OutputAnimation, shared by every reader and writer
 *   gif_file.h          GIF reading and writing
 *   png_file.h          PNG frames and sequences
 *   anm_file.h          the .anm object file, also written frame by frame
 *   animation_frames.h  the frames of a read animation with their opacity, or composed
 *
 * ReadAnimationFile takes the kind from the file's first bytes (a file that starts like none
 * of them is "not a GIF, PNG or .anm file"); a name with the pattern NAME_000.png or
 * NAME_%03d.png reads the numbered PNG sequence instead. It returns a new AnimationObject
 * (the caller frees it) or null with the reason in *error: the system's for a file that does
 * not exist, is a folder or cannot be opened, else the reader's. WriteAnimationFile takes the
 * kind from the name's extension ("not a .gif, .png or .anm file" for another) and gives the
 * writer's result.
 */
#ifndef VORTICA_IMAGE_FILES_H
#define VORTICA_IMAGE_FILES_H

#include <string>

#include "formats/animation_file.h"
#include "formats/animation_frames.h"
#include "formats/anm_file.h"
#include "formats/gif_file.h"
#include "formats/png_file.h"

HGLOBAL ReadAnimationFile(const std::string &path, AnimationFileInfo *info, std::string *error);
bool WriteAnimationFile(const std::string &path, const OutputAnimation &animation, std::string *error);

/* The kind of the file's first bytes (FileKindUnknown for none, or when it cannot be read). */
AnimationFileKind AnimationFileKindOfContents(const std::string &path);

#endif /* VORTICA_IMAGE_FILES_H */
