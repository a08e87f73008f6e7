// The main window's self-drawn controls: the preview of the selected effect on the first
// frame, scaled to fit, and plain paintings of the source's size and path and the swatch.
#include "plugin/plugin_win32.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>

#include "effects/document.h"
#include "effects/effect_framework.h"
#include "effects/effect_table.h"
#include "image/resample.h"
#include "settings/settings.h"

namespace {

const char kEmptyPreviewText[] =
    "No source animation has been selected.\n\nClick on the Select button near the right edge of the plugin "
    "window to begin.";
enum { PreviewInset = 4, EmptyTextInsetX = 8, EmptyTextInsetY = 24, EmptyTextHeight = 24 };

// The host's strings are in its code page (UTF-8 where it asks for that): measured and drawn
// through the wide calls, as the narrow ones read them in the font's code page instead.
std::wstring HostText(const char *text) {
    const int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (length <= 1) return std::wstring();
    std::wstring wide((size_t)length, L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, &wide[0], length);
    wide.resize((size_t)length - 1);
    return wide;
}

int TextWidth(HDC dc, const char *text) {
    const std::wstring wide = HostText(text);
    SIZE extent = {};
    GetTextExtentPoint32W(dc, wide.c_str(), (int)wide.size(), &extent);
    return extent.cx;
}

// Where the character before text + end starts: never inside one of several bytes.
size_t PreviousCharacter(const char *text, size_t end) {
    if (GetACP() != CP_UTF8) return (size_t)(CharPrevA(text, text + end) - text);
    size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    return start;
}

// On false the two outputs are untouched, so callers set them beforehand or test the result.
bool DibSize(HGLOBAL dib, LONG *width, LONG *height) {
    const BITMAPINFOHEADER *header = static_cast<const BITMAPINFOHEADER *>(GlobalLock(dib));
    if (!header) return false;
    *width = header->biWidth;
    *height = header->biHeight;
    GlobalUnlock(dib);
    return true;
}

void PaintEmptyPreview(HDC dc, const RECT &item) {
    // PaintPreview has limited drawing to the inner rectangle; the clip is lifted because this
    // painting covers the whole item, border included.
    SelectClipRgn(dc, nullptr);
    FillRect(dc, &item, GetSysColorBrush(COLOR_BTNFACE));
    FrameRect(dc, &item, GetSysColorBrush(COLOR_3DDKSHADOW));
    HFONT font = CreateFontA(EmptyTextHeight, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_ROMAN, "Times New Roman");
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetTextColor(dc, GetSysColor(COLOR_3DDKSHADOW));
    SetBkMode(dc, TRANSPARENT);
    RECT text = {item.left + EmptyTextInsetX, item.top + EmptyTextInsetY, item.right - EmptyTextInsetX,
                 item.bottom - EmptyTextInsetY};
    DrawTextA(dc, kEmptyPreviewText, -1, &text, DT_CENTER | DT_WORDBREAK);
    // The font must be out of the device context before it can be deleted.
    SelectObject(dc, oldFont);
    DeleteObject(font);
}

// The preview image of the selected effect, or null when there is none to show.
HGLOBAL MakePreviewImage(HWND window, int32_t width, int32_t height) {
    const EffectEntry *entry = EffectAt(SelectedEffectIndex(window));
    if (!entry) return nullptr;
    int32_t values[MaxEffectParams] = {};
    // The values come from the pane's controls, so the preview follows settings that have not been
    // built yet.
    ReadPaneValues(window, entry, values);
    PreviewRequest request = {window, nullptr, width, height};
    if (!EffectPreview(entry, &request, values)) {
        // A failed effect may have left an image behind, which is freed here. On success the block
        // passes to the caller, who must free it.
        if (request.image) GlobalFree(request.image);
        return nullptr;
    }
    return request.image;
}

// Runs the effect anew at each paint, under a wait cursor, then shrinks the image if needed,
// centres it and fills the space around it. Each way out has to free the image, delete the clip
// region and put the cursor back.
void PaintPreview(HWND window, const DRAWITEMSTRUCT *item) {
    HDC dc = item->hDC;
    HCURSOR previousCursor = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    const RECT &rect = item->rcItem;
    const RECT inner = {rect.left + PreviewInset, rect.top + PreviewInset, rect.right - PreviewInset,
                        rect.bottom - PreviewInset};
    const LONG innerWidth = inner.right - inner.left, innerHeight = inner.bottom - inner.top;
    FrameRect(dc, &rect, GetSysColorBrush(COLOR_BTNSHADOW));
    HRGN clip = CreateRectRgnIndirect(&inner);
    SelectClipRgn(dc, clip);
    HGLOBAL image = MakePreviewImage(window, innerWidth, innerHeight);
    LONG width = 0, height = 0;
    // A height of zero or less also ends here, so the scaling below never divides by zero and the
    // drawing gets a positive size.
    if (!image || !DibSize(image, &width, &height) || width <= 0 || height <= 0) {
        if (image) GlobalFree(image);
        PaintEmptyPreview(dc, rect);
        DeleteObject(clip);
        SetCursor(previousCursor);
        return;
    }
    if (width > innerWidth || height > innerHeight) {
        // The smaller percentage keeps the proportions and fits both ways. For an image of 400 x
        // 300 in an area of 200 x 100, the results are 50 and 33, so 33 is used. Smaller images
        // are not enlarged.
        const int32_t byWidth = 100 * innerWidth / width, byHeight = 100 * innerHeight / height;
        const int32_t percent = byWidth < byHeight ? byWidth : byHeight;
        // If scaling fails, the image is drawn at full size and the clip region cuts off what does
        // not fit.
        if (HGLOBAL scaled = ResizeDibPercent(image, percent, percent)) {
            GlobalFree(image);
            image = scaled;
            DibSize(image, &width, &height);
        }
    }
    const LONG left = inner.left + (innerWidth - width) / 2, top = inner.top + (innerHeight - height) / 2;
    DrawDib(dc, left, top, image);
    // Only the border around the image takes the face colour, so the image never flickers.
    ExcludeClipRect(dc, left, top, left + width, top + height);
    FillRect(dc, &inner, GetSysColorBrush(COLOR_BTNFACE));
    // SelectClipRgn works with a copy, so the same region can be selected again here, undoing the
    // exclusion of the image, and is still ours to delete at the end.
    SelectClipRgn(dc, clip);
    if (SampleWindowKeyLine) {
        // The line lies one pixel outside the image. Where the image fills the inner area, the
        // clip region hides it.
        const RECT line = {left - 1, top - 1, left + width + 1, top + height + 1};
        FrameRect(dc, &line, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
    }
    GlobalFree(image);
    SelectClipRgn(dc, nullptr);
    DeleteObject(clip);
    SetCursor(previousCursor);
}

void PaintTextItem(HWND window, const DRAWITEMSTRUCT *item) {
    HDC dc = item->hDC;
    RECT rect = item->rcItem;
    FillRect(dc, &rect, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
    FrameRect(dc, &rect, GetSysColorBrush(COLOR_BTNSHADOW));
    char text[MAX_PATH + 1] = {};
    GetWindowTextA(item->hwndItem, text, sizeof text);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    SetBkMode(dc, TRANSPARENT);
    RECT inset = {rect.left + 4, rect.top + 2, rect.right - 4, rect.bottom - 2};
    UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
    if (item->CtlID == IdSourcePath) {
        char shown[MAX_PATH + 1];
        format |= FitSourcePath(dc, text, inset.right - inset.left, shown, sizeof shown);
        snprintf(text, sizeof text, "%s", shown);
        // The tip follows whatever the field shows.
        UpdatePathTip();
    }
    DrawTextW(dc, HostText(text).c_str(), -1, &inset, format);
    (void)window;
}

// The colour swatch of button 54: the dialog's button brush behind, the colour (the button
// face while disabled) inside a soft edge, and the focus rectangle when it has the focus.
void PaintColourSwatch(HWND window, const DRAWITEMSTRUCT *item, COLORREF colour) {
    HDC dc = item->hDC;
    const RECT &rect = item->rcItem;
    // Replaces only the local copy, so the chosen colour returns once the button is enabled again.
    if (item->itemState & ODS_DISABLED) colour = GetSysColor(COLOR_BTNFACE);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    HGDIOBJ oldBrush = nullptr;
    // Rectangles without outline leave out their right and bottom rows, hence the extra pixel.
    if (HBRUSH background = (HBRUSH)SendMessageA(window, WM_CTLCOLORBTN, (WPARAM)dc, (LPARAM)item->hwndItem)) {
        oldBrush = SelectObject(dc, background);
        Rectangle(dc, rect.left, rect.top, rect.right + 1, rect.bottom + 1);
    }
    HBRUSH fill = CreateSolidBrush(colour);
    HGDIOBJ previous = SelectObject(dc, fill);
    // Without a background brush, the brush displaced by fill is the original one. Either way
    // oldBrush ends up as what the context held at the start, and putting it back frees fill for
    // deletion.
    if (!oldBrush) oldBrush = previous;
    Rectangle(dc, rect.left, rect.top, rect.right - 2, rect.bottom - 2);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(fill);
    RECT edge = rect;
    DrawEdge(dc, &edge, (item->itemState & ODS_SELECTED) ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_SOFT);
    if (item->itemState & ODS_FOCUS) {
        const RECT focus = {rect.left + 4, rect.top + 3, rect.right - 4, rect.bottom - 4};
        DrawFocusRect(dc, &focus);
    }
}

}  // namespace

// The bound state is tested before the id, so a colour button is painted as a swatch whatever its
// id. A swatch without a variable takes the button face colour.
void PaintMainWindowItem(HWND window, const DRAWITEMSTRUCT *item) {
    if (!item) return;
    if (ControlStateKind(item->hwndItem) == StateColourButton) {
        const uint32_t *colour = static_cast<const uint32_t *>(ControlVariable(item->hwndItem));
        PaintColourSwatch(window, item, colour ? (COLORREF)*colour : GetSysColor(COLOR_BTNFACE));
        return;
    }
    switch (item->CtlID) {
    case IdLogo:
        PaintLogo(window, item, IdLogo);
        return;
    case IdPreview:
        PaintPreview(window, item);
        return;
    case IdSourcePath:
    case IdSourceSize:
        PaintTextItem(window, item);
        return;
    }
}

UINT FitSourcePath(HDC dc, const char *path, int width, char *shown, size_t size) {
    if (!size) return 0;
    snprintf(shown, size, "%s", path);
    const char *name = path;
    for (const char *c = path; *c; ++c)
        if (*c == '\\' || *c == '/') name = c + 1;
    // The system's path ellipsis keeps the name whole after "...\"; when even that does not
    // fit, it would cut the name with no sign, so the name alone ends in "..." instead.
    char tail[MAX_PATH + 8];
    snprintf(tail, sizeof tail, "%s%s", name != path ? "...\\" : "", name);
    if (TextWidth(dc, tail) <= width) return DT_PATH_ELLIPSIS;
    size_t kept = strlen(name);
    char candidate[MAX_PATH + 8];
    for (;;) {
        snprintf(candidate, sizeof candidate, "%.*s...", (int)kept, name);
        if (kept == 0 || TextWidth(dc, candidate) <= width) break;
        kept = PreviousCharacter(name, kept);
    }
    snprintf(shown, size, "%s", candidate);
    return 0;
}

// Expects a packed DIB: header, then a full colour table for depths up to 8 bits, then the pixels.
// At 8 bits that is 256 entries, at 24 bits none. biClrUsed is not consulted, so a shortened table
// would shift the pixels.
void DrawDib(HDC dc, int x, int y, HGLOBAL dib) {
    const BITMAPINFOHEADER *header = static_cast<const BITMAPINFOHEADER *>(GlobalLock(dib));
    if (!header) return;
    const int colours = header->biBitCount <= 8 ? 1 << header->biBitCount : 0;
    const RGBQUAD *table = reinterpret_cast<const RGBQUAD *>(reinterpret_cast<const uint8_t *>(header) + header->biSize);
    const void *bits = table + colours;
    HPALETTE palette = nullptr, previousPalette = nullptr;
    if (colours) {
        // A logical palette of the whole colour table, so paletted displays show its colours.
        const size_t size = sizeof(LOGPALETTE) + colours * sizeof(PALETTEENTRY);
        // LOGPALETTE already contains one entry, so there is room for one more than needed. calloc
        // also leaves the entries' flags at 0.
        LOGPALETTE *logical = static_cast<LOGPALETTE *>(calloc(1, size));
        if (logical) {
            logical->palVersion = 0x300;
            logical->palNumEntries = (WORD)colours;
            for (int i = 0; i < colours; i++) {
                logical->palPalEntry[i].peRed = table[i].rgbRed;
                logical->palPalEntry[i].peGreen = table[i].rgbGreen;
                logical->palPalEntry[i].peBlue = table[i].rgbBlue;
            }
            // Without a palette, whether from lack of memory or a failure here, the image is still
            // drawn.
            palette = CreatePalette(logical);
            free(logical);
        }
        if (palette) {
            previousPalette = SelectPalette(dc, palette, FALSE);
            RealizePalette(dc);
        }
    }
    const BITMAPINFO *info = reinterpret_cast<const BITMAPINFO *>(header);
    HBITMAP bitmap = CreateDIBitmap(dc, header, CBM_INIT, bits, info, DIB_RGB_COLORS);
    if (bitmap) {
        HDC memory = CreateCompatibleDC(dc);
        HGDIOBJ previousBitmap = SelectObject(memory, bitmap);
        BitBlt(dc, x, y, header->biWidth, header->biHeight, memory, 0, 0, SRCCOPY);
        // The bitmap has to leave the memory context before it can be deleted.
        SelectObject(memory, previousBitmap);
        DeleteDC(memory);
        DeleteObject(bitmap);
    }
    if (palette) {
        // The old palette goes back first, because a palette still selected in a context must not
        // be deleted.
        SelectPalette(dc, previousPalette, FALSE);
        DeleteObject(palette);
    }
    GlobalUnlock(dib);
}
