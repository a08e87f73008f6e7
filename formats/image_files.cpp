// File kinds, .anm files and writing through temporary files.
#include "formats/image_files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "host/animation.h"
#include "formats/animation_writer.h"
#include "image/pixel_rows.h"

namespace fs = std::filesystem;

bool ImageSizeInRange(int64_t width, int64_t height) {
    return width >= 1 && height >= 1 && width <= MaxImageSide && height <= MaxImageSide && width * height <= MaxImagePixels;
}

bool AnimationSizeInRange(int64_t frames, int64_t decodedBytes) {
    return frames <= MaxAnimationFrames && decodedBytes <= MaxAnimationBytes;
}

const std::string &ImageTooLargeError() {
    static const std::string text = "the image size is out of range (at most " + std::to_string((long long)MaxImageSide) +
                                    " pixels a side and " + std::to_string((long long)(MaxImagePixels >> 20)) +
                                    " megapixels a frame)";
    return text;
}

const std::string &AnimationTooLargeError() {
    static const std::string text = "too many frames for their size (at most " + std::to_string((long long)MaxAnimationFrames) +
                                    " frames and " + std::to_string((long long)(MaxAnimationBytes >> 20)) +
                                    " MB of decoded frames)";
    return text;
}

AnimationFileKind AnimationFileKindOf(const std::string &path) {
    std::string extension = fs::path(path).extension().string();
    for (char &c : extension) c = (char)std::tolower((unsigned char)c);
    if (extension == ".gif") return FileKindGif;
    if (extension == ".png") return FileKindPng;
    if (extension == ".anm") return FileKindAnm;
    return FileKindUnknown;
}

AnimationFileKind AnimationFileKindOfContents(const std::string &path) {
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file) return FileKindUnknown;
    unsigned char start[8] = {};
    const size_t read = std::fread(start, 1, sizeof start, file);
    std::fclose(file);
    if (read >= 4 && std::memcmp(start, "GIF8", 4) == 0) return FileKindGif;
    if (read >= 8 && std::memcmp(start, "\x89PNG\r\n\x1a\n", 8) == 0) return FileKindPng;
    uint32_t magic = 0;
    std::memcpy(&magic, start, 4);
    if (read >= 4 && magic == AnimationMagic) return FileKindAnm;
    return FileKindUnknown;
}

namespace {

// The numbered files' common start ("FOLDER/NAME_") when path names a sequence
// (NAME_000.png or NAME_%03d.png); empty when it does not.
std::string SequenceStart(const std::string &path) {
    if (AnimationFileKindOf(path) != FileKindPng) return "";
    const fs::path p(path);
    const std::string stem = p.stem().string();
    for (const char *suffix : {"_000", "_%03d"}) {
        const size_t length = std::strlen(suffix);
        if (stem.size() > length && stem.compare(stem.size() - length, length, suffix) == 0)
            return (p.parent_path() / stem.substr(0, stem.size() - length + 1)).string();
    }
    return "";
}

std::string FrameName(const std::string &start, size_t number, const std::string &extension) {
    char digits[24];
    std::snprintf(digits, sizeof digits, "%03zu", number);
    return start + digits + extension;
}

}  // namespace

std::vector<std::string> PngSequenceFiles(const std::string &path) {
    const std::string start = SequenceStart(path), extension = fs::path(path).extension().string();
    std::vector<std::string> files;
    if (start.empty()) return files;
    for (size_t i = 0; i < (size_t)MaxAnimationFrames; ++i) {
        const std::string name = FrameName(start, i, extension);
        std::error_code ignored;
        if (!fs::is_regular_file(name, ignored)) break;
        files.push_back(name);
    }
    return files;
}

