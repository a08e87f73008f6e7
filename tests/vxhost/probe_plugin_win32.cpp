// A stand-in plug-in for testing vxhost: exports the plug-in's entry points and, in a small
// window captioned like the real main window, asks the host for everything the callback
// codes offer, then builds through the engine's pipeline as the real Build does. Each answer
// of the host is one line of the report file named by VXHOST_PROBE_REPORT.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "apps/vxhost/vxhost_window.h"
#include "effects/effect_framework.h"
#include "effects/effect_table.h"
#include "host/animation.h"
#include "host/host_interface.h"
#include "host/host_requests.h"
#include "pipeline/run_build.h"
#include "settings/settings.h"

namespace {

enum { BuildButton = 1, CancelButton = 2, TestButton = 24, SelectButton = 51, ReopenSourceCommand = 52 };

const HostRecord *g_host = nullptr;
HMODULE g_module = nullptr;
HWND g_parent = nullptr;  // vxhost's window, when run from there
std::FILE *g_report = nullptr;

void Report(const char *format, ...) {
    if (!g_report) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(g_report, format, args);
    va_end(args);
    std::fputc('\n', g_report);
    // Flushed line by line, so what was reported is in the file even when the host ends the run at
    // its time limit.
    std::fflush(g_report);
}

intptr_t Ask(uint32_t code, int64_t a, void *b) { return g_host->HostCallback(nullptr, code, a, b); }

// One OpenAnimation: the path going in, and what came back.
void Select(HWND window, const char *path) {
    // An empty path leads to two requests: the first leaves the file to the host, the second
    // repeats the path that came back. The second call has a path of its own, which ends the
    // recursion, and its animation replaces the first one.
    OpenRequest request = {};
    request.magic = OpenRequestMagic;
    request.recordSize = OpenRequestSize;
    request.tag = RecordTag;
    request.one = 1;
    request.mainWindow = window;
    // One byte short of the field: the zeroed request then keeps its terminator even when the path
    // is cut.
    std::strncpy(request.path, path, OpenRequestPathSize - 1);
    HGLOBAL block = reinterpret_cast<HGLOBAL>(Ask(OpenAnimation, 0, &request));
    const int valid = block && IsValidAnimation(block);
    Report("open in=\"%s\" valid=%d path=\"%s\"", path, valid, request.path);
    // A refused file leaves the animation held before, and the state of the buttons, as they were.
    if (!valid) {
        if (block) GlobalFree(block);
        return;
    }
    // The plug-in owns the block it was given, so the old one is freed here, and only once the new
    // one has proved valid.
    if (SourceAnimation) GlobalFree(SourceAnimation);
    SourceAnimation = block;
    EnableWindow(GetDlgItem(window, BuildButton), TRUE);
    EnableWindow(GetDlgItem(window, TestButton), TRUE);
    // Reopening by path asks nothing: the host reads the file it was told.
    if (!*path) Select(window, std::string(request.path).c_str());
}

struct TextSearch {
    const char *text;
    bool inSight;
};

// Whether no visible window above it in the z-order covers any part of window.
bool Uncovered(HWND window) {
    RECT rect, above, overlap;
    GetWindowRect(window, &rect);
    for (HWND w = GetWindow(GetAncestor(window, GA_ROOT), GW_HWNDPREV); w; w = GetWindow(w, GW_HWNDPREV))
        if (IsWindowVisible(w) && GetWindowRect(w, &above) && IntersectRect(&overlap, &rect, &above)) return false;
    return true;
}

BOOL CALLBACK FindTextInSight(HWND window, LPARAM context) {
    auto *search = reinterpret_cast<TextSearch *>(context);
    char text[128] = {};
    GetWindowTextA(window, text, sizeof text);
    if (IsWindowVisible(window) && std::strcmp(text, search->text) == 0 && Uncovered(window)) search->inSight = true;
    return !search->inSight;
}

BOOL CALLBACK FindTextInSightOfTopWindow(HWND window, LPARAM context) {
    if (!IsWindowVisible(window)) return TRUE;
    FindTextInSight(window, context);
    EnumChildWindows(window, FindTextInSight, context);
    return !reinterpret_cast<TextSearch *>(context)->inSight;
}

// Whether the user can see a status text the host was given: some window of this thread shows
// it, visible and covered by none (the plug-in's window covers the host's).
bool StatusInSight(const char *text) {
    TextSearch search{text, false};
    EnumThreadWindows(GetCurrentThreadId(), FindTextInSightOfTopWindow, (LPARAM)&search);
    return search.inSight;
}

void Build(int32_t mode) {
    if (g_parent) {
        const char status[] = "Probing the status in sight";
        Ask(StatusText, 0, (void *)status);
        Report("status in sight=%d", (int)StatusInSight(status));
    }
    if (!(g_host->HostFlags & HostAllowsTrueColour)) Truecolour = 0;
    const EffectEntry *effect = EffectAt((int32_t)MainEffect);
    int32_t values[MaxEffectParams] = {};
    if (effect) EffectParamValues(effect, values);
    BuildOptions options;
    BuildOptionsFromSettings(&options, effect, values);
    Report("build mode=%d result=%d", mode, RunBuild(nullptr, g_host, mode, &options, nullptr));
}

LRESULT CALLBACK ProbeWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case SelectButton: Select(window, ""); return 0;
        case ReopenSourceCommand: Select(window, ""); return 0;  // it remembers no path
        case TestButton: Build(BuildModeTest); return 0;
        case BuildButton: Build(BuildModeBuild); DestroyWindow(window); return 0;
        case CancelButton: Report("cancel"); DestroyWindow(window); return 0;
        }
    }
    if (message == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcA(window, message, wParam, lParam);
}

