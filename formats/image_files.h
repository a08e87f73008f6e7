/* image_files.h - animation files of the command-line host: GIF, PNG and .anm.
 *
 * Reading turns a file into an AnimationObject block (host/animation.h) that belongs to the
 * caller, or null with a one-line reason in *error. The kind is taken from the file's first
 * bytes (a file that starts like none of them is "not a GIF, PNG or .anm file"); a name with
 * the pattern NAME_000.png or NAME_%03d.png reads the numbered PNG sequence instead.
 *   GIF  every frame composed onto the logical screen (disposal, transparency, interlace); the
 *        global colour table in the header (flag 4), the background colour (flag 16) when the
 *        table holds the background index, each frame's delay in hundredths of a second in
 *        chunkValue32, the loop count in info. Pixels that no frame has covered, or that a
 *        disposal cleared, are transparent: they hold the background colour (black without
 *        one). A file that ends or breaks after one or more complete frames gives those frames
 *        and a warning in info->warning; with no complete frame it is refused.
 *   PNG  one frame, or every frame of a numbered sequence (all of one size, delay 0). An
 *        animated PNG is refused: this build has no reader for its further frames.
 *   .anm an AnimationObject stored byte for byte; it must pass IsValidAnimation. The comment
 *        record that may follow the object (below) is the comment in info.
 * Frames are 24-bit with transparent pixels composed onto their colour (GIF: the background,
 * PNG: black), unless info->keepTransparency asks for them as they are: then a frame with a
 * transparent or partly transparent pixel is 32-bit with its opacity (0..255) in the top byte
 * of each pixel and the straight colour below it. A GIF frame that is not 32-bit and shows at
 * most 256 colours is 8-bit instead: a colour table of those colours in order of first
 * appearance from the top-left pixel, row by row (the unused entries zero), and the same
 * 24-bit pixels once loaded (LoadFrameList, ToTrueColour).
 * PNG samples are taken as stored: 16-bit samples are scaled to 8 bits and no gamma
 * correction is applied (gAMA, sRGB, cHRM and iCCP are ignored, as by peers that show the
 * stored values). A PLTE chunk (of the first file of a sequence) is the animation's global
 * palette (flag 4), as a GIF's global colour table is. Chunks other than IHDR, PLTE,
 * tRNS and IDAT are skipped unread, whatever length they claim.
 * The reading limits are the same for every reader and checked before anything is allocated
 * from them: a screen or frame above MaxImageSide on a side or MaxImagePixels in all is
 * refused with ImageTooLargeError(); more than MaxAnimationFrames frames, or frames whose
 * decoded images (as the reader makes them; the GIF reader counts 4 bytes a pixel before
 * decoding) exceed MaxAnimationBytes in all, with AnimationTooLargeError(). An .anm file
 * above MaxAnimationBytes is refused with AnimationTooLargeError() before it is read.
 *
 * Writing takes an OutputAnimation, writes to a temporary file beside the target and renames
 * it over the target only when everything was written, so a failure leaves no output
 * (safe_output.h: an existing target keeps its permission bits; a target that is a symbolic
 * link has the file it points to replaced, not the link; a named pipe or a device is written
 * in place).
 *   GIF  with a shared palette, the palette as global colour table and frames of 8 bits or
 *        fewer on it (a frame whose colours the table does not hold gets a local one); without
 *        one, no global table and a local table per frame: 24-bit frames only when each has at
 *        most 256 colours. The file shows frame for frame the pictures the frames mean: a
 *        frame's transparent pixels show the picture before it (as supercompression relies
 *        on), or nothing where the frame is a whole picture (wholePicture, and every 32-bit
 *        frame, whose pixels below half opacity show nothing). Each frame is stored as the
 *        smallest rectangle that holds what changes (gif_frame_layout.h), with disposal
 *        "keep", or "restore to background" where the next picture shows nothing where this
 *        one shows something; inside it each unchanged pixel is written in its colour or
 *        transparent, whichever compresses better, and the frame takes plain pixels where
 *        that is smaller. Delays and the comment (a comment extension) as given, the loop count
 *        (none for -1).
 *   PNG  one file per frame, NAME_000.png, NAME_001.png, ... (PngFrameNames; one frame is
 *        written as NAME.png itself); numbered files of the pattern that this output does not
 *        write, left from an earlier output, are removed (StalePngFrames). The renames and
 *        the removal happen under the folder's lock (LockOutputFolder), so that two programs
 *        writing the same sequence at once leave one program's frames. RGB, or RGBA where a
 *        frame has a transparent index or opacity; the comment as a tEXt "Comment" chunk in
 *        every file (zero bytes left out). A PNG holds no delays or loop count.
 *        WritePngFile writes exactly one frame to the path.
 *   .anm the frames laid out by CreateAnimationObject (palette as global palette, delay in
 *        chunkValue32, transparent index + 1 in chunkValue36), or `animation` as it is (up
 *        to its end chunk); the loop count goes into header field 32, which the plug-in does
 *        not read. The host's object has no place for a comment: a comment follows the end
 *        chunk as a record of our own, "cMNA", the text's length (32 bits) and the text.
 */
#ifndef VORTICA_IMAGE_FILES_H
#define VORTICA_IMAGE_FILES_H

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "formats/animation_writer.h"
#include "apps/common/safe_output.h"
#include "host/frame_list.h"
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

/* Whether frames frames of decodedBytes in all are within MaxAnimationFrames and
 * MaxAnimationBytes. */
bool AnimationSizeInRange(int64_t frames, int64_t decodedBytes);

/* The one-line reasons every reader gives for an input beyond the reading limits. */
const std::string &ImageTooLargeError();
const std::string &AnimationTooLargeError();

