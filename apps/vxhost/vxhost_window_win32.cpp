// vxhost's own window: the source and the result side by side, the play controls, the
// status line and progress bar, the File menu, and its message loop.
#include "apps/vxhost/vxhost_win32.h"

#include <commctrl.h>
#include <shellapi.h>
#include <shobjidl.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "image/dib.h"

namespace vxhost {

// Gives vxhost its interactive mode. RunMainWindow reads the settings, loads the plug-in and
// creates the window; OnCreate builds the controls while that call is still running, and
// MainWindowProc then serves the messages until WM_DESTROY writes the settings and ends the loop.
// All state lives in `win` and `host`, and every size goes through Scaled, so win.dpi has to be
// set before anything is laid out. While win.building is set, commands, dropped files and closing
// are refused, and status and progress are repeated in the title and in a strip beside the
// plug-in's window. Because such a run does not come back to this message loop, the functions that
// show progress paint at once.
Window win;

// Sizes in units of a 96-dpi screen, scaled to the window's (Scaled).
enum { DefaultWindowWidth = 760, DefaultWindowHeight = 460, MinimumWidth = 420, MinimumHeight = 300 };
// The three rows and one margin below the panes take 26 + 20 + 24 + 8 = 78 units; PaneRects
// subtracts that sum and LayOut fills it, so a new row has to be added in both.
enum { ControlRowHeight = 26, CounterHeight = 20, StatusHeight = 24, Margin = 8, PaneTitleHeight = 20 };
// F5's own command: a grayed menu item would swallow the key without a word.
enum { RunPluginKey = 40099 };

// Reads win.dpi at each call: 8 units are 8 pixels at 96 dpi and 12 at 144. FirstPlace sets the
// screen's dpi before there is a window, OnCreate and OnDpiChanged the window's.
int Scaled(int units) { return MulDiv(units, win.dpi, 96); }

// The window's dots per inch: its monitor's where the system tells them, else the screen's.
UINT DpiOf(HWND window) {
    typedef UINT(WINAPI * DpiForWindowFn)(HWND);
    // Looked up at run time, once, because older Windows has no such function and a direct import
    // would keep the program from starting there.
    static const auto dpiForWindow =
        reinterpret_cast<DpiForWindowFn>(reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA("user32.dll"), "GetDpiForWindow")));
    // Zero for a null window as well, which is how callers ask for the screen's dpi.
    UINT dpi = window && dpiForWindow ? dpiForWindow(window) : 0;
    if (!dpi) {
        HDC screen = GetDC(nullptr);
        dpi = (UINT)GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(nullptr, screen);
    }
    // Callers divide by this value as well as multiply with it, so it must not be zero.
    return dpi ? dpi : 96;
}

// The system's message font at the window's dpi, for every control and the pane titles.
void MakeFont() {
    NONCLIENTMETRICSA metrics = {};
    metrics.cbSize = sizeof metrics;
    LOGFONTA font = {};
    if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        font = metrics.lfMessageFont;
    else
        GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font);
    // The height read above fits the screen's dpi, not the window's. With the screen at 96 and the
    // window at 144, a height of -12 becomes -18; the minus sign, which asks for a character
    // height, is kept.
    font.lfHeight = MulDiv(font.lfHeight, (int)win.dpi, (int)DpiOf(nullptr));
    HFONT made = CreateFontIndirectA(&font);
    // On failure the font in use stays.
    if (!made) return;
    // The controls may still hold the old font here, so whoever calls this with controls present
    // must send them WM_SETFONT next, as OnDpiChanged does.
    if (win.font) DeleteObject(win.font);
    win.font = made;
}

// "C:\...\name.gif": the root and the name, where folders lie between them.
std::string ShortenedPath(const std::string &path) {
    const size_t nameStart = path.find_last_of("\\/");
    if (nameStart == std::string::npos) return path;
    // The root ends at the first separator, or for a network path at the one after the share:
    // "\\server\share\a\b.gif" becomes "\\server\share\...\b.gif". The inner search starts at 2 to
    // skip the leading pair.
    size_t rootEnd = path.compare(0, 2, "\\\\") == 0 ? path.find_first_of("\\/", path.find_first_of("\\/", 2) + 1)
                                                   : path.find_first_of("\\/");
    // In "C:\x.gif" the root's separator is also the name's, both at 2: there is no folder to
    // leave out.
    if (rootEnd == std::string::npos || rootEnd >= nameStart) return path;
    return path.substr(0, rootEnd + 1) + "...\\" + path.substr(nameStart + 1);
}

// ---- menu, counters, status ------------------------------------------------------------