void AddButton(HWND window, int id, const char *text, int y, bool enabled) {
    // For a child window the menu argument is its id, by which GetDlgItem finds it and WM_COMMAND
    // names it.
    HWND button = CreateWindowA("BUTTON", text, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, y, 80, 24, window,
                                (HMENU)(INT_PTR)id, g_module, nullptr);
    EnableWindow(button, enabled);
}

}  // namespace

extern "C" __declspec(dllexport) BOOL WINAPI DllMain(HINSTANCE module, DWORD, LPVOID) {
    g_module = module;
    return TRUE;
}

extern "C" __declspec(dllexport) int32_t PLUGIN16GetPluginParams(void *params) {
    char *record = static_cast<char *>(params);
    uint32_t size;
    // The caller states the record's size in its first four bytes. Everything after them is
    // cleared, and the size itself is kept. The record needs at least 288 bytes: the text at
    // offset 269 takes 18 characters and a terminator.
    std::memcpy(&size, record, 4);
    std::memset(record + 4, 0, size - 4);
    const uint32_t tag = RecordTag;
    std::memcpy(record + 4, &tag, 4);
    std::strcpy(record + 8, "Probe");
    std::strcpy(record + 269, "a stand-in plug-in");
    return 1;
}

extern "C" __declspec(dllexport) int32_t PLUGIN16DoBuild(HWND parent, HostRecord *host) {
    g_host = host;
    g_parent = parent;
    const char *reportPath = std::getenv("VXHOST_PROBE_REPORT");
    g_report = reportPath ? std::fopen(reportPath, "wb") : nullptr;
    Report("host version=%u look=%u flags=%u", HostInterfaceVersion(host), host->ButtonLook, host->HostFlags);
    if (HostInterfaceVersion(host) < MinimumHostInterfaceVersion) {
        std::fclose(g_report);
        return 0;
    }
    int32_t size[2] = {-1, -1};
    const intptr_t sized = Ask(FileDialogSize, 0, size);
    Report("dialogsize result=%d %dx%d", (int)(sized != 0), size[0], size[1]);
    Report("help result=%d", (int)(Ask(ShowHelp, 0, (void *)"VTXPLug1.HTML#PREFACE") != 0));
    // Run from vxhost's window: what its status line and progress bar show of a status text
    // and a progress step, read while the plug-in still runs.
    if (parent) {
        Ask(StatusText, 0, (void *)"Probing the status line");
        Ask(Progress, 4, (void *)(intptr_t)10);
        char text[128] = {};
        GetWindowTextA(GetDlgItem(parent, VxhostStatusLine), text, sizeof text);
        const LRESULT position = SendMessageA(GetDlgItem(parent, VxhostProgressBar), PBM_GETPOS, 0, 0);
        Report("parent status=\"%s\" progress=%d", text, (int)position);
        GetWindowTextA(parent, text, sizeof text);
        Report("parent title=\"%s\"", text);
    }

    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = ProbeWindow;
    windowClass.hInstance = g_module;
    windowClass.lpszClassName = "VxhostProbe";
    RegisterClassA(&windowClass);
    // Over the host's window whole, as the real plug-in's larger window is.
    RECT place = {0, 0, 200, 200};
    if (parent) {
        GetWindowRect(parent, &place);
        InflateRect(&place, 20, 20);
    }
    HWND window = CreateWindowA("VxhostProbe", "Vortica #1", WS_OVERLAPPEDWINDOW | WS_VISIBLE, place.left, place.top,
                                place.right - place.left, place.bottom - place.top, parent, nullptr, g_module, nullptr);
    AddButton(window, BuildButton, "Build", 10, false);
    AddButton(window, CancelButton, "Cancel", 40, true);
    AddButton(window, TestButton, "Test", 70, false);
    AddButton(window, SelectButton, "Select...", 100, true);
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    UnregisterClassA("VxhostProbe", g_module);
    // A file dropped on the host's window as the shell drops it, handled once the plug-in is
    // gone: the file VXHOST_PROBE_DROP names holds its path, when it exists.
    const char *dropNote = std::getenv("VXHOST_PROBE_DROP");
    char drop[MAX_PATH] = {};
    if (std::FILE *note = dropNote ? std::fopen(dropNote, "rb") : nullptr) {
        std::fread(drop, 1, sizeof drop - 1, note);
        std::fclose(note);
    }
    if (parent && *drop) {
        const size_t length = std::strlen(drop);
        HGLOBAL files = GlobalAlloc(GHND, sizeof(DROPFILES) + length + 2);
        auto *header = static_cast<DROPFILES *>(GlobalLock(files));
        header->pFiles = sizeof(DROPFILES);
        std::memcpy(reinterpret_cast<char *>(header) + sizeof(DROPFILES), drop, length);
        GlobalUnlock(files);
        PostMessageA(parent, WM_DROPFILES, (WPARAM)files, 0);
    }
    if (SourceAnimation) GlobalFree(SourceAnimation);
    SourceAnimation = nullptr;
    Report("end");
    std::fclose(g_report);
    g_report = nullptr;
    return 1;
}
