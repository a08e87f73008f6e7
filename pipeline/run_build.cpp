// The build pipeline: effect, palette, supercompression, reduction, hand-over to the host.
#include "pipeline/run_build.h"

#include <cstring>
#include <vector>

#include "effects/effect_framework.h"
#include "host/animation.h"
#include "image/dib.h"
#include "image/dither.h"
#include "image/palette.h"
#include "image/quantize.h"
#include "image/remap.h"
#include "image/pixel_rows.h"
#include "platform/workers.h"
#include "settings/settings.h"

const char BuildMemoryErrorText[] = "Memory error";
const char BuildTaskErrorText[] = "Error creating new task.";
const char BuildAddImageErrorText[] = "There has been an error adding an image to the current file object.";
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
    options->supercompress = MainSupercompress;
    options->palette = MainPalette;
    options->comment = AddDescriptiveCommentBlock;
}

int SupercompressPixelByPixel = 0;

namespace {

struct Build {
    void *mainWindow;
    const HostRecord *host;
    const BuildUi *ui;
    FrameList list{nullptr, 0};
    HGLOBAL running = nullptr;  // the running picture of supercompression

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
    int32_t Fail(int32_t message, const char *text) {
        Message(message, text);
        return Finish(0);
    }
    int32_t MemoryError() { return Fail(BuildMemoryError, BuildMemoryErrorText); }
};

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

// Step 8: the frame's mask of pixels unchanged since the running picture, which takes the
// changed ones. 0 on failure to lock or allocate.
int32_t MarkUnchanged(HGLOBAL running, HGLOBAL frame, HGLOBAL *maskOut) {
    void *r = GlobalLock(running);
    if (!r) return 0;
    const int32_t width = DibHeader(r)->biWidth, height = DibHeader(r)->biHeight;
    static const RgbTriple kBlackWhite[2] = {{0, 0, 0}, {255, 255, 255}};
    HGLOBAL mask = CreatePackedDib(width, height, kBlackWhite, 1);
    const void *f = GlobalLock(frame);
    void *m = mask ? GlobalLock(mask) : nullptr;
    if (!f || !m) {
        if (f) GlobalUnlock(frame);
        if (mask) GlobalFree(mask);
        GlobalUnlock(running);
        return 0;
    }
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const int32_t before = GetDibPixel(r, x, y), now = GetDibPixel(f, x, y);
            if (before == now)
                SetDibPixel(m, x, y, 1);
            else
                SetDibPixel(r, x, y, (uint32_t)now);
        }
    GlobalUnlock(mask);
    GlobalUnlock(frame);
    GlobalUnlock(running);
    *maskOut = mask;
    return 1;
}