void RebuildFileMenu() {
    // The menu is emptied and built anew from the present state, so it must be called after any
    // change to win.source, win.pluginProblem, win.recent or the frames of host.result, or items
    // stay wrongly grayed or listed.
    HMENU menu = win.fileMenu;
    while (GetMenuItemCount(menu) > 0) DeleteMenu(menu, 0, MF_BYPOSITION);
    AppendMenuA(menu, MF_STRING, VxhostOpen, "&Open animation...\tCtrl+O");
    // Without the plug-in the item stays, to say why it cannot run.
    AppendMenuA(menu, MF_STRING | (win.source || !win.pluginProblem.empty() ? 0 : MF_GRAYED), VxhostRunPlugin,
                "&Run plug-in...\tF5");
    AppendMenuA(menu, MF_STRING | (host.result.frames.empty() ? MF_GRAYED : 0), VxhostSaveResult,
                "&Save result as...\tCtrl+S");
    if (!win.recent.empty()) {
        AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
        // The item's id carries its index in win.recent, and MainWindowProc subtracts
        // VxhostRecentFirst to get it back. A list changed without a rebuild would open the wrong
        // file.
        for (size_t i = 0; i < win.recent.size(); ++i) {
            std::string item = "&" + std::to_string(i + 1) + " " + ShortenedPath(win.recent[i]);
            // An ampersand in a path is shown, not taken as a mnemonic.
            std::string shown;
            // Position 0 is the ampersand put there for the digit and stays single: "&1
            // C:\...\R&D.gif" becomes "&1 C:\...\R&&D.gif".
            for (size_t c = 0; c < item.size(); ++c) shown += (c > 0 && item[c] == '&') ? "&&" : std::string(1, item[c]);
            AppendMenuA(menu, MF_STRING, VxhostRecentFirst + (UINT)i, shown.c_str());
        }
    }
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_STRING, VxhostExit, "E&xit");
    DrawMenuBar(host.window);
}

// Moves the path to the front of the list, or adds it there. The path must not refer to an element
// of win.recent, since the erase shifts the elements before the path is inserted.
void RememberRecent(const std::string &path) {
    for (size_t i = 0; i < win.recent.size(); ++i)
        if (lstrcmpiA(win.recent[i].c_str(), path.c_str()) == 0) {
            // One removal is enough, as the list is kept free of duplicates here; the comparison
            // ignores case, as Windows file names do.
            win.recent.erase(win.recent.begin() + (long)i);
            break;
        }
    win.recent.insert(win.recent.begin(), path);
    // With six files kept, a seventh pushes out the one opened longest ago.
    if (win.recent.size() > RecentKept) win.recent.resize(RecentKept);
    win.lastFolder = FolderOf(path);
    RebuildFileMenu();
}

// The playback position counts from 0 and the text from 1: position 0 of three pictures reads
// "Frame 1 of 3".
void ShowCounter(HWND counter, const Clip &clip) {
    const size_t count = clip.pictures.size();
    const std::string text =
        count ? "Frame " + std::to_string(clip.playback.current + 1) + " of " + std::to_string(count) : std::string();
    SetWindowTextA(counter, text.c_str());
}

// The button names what a press will do, not the present state. One clip with pictures is enough
// to enable both buttons.
void ShowPlayState() {
    SetWindowTextA(win.playPause, win.playing ? "Pause" : "Play");
    const bool anything = !win.sourceClip.pictures.empty() || !win.resultClip.pictures.empty();
    EnableWindow(win.playPause, anything);
    EnableWindow(win.step, anything);
}

// ---- the build's strip -------------------------------------------------------------------
// The plug-in's modal window is larger than ours and covers the status line: while it is up, the
// status and progress show also in a strip along its lower edge (its upper one where the screen
// ends below it). The strip takes no clicks and never the focus.

