// vortica convert and vortica sample: the source written as it is, in another kind of file.
#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "apps/vortica/inputs_outputs.h"
#include "host/animation.h"
#include "host/frame_list.h"
#include "image/quantize.h"
#include "image/remap.h"

namespace vortica {

namespace {

// Frames of more than 256 colours (transparent pixels count as one): one adaptive palette
// for all, with an entry of its own for transparent pixels (below half opacity) when some
// frame has one; only such frames take it as their transparent index. The frames are
// replaced by paletted ones; *palette and *colours get the shared palette.
bool ReduceForGif(FrameList *list, RgbTriple *palette, int32_t *colours, std::string *error) {
    bool needed = false, opacity = false;
    std::vector<char> transparentFrame((size_t)std::max<int32_t>(list->count, 0), 0);
    for (int32_t i = 0; i < list->count; ++i) {
        FrameRecord record;
        if (!ReadFrameRecord(list, i, &record)) break;
        const void *p = GlobalLock(record.image);
        if (!p) break;
        std::unordered_set<uint32_t> seen;
        const bool hasOpacity = DibHeader(p)->biBitCount == 32;
        for (int32_t y = 0; y < DibHeader(p)->biHeight && (!needed || (hasOpacity && !transparentFrame[(size_t)i])); ++y)
            for (int32_t x = 0; x < DibHeader(p)->biWidth; ++x) {
                const uint32_t v = (uint32_t)GetDibPixel(p, x, y);
                const bool transparent = hasOpacity && (v >> 24) < 128;
                transparentFrame[(size_t)i] = transparentFrame[(size_t)i] || transparent;
                if (!needed) {
                    seen.insert(transparent ? 0xFF000000u : v & 0xFFFFFFu);
                    needed = seen.size() > 256;
                }
            }
        opacity = opacity || transparentFrame[(size_t)i];
        GlobalUnlock(record.image);
    }
    *colours = 0;
    if (!needed) return true;
    FrameList opaque{nullptr, 0};
    bool ok = AllocateFrameList(&opaque, list->count) != 0;
    for (int32_t i = 0; i < list->count && ok; ++i) {
        FrameRecord record;
        ok = ReadFrameRecord(list, i, &record) && (record.image = ToTrueColour(record.image)) != nullptr &&
             WriteFrameRecord(&opaque, i, &record);
    }
    uint32_t made = opacity ? 255 : 256;
    ok = ok && QuantizeFrames(&made, palette, &opaque);
    const int32_t transparent = opacity ? (int32_t)made : -1;
    for (int32_t i = 0; i < list->count && ok; ++i) {
        FrameRecord record, flat;
        ReadFrameRecord(list, i, &record);
        ReadFrameRecord(&opaque, i, &flat);
        HGLOBAL reduced = RemapToPalette(flat.image, palette, 8, (int32_t)made);
        void *out = reduced ? GlobalLock(reduced) : nullptr;
        const void *in = out ? GlobalLock(record.image) : nullptr;
        ok = in != nullptr;
        if (ok && transparentFrame[(size_t)i]) {
            for (int32_t y = 0; y < DibHeader(in)->biHeight; ++y)
                for (int32_t x = 0; x < DibHeader(in)->biWidth; ++x)
                    if (((uint32_t)GetDibPixel(in, x, y) >> 24) < 128) SetDibPixel(out, x, y, (uint32_t)transparent);
            record.transparentIndex = transparent;
        }
        if (in) GlobalUnlock(record.image);
        if (out) GlobalUnlock(reduced);
        if (!ok) {
            if (reduced) GlobalFree(reduced);
            break;
        }
        GlobalFree(record.image);
        record.image = reduced;
        WriteFrameRecord(list, i, &record);
    }
    FreeFrameList(&opaque);
    if (!ok) *error = "out of memory";
    *colours = (int32_t)made + (opacity ? 1 : 0);
    return ok;
}

// convert and sample: SourceAnimation as it is (.anm) or frame by frame.
int WriteSource(const Invocation &call, const Input &input, const std::string &path) {
    const std::string &format = call.format;
    OutputAnimation output;
    output.hasComment = input.info.hasComment;
    output.comment = input.info.comment;
    output.loopCount = AnimationLoopCount(SourceAnimation);
    if (OutputKind(path, format) == FileKindAnm) {
        output.animation = SourceAnimation;
        return WriteOutput(call, path, output);
    }
    FrameList list{nullptr, 0};
    std::string error;
    RgbPalette palette;
    int32_t colours = 0;
    int result = ExitDone;
    // A GIF of paletted frames is written from them as they are, not from 24-bit copies.
    std::vector<int32_t> entries;
    bool read = OutputKind(path, format) == FileKindGif && PalettedFramesInOrder(SourceAnimation, &list, &entries);
    if (!read) {
        FreeFrameList(&list);
        entries.clear();
        read = FrameListKeepingOpacity(SourceAnimation, &list) && list.count >= 1;
    }
    // Frames with opacity are whole pictures: where they are transparent nothing shows, not
    // the frame before (which a transparent index means in a frame of the host's).
    std::vector<char> whole((size_t)list.count, 0);
    for (int32_t i = 0; read && i < list.count; ++i) {
        FrameRecord record;
        ReadFrameRecord(&list, i, &record);
        const void *p = GlobalLock(record.image);
        whole[(size_t)i] = p && DibHeader(p)->biBitCount == 32;
        if (p) GlobalUnlock(record.image);
    }
    const auto write = [&](bool *tooManyColours) {
        output.frames.clear();
        for (int32_t i = 0; i < list.count; ++i) {
            FrameRecord record;
            ReadFrameRecord(&list, i, &record);
            output.frames.push_back({record.image, record.chunkValue32, record.transparentIndex, whole[(size_t)i] != 0,
                                     (size_t)i < entries.size() ? entries[(size_t)i] : 0});
        }
        return WriteOutput(call, path, output, false, tooManyColours);
    };
    // A GIF keeps the frames' own colours wherever its tables can hold them; only where a
    // frame changes more colours than one table holds are all reduced to one palette.
    bool tooManyColours = false;
    if (!read) {
        result = InputError(input.name, "its frames cannot be read");
    } else if ((result = write(OutputKind(path, format) == FileKindGif ? &tooManyColours : nullptr)) != ExitDone &&
               tooManyColours) {
        entries.clear();  // the reduced frames' tables are the palette
        if (!ReduceForGif(&list, palette, &colours, &error)) {
            result = InputError(input.name, error);
        } else {
            // The built-in sample is made of many colours; its GIF is reduced as a matter of course.
            if (input.path != kSampleInput)
                Warn(input.name + ": a frame has more colours than a GIF frame holds; the frames are reduced to one palette of " +
                     std::to_string(colours) + " colours");
            if (colours > 0) {
                output.palette = palette;
                output.paletteCount = colours;
            }
            result = write(nullptr);
        }
    }
    FreeFrameList(&list);
    return result;
}

}  // namespace

int Convert(Invocation *call) {
    Input input;
    std::string output;
    if (int result = TakeInputAndOutput(call, "convert wants INPUT OUTPUT", true, &input, &output)) return result;
    if (int result = OpenInput(&input, *call)) return result;
    if (int result = SetSourceDelays(*call, input, OutputKind(output, call->format))) return result;
    return WriteSource(*call, input, output);
}

int Sample(Invocation *call) {
    Input input;
    std::string output;
    if (int result = TakeInputAndOutput(call, "sample wants OUTPUT", false, &input, &output)) return result;
    input.path = kSampleInput;
    if (int result = OpenInput(&input, *call)) return result;
    return WriteSource(*call, input, output);
}

}  // namespace vortica
