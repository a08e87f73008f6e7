// The .anm object file: the host's AnimationObject byte for byte, and our comment record after it.
#include "formats/anm_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "formats/animation_frames.h"
#include "host/animation.h"

namespace {

// An .anm file may go on after the object with a comment record, which the host's object has
// no place for: "cMNA", the text's length, the text.
enum : uint32_t { CommentRecordMagic = 0x414E4D63u };

// Copied rather than cast, because the end of a bitmap need not fall on a multiple of four.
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
    // Without frames the end chunk would stand where the first frame would have been.
    const uint64_t end = chunks.empty() ? header.firstChunk : chunks.back().stored.next;
    // The bounds test comes first so that the read stays inside the block. With the marker at 900
    // in a block of 1000 bytes the object is 904 long, and the remaining 96 are left for a comment
    // record.
    return end + 4 <= size && Read32(p + end) == EndChunkMagic ? (size_t)end + 4 : size;
}

// The text follows the two 32-bit fields without a terminator: "abc" gives 11 bytes, with 3 as the
// length.
std::string CommentRecord(const std::string &comment) {
    std::string record(8, '\0');
    const uint32_t magic = CommentRecordMagic, length = (uint32_t)comment.size();
    std::memcpy(&record[0], &magic, 4);
    std::memcpy(&record[4], &length, 4);
    return record + comment;
}

// The comment record after the object of the block into *comment (hasComment set), or the
// part of one the file cuts short, with a warning that says so.
void ReadCommentRecord(HGLOBAL block, AnimationFileInfo *info) {
    const uint8_t *p = static_cast<const uint8_t *>(GlobalLock(block));
    if (!p) return;
    const size_t size = GlobalSize(block), end = ObjectLength(block, p, size), after = size - end;
    const uint32_t magic = CommentRecordMagic;
    // Compares only as many bytes as there are, so a file cut inside the marker itself, with just
    // "cM" left, still counts as a started record. Other trailing bytes are ignored without a
    // warning.
    const bool started = after > 0 && std::memcmp(p + end, &magic, std::min<size_t>(after, 4)) == 0;
    if (started && after < 8) {
        info->warning = "the file ends inside its comment record; the comment is left out";
    } else if (started) {
        const uint32_t length = Read32(p + end + 4);
        // The stored length is not relied on beyond the bytes present: a length of 100 with 48
        // bytes after the object keeps 40 and warns.
        const size_t held = std::min<size_t>(length, after - 8);
        info->hasComment = true;
        info->comment.assign(reinterpret_cast<const char *>(p + end + 8), held);
        if (held < length)
            info->warning = "the file ends inside its comment record; the first " + std::to_string(held) + " of its " +
                            std::to_string(length) + " bytes are kept";
    }
    GlobalUnlock(block);
}

// The object of the block, without a comment record it may carry, then the comment's.
bool WriteBlockToFile(const std::string &path, HGLOBAL block, const std::string &comment, std::string *error) {
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file) {
        *error = std::strerror(errno);
        return false;
    }
    const uint8_t *p = static_cast<const uint8_t *>(GlobalLock(block));
    // Measuring the object drops a record the block already carries, so the comment passed in
    // replaces it instead of following it.
    const size_t size = p ? ObjectLength(block, p, GlobalSize(block)) : 0;
    const std::string record = comment.empty() ? "" : CommentRecord(comment);
    errno = 0;
    // An empty record passes, since writing 0 bytes returns 0.
    bool written = p && std::fwrite(p, 1, size, file) == size && std::fwrite(record.data(), 1, record.size(), file) == record.size();
    // Taken at once, because the unlock and the close below may change errno.
    int reason = written ? 0 : errno;
    GlobalUnlock(block);
    // Closing flushes what is still buffered, so a full disk may show only here. An earlier reason
    // is kept over this one.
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
            // Checked before the multiplication below, so that the byte count is built from sizes
            // already in range.
            if (!ImageSizeInRange(h.biWidth, h.biHeight)) {
                t->error = ImageTooLargeError();
                return 0;
            }
            t->frames += 1;
            // Counts the frame as decoded, not as stored: a 40-byte header and rows of 24 bits, or
            // 32 for a 32-bit frame. An 8-bit frame of 10 by 10 counts 40 + 32 * 10 = 360 bytes,
            // its rows of 30 being padded to 32.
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

HGLOBAL ReadAnmFile(const std::string &path, std::string *error) { return ReadAnmFile(path, nullptr, error); }

