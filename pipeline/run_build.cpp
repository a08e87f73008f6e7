// The build pipeline: effect, palette, supercompression, reduction, hand-over to the host.
#include "pipeline/run_build.h"

#include <cstring>
#include <functional>
#include <vector>

#include "effects/effect_framework.h"
#include "host/animation.h"
#include "image/dib.h"
#include "image/dither.h"
#include "image/palette.h"
#include "image/quantize.h"
#include "image/remap.h"
#include "image/pixel_rows.h"
#include "platform/locked_block.h"
#include "platform/result.h"
#include "platform/workers.h"
#include "settings/settings.h"

const char BuildMemoryErrorText[] = "Memory error";
const char BuildTaskErrorText[] = "Error creating new task.";
const char BuildAddImageErrorText[] = "There has been an error adding an image to the current file object.";
const char BuildNoEffectText[] = "No effect is selected.";
const char BuildNoFramesText[] = "The source animation holds no frame that can be read.";
#define VX_MAKER_WEB_PAGE "https://www.orvelle.example/"
const char MakerWebPage[] = VX_MAKER_WEB_PAGE;
const char BuildCommentText[] =
    "CREATED BY...\r\n"
    "\r\n"
    "This graphic was created by Orvelle' Framewright or Motionwright and the Vortica #1 plugin.\r\n"
    "\r\n"
    "See\r\n"
    "\r\n"
    "    " VX_MAKER_WEB_PAGE "\r\n"
    "\r\n"
    "for more information.";

void BuildOptionsFromSettings(BuildOptions *options, const EffectEntry *effect, const int32_t *values) {
    options->effect = effect;
    options->values = values;
    options->trueColour = Truecolour;
    options->customPalette = CustomPalette;
    options->dither = MainDither;
    options->ditherRounding = DitherFloor;
    options->supercompress = MainSupercompress;
    options->palette = MainPalette;
    options->comment = AddDescriptiveCommentBlock;
}

int SupercompressPixelByPixel = 0;

namespace {

// Everything of one build, filled in step by step.
struct Build {
    void *mainWindow;
    const HostRecord *host;
    const BuildUi *ui;
    const BuildOptions *options;
    // Read once: the per-worker matchers and every run of the build agree on it.
    int32_t workers = WorkerCount();
    FrameList list{nullptr, 0};
    HGLOBAL running = nullptr;  // the running picture of supercompression

    // What the steps settle: the options as they apply, the palette, the frames' sizes.
    bool trueColour = false, customPalette = false, supercompress = false;
    const EffectEntry *entry = nullptr;
    COLORREF key = BuildKeyColour;
    RgbPalette palette = {};
    int32_t colours = 256;  // the entries the reduction searches, at most
    uint32_t bits = 0;
    bool bitsSet = false;
    int32_t transparent = -1;  // the entry of unchanged pixels, with supercompression
    int32_t frames = 0;
    uint32_t largestWidth = 0, largestHeight = 0;