HGLOBAL ReadAnimationFile(const std::string &path, AnimationFileInfo *info, std::string *error) {
    const std::vector<std::string> sequence = PngSequenceFiles(path);
    if (!sequence.empty()) return ReadPngSequence(sequence, info, error);
    std::error_code code;
    if (!fs::exists(path, code)) {
        *error = std::make_error_code(std::errc::no_such_file_or_directory).message();
        return nullptr;
    }
    if (fs::is_directory(path, code)) {
        *error = std::make_error_code(std::errc::is_a_directory).message();
        return nullptr;
    }
    switch (AnimationFileKindOfContents(path)) {
    case FileKindGif: return ReadGifFile(path, info, error);
    case FileKindPng: return ReadPngFile(path, info, error);
    case FileKindAnm: return ReadAnmFile(path, info, error);
    default: {
        FILE *file = std::fopen(path.c_str(), "rb");
        *error = file ? "not a GIF, PNG or .anm file" : std::strerror(errno);
        if (file) std::fclose(file);
        return nullptr;
    }
    }
}

HGLOBAL ReadAnmFile(const std::string &path, std::string *error) { return ReadAnmFile(path, nullptr, error); }

namespace {
bool CommentRecordOf(HGLOBAL block, std::string *comment);
}

namespace {
enum { LoopCountOffset = 32 };
}

int32_t AnimationLoopCount(HGLOBAL animation) {
    AnimationHeader header;
    if (!ReadAnimationHeader(animation, &header)) return LoopForever;
    const uint32_t stored = header.value32;
    // Stored as the count + 2, so that the zero other hosts leave there reads as "forever".
    if (stored == 0 || stored > (uint32_t)MaxLoopCount + 2) return LoopForever;
    return (int32_t)stored - 2;
}

uint32_t LoopCountField(int32_t loopCount) { return loopCount == LoopForever ? 0u : (uint32_t)(loopCount + 2); }

void SetAnimationLoopCount(HGLOBAL animation, int32_t loopCount) {
    uint8_t *p = static_cast<uint8_t *>(GlobalLock(animation));
    if (!p) return;
    const uint32_t stored = LoopCountField(loopCount);
    if (GlobalSize(animation) >= LoopCountOffset + 4) std::memcpy(p + LoopCountOffset, &stored, 4);
    GlobalUnlock(animation);
}

namespace {

// The reading limits for the frames of a valid animation, as the loaders will decode them:
// empty when they are kept, else the reason.
std::string AnimationBeyondLimits(HGLOBAL animation) {
    struct Tally {
        int64_t frames = 0, bytes = 0;
        std::string error;
    } tally;
    ForEachAnimationFrame(
        animation,
        [](void *context, const AnimationFrameChunk *frame) -> int32_t {
            auto *t = static_cast<Tally *>(context);
            const BITMAPINFOHEADER &h = frame->header;
            if (!ImageSizeInRange(h.biWidth, h.biHeight)) {
                t->error = ImageTooLargeError();
                return 0;
            }
            t->frames += 1;
            t->bytes += 40 + (int64_t)DibStride(h.biBitCount == 32 ? 32 : 24, h.biWidth) * h.biHeight;
            if (!AnimationSizeInRange(t->frames, t->bytes)) {
                t->error = AnimationTooLargeError();
                return 0;
            }
            return 1;
        },
        &tally);
    return tally.error;
}

}  // namespace

HGLOBAL ReadAnmFile(const std::string &path, AnimationFileInfo *info, std::string *error) {
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file) {
        *error = std::strerror(errno);
        return nullptr;
    }
    HGLOBAL block = nullptr;
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
    if (size < 8 || size > MaxAnimationBytes || std::fseek(file, 0, SEEK_SET) != 0) {
        *error = size < 0 ? "cannot be read" : size < 8 ? "too short" : AnimationTooLargeError();
    } else if (!(block = GlobalAlloc(GHND, (SIZE_T)size))) {
        *error = "out of memory";
    } else {
        void *p = GlobalLock(block);
        const bool read = p && std::fread(p, 1, (size_t)size, file) == (size_t)size;
        GlobalUnlock(block);
        const std::string refused = !read                     ? "cannot be read"
                                    : !IsValidAnimation(block) ? "not a valid animation object"
                                                               : AnimationBeyondLimits(block);
        if (!refused.empty()) {
            *error = refused;
            GlobalFree(block);
            block = nullptr;
        }
    }
    std::fclose(file);
    if (block && info) info->loopCount = AnimationLoopCount(block);
    if (block && info && CommentRecordOf(block, &info->comment)) info->hasComment = true;
    return block;
}

