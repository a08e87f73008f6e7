// Frames of a GIF laid out as the smallest rectangles that keep the pictures.
#include "apps/common/gif_frame_layout.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// A growing bounding box; empty while right < left.
struct Bounds {
    // These starting values lose every min and max, so the first AddRow sets all four sides
    // without a special case.
    int32_t left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
    bool empty() const { return right < left; }
    void AddRow(int32_t y, int32_t first, int32_t last) {
        left = std::min(left, first);
        right = std::max(right, last);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    void Add(const GifRect &r) {
        // Two corners are enough: left 2, top 3, width 4, height 5 adds row 3 from 2 to 5, then
        // row 7 at 2, giving right 5 and bottom 7.
        if (r.width > 0 && r.height > 0) AddRow(r.top, r.left, r.left + r.width - 1), AddRow(r.top + r.height - 1, r.left, r.left);
    }
    // An empty box becomes one pixel at the origin, so a frame never has zero size.
    GifRect rect() const { return empty() ? GifRect{0, 0, 1, 1} : GifRect{left, top, right - left + 1, bottom - top + 1}; }
};

// The pixels where a and b differ.
Bounds Differences(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b, int32_t width, int32_t height) {
    Bounds bounds;
    for (int32_t y = 0; y < height; ++y) {
        const uint32_t *ra = a.data() + (size_t)y * width, *rb = b.data() + (size_t)y * width;
        if (std::memcmp(ra, rb, sizeof(uint32_t) * (size_t)width) == 0) continue;
        // The rows are known to differ here, which is what stops both scans inside the row.
        int32_t first = 0, last = width - 1;
        while (ra[first] == rb[first]) ++first;
        while (ra[last] == rb[last]) --last;
        bounds.AddRow(y, first, last);
    }
    return bounds;
}

// The pixels that shown shows and next shows clear.
Bounds Uncovered(const std::vector<uint32_t> &shown, const std::vector<uint32_t> &next, int32_t width, int32_t height) {
    Bounds bounds;
    for (int32_t y = 0; y < height; ++y) {
        const uint32_t *rs = shown.data() + (size_t)y * width, *rn = next.data() + (size_t)y * width;
        int32_t first = -1, last = -1;
        for (int32_t x = 0; x < width; ++x)
            if (rn[x] == GifClearKey && rs[x] != GifClearKey) {
                if (first < 0) first = x;
                last = x;
            }
        if (first >= 0) bounds.AddRow(y, first, last);
    }
    return bounds;
}

// The rectangle must lie inside the picture; nothing is clipped.
void Crop(const std::vector<uint32_t> &from, int32_t width, const GifRect &r, std::vector<uint32_t> *to) {
    to->resize((size_t)r.width * r.height);
    for (int32_t y = 0; y < r.height; ++y)
        std::memcpy(to->data() + (size_t)y * r.width, from.data() + (size_t)(r.top + y) * width + r.left,
                    sizeof(uint32_t) * (size_t)r.width);
}

}  // namespace

// Call this first, then AddGifPicture for each picture, then FinishGifLayout. Output runs one
// picture behind, because a frame's disposal depends on what follows it: three pictures give 0, 1,
// 1 from the adds and the last frame from the finish.
void StartGifLayout(GifFrameLayout *layout, int32_t width, int32_t height) {
    layout->width = width;
    layout->height = height;
    layout->screen.assign((size_t)width * height, GifClearKey);
    layout->pending.clear();
    layout->pendingRect = GifRect{0, 0, 1, 1};
    layout->hasPending = false;
}

// The pointer refers to the layout's own buffer, whose contents the next AddGifPicture replaces.
const std::vector<uint32_t> *LastGifPicture(const GifFrameLayout *layout) {
    return layout->hasPending ? &layout->pending : nullptr;
}

// The picture must hold width * height pixels. Its buffer is swapped into the layout, so the
// caller gets back old contents to overwrite.
int32_t AddGifPicture(GifFrameLayout *layout, std::vector<uint32_t> *picture, GifPlacedFrame *placed) {
    const int32_t width = layout->width, height = layout->height;
    int32_t result = 0;
    if (layout->hasPending) {
        // What the next picture shows clear, only a disposal can clear: the pending frame's.
        const Bounds uncovered = Uncovered(layout->pending, *picture, width, height);
        // The frame must cover its own changes and whatever its disposal has to clear: a 2x2
        // change at 4,4 and a 3x3 uncovered area at 0,0 give 6x6 at 0,0.
        Bounds rect;
        rect.Add(layout->pendingRect);
        int32_t disposal = GifKeep;
        if (!uncovered.empty()) {
            rect.Add(uncovered.rect());
            disposal = GifClearRect;
        }
        placed->rect = rect.rect();
        placed->disposal = disposal;
        Crop(layout->pending, width, placed->rect, &placed->picture);
        // Taken before the swap below, while screen still holds what lies under the pending frame.
        Crop(layout->screen, width, placed->rect, &placed->below);
        result = 1;
        layout->screen.swap(layout->pending);
        if (disposal == GifClearRect)
            for (int32_t y = 0; y < placed->rect.height; ++y)
                std::fill_n(layout->screen.begin() + (ptrdiff_t)((size_t)(placed->rect.top + y) * width + placed->rect.left),
                            placed->rect.width, GifClearKey);
    }
    // Compared with the screen after disposal, so pixels the clearing removed but this picture
    // still shows are drawn again. An unchanged picture gets the one-pixel rectangle and still
    // counts as a frame.
    layout->pendingRect = Differences(*picture, layout->screen, width, height).rect();
    layout->pending.swap(*picture);
    layout->hasPending = true;
    return result;
}

int32_t FinishGifLayout(GifFrameLayout *layout, GifPlacedFrame *placed) {
    // Nothing was added, or the last frame was already handed out.
    if (!layout->hasPending) return 0;
    placed->rect = layout->pendingRect;
    // No picture follows, so nothing needs clearing.
    placed->disposal = GifKeep;
    Crop(layout->pending, layout->width, placed->rect, &placed->picture);
    Crop(layout->screen, layout->width, placed->rect, &placed->below);
    layout->hasPending = false;
    return 1;
}
