// The library's three entry points: the load gate, the descriptor and one use of the plug-in.
#include "plugin/plugin_win32.h"

#include <shlobj.h>

#include <algorithm>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "settings/settings.h"

namespace {

const char kPluginName[] = "Vortica #1";
const char kNoticeLine[] = "Vortica #1 (c) 2026 Orvelle";
const char kCompanyName[] = "Orvelle";
const char kNewerHostText[] =
    "You need a newer version of Framewright or Motionwright to support this plugin.\n\n"
    "Please visit the Orvelle web page to update your software.";

enum { PluginNameOffset = 8, PluginNameSize = 261, NoticeOffset = PluginNameOffset + PluginNameSize };
enum { SupportedHostVersion = 16 };

// The string value of the host's version information, or null when it has none.
const char *VersionString(void *info, const char *name) {
    char query[64] = "\\StringFileInfo\\040904E4\\";
    strcat(query, name);
    void *value = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(info, query, &value, &length) || !value || length == 0) return nullptr;
    return static_cast<const char *>(value);
}

// Only the supported host may load the plug-in: FileVersion 16.x and the maker's company name.
// A host without version information at all is let in.
BOOL HostMayLoad(void) {
    char path[MAX_PATH + 1] = {};
    if (GetModuleFileNameA(nullptr, path, MAX_PATH) == 0) return TRUE;
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(path, &ignored);
    if (size == 0) return TRUE;
    void *info = calloc(size + 1, 1);
    if (!info) return TRUE;
    if (!GetFileVersionInfoA(path, 0, size, info)) {
        free(info);
        return TRUE;
    }
    bool refused = false;
    const char *fileVersion = VersionString(info, "FileVersion");
    if (!fileVersion || atoi(fileVersion) != SupportedHostVersion) refused = true;
    const char *company = VersionString(info, "CompanyName");
    if (!company || strcmp(company, kCompanyName) != 0) refused = true;
    free(info);
    return refused ? FALSE : TRUE;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    PluginModule = module;
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    return HostMayLoad();
}

extern "C" int32_t PLUGIN16GetPluginParams(uint8_t *params) {
    if (!params) return 0;
    uint32_t size;
    memcpy(&size, params, 4);
    if (size > 4) memset(params + 4, 0, size - 4);
    const uint32_t tag = RecordTag;
    if (size >= 8) memcpy(params + 4, &tag, 4);
    // The name and the notice line go only as far as the host's record reaches.
    if (size > PluginNameOffset)
        memcpy(params + PluginNameOffset, kPluginName, std::min<size_t>(sizeof kPluginName, size - PluginNameOffset));
    if (size > NoticeOffset)
        memcpy(params + NoticeOffset, kNoticeLine, std::min<size_t>(sizeof kNoticeLine, size - NoticeOffset));
    return 1;
}

extern "C" int32_t PLUGIN16DoBuild(HWND parent, const HostRecord *host) {
    if (!host || HostInterfaceVersion(host) < SupportedHostVersion) {
        ShowMessage(parent, kNewerHostText);
        if (parent) RedrawWindow(parent, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        return 0;
    }
    if (!OpenPath[0]) ShellFolder(CSIDL_PERSONAL, OpenPath);
    DialogBoxParamA(PluginModule, MAKEINTRESOURCEA(MainWindowTemplate), parent, MainWindowProc, (LPARAM)host);
    if (parent) RedrawWindow(parent, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    return 1;
}
