// Frames of a GIF laid out as the smallest rectangles that keep the pictures.
#include "formats/gif_frame_layout.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// Turns a run of full pictures into cropped frames, always holding one picture back. Pixels that
// the next picture shows clear can only be cleared by the disposal of the frame before it, so
// AddGifPicture places the pending picture once its successor is known, and FinishGifLayout places
// the last. Between calls, screen is what a viewer sees before the pending frame is drawn, and
// pendingChanges bounds what that frame must draw. Bounds include both edges; this empty value
// lets the first row added set all four.
const GifBounds kNoBounds = {INT32_MAX, INT32_MAX, -1, -1};

bool IsEmpty(const GifBounds &b) { return b.right < b.left; }

// Row 3 with pixels 2 to 5, added to empty bounds, gives left 2, right 5 and top and bottom 3.
void AddRow(GifBounds *b, int32_t y, int32_t first, int32_t last) {
    b->left = std::min(b->left, first);
    b->right = std::max(b->right, last);
    b->top = std::min(b->top, y);
    b->bottom = std::max(b->bottom, y);
}

GifBounds Joined(GifBounds a, const GifBounds &b) {
    if (!IsEmpty(b)) {
        // The top and bottom rows of b are enough to stretch a over all of it.
        AddRow(&a, b.top, b.left, b.right);
        AddRow(&a, b.bottom, b.left, b.right);
    }
    return a;
}

// A frame draws one pixel at least: the top left one where it has nothing to draw.
GifRect RectOf(const GifBounds &b) {
    return IsEmpty(b) ? GifRect{0, 0, 1, 1} : GifRect{b.left, b.top, b.right - b.left + 1, b.bottom - b.top + 1};
}

// The pixels where a and b differ.
GifBounds Differences(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b, int32_t width, int32_t height) {
    GifBounds bounds = kNoBounds;
    for (int32_t y = 0; y < height; ++y) {
        const uint32_t *ra = a.data() + (size_t)y * width, *rb = b.data() + (size_t)y * width;
        if (std::memcmp(ra, rb, sizeof(uint32_t) * (size_t)width) == 0) continue;
        // The rows are known to differ, which is what stops both scans without a bounds test.
        int32_t first = 0, last = width - 1;
        while (ra[first] == rb[first]) ++first;
        while (ra[last] == rb[last]) --last;
        AddRow(&bounds, y, first, last);
    }
    return bounds;
}

// The pixels that shown shows and next shows clear.
GifBounds Uncovered(const std::vector<uint32_t> &shown, const std::vector<uint32_t> &next, int32_t width, int32_t height) {
    GifBounds bounds = kNoBounds;
    for (int32_t y = 0; y < height; ++y) {
        const uint32_t *rs = shown.data() + (size_t)y * width, *rn = next.data() + (size_t)y * width;
        int32_t first = -1, last = -1;
        for (int32_t x = 0; x < width; ++x)
            if (rn[x] == GifClearKey && rs[x] != GifClearKey) {
                // -1 means no such pixel yet, so a row without one adds nothing.
                if (first < 0) first = x;
                last = x;
            }
        if (first >= 0) AddRow(&bounds, y, first, last);
    }
    return bounds;
}

void Crop(const std::vector<uint32_t> &from, int32_t width, const GifRect &r, std::vector<uint32_t> *to) {
    to->resize((size_t)r.width * r.height);
    for (int32_t y = 0; y < r.height; ++y)
        std::memcpy(to->data() + (size_t)y * r.width, from.data() + (size_t)(r.top + y) * width + r.left,
                    sizeof(uint32_t) * (size_t)r.width);
}

// Takes both crops from the layout as it stands, so it must run before AddGifPicture moves screen
// on: below is what lies under the frame.
void Place(const GifFrameLayout &layout, const GifBounds &bounds, int32_t disposal, GifPlacedFrame *placed) {
    placed->rect = RectOf(bounds);
    placed->disposal = disposal;
    Crop(layout.pending, layout.width, placed->rect, &placed->picture);
    Crop(layout.screen, layout.width, placed->rect, &placed->below);
}

}  // namespace

void StartGifLayout(GifFrameLayout *layout, int32_t width, int32_t height) {
    layout->width = width;
    layout->height = height;
    layout->screen.assign((size_t)width * height, GifClearKey);
    layout->pending.clear();
    layout->pendingChanges = kNoBounds;
    layout->hasPending = false;
}

// Points into the layout, so the contents change with the next AddGifPicture.
const std::vector<uint32_t> *LastGifPicture(const GifFrameLayout *layout) {
    return layout->hasPending ? &layout->pending : nullptr;
}

// Returns 1 when placed was filled, 0 for the first picture. The flag must be set if any pixel is
// GifClearKey, else the scan is skipped and nothing gets cleared. The picture is swapped away, so
// the caller's vector comes back with other contents.
int32_t AddGifPicture(GifFrameLayout *layout, std::vector<uint32_t> *picture, bool showsNothingSomewhere,
                      GifPlacedFrame *placed) {
    const int32_t width = layout->width, height = layout->height;
    int32_t result = 0;
    if (layout->hasPending) {
        // What the next picture shows clear, only a disposal can clear: the pending frame's.
        const GifBounds uncovered = showsNothingSomewhere ? Uncovered(layout->pending, *picture, width, height) : kNoBounds;
        const int32_t disposal = IsEmpty(uncovered) ? GifKeep : GifClearRect;
        // The rectangle grows to take in pixels this frame did not change: changes in columns 0 to
        // 3 and a pixel to clear in column 6 make it 7 wide.
        Place(*layout, Joined(layout->pendingChanges, uncovered), disposal, placed);
        result = 1;
        layout->screen.swap(layout->pending);
        // The disposal clears the whole rectangle, also where the next picture shows something.
        // Clearing it in screen too makes those pixels count as differences below, so they are
        // drawn again.
        if (disposal == GifClearRect)
            for (int32_t y = 0; y < placed->rect.height; ++y)
                std::fill_n(layout->screen.begin() + (ptrdiff_t)((size_t)(placed->rect.top + y) * width + placed->rect.left),
                            placed->rect.width, GifClearKey);
    }
    // The first frame covers the screen when some pixel shows nothing: readers that start
    // from an opaque background colour then see those pixels transparent too.
    if (!layout->hasPending && showsNothingSomewhere)
        layout->pendingChanges = GifBounds{0, 0, width - 1, height - 1};
    else
        layout->pendingChanges = Differences(*picture, layout->screen, width, height);
    // Must follow the comparison, which still reads the picture.
    layout->pending.swap(*picture);
    layout->hasPending = true;
    return result;
}

// No picture follows, so the last frame needs no clearing and is kept. Returns 0 when none is
// pending. Another animation needs StartGifLayout, as screen is not reset here.
int32_t FinishGifLayout(GifFrameLayout *layout, GifPlacedFrame *placed) {
    if (!layout->hasPending) return 0;
    Place(*layout, layout->pendingChanges, GifKeep, placed);
    layout->hasPending = false;
    return 1;
}