namespace {

enum { StripGap = 4 };

void MakeBuildStrip(HWND owner) {
    // Created without WS_VISIBLE and at a token size; PlaceBuildStrip gives it its place and shows
    // it. Being owned by the main window, it is destroyed along with it.
    win.strip = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, "STATIC", "",
                                WS_POPUP | WS_BORDER | WS_DISABLED | WS_CLIPCHILDREN, 0, 0, 10, 10, owner, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    // A missing strip is no error: PlaceBuildStrip and HideBuildStrip test win.strip and do
    // nothing.
    if (!win.strip) return;
    const DWORD style = WS_CHILD | WS_VISIBLE;
    win.stripStatus = CreateWindowExA(0, "STATIC", "", style | SS_LEFTNOWORDWRAP | SS_ENDELLIPSIS | SS_NOPREFIX, 0, 0,
                                      10, 10, win.strip, (HMENU)(INT_PTR)VxhostStatusLine, GetModuleHandleA(nullptr),
                                      nullptr);
    win.stripProgress = CreateWindowExA(0, PROGRESS_CLASSA, "", style, 0, 0, 10, 10, win.strip,
                                        (HMENU)(INT_PTR)VxhostProgressBar, GetModuleHandleA(nullptr), nullptr);
    SendMessageA(win.stripStatus, WM_SETFONT, (WPARAM)win.font, FALSE);
    // The same range as the main bar's, so that ShowBuildStrip can copy the position unchanged.
    SendMessageA(win.stripProgress, PBM_SETRANGE32, 0, 1000);
}

// The plug-in's window: while it runs, the active window of this thread when that is not ours.
HWND PluginWindow() {
    // Null while another program is in front; the strip is then neither moved nor updated until a
    // window of this thread is active again.
    HWND active = GetActiveWindow();
    return active && active != host.window && active != win.strip ? active : nullptr;
}

// Along the plug-in's window, on its monitor's work area; false while there is none.
bool PlaceBuildStrip() {
    HWND plugin = win.strip ? PluginWindow() : nullptr;
    RECT frame;
    if (!plugin || !GetWindowRect(plugin, &frame)) return false;
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoA(MonitorFromWindow(plugin, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT area = monitor.rcWork;
    const int width = frame.right - frame.left, height = Scaled(StatusHeight), gap = Scaled(StripGap);
    int y = frame.bottom + gap;
    // With the window's bottom at 900, a gap of 4 and a height of 24, the strip would end at 928;
    // on a work area ending at 920 it goes above the window instead.
    if (y + height > area.bottom) y = frame.top - gap - height;
    // No room above either, as with a maximized window: the strip then covers the bottom of the
    // work area.
    if (y < area.top) y = area.bottom - height;
    // Shown without activation: taking it from the plug-in's window would disturb the user's input
    // and make PluginWindow find nothing.
    SetWindowPos(win.strip, HWND_TOP, frame.left, y, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    RECT client;
    GetClientRect(win.strip, &client);
    // A third for the bar, the rest for the text, with a margin at both ends and one between. For
    // a width of 600 and a margin of 8, the text runs from 8 to 384 and the bar from 392 to 592.
    const int margin = Scaled(Margin), barWidth = client.right / 3;
    MoveWindow(win.stripStatus, margin, Scaled(3), client.right - barWidth - 3 * margin, client.bottom - Scaled(5),
               TRUE);
    MoveWindow(win.stripProgress, client.right - barWidth - margin, Scaled(3), barWidth, client.bottom - Scaled(6),
               TRUE);
    return true;
}

// The strip shows what the status line and the bar show, while the plug-in's window is up.
void ShowBuildStrip() {
    // Text and position are read back from the main window's controls, so callers must update
    // those first.
    if (!win.building || !PlaceBuildStrip()) return;
    char text[512] = {};
    GetWindowTextA(win.status, text, sizeof text);
    SetWindowTextA(win.stripStatus, text);
    SendMessageA(win.stripProgress, PBM_SETPOS, (WPARAM)SendMessageA(win.progress, PBM_GETPOS, 0, 0), 0);
    UpdateWindow(win.strip);
}

}  // namespace

// Hidden, not destroyed, so that the next run can use it again.
void HideBuildStrip() {
    if (win.strip) ShowWindow(win.strip, SW_HIDE);
}

void ShowWindowStatus(const std::string &text) {
    SetWindowTextA(win.status, text.c_str());
    // The plug-in's window may cover the status line: while it runs the title and the strip say
    // it too.
    if (win.building) {
        // Kept apart from the control's text because ShowTitle builds the title from it, also when
        // only the percentage changes.
        win.buildStatus = text;
        ShowTitle();
        ShowBuildStrip();
    }
    // A build does not return to the message loop: paint now.
    UpdateWindow(win.status);
}

namespace {

// The taskbar button's progress, where the shell has a taskbar.
void ShowTaskbarProgress(int64_t done, int64_t total) {
    static ITaskbarList3 *taskbar = nullptr;
    // Remembers the attempt, not its success: where the shell offers no taskbar object, later
    // calls return at once instead of asking COM again.
    static bool tried = false;
    if (!tried) {
        tried = true;
        // Needs COM started on this thread, which RunMainWindow does before anything can report
        // progress.
        if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                    reinterpret_cast<void **>(&taskbar))) ||
            FAILED(taskbar->HrInit())) {
            // The object may have been created and only HrInit have failed; it must then be
            // released before the pointer is dropped.
            if (taskbar) taskbar->Release();
            taskbar = nullptr;
        }
    }
    if (!taskbar) return;
    // A total of zero or less means no measurable stage, and takes the bar off the taskbar button.
    if (total <= 0)
        taskbar->SetProgressState(host.window, TBPF_NOPROGRESS);
    else
        taskbar->SetProgressValue(host.window, (ULONGLONG)done, (ULONGLONG)total);
}

}  // namespace