    intptr_t Call(TaskRecord *task, uint32_t code, int64_t a, void *b) const {
        return host->HostCallback(task, code, a, b);
    }
    void Status(const char *text) const { Call(nullptr, StatusText, 0, const_cast<char *>(text)); }
    void Step(int64_t step, int64_t total) const { Call(nullptr, Progress, step, (void *)(intptr_t)total); }
    void Message(int32_t message, const char *text) const {
        if (ui && ui->showMessage) ui->showMessage(ui->context, message, text);
    }
    void Cursor(int32_t on) const {
        if (ui && ui->waitCursor) ui->waitCursor(ui->context, on);
    }
    // Releases everything of the build and restores the cursor; result passes through.
    int32_t Finish(int32_t result) {
        if (running) GlobalFree(running);
        running = nullptr;
        FreeFrameList(&list);
        Cursor(0);
        return result;
    }
    // A build stopped by why before the hand-over. The plug-in window shows its memory error
    // for every such stop; our hosts show the text, which names the reason.
    int32_t Fail(Result why, const char *text = nullptr) {
        if (!text) text = why == Result::OutOfMemory ? BuildMemoryErrorText : ResultText(why);
        Message(BuildMemoryError, text);
        return Finish(0);
    }
    // work(frame, worker) for every frame on the build's workers, then Progress(frame, frames)
    // and done(frame) on the calling thread in frame order; the first failure's reason.
    Result ForEachFrame(const std::function<Result(int32_t, int32_t)> &work, const std::function<void(int32_t)> &done) {
        std::vector<Result::Reason> reasons((size_t)frames, Result::Ok);
        Result failure = Result::Ok;
        const int32_t all = RunItems(
            workers, frames,
            [&](int32_t i, int32_t worker) -> int32_t {
                reasons[(size_t)i] = work(i, worker).reason;
                return reasons[(size_t)i] == Result::Ok;
            },
            [&](int32_t i, int32_t ok) {
                Step(i, frames);
                if (!ok && failure) failure = reasons[(size_t)i];
                if (ok && done) done(i);
            });
        return all || !failure ? failure : Result::OutOfMemory;
    }
};

const RgbTriple kBlackWhite[2] = {{0, 0, 0}, {255, 255, 255}};

// The source animation's global palette into palette; its colour count (at most 256), or -1
// when the source has no usable palette (none loaded, unlockable, wrong magic, flag 4 clear).
int32_t SourcePalette(RgbTriple *palette) {
    AnimationHeader header;
    if (!ReadAnimationHeader(SourceAnimation, &header) || !(header.flags & AnimationHasPalette)) return -1;
    // At most 256 colours are read, so a larger count still makes an 8-bit palette.
    const int32_t count = header.paletteCount < 256 ? header.paletteCount : 256;
    std::memcpy(palette, header.palette, 3 * (size_t)count);
    return count;
}

// Steps 1 and 2: the options as they apply, the wait cursor, the entry, the palette (chosen
// whatever the true colour option says).
void ReadOptions(Build &build) {
    const BuildOptions &options = *build.options;
    build.trueColour = options.trueColour != 0;
    build.customPalette = options.customPalette != 0;
    build.supercompress = options.supercompress != 0 && !build.trueColour;
    build.Cursor(1);
    build.entry = options.effect;
    if (options.palette == FixedPaletteMatchOriginal) {
        const int32_t sourceColours = SourcePalette(build.palette);
        if (sourceColours > 0) {
            build.bits = BitsForColourCount(sourceColours);
            build.bitsSet = true;
        } else {
            build.customPalette = true;
        }
    } else {
        GetFixedPalette(build.palette, &build.bits, options.palette);
        build.bitsSet = true;
    }
}

int32_t CountFrame(void *count, const AnimationFrameChunk *) {
    ++*static_cast<int32_t *>(count);
    return 1;
}

// Why the effect gave no frames: no effect, no readable source frame, or else memory.
Result WhyNoFrames(const Build &build, const char **text) {
    int32_t sourceFrames = 0;
    if (SourceAnimation) ForEachAnimationFrame(SourceAnimation, CountFrame, &sourceFrames);
    *text = !build.entry ? BuildNoEffectText : sourceFrames < 1 ? BuildNoFramesText : nullptr;
    return *text ? Result::BadInput : Result::OutOfMemory;
}

// Steps 3 to 6: the effect's build fills the frame list.
Result RunEffect(Build &build, const char **text) {
    build.Step(0, 0);
    build.Status("Building");
    if (build.entry) {
        build.Status("Building");
        BuildRequest request{build.mainWindow, &build.list, build.host};
        if (Result built = EffectBuild(build.entry, &request, build.options->values); !built) return built;
        build.Step(0, 0);
    }
    build.Step(0, 0);
    if (build.list.count < 1) return WhyNoFrames(build, text);
    build.frames = build.list.count;
    // One frame is never supercompressed.
    if (build.frames == 1) build.supercompress = false;
    return Result::Ok;
}

// Step 7: the adaptive palette, with the key colour in it, and its transparent entry.
Result MakeAdaptivePalette(Build &build) {
    if (!build.trueColour && build.customPalette) {
        uint32_t made = build.supercompress ? 255 : 256;
        build.Status("Quantizing");
        if (Result quantized = QuantizeFrames(&made, build.palette, &build.list); !quantized) return quantized;
        RgbTriple *palette = build.palette;
        int32_t n = (int32_t)made;
        build.colours = n;
        const RgbTriple key{GetRValue(build.key), GetGValue(build.key), GetBValue(build.key)};
        if (n < 254) {
            palette[n] = key;
            ++n;
            ++build.colours;
        } else {
            palette[NearestPaletteIndex(key.red, key.green, key.blue, palette, n)] = key;
        }
        SortPaletteByGrey(palette, n);
        if (build.supercompress) {
            build.bits = BitsForColourCount(n + 1);
            build.transparent = n;
            palette[n] = key;
        } else {
            build.bits = BitsForColourCount(n);
        }
        build.bitsSet = true;
    }
    build.Step(0, 0);
    // Without an entry for the transparent pixels the frames go over complete.
    if (build.transparent < 0) build.supercompress = false;
    return Result::Ok;
}

// Step 8: the frame's mask of pixels unchanged since the running picture, which takes the
// changed ones.
Result MarkUnchanged(HGLOBAL running, HGLOBAL frame, HGLOBAL *maskOut) {
    LockedBlock r(running);
    if (!r) return Result::OutOfMemory;
    const int32_t width = DibHeader(r.data())->biWidth, height = DibHeader(r.data())->biHeight;
    LockedBlock m = LockedBlock::Fresh(CreatePackedDib(width, height, kBlackWhite, 1));
    LockedBlock f(frame);
    if (!f || !m) return Result::OutOfMemory;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const int32_t before = GetDibPixel(r.data(), x, y), now = GetDibPixel(f.data(), x, y);
            if (before == now)
                SetDibPixel(m.data(), x, y, 1);
            else
                SetDibPixel(r.data(), x, y, (uint32_t)now);
        }
    *maskOut = m.Keep();
    return Result::Ok;
}

