// GIF files through giflib: frames composed onto the logical screen, and GIF89a writing.
#include "apps/common/image_files.h"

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
#include <cstring>
#include <iterator>
#include <map>

#include "apps/common/animation_writer.h"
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
    std::vector<GifPixelType> line;
    GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    FrameImages frames;
    // A file that breaks off keeps the frames completed before the break, as viewers show them.
    std::string broken;
    auto breaks = [&](const std::string &why) { broken = why; };
    while (broken.empty()) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) {
            breaks(GifError(gif->Error));
            break;
        }
        if (type == TERMINATE_RECORD_TYPE) break;
        if (type == EXTENSION_RECORD_TYPE) {
            int code;
            GifByteType *block;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) {
                breaks(GifError(gif->Error));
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
                    breaks(GifError(gif->Error));
                    break;
                }
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif) == GIF_ERROR) {
            breaks(GifError(gif->Error));
            break;
        }
        const GifImageDesc &desc = gif->Image;
        const ColorMapObject *map = desc.ColorMap ? desc.ColorMap : global;
        if (!map) {
            breaks("a frame has no colour table");
            break;
        }
        if (desc.Width < 1 || desc.Height < 1 || desc.Left < 0 || desc.Top < 0) {
            breaks("a frame has an empty or misplaced image");
            break;
        }
        if (!AnimationSizeInRange((int64_t)frames.sources.size() + 1, ((int64_t)frames.sources.size() + 1) * frameBytes)) {
            *error = AnimationTooLargeError();
            return nullptr;
        }
        if (control.DisposalMode == DISPOSE_PREVIOUS) saved = screen;
        // A frame that breaks off is drawn only in part; it ends the reading and is not kept.
        line.assign((size_t)desc.Width, 0);
        const int passes = desc.Interlace ? 4 : 1;
        for (int pass = 0; pass < passes && broken.empty(); ++pass) {
            const int start = desc.Interlace ? kInterlaceStart[pass] : 0;
            const int step = desc.Interlace ? kInterlaceStep[pass] : 1;
            for (int row = start; row < desc.Height; row += step) {
                if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) {
                    breaks(GifError(gif->Error));
                    break;
                }
                const int64_t y = (int64_t)desc.Top + row;
                if (y >= height) continue;
                for (int column = 0; column < desc.Width; ++column) {
                    const int64_t x = (int64_t)desc.Left + column;
                    const int index = line[column];
                    if (x >= width || index == control.TransparentColor) continue;
                    COLORREF colour = 0;
                    if (index < map->ColorCount) {
                        const GifColorType &c = map->Colors[index];
                        colour = RGB(c.Red, c.Green, c.Blue);
                    }
                    screen.colour[(size_t)(y * width + x)] = colour;
                    screen.opaque[(size_t)(y * width + x)] = 1;
                }
            }
        }
        if (!broken.empty()) break;
        HGLOBAL image = FrameFromScreen(screen, keepTransparency);
        if (!image) {
            *error = "out of memory";
            return nullptr;
        }
        frames.sources.push_back({image, 0, 0, (uint32_t)std::max(control.DelayTime, 0), 0});
        if (info) info->transparentIndexes.push_back(control.TransparentColor);
        if (control.DisposalMode == DISPOSE_BACKGROUND) {
            for (int64_t y = desc.Top; y < std::min<int64_t>(height, (int64_t)desc.Top + desc.Height); ++y)
                for (int64_t x = desc.Left; x < std::min<int64_t>(width, (int64_t)desc.Left + desc.Width); ++x) {
                    screen.colour[(size_t)(y * width + x)] = background;
                    screen.opaque[(size_t)(y * width + x)] = 0;
                }
        } else if (control.DisposalMode == DISPOSE_PREVIOUS) {
            std::swap(screen, saved);
        }
        control = GraphicsControlBlock{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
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

// One frame: its graphic control block, its image descriptor (with a local colour table
// unless the global one, of globalEntries entries, holds its colours) and its pixels.
bool EncodeFrame(GifFileType *gif, const IndexedFrame &frame, uint32_t delay, const RgbTriple *global, int globalEntries) {
    GraphicsControlBlock control{DISPOSE_DO_NOT, false, (int)std::min<uint32_t>(delay, 65535),
                                 frame.transparentIndex >= 0 && frame.transparentIndex < 256 ? frame.transparentIndex
                                                                                             : NO_TRANSPARENT_COLOR};
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, (int)length, extension) == GIF_ERROR) return false;
    const bool sameTable = global && frame.table.size() <= 256 &&
                           std::equal(frame.table.begin(), frame.table.begin() + std::min<size_t>(frame.table.size(), (size_t)globalEntries),
                                      global, SameColours);
    ColorMapObject *local = nullptr;
    if (!sameTable) {
        std::vector<RgbTriple> table = frame.table;
        table.resize(256);
        local = MakeMap(table.data(), 256, BitsFor(std::max<int32_t>((int32_t)frame.table.size(), 2)));
        if (!local) return false;
    }
    bool ok = EGifPutImageDesc(gif, 0, 0, frame.width, frame.height, false, local) != GIF_ERROR;
    for (int32_t y = 0; ok && y < frame.height; ++y)
        ok = EGifPutLine(gif, const_cast<GifPixelType *>(&frame.pixels[(size_t)y * frame.width]), frame.width) != GIF_ERROR;
    if (local) GifFreeMapObject(local);
    return ok;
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

