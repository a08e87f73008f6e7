// vxhost's settings: a file of its own beside the plug-in's, in the folder the plug-in
// expects its host to have made.
#include "apps/vxhost/vxhost_win32.h"

#include <shlobj.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

namespace {

std::vector<std::string> ReadRecent() {
    std::vector<std::string> recent;
    for (int i = 0; i < RecentKept; ++i) {
        const std::string path = ReadSetting(("Recent" + std::to_string(i + 1)).c_str());
        if (!path.empty()) recent.push_back(path);
    }
    return recent;
}

bool Listed(const std::vector<std::string> &paths, const std::string &path) {
    for (const std::string &listed : paths)
        if (lstrcmpiA(listed.c_str(), path.c_str()) == 0) return true;
    return false;
}

}  // namespace

void ReadWindowSettings() {
    win.lastFolder = ReadSetting("LastFolder");
    win.recent = ReadRecent();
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
    // Another vxhost window may have written files of its own since: this one's first, then
    // theirs, less those this one found gone.
    std::vector<std::string> recent = win.recent;
    for (const std::string &path : ReadRecent())
        if (recent.size() < RecentKept && !Listed(recent, path) && !Listed(win.forgotten, path)) recent.push_back(path);
    for (int i = 0; i < RecentKept; ++i)
        WritePrivateProfileStringA("vxhost", ("Recent" + std::to_string(i + 1)).c_str(),
                                   i < (int)recent.size() ? recent[i].c_str() : nullptr, file);
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, file);  // flush
}

}  // namespace vxhost
