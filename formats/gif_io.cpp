// GIF files through giflib: frames composed onto the logical screen, and GIF89a writing.
#include "formats/image_files.h"

#ifdef VORTICA_HAVE_GIF

#include <fcntl.h>
#include <gif_lib.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <new>

#include "formats/animation_writer.h"
#include "formats/gif_frame_layout.h"
#include "formats/gif_lzw.h"
#include "image/pixel_rows.h"
#include "platform/workers.h"

namespace {

// Rows of an interlaced image arrive in four passes.
const int kInterlaceStart[4] = {0, 4, 2, 1};
const int kInterlaceStep[4] = {8, 8, 4, 2};

std::string GifError(int code) {
    const char *text = GifErrorString(code);
    return text ? text : "not a readable GIF file";
}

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

// A GIF colour map of 2^bits entries from the first entries of a palette.
ColorMapObject *MakeMap(const RgbTriple *palette, int32_t count, int bits) {
    GifColorType colours[256] = {};
    for (int i = 0; i < (1 << bits) && i < count; ++i) colours[i] = {palette[i].red, palette[i].green, palette[i].blue};
    return GifMakeMapObject(1 << bits, colours);
}

int BitsFor(int32_t entries) {
    int bits = 1;
    while ((1 << bits) < entries && bits < 8) ++bits;
    return bits;
}

// The colour key of transparent pixels while a frame is indexed: no COLORREF has a top byte.
const uint32_t TransparentKey = 0xFF000000u;

// One frame as indexes plus the colour table they refer to.
struct IndexedFrame {
    int32_t width = 0, height = 0;
    std::vector<GifPixelType> pixels;  // top row first
    std::vector<RgbTriple> table;
    int32_t transparentIndex = -1;
    bool wholePicture = false;  // transparent pixels show nothing, not the frame before
};

bool IndexFrame(const OutputFrame &frame, IndexedFrame *out, std::string *error) {
    const void *p = GlobalLock(frame.image);
    if (!p) {
        *error = "a frame cannot be read";
        return false;
    }
    const BITMAPINFOHEADER *h = DibHeader(p);
    out->width = h->biWidth;
    out->height = h->biHeight;
    out->transparentIndex = frame.transparentIndex;
    out->wholePicture = frame.wholePicture || h->biBitCount == 32;
    out->pixels.resize((size_t)out->width * out->height);
    bool ok = true;
    if (h->biBitCount <= 8) {
        RgbPalette table;
        out->table.assign(table, table + DibColourTable(p, table));
        for (int32_t y = 0; y < out->height; ++y) {
            GifPixelType *row = &out->pixels[(size_t)y * out->width];
            if (h->biBitCount == 8) {
                std::memcpy(row, PictureRow(p, y), (size_t)out->width);
                continue;
            }
            for (int32_t x = 0; x < out->width; ++x) row[x] = (GifPixelType)GetDibPixel(p, x, y);
        }
    } else {
        // A true-colour frame: its own colours, when there are few enough. Pixels below half
        // opacity share one entry of their own, the transparent index.
        std::map<uint32_t, int> index;
        const bool opacity = h->biBitCount == 32;
        for (int32_t y = 0; y < out->height && ok; ++y)
            for (int32_t x = 0; x < out->width; ++x) {
                const uint32_t pixel = (uint32_t)GetDibPixel(p, x, y);
                const uint32_t colour = opacity && (pixel >> 24) < 128 ? TransparentKey : pixel & 0xFFFFFFu;
                auto found = index.find(colour);
                if (found == index.end()) {
                    if (index.size() == 256) {
                        ok = false;
                        break;
                    }
                    found = index.emplace(colour, (int)index.size()).first;
                    if (colour == TransparentKey) out->transparentIndex = found->second;
                    out->table.push_back({GetRValue(colour), GetGValue(colour), GetBValue(colour)});
                }
                out->pixels[(size_t)y * out->width + x] = (GifPixelType)found->second;
            }
        if (!ok) *error = "a true-colour frame has more than 256 colours; a GIF cannot hold it";
    }
    GlobalUnlock(frame.image);
    return ok;
}

bool PutLoopAndComment(GifFileType *gif, const OutputAnimation &animation) {
    static const GifByteType kNetscape[11] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    const int32_t loops = std::min<int32_t>(animation.loopCount, MaxLoopCount);
    const GifByteType loopBlock[3] = {1, (GifByteType)(loops & 0xFF), (GifByteType)(loops >> 8)};
    if (loops >= 0 && (EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
                       EGifPutExtensionBlock(gif, sizeof kNetscape, kNetscape) == GIF_ERROR ||
                       EGifPutExtensionBlock(gif, sizeof loopBlock, loopBlock) == GIF_ERROR ||
                       EGifPutExtensionTrailer(gif) == GIF_ERROR))
        return false;
    if (!animation.hasComment || animation.comment.empty()) return true;
    if (EGifPutExtensionLeader(gif, COMMENT_EXT_FUNC_CODE) == GIF_ERROR) return false;
    for (size_t at = 0; at < animation.comment.size(); at += 255) {
        const size_t length = std::min<size_t>(255, animation.comment.size() - at);
        if (EGifPutExtensionBlock(gif, (int)length, animation.comment.data() + at) == GIF_ERROR) return false;
    }
    return EGifPutExtensionTrailer(gif) != GIF_ERROR;
}

bool SameColours(const RgbTriple &a, const RgbTriple &b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; }

// What one frame writes: where, how it leaves the screen for the next, its colour table and
// its indexes.
struct FrameImage {
    GifRect rect;
    int32_t disposal;
    const std::vector<RgbTriple> *table;
    const GifPixelType *pixels;  // rect.width * rect.height, top row first
    int32_t transparentIndex;    // -1 for none
    uint32_t delay;
};

void PutLittle16(std::vector<uint8_t> *out, uint32_t value) {
    out->push_back((uint8_t)(value & 0xFF));
    out->push_back((uint8_t)(value >> 8 & 0xFF));
}

// One frame's bytes: its graphic control block, its image descriptor (with a local colour
// table unless the global one, of globalEntries entries, holds its colours; a local table
// holds the entries up to the highest index the frame writes) and its image data. Where
// choice is given, a pixel whose entry is nonzero may be written transparent instead. False
// as soon as the bytes grow past limit (the frame is then left unfinished in *out).
bool PutFrame(const FrameImage &frame, const RgbTriple *global, int globalEntries, const uint8_t *choice, size_t limit,
              std::vector<uint8_t> *out) {
    const size_t start = out->size();
    const bool transparent = frame.transparentIndex >= 0 && frame.transparentIndex < 256;
    const uint8_t gce[] = {0x21, 0xF9, 4, (uint8_t)(frame.disposal << 2 | (transparent ? 1 : 0)),
                           (uint8_t)(std::min<uint32_t>(frame.delay, 65535) & 0xFF), (uint8_t)(std::min<uint32_t>(frame.delay, 65535) >> 8),
                           (uint8_t)(transparent ? frame.transparentIndex : 0), 0};
    out->insert(out->end(), gce, gce + sizeof gce);
    const size_t count = (size_t)frame.rect.width * frame.rect.height;
    int32_t highest = count ? *std::max_element(frame.pixels, frame.pixels + count) : 0;
    if (choice && transparent) highest = std::max(highest, frame.transparentIndex);
    const std::vector<RgbTriple> &table = *frame.table;
    const size_t compared = std::min<size_t>(table.size(), (size_t)globalEntries);
    const bool sameTable = global && highest < globalEntries && table.size() <= 256 &&
                           std::equal(table.begin(), table.begin() + (ptrdiff_t)compared, global, SameColours);
    const int bits = sameTable ? BitsFor(globalEntries) : BitsFor(std::max<int32_t>(highest + 1, 2));
    out->push_back(0x2C);
    PutLittle16(out, (uint32_t)frame.rect.left);
    PutLittle16(out, (uint32_t)frame.rect.top);
    PutLittle16(out, (uint32_t)frame.rect.width);
    PutLittle16(out, (uint32_t)frame.rect.height);
    out->push_back(sameTable ? 0 : (uint8_t)(0x80 | (bits - 1)));
    if (!sameTable)
        for (size_t i = 0; i < (size_t)1 << bits; ++i) {
            const RgbTriple c = i < table.size() ? table[i] : RgbTriple{0, 0, 0};
            out->insert(out->end(), {c.red, c.green, c.blue});
        }
    const size_t head = out->size() - start;
    return head <= limit && GifLzwEncode(frame.pixels, choice, (uint8_t)(transparent ? frame.transparentIndex : 0), count,
                                         std::max(bits, 2), limit == SIZE_MAX ? SIZE_MAX : limit - head, out);
}

// giflib's output into a block of memory.
int AppendOutput(GifFileType *gif, const GifByteType *bytes, int length) {
    try {
        auto *out = static_cast<std::vector<uint8_t> *>(gif->UserData);
        out->insert(out->end(), bytes, bytes + length);
        return length;
    } catch (...) {
        return 0;  // giflib reports the short write
    }
}

// The screen descriptor every stream of one file starts with.
struct ScreenSetup {
    int32_t width, height, background;
    ColorMapObject *globalMap;
};

// A giflib stream into out with the file's screen descriptor written; null (error set) when
// it cannot be opened or written.
GifFileType *OpenMemoryStream(std::vector<uint8_t> *out, const ScreenSetup &screen, std::string *error) {
    int code = 0;
    GifFileType *gif = EGifOpen(out, AppendOutput, &code);
    if (!gif) {
        *error = GifError(code);
        return nullptr;
    }
    EGifSetGifVersion(gif, true);
    if (EGifPutScreenDesc(gif, screen.width, screen.height, 8, screen.background, screen.globalMap) == GIF_ERROR) {
        *error = GifError(gif->Error);
        EGifCloseFile(gif, &code);
        return nullptr;
    }
    return gif;
}

// Closes a memory stream and drops the trailer giflib ends it with; false (error set) when
// something failed.
bool CloseMemoryStream(GifFileType *gif, std::vector<uint8_t> *out, bool ok, std::string *error) {
    if (!ok) *error = GifError(gif->Error ? gif->Error : E_GIF_ERR_NOT_ENOUGH_MEM);
    int closeError = 0;
    if (EGifCloseFile(gif, &closeError) == GIF_ERROR && ok) {
        *error = GifError(closeError);
        ok = false;
    }
    if (ok && !out->empty()) out->pop_back();
    return ok;
}

bool WriteAll(int handle, const std::vector<uint8_t> &bytes) {
    for (size_t at = 0; at < bytes.size();) {
        const auto written = write(handle, bytes.data() + at, (unsigned)std::min<size_t>(bytes.size() - at, 1u << 30));
        if (written <= 0) return false;
        at += (size_t)written;
    }
    return true;
}

// What every frame of one file is written with.
struct EncodeSetup {
    ScreenSetup screen;  // the head's
    const RgbTriple *global;  // null: no global colour table
    int globalEntries;
};

// A colour's index in a frame's colour table: the first entry of that colour, never the
// transparent index. Open addressing over four times as many slots as a table has entries.
class TableIndexes {
public:
    TableIndexes(const std::vector<RgbTriple> &table, int32_t transparentIndex) {
        std::fill(std::begin(key_), std::end(key_), GifClearKey);
        for (size_t i = 0; i < table.size(); ++i)
            if ((int32_t)i != transparentIndex) Add(KeyOf(table[i]), (int)i);
    }
    static uint32_t KeyOf(const RgbTriple &c) { return RGB(c.red, c.green, c.blue); }
    // Adds a colour the table does not hold yet (a later entry of a colour it holds is left out).
    void Add(uint32_t key, int index) {
        uint32_t slot = SlotOf(key);
        while (key_[slot] != GifClearKey && key_[slot] != key) slot = (slot + 1) & (kSlots - 1);
        if (key_[slot] == key) return;
        key_[slot] = key;
        index_[slot] = (uint8_t)index;
    }
    // -1 when the table has no such colour.
    int Find(uint32_t key) const {
        for (uint32_t slot = SlotOf(key);; slot = (slot + 1) & (kSlots - 1)) {
            if (key_[slot] == key) return index_[slot];
            if (key_[slot] == GifClearKey) return -1;
        }
    }

private:
    enum : uint32_t { kSlotBits = 10, kSlots = 1u << kSlotBits };
    static uint32_t SlotOf(uint32_t key) { return (key * 2654435761u) >> (32 - kSlotBits); }
    uint32_t key_[kSlots];
    uint8_t index_[kSlots] = {};
};

enum PlacedResult { PlacedWritten = 1, PlacedImpossible = 2 };

// A placed frame in the smaller of two forms: every pixel in its colour, or each unchanged
// pixel in its colour or transparent, whichever the compression goes on matching. The
// transparent index is the frame's own where no pixel that must show a colour uses it, else
// the first such entry. PlacedImpossible when the frame's colour table cannot take a colour
// that a changed pixel shows, or has no entry left for transparency where a pixel must be
// transparent.
int32_t EncodePlaced(const EncodeSetup &setup, const GifPlacedFrame &placed, const IndexedFrame &frame, uint32_t delay,
                     std::vector<uint8_t> *body) {
    std::vector<RgbTriple> table = frame.table;
    const int32_t given = frame.transparentIndex >= 0 && frame.transparentIndex < 256 ? frame.transparentIndex : -1;
    TableIndexes indexes(table, given);
    const size_t count = placed.picture.size();
    std::vector<GifPixelType> pixels(count);
    std::vector<uint8_t> unchanged(count);
    bool usedAnywhere[256] = {}, usedChanged[256] = {};
    // Pixels that can only be drawn transparent: clear ones, and unchanged ones of a colour
    // the table lacks.
    std::vector<uint8_t> onlyTransparent(count, 0);
    bool anyClear = false, anyMissing = false, anyUnchanged = false;
    uint32_t lastKey = GifClearKey;
    int lastIndex = -1;
    for (size_t p = 0; p < count; ++p) {
        const uint32_t key = placed.picture[p];
        unchanged[p] = key == placed.below[p];
        anyUnchanged = anyUnchanged || unchanged[p];
        if (key == GifClearKey) {
            anyClear = true;
            onlyTransparent[p] = 1;
            continue;
        }
        int index = key == lastKey ? lastIndex : indexes.Find(key);
        if (index < 0 && unchanged[p]) {
            anyMissing = true;
            onlyTransparent[p] = 1;
            continue;
        }
        if (index < 0) {
            if (table.size() >= 256) return PlacedImpossible;
            index = (int)table.size();
            table.push_back({GetRValue(key), GetGValue(key), GetBValue(key)});
            indexes.Add(key, index);
        }
        lastKey = key;
        lastIndex = index;
        pixels[p] = (GifPixelType)index;
        usedAnywhere[index] = true;
        if (!unchanged[p]) usedChanged[index] = true;
    }
    // An entry may serve as transparent index where no pixel that must show its colour uses
    // it: one of the table's, or one added after them.
    const int32_t entries = (int32_t)std::min<size_t>(table.size() + 1, 256);
    int32_t plainIndex = given >= 0 && !usedAnywhere[given] ? given : -1;
    int32_t choiceIndex = given >= 0 && !usedChanged[given] ? given : -1;
    for (int32_t i = 0; i < entries; ++i) {
        if (plainIndex < 0 && !usedAnywhere[i]) plainIndex = i;
        if (choiceIndex < 0 && !usedChanged[i]) choiceIndex = i;
    }
    const bool plainForm = !anyMissing && (!anyClear || plainIndex >= 0), choiceForm = anyUnchanged && choiceIndex >= 0;
    if (!plainForm && !choiceForm) return PlacedImpossible;
    table.resize(std::max<size_t>(table.size(), (size_t)std::max(plainIndex, choiceIndex) + 1), RgbTriple{0, 0, 0});
    const auto transparentAs = [&](int32_t index) {
        if (anyClear || anyMissing)
            for (size_t p = 0; p < count; ++p)
                if (onlyTransparent[p]) pixels[p] = (GifPixelType)index;
    };
    // The second form first, as it nearly always wins: the first then stops once it is larger.
    FrameImage image{placed.rect, placed.disposal, &table, pixels.data(), choiceIndex, delay};
    body->clear();
    if (choiceForm) {
        transparentAs(choiceIndex);
        PutFrame(image, setup.global, setup.globalEntries, unchanged.data(), SIZE_MAX, body);
    }
    if (plainForm) {
        std::vector<uint8_t> candidate;
        transparentAs(plainIndex);
        image.transparentIndex = anyClear ? plainIndex : -1;
        if (PutFrame(image, setup.global, setup.globalEntries, nullptr, choiceForm ? body->size() - 1 : SIZE_MAX, &candidate))
            body->swap(candidate);
    }
    return PlacedWritten;
}

// The screen as the frame shows it: its own pixels over the picture before it (or a clear
// screen). A frame's transparent pixels show the picture before, or nothing where the frame
// is a whole picture; beyond a smaller frame likewise. Whether some pixel shows nothing
// (previousShowsNothing: whether one of the picture before does).
bool ComposePicture(const IndexedFrame &frame, const std::vector<uint32_t> *previous, bool previousShowsNothing,
                    int32_t width, int32_t height, std::vector<uint32_t> *picture) {
    const bool keepsBelow = !frame.wholePicture && previous;
    if (keepsBelow)
        *picture = *previous;
    else
        picture->assign((size_t)width * height, GifClearKey);
    uint32_t keys[256];
    for (size_t i = 0; i < 256; ++i) keys[i] = i < frame.table.size() ? TableIndexes::KeyOf(frame.table[i]) : 0;
    const int32_t transparent = frame.transparentIndex;
    const int32_t rows = std::min(frame.height, height), columns = std::min(frame.width, width);
    for (int32_t y = 0; y < rows; ++y) {
        const GifPixelType *in = &frame.pixels[(size_t)y * frame.width];
        uint32_t *out = picture->data() + (size_t)y * width;
        for (int32_t x = 0; x < columns; ++x) {
            if (in[x] != transparent)
                out[x] = keys[in[x]];
            else if (!keepsBelow)
                out[x] = GifClearKey;
        }
    }
    if (keepsBelow && !previousShowsNothing) return false;
    return std::find(picture->begin(), picture->end(), (uint32_t)GifClearKey) != picture->end();
}

// Frames as they are given: each whole at the top left, drawn over the one before.
bool EncodeAsGiven(const EncodeSetup &setup, const OutputAnimation &animation, std::vector<std::vector<uint8_t>> *bodies,
                   std::string *error) {
    const int32_t count = (int32_t)animation.frames.size();
    std::vector<std::string> errors((size_t)count);
    const auto compress = [&](int32_t i, int32_t) -> int32_t {
        IndexedFrame frame;
        if (!IndexFrame(animation.frames[(size_t)i], &frame, &errors[(size_t)i])) return 0;
        const FrameImage image{GifRect{0, 0, frame.width, frame.height}, GifKeep, &frame.table, frame.pixels.data(),
                               frame.transparentIndex, animation.frames[(size_t)i].delay};
        PutFrame(image, setup.global, setup.globalEntries, nullptr, SIZE_MAX, &(*bodies)[(size_t)i]);
        return 1;
    };
    return RunItems(count, compress, [&](int32_t i, int32_t compressed) {
        if (!compressed) *error = errors[(size_t)i];
    });
}

// Frames laid out as the smallest rectangles that show the same pictures (gif_frame_layout.h),
// a batch at a time so that only a few pictures are held: while the frames of a batch are
// indexed side by side and composed and laid out in order as they come, the frames placed
// before are compressed beside them. *impossible when some frame cannot be laid out (see
// EncodePlaced).
bool EncodeLaidOut(const EncodeSetup &setup, const OutputAnimation &animation, std::vector<std::vector<uint8_t>> *bodies,
                   bool *impossible, std::string *error) {
    const int32_t count = (int32_t)animation.frames.size();
    const int32_t width = setup.screen.width, height = setup.screen.height;
    std::vector<IndexedFrame> frames((size_t)count);
    std::vector<GifPlacedFrame> placed((size_t)count);
    std::vector<std::string> errors((size_t)count);
    std::vector<int32_t> results((size_t)count, PlacedWritten);
    GifFrameLayout layout;
    StartGifLayout(&layout, width, height);
    std::vector<uint32_t> picture;
    bool showsNothing = false;  // some pixel of the last picture shows nothing
    std::vector<GifPlacedFrame> spare;
    const int32_t batch = std::max<int32_t>(4, WorkerCount());
    int32_t placedEnd = 0, writtenEnd = 0;
    // Compresses placed frame i; the done step hands its buffers on.
    const auto write = [&](size_t i) -> int32_t {
        results[i] = EncodePlaced(setup, placed[i], frames[i], animation.frames[i].delay, &(*bodies)[i]);
        return results[i] == PlacedWritten ? 1 : 0;
    };
    const auto written = [&](size_t i) {
        if (results[i] == PlacedImpossible) *impossible = true;
        spare.emplace_back();
        spare.back().picture.swap(placed[i].picture);
        spare.back().below.swap(placed[i].below);
    };
    for (int32_t start = 0, end;; start = end) {
        // Frames start..end-1 are indexed and laid out; frames first..last-1, placed before,
        // are compressed.
        end = std::min(count, start + batch);
        const int32_t first = writtenEnd, last = placedEnd;
        const int32_t items = std::max(end - start, last - first);
        if (items == 0) break;
        const auto work = [&](int32_t item, int32_t) -> int32_t {
            const size_t i = (size_t)(start + item), k = (size_t)(first + item);
            if (start + item < end && !IndexFrame(animation.frames[i], &frames[i], &errors[i])) return 0;
            return first + item < last ? write(k) : 1;
        };
        const auto done = [&](int32_t item, int32_t result) {
            const int32_t i = start + item;
            if (!result) {
                if (i < end && !errors[(size_t)i].empty()) *error = errors[(size_t)i];
                if (first + item < last && results[(size_t)(first + item)] == PlacedImpossible) *impossible = true;
                return;
            }
            if (first + item < last) written((size_t)(first + item));
            if (i >= end) return;
            showsNothing = ComposePicture(frames[(size_t)i], LastGifPicture(&layout), showsNothing, width, height, &picture);
            std::vector<GifPixelType>().swap(frames[(size_t)i].pixels);  // the picture holds them now
            GifPlacedFrame &target = placed[(size_t)(i > 0 ? i - 1 : 0)];
            if (!spare.empty()) {  // buffers of a frame already written, so that no new pages are touched
                target.picture.swap(spare.back().picture);
                target.below.swap(spare.back().below);
                spare.pop_back();
            }
            if (AddGifPicture(&layout, &picture, showsNothing, &target)) placedEnd = i;
        };
        if (!RunItems(items, work, done)) return false;
        writtenEnd = last;
        if (end == count && start < count && FinishGifLayout(&layout, &placed[(size_t)count - 1])) placedEnd = count;
    }
    return writtenEnd == count;
}

bool Encode(const std::string &path, const OutputAnimation &animation, std::string *error) {
    const int32_t count = (int32_t)animation.frames.size();
    if (count == 0) {
        *error = "no frame to write";
        return false;
    }
    int32_t width = (int32_t)animation.width, height = (int32_t)animation.height;
    for (const OutputFrame &frame : animation.frames) {
        const void *p = GlobalLock(frame.image);
        if (!p) {
            *error = "a frame cannot be read";
            return false;
        }
        const int32_t frameWidth = DibHeader(p)->biWidth, frameHeight = DibHeader(p)->biHeight;
        GlobalUnlock(frame.image);
        if (frameWidth > 65535 || frameHeight > 65535) {
            *error = "a frame is too large for a GIF";
            return false;
        }
        if (!animation.width) width = std::max(width, frameWidth);
        if (!animation.height) height = std::max(height, frameHeight);
    }
    if (width > 65535 || height > 65535 || (int64_t)width * height > MaxImagePixels) {
        *error = "the screen is too large for a GIF";
        return false;
    }
    // A global colour table only when the frames share a real palette. Otherwise every frame
    // carries its own table.
    const int globalBits = BitsFor(animation.palette ? std::max<int32_t>(animation.paletteCount, 2) : 2);
    RgbPalette globalPalette = {};
    if (animation.palette)
        std::memcpy(globalPalette, animation.palette, sizeof(RgbTriple) * (size_t)std::min(256, animation.paletteCount));
    const int32_t first = animation.frames[0].transparentIndex;
    const int32_t background = animation.palette && first >= 0 && first < 256 ? first : 0;
    ColorMapObject *globalMap = animation.palette ? MakeMap(globalPalette, 256, globalBits) : nullptr;
    if (animation.palette && !globalMap) {
        *error = GifError(E_GIF_ERR_NOT_ENOUGH_MEM);
        return false;
    }
    const EncodeSetup setup{ScreenSetup{width, height, background, globalMap}, animation.palette ? globalPalette : nullptr,
                            1 << globalBits};

    // The head: screen descriptor, loop count and comment; then each frame's bytes.
    std::vector<uint8_t> head;
    GifFileType *gif = OpenMemoryStream(&head, setup.screen, error);
    bool ok = gif && CloseMemoryStream(gif, &head, PutLoopAndComment(gif, animation), error);
    std::vector<std::vector<uint8_t>> bodies((size_t)count);
    bool impossible = false;
    if (ok) ok = EncodeLaidOut(setup, animation, &bodies, &impossible, error);
    if (!ok && impossible) ok = EncodeAsGiven(setup, animation, &bodies, error);
    if (globalMap) GifFreeMapObject(globalMap);
    if (!ok) return false;

    // Opened here, not by giflib, so that the file gets the usual permissions; binary, as the
    // bytes go out through write().
#ifdef O_BINARY
    const int binary = O_BINARY;
#else
    const int binary = 0;
#endif
    const int handle = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | binary, 0666);
    if (handle < 0) {
        *error = std::strerror(errno);
        return false;
    }
    ok = WriteAll(handle, head);
    for (size_t i = 0; ok && i < bodies.size(); ++i) ok = WriteAll(handle, bodies[i]);
    static const std::vector<uint8_t> kTrailer = {0x3B};
    ok = ok && WriteAll(handle, kTrailer);
    if (close(handle) != 0) ok = false;
    if (!ok) *error = std::strerror(errno ? errno : EIO);
    return ok;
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

bool WriteGifFile(const std::string &path, const OutputAnimation &animation, std::string *error) {
    SafeOutput output;
    const std::string temporary = BeginSafeOutput(&output, path);
    if (Encode(temporary, animation, error)) return CommitSafeOutput(&output, error);
    AbandonSafeOutput(&output);
    return false;
}

#else

bool GifSupported() { return false; }

HGLOBAL ReadGifFile(const std::string &, AnimationFileInfo *, std::string *error) {
    *error = "this build of vortica reads no GIF files (use .anm)";
    return nullptr;
}

bool WriteGifFile(const std::string &, const OutputAnimation &, std::string *error) {
    *error = "this build of vortica writes no GIF files (use .anm)";
    return false;
}

#endif
