// GIF89a writing: frames laid out as the smallest rectangles that change, through giflib and
// our LZW encoder.
#include "formats/gif_file.h"

const std::string &GifTooManyColoursError() {
    static const std::string text = "a true-colour frame has more than 256 colours; a GIF cannot hold it";
    return text;
}

#ifdef VORTICA_HAVE_GIF

#include <fcntl.h>
#include <gif_lib.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <mutex>

#include "apps/common/safe_output.h"
#include "formats/gif_error.h"
#include "formats/gif_frame_layout.h"
#include "formats/gif_lzw.h"
#include "image/pixel_rows.h"
#include "platform/workers.h"

namespace {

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
    // A true-colour frame of more than 256 colours, where taken: each pixel's colour key
    // (GifClearKey for one below half opacity) until composed; pixels and table stay empty.
    bool manyColours = false;
    std::vector<uint32_t> keys;
};


// Row y (from the top) of a locked true-colour image as colour keys: a pixel's COLORREF, or
// TransparentKey for one below half opacity.
void PictureRowKeys(const void *p, int32_t y, uint32_t *keys) {
    const BITMAPINFOHEADER *h = DibHeader(p);
    const uint8_t *in = PictureRow(p, y);
    if (h->biBitCount == 32) {
        for (int32_t x = 0; x < h->biWidth; ++x, in += 4) keys[x] = in[3] < 128 ? TransparentKey : ReadColour24(in);
        return;
    }
    for (int32_t x = 0; x < h->biWidth; ++x, in += 3) keys[x] = ReadColour24(in);
}

// The index of each of at most 256 colour keys (TransparentKey among them), numbered in the
// order they are added; the last key found is remembered, as neighbours mostly repeat it.
class ColourIndexes {
public:
    ColourIndexes() { std::fill(std::begin(key_), std::end(key_), kEmpty); }
    // -1 when the key has not been added.
    int Find(uint32_t key) {
        if (key == lastKey_) return lastIndex_;
        for (uint32_t slot = SlotOf(key);; slot = (slot + 1) & (kSlots - 1)) {
            if (key_[slot] == key) return Remember(key, index_[slot]);
            if (key_[slot] == kEmpty) return -1;
        }
    }
    // Adds a key not added yet; its index.
    int Add(uint32_t key) {
        uint32_t slot = SlotOf(key);
        while (key_[slot] != kEmpty) slot = (slot + 1) & (kSlots - 1);
        key_[slot] = key;
        index_[slot] = (uint8_t)count_;
        return Remember(key, count_++);
    }

private:
    enum : uint32_t { kSlotBits = 10, kSlots = 1u << kSlotBits, kEmpty = 0xFFFFFFFFu };  // no key is all ones
    static uint32_t SlotOf(uint32_t key) { return (key * 2654435761u) >> (32 - kSlotBits); }
    int Remember(uint32_t key, int index) {
        lastKey_ = key;
        lastIndex_ = index;
        return index;
    }
    uint32_t key_[kSlots];
    uint8_t index_[kSlots] = {};
    uint32_t lastKey_ = kEmpty;
    int lastIndex_ = -1;
    int count_ = 0;
};