// Frames the masks can be made of side by side: every frame 24-bit and of the first frame's
// size. The running picture then holds, before frame i, exactly frame i-1 (every pixel of
// frame i-1 either matched it or was copied into it), so frame i's mask compares frames
// i-1 and i and needs nothing of the frames before.
bool SameShape24(const std::vector<HGLOBAL> &images) {
    int32_t width = 0, height = 0;
    for (size_t i = 0; i < images.size(); ++i) {
        const LockedBlock image(images[i]);
        if (!image) return false;
        const BITMAPINFOHEADER *header = DibHeader(image.data());
        if (header->biBitCount != 24 || (i > 0 && (header->biWidth != width || header->biHeight != height))) return false;
        width = header->biWidth;
        height = header->biHeight;
    }
    return true;
}

// The mask of the pixels of frame equal to those of previous (two 24-bit images of one size),
// row by row; null on failure.
HGLOBAL MaskEqualPixels(HGLOBAL previous, HGLOBAL frame) {
    const LockedBlock before(previous), now(frame);
    if (!before || !now) return nullptr;
    const int32_t width = DibHeader(before.data())->biWidth, height = DibHeader(before.data())->biHeight;
    LockedBlock m = LockedBlock::Fresh(CreatePackedDib(width, height, kBlackWhite, 1));
    if (!m) return nullptr;
    for (int32_t row = 0; row < height; ++row) {
        const uint8_t *a = StoredRow(before.data(), row), *b = StoredRow(now.data(), row);
        uint8_t *bits = StoredRow(m.data(), row);
        for (int32_t x = 0; x < width; x += 8) {
            const int32_t end = x + 8 < width ? x + 8 : width;
            uint8_t byte = 0;
            for (int32_t k = x; k < end; ++k)
                if (a[3 * k] == b[3 * k] && a[3 * k + 1] == b[3 * k + 1] && a[3 * k + 2] == b[3 * k + 2])
                    byte = (uint8_t)(byte | 0x80 >> (k - x));
            bits[x >> 3] = byte;
        }
    }
    return m.Keep();
}