namespace {

// One frame chunk of a locked animation, as the loaders check it; its bitmap may lie at any
// byte offset, so its header is read from the copy, never through the pointer.
struct FrameChunk {
    const void *bitmap;
    AnimationFrameChunk stored;
};

// The frame chunks of a locked animation (p its first byte), in order, as far as they pass
// the loaders' checks.
std::vector<FrameChunk> FrameChunks(HGLOBAL animation, const uint8_t *p) {
    struct Collected {
        const uint8_t *p;
        std::vector<FrameChunk> chunks;
    } collected{p, {}};
    ForEachAnimationFrame(
        animation,
        [](void *context, const AnimationFrameChunk *frame) -> int32_t {
            auto *into = static_cast<Collected *>(context);
            into->chunks.push_back({into->p + frame->bitmap, *frame});
            return 1;
        },
        &collected);
    return collected.chunks;
}

// A 32-bit bitmap that the reading limits allow.
bool IsWholeOpacityBitmap(const FrameChunk &frame) {
    const BITMAPINFOHEADER &h = frame.stored.header;
    return h.biBitCount == 32 && ImageSizeInRange(h.biWidth, h.biHeight);
}

// A new block holding a copy of the frame's stored bitmap, or null.
HGLOBAL CopyOfBitmap(const FrameChunk &frame) {
    HGLOBAL copy = GlobalAlloc(GHND, frame.stored.bitmapSize);
    void *out = LockFresh(&copy);
    if (!out) return nullptr;
    std::memcpy(out, frame.bitmap, frame.stored.bitmapSize);
    GlobalUnlock(copy);
    return copy;
}

}  // namespace

bool AnimationHasOpacity(HGLOBAL animation) {
    const uint8_t *p = static_cast<const uint8_t *>(GlobalLock(animation));
    if (!p) return false;
    bool found = false;
    for (const FrameChunk &frame : FrameChunks(animation, p)) found = found || IsWholeOpacityBitmap(frame);
    GlobalUnlock(animation);
    return found;
}

int32_t AllocateFrameList(FrameList *list, int32_t count) {
    list->records = count > 0 ? GlobalAlloc(GHND, (SIZE_T)count * sizeof(FrameRecord)) : nullptr;
    list->count = list->records ? count : 0;
    return list->records != nullptr;
}

int32_t FrameListKeepingOpacity(HGLOBAL animation, FrameList *list) {
    HGLOBAL before = SourceAnimation;
    SourceAnimation = animation;
    bool ok = LoadFrameList(list) == 1;
    SourceAnimation = before;
    const uint8_t *p = ok ? static_cast<const uint8_t *>(GlobalLock(animation)) : nullptr;
    if (!p) return 0;
    const std::vector<FrameChunk> chunks = FrameChunks(animation, p);
    for (int32_t i = 0; ok && i < list->count && (size_t)i < chunks.size(); ++i) {
        if (!IsWholeOpacityBitmap(chunks[i])) continue;
        FrameRecord record;
        HGLOBAL stored = CopyOfBitmap(chunks[i]);
        ok = stored && ReadFrameRecord(list, i, &record);
        if (ok) {
            GlobalFree(record.image);
            record.image = stored;
            WriteFrameRecord(list, i, &record);
        } else if (stored) {
            GlobalFree(stored);
        }
    }
    GlobalUnlock(animation);
    return ok;
}

