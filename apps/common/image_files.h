/* image_files.h - animation files of the command-line host: GIF, PNG and .anm.
 *
 * Reading turns a file into an AnimationObject block (host/animation.h) that belongs to the
 * caller, or null with a one-line reason in *error:
 *   GIF  every frame composed onto the logical screen (disposal, transparency, interlace) as a
 *        full 24-bit frame; the global colour table in the header (flag 4), the background
 *        colour (flag 16) when the table holds the background index, each frame's delay in
 *        hundredths of a second in chunkValue32. Pixels that no frame has covered hold the
 *        background colour (black without one).
 *   PNG  one 24-bit frame, alpha composed onto black.
 *   .anm an AnimationObject stored byte for byte; it must pass IsValidAnimation.
 * Sizes are checked before anything is allocated from them: a screen or frame above
 * MaxImageSide on a side or MaxImagePixels in all, more than MaxAnimationBytes of decoded
 * frames or MaxAnimationFrames frames, is refused.
 *
 * Writing takes an OutputAnimation, writes to a temporary file beside the target and renames
 * it over the target only when everything was written, so a failure leaves no output.
 *   GIF  frames of 8 bits or fewer with the palette as global colour table (a frame whose
 *        colour table differs gets a local one); 24-bit frames only when each has at most 256
 *        colours (a local table of its own colours). Each frame's delay and transparent index
 *        in a graphic control block, disposal "keep" (later frames draw over it, as
 *        supercompression relies on), the comment as a comment extension, an endless loop.
 *   PNG  one file per frame: NAME.png for one frame, NAME_000.png, NAME_001.png, ... for
 *        several; RGB, or RGBA where a frame has a transparent index.
 *   .anm the frames laid out by CreateAnimationObject (palette as global palette, delay in
 *        chunkValue32, transparent index + 1 in chunkValue36), or `animation` as it is.
 */
#ifndef VORTICA_IMAGE_FILES_H
#define VORTICA_IMAGE_FILES_H

#include <stdint.h>

#include <string>
#include <vector>

#include "image/dib.h"
#include "platform/platform.h"

enum AnimationFileKind { FileKindUnknown, FileKindGif, FileKindPng, FileKindAnm };

enum : int64_t {
    MaxImageSide = 16384,
    MaxImagePixels = 64ll * 1024 * 1024,
    MaxAnimationBytes = 1024ll * 1024 * 1024,
    MaxAnimationFrames = 20000,
};

/* Whether a screen or image of this size is within MaxImageSide and MaxImagePixels. */
bool ImageSizeInRange(int64_t width, int64_t height);

/* The kind named by the file's extension (without regard to case). */
AnimationFileKind AnimationFileKindOf(const std::string &path);

/* Whether this build reads and writes GIF and PNG files. */
bool GifSupported();
bool PngSupported();

/* What a file holds beside its frames. */
typedef struct AnimationFileInfo {
    bool hasComment = false;
    std::string comment;
    std::vector<int32_t> transparentIndexes; /* GIF: per frame as stored, -1 for none */
} AnimationFileInfo;

HGLOBAL ReadAnimationFile(const std::string &path, AnimationFileInfo *info, std::string *error);
HGLOBAL ReadGifFile(const std::string &path, AnimationFileInfo *info, std::string *error);
HGLOBAL ReadPngFile(const std::string &path, std::string *error);
HGLOBAL ReadAnmFile(const std::string &path, std::string *error);

/* A PNG's pixels as red, green, blue, alpha, top row first (for comparisons). */
bool ReadPngPixels(const std::string &path, int32_t *width, int32_t *height, std::vector<uint8_t> *rgba,
                   std::string *error);

typedef struct OutputFrame {
    HGLOBAL image;             /* a PackedDib; not owned */
    uint32_t delay;            /* hundredths of a second */
    int32_t transparentIndex;  /* -1 for none */
} OutputFrame;

typedef struct OutputAnimation {
    const RgbTriple *palette = nullptr; /* null: no shared palette (true colour) */
    int32_t paletteCount = 0;
    uint32_t width = 0, height = 0;     /* 0: the largest frame's */
    std::vector<OutputFrame> frames;
    bool hasComment = false;
    std::string comment;
    HGLOBAL animation = nullptr;        /* .anm: written as it is when set; not owned */
} OutputAnimation;

bool WriteAnimationFile(const std::string &path, const OutputAnimation &animation, std::string *error);
bool WriteGifFile(const std::string &path, const OutputAnimation &animation, std::string *error);
bool WritePngFiles(const std::string &path, const OutputAnimation &animation, std::string *error);
bool WriteAnmFile(const std::string &path, const OutputAnimation &animation, std::string *error);

/* The names WritePngFiles writes for frameCount frames. */
std::vector<std::string> PngFrameNames(const std::string &path, size_t frameCount);

/* Writing through a temporary file: Begin picks a temporary name beside the target; Commit
 * renames every temporary over its target (all or none); Abandon removes the temporaries. */
typedef struct SafeOutput {
    std::vector<std::string> targets, temporaries;
} SafeOutput;

std::string BeginSafeOutput(SafeOutput *output, const std::string &target);
bool CommitSafeOutput(SafeOutput *output, std::string *error);
void AbandonSafeOutput(SafeOutput *output);

#endif /* VORTICA_IMAGE_FILES_H */
