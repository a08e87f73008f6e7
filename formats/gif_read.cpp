// GIF reading through giflib: every frame composed onto the logical screen.
#include "formats/gif_file.h"

#ifdef VORTICA_HAVE_GIF

#include <gif_lib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>

#include "formats/animation_writer.h"
#include "formats/gif_error.h"
#include "image/pixel_rows.h"
#include "platform/workers.h"

namespace {

// Rows of an interlaced image arrive in four passes.
const int kInterlaceStart[4] = {0, 4, 2, 1};
const int kInterlaceStep[4] = {8, 8, 4, 2};

struct FrameImages {
    std::vector<AnimationFrameSource> sources;
    ~FrameImages() {
        for (const AnimationFrameSource &s : sources) GlobalFree(s.image);
    }
};

// The logical screen as composed so far: a colour and an opacity per pixel.
struct Screen {
    int32_t width = 0, height = 0;
    std::vector<COLORREF> colour;
    std::vector<uint8_t> opaque;
};

// A colour-to-index table for one frame of at most 256 colours: open addressing over eight
// times as many slots, so that a lookup nearly always takes one probe (at half full, frames
// of many colours read far slower).
class FrameColours {
public:
    enum { MaxColours = 256 };
    FrameColours() { std::fill(std::begin(key_), std::end(key_), kEmpty); }
    // The index of colour, a new one when it is new; -1 when the table is already full.
    int IndexOf(COLORREF colour) {
        uint32_t slot = (colour * 2654435761u) >> (32 - kSlotBits);
        while (key_[slot] != colour) {
            if (key_[slot] == kEmpty) {
                if (count_ == MaxColours) return -1;
                key_[slot] = colour;
                index_[slot] = (uint8_t)count_;
                colours_[count_++] = colour;
                break;
            }
            slot = (slot + 1) & (kSlots - 1);
        }
        return index_[slot];
    }
    int count() const { return count_; }
    COLORREF colour(int index) const { return colours_[index]; }

private:
    enum : uint32_t { kSlotBits = 11, kSlots = 1u << kSlotBits, kEmpty = 0xFFFFFFFFu };  // no COLORREF has a top byte
    uint32_t key_[kSlots];
    uint8_t index_[kSlots] = {};
    COLORREF colours_[MaxColours];
    int count_ = 0;
};

// The composed screen as an 8-bit frame when it has at most 256 colours: its colour table
// lists them in order of first appearance from the top-left pixel, row by row, and the unused
// entries are zero. Null when there are more colours, or when memory runs out.
HGLOBAL IndexedFrameFromScreen(const Screen &screen) {
    HGLOBAL image = CreatePackedDib(screen.width, screen.height, nullptr, 8);
    void *p = LockFresh(&image);
    if (!p) return nullptr;
    FrameColours table;
    // Neighbours mostly share a colour: only a change of colour asks the table.
    COLORREF previous = screen.colour[0];
    int previousIndex = table.IndexOf(previous);
    const COLORREF *colour = screen.colour.data();
    for (int32_t y = 0; y < screen.height && previousIndex >= 0; ++y) {
        uint8_t *row = PictureRow(p, y);
        for (int32_t x = 0; x < screen.width; ++x, ++colour) {
            if (*colour != previous) {
                previous = *colour;
                previousIndex = table.IndexOf(previous);
                if (previousIndex < 0) break;
            }
            row[x] = (uint8_t)previousIndex;
        }
    }
    if (previousIndex < 0) {
        ReleaseLocked(image);
        return nullptr;
    }
    auto *entries = reinterpret_cast<RGBQUAD *>(static_cast<BITMAPINFOHEADER *>(p) + 1);
    for (int i = 0; i < table.count(); ++i) {
        const COLORREF c = table.colour(i);
        entries[i] = {GetBValue(c), GetGValue(c), GetRValue(c), 0};
    }
    GlobalUnlock(image);
    return image;
}

// The composed screen as a new frame: 32-bit with opacity when asked to keep transparency
// and some pixel is transparent, else 8-bit when the colours fit in a table (a third of the
// memory, the same pixels through the colour table), else 24-bit.
HGLOBAL FrameFromScreen(const Screen &screen, bool keepTransparency) {
    const bool opacity =
        keepTransparency && std::find(screen.opaque.begin(), screen.opaque.end(), 0) != screen.opaque.end();
    if (!opacity)
        if (HGLOBAL indexed = IndexedFrameFromScreen(screen)) return indexed;
    const uint32_t bits = opacity ? 32 : 24;
    HGLOBAL image = CreatePackedDib(screen.width, screen.height, nullptr, bits);
    void *p = LockFresh(&image);
    if (!p) return nullptr;
    const int bytes = opacity ? 4 : 3;
    for (int32_t y = 0; y < screen.height; ++y) {
        uint8_t *row = PictureRow(p, y);
        const size_t first = (size_t)y * screen.width;
        for (int32_t x = 0; x < screen.width; ++x) {
            const COLORREF colour = screen.colour[first + x];
            row[bytes * x] = GetBValue(colour);
            row[bytes * x + 1] = GetGValue(colour);
            row[bytes * x + 2] = GetRValue(colour);
            if (opacity) row[4 * x + 3] = screen.opaque[first + x] ? 255 : 0;
        }
    }
    GlobalUnlock(image);
    return image;
}

// The loop count of a NETSCAPE2.0 or ANIMEXTS1.0 application block: its sub-block 1.
bool IsLoopApplication(const GifByteType *block) {
    return block && block[0] == 11 &&
           (std::memcmp(block + 1, "NETSCAPE2.0", 11) == 0 || std::memcmp(block + 1, "ANIMEXTS1.0", 11) == 0);
}

// One frame's image data as read from the file, decoded on a worker: the LZW codes of a frame
// depend on no other frame. The codes go to giflib as a GIF of their own (the frame at 0, 0
// on a screen of its size), byte for byte as the file holds them and ending where the file
// did, so that the decoder meets the same bytes and fails, if at all, where it fails in the
// whole file.
struct PendingFrame {
    GifImageDesc desc{};
    std::vector<GifColorType> colours;  // the frame's colour table (local or global)
    GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    std::vector<GifByteType> codes;     // a GIF of the frame alone
    int32_t columns = 0, rows = 0;      // of the frame, those on the screen
    std::vector<GifPixelType> indices;  // decoded rows on the screen, top row first
    bool outOfMemory = false;
    bool cut = false;                   // the file ends inside the frame's data
    std::string broken;                 // why decoding stopped short; empty when complete
    // The reading's state once the frame's data was read: a frame that breaks undoes whatever
    // the reading ahead took in after it.
    size_t commentSize = 0;
    bool hasComment = false;
    int32_t loopCount = LoopOnce;
};

struct MemoryStream {
    const GifByteType *bytes;
    size_t size, at;
};

int ReadMemory(GifFileType *gif, GifByteType *into, int count) {
    auto *stream = static_cast<MemoryStream *>(gif->UserData);
    const size_t n = std::min<size_t>((size_t)count, stream->size - stream->at);
    std::memcpy(into, stream->bytes + stream->at, n);
    stream->at += n;
    return (int)n;
}

void PutWord(std::vector<GifByteType> *bytes, int value) {
    bytes->push_back((GifByteType)(value & 0xFF));
    bytes->push_back((GifByteType)(value >> 8 & 0xFF));
}

// The frame's image data from the file (just after its descriptor) into frame->codes; false
// when the file breaks off inside it (the codes then hold what was read).
bool ReadFrameCodes(GifFileType *gif, PendingFrame *frame) {
    std::vector<GifByteType> &codes = frame->codes;
    const GifByteType screen[] = {'G', 'I', 'F', '8', '9', 'a'};
    codes.assign(screen, screen + sizeof screen);
    PutWord(&codes, frame->desc.Width);
    PutWord(&codes, frame->desc.Height);
    codes.insert(codes.end(), {0, 0, 0, 0x2C, 0, 0, 0, 0});
    PutWord(&codes, frame->desc.Width);
    PutWord(&codes, frame->desc.Height);
    codes.push_back(frame->desc.Interlace ? 0x40 : 0);
    int codeSize = 0;
    GifByteType *block = nullptr;
    const bool first = DGifGetCode(gif, &codeSize, &block) != GIF_ERROR;
    codes.push_back((GifByteType)codeSize);  // read with the descriptor, given even when the data is not
    if (!first) return false;
    while (block) {
        codes.insert(codes.end(), block, block + block[0] + 1);
        if (DGifGetCodeNext(gif, &block) == GIF_ERROR) return false;
    }
    codes.push_back(0);
    codes.push_back(';');
    return true;
}

// Decodes the frame's codes into its rows, as the reading of the whole file would; what lies
// beyond the screen is decoded and dropped.
void DecodeFrame(PendingFrame *frame) try {
    MemoryStream stream{frame->codes.data(), frame->codes.size(), 0};
    int code = 0;
    GifFileType *gif = DGifOpen(&stream, ReadMemory, &code);
    if (!gif) {
        frame->broken = GifError(code);
        return;
    }
    const int width = frame->desc.Width, height = frame->desc.Height;
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR || DGifGetImageDesc(gif) == GIF_ERROR) {
        frame->broken = GifError(gif->Error);
    } else {
        std::vector<GifPixelType> line((size_t)width);
        frame->indices.assign((size_t)frame->columns * (size_t)frame->rows, 0);
        const int passes = frame->desc.Interlace ? 4 : 1;
        for (int pass = 0; pass < passes && frame->broken.empty(); ++pass) {
            const int start = frame->desc.Interlace ? kInterlaceStart[pass] : 0;
            const int step = frame->desc.Interlace ? kInterlaceStep[pass] : 1;
            for (int row = start; row < height; row += step) {
                if (DGifGetLine(gif, line.data(), width) == GIF_ERROR) {
                    frame->broken = GifError(gif->Error);
                    break;
                }
                if (row < frame->rows && frame->columns > 0)
                    std::memcpy(&frame->indices[(size_t)row * frame->columns], line.data(), (size_t)frame->columns);
            }
        }
    }
    DGifCloseFile(gif, &code);
    if (frame->cut && frame->broken.empty()) frame->broken = GifError(D_GIF_ERR_READ_FAILED);
    std::vector<GifByteType>().swap(frame->codes);
} catch (const std::bad_alloc &) {
    frame->outOfMemory = true;
}