HGLOBAL ComposeOntoBackground(HGLOBAL animation, COLORREF background) {
    const uint8_t *p = static_cast<const uint8_t *>(GlobalLock(animation));
    if (!p) return nullptr;
    std::vector<AnimationFrameSource> frames;
    AnimationHeader header;
    bool ok = ReadAnimationHeader(animation, &header) != 0;
    for (const FrameChunk &frame : ok ? FrameChunks(animation, p) : std::vector<FrameChunk>()) {
        HGLOBAL image = CopyOfBitmap(frame);
        if (image && IsWholeOpacityBitmap(frame)) {
            const BITMAPINFOHEADER &h = frame.stored.header;
            HGLOBAL stored = image;
            image = CreatePackedDib(h.biWidth, h.biHeight, nullptr, 24);
            const void *from = GlobalLock(stored);
            void *out = image ? GlobalLock(image) : nullptr;
            if (out && from) {
                for (int32_t y = 0; y < h.biHeight; ++y)
                    for (int32_t x = 0; x < h.biWidth; ++x)
                        SetDibPixel(out, x, y, ComposePixel((uint32_t)GetDibPixel(from, x, y), background));
            }
            if (out) GlobalUnlock(image);
            if (from) GlobalUnlock(stored);
            GlobalFree(stored);
            if (image && (!out || !from)) GlobalFree(image), image = nullptr;
        }
        if (!image) {
            ok = false;
            break;
        }
        const AnimationFrameChunk &s = frame.stored;
        frames.push_back({image, s.value24, s.value28, s.value32, s.value36});
    }
    HGLOBAL composed = nullptr;
    if (ok) {
        const int32_t colours = header.paletteCount < 256 ? header.paletteCount : 256;
        AnimationHeaderSource layout{header.width, header.height, colours ? header.palette : nullptr, colours,
                                     (header.flags & AnimationHasBackground) ? 1 : 0, header.background};
        composed = CreateAnimationObject(&layout, frames.data(), (int32_t)frames.size());
    }
    GlobalUnlock(animation);
    if (composed) SetAnimationLoopCount(composed, AnimationLoopCount(animation));
    for (const AnimationFrameSource &frame : frames) GlobalFree(frame.image);
    return composed;
}

uint32_t ComposePixel(uint32_t pixel, COLORREF background) {
    const uint32_t alpha = pixel >> 24;
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t front = (pixel >> shift) & 0xFF, back = (background >> shift) & 0xFF;
        out |= ((front * alpha + back * (255 - alpha) + 127) / 255) << shift;
    }
    return out;
}