// The mask into record frame of the list; the mask is freed when the record cannot take it.
Result PutMask(const FrameList *list, int32_t frame, FrameRecord *record, HGLOBAL mask) {
    record->unchangedMask = mask;
    if (WriteFrameRecord(list, frame, record)) return Result::Ok;
    GlobalFree(mask);
    return Result::OutOfMemory;
}

// Step 8 side by side: frame i's mask compares frames i-1 and i (see SameShape24).
Result MaskSideBySide(Build &build, const std::vector<HGLOBAL> &images) {
    return build.ForEachFrame(
        [&](int32_t i, int32_t) -> Result {
            if (i == 0) return Result::Ok;
            FrameRecord record;
            HGLOBAL mask = nullptr;
            if (!ReadFrameRecord(&build.list, i, &record) || !(mask = MaskEqualPixels(images[i - 1], images[i])))
                return Result::OutOfMemory;
            return PutMask(&build.list, i, &record, mask);
        },
        nullptr);
}

// Step 8 frame after frame against the running picture.
Result MaskAgainstRunningPicture(Build &build) {
    for (int32_t i = 0; i < build.frames; ++i) {
        build.Step(i, build.frames);
        FrameRecord record;
        if (!ReadFrameRecord(&build.list, i, &record)) return Result::OutOfMemory;
        if (!build.running) {
            if (!(build.running = DuplicateBlock(record.image))) return Result::OutOfMemory;
            continue;
        }
        HGLOBAL mask = nullptr;
        if (Result marked = MarkUnchanged(build.running, record.image, &mask); !marked) return marked;
        if (Result put = PutMask(&build.list, i, &record, mask); !put) return put;
    }
    return Result::Ok;
}

// Step 8: supercompression, the masks of the pixels unchanged since the running picture.
Result MarkUnchangedPixels(Build &build) {
    if (!build.supercompress) return Result::Ok;
    build.Status("Supercompressing");
    std::vector<HGLOBAL> images((size_t)build.frames);
    bool read = true;
    for (int32_t i = 0; read && i < build.frames; ++i) {
        FrameRecord record;
        read = ReadFrameRecord(&build.list, i, &record) != 0;
        images[(size_t)i] = record.image;
    }
    const Result masked = read && !SupercompressPixelByPixel && SameShape24(images) ? MaskSideBySide(build, images)
                                                                                   : MaskAgainstRunningPicture(build);
    if (masked) build.Step(0, 0);
    return masked;
}

// Step 9.3 for a frame with a mask: unchanged pixels (and those beyond the mask) take X.
Result ApplyMask(HGLOBAL reduced, HGLOBAL mask, int32_t x) {
    const LockedBlock d(reduced), m(mask);
    if (!d || !m) return Result::OutOfMemory;
    const int32_t width = DibHeader(d.data())->biWidth, height = DibHeader(d.data())->biHeight;
    if (!SupercompressPixelByPixel && DibHeader(m.data())->biWidth == width && DibHeader(m.data())->biHeight == height) {
        // Stored rows of one height are the same picture rows: walk the mask's bytes.
        const int32_t bits = DibHeader(d.data())->biBitCount;
        for (int32_t row = 0; row < height; ++row) {
            const uint8_t *marks = StoredRow(m.data(), row);
            uint8_t *target = StoredRow(d.data(), row);
            for (int32_t column = 0; column < width; column += 8) {
                const uint8_t byte = marks[column >> 3];
                if (!byte) continue;
                for (int32_t k = 0; k < 8 && column + k < width; ++k)
                    if (byte & 0x80 >> k) PutIndex(target, column + k, bits, (uint32_t)x);
            }
        }
    } else {
        for (int32_t row = 0; row < height; ++row)
            for (int32_t column = 0; column < width; ++column)
                if (GetDibPixel(m.data(), column, row) != 0) SetDibPixel(d.data(), column, row, (uint32_t)x);
    }
    return Result::Ok;
}

