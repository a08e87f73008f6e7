/*
 * Plays scripted steps inside modal dialogs of the test process and reads painted windows back as
 * pixels. RunModal keeps its state on the stack, points Script at it and starts a thread timer;
 * the dialog's own message loop then calls Tick, which tries the current step until it returns
 * true. Script is a single shared pointer, so one RunModal must end before another starts.
 * PartsTest swaps the system colours around each test, so that what Capture returns can be
 * compared with known values.
 */
#include "tests/windows/plugin_parts_support.h"

namespace {

struct Running {
    const std::vector<ModalStep> *steps;
    size_t next;
    DWORD started;
    int timeLimitMs;
    // busy stops Tick from starting a step again when that step itself runs a message loop and the
    // timer fires within it.
    bool timedOut, busy;
};
Running *Script = nullptr;

BOOL CALLBACK CancelOne(HWND window, LPARAM) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    // Posted, so the enumeration does not wait for a dialog to close and goes on to the process's
    // other windows.
    if (process == GetCurrentProcessId() && IsWindowVisible(window)) PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
    return TRUE;
}

VOID CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    Running *script = Script;
    if (!script || script->busy) return;
    script->busy = true;
    // Unsigned subtraction stays right when the tick count wraps: a start of 0xFFFFFFF0 and a
    // present count of 0x10 give 32 ms.
    if (GetTickCount() - script->started > (DWORD)script->timeLimitMs) {
        script->timedOut = true;
        EnumWindows(CancelOne, 0);
    } else if (script->next < script->steps->size() && (*script->steps)[script->next]()) {
        // At most one step finishes per tick, which gives the dialog's loop time to handle what
        // the step posted before the next one looks at the result.
        script->next++;
    }
    script->busy = false;
}

struct FindRequest {
    const char *caption;
    HWND found;
};

BOOL CALLBACK FindOne(HWND window, LPARAM lParam) {
    FindRequest *request = (FindRequest *)lParam;
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char caption[256] = {};
    GetWindowTextA(window, caption, sizeof caption);
    if (process == GetCurrentProcessId() && IsWindowVisible(window) && strcmp(caption, request->caption) == 0) {
        request->found = window;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

// The order must match the colours array in SetUp, since both are paired by index.
const INT PartsTest::kColourElements[PartsTest::ColourCount] = {COLOR_BTNFACE, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT,
                                                                 COLOR_3DDKSHADOW, COLOR_BTNTEXT};

Pixels Capture(HWND window) {
    Pixels pixels;
    RECT client;
    GetClientRect(window, &client);
    pixels.width = client.right;
    pixels.height = client.bottom;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = pixels.width;
    // A negative height makes the rows run from the top down, the order Pixels::at relies on.
    info.bmiHeader.biHeight = -pixels.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void *bits = nullptr;
    HDC windowDc = GetDC(window);
    HDC memory = CreateCompatibleDC(windowDc);
    HBITMAP bitmap = CreateDIBSection(windowDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, pixels.width, pixels.height, windowDc, 0, 0, SRCCOPY);
    // GDI may batch the BitBlt; the bits are read directly below, so it has to be finished first.
    GdiFlush();
    const uint32_t *row = static_cast<const uint32_t *>(bits);
    // At 32 bits a row has no padding, so one index covers the image. Red and blue change places:
    // 0x00C8BEB4 in the bitmap becomes RGB(200, 190, 180), which is TestFace.
    for (int i = 0; i < pixels.width * pixels.height; ++i)
        pixels.colours.push_back(RGB((row[i] >> 16) & 0xFF, (row[i] >> 8) & 0xFF, row[i] & 0xFF));
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window, windowDc);
    return pixels;
}

void PartsTest::SetUp() {
    LeakCheck::SetUp();
    // The window code finds its resources through the module handle DllMain keeps; here the
    // DLL's resources stand in, loaded as a data file.
    static HMODULE resources = LoadLibraryExA("VTXPLug1.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    PluginModule = resources;
    ASSERT_NE(PluginModule, nullptr) << "VTXPLug1.dll beside the test program";
    const COLORREF colours[] = {TestFace, TestShadow, TestHighlight, TestDarkShadow, TestText};
    for (int i = 0; i < ColourCount; ++i) savedColours_[i] = GetSysColor(kColourElements[i]);
    SetSysColors(ColourCount, kColourElements, colours);
    ButtonLook = 1;
}

void PartsTest::TearDown() {
    // The colours are the session's: the other tests of the program see the usual ones.
    SetSysColors(ColourCount, kColourElements, savedColours_);
    LeakCheck::TearDown();
}

bool RunModal(const std::function<void()> &open, const std::vector<ModalStep> &steps, int timeLimitMs) {
    Running script = {&steps, 0, GetTickCount(), timeLimitMs, false, false};
    Script = &script;
    UINT_PTR timer = SetTimer(nullptr, 0, 40, Tick);
    open();
    // The timer and Script must both be cleared before returning, because script lives on this
    // stack frame.
    KillTimer(nullptr, timer);
    Script = nullptr;
    MSG message;
    // Discards messages still queued, such as a last timer tick or a late cancel, so that they do
    // not reach the next dialog's loop.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
    // Also false when the dialog closed early with steps left over, even within the time limit.
    return !script.timedOut && script.next == steps.size();
}

HWND FindDialog(const char *caption) {
    FindRequest request = {caption, nullptr};
    EnumWindows(FindOne, (LPARAM)&request);
    return request.found;
}

HWND CreateTestWindow(const char *className, WNDPROC procedure, int width, int height) {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = className;
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    // A repeated class name fails to register and the first procedure stays in use, so a different
    // procedure needs its own class name.
    RegisterClassA(&windowClass);
    return CreateWindowExA(0, className, className, WS_POPUP | WS_VISIBLE, 10, 10, width, height, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

HWND AddChild(HWND parent, const char *className, const char *text, DWORD style, int id, RECT place) {
    return CreateWindowExA(0, className, text, WS_CHILD | WS_VISIBLE | style, place.left, place.top,
                           place.right - place.left, place.bottom - place.top, parent, (HMENU)(INT_PTR)id,
                           GetModuleHandleA(nullptr), nullptr);
}
