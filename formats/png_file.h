/* png_file.h - PNG files and frame sequences, read and written through libpng (png_io.cpp; the
 * names of numbered frames, png_sequence.cpp).
 *
 * Reading returns a new AnimationObject (the caller frees it): one frame, or every frame of a
 * numbered sequence (all of one size, delay 0; a frame of another size is refused). An
 * animated PNG is refused: this build has no reader for its further frames. Frames are 24-bit
 * with transparent pixels composed onto black, unless info->keepTransparency asks for them as
 * they are: then a frame with a transparent or partly transparent pixel is 32-bit with its
 * opacity (0..255) in the top byte of each pixel and the straight colour below it. Samples
 * are taken as stored: 16-bit samples are scaled to 8 bits and no gamma correction is applied
 * (gAMA, sRGB, cHRM and iCCP are ignored, as by peers that show the stored values). A PLTE
 * chunk (of the first file of a sequence) is the animation's global palette (flag 4), as a
 * GIF's global colour table is. Chunks other than IHDR, PLTE, tRNS and IDAT are skipped
 * unread, whatever length they claim; a file beyond the reading limits (animation_file.h) is
 * refused before its pixels are allocated. Failures give libpng's reason or the system's.
 *
 * WritePngFiles writes one file per frame, the names PngFrameNames gives (one
 * frame is written as the path itself); numbered files of the pattern that this output does
 * not write, left from an earlier output of our hosts (IsOwnPngFile), are removed
 * (StalePngFrames); those of other programs stay. The renames and the removal happen under
 * the folder's lock (LockOutputFolder), so that two programs writing the same sequence at
 * once leave one program's frames. RGB, or RGBA where a frame has a transparent index or
 * opacity; a tEXt "Software" chunk that marks the file as ours, and the comment as a tEXt
 * "Comment" chunk, in every file (zero bytes left out). A PNG holds no delays or loop count. WritePngFile writes exactly one frame
 * to the path. Every write goes through a temporary file (animation_file.h).
 *
 * Without libpng (PngSupported false) each refuses with a reason naming .anm.
 */
#ifndef VORTICA_PNG_FILE_H
#define VORTICA_PNG_FILE_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "formats/animation_file.h"

/* Whether this build reads and writes PNG files. */
bool PngSupported();

HGLOBAL ReadPngFile(const std::string &path, std::string *error);
HGLOBAL ReadPngFile(const std::string &path, AnimationFileInfo *info, std::string *error);
/* The frames of paths, in order (PngSequenceFiles gives them for a pattern). */
HGLOBAL ReadPngSequence(const std::vector<std::string> &paths, AnimationFileInfo *info, std::string *error);

/* A PNG's pixels as red, green, blue, alpha, top row first (for comparisons). */
bool ReadPngPixels(const std::string &path, int32_t *width, int32_t *height, std::vector<uint8_t> *rgba,
                   std::string *error);

bool WritePngFiles(const std::string &path, const OutputAnimation &animation, std::string *error);
bool WritePngFile(const std::string &path, const OutputFrame &frame, std::string *error);

/* The frame files of the sequence that path names (NAME_000.png or NAME_%03d.png): NAME_000,
 * NAME_001, ... for as long as they exist (a pattern without NAME_000 starts at NAME_001, as
 * ffmpeg numbers frames); empty when path names no sequence. PngSequenceFirstFile is the
 * first file such a path looks for, NAME_000.png (empty when path names no sequence). */
std::vector<std::string> PngSequenceFiles(const std::string &path);
std::string PngSequenceFirstFile(const std::string &path);

/* The names WritePngFiles writes for frameCount frames: path itself for one frame, else
 * NAME_000.png, NAME_001.png, ... (path NAME_000.png or NAME_%03d.png names that sequence
 * whatever the count). */
std::vector<std::string> PngFrameNames(const std::string &path, size_t frameCount);

/* The numbered files an earlier output to path could have written and one of frameCount
 * frames does not write again: names of path's pattern, numbered as PngFrameNames numbers
 * them (three digits, more without a leading zero), from frameCount on (from 0 when the one
 * frame is written as path itself). */
std::vector<std::string> StalePngFrames(const std::string &path, size_t frameCount);

/* Whether the PNG file carries the mark that the PNG writer of our hosts gives every file. */
bool IsOwnPngFile(const std::string &path);

#endif /* VORTICA_PNG_FILE_H */