// Step 9.3 for a frame with a mask: unchanged pixels (and those beyond the mask) take X.
int32_t ApplyMask(HGLOBAL reduced, HGLOBAL mask, int32_t x) {
    void *d = GlobalLock(reduced);
    const void *m = GlobalLock(mask);
    if (!d || !m) {
        if (d) GlobalUnlock(reduced);
        if (m) GlobalUnlock(mask);
        return 0;
    }
    const int32_t width = DibHeader(d)->biWidth, height = DibHeader(d)->biHeight;
    if (!SupercompressPixelByPixel && DibHeader(m)->biWidth == width && DibHeader(m)->biHeight == height) {
        // Stored rows of one height are the same picture rows: walk the mask's bytes.
        const int32_t bits = DibHeader(d)->biBitCount;
        for (int32_t row = 0; row < height; ++row) {
            const uint8_t *marks = StoredRow(const_cast<void *>(m), row);
            uint8_t *target = StoredRow(d, row);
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
                if (GetDibPixel(m, column, row) != 0) SetDibPixel(d, column, row, (uint32_t)x);
    }
    GlobalUnlock(mask);
    GlobalUnlock(reduced);
    return 1;
}

// Frames the masks can be made of side by side: every frame 24-bit and of the first frame's
// size. The running picture then holds, before frame i, exactly frame i-1 (every pixel of
// frame i-1 either matched it or was copied into it), so frame i's mask compares frames
// i-1 and i and needs nothing of the frames before.
bool SameShape24(const std::vector<HGLOBAL> &images) {
    int32_t width = 0, height = 0;
    for (size_t i = 0; i < images.size(); ++i) {
        const void *p = GlobalLock(images[i]);
        if (!p) return false;
        const BITMAPINFOHEADER *header = DibHeader(p);
        const bool fits = header->biBitCount == 24 && (i == 0 || (header->biWidth == width && header->biHeight == height));
        width = header->biWidth;
        height = header->biHeight;
        GlobalUnlock(images[i]);
        if (!fits) return false;
    }
    return true;
}

// The mask of the pixels of frame equal to those of previous (two 24-bit images of one size),
// row by row; null on failure.
HGLOBAL MaskEqualPixels(HGLOBAL previous, HGLOBAL frame) {
    const void *before = GlobalLock(previous);
    if (!before) return nullptr;
    const void *now = GlobalLock(frame);
    const int32_t width = DibHeader(before)->biWidth, height = DibHeader(before)->biHeight;
    static const RgbTriple kBlackWhite[2] = {{0, 0, 0}, {255, 255, 255}};
    HGLOBAL mask = now ? CreatePackedDib(width, height, kBlackWhite, 1) : nullptr;
    void *m = LockFresh(&mask);
    if (m) {
        for (int32_t row = 0; row < height; ++row) {
            const uint8_t *a = StoredRow(const_cast<void *>(before), row), *b = StoredRow(const_cast<void *>(now), row);
            uint8_t *bits = StoredRow(m, row);
            for (int32_t x = 0; x < width; x += 8) {
                const int32_t end = x + 8 < width ? x + 8 : width;
                uint8_t byte = 0;
                for (int32_t k = x; k < end; ++k)
                    if (a[3 * k] == b[3 * k] && a[3 * k + 1] == b[3 * k + 1] && a[3 * k + 2] == b[3 * k + 2])
                        byte = (uint8_t)(byte | 0x80 >> (k - x));
                bits[x >> 3] = byte;
            }
        }
        GlobalUnlock(mask);
    }
    if (now) GlobalUnlock(frame);
    GlobalUnlock(previous);
    return mask;
}

// Colour-table entry index of a paletted image becomes colour.
int32_t SetTableEntry(HGLOBAL image, int32_t index, COLORREF colour) {
    void *p = GlobalLock(image);
    if (!p) return 0;
    if (index >= 0 && index < DibColourTableEntries(DibHeader(p)->biBitCount)) {
        RGBQUAD *table = reinterpret_cast<RGBQUAD *>(static_cast<uint8_t *>(p) + 40);
        table[index] = RGBQUAD{GetBValue(colour), GetGValue(colour), GetRValue(colour), 0};
    }
    GlobalUnlock(image);
    return 1;
}

}  // namespace