namespace {

// An .anm file may go on after the object with a comment record, which the host's object has
// no place for: "cMNA", the text's length, the text.
enum : uint32_t { CommentRecordMagic = 0x414E4D63u };

uint32_t Read32(const uint8_t *p) {
    uint32_t value;
    std::memcpy(&value, p, 4);
    return value;
}

// Where the object of a locked block (p its first byte, size its size) ends: after its end
// chunk (the whole block when no end chunk follows the frames).
size_t ObjectLength(HGLOBAL block, const uint8_t *p, size_t size) {
    AnimationHeader header;
    if (!ReadAnimationHeader(block, &header)) return size;
    const std::vector<FrameChunk> chunks = FrameChunks(block, p);
    const uint64_t end = chunks.empty() ? header.firstChunk : chunks.back().stored.next;
    return end + 4 <= size && Read32(p + end) == EndChunkMagic ? (size_t)end + 4 : size;
}

std::string CommentRecord(const std::string &comment) {
    std::string record(8, '\0');
    const uint32_t magic = CommentRecordMagic, length = (uint32_t)comment.size();
    std::memcpy(&record[0], &magic, 4);
    std::memcpy(&record[4], &length, 4);
    return record + comment;
}

bool CommentRecordOf(HGLOBAL block, std::string *comment) {
    const uint8_t *p = static_cast<const uint8_t *>(GlobalLock(block));
    if (!p) return false;
    const size_t size = GlobalSize(block), end = ObjectLength(block, p, size);
    const bool found = end + 8 <= size && Read32(p + end) == CommentRecordMagic && Read32(p + end + 4) <= size - end - 8;
    if (found) comment->assign(reinterpret_cast<const char *>(p + end + 8), Read32(p + end + 4));
    GlobalUnlock(block);
    return found;
}

// The object of the block, without a comment record it may carry, then the comment's.
bool WriteBlockToFile(const std::string &path, HGLOBAL block, const std::string &comment, std::string *error) {
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file) {
        *error = std::strerror(errno);
        return false;
    }
    const uint8_t *p = static_cast<const uint8_t *>(GlobalLock(block));
    const size_t size = p ? ObjectLength(block, p, GlobalSize(block)) : 0;
    const std::string record = comment.empty() ? "" : CommentRecord(comment);
    errno = 0;
    bool written = p && std::fwrite(p, 1, size, file) == size && std::fwrite(record.data(), 1, record.size(), file) == record.size();
    int reason = written ? 0 : errno;
    GlobalUnlock(block);
    if (std::fclose(file) != 0) {
        if (written) reason = errno;
        written = false;
    }
    if (!written) *error = reason ? std::strerror(reason) : "cannot be written";
    return written;
}

int32_t WriteToFile(void *context, const void *bytes, size_t count) {
    return std::fwrite(bytes, 1, count, static_cast<FILE *>(context)) == count ? 1 : 0;
}

}  // namespace

bool OpenAnmFile(AnmFileWriter *writer, const std::string &path, std::string *error) {
    const std::string temporary = BeginSafeOutput(&writer->output, path);
    writer->file = std::fopen(temporary.c_str(), "wb");
    if (writer->file) return true;
    *error = std::strerror(errno);
    AbandonSafeOutput(&writer->output);
    return false;
}

namespace {

// The system's reason for a write of the file that failed, kept from the first one.
bool NoteWriteFailure(AnmFileWriter *writer, bool written) {
    if (!written && writer->failure.empty() && writer->file && std::ferror(writer->file))
        writer->failure = std::strerror(errno ? errno : EIO);
    return written;
}

}  // namespace

bool BeginAnmFile(AnmFileWriter *writer, const OutputAnimation &layout, int32_t frameCount, HGLOBAL firstImage) {
    writer->comment = layout.hasComment ? layout.comment : "";
    const AnimationHeaderSource header{layout.width, layout.height, layout.palette, layout.palette ? layout.paletteCount : 0,
                                       0, 0};
    const AnimationSink sink{writer->file, WriteToFile};
    errno = 0;
    return writer->file &&
           NoteWriteFailure(writer, BeginAnimationStream(&writer->stream, &sink, &header, frameCount, firstImage,
                                                         LoopCountField(layout.loopCount)) != 0);
}

bool AddAnmFrame(AnmFileWriter *writer, const OutputFrame &frame) {
    const AnimationFrameSource source{frame.image, 0, 0, frame.delay, (uint32_t)(frame.transparentIndex + 1) & 0xFFFFu};
    errno = 0;
    return writer->file && NoteWriteFailure(writer, AppendAnimationFrame(&writer->stream, &source) != 0);
}

bool FinishAnmFile(AnmFileWriter *writer, bool commit, std::string *error) {
    if (!writer->file) return false;
    errno = 0;
    bool written = commit && NoteWriteFailure(writer, EndAnimationStream(&writer->stream) != 0);
    if (written && !writer->comment.empty()) {
        const std::string record = CommentRecord(writer->comment);
        written = NoteWriteFailure(writer, std::fwrite(record.data(), 1, record.size(), writer->file) == record.size());
    }
    errno = 0;
    const bool closed = std::fclose(writer->file) == 0;
    if (!closed && writer->failure.empty()) writer->failure = std::strerror(errno ? errno : EIO);
    written = closed && written;
    writer->file = nullptr;
    if (written) return CommitSafeOutput(&writer->output, error);
    AbandonSafeOutput(&writer->output);
    if (commit) *error = writer->failure.empty() ? "cannot be written" : writer->failure;
    return false;
}