// With a null info the loop count and the comment are not looked for. The returned block holds the
// whole file, including a comment record behind the object.
HGLOBAL ReadAnmFile(const std::string &path, AnimationFileInfo *info, std::string *error) {
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file) {
        *error = std::strerror(errno);
        return nullptr;
    }
    HGLOBAL block = nullptr;
    // Stays -1 when the seek fails, which the tests below report as "cannot be read".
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
        // Each test relies on the one before it: validation needs all the bytes, and the limits
        // walk the frames of an animation already found valid.
        const std::string refused = !read                     ? "cannot be read"
                                    : !IsValidAnimation(block) ? "not a valid animation object"
                                                               : AnimationBeyondLimits(block);
        if (!refused.empty()) {
            *error = refused;
            GlobalFree(block);
            // Cleared so that the two steps after the close skip a refused file.
            block = nullptr;
        }
    }
    std::fclose(file);
    if (block && info) info->loopCount = AnimationLoopCount(block);
    if (block && info) ReadCommentRecord(block, info);
    return block;
}

bool OpenAnmFile(AnmFileWriter *writer, const std::string &path, std::string *error) {
    const std::string temporary = BeginSafeOutput(&writer->output, path);
    writer->file = std::fopen(temporary.c_str(), "wb");
    if (writer->file) return true;
    *error = std::strerror(errno);
    // The temporary output is given up here, so a failed open needs no FinishAnmFile.
    AbandonSafeOutput(&writer->output);
    return false;
}

namespace {

// The system's reason for a write of the file that failed, kept from the first one.
bool NoteWriteFailure(AnmFileWriter *writer, bool written) {
    // The stream also refuses for reasons of its own, such as a frame beyond the count; only an
    // error flagged on the file has a system reason. Callers clear errno first, so that a stale
    // value is not taken for it, and EIO stands in when none was set.
    if (!written && writer->failure.empty() && writer->file && std::ferror(writer->file))
        writer->failure = std::strerror(errno ? errno : EIO);
    return written;
}

}  // namespace

bool BeginAnmFile(AnmFileWriter *writer, const OutputAnimation &layout, int32_t frameCount, HGLOBAL firstImage) {
    // Kept until FinishAnmFile, because the record can only follow the end chunk.
    writer->comment = layout.hasComment ? layout.comment : "";
    const AnimationHeaderSource header{layout.width, layout.height, layout.palette, layout.palette ? layout.paletteCount : 0,
                                       0, 0};
    // A local is enough: the stream keeps its own copy of the sink, whose context is the open
    // file.
    const AnimationSink sink{writer->file, WriteToFile};
    errno = 0;
    return writer->file &&
           NoteWriteFailure(writer, BeginAnimationStream(&writer->stream, &sink, &header, frameCount, firstImage,
                                                         LoopCountField(layout.loopCount)) != 0);
}

bool AddAnmFrame(AnmFileWriter *writer, const OutputFrame &frame) {
    // The index is stored plus one in 16 bits: -1 becomes 0 and index 5 becomes 6. The delay goes
    // into chunk field 32.
    const AnimationFrameSource source{frame.image, 0, 0, frame.delay, (uint32_t)(frame.transparentIndex + 1) & 0xFFFFu};
    errno = 0;
    return writer->file && NoteWriteFailure(writer, AppendAnimationFrame(&writer->stream, &source) != 0);
}

bool FinishAnmFile(AnmFileWriter *writer, bool commit, std::string *error) {
    if (!writer->file) return false;
    errno = 0;
    bool written = commit && NoteWriteFailure(writer, EndAnimationStream(&writer->stream) != 0);
    // Written past the stream, which has ended by now, so the record does not count towards the
    // object's size limit.
    if (written && !writer->comment.empty()) {
        const std::string record = CommentRecord(writer->comment);
        written = NoteWriteFailure(writer, std::fwrite(record.data(), 1, record.size(), writer->file) == record.size());
    }
    // Cleared again so that a failing close reports its own reason, which is used only if no write
    // failed before it.
    errno = 0;
    const bool closed = std::fclose(writer->file) == 0;
    if (!closed && writer->failure.empty()) writer->failure = std::strerror(errno ? errno : EIO);
    written = closed && written;
    // Marks the writer as finished; a second call returns at the top.
    writer->file = nullptr;
    // Reached only after a successful close, so the file has been flushed before it takes the
    // place of path.
    if (written) return CommitSafeOutput(&writer->output, error);
    AbandonSafeOutput(&writer->output);
    if (commit) *error = writer->failure.empty() ? "cannot be written" : writer->failure;
    return false;
}

bool WriteAnmFile(const std::string &path, const OutputAnimation &animation, std::string *error) {
    // A ready object is written as it stands: the palette, loop count and frames of the
    // description are not consulted, and without hasComment a record inside the block is dropped.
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
    // Without frames there is no image to measure, so the header keeps the width and height of the
    // layout.
    bool added = BeginAnmFile(&writer, animation, count, count ? animation.frames[0].image : nullptr);
    // After the first failure the && passes over the remaining frames.
    for (const OutputFrame &frame : animation.frames) added = added && AddAnmFrame(&writer, frame);
    return FinishAnmFile(&writer, added, error);
}
