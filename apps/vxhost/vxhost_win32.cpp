// vxhost: a small real host of the plug-in. It loads VTXPLug1.dll from its own folder, hands
// it a HostRecord and serves every callback code: the build's codes through the task
// recorder shared with vortica, the rest with the system's dialogs and shell.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "formats/image_files.h"
#include "apps/common/task_output.h"
#include "apps/common/task_recorder.h"
#include "apps/vxhost/vxhost_options.h"
#include "apps/vxhost/vxhost_playback.h"
#include "apps/vxhost/vxhost_window.h"
#include "host/host_interface.h"
#include "host/animation.h"
#include "host/host_requests.h"
#include "host/task_records.h"
#include "image/dib.h"

namespace {

const char kPluginFile[] = "VTXPLug1.dll";
const char kMainWindowCaption[] = "Vortica #1";
enum { PluginParamsBufferSize = 1024, PluginNameOffset = 8, PluginNoticeOffset = 269 };
enum { ExitRan = 0, ExitFailed = 1, ExitUsage = 2, ExitGaveUp = 3 };
enum { SelectButton = 51 };
// How often the automation looks at the window, and how long a button may stay disabled.
enum { AutomationTickMs = 100, EnabledWaitTicks = 100 };

typedef int32_t (*GetPluginParamsFn)(void *params);
typedef int32_t (*DoBuildFn)(HWND parent, HostRecord *host);

struct Host {
    VxhostOptions options;
    std::string pluginFolder;   // with a trailing backslash
    TaskRecorder recorder;
    // What the next OpenAnimation gets, whatever path it asks for: the animation open in
    // vxhost's window (handed over as a copy), else the file named here.
    bool handOutPending = false;
    std::string handOutPath;
    HGLOBAL handOutAnimation = nullptr;  // not owned
    int32_t handOutLoopCount = LoopForever;
    bool autoSelect = false;   // the first step presses Select... only while the hand-out waits
    // vxhost's own window: results are kept for Save result as instead of written.
    HWND window = nullptr;
    TaskRecorder result;
    int32_t resultsThisRun = 0;
    int32_t sourceLoopCount = LoopForever;  // of the animation handed out last, for the output
    int32_t writtenTasks = 0;
    bool writeFailed = false;
    // Automation: the buttons to press (Select... first when there is an input), the next
    // one, and how long it has waited to be enabled.
    std::vector<uint32_t> steps;
    size_t nextPress = 0;
    bool saidReady = false;
    int32_t disabledTicks = 0;
    bool windowSeen = false;
    bool automationFailed = false;
    DWORD startTicks = 0;
};

Host host;

std::string FolderOf(const std::string &path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ModulePath(HMODULE module) {
    char path[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
    return length == 0 || length >= MAX_PATH ? std::string() : std::string(path, length);
}

std::string FullPath(const std::string &path) {
    char full[MAX_PATH + 1] = {};
    const DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
    return length == 0 || length >= MAX_PATH ? path : std::string(full, length);
}

void Say(const char *format, const std::string &text) {
    std::fprintf(stderr, format, text.c_str());
    std::fflush(stderr);
}

// ---- the callback codes the recorder does not serve ------------------------------------

// The animation in a file, or null (the reason on the console: a null result is silent in
// the plug-in).
HGLOBAL ReadForPlugin(const std::string &path, HWND owner, bool askedUser) {
    AnimationFileInfo info;
    std::string error;
    HGLOBAL block = ReadAnimationFile(path, &info, &error);
    if (!block) {
        const std::string text = "vxhost: cannot read " + path + ": " + error;
        Say("%s\n", text);
        if (askedUser) MessageBoxA(owner, text.c_str(), "vxhost", MB_OK | MB_ICONEXCLAMATION);
        return nullptr;
    }
    if (!info.warning.empty()) Say("%s\n", "vxhost: " + path + ": " + info.warning);
    host.sourceLoopCount = info.loopCount;
    return block;
}

intptr_t ServeOpenAnimation(OpenRequest *request) {
    if (!request || request->recordSize != OpenRequestSize || request->tag != RecordTag) return 0;
    HWND owner = static_cast<HWND>(request->mainWindow);
    request->path[OpenRequestPathSize - 1] = 0;
    std::string path = request->path;
    bool askedUser = false;
    if (host.handOutPending) {
        host.handOutPending = false;
        if (host.handOutAnimation) {
            if (host.handOutPath.size() >= OpenRequestPathSize) return 0;
            HGLOBAL copy = DuplicateBlock(host.handOutAnimation);
            if (!copy) return 0;
            host.sourceLoopCount = host.handOutLoopCount;
            std::memset(request->path, 0, OpenRequestPathSize);
            std::memcpy(request->path, host.handOutPath.data(), host.handOutPath.size());
            return (intptr_t)copy;
        }
        path = host.handOutPath;
    } else if (path.empty()) {
        char chosen[MAX_PATH + 1] = {};
        OPENFILENAMEA dialog = {};
        dialog.lStructSize = sizeof dialog;
        dialog.hwndOwner = owner;
        dialog.lpstrFilter = "Animations (*.gif, *.png, *.anm)\0*.gif;*.png;*.anm\0All files\0*.*\0";
        dialog.lpstrFile = chosen;
        dialog.nMaxFile = MAX_PATH;
        dialog.lpstrTitle = "Open an animation";
        dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
        if (!GetOpenFileNameA(&dialog)) return 0;
        path = chosen;
        askedUser = true;
    }
    if (path.size() >= OpenRequestPathSize) {
        Say("vxhost: the path is too long for the plug-in: %s\n", path);
        return 0;
    }
    HGLOBAL block = ReadForPlugin(path, owner, askedUser);
    if (!block) return 0;
    std::memset(request->path, 0, OpenRequestPathSize);
    std::memcpy(request->path, path.data(), path.size());
    if (!host.options.quiet) Say("vxhost: opened %s\n", path);
    return (intptr_t)block;
}

// The help document beside the DLL, shown by the shell; "NAME#ANCHOR" opens at the anchor.
intptr_t ServeShowHelp(const char *name) {
    if (!name) return 0;
    const std::string request = name;
    const size_t hash = request.find('#');
    const std::string file = host.pluginFolder + request.substr(0, hash);
    if (GetFileAttributesA(file.c_str()) == INVALID_FILE_ATTRIBUTES) {
        Say("vxhost: no help document at %s\n", file);
        return 0;
    }
    auto open = [](const std::string &target) {
        return (intptr_t)ShellExecuteA(nullptr, "open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL) > 32;
    };
    if (hash != std::string::npos) {
        // A path cannot carry an anchor; a file URL can, where the shell opens such URLs.
        std::string url = "file:///" + file;
        for (char &c : url) c = c == '\\' ? '/' : c;
        if (open(url + request.substr(hash))) return 1;
    }
    if (open(file)) return 1;
    Say("vxhost: the shell could not open %s\n", file);
    return 0;
}

intptr_t ServePickColour(ColourRequest *request) {
    if (!request || request->recordSize != ColourRequestSize || request->tag != RecordTag) return 0;
    static COLORREF customColours[16];
    if (request->palette)  // sixteen of the offered colours, evenly spread
        for (int i = 0; i < 16; ++i) {
            const RgbTriple &c = request->palette[i * 17];
            customColours[i] = RGB(c.red, c.green, c.blue);
        }
    CHOOSECOLORA dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = static_cast<HWND>(request->mainWindow);
    dialog.rgbResult = request->colour;
    dialog.lpCustColors = customColours;
    dialog.Flags = CC_RGBINIT | CC_FULLOPEN | CC_ANYCOLOR;
    if (!ChooseColorA(&dialog)) return 0;
    request->colour = dialog.rgbResult;
    return 1;
}

void ShowNewResult();

// Every task goes to the output as it ends (in vxhost's window it becomes the result shown);
// the recorder then waits for the next one.
void FinishTask() {
    const int32_t frames = (int32_t)host.recorder.frames.size();
    std::string error;
    if (host.window) {
        // Kept for the window to play and save; an abandoned build leaves the last result.
        if (TaskRecorderComplete(&host.recorder)) {
            ResetTaskRecorder(&host.result);
            std::swap(host.result, host.recorder);
            ++host.resultsThisRun;
            ShowNewResult();  // behind the plug-in's window already, after a Test
        }
        ResetTaskRecorder(&host.recorder);
        return;
    }
    if (!TaskRecorderComplete(&host.recorder)) {
        Say("vxhost: the build was abandoned; %s not written\n", host.options.output);
    } else if (WriteRecordedTask(&host.recorder, host.options.output, host.sourceLoopCount, &error)) {
        ++host.writtenTasks;
        if (!host.options.quiet)
            std::fprintf(stderr, "vxhost: wrote %s (%d frames)\n", host.options.output.c_str(), frames);
    } else {
        host.writeFailed = true;
        Say("vxhost: %s\n", host.options.output + " " + error);
    }
    ResetTaskRecorder(&host.recorder);
}

intptr_t ServePlugin(TaskRecord *task, uint32_t code, int64_t a, void *b) {
    switch (code) {
    case OpenAnimation: return ServeOpenAnimation(static_cast<OpenRequest *>(b));
    case ShowHelp: return ServeShowHelp(static_cast<const char *>(b));
    case PickColour: return ServePickColour(static_cast<ColourRequest *>(b));
    case FileDialogSize:
        if (!b) return 0;
        static_cast<int32_t *>(b)[0] = host.options.fileDialogWidth;
        static_cast<int32_t *>(b)[1] = host.options.fileDialogHeight;
        return 1;
    default: break;
    }
    const intptr_t result = TaskRecorderCallback(task, code, a, b);
    if (code == EndTask && result) FinishTask();
    return result;
}

void ShowWindowStatus(const std::string &text);
void ShowWindowProgress(int64_t step, int64_t total);

void ShowStatus(void *, const char *text) {
    if (!host.options.quiet) Say("vxhost: %s\n", text);
    if (host.window) ShowWindowStatus(text);
}

// One line per stage, when its last step (they count from 0) arrives.
void ShowProgress(void *, int64_t step, int64_t total) {
    if (!host.options.quiet && total > 0 && step + 1 == total)
        std::fprintf(stderr, "vxhost: %lld of %lld done\n", (long long)total, (long long)total);
    if (host.window) ShowWindowProgress(step, total);
}

// ---- automation: a thread timer runs inside the plug-in's modal loop --------------------

void GiveUpWhenTimeIsOut();

struct WindowSearch {
    HWND found;
};

BOOL CALLBACK FindMainWindow(HWND window, LPARAM context) {
    char caption[64] = {};
    GetWindowTextA(window, caption, sizeof caption);
    if (IsWindowVisible(window) && std::strcmp(caption, kMainWindowCaption) == 0) {
        reinterpret_cast<WindowSearch *>(context)->found = window;
        return FALSE;
    }
    return TRUE;
}

void PressButton(HWND window, uint32_t id) {
    PostMessageA(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(window, (int)id));
}

void CALLBACK AutomationTick(HWND, UINT, UINT_PTR, DWORD) {
    GiveUpWhenTimeIsOut();
    WindowSearch search{nullptr};
    EnumThreadWindows(GetCurrentThreadId(), FindMainWindow, (LPARAM)&search);
    HWND window = search.found;
    // Not up yet, or a modal box of its own is open over it.
    if (!window || !IsWindowEnabled(window)) return;
    if (!host.windowSeen) {
        host.windowSeen = true;
        std::printf("vxhost: the main window is up\n");
        std::fflush(stdout);
    }
    if (host.autoSelect && host.nextPress == 0 && !host.handOutPending) ++host.nextPress;  // already opened
    if (host.nextPress < host.steps.size()) {
        const uint32_t id = host.steps[host.nextPress];
        HWND button = GetDlgItem(window, (int)id);
        if (!button || !IsWindowEnabled(button)) {
            if (++host.disabledTicks < EnabledWaitTicks) return;
            std::fprintf(stderr, "vxhost: control %u of the main window is %s; cancelling\n", id,
                         button ? "disabled" : "missing");
            host.automationFailed = true;
            host.nextPress = host.steps.size();
            host.saidReady = true;
            PressButton(window, IDCANCEL);
            return;
        }
        host.disabledTicks = 0;
        ++host.nextPress;
        PressButton(window, id);
        return;  // the press is handled before the next tick
    }
    if (!host.saidReady) {
        host.saidReady = true;
        // Where the window is, for scripts that take its picture.
        RECT frame = {};
        GetWindowRect(window, &frame);
        std::printf("vxhost: ready, main window at %ld,%ld size %ldx%ld\n", (long)frame.left, (long)frame.top,
                    (long)(frame.right - frame.left), (long)(frame.bottom - frame.top));
        std::fflush(stdout);
    }
}

// The plug-in keeps its settings in the maker's folder of the roaming application data and
// expects the host's installation to have made that folder.
void PrepareSettingsFolder() {
    char folder[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder)) || !folder[0]) return;
    const std::string path = std::string(folder) + (folder[std::strlen(folder) - 1] == '\\' ? "" : "\\") + "Orvelle";
    if (!CreateDirectoryA(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        Say("vxhost: cannot make %s: the plug-in's settings will not be kept\n", path);
}

// Through void *: the entry points' real types are not FARPROC's.
void *EntryPoint(HMODULE module, const char *name) { return reinterpret_cast<void *>(GetProcAddress(module, name)); }

struct Plugin {
    HMODULE module = nullptr;
    GetPluginParamsFn getParams = nullptr;
    DoBuildFn doBuild = nullptr;
    std::string name;  // "NAME - NOTICE" from its descriptor
};

// The plug-in beside vxhost.exe; false with the reason in *error.
bool LoadPlugin(Plugin *plugin, std::string *error) {
    const std::string pluginPath = host.pluginFolder + kPluginFile;
    plugin->module = LoadLibraryA(pluginPath.c_str());
    if (!plugin->module) {
        const DWORD why = GetLastError();
        *error = why == ERROR_DLL_INIT_FAILED ? pluginPath + " refused to load into this host"
                                              : "cannot load " + pluginPath + " (error " + std::to_string(why) + ")";
        return false;
    }
    plugin->getParams = reinterpret_cast<GetPluginParamsFn>(EntryPoint(plugin->module, "PLUGIN16GetPluginParams"));
    plugin->doBuild = reinterpret_cast<DoBuildFn>(EntryPoint(plugin->module, "PLUGIN16DoBuild"));
    if (!plugin->getParams || !plugin->doBuild) {
        *error = pluginPath + " lacks the plug-in entry points";
        FreeLibrary(plugin->module);
        plugin->module = nullptr;
        return false;
    }
    static char params[PluginParamsBufferSize];
    *reinterpret_cast<uint32_t *>(params) = sizeof params;
    if (plugin->getParams(params)) {
        params[sizeof params - 1] = 0;
        params[PluginNoticeOffset - 1] = 0;
        plugin->name = std::string(params + PluginNameOffset) + " - " + (params + PluginNoticeOffset);
    }
    return true;
}

// One run of the plug-in's window, with the automation timer inside its modal loop.
int32_t RunPlugin(const Plugin &plugin, HWND parent, HostRecord *record) {
    host.nextPress = 0;
    host.saidReady = false;
    host.disabledTicks = 0;
    host.windowSeen = false;
    const UINT_PTR timer = SetTimer(nullptr, 0, AutomationTickMs, AutomationTick);
    const int32_t ran = plugin.doBuild(parent, record);
    KillTimer(nullptr, timer);
    ResetTaskRecorder(&host.recorder);
    return ran;
}

// ---- vxhost's own window ---------------------------------------------------------------

enum { PlayTimer = 1, PlayTickMs = 20, RecentKept = VxhostRecentCount };
enum { DefaultWindowWidth = 760, DefaultWindowHeight = 460 };
enum { ControlRowHeight = 26, CounterHeight = 20, StatusHeight = 24, Margin = 8, PaneTitleHeight = 20 };

// One animation as the window shows it: 24-bit (or 32-bit) pictures and their delays.
struct Clip {
    std::vector<HGLOBAL> pictures;  // owned
    Playback playback;
};

struct Window {
    Plugin plugin;
    std::string pluginProblem;  // why Run plug-in cannot work, or ""
    HostRecord record;
    HGLOBAL source = nullptr;   // the open animation (owned)
    std::string sourcePath;
    int32_t sourceLoopCount = LoopForever;
    Clip sourceClip, resultClip;
    bool playing = true, loop = true;
    std::string settingsPath;
    std::string lastFolder;
    std::vector<std::string> recent;
    HMENU fileMenu = nullptr;
    HWND playPause = nullptr, step = nullptr, loopBox = nullptr;
    HWND sourceCounter = nullptr, resultCounter = nullptr, status = nullptr, progress = nullptr;
    bool building = false;
};

Window win;

void FreeClip(Clip *clip) {
    for (HGLOBAL picture : clip->pictures) GlobalFree(picture);
    clip->pictures.clear();
    clip->playback = Playback();
}

std::string FileNameOf(const std::string &path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ---- its settings: a file of its own beside the plug-in's --------------------------------

std::string SettingsFolder() {
    char folder[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder)) || !folder[0])
        return std::string();
    return std::string(folder) + (folder[std::strlen(folder) - 1] == '\\' ? "" : "\\") + "Orvelle\\";
}

std::string ReadSetting(const char *key) {
    char value[MAX_PATH + 1] = {};
    GetPrivateProfileStringA("vxhost", key, "", value, sizeof value, win.settingsPath.c_str());
    return value;
}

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

// ---- menu, counters, status ------------------------------------------------------------

void RebuildFileMenu() {
    HMENU menu = win.fileMenu;
    while (GetMenuItemCount(menu) > 0) DeleteMenu(menu, 0, MF_BYPOSITION);
    AppendMenuA(menu, MF_STRING, VxhostOpen, "&Open animation...\tCtrl+O");
    AppendMenuA(menu, MF_STRING | (win.pluginProblem.empty() ? 0 : MF_GRAYED), VxhostRunPlugin,
                "&Run plug-in...\tF5");
    AppendMenuA(menu, MF_STRING | (host.result.frames.empty() ? MF_GRAYED : 0), VxhostSaveResult,
                "&Save result as...\tCtrl+S");
    if (!win.recent.empty()) {
        AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
        for (size_t i = 0; i < win.recent.size(); ++i) {
            std::string item = "&" + std::to_string(i + 1) + " " + win.recent[i];
            // An ampersand in a path is shown, not taken as a mnemonic.
            std::string shown;
            for (size_t c = 0; c < item.size(); ++c) shown += (c > 0 && item[c] == '&') ? "&&" : std::string(1, item[c]);
            AppendMenuA(menu, MF_STRING, VxhostRecentFirst + (UINT)i, shown.c_str());
        }
    }
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_STRING, VxhostExit, "E&xit");
    DrawMenuBar(host.window);
}

void RememberRecent(const std::string &path) {
    for (size_t i = 0; i < win.recent.size(); ++i)
        if (lstrcmpiA(win.recent[i].c_str(), path.c_str()) == 0) {
            win.recent.erase(win.recent.begin() + (long)i);
            break;
        }
    win.recent.insert(win.recent.begin(), path);
    if (win.recent.size() > RecentKept) win.recent.resize(RecentKept);
    win.lastFolder = FolderOf(path);
    RebuildFileMenu();
}

void ShowCounter(HWND counter, const Clip &clip) {
    const size_t count = clip.pictures.size();
    const std::string text =
        count ? "Frame " + std::to_string(clip.playback.current + 1) + " of " + std::to_string(count) : std::string();
    SetWindowTextA(counter, text.c_str());
}

void ShowPlayState() {
    SetWindowTextA(win.playPause, win.playing ? "Pause" : "Play");
    const bool anything = !win.sourceClip.pictures.empty() || !win.resultClip.pictures.empty();
    EnableWindow(win.playPause, anything);
    EnableWindow(win.step, anything);
}

void ShowWindowStatus(const std::string &text) {
    SetWindowTextA(win.status, text.c_str());
    // A build does not return to the message loop: paint now.
    UpdateWindow(win.status);
}

void ShowWindowProgress(int64_t step, int64_t total) {
    if (!win.progress) return;
    if (total <= 0) {
        SendMessageA(win.progress, PBM_SETPOS, 0, 0);
    } else {
        // The bar holds 0..1000 whatever the stage's total.
        const int64_t done = step + 1 > total ? total : step + 1;
        SendMessageA(win.progress, PBM_SETPOS, (WPARAM)(done * 1000 / total), 0);
    }
    UpdateWindow(win.progress);
}

void ShowTitle() {
    const std::string title = win.sourcePath.empty() ? "vxhost" : "vxhost - " + FileNameOf(win.sourcePath);
    SetWindowTextA(host.window, title.c_str());
}

// ---- panes ------------------------------------------------------------------------------

void PaneRects(HWND window, RECT *source, RECT *result) {
    RECT client;
    GetClientRect(window, &client);
    const LONG bottom = client.bottom - StatusHeight - ControlRowHeight - CounterHeight - Margin;
    const LONG middle = client.right / 2;
    *source = RECT{Margin, Margin, middle - Margin / 2, bottom};
    *result = RECT{middle + Margin / 2, Margin, client.right - Margin, bottom};
}

void LayOut(HWND window) {
    RECT client, source, result;
    GetClientRect(window, &client);
    PaneRects(window, &source, &result);
    const int counterY = source.bottom + 2, rowY = counterY + CounterHeight, statusY = client.bottom - StatusHeight;
    MoveWindow(win.sourceCounter, source.left, counterY, source.right - source.left, CounterHeight - 2, TRUE);
    MoveWindow(win.resultCounter, result.left, counterY, result.right - result.left, CounterHeight - 2, TRUE);
    MoveWindow(win.playPause, Margin, rowY, 70, ControlRowHeight - 4, TRUE);
    MoveWindow(win.step, Margin + 76, rowY, 60, ControlRowHeight - 4, TRUE);
    MoveWindow(win.loopBox, Margin + 144, rowY, 60, ControlRowHeight - 4, TRUE);
    const int barWidth = client.right / 3;
    MoveWindow(win.status, Margin, statusY + 3, client.right - barWidth - 3 * Margin, StatusHeight - 6, TRUE);
    MoveWindow(win.progress, client.right - barWidth - Margin, statusY + 4, barWidth, StatusHeight - 8, TRUE);
}

void DrawPicture(HDC dc, RECT area, HGLOBAL picture) {
    const void *dib = GlobalLock(picture);
    if (!dib) return;
    const BITMAPINFOHEADER *header = DibHeader(dib);
    const LONG width = header->biWidth, height = header->biHeight;
    const LONG areaWidth = area.right - area.left, areaHeight = area.bottom - area.top;
    if (width > 0 && height > 0 && areaWidth > 0 && areaHeight > 0) {
        // As large as fits, the proportions kept.
        LONG shownWidth = areaWidth, shownHeight = (LONG)((int64_t)height * areaWidth / width);
        if (shownHeight > areaHeight) {
            shownHeight = areaHeight;
            shownWidth = (LONG)((int64_t)width * areaHeight / height);
        }
        const int x = area.left + (areaWidth - shownWidth) / 2, y = area.top + (areaHeight - shownHeight) / 2;
        SetStretchBltMode(dc, shownWidth < width ? HALFTONE : COLORONCOLOR);
        SetBrushOrgEx(dc, 0, 0, nullptr);
        StretchDIBits(dc, x, y, shownWidth, shownHeight, 0, 0, width, height, DibPixels(dib),
                      reinterpret_cast<const BITMAPINFO *>(dib), DIB_RGB_COLORS, SRCCOPY);
    }
    GlobalUnlock(picture);
}

void PaintPane(HDC dc, RECT pane, const char *title, const Clip &clip, const char *empty) {
    FillRect(dc, &pane, GetSysColorBrush(COLOR_BTNFACE));
    RECT titleRect = pane;
    titleRect.bottom = pane.top + PaneTitleHeight;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    DrawTextA(dc, title, -1, &titleRect, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
    RECT area = pane;
    area.top += PaneTitleHeight;
    FillRect(dc, &area, (HBRUSH)GetStockObject(DKGRAY_BRUSH));
    if (clip.pictures.empty()) {
        SetTextColor(dc, RGB(230, 230, 230));
        DrawTextA(dc, empty, -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        return;
    }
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
    HBITMAP bitmap = CreateCompatibleBitmap(dc, client.right, source.bottom);
    HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
    HGDIOBJ oldFont = SelectObject(memory, GetStockObject(DEFAULT_GUI_FONT));
    RECT top = {0, 0, client.right, source.bottom};
    FillRect(memory, &top, GetSysColorBrush(COLOR_BTNFACE));
    const std::string sourceTitle = win.sourcePath.empty() ? "Source" : "Source: " + FileNameOf(win.sourcePath);
    PaintPane(memory, source, sourceTitle.c_str(), win.sourceClip, "Open an animation, or drop one here");
    PaintPane(memory, result, "Result", win.resultClip, "Run the plug-in and Build or Test");
    BitBlt(dc, 0, 0, client.right, source.bottom, memory, 0, 0, SRCCOPY);
    SelectObject(memory, oldFont);
    SelectObject(memory, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(memory);
    EndPaint(window, &paint);
}

void InvalidatePanes() {
    RECT source, result;
    PaneRects(host.window, &source, &result);
    InvalidateRect(host.window, &source, FALSE);
    InvalidateRect(host.window, &result, FALSE);
}

// ---- what the window does ----------------------------------------------------------------

void Complain(const std::string &text) {
    MessageBoxA(host.window, text.c_str(), "vxhost", MB_OK | MB_ICONEXCLAMATION);
}

void StartClip(Clip *clip) {
    clip->playback.loop = win.loop;
    clip->playback.current = 0;
    if (win.playing) StartPlayback(&clip->playback, GetTickCount());
}

bool OpenAnimationFile(const std::string &chosen) {
    const std::string path = FullPath(chosen);
    AnimationFileInfo info;
    std::string error;
    HGLOBAL block = ReadAnimationFile(path, &info, &error);
    if (!block) {
        Complain("Cannot open " + path + ":\n" + error);
        ShowWindowStatus("Cannot open " + FileNameOf(path));
        return false;
    }
    FrameList frames = {nullptr, 0};
    Clip clip;
    bool ok = FrameListKeepingOpacity(block, &frames) != 0;
    for (int32_t i = 0; ok && i < frames.count; ++i) {
        FrameRecord record;
        ok = ReadFrameRecord(&frames, i, &record) != 0;
        if (!ok) break;
        clip.pictures.push_back(record.image);
        clip.playback.delays.push_back(record.chunkValue32);
        record.image = nullptr;  // the clip's now
        WriteFrameRecord(&frames, i, &record);
    }
    FreeFrameList(&frames);
    if (!ok || clip.pictures.empty()) {
        FreeClip(&clip);
        GlobalFree(block);
        Complain("Cannot show the frames of " + path + ": out of memory");
        return false;
    }
    if (win.source) GlobalFree(win.source);
    win.source = block;
    win.sourcePath = path;
    win.sourceLoopCount = info.loopCount;
    FreeClip(&win.sourceClip);
    win.sourceClip = clip;
    StartClip(&win.sourceClip);
    RememberRecent(path);
    ShowTitle();
    ShowCounter(win.sourceCounter, win.sourceClip);
    ShowPlayState();
    ShowWindowStatus("Opened " + FileNameOf(path) + " (" + std::to_string(win.sourceClip.pictures.size()) +
                     " frames)" + (info.warning.empty() ? "" : ": " + info.warning));
    InvalidatePanes();
    return true;
}

std::string AskForFile(bool save, const char *title, const char *filter, const char *defaultExtension,
                       const std::string &suggested, DWORD *filterIndex) {
    char chosen[MAX_PATH + 1] = {};
    std::strncpy(chosen, suggested.c_str(), MAX_PATH);
    OPENFILENAMEA dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = host.window;
    dialog.lpstrFilter = filter;
    dialog.nFilterIndex = filterIndex ? *filterIndex : 1;
    dialog.lpstrFile = chosen;
    dialog.nMaxFile = MAX_PATH;
    dialog.lpstrTitle = title;
    dialog.lpstrDefExt = defaultExtension;
    dialog.lpstrInitialDir = win.lastFolder.empty() ? nullptr : win.lastFolder.c_str();
    dialog.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR |
                   (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
    const BOOL ok = save ? GetSaveFileNameA(&dialog) : GetOpenFileNameA(&dialog);
    if (!ok) return std::string();
    if (filterIndex) *filterIndex = dialog.nFilterIndex;
    return chosen;
}

void AskAndOpen() {
    const std::string path = AskForFile(false, "Open animation",
                                        "Animations (*.gif, *.png, *.anm)\0*.gif;*.png;*.anm\0All files\0*.*\0", nullptr,
                                        std::string(), nullptr);
    if (!path.empty()) OpenAnimationFile(path);
}

void ShowNewResult() {
    FreeClip(&win.resultClip);
    if (!ComposeRecordedFrames(&host.result, &win.resultClip.pictures)) {
        ShowWindowStatus("Out of memory for showing the result");
    } else {
        for (const RecordedFrame &frame : host.result.frames) win.resultClip.playback.delays.push_back(frame.chunkValue32);
        StartClip(&win.resultClip);
        // Source and result start together, so that they can be compared frame by frame.
        StartClip(&win.sourceClip);
        ShowCounter(win.sourceCounter, win.sourceClip);
    }
    ShowCounter(win.resultCounter, win.resultClip);
    ShowPlayState();
    RebuildFileMenu();
    InvalidatePanes();
}

void RunPluginFromWindow() {
    if (!win.pluginProblem.empty()) {
        Complain(win.pluginProblem);
        return;
    }
    if (win.building) return;
    win.building = true;
    host.handOutPending = win.source != nullptr;
    host.handOutAnimation = win.source;
    host.handOutPath = win.sourcePath;
    host.handOutLoopCount = win.sourceLoopCount;
    host.autoSelect = host.handOutPending;
    host.steps.clear();
    if (host.autoSelect) host.steps.push_back(SelectButton);
    host.steps.insert(host.steps.end(), host.options.presses.begin(), host.options.presses.end());
    host.resultsThisRun = 0;
    ShowWindowStatus("The plug-in's window is open");
    const int32_t ran = RunPlugin(win.plugin, host.window, &win.record);
    host.handOutPending = false;
    host.handOutAnimation = nullptr;
    ShowWindowProgress(0, 0);
    win.building = false;
    if (!ran) {
        ShowWindowStatus("The plug-in did not run");
        return;
    }
    if (host.resultsThisRun > 0) {
        const std::string built = "The plug-in built " + std::to_string(win.resultClip.pictures.size()) + " frames";
        ShowWindowStatus(built);
        if (!host.options.quiet) Say("vxhost: %s\n", built);
    } else {
        ShowWindowStatus("The plug-in closed without a result");
    }
}

void SaveResult() {
    if (host.result.frames.empty()) return;
    const char filter[] = "GIF animation (*.gif)\0*.gif\0PNG frames (*.png)\0*.png\0Animation object (*.anm)\0*.anm\0";
    const char *extensions[] = {"gif", "png", "anm"};
    DWORD index = host.result.bits > 8 ? 3 : 1;  // a GIF cannot hold true colour
    std::string suggested;
    if (!host.options.output.empty() && host.options.output != kVxhostDefaultOutput) {
        suggested = FullPath(host.options.output);
    } else {
        const std::string name = FileNameOf(win.sourcePath);
        const size_t dot = name.find_last_of('.');
        suggested = (name.empty() ? "vxhost" : name.substr(0, dot)) + "-result";
    }
    const std::string path = AskForFile(true, "Save result as", filter, extensions[index - 1], suggested, &index);
    if (path.empty()) return;
    const AnimationFileKind kind = AnimationFileKindOf(path);
    std::string problem = OutputKindProblem(kind, path);
    if (problem.empty() && kind == FileKindGif && host.result.bits > 8)
        problem = "a .gif cannot hold the result's true-colour frames: save PNG frames or .anm, or build again with "
                  "True color unchecked";
    std::string error;
    if (problem.empty() && !WriteRecordedTask(&host.result, path, host.sourceLoopCount, &error)) problem = error;
    if (!problem.empty()) {
        Complain("Cannot save " + path + ":\n" + problem);
        ShowWindowStatus("Not saved");
        return;
    }
    win.lastFolder = FolderOf(path);
    ShowWindowStatus("Saved " + FileNameOf(path) + " (" + std::to_string(host.result.frames.size()) + " frames)");
}

void GiveUpWhenTimeIsOut() {
    const uint32_t limit = host.options.exitAfterSeconds;
    if (!limit || GetTickCount() - host.startTicks <= limit * 1000u) return;
    std::fprintf(stderr, "vxhost: gave up after %u seconds\n", limit);
    std::fflush(stderr);
    ExitProcess(ExitGaveUp);
}

void PlayTick() {
    GiveUpWhenTimeIsOut();
    const DWORD now = GetTickCount();
    RECT source, result;
    PaneRects(host.window, &source, &result);
    if (AdvancePlayback(&win.sourceClip.playback, now)) {
        InvalidateRect(host.window, &source, FALSE);
        ShowCounter(win.sourceCounter, win.sourceClip);
    }
    if (AdvancePlayback(&win.resultClip.playback, now)) {
        InvalidateRect(host.window, &result, FALSE);
        ShowCounter(win.resultCounter, win.resultClip);
    }
    // What there is to play has stopped at its last frame: the button offers to play again.
    const bool anything = !win.sourceClip.pictures.empty() || !win.resultClip.pictures.empty();
    if (win.playing && anything && !win.sourceClip.playback.playing && !win.resultClip.playback.playing) {
        win.playing = false;
        ShowPlayState();
    }
}

void PlayOrPause() {
    win.playing = !win.playing;
    const DWORD now = GetTickCount();
    for (Clip *clip : {&win.sourceClip, &win.resultClip}) {
        if (win.playing)
            StartPlayback(&clip->playback, now);
        else
            clip->playback.playing = false;
    }
    ShowPlayState();
}

void StepBoth() {
    win.playing = false;
    const DWORD now = GetTickCount();
    for (Clip *clip : {&win.sourceClip, &win.resultClip}) StepPlayback(&clip->playback, now);
    ShowCounter(win.sourceCounter, win.sourceClip);
    ShowCounter(win.resultCounter, win.resultClip);
    ShowPlayState();
    InvalidatePanes();
}

HWND Child(HWND parent, const char *cls, const char *text, DWORD style, int id) {
    HWND child = CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, parent,
                                 (HMENU)(INT_PTR)id, GetModuleHandleA(nullptr), nullptr);
    SendMessageA(child, WM_SETFONT, (WPARAM)GetStockObject(DEFAULT_GUI_FONT), FALSE);
    return child;
}

void OnCreate(HWND window) {
    host.window = window;
    HMENU bar = CreateMenu();
    win.fileMenu = CreatePopupMenu();
    AppendMenuA(bar, MF_POPUP, (UINT_PTR)win.fileMenu, "&File");
    SetMenu(window, bar);
    win.playPause = Child(window, "BUTTON", "Pause", WS_TABSTOP | BS_PUSHBUTTON, VxhostPlayPause);
    win.step = Child(window, "BUTTON", "Step", WS_TABSTOP | BS_PUSHBUTTON, VxhostStep);
    win.loopBox = Child(window, "BUTTON", "Loop", WS_TABSTOP | BS_AUTOCHECKBOX, VxhostLoop);
    SendMessageA(win.loopBox, BM_SETCHECK, BST_CHECKED, 0);
    win.sourceCounter = Child(window, "STATIC", "", SS_CENTER, VxhostSourceCounter);
    win.resultCounter = Child(window, "STATIC", "", SS_CENTER, VxhostResultCounter);
    win.status = Child(window, "STATIC", "", SS_LEFTNOWORDWRAP | SS_ENDELLIPSIS | SS_NOPREFIX, VxhostStatusLine);
    win.progress = Child(window, PROGRESS_CLASSA, "", 0, VxhostProgressBar);
    SendMessageA(win.progress, PBM_SETRANGE32, 0, 1000);
    RebuildFileMenu();
    ShowPlayState();
    LayOut(window);
    DragAcceptFiles(window, TRUE);
    SetTimer(window, PlayTimer, PlayTickMs, nullptr);
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: OnCreate(window); return 0;
    case WM_SIZE: LayOut(window); InvalidateRect(window, nullptr, FALSE); return 0;
    case WM_GETMINMAXINFO:
        reinterpret_cast<MINMAXINFO *>(lParam)->ptMinTrackSize = POINT{420, 300};
        return 0;
    case WM_PAINT: Paint(window); return 0;
    case WM_ERASEBKGND: {
        // The panes paint themselves whole; only the rows below them need the background.
        RECT client, source, result;
        GetClientRect(window, &client);
        PaneRects(window, &source, &result);
        client.top = source.bottom;
        FillRect((HDC)wParam, &client, GetSysColorBrush(COLOR_BTNFACE));
        return 1;
    }
    case WM_TIMER:
        if (wParam == PlayTimer) PlayTick();
        return 0;
    case WM_DROPFILES: {
        HDROP drop = (HDROP)wParam;
        char path[MAX_PATH + 1] = {};
        const UINT length = DragQueryFileA(drop, 0, path, sizeof path);
        DragFinish(drop);
        if (length > 0 && length < sizeof path && !win.building) OpenAnimationFile(path);
        return 0;
    }
    case WM_COMMAND: {
        const UINT id = LOWORD(wParam);
        if (win.building) return 0;
        if (id >= VxhostRecentFirst && id < VxhostRecentFirst + (UINT)win.recent.size()) {
            const std::string path = win.recent[id - VxhostRecentFirst];
            if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
                Complain(path + " is no longer there.");
                win.recent.erase(win.recent.begin() + (long)(id - VxhostRecentFirst));
                RebuildFileMenu();
            } else {
                OpenAnimationFile(path);
            }
            return 0;
        }
        switch (id) {
        case VxhostOpen: AskAndOpen(); return 0;
        case VxhostRunPlugin: RunPluginFromWindow(); return 0;
        case VxhostSaveResult: SaveResult(); return 0;
        case VxhostExit: DestroyWindow(window); return 0;
        case VxhostPlayPause: PlayOrPause(); return 0;
        case VxhostStep: StepBoth(); return 0;
        case VxhostLoop:
            win.loop = SendMessageA(win.loopBox, BM_GETCHECK, 0, 0) == BST_CHECKED;
            win.sourceClip.playback.loop = win.resultClip.playback.loop = win.loop;
            return 0;
        }
        break;
    }
    case WM_CLOSE:
        if (win.building) return 0;
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        KillTimer(window, PlayTimer);
        WriteWindowSettings(window);
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

int RunMainWindow() {
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    const std::string folder = SettingsFolder();
    if (!folder.empty()) win.settingsPath = folder + kVxhostSettingsFile;
    ReadWindowSettings();

    std::string error;
    if (!LoadPlugin(&win.plugin, &error)) {
        win.pluginProblem = error;
        Say("vxhost: %s\n", error);
    } else if (!host.options.quiet && !win.plugin.name.empty()) {
        Say("vxhost: %s\n", win.plugin.name);
    }
    const TaskSink sink{nullptr, ShowStatus, ShowProgress};
    InitTaskRecorder(&host.recorder, &sink);
    InitTaskRecorder(&host.result, &sink);
    BindTaskRecorder(&host.recorder, &win.record, host.options.hostFlags >= 0 ? (uint8_t)host.options.hostFlags
                                                                           : HostAllowsSupercompression | HostAllowsTrueColour);
    win.record.HostCallback = ServePlugin;
    win.record.interfaceVersion = host.options.interfaceVersion << 8;
    win.record.ButtonLook = host.options.buttonLook;

    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = MainWindowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.hIcon = LoadIcon(nullptr, IDI_APPLICATION);
    windowClass.lpszClassName = kVxhostWindowClass;
    RegisterClassA(&windowClass);
    // Where it was last time, else in the middle of the screen.
    RECT place = {0, 0, DefaultWindowWidth, DefaultWindowHeight};
    if (!ReadWindowRect(&place)) {
        const int x = (GetSystemMetrics(SM_CXSCREEN) - DefaultWindowWidth) / 2;
        const int y = (GetSystemMetrics(SM_CYSCREEN) - DefaultWindowHeight) / 2;
        place = RECT{x > 0 ? x : 0, y > 0 ? y : 0, 0, 0};
        place.right = place.left + DefaultWindowWidth;
        place.bottom = place.top + DefaultWindowHeight;
    }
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
        std::printf("vxhost: window ready at %ld,%ld size %ldx%ld\n", (long)frame.left, (long)frame.top,
                    (long)(frame.right - frame.left), (long)(frame.bottom - frame.top));
        std::fflush(stdout);
    }

    if (host.options.runAtStart) PostMessageA(window, WM_COMMAND, VxhostRunPlugin, 0);

    ACCEL keys[] = {
        {FVIRTKEY | FCONTROL, 'O', VxhostOpen},
        {FVIRTKEY | FCONTROL, 'S', VxhostSaveResult},
        {FVIRTKEY, VK_F5, VxhostRunPlugin},
    };
    HACCEL accelerators = CreateAcceleratorTableA(keys, 3);
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        if (TranslateAcceleratorA(window, accelerators, &message)) continue;
        if (IsDialogMessageA(window, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    DestroyAcceleratorTable(accelerators);
    FreeClip(&win.sourceClip);
    FreeClip(&win.resultClip);
    if (win.source) GlobalFree(win.source);
    ResetTaskRecorder(&host.result);
    ResetTaskRecorder(&host.recorder);
    if (win.plugin.module) FreeLibrary(win.plugin.module);
    host.window = nullptr;
    return host.automationFailed ? ExitFailed : ExitRan;
}

int Run(int argc, char **argv) {
    std::string error;
    if (!ParseVxhostOptions(argc, argv, &host.options, &error)) {
        std::fprintf(stderr, "vxhost: %s\n\n%s", error.c_str(), kVxhostUsage);
        return ExitUsage;
    }
    VxhostOptions &o = host.options;
    if (o.help) {
        std::fputs(kVxhostUsage, stdout);
        return ExitRan;
    }
    const std::string problem = OutputKindProblem(AnimationFileKindOf(o.output), o.output);
    if (!problem.empty()) {
        std::fprintf(stderr, "vxhost: %s\n", problem.c_str());
        return ExitUsage;
    }
    PrepareSettingsFolder();
    host.pluginFolder = FolderOf(ModulePath(nullptr));
    host.startTicks = GetTickCount();
    if (VxhostOpensWindow(o)) return RunMainWindow();

    // Automation: the plug-in's window at once, every build written to OUTPUT.
    Plugin plugin;
    if (!LoadPlugin(&plugin, &error)) {
        Say("vxhost: %s\n", error);
        return ExitFailed;
    }
    if (!o.quiet && !plugin.name.empty()) Say("vxhost: %s\n", plugin.name);

    const TaskSink sink{nullptr, ShowStatus, ShowProgress};
    InitTaskRecorder(&host.recorder, &sink);
    HostRecord record;
    const uint8_t flags = o.hostFlags >= 0 ? (uint8_t)o.hostFlags : HostFlagsForOutput(AnimationFileKindOf(o.output));
    BindTaskRecorder(&host.recorder, &record, flags);
    record.HostCallback = ServePlugin;
    record.interfaceVersion = o.interfaceVersion << 8;
    record.ButtonLook = o.buttonLook;

    if (!o.input.empty()) {
        host.handOutPending = true;
        host.handOutPath = FullPath(o.input);
        host.autoSelect = true;
        host.steps.push_back(SelectButton);
    }
    host.steps.insert(host.steps.end(), o.presses.begin(), o.presses.end());
    const int32_t ran = RunPlugin(plugin, nullptr, &record);
    FreeLibrary(plugin.module);

    if (!ran) {
        std::fprintf(stderr, "vxhost: the plug-in did not run\n");
        return ExitFailed;
    }
    if (host.writtenTasks == 0 && !o.quiet) Say("vxhost: nothing was built; %s not written\n", o.output);
    return host.writeFailed || host.automationFailed ? ExitFailed : ExitRan;
}

}  // namespace

int main(int argc, char **argv) { return Run(argc, argv); }