bool Encode(const std::string &path, const OutputAnimation &animation, std::string *error) {
    // Frames are indexed and compressed each into its own block, side by side when workers
    // were asked for, then written in order: the bytes of one stream written frame after frame.
    const int32_t count = (int32_t)animation.frames.size();
    std::vector<IndexedFrame> frames((size_t)count);
    std::vector<std::string> errors((size_t)count);
    std::vector<int32_t> highest((size_t)count, 0);
    int32_t width = (int32_t)animation.width, height = (int32_t)animation.height;
    int32_t highestIndex = 1;
    const auto index = [&](int32_t i, int32_t) -> int32_t {
        IndexedFrame &frame = frames[(size_t)i];
        if (!IndexFrame(animation.frames[(size_t)i], &frame, &errors[(size_t)i])) return 0;
        if (frame.width > 65535 || frame.height > 65535) {
            errors[(size_t)i] = "a frame is too large for a GIF";
            return 0;
        }
        for (GifPixelType v : frame.pixels) highest[(size_t)i] = std::max<int32_t>(highest[(size_t)i], v);
        return 1;
    };
    if (!RunItems(count, index, [&](int32_t i, int32_t indexed) {
            if (!indexed) *error = errors[(size_t)i];
            if (!animation.width) width = std::max(width, frames[(size_t)i].width);
            if (!animation.height) height = std::max(height, frames[(size_t)i].height);
            highestIndex = std::max(highestIndex, highest[(size_t)i]);
        }))
        return false;
    if (frames.empty()) {
        *error = "no frame to write";
        return false;
    }
    // A global colour table only when the frames share a real palette; it then holds every
    // index they use. Otherwise every frame carries its own table.
    const int globalBits = BitsFor(std::max<int32_t>(highestIndex + 1, animation.palette ? animation.paletteCount : 2));
    RgbPalette globalPalette = {};
    if (animation.palette) std::memcpy(globalPalette, animation.palette, sizeof(RgbTriple) * std::min(256, animation.paletteCount));
    const int32_t background = animation.palette && frames[0].transparentIndex >= 0 ? frames[0].transparentIndex : 0;
    ColorMapObject *globalMap = animation.palette ? MakeMap(globalPalette, 256, globalBits) : nullptr;
    if (animation.palette && !globalMap) {
        *error = GifError(E_GIF_ERR_NOT_ENOUGH_MEM);
        return false;
    }
    const ScreenSetup screen{width, height, background, globalMap};

    // The head: screen descriptor, loop count and comment.
    std::vector<uint8_t> head;
    GifFileType *gif = OpenMemoryStream(&head, screen, error);
    bool ok = gif && CloseMemoryStream(gif, &head, PutLoopAndComment(gif, animation), error);
    // Each frame's bytes: what its stream holds after the screen descriptor.
    std::vector<std::vector<uint8_t>> bodies((size_t)count);
    const auto compress = [&](int32_t i, int32_t) -> int32_t {
        std::vector<uint8_t> &body = bodies[(size_t)i];
        GifFileType *stream = OpenMemoryStream(&body, screen, &errors[(size_t)i]);
        if (!stream) return 0;
        const size_t start = body.size();
        const bool encoded = EncodeFrame(stream, frames[(size_t)i], animation.frames[(size_t)i].delay,
                                         animation.palette ? globalPalette : nullptr, 1 << globalBits);
        if (!CloseMemoryStream(stream, &body, encoded, &errors[(size_t)i])) return 0;
        body.erase(body.begin(), body.begin() + (ptrdiff_t)start);
        IndexedFrame().pixels.swap(frames[(size_t)i].pixels);  // the indexes are no longer needed
        return 1;
    };
    ok = ok && RunItems(count, compress, [&](int32_t i, int32_t compressed) {
        if (!compressed) *error = errors[(size_t)i];
    });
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
