/* animation_file.h - what every animation file reader and writer shares: the file kinds, the
 * reading limits and their messages, loop counts, what a file holds beside its frames
 * (AnimationFileInfo) and what a writer takes (OutputAnimation).
 *
 * The reading limits are the same for every reader and checked before anything is allocated
 * from them: a screen or frame above MaxImageSide on a side or MaxImagePixels in all is
 * refused with ImageTooLargeError(); more than MaxAnimationFrames frames, or frames whose
 * decoded images (as the reader makes them; the GIF reader counts 4 bytes a pixel before
 * decoding) exceed MaxAnimationBytes in all, with AnimationTooLargeError(). An .anm file
 * above MaxAnimationBytes is refused with AnimationTooLargeError() before it is read.
 *
 * Every reader returns a new AnimationObject block (host/animation.h) that belongs to the
 * caller, or null with a one-line reason in *error; info may be null wherever it is taken.
 * Every writer takes an OutputAnimation whose images it only reads (the caller keeps them),
 * writes to a temporary file beside the target and renames it over the target only when
 * everything was written, so a failure leaves the old output whole (safe_output.h), and
 * returns false with the reason in *error.
 */
#ifndef VORTICA_ANIMATION_FILE_H
#define VORTICA_ANIMATION_FILE_H

#include <stdint.h>

#include <string>
#include <vector>

#include "image/dib.h"
#include "platform/platform.h"

enum AnimationFileKind { FileKindUnknown, FileKindGif, FileKindPng, FileKindAnm };

/* The kind named by the file's extension (without regard to case). */
AnimationFileKind AnimationFileKindOf(const std::string &path);

enum : int64_t {
    MaxImageSide = 16384,
    MaxImagePixels = 64ll * 1024 * 1024,
    MaxAnimationBytes = 1024ll * 1024 * 1024,
    MaxAnimationFrames = 20000,
};

/* Whether a screen or image of this size is within MaxImageSide and MaxImagePixels. */
bool ImageSizeInRange(int64_t width, int64_t height);

/* Whether frames frames of decodedBytes in all are within MaxAnimationFrames and
 * MaxAnimationBytes. */
bool AnimationSizeInRange(int64_t frames, int64_t decodedBytes);

/* The one-line reasons every reader gives for an input beyond the reading limits. */
const std::string &ImageTooLargeError();
const std::string &AnimationTooLargeError();

/* Loop counts: how often a player repeats the animation; 0 forever; LoopOnce: no loop
 * extension (played once). */
enum { LoopForever = 0, LoopOnce = -1, MaxLoopCount = 65535 };

/* The loop count an AnimationObject's header holds in field 32 (LoopForever when it holds
 * none, or when the block cannot be read), setting it into a block (nothing when the block
 * cannot be locked or is too short), and the field's value for a loop count. Every reader
 * sets the count it read; the plug-in does not read the field. */
int32_t AnimationLoopCount(HGLOBAL animation);
void SetAnimationLoopCount(HGLOBAL animation, int32_t loopCount);
uint32_t LoopCountField(int32_t loopCount);

/* What a file holds beside its frames. */
typedef struct AnimationFileInfo {
    bool keepTransparency = false;           /* in: 32-bit frames where pixels are transparent */
    bool hasComment = false;
    std::string comment;
    std::vector<int32_t> transparentIndexes; /* GIF: per frame as stored, -1 for none */
    int32_t loopCount = LoopForever;
    std::string warning;                     /* part of the file was left out; else empty */
} AnimationFileInfo;

typedef struct OutputFrame {
    HGLOBAL image;             /* a PackedDib; not owned */
    uint32_t delay;            /* hundredths of a second */
    int32_t transparentIndex;  /* -1 for none */
    bool wholePicture = false; /* GIF: the frame is the whole picture, its transparent pixels
                                  show nothing; else they show the frame before (32-bit
                                  frames are whole pictures) */
    int32_t shownColours = 0;  /* GIF: a paletted frame whose table holds just the colours its
                                  pixels show, each once, in the order they first show (top
                                  row first): this many; 0: the table as the bitmap holds it */
} OutputFrame;

typedef struct OutputAnimation {
    const RgbTriple *palette = nullptr; /* null: no shared palette (true colour) */
    int32_t paletteCount = 0;
    uint32_t width = 0, height = 0;     /* 0: the largest frame's */
    std::vector<OutputFrame> frames;
    bool hasComment = false;
    std::string comment;
    int32_t loopCount = LoopForever;    /* LoopOnce, LoopForever or 1..MaxLoopCount */
    HGLOBAL animation = nullptr;        /* .anm: written as it is when set; not owned */
} OutputAnimation;

#endif /* VORTICA_ANIMATION_FILE_H */
