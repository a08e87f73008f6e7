/* anm_file.h - the .anm object file: an AnimationObject (host/animation.h) stored byte for
 * byte, as our hosts hand it to the plug-in (anm_file.cpp).
 *
 * ReadAnmFile returns a new block (the caller frees it) holding the file; it must pass
 * IsValidAnimation and the reading limits (animation_file.h; a file above MaxAnimationBytes
 * is refused before it is read), else the reason: "too short", "cannot be read", "not a
 * valid animation object", a limit's message, "out of memory" or the system's. info gets the
 * loop count of header field 32 and the comment record that may follow the object (below);
 * a record the file cuts short gives the part of its text that is there and a warning.
 *
 * WriteAnmFile writes the frames laid out by CreateAnimationObject (palette as global palette,
 * delay in chunkValue32, transparent index + 1 in chunkValue36), or `animation` as it is (up
 * to its end chunk); the loop count goes into header field 32, which the plug-in does not
 * read. The host's object has no place for a comment: a comment follows the end chunk as a
 * record of our own, "cMNA", the text's length (32 bits) and the text.
 *
 * An AnmFileWriter writes the same file frame by frame, for hosts that write frames as a
 * build hands them over and never hold them all. OpenAnmFile opens a temporary file beside
 * path (false with the reason in *error). BeginAnmFile writes the header for frameCount
 * frames: palette, width, height and loop count from layout (its frames are not read;
 * firstImage gives a width or height left at 0). AddAnmFrame appends one frame (its image is
 * only read). FinishAnmFile with commit renames the file over path when every counted frame
 * came (false with the reason in *error otherwise: the system's, such as "File too large",
 * when a write failed); without commit it removes the file. Call it once for every file
 * opened; the writer owns the temporary file until then.
 */
#ifndef VORTICA_ANM_FILE_H
#define VORTICA_ANM_FILE_H

#include <stdio.h>

#include <string>

#include "apps/common/safe_output.h"
#include "formats/animation_file.h"
#include "formats/animation_writer.h"

HGLOBAL ReadAnmFile(const std::string &path, std::string *error);
HGLOBAL ReadAnmFile(const std::string &path, AnimationFileInfo *info, std::string *error);
bool WriteAnmFile(const std::string &path, const OutputAnimation &animation, std::string *error);

typedef struct AnmFileWriter {
    SafeOutput output;
    FILE *file = nullptr;
    AnimationStream stream;
    std::string failure; /* the system's reason for the first write that failed; else empty */
    std::string comment; /* written after the end chunk when not empty (BeginAnmFile sets it) */
} AnmFileWriter;

bool OpenAnmFile(AnmFileWriter *writer, const std::string &path, std::string *error);
bool BeginAnmFile(AnmFileWriter *writer, const OutputAnimation &layout, int32_t frameCount, HGLOBAL firstImage);
bool AddAnmFrame(AnmFileWriter *writer, const OutputFrame &frame);
bool FinishAnmFile(AnmFileWriter *writer, bool commit, std::string *error);

#endif /* VORTICA_ANM_FILE_H */
