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
#include "platform/locked_block.h"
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
    LockedBlock image = LockedBlock::Fresh(CreatePackedDib(screen.width, screen.height, nullptr, 8));
    if (!image) return nullptr;
    void *p = image.data();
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
    if (previousIndex < 0) return nullptr;
    auto *entries = reinterpret_cast<RGBQUAD *>(static_cast<BITMAPINFOHEADER *>(p) + 1);
    for (int i = 0; i < table.count(); ++i) {
        const COLORREF c = table.colour(i);
        entries[i] = {GetBValue(c), GetGValue(c), GetRValue(c), 0};
    }
    return image.Keep();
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
    LockedBlock image = LockedBlock::Fresh(CreatePackedDib(screen.width, screen.height, nullptr, bits));
    if (!image) return nullptr;
    void *p = image.data();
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
    return image.Keep();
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

// The reading of one file, in stages: a batch of frames read ahead within a memory budget
// (their extensions taken in on the way), decoded side by side, drawn in order with each
// frame's disposal, and the screens made frames (side by side from snapshots when workers
// serve). A file that breaks off keeps the frames completed before the break, as viewers show
// them; what the reading ahead met after a frame that breaks stays unseen.
class GifComposer {
public:
    // screenWidth, screenHeight: the screen to compose on (the file's, or what its frames span).
    GifComposer(GifFileType *gif, AnimationFileInfo *info, int64_t screenWidth, int64_t screenHeight)
        : gif_(gif), info_(info), width_(screenWidth), height_(screenHeight) {}

    HGLOBAL Run(std::string *error) {
        if (!StartScreen(error)) return nullptr;
        while (!ended_) {
            batch_.clear();
            stop_.clear();
            ReadAhead();
            if (!stop_.empty()) ended_ = true;
            DecodeAndDraw();
            if (sideBySide_ && !failed_) KeepSnapshots();
            if (!broken_.empty()) break;
            if (failed_) {
                *error = stop_;
                return nullptr;
            }
            if (!stop_.empty()) broken_ = stop_;
        }
        return Finish(error);
    }

private:
    // The screen, its background, and the read-ahead batch's size: a batch holds at most
    // about 64 MiB of decoded frames and screen copies.
    bool StartScreen(std::string *error) {
        if (!ImageSizeInRange(width_, height_)) {
            *error = ImageTooLargeError();
            return false;
        }
        global_ = gif_->SColorMap;
        hasBackground_ = global_ && gif_->SBackGroundColor < global_->ColorCount;
        if (hasBackground_) {
            const GifColorType &c = global_->Colors[gif_->SBackGroundColor];
            background_ = RGB(c.Red, c.Green, c.Blue);
        }
        keepTransparency_ = info_ && info_->keepTransparency;
        frameBytes_ = (int64_t)DibStride(32, (int32_t)width_) * height_ + 40;
        screen_.width = (int32_t)width_;
        screen_.height = (int32_t)height_;
        screen_.colour.assign((size_t)(width_ * height_), background_);
        screen_.opaque.assign((size_t)(width_ * height_), 0);
        const int64_t batchBytes = 64ll << 20, bytesPerFrame = width_ * height_ * (int64_t)(sizeof(COLORREF) + 2);
        // The count is read once: the batch and the screen copies are sized for it.
        workers_ = WorkerCount();
        batchSize_ = (size_t)std::max<int64_t>(1, std::min<int64_t>(workers_, batchBytes / bytesPerFrame));
        sideBySide_ = batchSize_ > 1;
        // With workers, each drawn screen is copied and made a frame side by side; the copies
        // serve batch after batch.
        shots_.resize(sideBySide_ ? batchSize_ : 0);
        return true;
    }