void ShowWindowProgress(int64_t step, int64_t total) {
    // The bar is null until OnCreate has made it.
    if (!win.progress) return;
    // Steps count from 0, so step 49 of 200 means 50 done: the bar goes to 250 and the title to
    // 25%. A step equal to the total is held at the total, which keeps the bar within its range.
    const int64_t done = total <= 0 ? 0 : step + 1 > total ? total : step + 1;
    // The bar holds 0..1000 whatever the stage's total.
    SendMessageA(win.progress, PBM_SETPOS, total <= 0 ? 0 : (WPARAM)(done * 1000 / total), 0);
    UpdateWindow(win.progress);
    ShowTaskbarProgress(done, total);
    const int percent = total <= 0 ? -1 : (int)(done * 100 / total);
    // Many steps can share one percentage; the title is rebuilt and the window repainted only when
    // the number changes. The -1 of a stage without a total removes it from the title.
    if (percent != win.buildPercent) {
        win.buildPercent = percent;
        ShowTitle();
    }
    // Comes after the bar is set, since the strip copies its position.
    ShowBuildStrip();
}

// Joins up to four parts, the last two only during a run: "vxhost - a.gif - Saving (25%)" for a
// status of "Saving" at 25 percent.
void ShowTitle() {
    std::string title = win.sourcePath.empty() ? "vxhost" : "vxhost - " + FileNameOf(win.sourcePath);
    if (win.building && !win.buildStatus.empty()) title += " - " + win.buildStatus;
    if (win.building && win.buildPercent >= 0) title += " (" + std::to_string(win.buildPercent) + "%)";
    SetWindowTextA(host.window, title.c_str());
    UpdateWindow(host.window);
}

// ---- panes ------------------------------------------------------------------------------

void PaneRects(HWND window, RECT *source, RECT *result) {
    // The one source of the panes' geometry for layout, painting, erasing and invalidating, so
    // that they agree. A client area of 760 by 460 at 96 dpi gives a source from 8 to 376 and a
    // result from 384 to 752, both from 8 down to 382.
    RECT client;
    GetClientRect(window, &client);
    const LONG margin = Scaled(Margin);
    const LONG bottom = client.bottom - Scaled(StatusHeight + ControlRowHeight + CounterHeight + Margin);
    const LONG middle = client.right / 2;
    *source = RECT{margin, margin, middle - margin / 2, bottom};
    *result = RECT{middle + margin / 2, margin, client.right - margin, bottom};
}

namespace {

void LayOut(HWND window) {
    RECT client, source, result;
    GetClientRect(window, &client);
    PaneRects(window, &source, &result);
    // The counters and buttons hang from the panes' bottom, the status line from the window's. For
    // a client height of 460 at 96 dpi the counters start at 384, the buttons at 404 and the
    // status row at 436.
    const int s2 = Scaled(2), margin = Scaled(Margin), counterY = source.bottom + s2;
    const int rowY = counterY + Scaled(CounterHeight), statusY = client.bottom - Scaled(StatusHeight);
    const int counterHeight = Scaled(CounterHeight) - s2, rowHeight = Scaled(ControlRowHeight - 4);
    MoveWindow(win.sourceCounter, source.left, counterY, source.right - source.left, counterHeight, TRUE);
    MoveWindow(win.resultCounter, result.left, counterY, result.right - result.left, counterHeight, TRUE);
    MoveWindow(win.playPause, margin, rowY, Scaled(70), rowHeight, TRUE);
    MoveWindow(win.step, margin + Scaled(76), rowY, Scaled(60), rowHeight, TRUE);
    MoveWindow(win.loopBox, margin + Scaled(144), rowY, Scaled(60), rowHeight, TRUE);
    // The same split between text and bar as in PlaceBuildStrip.
    const int barWidth = client.right / 3;
    MoveWindow(win.status, margin, statusY + Scaled(3), client.right - barWidth - 3 * margin, Scaled(StatusHeight - 6),
               TRUE);
    MoveWindow(win.progress, client.right - barWidth - margin, statusY + Scaled(4), barWidth, Scaled(StatusHeight - 8),
               TRUE);
}

// Fits the picture into the area and centers it; the caller has already filled the background that
// stays visible around it.
void DrawPicture(HDC dc, RECT area, HGLOBAL picture) {
    const void *dib = GlobalLock(picture);
    if (!dib) return;
    const BITMAPINFOHEADER *header = DibHeader(dib);
    const LONG width = header->biWidth, height = header->biHeight;
    const LONG areaWidth = area.right - area.left, areaHeight = area.bottom - area.top;
    // Guards the divisions below and skips an area shrunk to nothing. A negative height, which
    // marks a top-down bitmap, is not drawn.
    if (width > 0 && height > 0 && areaWidth > 0 && areaHeight > 0) {
        // As large as fits, the proportions kept.
        LONG shownWidth = areaWidth, shownHeight = (LONG)((int64_t)height * areaWidth / width);
        // The width is tried first. In an area of 368 by 354, a 320 by 240 picture becomes 368 by
        // 276; one of 100 by 400 would be 1472 high, so it is fitted by height to 88 by 354. The
        // 64-bit products cannot overflow.
        if (shownHeight > areaHeight) {
            shownHeight = areaHeight;
            shownWidth = (LONG)((int64_t)width * areaHeight / height);
        }
        const int x = area.left + (areaWidth - shownWidth) / 2, y = area.top + (areaHeight - shownHeight) / 2;
        // Halftone averages pixels when shrinking; when enlarging, pixels are repeated and keep
        // their exact colours.
        SetStretchBltMode(dc, shownWidth < width ? HALFTONE : COLORONCOLOR);
        // Halftone stretching needs the brush origin set after the mode, or its pattern may be
        // misaligned.
        SetBrushOrgEx(dc, 0, 0, nullptr);
        StretchDIBits(dc, x, y, shownWidth, shownHeight, 0, 0, width, height, DibPixels(dib),
                      reinterpret_cast<const BITMAPINFO *>(dib), DIB_RGB_COLORS, SRCCOPY);
    }
    GlobalUnlock(picture);
}

// A text drawn through the wide call: the narrow one reads it in the font's code page, not in
// the program's (UTF-8, by its manifest).
void DrawProgramText(HDC dc, const std::string &text, RECT *rect, UINT format) {
    // A text never needs more UTF-16 units than it has bytes, so its size plus the terminator is
    // enough.
    std::wstring wide(text.size() + 1, L'\0');
    const int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &wide[0], (int)wide.size());
    // The returned length counts the terminator, which is cut off; a failed conversion returns 0
    // and draws nothing.
    wide.resize(length > 0 ? (size_t)length - 1 : 0);
    DrawTextW(dc, wide.c_str(), (int)wide.size(), rect, format);
}

