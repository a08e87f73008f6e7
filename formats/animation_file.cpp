// The file kinds, the reading limits and their messages, and the loop count field.
#include "formats/animation_file.h"

#include <cctype>
#include <cstring>
#include <filesystem>

#include "host/animation.h"
#include "apps/common/file_names.h"

namespace fs = std::filesystem;

// Holds the size checks, refusal messages and loop count coding shared by animation readers and
// writers. The range checks and the messages use the same constants, so a changed limit shows in
// the text as well. LoopCountField turns a count into its stored form, SetAnimationLoopCount puts
// that into a block and AnimationLoopCount decodes it, so the coding must change on both sides
// together.
bool ImageSizeInRange(int64_t width, int64_t height) {
    // Both sides are bounded before the product is taken, so it stays within 2^28 and cannot
    // overflow. 16384 x 4096 is exactly the pixel limit and passes.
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
    std::string extension = NameOf(PathOf(path).extension());
    // tolower is undefined for negative values, which a plain char above 127 can be; hence the
    // cast.
    for (char &c : extension) c = (char)std::tolower((unsigned char)c);
    if (extension == ".gif") return FileKindGif;
    if (extension == ".png") return FileKindPng;
    if (extension == ".anm") return FileKindAnm;
    return FileKindUnknown;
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
    // Stored 1 gives -1 (LoopOnce), 2 gives 0 (LoopForever) and 5 gives 3.
    return (int32_t)stored - 2;
}

uint32_t LoopCountField(int32_t loopCount) { return loopCount == LoopForever ? 0u : (uint32_t)(loopCount + 2); }

void SetAnimationLoopCount(HGLOBAL animation, int32_t loopCount) {
    uint8_t *p = static_cast<uint8_t *>(GlobalLock(animation));
    if (!p) return;
    const uint32_t stored = LoopCountField(loopCount);
    // The field ends at byte 36; a shorter block is left untouched.
    if (GlobalSize(animation) >= LoopCountOffset + 4) std::memcpy(p + LoopCountOffset, &stored, 4);
    GlobalUnlock(animation);
}