int32_t RunBuild(void *mainWindow, const HostRecord *host, int32_t mode, const BuildOptions *options,
                 const BuildUi *ui) {
    if (!host || !host->HostCallback || !options) return 0;
    Build build{mainWindow, host, ui};

    // 1. Options, the wait cursor, the entry and its key colour.
    const bool trueColour = options->trueColour != 0;
    bool customPalette = options->customPalette != 0;
    bool supercompress = options->supercompress != 0 && !trueColour;
    build.Cursor(1);
    const EffectEntry *entry = options->effect;
    const COLORREF key = BuildKeyColour;

    // 2. Palette choice, whatever the true colour option says.
    RgbPalette palette = {};
    int32_t colours = 256;
    uint32_t bits = 0;
    bool bitsSet = false;
    int32_t transparent = -1;
    if (options->palette == FixedPaletteMatchOriginal) {
        const int32_t sourceColours = SourcePalette(palette);
        if (sourceColours > 0) {
            bits = BitsForColourCount(sourceColours);
            bitsSet = true;
        } else {
            customPalette = true;
        }
    } else {
        GetFixedPalette(palette, &bits, options->palette);
        bitsSet = true;
    }

    // 3 to 5. The effect's build.
    build.Step(0, 0);
    build.Status("Building");
    if (entry) {
        build.Status("Building");
        BuildRequest request{mainWindow, &build.list, host};
        if (!EffectBuild(entry, &request, options->values)) return build.MemoryError();
        build.Step(0, 0);
    }
    build.Step(0, 0);
    if (build.list.count < 1) return build.MemoryError();
    const int32_t frames = build.list.count;

    // 6. One frame is never supercompressed.
    if (frames == 1) supercompress = false;

    // 7. The adaptive palette, with the key colour in it.
    if (!trueColour && customPalette) {
        uint32_t made = supercompress ? 255 : 256;
        build.Status("Quantizing");
        if (!QuantizeFrames(&made, palette, &build.list)) return build.MemoryError();
        int32_t n = (int32_t)made;
        colours = n;
        const RgbTriple keyTriple{GetRValue(key), GetGValue(key), GetBValue(key)};
        if (n < 254) {
            palette[n] = keyTriple;
            ++n;
            ++colours;
        } else {
            palette[NearestPaletteIndex(keyTriple.red, keyTriple.green, keyTriple.blue, palette, n)] = keyTriple;
        }
        SortPaletteByGrey(palette, n);
        if (supercompress) {
            bits = BitsForColourCount(n + 1);
            transparent = n;
            palette[n] = keyTriple;
        } else {
            bits = BitsForColourCount(n);
        }
        bitsSet = true;
    }
    build.Step(0, 0);
    // Without an entry for the transparent pixels the frames go over complete.
    if (transparent < 0) supercompress = false;

    // 8. Supercompression: masks of the pixels unchanged since the running picture.
    if (supercompress) {
        build.Status("Supercompressing");
        std::vector<HGLOBAL> images((size_t)frames);
        bool read = true;
        for (int32_t i = 0; read && i < frames; ++i) {
            FrameRecord record;
            read = ReadFrameRecord(&build.list, i, &record) != 0;
            images[(size_t)i] = record.image;
        }
        if (read && !SupercompressPixelByPixel && SameShape24(images)) {
            const auto markFrame = [&](int32_t i, int32_t) -> int32_t {
                if (i == 0) return 1;
                FrameRecord record;
                HGLOBAL mask = nullptr;
                if (!ReadFrameRecord(&build.list, i, &record) || !(mask = MaskEqualPixels(images[i - 1], images[i])))
                    return 0;
                record.unchangedMask = mask;
                if (!WriteFrameRecord(&build.list, i, &record)) {
                    GlobalFree(mask);
                    return 0;
                }
                return 1;
            };
            if (!RunItems(frames, markFrame, [&](int32_t i, int32_t) { build.Step(i, frames); }))
                return build.MemoryError();
        } else {
            for (int32_t i = 0; i < frames; ++i) {
                build.Step(i, frames);
                FrameRecord record;
                if (!ReadFrameRecord(&build.list, i, &record)) return build.MemoryError();
                if (!build.running) {
                    if (!(build.running = DuplicateBlock(record.image))) return build.MemoryError();
                    continue;
                }
                HGLOBAL mask = nullptr;
                if (!MarkUnchanged(build.running, record.image, &mask)) return build.MemoryError();
                record.unchangedMask = mask;
                if (!WriteFrameRecord(&build.list, i, &record)) {
                    GlobalFree(mask);
                    return build.MemoryError();
                }
            }
        }
        build.Step(0, 0);
    }

    // 9. Reduction of every frame; the largest size comes from the images handed over.
    // A search over more entries than the reduced image's table holds could pick an index
    // the image cannot store (a source palette of 16 colours without black, at 4 bits).
    const int32_t tableEntries = bits <= 1 ? 2 : bits <= 4 ? 16 : 256;
    const int32_t searched = colours < tableEntries ? colours : tableEntries;
    build.Status("Remapping");
    // One matcher per worker serves all the frames that worker reduces.
    std::vector<ColourMatcher> matchers((size_t)WorkerCount());
    std::vector<char> opened((size_t)WorkerCount(), 0);
    std::vector<uint32_t> widths((size_t)frames, 0), heights((size_t)frames, 0);
    const auto reduceFrame = [&](int32_t i, int32_t worker) -> int32_t {
        FrameRecord record;
        if (!ReadFrameRecord(&build.list, i, &record)) return 0;
        HGLOBAL reduced = nullptr;
        if (!trueColour) {
            ColourMatcher *matcher = &matchers[(size_t)worker];
            if (!opened[(size_t)worker]) {
                const int32_t open = options->dither ? OpenDitherMatcher(matcher, palette, bits, searched)
                                                     : OpenColourMatcher(matcher, palette, searched);
                if (!open) return 0;
                opened[(size_t)worker] = 1;
            }
            reduced = options->dither ? DitherWithMatcher(record.image, bits, matcher)
                                     : RemapWithMatcher(record.image, bits, matcher);
            if (!reduced) return 0;
            if (supercompress) {
                bool marked = true;
                if (!record.unchangedMask) {
                    HGLOBAL keyed = ApplyKeyIndex(reduced, record.image, key, transparent);
                    if (keyed) {
                        GlobalFree(reduced);
                        reduced = keyed;
                    }
                } else {
                    marked = ApplyMask(reduced, record.unchangedMask, transparent) != 0;
                }
                if (!marked || !SetTableEntry(reduced, transparent, key)) {
                    GlobalFree(reduced);
                    return 0;
                }
                record.transparentIndex = transparent;
            }
        }
        const HGLOBAL unreduced = record.image;
        if (!trueColour) record.image = reduced;
        const void *p = GlobalLock(record.image);
        const bool written = p && WriteFrameRecord(&build.list, i, &record);
        if (p) {
            widths[(size_t)i] = (uint32_t)DibHeader(p)->biWidth;
            heights[(size_t)i] = (uint32_t)DibHeader(p)->biHeight;
            GlobalUnlock(record.image);
        }
        // The unreduced image goes only once the list names the reduced one.
        if (!trueColour) GlobalFree(written ? unreduced : record.image);
        return written ? 1 : 0;
    };
    uint32_t largestWidth = 0, largestHeight = 0;
    const int32_t reducedAll = RunItems(frames, reduceFrame, [&](int32_t i, int32_t) {
        build.Step(i, frames);
        if (widths[(size_t)i] > largestWidth) largestWidth = widths[(size_t)i];
        if (heights[(size_t)i] > largestHeight) largestHeight = heights[(size_t)i];
    });
    for (size_t worker = 0; worker < matchers.size(); ++worker)
        if (opened[worker]) CloseColourMatcher(&matchers[worker]);
    if (!reducedAll) return build.MemoryError();

    // 10. The hand-over.
    build.Step(0, 0);
    TaskRecord task;
    std::memset(&task, 0, sizeof task);
    task.recordSize = TaskRecordSize;
    task.tag = RecordTag;
    task.mainWindow = mainWindow;
    task.bits = bitsSet ? bits : 24;
    task.width = largestWidth;
    task.height = largestHeight;
    std::memcpy(task.palette, palette, sizeof palette);
    task.frameCount = (uint32_t)frames;
    if (!build.Call(nullptr, mode == BuildModeTest ? CreateTestTask : CreateTask, 0, &task))
        return build.Fail(BuildTaskError, BuildTaskErrorText);

    // 11. One AddImage per frame, in order.
    for (int32_t i = 0; i < frames; ++i) {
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

    // 12 and 13. The comment, the end of the task, the clean-up.
    if (options->comment) build.Call(&task, AddComment, 0, const_cast<char *>(BuildCommentText));
    build.Call(&task, EndTask, 1, nullptr);
    return build.Finish(1);
}