// Draws a decoded frame onto the screen: its opaque pixels within the screen.
void DrawFrame(const PendingFrame &frame, Screen *screen) {
    COLORREF colours[256];
    bool drawn[256];
    for (int i = 0; i < 256; ++i) {
        const bool listed = i < (int)frame.colours.size();
        colours[i] = listed ? RGB(frame.colours[i].Red, frame.colours[i].Green, frame.colours[i].Blue) : 0;
        drawn[i] = i != frame.control.TransparentColor;
    }
    const int64_t width = screen->width;
    const GifImageDesc &desc = frame.desc;
    const int32_t columns = frame.columns;
    if (columns < 1) return;
    for (int32_t row = 0; row < frame.rows; ++row) {
        const GifPixelType *line = &frame.indices[(size_t)row * columns];
        const size_t first = (size_t)(((int64_t)desc.Top + row) * width + desc.Left);
        COLORREF *colour = &screen->colour[first];
        uint8_t *opaque = &screen->opaque[first];
        if (frame.control.TransparentColor == NO_TRANSPARENT_COLOR) {
            for (int32_t column = 0; column < columns; ++column) colour[column] = colours[line[column]];
            std::memset(opaque, 1, (size_t)columns);
            continue;
        }
        for (int32_t column = 0; column < columns; ++column) {
            const int index = line[column];
            if (!drawn[index]) continue;
            colour[column] = colours[index];
            opaque[column] = 1;
        }
    }
}

