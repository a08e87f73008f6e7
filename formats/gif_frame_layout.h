/* gif_frame_layout.h - where and how each frame of a GIF is drawn so that a viewer shows given
 * pictures, frame by frame.
 *
 * A picture is the whole logical screen: width * height colour keys, top row first, each a
 * COLORREF for a pixel that shows that colour or GifClearKey for one that shows nothing. A
 * viewer starts from a clear screen; each frame draws its rectangle (transparent pixels leave
 * what is below them), and its disposal either keeps the screen as drawn (GifKeep) or clears
 * the rectangle (GifClearRect) before the next frame draws.
 *
 * StartGifLayout sets the screen size. AddGifPicture takes the next picture (its vector is
 * taken, width * height keys; showsNothingSomewhere: whether any key is GifClearKey); a frame is placed once the picture after it is known, since
 * its disposal depends on what the next picture needs cleared: then *placed is filled and 1
 * returned, else 0. FinishGifLayout places the last frame (0 when none is pending).
 *
 * A frame's rectangle is the smallest that holds every pixel where its picture differs from
 * what the screen shows before it, widened to hold
 * the pixels it shows that the next picture shows clear: its disposal is then GifClearRect,
 * else GifKeep. A frame that has neither draws the one pixel at the top left. The first frame
 * covers the whole screen when its picture shows nothing somewhere: readers that start from
 * an opaque background colour, not a clear screen, then show those pixels clear as well. placed->picture and placed->below hold, inside the rectangle, the picture and
 * what the screen shows before the frame draws: where the two are equal the frame may draw
 * the pixel transparent or in its colour; where the picture is clear they are always equal.
 */
#ifndef VORTICA_GIF_FRAME_LAYOUT_H
#define VORTICA_GIF_FRAME_LAYOUT_H

#include <stdint.h>

#include <vector>

enum : uint32_t { GifClearKey = 0xFF000000u };  /* no COLORREF has a top byte */

enum GifDisposal { GifKeep = 1, GifClearRect = 2 };

typedef struct GifRect {
    int32_t left, top, width, height;
} GifRect;

typedef struct GifPlacedFrame {
    GifRect rect;
    int32_t disposal;
    std::vector<uint32_t> picture, below;  /* rect.width * rect.height keys, top row first */
} GifPlacedFrame;

typedef struct GifBounds {
    int32_t left, top, right, bottom;  /* inclusive; none while right < left */
} GifBounds;

typedef struct GifFrameLayout {
    int32_t width, height;
    std::vector<uint32_t> screen;   /* what the screen shows before the pending frame draws */
    std::vector<uint32_t> pending;  /* the pending frame's picture */
    GifBounds pendingChanges;       /* where it differs from screen */
    bool hasPending;
} GifFrameLayout;

void StartGifLayout(GifFrameLayout *layout, int32_t width, int32_t height);
int32_t AddGifPicture(GifFrameLayout *layout, std::vector<uint32_t> *picture, bool showsNothingSomewhere,
                      GifPlacedFrame *placed);
int32_t FinishGifLayout(GifFrameLayout *layout, GifPlacedFrame *placed);

/* The picture the layout shows last (the pending frame's), or null before the first. */
const std::vector<uint32_t> *LastGifPicture(const GifFrameLayout *layout);

#endif /* VORTICA_GIF_FRAME_LAYOUT_H */
