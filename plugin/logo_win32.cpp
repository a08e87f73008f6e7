// The animated logo of a dialog's self-drawn control: the strip of frames in RCDATA 9001,
// laid over the button face once, one frame drawn per paint, the next paint asked for by a
// 60 ms timer.
#include "plugin/plugin_win32.h"

#include "image/alpha_bitmap.h"
#include "image/dib.h"

namespace {

enum { LogoStripResource = 9001, LogoPeriodMs = 60 };

// One block per animated control, referred to by the control's user data.
struct LogoData {
    HGLOBAL image;        // the strip over the button face, 24 bits; null when it could not be made
    int32_t bits;         // 24, or 0 without an image
    int32_t frame;        // the frame the next paint draws
    int32_t frameCount;
    UINT_PTR timerId;
    int32_t running;
};

HGLOBAL LoadLogoStrip(void) {
    HRSRC resource = FindResourceA(PluginModule, MAKEINTRESOURCEA(LogoStripResource), MAKEINTRESOURCEA(10) /* RT_RCDATA */);
    if (!resource) return nullptr;
    HGLOBAL loaded = LoadResource(PluginModule, resource);
    const uint8_t *bytes = loaded ? static_cast<const uint8_t *>(LockResource(loaded)) : nullptr;
    if (!bytes) return nullptr;
    return ComposeAlphaBitmap(bytes, SizeofResource(PluginModule, resource), GetSysColor(COLOR_BTNFACE));
}

// The control's data, locked; unlock with GlobalUnlock(block).
LogoData *LockLogo(HWND control, HGLOBAL *block) {
    *block = control ? (HGLOBAL)GetWindowLongPtrA(control, GWLP_USERDATA) : nullptr;
    return *block ? static_cast<LogoData *>(GlobalLock(*block)) : nullptr;
}

}  // namespace

void StartLogo(HWND dialog, int controlId) {
    HWND control = GetDlgItem(dialog, controlId);
    if (!control) return;
    LogoData data = {};
    data.image = LoadLogoStrip();
    if (data.image) {
        const void *dib = GlobalLock(data.image);
        const LONG width = DibHeader(dib)->biWidth, height = DibHeader(dib)->biHeight;
        GlobalUnlock(data.image);
        SetWindowPos(control, nullptr, 0, 0, width + 2, width + 2, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        data.bits = 24;
        data.frameCount = height / width;
    }
    data.timerId = SetTimer(dialog, LogoTimerId, LogoPeriodMs, nullptr);
    HGLOBAL block = data.timerId ? GlobalAlloc(GHND, sizeof(LogoData)) : nullptr;
    LogoData *stored = block ? static_cast<LogoData *>(GlobalLock(block)) : nullptr;
    if (!stored) {
        // Without a timer (or a block) the logo stays blank.
        if (data.timerId) KillTimer(dialog, data.timerId);
        if (block) GlobalFree(block);
        if (data.image) GlobalFree(data.image);
        return;
    }
    data.running = 1;
    *stored = data;
    GlobalUnlock(block);
    SetWindowLongPtrA(control, GWLP_USERDATA, (LONG_PTR)block);
}

int LogoTick(HWND dialog, int controlId, UINT_PTR timerId) {
    HWND control = GetDlgItem(dialog, controlId);
    HGLOBAL block;
    LogoData *data = LockLogo(control, &block);
    if (!data) return 0;
    const bool ours = data->running && data->timerId == timerId;
    GlobalUnlock(block);
    if (ours) InvalidateRect(control, nullptr, FALSE);
    return ours;
}

int PaintLogo(HWND, const DRAWITEMSTRUCT *item, int controlId) {
    if (!item || item->CtlType != ODT_BUTTON || (int)item->CtlID != controlId) return 0;
    HGLOBAL block;
    LogoData *data = LockLogo(item->hwndItem, &block);
    if (!data) return 1;
    const void *dib = data->image && data->bits > 8 ? GlobalLock(data->image) : nullptr;
    if (dib) {
        const BITMAPINFOHEADER *header = DibHeader(dib);
        const LONG width = header->biWidth, height = header->biHeight;
        // The current frame, counted from the top of the strip; rows are stored bottom first.
        const LONG fromTop = width * data->frame;
        SetDIBitsToDevice(item->hDC, item->rcItem.left + 1, item->rcItem.top + 1, width, width, 0,
                          height - fromTop - width, 0, height, DibPixels(dib), (const BITMAPINFO *)header,
                          DIB_RGB_COLORS);
        GlobalUnlock(data->image);
        data->frame = data->frame + 1 >= data->frameCount ? 0 : data->frame + 1;
    }
    GlobalUnlock(block);
    return 1;
}

void StopLogo(HWND dialog, int controlId) {
    HWND control = GetDlgItem(dialog, controlId);
    HGLOBAL block;
    LogoData *data = LockLogo(control, &block);
    if (!data) return;
    KillTimer(dialog, data->timerId);
    if (data->image) GlobalFree(data->image);
    GlobalUnlock(block);
    GlobalFree(block);
    SetWindowLongPtrA(control, GWLP_USERDATA, 0);
}