// Colour-table entry index of a paletted image becomes colour.
Result SetTableEntry(HGLOBAL image, int32_t index, COLORREF colour) {
    const LockedBlock p(image);
    if (!p) return Result::OutOfMemory;
    if (index >= 0 && index < DibColourTableEntries(DibHeader(p.data())->biBitCount)) {
        RGBQUAD *table = reinterpret_cast<RGBQUAD *>(p.as<uint8_t>() + 40);
        table[index] = RGBQUAD{GetBValue(colour), GetGValue(colour), GetRValue(colour), 0};
    }
    return Result::Ok;
}

// Step 9's state: one matcher per worker serves all the frames that worker reduces, and
// each frame's reduced size.
struct Reduction {
    int32_t searched;
    std::vector<ColourMatcher> matchers;
    std::vector<char> opened;
    std::vector<uint32_t> widths, heights;

    Reduction(const Build &build)
        : searched(Searched(build)), matchers((size_t)build.workers), opened((size_t)build.workers, 0),
          widths((size_t)build.frames, 0), heights((size_t)build.frames, 0) {}
    ~Reduction() {
        for (size_t worker = 0; worker < matchers.size(); ++worker)
            if (opened[worker]) CloseColourMatcher(&matchers[worker]);
    }
    // A search over more entries than the reduced image's table holds could pick an index
    // the image cannot store (a source palette of 16 colours without black, at 4 bits).
    static int32_t Searched(const Build &build) {
        const int32_t tableEntries = build.bits <= 1 ? 2 : build.bits <= 4 ? 16 : 256;
        return build.colours < tableEntries ? build.colours : tableEntries;
    }
    Result Matcher(const Build &build, int32_t worker, ColourMatcher **matcher) {
        *matcher = &matchers[(size_t)worker];
        if (opened[(size_t)worker]) return Result::Ok;
        const Result open = build.options->dither ? OpenDitherMatcher(*matcher, build.palette, build.bits, searched)
                                                  : OpenColourMatcher(*matcher, build.palette, searched);
        opened[(size_t)worker] = open == Result::Ok;
        return open;
    }
};

// Step 9.2 and 9.3: the frame's image reduced to the palette, its unchanged pixels on the
// transparent entry with supercompression; null on failure.
HGLOBAL ReducedImage(const Build &build, ColourMatcher *matcher, FrameRecord *record) {
    HGLOBAL reduced = build.options->dither
                          ? DitherWithMatcher(record->image, build.bits, matcher, (int32_t)build.options->ditherRounding)
                          : RemapWithMatcher(record->image, build.bits, matcher);
    if (!reduced || !build.supercompress) return reduced;
    bool marked = true;
    if (!record->unchangedMask) {
        // A failed key index is no failure: the frame stays as reduced.
        HGLOBAL keyed = ApplyKeyIndex(reduced, record->image, build.key, build.transparent);
        if (keyed) {
            GlobalFree(reduced);
            reduced = keyed;
        }
    } else {
        marked = (bool)ApplyMask(reduced, record->unchangedMask, build.transparent);
    }
    if (!marked || !SetTableEntry(reduced, build.transparent, build.key)) {
        GlobalFree(reduced);
        return nullptr;
    }
    record->transparentIndex = build.transparent;
    return reduced;
}