void PaintPane(HDC dc, RECT pane, const char *title, const Clip &clip, const char *empty) {
    FillRect(dc, &pane, GetSysColorBrush(COLOR_BTNFACE));
    RECT titleRect = pane;
    titleRect.bottom = pane.top + Scaled(PaneTitleHeight);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    DrawProgramText(dc, title, &titleRect, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
    RECT area = pane;
    area.top += Scaled(PaneTitleHeight);
    // Shows as the border wherever the picture's proportions leave part of the area free.
    FillRect(dc, &area, (HBRUSH)GetStockObject(DKGRAY_BRUSH));
    if (clip.pictures.empty()) {
        SetTextColor(dc, RGB(230, 230, 230));
        // The narrow call is enough here, as both callers pass plain ASCII text; the title may
        // hold a file name and needs DrawProgramText.
        DrawTextA(dc, empty, -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        return;
    }
    // Relies on playback.current being a valid index whenever the clip has pictures.
    DrawPicture(dc, area, clip.pictures[(size_t)clip.playback.current]);
}

void Paint(HWND window) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT client, source, result;
    GetClientRect(window, &client);
    PaneRects(window, &source, &result);
    // Drawn off screen first, so that playing does not flicker.
    HDC memory = CreateCompatibleDC(dc);
    // Made from the window's context: a new memory context holds a monochrome bitmap, and a bitmap
    // made to match that would have no colours.
    HBITMAP bitmap = CreateCompatibleBitmap(dc, client.right, source.bottom);
    HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
    HGDIOBJ oldFont = SelectObject(memory, win.font ? (HGDIOBJ)win.font : GetStockObject(DEFAULT_GUI_FONT));
    RECT top = {0, 0, client.right, source.bottom};
    FillRect(memory, &top, GetSysColorBrush(COLOR_BTNFACE));
    const std::string sourceTitle = win.sourcePath.empty() ? "Source" : "Source: " + FileNameOf(win.sourcePath);
    PaintPane(memory, source, sourceTitle.c_str(), win.sourceClip, "Open an animation, or drop one here");
    PaintPane(memory, result, "Result", win.resultClip, "Run the plug-in and Build or Test");
    // Stops at the panes' bottom; the rows below belong to the controls and to WM_ERASEBKGND.
    BitBlt(dc, 0, 0, client.right, source.bottom, memory, 0, 0, SRCCOPY);
    // The old objects go back first, because a bitmap still selected into a context cannot be
    // deleted.
    SelectObject(memory, oldFont);
    SelectObject(memory, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(memory);
    EndPaint(window, &paint);
}

}  // namespace

void InvalidatePanes() {
    RECT source, result;
    PaneRects(host.window, &source, &result);
    // Without erasing, since Paint covers the panes completely and an erase would only flicker.
    InvalidateRect(host.window, &source, FALSE);
    InvalidateRect(host.window, &result, FALSE);
}

namespace {

HWND Child(HWND parent, const char *cls, const char *text, DWORD style, int id) {
    // The size is a token one until LayOut runs. win.font must already exist, so OnCreate calls
    // MakeFont first.
    HWND child = CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, parent,
                                 (HMENU)(INT_PTR)id, GetModuleHandleA(nullptr), nullptr);
    SendMessageA(child, WM_SETFONT, (WPARAM)win.font, FALSE);
    return child;
}

// At a new dpi: the font, the place the system suggests, the layout.
void OnDpiChanged(HWND window, UINT dpi, const RECT *suggested) {
    // Set before all else: MakeFont and, through Scaled, LayOut read it.
    win.dpi = dpi;
    MakeFont();
    // The progress bars are left out, having no text.
    for (HWND child : {win.playPause, win.step, win.loopBox, win.sourceCounter, win.resultCounter, win.status,
                       win.stripStatus})
        SendMessageA(child, WM_SETFONT, (WPARAM)win.font, TRUE);
    SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                 suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
    // Needed even though a resize lays out through WM_SIZE: when the suggested size equals the
    // present one, no such message comes.
    LayOut(window);
    InvalidateRect(window, nullptr, TRUE);
}

void OpenDropped(HDROP drop) {
    char path[MAX_PATH + 1] = {};
    // Takes the first file of a drop and ignores the others.
    const UINT length = DragQueryFileA(drop, 0, path, sizeof path);
    // Frees the drop's memory, which is no longer needed once the path is copied.
    DragFinish(drop);
    // A drop does not pass the check in WM_COMMAND, so a running build is tested here too. The
    // question about an unsaved result comes last, asked only when the file would really be
    // opened.
    if (length > 0 && length < sizeof path && !win.building && MayDiscardResult()) OpenAnimationFile(path);
}

void OpenRecent(size_t index) {
    // A copy, because the erase below would leave a reference pointing at the next entry or past
    // the end. The caller has checked the index.
    const std::string path = win.recent[index];
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        Complain(path + " is no longer there.");
        // The settings file may still list the path, and WriteWindowSettings merges that list back
        // in; this entry keeps the path out.
        win.forgotten.push_back(path);
        win.recent.erase(win.recent.begin() + (long)index);
        RebuildFileMenu();
    } else if (MayDiscardResult()) {
        OpenAnimationFile(path);
    }
}

