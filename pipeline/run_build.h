/* run_build.h - from Build or Test to frames handed to the host.
 *
 * RunBuild(mainWindow, host, mode, options, ui) filters every frame of SourceAnimation with
 * the selected effect, settles one palette for all frames (fixed, the source's own, or
 * adaptive with the key colour), optionally supercompresses (pixels unchanged since the
 * running picture become the transparent entry), reduces every frame and hands the frames in
 * order to the host as one task: CreateTask (mode 0, Build) or CreateTestTask (mode 1, Test),
 * AddImage per frame, AddComment when options->comment is set, EndTask. Progress and status
 * texts go to the host throughout. Returns 1 when the host received every frame and the task
 * was ended, else 0.
 *
 * Everything of the build (frame list, running picture, masks, reduced images) is released
 * before RunBuild returns, on every path; the host copies frames during AddImage. The
 * TaskRecord and the ImageRecords live only for the calls that receive them.
 *
 * The options are the caller's: the Windows adaptor reads them from the main window's
 * controls, hosts without windows from the settings variables (BuildOptionsFromSettings).
 * Messages go to ui->showMessage before the clean-up that follows them (the Windows adaptor
 * shows a message box; message BuildMemoryError is string-table text 6). Every stop before
 * the hand-over is message BuildMemoryError; its text is BuildMemoryErrorText when memory ran
 * out, else it names the reason (BuildNoEffectText, BuildNoFramesText, or the ResultText of
 * platform/result.h) for hosts that show the text. ui->waitCursor(1)
 * comes first and ui->waitCursor(0) last, on every path. ui and its functions may be null.
 *
 * Supercompression needs a free palette entry for the transparent pixels; only the adaptive
 * palette makes one. With a fixed or source palette and no adaptive palette, the frames are
 * handed over complete, without supercompression, and every transparentIndex is -1.
 * With true colour on and no palette chosen (MainPalette 9 without a source palette), the
 * TaskRecord's bits are 24. A source palette counting more than 256 colours gives its first
 * 256. The reduction searches no more palette entries than the reduced image's colour table
 * holds, so no pixel takes an index its depth cannot store.
 *
 * With more than one worker (platform/workers.h) frames go through the effect, the masks and
 * the reduction side by side (the masks and the reduction on the count read when the build
 * starts); every HostCallback still comes from the calling thread in the
 * same order, and the frames handed over are the same bytes.
 */
#ifndef VORTICA_RUN_BUILD_H
#define VORTICA_RUN_BUILD_H

#include <stdint.h>

#include "host/task_records.h"
#include "effects/effect.h"
#include "host/host_interface.h"
#include "image/dither.h"

enum BuildMode { BuildModeBuild = 0, BuildModeTest = 1 };

/* Message numbers; BuildMemoryError is the string-table number of its text. */
enum BuildMessage { BuildMemoryError = 6, BuildTaskError = 1001, BuildAddImageError = 1002 };

extern const char BuildMemoryErrorText[];   /* "Memory error" */
extern const char BuildTaskErrorText[];     /* "Error creating new task." */
extern const char BuildAddImageErrorText[]; /* "There has been an error adding an image to ..." */
extern const char BuildNoEffectText[];      /* our hosts' text: no effect, so no frames */
extern const char BuildNoFramesText[];      /* our hosts' text: the source gives no frame */
extern const char BuildCommentText[];       /* the descriptive comment */
extern const char MakerWebPage[];           /* the address the comment refers to */

/* The key colour of every effect entry: white. */
enum : uint32_t { BuildKeyColour = 0xFFFFFFu };

typedef struct BuildUi {
    void *context;
    void (*showMessage)(void *context, int32_t message, const char *text);
    void (*waitCursor)(void *context, int32_t on);
} BuildUi;

typedef struct BuildOptions {
    const EffectEntry *effect;  /* null when the effect list has no selection */
    const int32_t *values;      /* the effect's parameter values, in declaration order */
    uint32_t trueColour;        /* check box 10 */
    uint32_t customPalette;     /* check box 14 */
    uint32_t dither;            /* check box 15 */
    uint32_t supercompress;     /* check box 19 */
    uint32_t palette;           /* MainPalette: 0..8 fixed, 9 the source's own */
    uint32_t comment;           /* AddDescriptiveCommentBlock */
    uint32_t ditherRounding;    /* DitherFloor (image/dither.h), the plug-in's; DitherNearest
                                   for our own hosts that ask for it */
} BuildOptions;

/* Options from the settings variables: Truecolour, CustomPalette, MainDither,
 * MainSupercompress, MainPalette, AddDescriptiveCommentBlock; ditherRounding DitherFloor. */
void BuildOptionsFromSettings(BuildOptions *options, const EffectEntry *effect, const int32_t *values);

/* Test and benchmark hook: 1 makes supercompression keep its running picture and apply its
 * masks pixel by pixel, frame after frame, the reference for the masks made by rows. */
extern int SupercompressPixelByPixel;

int32_t RunBuild(void *mainWindow, const HostRecord *host, int32_t mode, const BuildOptions *options,
                 const BuildUi *ui);

#endif /* VORTICA_RUN_BUILD_H */