HGLOBAL Compose(GifFileType *gif, AnimationFileInfo *info, std::string *error) {
    const int64_t width = gif->SWidth, height = gif->SHeight;
    if (!ImageSizeInRange(width, height)) {
        *error = ImageTooLargeError();
        return nullptr;
    }
    const ColorMapObject *global = gif->SColorMap;
    COLORREF background = 0;
    const bool hasBackground = global && gif->SBackGroundColor < global->ColorCount;
    if (hasBackground) {
        const GifColorType &c = global->Colors[gif->SBackGroundColor];
        background = RGB(c.Red, c.Green, c.Blue);
    }
    const bool keepTransparency = info && info->keepTransparency;
    int32_t loopCount = LoopOnce;  // until a loop block says otherwise
    const int64_t frameBytes = (int64_t)DibStride(32, (int32_t)width) * height + 40;
    Screen screen, saved;
    screen.width = (int32_t)width;
    screen.height = (int32_t)height;
    screen.colour.assign((size_t)(width * height), background);
    screen.opaque.assign((size_t)(width * height), 0);
    GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    FrameImages frames;
    // A file that breaks off keeps the frames completed before the break, as viewers show them.
    std::string broken;
    auto breaks = [&](const std::string &why) { broken = why; };
    // The file is read a batch of frames ahead; the batch's frames are decoded side by side
    // and drawn in order. What the reading ahead met after a frame that breaks stays unseen.
    // A batch holds at most about 64 MiB of decoded frames and screen copies.
    const int64_t batchBytes = 64ll << 20, bytesPerFrame = width * height * (int64_t)(sizeof(COLORREF) + 2);
    const size_t batchSize = (size_t)std::max<int64_t>(1, std::min<int64_t>(WorkerCount(), batchBytes / bytesPerFrame));
    const bool sideBySide = batchSize > 1;
    std::vector<PendingFrame> batch;
    // With workers, each drawn screen is copied and made a frame side by side; the copies
    // serve batch after batch.
    std::vector<Screen> shots(sideBySide ? batchSize : 0);
    size_t drawn = 0;
    int64_t framesRead = 0;
    bool ended = false, failed = false;
    while (!ended) {
        batch.clear();
        std::string stop;  // a break met while reading ahead, once the batch is drawn
        while (batch.size() < batchSize) {
            GifRecordType type;
            if (DGifGetRecordType(gif, &type) == GIF_ERROR) {
                stop = GifError(gif->Error);
                break;
            }
            if (type == TERMINATE_RECORD_TYPE) {
                ended = true;
                break;
            }
            if (type == EXTENSION_RECORD_TYPE) {
                int code;
                GifByteType *block;
                if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) {
                    stop = GifError(gif->Error);
                    break;
                }
                if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4)
                    DGifExtensionToGCB(block[0], block + 1, &control);
                const bool comment = code == COMMENT_EXT_FUNC_CODE;
                const bool loop = code == APPLICATION_EXT_FUNC_CODE && IsLoopApplication(block);
                if (comment && info) info->hasComment = true;
                for (bool first = true; block; first = false) {
                    if (comment && info) info->comment.append((const char *)block + 1, block[0]);
                    if (loop && !first && block[0] >= 3 && block[1] == 1) loopCount = block[2] | block[3] << 8;
                    if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) {
                        stop = GifError(gif->Error);
                        break;
                    }
                }
                if (!stop.empty()) break;
                continue;
            }
            if (type != IMAGE_DESC_RECORD_TYPE) continue;
            if (DGifGetImageDesc(gif) == GIF_ERROR) {
                stop = GifError(gif->Error);
                break;
            }
            const GifImageDesc &desc = gif->Image;
            const ColorMapObject *map = desc.ColorMap ? desc.ColorMap : global;
            if (!map) {
                stop = "a frame has no colour table";
                break;
            }
            if (desc.Width < 1 || desc.Height < 1 || desc.Left < 0 || desc.Top < 0) {
                stop = "a frame has an empty or misplaced image";
                break;
            }
            if (!AnimationSizeInRange(framesRead + 1, (framesRead + 1) * frameBytes)) {
                stop = AnimationTooLargeError();
                failed = true;
                break;
            }
            ++framesRead;
            batch.emplace_back();
            PendingFrame &frame = batch.back();
            frame.desc = desc;
            frame.desc.ColorMap = nullptr;
            frame.columns = (int32_t)std::max<int64_t>(0, std::min<int64_t>(desc.Width, width - desc.Left));
            frame.rows = (int32_t)std::max<int64_t>(0, std::min<int64_t>(desc.Height, height - desc.Top));
            frame.colours.assign(map->Colors, map->Colors + map->ColorCount);
            frame.control = control;
            control = GraphicsControlBlock{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
            frame.cut = !ReadFrameCodes(gif, &frame);
            frame.commentSize = info ? info->comment.size() : 0;
            frame.hasComment = info && info->hasComment;
            frame.loopCount = loopCount;
            if (frame.cut) {
                // The decoder meets the same end of the file.
                ended = true;
                break;
            }
        }
        if (!stop.empty()) ended = true;
        // Decoded side by side, drawn in order; the first frame that breaks ends the reading.
        bool drawing = true;
        drawn = 0;
        const auto keep = [&](const PendingFrame &frame, HGLOBAL image) {
            if (!image) {
                failed = true;
                stop = "out of memory";
                return false;
            }
            frames.sources.push_back({image, 0, 0, (uint32_t)std::max(frame.control.DelayTime, 0), 0});
            if (info) info->transparentIndexes.push_back(frame.control.TransparentColor);
            return true;
        };
        const auto decode = [&](int32_t i, int32_t) -> int32_t {
            DecodeFrame(&batch[(size_t)i]);
            return 1;
        };
        const auto draw = [&](int32_t i, int32_t) {
            PendingFrame &frame = batch[(size_t)i];
            if (!drawing) return;
            if (frame.outOfMemory) {
                failed = true;
                stop = "out of memory";
                drawing = false;
                return;
            }
            if (frame.control.DisposalMode == DISPOSE_PREVIOUS) saved = screen;
            if (!frame.broken.empty()) {
                // A frame that breaks off is drawn only in part; it ends the reading and is not kept.
                breaks(frame.broken);
                if (info) {
                    info->comment.resize(frame.commentSize);
                    info->hasComment = frame.hasComment;
                }
                loopCount = frame.loopCount;
                drawing = false;
                return;
            }
            DrawFrame(frame, &screen);
            std::vector<GifPixelType>().swap(frame.indices);
            if (sideBySide) {
                Screen &shot = shots[(size_t)i];
                shot.width = screen.width;
                shot.height = screen.height;
                shot.colour = screen.colour;
                if (keepTransparency) shot.opaque = screen.opaque;
            } else if (!keep(frame, FrameFromScreen(screen, keepTransparency))) {
                drawing = false;
                return;
            }
            ++drawn;
            const GifImageDesc &desc = frame.desc;
            if (frame.control.DisposalMode == DISPOSE_BACKGROUND) {
                for (int64_t y = desc.Top; y < std::min<int64_t>(height, (int64_t)desc.Top + desc.Height); ++y)
                    for (int64_t x = desc.Left; x < std::min<int64_t>(width, (int64_t)desc.Left + desc.Width); ++x) {
                        screen.colour[(size_t)(y * width + x)] = background;
                        screen.opaque[(size_t)(y * width + x)] = 0;
                    }
            } else if (frame.control.DisposalMode == DISPOSE_PREVIOUS) {
                std::swap(screen, saved);
            }
        };
        RunItems((int32_t)batch.size(), decode, draw);
        if (sideBySide && !failed) {
            std::vector<HGLOBAL> images(drawn, nullptr);
            RunItems((int32_t)drawn, [&](int32_t i, int32_t) -> int32_t {
                images[(size_t)i] = FrameFromScreen(shots[(size_t)i], keepTransparency);
                return 1;
            }, nullptr);
            for (size_t i = 0; i < drawn; ++i)
                if (failed) {
                    if (images[i]) GlobalFree(images[i]);
                } else {
                    keep(batch[i], images[i]);
                }
        }
        if (!broken.empty()) break;
        if (failed) {
            *error = stop;
            return nullptr;
        }
        if (!stop.empty()) breaks(stop);
    }
    if (frames.sources.empty()) {
        *error = broken.empty() ? "the file holds no image" : broken;
        return nullptr;
    }
    if (!broken.empty() && info) {
        const size_t kept = frames.sources.size();
        info->warning = "the file breaks off after frame " + std::to_string(kept) + " (" + broken + "); " +
                        (kept == 1 ? std::string("the complete frame is kept") : "the " + std::to_string(kept) + " complete frames are kept");
    }
    std::vector<RgbTriple> palette;
    if (global)
        for (int i = 0; i < global->ColorCount && i < 256; ++i)
            palette.push_back({global->Colors[i].Red, global->Colors[i].Green, global->Colors[i].Blue});
    AnimationHeaderSource header{(uint32_t)width, (uint32_t)height, palette.empty() ? nullptr : palette.data(),
                                 (int32_t)palette.size(), hasBackground, background};
    HGLOBAL animation = CreateAnimationObject(&header, frames.sources.data(), (int32_t)frames.sources.size());
    if (!animation) *error = "out of memory";
    if (animation) SetAnimationLoopCount(animation, loopCount);
    if (info) info->loopCount = loopCount;
    return animation;
}

}  // namespace

bool GifSupported() { return true; }

HGLOBAL ReadGifFile(const std::string &path, AnimationFileInfo *info, std::string *error) {
    int code = 0;
    GifFileType *gif = DGifOpenFileName(path.c_str(), &code);
    if (!gif) {
        *error = code == D_GIF_ERR_OPEN_FAILED ? std::string(std::strerror(errno)) : GifError(code);
        return nullptr;
    }
    HGLOBAL animation = Compose(gif, info, error);
    DGifCloseFile(gif, &code);
    return animation;
}

#else

bool GifSupported() { return false; }

HGLOBAL ReadGifFile(const std::string &, AnimationFileInfo *, std::string *error) {
    *error = "this build of vortica reads no GIF files (use .anm)";
    return nullptr;
}

#endif