void OnCreate(HWND window) {
    // Set here because CreateWindowExA has not returned yet, while RebuildFileMenu below already
    // draws the menu bar of host.window.
    host.window = window;
    win.dpi = DpiOf(window);
    MakeFont();
    HMENU bar = CreateMenu();
    win.fileMenu = CreatePopupMenu();
    AppendMenuA(bar, MF_POPUP, (UINT_PTR)win.fileMenu, "&File");
    SetMenu(window, bar);
    win.playPause = Child(window, "BUTTON", "Pause", WS_TABSTOP | BS_PUSHBUTTON, VxhostPlayPause);
    win.step = Child(window, "BUTTON", "Step", WS_TABSTOP | BS_PUSHBUTTON, VxhostStep);
    win.loopBox = Child(window, "BUTTON", "Loop", WS_TABSTOP | BS_AUTOCHECKBOX, VxhostLoop);
    // Matches the initial value of win.loop, which is otherwise changed only together with this
    // box.
    SendMessageA(win.loopBox, BM_SETCHECK, BST_CHECKED, 0);
    win.sourceCounter = Child(window, "STATIC", "", SS_CENTER, VxhostSourceCounter);
    win.resultCounter = Child(window, "STATIC", "", SS_CENTER, VxhostResultCounter);
    win.status = Child(window, "STATIC", "", SS_LEFTNOWORDWRAP | SS_ENDELLIPSIS | SS_NOPREFIX, VxhostStatusLine);
    win.progress = Child(window, PROGRESS_CLASSA, "", 0, VxhostProgressBar);
    SendMessageA(win.progress, PBM_SETRANGE32, 0, 1000);
    MakeBuildStrip(window);
    RebuildFileMenu();
    ShowPlayState();
    LayOut(window);
    DragAcceptFiles(window, TRUE);
    SetTimer(window, PlayTimer, PlayTickMs, nullptr);
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: OnCreate(window); return 0;
    // Erased too: what a smaller window no longer covers with panes would keep old pictures.
    case WM_SIZE: LayOut(window); InvalidateRect(window, nullptr, TRUE); return 0;
    // Arrives before WM_CREATE too, when win.dpi still holds the screen's value from FirstPlace.
    case WM_GETMINMAXINFO:
        reinterpret_cast<MINMAXINFO *>(lParam)->ptMinTrackSize = POINT{Scaled(MinimumWidth), Scaled(MinimumHeight)};
        return 0;
    case WM_DPICHANGED: OnDpiChanged(window, HIWORD(wParam), reinterpret_cast<const RECT *>(lParam)); return 0;
    case WM_PAINT: Paint(window); return 0;
    case WM_ERASEBKGND: {
        // The panes paint themselves whole; only the rows below them need the background.
        RECT client, source, result;
        GetClientRect(window, &client);
        PaneRects(window, &source, &result);
        client.top = source.bottom;
        FillRect((HDC)wParam, &client, GetSysColorBrush(COLOR_BTNFACE));
        // Tells the system that the background is done, though the panes' part is left to Paint.
        return 1;
    }
    case WM_TIMER:
        if (wParam == PlayTimer) PlayTick();
        return 0;
    case WM_DROPFILES: OpenDropped((HDROP)wParam); return 0;
    case WM_COMMAND: {
        const UINT id = LOWORD(wParam);
        // The plug-in's modal loop still delivers messages here; a command served now could
        // replace the source or start a second run in the middle of the first.
        if (win.building) return 0;
        // Bounded by the present length of the list, so that OpenRecent gets a valid index.
        if (id >= VxhostRecentFirst && id < VxhostRecentFirst + (UINT)win.recent.size()) {
            OpenRecent(id - VxhostRecentFirst);
            return 0;
        }
        switch (id) {
        case VxhostOpen: AskAndOpen(); return 0;
        case VxhostRunPlugin:
        case RunPluginKey: RunPluginFromWindow(); return 0;
        case VxhostSaveResult: SaveResult(); return 0;
        // Goes through WM_CLOSE, so that Exit asks about an unsaved result just as the close
        // button does.
        case VxhostExit: SendMessageA(window, WM_CLOSE, 0, 0); return 0;
        case VxhostPlayPause: PlayOrPause(); return 0;
        case VxhostStep: StepBoth(); return 0;
        case VxhostLoop:
            // The box has already switched itself when this arrives, so its state is read, not
            // inverted, and passed to both clips.
            win.loop = SendMessageA(win.loopBox, BM_GETCHECK, 0, 0) == BST_CHECKED;
            win.sourceClip.playback.loop = win.resultClip.playback.loop = win.loop;
            return 0;
        }
        break;
    }
    case WM_CLOSE:
        // Returning without the default handling keeps the window open.
        if (win.building || !MayDiscardResult()) return 0;
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        KillTimer(window, PlayTimer);
        // The window still exists at this point, which GetWindowPlacement needs to give its place.
        WriteWindowSettings(window);
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

namespace {

struct PlaceSearch {
    POINT corner;
    bool taken;
};

// Sees the top-level windows of other vxhost processes as well. Returning FALSE ends the
// enumeration at the first match.
BOOL CALLBACK FindWindowAtCorner(HWND window, LPARAM context) {
    auto *search = reinterpret_cast<PlaceSearch *>(context);
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    RECT frame;
    if (std::strcmp(name, kVxhostWindowClass) == 0 && GetWindowRect(window, &frame) &&
        frame.left == search->corner.x && frame.top == search->corner.y) {
        search->taken = true;
        return FALSE;
    }
    return TRUE;
}

// Where it was last time, else in the middle of the screen; a step down and right of any
// vxhost window already there, so that a second one does not hide the first.
RECT FirstPlace() {
    // There is no window to ask yet, so the default size is scaled by the screen's dpi.
    win.dpi = DpiOf(nullptr);
    const int width = Scaled(DefaultWindowWidth), height = Scaled(DefaultWindowHeight);
    RECT place = {0, 0, width, height};
    // A false result can still have changed the rectangle, when the saved place is off the screen,
    // so all four sides are set again below.
    if (!ReadWindowRect(&place)) {
        // A screen of 1920 by 1080 at 96 dpi gives 580 and 310. On one smaller than the window the
        // result is negative and 0 is used, keeping the title bar within reach.
        const int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2, y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
        place = RECT{x > 0 ? x : 0, y > 0 ? y : 0, (x > 0 ? x : 0) + width, (y > 0 ? y : 0) + height};
    }
    // About the height of a title bar, so that the one underneath stays visible.
    const int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
    // Each new place is checked again, as a third window may be there. After 16 steps the place is
    // taken as it is, which bounds the loop.
    for (int tries = 0; tries < 16; ++tries) {
        PlaceSearch search{POINT{place.left, place.top}, false};
        EnumWindows(FindWindowAtCorner, (LPARAM)&search);
        if (!search.taken) break;
        OffsetRect(&place, step, step);
    }
    return place;
}

}  // namespace

int RunMainWindow() {
    CoInitialize(nullptr);  // for the taskbar's progress
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    const std::string folder = SettingsFolder();
    // Must come before ReadWindowSettings and FirstPlace, which both read from this path. Left
    // empty, it makes WriteWindowSettings do nothing.
    if (!folder.empty()) win.settingsPath = folder + kVxhostSettingsFile;
    ReadWindowSettings();

    std::string error;
    // Failing to load is not fatal: the window still opens, shows animations and gives the reason
    // in its status line.
    if (!LoadPlugin(&win.plugin, &error)) {
        win.pluginProblem = error;
        Say("vxhost: %s\n", error);
    } else if (!host.options.quiet && !win.plugin.name.empty()) {
        Say("vxhost: %s\n", win.plugin.name);
    }
    const TaskSink sink{nullptr, ShowStatus, ShowProgress};
    InitTaskRecorder(&host.recorder, &sink);
    InitTaskRecorder(&host.result, &sink);
    // A negative option means that no flags were given; supercompression and true colour are then
    // both allowed.
    BindTaskRecorder(&host.recorder, &win.record, host.options.hostFlags >= 0 ? (uint8_t)host.options.hostFlags
                                                                           : HostAllowsSupercompression | HostAllowsTrueColour);
    win.record.HostCallback = ServePlugin;
    // The version goes above the low byte: 2 becomes 512.
    win.record.interfaceVersion = host.options.interfaceVersion << 8;
    win.record.ButtonLook = host.options.buttonLook;

    // No background brush is set, because MainWindowProc erases the background itself.
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = MainWindowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.hIcon = LoadIcon(nullptr, IDI_APPLICATION);
    windowClass.lpszClassName = kVxhostWindowClass;
    RegisterClassA(&windowClass);
    // Called before the window is created, or the search for taken corners would find this very
    // window.
    const RECT place = FirstPlace();
    // WM_CREATE is handled inside this call, so all controls exist when it returns.
    HWND window = CreateWindowExA(0, kVxhostWindowClass, "vxhost", WS_OVERLAPPEDWINDOW, place.left, place.top,
                                  place.right - place.left, place.bottom - place.top, nullptr, nullptr,
                                  windowClass.hInstance, nullptr);
    if (!window) {
        std::fprintf(stderr, "vxhost: cannot open a window\n");
        return ExitFailed;
    }
    if (!win.pluginProblem.empty()) ShowWindowStatus(win.pluginProblem);
    else ShowWindowStatus(win.plugin.name.empty() ? "Ready" : "Plug-in: " + win.plugin.name);
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    if (!host.options.input.empty()) OpenAnimationFile(host.options.input);
    {
        RECT frame = {};
        GetWindowRect(window, &frame);
        // Printed after the input has been opened, so a script that waits for this line finds that
        // attempt finished; the flush gets it through a pipe at once.
        std::printf("vxhost: window ready at %ld,%ld size %ldx%ld\n", (long)frame.left, (long)frame.top,
                    (long)(frame.right - frame.left), (long)(frame.bottom - frame.top));
        std::fflush(stdout);
    }

    // Posted, not sent, so that the run starts from the message loop below.
    if (host.options.runAtStart) PostMessageA(window, WM_COMMAND, VxhostRunPlugin, 0);

    ACCEL keys[] = {
        {FVIRTKEY | FCONTROL, 'O', VxhostOpen},
        {FVIRTKEY | FCONTROL, 'S', VxhostSaveResult},
        {FVIRTKEY, VK_F5, RunPluginKey},
    };
    HACCEL accelerators = CreateAcceleratorTableA(keys, 3);
    MSG message;
    // Ends on WM_QUIT, which gives 0, and on an error, which gives -1.
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        // Accelerators are tried before the dialog handling, which would otherwise have the first
        // look at the keys.
        if (TranslateAcceleratorA(window, accelerators, &message)) continue;
        // Moves the focus between the controls with Tab, which a plain window does not do by
        // itself.
        if (IsDialogMessageA(window, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    DestroyAcceleratorTable(accelerators);
    // The window is gone by now, so no paint or timer message can still use the pictures and the
    // font freed from here on.
    FreeClip(&win.sourceClip);
    FreeClip(&win.resultClip);
    if (win.source) GlobalFree(win.source);
    ResetTaskRecorder(&host.result);
    ResetTaskRecorder(&host.recorder);
    if (win.plugin.module) FreeLibrary(win.plugin.module);
    if (win.font) DeleteObject(win.font);
    host.window = nullptr;
    CoUninitialize();
    // A plug-in that could not be loaded does not change the exit code in this mode.
    return host.automationFailed ? ExitFailed : ExitRan;
}

}  // namespace vxhost