bool WriteAnmFile(const std::string &path, const OutputAnimation &animation, std::string *error) {
    if (animation.animation) {
        SafeOutput output;
        const std::string temporary = BeginSafeOutput(&output, path);
        if (WriteBlockToFile(temporary, animation.animation, animation.hasComment ? animation.comment : "", error))
            return CommitSafeOutput(&output, error);
        AbandonSafeOutput(&output);
        return false;
    }
    // Frame after frame, never the whole object in memory.
    AnmFileWriter writer;
    if (!OpenAnmFile(&writer, path, error)) return false;
    const int32_t count = (int32_t)animation.frames.size();
    bool added = BeginAnmFile(&writer, animation, count, count ? animation.frames[0].image : nullptr);
    for (const OutputFrame &frame : animation.frames) added = added && AddAnmFrame(&writer, frame);
    return FinishAnmFile(&writer, added, error);
}

bool WriteAnimationFile(const std::string &path, const OutputAnimation &animation, std::string *error) {
    switch (AnimationFileKindOf(path)) {
    case FileKindGif: return WriteGifFile(path, animation, error);
    case FileKindPng: return WritePngFiles(path, animation, error);
    case FileKindAnm: return WriteAnmFile(path, animation, error);
    default: *error = "not a .gif, .png or .anm file"; return false;
    }
}

namespace {

// The numbered files' start for an output: the sequence path names, else "FOLDER/NAME_".
std::string OutputFramesStart(const std::string &path) {
    const std::string start = SequenceStart(path);
    if (!start.empty()) return start;
    const fs::path p(path);
    return (p.parent_path() / p.stem()).string() + "_";
}

// One frame goes to the very file named, unless the name is a sequence's.
bool WrittenAsNamed(const std::string &path, size_t frameCount) { return frameCount == 1 && SequenceStart(path).empty(); }

}  // namespace

std::vector<std::string> PngFrameNames(const std::string &path, size_t frameCount) {
    if (WrittenAsNamed(path, frameCount)) return {path};
    const std::string start = OutputFramesStart(path), extension = fs::path(path).extension().string();
    std::vector<std::string> names;
    for (size_t i = 0; i < frameCount; ++i) names.push_back(FrameName(start, i, extension));
    return names;
}

std::vector<std::string> StalePngFrames(const std::string &path, size_t frameCount) {
    const size_t first = WrittenAsNamed(path, frameCount) ? 0 : frameCount;
    const fs::path start(OutputFramesStart(path));
    const std::string prefix = start.filename().string(), extension = fs::path(path).extension().string();
    const fs::path folder = start.parent_path().empty() ? fs::path(".") : start.parent_path();
    std::vector<std::string> stale;
    std::error_code code;
    for (fs::directory_iterator item(folder, code), end; !code && item != end; item.increment(code)) {
        const std::string name = item->path().filename().string();
        if (name.size() < prefix.size() + 3 + extension.size() || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - extension.size(), extension.size(), extension) != 0)
            continue;
        const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - extension.size());
        if (digits.size() < 3 || digits.size() > 9 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        // Only a name this writer gives: three digits, or more without a leading zero.
        const size_t number = (size_t)std::stoul(digits);
        std::error_code ignored;
        if (number >= first && FrameName("", number, "") == digits && fs::is_regular_file(item->path(), ignored))
            stale.push_back((start.parent_path() / name).string());
    }
    std::sort(stale.begin(), stale.end());
    return stale;
}
