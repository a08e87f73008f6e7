/* platform.h - the few Windows facilities the engine uses.
 *
 * The engine's only view of the platform: movable global memory blocks and the plain
 * Windows types it uses, declared here (never through <windows.h>). On Windows the memory
 * functions are the system's behind thin wrappers; elsewhere they are a small implementation
 * with the same semantics:
 *
 *   GlobalAlloc(flags, size)      -> handle or null. GMEM_ZEROINIT zero-fills. Blocks are
 *                                    always movable (GMEM_MOVEABLE is accepted and implied).
 *   GlobalLock(h)                 -> pointer to the contents, or null for a bad handle; each
 *                                    lock raises the block's lock count.
 *   GlobalUnlock(h)               -> TRUE while the block stays locked, FALSE at count 0.
 *   GlobalReAlloc(h, size, flags) -> handle (may differ) keeping the contents; growth is
 *                                    zero-filled with GMEM_ZEROINIT; null on failure, with the
 *                                    old block left valid.
 *   GlobalSize(h)                 -> size in bytes, 0 for a bad handle.
 *   GlobalFree(h)                 -> null on success, h on failure.
 *
 * Test hooks (both platforms): PlatformLiveBlocks() counts blocks allocated through this
 * layer and not yet freed; PlatformFailAllocationAfter(n) makes the (n+1)th allocation or
 * reallocation from now fail (n = 0: the very next one); PlatformFailAllocationAfter(-1)
 * turns that off. On Windows the wrappers forward to the system, so blocks move freely between
 * the engine and the host; a block the host allocated and the engine frees lowers the count.
 */
#ifndef VORTICA_PLATFORM_H
#define VORTICA_PLATFORM_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32) && defined(_WINDOWS_)
/* A Windows adaptor file that included <windows.h> first: the system's own types. */
#else
/* The engine never sees <windows.h>, so none of its macros (near, far, Ellipse, ...) reach
 * engine code. On Windows the integer types are those <windows.h> declares, so the engine
 * and the adaptor agree on every signature. */
#ifdef _WIN32
typedef unsigned long DWORD;
typedef long LONG;
#else
typedef uint32_t DWORD;
typedef int32_t LONG;
#endif

typedef int BOOL;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef unsigned int UINT;
typedef DWORD COLORREF;
typedef void *HANDLE;
typedef HANDLE HGLOBAL;
typedef intptr_t LONG_PTR;
typedef uintptr_t UINT_PTR;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef size_t SIZE_T;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

#define GMEM_FIXED 0x0000u
#define GMEM_MOVEABLE 0x0002u
#define GMEM_ZEROINIT 0x0040u
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

#define BI_RGB 0

#pragma pack(push, 2)
typedef struct tagBITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
} BITMAPINFOHEADER;
#pragma pack(pop)

typedef struct tagRGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
} RGBQUAD;

typedef struct tagRECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
} RECT;

#define RGB(r, g, b) ((COLORREF)(((BYTE)(r)) | ((WORD)((BYTE)(g)) << 8) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(c) ((BYTE)(c))
#define GetGValue(c) ((BYTE)(((WORD)(c)) >> 8))
#define GetBValue(c) ((BYTE)((c) >> 16))

#endif /* the engine's own types */

/* The engine's memory calls. On Windows they forward to the system after the test hooks. */
HGLOBAL VxGlobalAlloc(UINT flags, SIZE_T bytes);
HGLOBAL VxGlobalReAlloc(HGLOBAL block, SIZE_T bytes, UINT flags);
void *VxGlobalLock(HGLOBAL block);
BOOL VxGlobalUnlock(HGLOBAL block);
SIZE_T VxGlobalSize(HGLOBAL block);
HGLOBAL VxGlobalFree(HGLOBAL block);

/* Every engine file allocates through the wrappers, so the test hooks see every block. The
 * implementation files define VX_PLATFORM_IMPLEMENTATION to reach the system's own. */
#ifndef VX_PLATFORM_IMPLEMENTATION
#undef GlobalAlloc
#undef GlobalReAlloc
#undef GlobalLock
#undef GlobalUnlock
#undef GlobalSize
#undef GlobalFree
#define GlobalAlloc VxGlobalAlloc
#define GlobalReAlloc VxGlobalReAlloc
#define GlobalLock VxGlobalLock
#define GlobalUnlock VxGlobalUnlock
#define GlobalSize VxGlobalSize
#define GlobalFree VxGlobalFree
#endif

/* Test hooks. */
long PlatformLiveBlocks(void);
void PlatformFailAllocationAfter(long allocations);
/* 1 while a failure set by PlatformFailAllocationAfter has not happened yet. */
int PlatformFailurePending(void);

#endif /* VORTICA_PLATFORM_H */