// The frame's indexes and table. A true-colour frame of more than 256 colours fails, unless
// manyColours takes it as keys (the layout then needs only the colours that change to fit).
bool IndexFrame(const OutputFrame &frame, IndexedFrame *out, std::string *error, bool manyColours = false) {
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
        const int32_t entries = DibColourTable(p, table);
        out->table.assign(table, table + (frame.shownColours > 0 ? std::min(frame.shownColours, entries) : entries));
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
        ColourIndexes index;
        std::vector<uint32_t> keys((size_t)out->width);
        for (int32_t y = 0; y < out->height && ok; ++y) {
            PictureRowKeys(p, y, keys.data());
            GifPixelType *row = &out->pixels[(size_t)y * out->width];
            for (int32_t x = 0; x < out->width; ++x) {
                const int found = index.Find(keys[(size_t)x]);
                if (found >= 0) {
                    row[x] = (GifPixelType)found;
                    continue;
                }
                if (out->table.size() == 256) {
                    ok = false;
                    break;
                }
                const uint32_t colour = keys[(size_t)x];
                row[x] = (GifPixelType)index.Add(colour);
                if (colour == TransparentKey) out->transparentIndex = row[x];
                out->table.push_back({GetRValue(colour), GetGValue(colour), GetBValue(colour)});
            }
        }
        if (!ok && manyColours) {
            std::vector<GifPixelType>().swap(out->pixels);
            out->table.clear();
            out->transparentIndex = -1;
            out->manyColours = true;
            out->keys.resize((size_t)out->width * out->height);
            for (int32_t y = 0; y < out->height; ++y) PictureRowKeys(p, y, &out->keys[(size_t)y * out->width]);
            ok = true;
        }
        if (!ok) *error = GifTooManyColoursError();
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
    int globalEntries;        // 2^bits, the table's size in the file
    int globalColours;        // the entries that hold colours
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
int32_t EncodePlacedOn(const EncodeSetup &setup, const GifPlacedFrame &placed, std::vector<RgbTriple> table, int32_t given,
                       uint32_t delay, std::vector<uint8_t> *body) {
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

// Whether a frame's bytes, as PutFrame writes them, carry a local colour table.
bool HasLocalTable(const std::vector<uint8_t> &body) { return body.size() > 17 && (body[17] & 0x80) != 0; }

// A placed frame on its own colour table, or on the global one where its table is not the
// global's: there when the global holds the colours it changes, else whichever is smaller.
int32_t EncodePlaced(const EncodeSetup &setup, const GifPlacedFrame &placed, const IndexedFrame &frame, uint32_t delay,
                     std::vector<uint8_t> *body) {
    const int32_t given = frame.transparentIndex >= 0 && frame.transparentIndex < 256 ? frame.transparentIndex : -1;
    const size_t compared = std::min<size_t>(frame.table.size(), (size_t)setup.globalEntries);
    const bool onGlobal = setup.global && !frame.manyColours &&
                          std::equal(frame.table.begin(), frame.table.begin() + (ptrdiff_t)compared, setup.global, SameColours);
    const std::vector<RgbTriple> global(setup.global, setup.global + (setup.global ? setup.globalColours : 0));
    // A table that is the global's first entries is the global table: an entry it may add for
    // transparency must be the global's.
    if (onGlobal && frame.table.size() < global.size()) return EncodePlacedOn(setup, placed, global, given, delay, body);
    if (!setup.global || onGlobal) return EncodePlacedOn(setup, placed, frame.table, given, delay, body);
    const int32_t shared = EncodePlacedOn(setup, placed, global, -1, delay, body);
    if (shared == PlacedWritten && !HasLocalTable(*body)) return PlacedWritten;
    std::vector<uint8_t> own;
    const int32_t result = EncodePlacedOn(setup, placed, frame.table, given, delay, &own);
    if (result == PlacedWritten && (shared != PlacedWritten || own.size() < body->size())) body->swap(own);
    return shared == PlacedWritten ? PlacedWritten : result;
}

// The screen as the frame shows it: its own pixels over the picture before it (or a clear
// screen). A frame's transparent pixels show the picture before, or nothing where the frame
// is a whole picture; beyond a smaller frame likewise. Whether some pixel shows nothing
// (previousShowsNothing: whether one of the picture before does).
bool ComposePicture(const IndexedFrame &frame, const std::vector<uint32_t> *previous, bool previousShowsNothing,
                    int32_t width, int32_t height, std::vector<uint32_t> *picture) {
    const bool keepsBelow = !frame.wholePicture && previous;
    // Written pixel by pixel in one pass, the picture below read only where it shows.
    picture->resize((size_t)width * height);
    uint32_t keys[256];
    for (size_t i = 0; i < 256; ++i) keys[i] = i < frame.table.size() ? TableIndexes::KeyOf(frame.table[i]) : 0;
    const int32_t transparent = frame.transparentIndex;
    const int32_t rows = std::min(frame.height, height), columns = std::min(frame.width, width);
    for (int32_t y = 0; y < height; ++y) {
        uint32_t *out = picture->data() + (size_t)y * width;
        const uint32_t *below = keepsBelow ? previous->data() + (size_t)y * width : nullptr;
        const int32_t drawn = y < rows ? columns : 0;
        if (drawn > 0 && !frame.keys.empty()) {
            const uint32_t *in = &frame.keys[(size_t)y * frame.width];
            for (int32_t x = 0; x < drawn; ++x) out[x] = in[x] != GifClearKey || !below ? in[x] : below[x];
        } else if (drawn > 0) {
            const GifPixelType *in = &frame.pixels[(size_t)y * frame.width];
            for (int32_t x = 0; x < drawn; ++x)
                out[x] = in[x] != transparent ? keys[in[x]] : below ? below[x] : (uint32_t)GifClearKey;
        }
        if (below)
            std::copy(below + drawn, below + width, out + drawn);
        else
            std::fill(out + drawn, out + width, (uint32_t)GifClearKey);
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
// in one pass without a pause: the frames are indexed side by side and composed and laid out
// in order as they come, and each worker, once it has indexed its frame, compresses up to two
// of the frames placed before (the first not taken yet), so that only the frames in flight
// are held as pictures. What is placed last is compressed side by side at the end.
// *impossible when some frame cannot be laid out (see EncodePlaced).
bool EncodeLaidOut(const EncodeSetup &setup, const OutputAnimation &animation, std::vector<std::vector<uint8_t>> *bodies,
                   bool *impossible, std::string *error) {
    const int32_t count = (int32_t)animation.frames.size();
    const int32_t width = setup.screen.width, height = setup.screen.height;
    std::vector<IndexedFrame> frames((size_t)count);
    std::vector<GifPlacedFrame> placed((size_t)count);
    std::vector<std::string> errors((size_t)count);
    GifFrameLayout layout;
    StartGifLayout(&layout, width, height);
    std::vector<uint32_t> picture;
    bool showsNothing = false;  // some pixel of the last picture shows nothing
    // Buffers of frames already written, so that no new pages are touched.
    std::mutex spareMutex;
    std::vector<GifPlacedFrame> spare;
    std::atomic<int32_t> placedEnd(0), nextWrite(0);
    std::atomic<bool> cannot(false);
    // Compresses placed frame k and hands its buffers on; false when it cannot be laid out.
    const auto write = [&](size_t k) {
        const int32_t result = EncodePlaced(setup, placed[k], frames[k], animation.frames[k].delay, &(*bodies)[k]);
        if (result != PlacedWritten) {
            if (result == PlacedImpossible) cannot = true;
            return false;
        }
        std::lock_guard<std::mutex> lock(spareMutex);
        spare.emplace_back();
        spare.back().picture.swap(placed[k].picture);
        spare.back().below.swap(placed[k].below);
        return true;
    };
    // Takes the next placed frame nobody has taken; -1 when there is none.
    const auto take = [&]() -> int32_t {
        int32_t k = nextWrite.load();
        while (k < placedEnd.load())
            if (nextWrite.compare_exchange_weak(k, k + 1)) return k;
        return -1;
    };
    const auto work = [&](int32_t i, int32_t) -> int32_t {
        if (!IndexFrame(animation.frames[(size_t)i], &frames[(size_t)i], &errors[(size_t)i], true)) return 0;
        for (int32_t n = 0, k; n < 2 && (k = take()) >= 0; ++n)
            if (!write((size_t)k)) return 0;
        return 1;
    };
    const auto done = [&](int32_t i, int32_t result) {
        if (!result) {
            if (!errors[(size_t)i].empty()) *error = errors[(size_t)i];
            return;
        }
        showsNothing = ComposePicture(frames[(size_t)i], LastGifPicture(&layout), showsNothing, width, height, &picture);
        std::vector<GifPixelType>().swap(frames[(size_t)i].pixels);  // the picture holds them now
        std::vector<uint32_t>().swap(frames[(size_t)i].keys);
        GifPlacedFrame &target = placed[(size_t)(i > 0 ? i - 1 : 0)];
        {
            std::lock_guard<std::mutex> lock(spareMutex);
            if (!spare.empty()) {
                target.picture.swap(spare.back().picture);
                target.below.swap(spare.back().below);
                spare.pop_back();
            }
        }
        if (AddGifPicture(&layout, &picture, showsNothing, &target)) placedEnd = i;
    };
    bool ok = RunItems(count, work, done) != 0;
    if (ok && FinishGifLayout(&layout, &placed[(size_t)count - 1])) placedEnd = count;
    const int32_t first = nextWrite.load(), rest = placedEnd.load() - first;
    if (ok && rest > 0)
        ok = RunItems(rest, [&](int32_t item, int32_t) -> int32_t { return write((size_t)(first + item)) ? 1 : 0; },
                      nullptr) != 0;
    if (cannot) *impossible = true;
    return ok && placedEnd.load() == count;
}

// The colours frames without a shared palette show, in order of first appearance, frame after
// frame for as long as they fit in one colour table; transparent pixels show none. Empty when
// the first frame alone has more.
std::vector<RgbTriple> SharedColours(const OutputAnimation &animation) {
    std::vector<RgbTriple> shared;
    TableIndexes known({}, -1);
    for (const OutputFrame &frame : animation.frames) {
        const void *p = GlobalLock(frame.image);
        if (!p) break;
        const BITMAPINFOHEADER *h = DibHeader(p);
        RgbPalette table;
        const int32_t entries = h->biBitCount <= 8 ? DibColourTable(p, table) : 0;
        std::vector<RgbTriple> added;
        TableIndexes adding({}, -1);
        bool fits = true;
        uint32_t last = GifClearKey;
        std::vector<uint32_t> keys((size_t)std::max<int32_t>(h->biWidth, 0));
        // A table of the colours shown in order of showing lists them as the pixels would.
        const int32_t listed = h->biBitCount <= 8 && frame.shownColours > 0 ? std::min(frame.shownColours, entries) : 0;
        for (int32_t i = 0; i < listed && fits; ++i) {
            const uint32_t key = TableIndexes::KeyOf(table[i]);
            if (i == frame.transparentIndex || known.Find(key) >= 0) continue;
            fits = shared.size() + added.size() < 256;
            if (fits) added.push_back(table[i]);
        }
        bool looked[256] = {};  // a paletted frame's entries already looked up
        for (int32_t y = 0; y < h->biHeight && fits && !listed; ++y) {
            if (h->biBitCount <= 8) {
                const uint8_t *row = PictureRow(p, y);
                for (int32_t x = 0; x < h->biWidth; ++x) {
                    const int32_t pixel = h->biBitCount == 8 ? row[x] : GetDibPixel(p, x, y);
                    keys[(size_t)x] = looked[pixel] || pixel == frame.transparentIndex || pixel >= entries
                                          ? GifClearKey
                                          : TableIndexes::KeyOf(table[pixel]);
                    looked[pixel] = true;
                }
            } else {
                PictureRowKeys(p, y, keys.data());
            }
            for (int32_t x = 0; x < h->biWidth; ++x) {
                const uint32_t key = keys[(size_t)x];
                if (key == GifClearKey || key == last || known.Find(key) >= 0 || adding.Find(key) >= 0) continue;
                last = key;
                if (shared.size() + added.size() == 256) {
                    fits = false;
                    break;
                }
                adding.Add(key, 0);
                added.push_back({GetRValue(key), GetGValue(key), GetBValue(key)});
            }
        }
        GlobalUnlock(frame.image);
        if (!fits) break;
        for (const RgbTriple &c : added) known.Add(TableIndexes::KeyOf(c), 0);
        shared.insert(shared.end(), added.begin(), added.end());
    }
    return shared;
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
    // The global colour table: the frames' shared palette, else the colours the frames show
    // for as long as they fit in one table; frames that need others carry their own.
    const std::vector<RgbTriple> shown = animation.palette ? std::vector<RgbTriple>() : SharedColours(animation);
    const RgbTriple *shared = animation.palette ? animation.palette : shown.empty() ? nullptr : shown.data();
    const int32_t sharedCount = animation.palette ? std::min(256, animation.paletteCount) : (int32_t)shown.size();
    const int globalBits = BitsFor(shared ? std::max<int32_t>(sharedCount, 2) : 2);
    RgbPalette globalPalette = {};
    if (shared) std::memcpy(globalPalette, shared, sizeof(RgbTriple) * (size_t)sharedCount);
    const int32_t first = animation.frames[0].transparentIndex;
    const int32_t background = animation.palette && first >= 0 && first < 256 ? first : 0;
    ColorMapObject *globalMap = shared ? MakeMap(globalPalette, 256, globalBits) : nullptr;
    if (shared && !globalMap) {
        *error = GifError(E_GIF_ERR_NOT_ENOUGH_MEM);
        return false;
    }
    const EncodeSetup setup{ScreenSetup{width, height, background, globalMap}, shared ? globalPalette : nullptr,
                            1 << globalBits, sharedCount};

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

bool WriteGifFile(const std::string &path, const OutputAnimation &animation, std::string *error) {
    SafeOutput output;
    const std::string temporary = BeginSafeOutput(&output, path);
    if (Encode(temporary, animation, error)) return CommitSafeOutput(&output, error);
    AbandonSafeOutput(&output);
    return false;
}

#else

bool WriteGifFile(const std::string &, const OutputAnimation &, std::string *error) {
    *error = "this build of vortica writes no GIF files (use .anm)";
    return false;
}

#endif
