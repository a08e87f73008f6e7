// vxhost's settings: a file of its own beside the plug-in's, in the folder the plug-in
// expects its host to have made.
#include "apps/vxhost/vxhost_win32.h"

#include <shlobj.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace vxhost {

// The maker's folder of the roaming application data, with a trailing backslash; "" when the
// system names none.
std::string SettingsFolder() {
    char folder[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder)) || !folder[0])
        return std::string();
    return std::string(folder) + (folder[std::strlen(folder) - 1] == '\\' ? "" : "\\") + "Orvelle\\";
}

// The plug-in keeps its settings there and expects the host's installation to have made the
// folder.
void PrepareSettingsFolder() {
    const std::string folder = SettingsFolder();
    if (folder.empty()) return;
    const std::string path = folder.substr(0, folder.size() - 1);
    if (!CreateDirectoryA(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        Say("vxhost: cannot make %s: the plug-in's settings will not be kept\n", path);
}

namespace {

std::string ReadSetting(const char *key) {
    char value[MAX_PATH + 1] = {};
    GetPrivateProfileStringA("vxhost", key, "", value, sizeof value, win.settingsPath.c_str());
    return value;
}

}  // namespace

bool ReadWindowRect(RECT *rect) {
    const char *keys[] = {"WindowLeft", "WindowTop", "WindowWidth", "WindowHeight"};
    long values[4] = {};
    for (int i = 0; i < 4; ++i) {
        const std::string text = ReadSetting(keys[i]);
        char *end = nullptr;
        values[i] = std::strtol(text.c_str(), &end, 10);
        if (text.empty() || *end) return false;
    }
    if (values[2] < 200 || values[3] < 150) return false;
    *rect = RECT{values[0], values[1], values[0] + values[2], values[1] + values[3]};
    // Only where some of it is on the screen now.
    RECT screen = {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN), 0, 0};
    screen.right = screen.left + GetSystemMetrics(SM_CXVIRTUALSCREEN);
    screen.bottom = screen.top + GetSystemMetrics(SM_CYVIRTUALSCREEN);
    RECT visible;
    return IntersectRect(&visible, rect, &screen) && visible.right - visible.left >= 100 &&
           visible.bottom - visible.top >= 50;
}

void ReadWindowSettings() {
    win.lastFolder = ReadSetting("LastFolder");
    for (int i = 0; i < RecentKept; ++i) {
        const std::string path = ReadSetting(("Recent" + std::to_string(i + 1)).c_str());
        if (!path.empty()) win.recent.push_back(path);
    }
}

void WriteWindowSettings(HWND window) {
    if (win.settingsPath.empty()) return;
    const char *file = win.settingsPath.c_str();
    WritePrivateProfileStringA("vxhost", "LastFolder", win.lastFolder.c_str(), file);
    WINDOWPLACEMENT place = {};
    place.length = sizeof place;
    if (GetWindowPlacement(window, &place)) {
        const RECT &r = place.rcNormalPosition;
        const long values[4] = {r.left, r.top, r.right - r.left, r.bottom - r.top};
        const char *keys[] = {"WindowLeft", "WindowTop", "WindowWidth", "WindowHeight"};
        for (int i = 0; i < 4; ++i) WritePrivateProfileStringA("vxhost", keys[i], std::to_string(values[i]).c_str(), file);
    }
    for (int i = 0; i < RecentKept; ++i)
        WritePrivateProfileStringA("vxhost", ("Recent" + std::to_string(i + 1)).c_str(),
                                   i < (int)win.recent.size() ? win.recent[i].c_str() : nullptr, file);
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, file);  // flush
}

}  // namespace vxhost