/* The kind named by the file's extension (without regard to case). */
AnimationFileKind AnimationFileKindOf(const std::string &path);

/* Whether this build reads and writes GIF and PNG files. */
bool GifSupported();
bool PngSupported();

/* What a file holds beside its frames. */
/* Loop counts: how often a player repeats the animation; 0 forever; LoopOnce: no loop
 * extension (played once). */
enum { LoopForever = 0, LoopOnce = -1, MaxLoopCount = 65535 };

/* What a file holds beside its frames. info may be null wherever it is taken. */
typedef struct AnimationFileInfo {
    bool keepTransparency = false;           /* in: 32-bit frames where pixels are transparent */
    bool hasComment = false;
    std::string comment;
    std::vector<int32_t> transparentIndexes; /* GIF: per frame as stored, -1 for none */
    int32_t loopCount = LoopForever;
    std::string warning;                     /* part of the file was left out; else empty */
} AnimationFileInfo;

HGLOBAL ReadAnimationFile(const std::string &path, AnimationFileInfo *info, std::string *error);
HGLOBAL ReadGifFile(const std::string &path, AnimationFileInfo *info, std::string *error);
HGLOBAL ReadPngFile(const std::string &path, std::string *error);
HGLOBAL ReadPngFile(const std::string &path, AnimationFileInfo *info, std::string *error);
HGLOBAL ReadPngSequence(const std::vector<std::string> &paths, AnimationFileInfo *info, std::string *error);
HGLOBAL ReadAnmFile(const std::string &path, std::string *error);
HGLOBAL ReadAnmFile(const std::string &path, AnimationFileInfo *info, std::string *error);

/* The kind of the file's first bytes (FileKindUnknown for none, or when it cannot be read). */
AnimationFileKind AnimationFileKindOfContents(const std::string &path);

/* The frame files of the sequence that path names (NAME_000.png or NAME_%03d.png): NAME_000,
 * NAME_001, ... for as long as they exist; empty when path names no sequence. */
std::vector<std::string> PngSequenceFiles(const std::string &path);

/* A copy of an animation with every 32-bit frame composed onto background, as 24-bit frames;
 * other frames, header and chunk values are kept. Null when memory runs out. */
HGLOBAL ComposeOntoBackground(HGLOBAL animation, COLORREF background);

/* A 32-bit pixel (opacity in the top byte) composed onto background, rounded: a COLORREF. */
uint32_t ComposePixel(uint32_t pixel, COLORREF background);

/* Whether any frame of the animation is 32-bit (carries opacity). */
bool AnimationHasOpacity(HGLOBAL animation);

/* A frame list of count zeroed records (images null), or an empty list and 0 when count is
 * 0 or memory runs out. */
int32_t AllocateFrameList(FrameList *list, int32_t count);

/* The frames of an animation as LoadFrameList gives them (24-bit), except that 32-bit frames
 * keep their opacity: copied as they are stored. Appended to list; 0 on failure (the caller
 * frees the list in every case). */
int32_t FrameListKeepingOpacity(HGLOBAL animation, FrameList *list);

/* A PNG's pixels as red, green, blue, alpha, top row first (for comparisons). */
bool ReadPngPixels(const std::string &path, int32_t *width, int32_t *height, std::vector<uint8_t> *rgba,
                   std::string *error);

typedef struct OutputFrame {
    HGLOBAL image;             /* a PackedDib; not owned */
    uint32_t delay;            /* hundredths of a second */
    int32_t transparentIndex;  /* -1 for none */
    bool wholePicture = false; /* GIF: the frame is the whole picture, its transparent pixels
                                  show nothing; else they show the frame before (32-bit
                                  frames are whole pictures) */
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

bool WriteAnimationFile(const std::string &path, const OutputAnimation &animation, std::string *error);
bool WriteGifFile(const std::string &path, const OutputAnimation &animation, std::string *error);
bool WritePngFiles(const std::string &path, const OutputAnimation &animation, std::string *error);
bool WritePngFile(const std::string &path, const OutputFrame &frame, std::string *error);
bool WriteAnmFile(const std::string &path, const OutputAnimation &animation, std::string *error);

/* The names WritePngFiles writes for frameCount frames: path itself for one frame, else
 * NAME_000.png, NAME_001.png, ... (path NAME_000.png or NAME_%03d.png names that sequence
 * whatever the count). */
std::vector<std::string> PngFrameNames(const std::string &path, size_t frameCount);

/* The numbered files an earlier output to path could have written and one of frameCount
 * frames does not write again: names of path's pattern, numbered as PngFrameNames numbers
 * them (three digits, more without a leading zero), from frameCount on (from 0 when the one
 * frame is written as path itself). */
std::vector<std::string> StalePngFrames(const std::string &path, size_t frameCount);

/* The loop count an .anm header holds in field 32 (LoopForever when it holds none), setting
 * it into a block, and the field's value for a loop count. */
int32_t AnimationLoopCount(HGLOBAL animation);
void SetAnimationLoopCount(HGLOBAL animation, int32_t loopCount);
uint32_t LoopCountField(int32_t loopCount);

/* An .anm file written frame by frame, as WriteAnmFile writes it, for hosts that write frames
 * as a build hands them over and never hold them all. OpenAnmFile opens a temporary file
 * beside path (false with the reason in *error). BeginAnmFile writes the header for
 * frameCount frames: palette, width, height and loop count from layout (its frames are not
 * read; firstImage gives a width or height left at 0). AddAnmFrame appends one frame.
 * FinishAnmFile with commit renames the file over path when every counted frame came (false
 * with the reason in *error otherwise: the system's, such as "File too large", when a write
 * failed); without commit it removes the file. Call it once for every file opened. */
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

#endif /* VORTICA_IMAGE_FILES_H */