    // Reads records until the batch is full, the file ends, or a break (stop_) is met.
    void ReadAhead() {
        while (batch_.size() < batchSize_) {
            GifRecordType type;
            if (DGifGetRecordType(gif_, &type) == GIF_ERROR) {
                stop_ = GifError(gif_->Error);
                return;
            }
            if (type == TERMINATE_RECORD_TYPE) {
                ended_ = true;
                return;
            }
            if (type == EXTENSION_RECORD_TYPE) {
                if (!ReadExtension()) return;
                continue;
            }
            if (type == IMAGE_DESC_RECORD_TYPE && !ReadFrame()) return;
        }
    }

    // One extension: a graphic control block for the next frame, a comment, a loop count.
    // False (stop_ set) when the file breaks inside it.
    bool ReadExtension() {
        int code;
        GifByteType *block;
        if (DGifGetExtension(gif_, &code, &block) == GIF_ERROR) {
            stop_ = GifError(gif_->Error);
            return false;
        }
        if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) DGifExtensionToGCB(block[0], block + 1, &control_);
        const bool comment = code == COMMENT_EXT_FUNC_CODE;
        const bool loop = code == APPLICATION_EXT_FUNC_CODE && IsLoopApplication(block);
        // Comments stay apart, a line each.
        if (comment && info_ && info_->hasComment) info_->comment += "\r\n";
        if (comment && info_) info_->hasComment = true;
        for (bool first = true; block; first = false) {
            if (comment && info_) info_->comment.append((const char *)block + 1, block[0]);
            if (loop && !first && block[0] >= 3 && block[1] == 1) loopCount_ = block[2] | block[3] << 8;
            if (DGifGetExtensionNext(gif_, &block) == GIF_ERROR) {
                stop_ = GifError(gif_->Error);
                return false;
            }
        }
        return true;
    }

    // One frame's descriptor and codes into the batch, checked against the reading limits.
    // False when the reading ahead stops here (stop_ set, or the file ends inside the frame).
    bool ReadFrame() {
        if (DGifGetImageDesc(gif_) == GIF_ERROR) {
            stop_ = GifError(gif_->Error);
            return false;
        }
        const GifImageDesc &desc = gif_->Image;
        const ColorMapObject *map = desc.ColorMap ? desc.ColorMap : global_;
        if (!map) {
            stop_ = "a frame has no colour table";
            return false;
        }
        if (desc.Width < 1 || desc.Height < 1 || desc.Left < 0 || desc.Top < 0) {
            stop_ = "a frame has an empty or misplaced image";
            return false;
        }
        if (!AnimationSizeInRange(framesRead_ + 1, (framesRead_ + 1) * frameBytes_)) {
            stop_ = AnimationTooLargeError();
            failed_ = true;
            return false;
        }
        ++framesRead_;
        batch_.emplace_back();
        PendingFrame &frame = batch_.back();
        frame.desc = desc;
        frame.desc.ColorMap = nullptr;
        frame.columns = (int32_t)std::max<int64_t>(0, std::min<int64_t>(desc.Width, width_ - desc.Left));
        frame.rows = (int32_t)std::max<int64_t>(0, std::min<int64_t>(desc.Height, height_ - desc.Top));
        frame.colours.assign(map->Colors, map->Colors + map->ColorCount);
        frame.control = control_;
        control_ = GraphicsControlBlock{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
        frame.cut = !ReadFrameCodes(gif_, &frame);
        frame.commentSize = info_ ? info_->comment.size() : 0;
        frame.hasComment = info_ && info_->hasComment;
        frame.loopCount = loopCount_;
        if (!frame.cut) return true;
        ended_ = true;  // the decoder meets the same end of the file
        return false;
    }

    // The batch decoded side by side and drawn in order; the first frame that breaks ends the
    // reading.
    void DecodeAndDraw() {
        drawing_ = true;
        drawn_ = 0;
        RunItems(
            workers_, (int32_t)batch_.size(),
            [&](int32_t i, int32_t) -> int32_t {
                DecodeFrame(&batch_[(size_t)i]);
                return 1;
            },
            [&](int32_t i, int32_t) {
                // The screen's copies are as large as the file says: memory may run out for them.
                try {
                    Draw(i);
                } catch (const std::bad_alloc &) {
                    failed_ = true;
                    stop_ = "out of memory";
                    drawing_ = false;
                }
            });
    }

    void Draw(int32_t i) {
        PendingFrame &frame = batch_[(size_t)i];
        if (!drawing_) return;
        if (frame.outOfMemory) {
            failed_ = true;
            stop_ = "out of memory";
            drawing_ = false;
            return;
        }
        if (frame.control.DisposalMode == DISPOSE_PREVIOUS) saved_ = screen_;
        if (!frame.broken.empty()) {
            // A frame that breaks off is drawn only in part; it ends the reading and is not
            // kept, nor what the reading ahead took in after it.
            broken_ = frame.broken;
            if (info_) {
                info_->comment.resize(frame.commentSize);
                info_->hasComment = frame.hasComment;
            }
            loopCount_ = frame.loopCount;
            drawing_ = false;
            return;
        }
        DrawFrame(frame, &screen_);
        std::vector<GifPixelType>().swap(frame.indices);
        if (sideBySide_) {
            Screen &shot = shots_[(size_t)i];
            shot.width = screen_.width;
            shot.height = screen_.height;
            shot.colour = screen_.colour;
            if (keepTransparency_) shot.opaque = screen_.opaque;
        } else if (!Keep(frame, FrameFromScreen(screen_, keepTransparency_))) {
            drawing_ = false;
            return;
        }
        ++drawn_;
        Dispose(frame);
    }

    // The screen as the frame leaves it for the next.
    void Dispose(const PendingFrame &frame) {
        const GifImageDesc &desc = frame.desc;
        if (frame.control.DisposalMode == DISPOSE_BACKGROUND) {
            for (int64_t y = desc.Top; y < std::min<int64_t>(height_, (int64_t)desc.Top + desc.Height); ++y)
                for (int64_t x = desc.Left; x < std::min<int64_t>(width_, (int64_t)desc.Left + desc.Width); ++x) {
                    screen_.colour[(size_t)(y * width_ + x)] = background_;
                    screen_.opaque[(size_t)(y * width_ + x)] = 0;
                }
        } else if (frame.control.DisposalMode == DISPOSE_PREVIOUS) {
            std::swap(screen_, saved_);
        }
    }

    // The batch's screen snapshots made frames side by side, kept in order.
    void KeepSnapshots() {
        std::vector<HGLOBAL> images(drawn_, nullptr);
        RunItems(
            workers_, (int32_t)drawn_,
            [&](int32_t i, int32_t) -> int32_t {
                images[(size_t)i] = FrameFromScreen(shots_[(size_t)i], keepTransparency_);
                return 1;
            },
            nullptr);
        for (size_t i = 0; i < drawn_; ++i)
            if (failed_) {
                if (images[i]) GlobalFree(images[i]);
            } else {
                Keep(batch_[i], images[i]);
            }
    }

    bool Keep(const PendingFrame &frame, HGLOBAL image) {
        if (!image) {
            failed_ = true;
            stop_ = "out of memory";
            return false;
        }
        frames_.sources.push_back({image, 0, 0, (uint32_t)std::max(frame.control.DelayTime, 0), 0});
        if (info_) info_->transparentIndexes.push_back(frame.control.TransparentColor);
        return true;
    }

    // The kept frames as an animation object, with the warning for a file that broke off.
    HGLOBAL Finish(std::string *error) {
        if (frames_.sources.empty()) {
            *error = broken_.empty() ? "the file holds no image" : broken_;
            return nullptr;
        }
        if (!broken_.empty() && info_) {
            const size_t kept = frames_.sources.size();
            info_->warning = "the file breaks off after frame " + std::to_string(kept) + " (" + broken_ + "); " +
                             (kept == 1 ? std::string("the complete frame is kept")
                                        : "the " + std::to_string(kept) + " complete frames are kept");
        }
        std::vector<RgbTriple> palette;
        if (global_)
            for (int i = 0; i < global_->ColorCount && i < 256; ++i)
                palette.push_back({global_->Colors[i].Red, global_->Colors[i].Green, global_->Colors[i].Blue});
        AnimationHeaderSource header{(uint32_t)width_, (uint32_t)height_, palette.empty() ? nullptr : palette.data(),
                                     (int32_t)palette.size(), hasBackground_, background_};
        HGLOBAL animation = CreateAnimationObject(&header, frames_.sources.data(), (int32_t)frames_.sources.size());
        if (!animation) *error = "out of memory";
        if (animation) SetAnimationLoopCount(animation, loopCount_);
        if (info_) info_->loopCount = loopCount_;
        return animation;
    }

    GifFileType *gif_;
    AnimationFileInfo *info_;
    int64_t width_ = 0, height_ = 0, frameBytes_ = 0;
    const ColorMapObject *global_ = nullptr;
    COLORREF background_ = 0;
    bool hasBackground_ = false, keepTransparency_ = false;
    int32_t loopCount_ = LoopOnce;  // until a loop block says otherwise
    Screen screen_, saved_;
    GraphicsControlBlock control_{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    FrameImages frames_;
    int32_t workers_ = 1;
    size_t batchSize_ = 1;
    bool sideBySide_ = false;
    std::vector<PendingFrame> batch_;
    std::vector<Screen> shots_;
    size_t drawn_ = 0;
    int64_t framesRead_ = 0;
    bool ended_ = false, failed_ = false, drawing_ = true;
    std::string stop_;    // a break met while reading ahead, once the batch is drawn
    std::string broken_;  // why the file broke off; empty while it reads whole
};

// What the frames of a file span from the screen's top left, for a logical screen of no
// width or height, as other readers show it; as far as the file reads (at most MaxAnimationFrames
// frames), 0 x 0 when no frame does.
void ScreenSpanningFrames(const std::string &path, int64_t *width, int64_t *height) {
    int code = 0;
    GifFileType *gif = DGifOpenFileName(path.c_str(), &code);
    if (!gif) return;
    GifRecordType type;
    for (int64_t frames = 0; frames < MaxAnimationFrames && DGifGetRecordType(gif, &type) != GIF_ERROR &&
                             type != TERMINATE_RECORD_TYPE;) {
        int skipped = 0;
        GifByteType *block = nullptr;
        if (type == EXTENSION_RECORD_TYPE) {
            if (DGifGetExtension(gif, &skipped, &block) == GIF_ERROR) break;
            while (block && DGifGetExtensionNext(gif, &block) != GIF_ERROR) {
            }
            if (block) break;
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE || DGifGetImageDesc(gif) == GIF_ERROR) break;
        ++frames;
        *width = std::max<int64_t>(*width, (int64_t)gif->Image.Left + gif->Image.Width);
        *height = std::max<int64_t>(*height, (int64_t)gif->Image.Top + gif->Image.Height);
        if (DGifGetCode(gif, &skipped, &block) == GIF_ERROR) break;
        while (block && DGifGetCodeNext(gif, &block) != GIF_ERROR) {
        }
        if (block) break;
    }
    DGifCloseFile(gif, &code);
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
    int64_t width = gif->SWidth, height = gif->SHeight;
    if (width == 0 || height == 0) {
        int64_t spanWidth = 0, spanHeight = 0;
        ScreenSpanningFrames(path, &spanWidth, &spanHeight);
        if (width == 0) width = spanWidth;
        if (height == 0) height = spanHeight;
    }
    HGLOBAL animation = nullptr;
    try {
        animation = GifComposer(gif, info, width, height).Run(error);
    } catch (const std::bad_alloc &) {
        *error = "out of memory";  // the screen itself, as large as the file says
    }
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
