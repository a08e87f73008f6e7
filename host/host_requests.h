/* host_requests.h - the records the plug-in hands the host to ask for an animation
 * (OpenAnimation) and for a colour (PickColour).
 *
 * Both belong to the plug-in and live only for the call. OpenRequest's path is, going in,
 * the file to open without asking (empty: let the user choose) and, coming back, the path of
 * the animation the host returned. ColourRequest's colour is, going in, the current colour
 * and, coming back when the host's result is nonzero, the user's choice.
 */
#ifndef VORTICA_HOST_REQUESTS_H
#define VORTICA_HOST_REQUESTS_H

#include <stddef.h>
#include <stdint.h>

#include "image/dib.h"
#include "platform/platform.h"

enum {
    OpenRequestMagic = 0x414E4D70, /* the bytes "pMNA" */
    OpenRequestSize = 352,
    OpenRequestPathSize = 261,
    ColourRequestSize = 40,
};

typedef struct OpenRequest {
    uint32_t magic;                  /* OpenRequestMagic */
    uint32_t recordSize;             /* OpenRequestSize */
    uint32_t tag;                    /* RecordTag */
    uint32_t one;                    /* 1 */
    union { void *mainWindow; uint64_t mainWindowSlot; }; /* owner of the host's dialog; 8 bytes on every target */
    char path[OpenRequestPathSize];  /* zero-terminated */
    uint8_t zero285[67];
} OpenRequest;

static_assert(sizeof(OpenRequest) == OpenRequestSize, "OpenRequest is 352 bytes");
static_assert(offsetof(OpenRequest, mainWindow) == 16, "OpenRequest layout");
static_assert(offsetof(OpenRequest, path) == 24, "OpenRequest layout");
static_assert(offsetof(OpenRequest, zero285) == 285, "OpenRequest layout");

typedef struct ColourRequest {
    uint32_t recordSize;             /* ColourRequestSize */
    uint32_t tag;                    /* RecordTag */
    union { const RgbTriple *palette; uint64_t paletteSlot; }; /* 256 colours offered to the user */
    uint32_t twentyFour;             /* 24 */
    uint32_t zero20;
    COLORREF colour;                 /* in: the current colour; out: the choice */
    uint32_t zero28;
    union { void *mainWindow; uint64_t mainWindowSlot; }; /* owner of the host's dialog; 8 bytes on every target */
} ColourRequest;

static_assert(sizeof(ColourRequest) == ColourRequestSize, "ColourRequest is 40 bytes");
static_assert(offsetof(ColourRequest, palette) == 8, "ColourRequest layout");
static_assert(offsetof(ColourRequest, colour) == 24, "ColourRequest layout");
static_assert(offsetof(ColourRequest, mainWindow) == 32, "ColourRequest layout");

#endif /* VORTICA_HOST_REQUESTS_H */
