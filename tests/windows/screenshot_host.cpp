// Opens the real plug-in's window for a screenshot: the DLL beside this program, a fresh
// profile (the settings file of earlier runs removed), the built-in sample as the source
// animation, the given button look, and optionally the About box or the
// Open/Save menu on top. Prints "ready" when the picture can be taken and closes everything
// after the given number of seconds.
//   vortica_screenshot_host LOOK main|about|menu SECONDS
#include <windows.h>

#include <shlobj.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "apps/common/sample_animation.h"
#include "host/host_interface.h"

namespace {

typedef int32_t (*DoBuildFn)(HWND, const HostRecord *);

const char *Shot = "main";
DWORD Started = 0, Seconds = 5;
int Stage = 0;

intptr_t Callback(TaskRecord *, uint32_t code, int64_t, void *b) {
    switch (code) {
    case OpenAnimation: {
        // Offset 24 of the open request holds the path the host names.
        snprintf(static_cast<char *>(b) + 24, 261, "C:\\animations\\sample.gif");
        return (intptr_t)CreateSampleAnimation(320, 240, 32);
    }
    case FileDialogSize: {
        int32_t *size = static_cast<int32_t *>(b);
        size[0] = size[1] = 0;
        return 1;
    }
    case StatusText:
    case Progress: return 1;
    }
    return 0;
}

BOOL CALLBACK CancelOne(HWND window, LPARAM) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId() && IsWindowVisible(window)) PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
    return TRUE;
}

void Ready() {
    std::printf("ready\n");
    std::fflush(stdout);
}

VOID CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    HWND main = FindWindowA(nullptr, "Vortica #1");
    if (GetTickCount() - Started > Seconds * 1000) {
        EndMenu();
        EnumWindows(CancelOne, 0);
        return;
    }
    if (!main || !IsWindowVisible(main)) return;
    switch (Stage) {
    case 0:
        // The source animation, as a user's Select would bring it.
        PostMessageA(main, WM_COMMAND, 51, 0);
        Stage = 1;
        return;
    case 1:
        if (!IsWindowEnabled(GetDlgItem(main, 1))) return;
        Stage = 2;
        if (!strcmp(Shot, "about")) {
            PostMessageA(main, WM_COMMAND, 18, 0);
        } else if (!strcmp(Shot, "menu")) {
            RECT button;
            GetWindowRect(GetDlgItem(main, 36), &button);
            SetCursorPos(button.left + 10, button.bottom - 2);
            PostMessageA(main, WM_COMMAND, 36, 0);
        }
        return;
    case 2:
        Stage = 3;
        Ready();
        return;
    }
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s LOOK main|about|menu SECONDS\n", argv[0]);
        return 2;
    }
    Shot = argv[2];
    char folder[MAX_PATH] = {};
    if (SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder)))
        DeleteFileA((std::string(folder) + "\\Orvelle\\vtxplug1.ini").c_str());
    Seconds = (DWORD)std::atoi(argv[3]);
    HMODULE module = LoadLibraryA("VTXPLug1.dll");
    DoBuildFn doBuild = module ? (DoBuildFn)(void *)GetProcAddress(module, "PLUGIN16DoBuild") : nullptr;
    if (!doBuild) {
        std::fprintf(stderr, "VTXPLug1.dll could not be loaded\n");
        return 1;
    }
    HostRecord host = {};
    host.recordSize = sizeof host;
    host.interfaceVersion = 16 << 8;
    host.ButtonLook = (uint32_t)std::atoi(argv[1]);
    host.HostCallback = Callback;
    host.HostFlags = HostAllowsSupercompression | HostAllowsTrueColour;
    Started = GetTickCount();
    SetTimer(nullptr, 0, 200, Tick);
    doBuild(nullptr, &host);
    FreeLibrary(module);
    return 0;
}
