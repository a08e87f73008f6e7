/* gif_file.h - GIF files, read and written through giflib (gif_read.cpp, gif_write.cpp).
 *
 * ReadGifFile returns a new AnimationObject (the caller frees it) with every frame composed
 * onto the logical screen (disposal, transparency, interlace); the global colour table in the
 * header (flag 4), the background colour (flag 16) when the table holds the background index,
 * each frame's delay in hundredths of a second in chunkValue32, the loop count in info and in
 * header field 32 (SetAnimationLoopCount). Pixels that no frame has covered, or that a
 * disposal cleared, are transparent: they hold the background colour (black without one).
 * Frames are 24-bit with transparent pixels composed onto the background, unless
 * info->keepTransparency asks for them as they are: then a frame with a transparent pixel is
 * 32-bit with its opacity (0 or 255) in the top byte of each pixel. A frame that is not 32-bit
 * and shows at most 256 colours is 8-bit instead: a colour table of those colours in order of
 * first appearance from the top-left pixel, row by row (the unused entries zero), and the same
 * 24-bit pixels once loaded (LoadFrameList, ToTrueColour). info->transparentIndexes lists each
 * frame's transparent index as stored. A file that ends or breaks after one or more complete
 * frames gives those frames and a warning in info->warning; with no complete frame it is
 * refused with giflib's reason (or "the file holds no image"). Beyond the reading limits
 * (animation_file.h) it is refused before the frames are allocated; "out of memory" when
 * memory runs out.
 *
 * WriteGifFile writes a GIF89a (through a temporary file, as every writer: animation_file.h).
 * With a shared palette, the palette is the global colour table and frames of 8 bits or fewer
 * are written on it; without one, the global table holds the colours the frames show, in order
 * of first appearance, frame after frame for as long as they fit in one table. A frame whose
 * changes need colours the global table lacks gets a local table (the smaller of the two where
 * both serve). A true-colour frame may show any number of colours as long as what it changes
 * fits in one table; else the reason is GifTooManyColoursError(). The file shows frame for frame the pictures the frames mean: a frame's
 * transparent pixels show the picture before it (as supercompression relies on), or nothing
 * where the frame is a whole picture (wholePicture, and every 32-bit frame, whose pixels below
 * half opacity show nothing). Each frame is stored as the smallest rectangle that holds what
 * changes (gif_frame_layout.h), with disposal "keep", or "restore to background" where the
 * next picture shows nothing where this one shows something; inside it each unchanged pixel
 * is written in its colour or transparent, whichever compresses better, and the frame takes
 * plain pixels where that is smaller. Delays and the comment (a comment extension) as given,
 * the loop count (no loop extension for LoopOnce). The same input gives the same bytes on
 * every platform.
 *
 * Without giflib (GifSupported false) both refuse with a reason naming .anm.
 */
#ifndef VORTICA_GIF_FILE_H
#define VORTICA_GIF_FILE_H

#include <string>

#include "formats/animation_file.h"

/* Whether this build reads and writes GIF files. */
bool GifSupported();

HGLOBAL ReadGifFile(const std::string &path, AnimationFileInfo *info, std::string *error);
bool WriteGifFile(const std::string &path, const OutputAnimation &animation, std::string *error);

/* The reason WriteGifFile gives when a frame changes more colours than one table holds: a
 * writer of true-colour frames reduces them and writes again. */
const std::string &GifTooManyColoursError();

#endif /* VORTICA_GIF_FILE_H */