// Step 9 for frame i on one worker: the reduced image into the list, its size noted.
Result ReduceFrame(Build &build, Reduction &reduction, int32_t i, int32_t worker) {
    FrameRecord record;
    if (!ReadFrameRecord(&build.list, i, &record)) return Result::OutOfMemory;
    HGLOBAL reduced = nullptr;
    if (!build.trueColour) {
        ColourMatcher *matcher = nullptr;
        if (Result open = reduction.Matcher(build, worker, &matcher); !open) return open;
        if (!(reduced = ReducedImage(build, matcher, &record))) return Result::OutOfMemory;
    }
    const HGLOBAL unreduced = record.image;
    if (!build.trueColour) record.image = reduced;
    bool written = false;
    {
        const LockedBlock p(record.image);
        written = p && WriteFrameRecord(&build.list, i, &record);
        if (p) {
            reduction.widths[(size_t)i] = (uint32_t)DibHeader(p.data())->biWidth;
            reduction.heights[(size_t)i] = (uint32_t)DibHeader(p.data())->biHeight;
        }
    }
    // The unreduced image goes only once the list names the reduced one.
    if (!build.trueColour) GlobalFree(written ? unreduced : record.image);
    return OkOr(written, Result::OutOfMemory);
}

// Step 9: every frame reduced; the largest size comes from the images handed over.
Result ReduceFrames(Build &build) {
    build.Status("Remapping");
    Reduction reduction(build);
    return build.ForEachFrame([&](int32_t i, int32_t worker) { return ReduceFrame(build, reduction, i, worker); },
                              [&](int32_t i) {
                                  if (reduction.widths[(size_t)i] > build.largestWidth) build.largestWidth = reduction.widths[(size_t)i];
                                  if (reduction.heights[(size_t)i] > build.largestHeight) build.largestHeight = reduction.heights[(size_t)i];
                              });
}

// Steps 10 to 13: the task, one AddImage per frame in order, the comment, the end of the
// task and the clean-up. 1 when the host received every frame.
int32_t HandOver(Build &build, int32_t mode) {
    build.Step(0, 0);
    TaskRecord task;
    std::memset(&task, 0, sizeof task);
    task.recordSize = TaskRecordSize;
    task.tag = RecordTag;
    task.mainWindow = build.mainWindow;
    task.bits = build.bitsSet ? build.bits : 24;
    task.width = build.largestWidth;
    task.height = build.largestHeight;
    std::memcpy(task.palette, build.palette, sizeof build.palette);
    task.frameCount = (uint32_t)build.frames;
    if (!build.Call(nullptr, mode == BuildModeTest ? CreateTestTask : CreateTask, 0, &task)) {
        build.Message(BuildTaskError, BuildTaskErrorText);
        return build.Finish(0);
    }
    for (int32_t i = 0; i < build.frames; ++i) {
        FrameRecord record;
        ImageRecord image;
        std::memset(&image, 0, sizeof image);
        const bool read = ReadFrameRecord(&build.list, i, &record) != 0;
        if (read) {
            image.recordSize = ImageRecordSize;
            image.tag = RecordTag;
            image.image = record.image;
            image.chunkValue32 = record.chunkValue32;
            image.frameIndex = (uint32_t)i;
            image.transparentIndex = record.transparentIndex;
        }
        if (!read || !build.Call(&task, AddImage, 0, &image)) {
            build.Message(BuildAddImageError, BuildAddImageErrorText);
            build.Finish(0);
            build.Call(&task, EndTask, 0, nullptr);
            return 0;
        }
    }
    if (build.options->comment) build.Call(&task, AddComment, 0, const_cast<char *>(BuildCommentText));
    build.Call(&task, EndTask, 1, nullptr);
    return build.Finish(1);
}

}  // namespace

int32_t RunBuild(void *mainWindow, const HostRecord *host, int32_t mode, const BuildOptions *options,
                 const BuildUi *ui) {
    if (!host || !host->HostCallback || !options) return 0;
    Build build{mainWindow, host, ui, options};
    ReadOptions(build);
    const char *text = nullptr;
    if (Result made = RunEffect(build, &text); !made) return build.Fail(made, text);
    if (Result palette = MakeAdaptivePalette(build); !palette) return build.Fail(palette);
    if (Result masked = MarkUnchangedPixels(build); !masked) return build.Fail(masked);
    if (Result reduced = ReduceFrames(build); !reduced) return build.Fail(reduced);
    return HandOver(build, mode);
}
