// The test host: loads the plug-in beside the test program and runs scripts in its window.
#include "tests/windows/window_host.h"

#include <shlobj.h>


#include <cstdio>
#include <fstream>
#include <memory>

namespace {

const char kPluginFile[] = "VTXPLug1.dll";
enum { TickMs = 40 };

// State shared between RunScript and the timer callback Tick. The steps vector is borrowed, so it
// must outlive the run; next is the index of the step to try now, and it moves on only when that
// step returns true.
struct RunningScript {
    const std::vector<Step> *steps;
    size_t next;
    DWORD started;
    int timeLimitMs;
    bool timedOut;
    bool busy;
};
// Null outside RunScript, which makes a stray Tick do nothing.
RunningScript *Running = nullptr;

// EnumWindows passes in the windows of other programs too, so the process check keeps the cancel
// command within this one. Returning TRUE continues the enumeration.
BOOL CALLBACK CloseOne(HWND window, LPARAM) {
    char caption[64] = {};
    GetWindowTextA(window, caption, sizeof caption);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != GetCurrentProcessId() || !IsWindowVisible(window)) return TRUE;
    PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
    return TRUE;
}

// Runs at most one step per tick. A step returning false is tried again on the next tick, which is
// how steps wait for windows.
VOID CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    RunningScript *script = Running;
    if (!script || script->busy) return;
    // A step that sends messages can let another timer tick in before it returns; the flag stops
    // that tick from running the same step twice.
    script->busy = true;
    // Once the limit has passed, each further tick cancels whatever is visible then, so a window
    // uncovered by closing another gets its turn. The unsigned difference stays right when the
    // tick count wraps.
    if (GetTickCount() - script->started > (DWORD)script->timeLimitMs) {
        script->timedOut = true;
        EnumWindows(CloseOne, 0);
    } else if (script->next < script->steps->size() && (*script->steps)[script->next]()) {
        script->next++;
    }
    script->busy = false;
}

HWND FindVisible(const char *caption) {
    HWND window = FindWindowA(nullptr, caption);
    return window && IsWindowVisible(window) ? window : nullptr;
}

}  // namespace

PluginLibrary::PluginLibrary() {
    module = LoadLibraryA(kPluginFile);
    if (!module) return;
    getPluginParams = reinterpret_cast<GetPluginParamsFn>((void *)GetProcAddress(module, "PLUGIN16GetPluginParams"));
    doBuild = reinterpret_cast<DoBuildFn>((void *)GetProcAddress(module, "PLUGIN16DoBuild"));
}

PluginLibrary::~PluginLibrary() {
    if (module) FreeLibrary(module);
}

// Blocks inside doBuild, which must have been found in the DLL. Ticks arrive only while messages
// are dispatched on this thread. Running out of steps closes nothing, so a script has to end the
// window itself or it runs into the time limit and counts as failed.
ScriptResult RunScript(const PluginLibrary &library, const HostRecord &host, const std::vector<Step> &steps,
                       int timeLimitMs) {
    RunningScript script = {&steps, 0, GetTickCount(), timeLimitMs, false, false};
    Running = &script;
    UINT_PTR timer = SetTimer(nullptr, 0, TickMs, Tick);
    const int32_t result = library.doBuild(nullptr, &host);
    KillTimer(nullptr, timer);
    Running = nullptr;
    // Messages left for windows that are gone must not reach the next script.
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
    return {result, !script.timedOut && script.next == steps.size()};
}

HWND FindMainWindow() { return FindVisible("Vortica #1"); }
HWND FindMessageBox() { return FindVisible("Message"); }

std::string ItemText(HWND dialog, int id) {
    char text[1024] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

bool ItemVisible(HWND dialog, int id) { return IsWindowVisible(GetDlgItem(dialog, id)) != FALSE; }
bool ItemEnabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }
bool ItemChecked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

Step WaitForPanes() {
    return [] {
        HWND window = FindMainWindow();
        return window && SendDlgItemMessageA(window, 50, CB_GETCOUNT, 0, 0) == 20 && ItemVisible(window, 25);
    };
}

Step Wait(DWORD milliseconds) {
    // The start time is shared by all copies of the step and set at the first poll, so the wait
    // begins when the script reaches it. With 40 ms ticks, Wait(100) passes about 120 ms after
    // that poll.
    auto started = std::make_shared<DWORD>(0);
    return [=] {
        if (!*started) *started = GetTickCount();
        return GetTickCount() - *started >= milliseconds;
    };
}

// The action runs once, as soon as the main window is visible and no message box is open.
Step Do(std::function<void(HWND)> action) {
    return [action] {
        HWND window = FindMainWindow();
        if (!window || FindMessageBox()) return false;
        action(window);
        return true;
    };
}

// The check isn't polled until it holds; put a waiting step before it if the state takes time.
Step Check(std::function<void(HWND)> check) { return Do(check); }

Step ChooseEffect(int index) {
    return Do([index](HWND window) {
        HWND list = GetDlgItem(window, 50);
        SendMessageA(list, CB_SETCURSEL, index, 0);
        // CB_SETCURSEL notifies nobody, so the close-up notice is posted by hand. Posting lets the
        // step return before the plug-in reacts; a message box opened in reply would otherwise
        // hold up the script.
        PostMessageA(window, WM_COMMAND, MAKEWPARAM(50, CBN_CLOSEUP), (LPARAM)list);
    });
}

Step Click(int id) {
    return Do([id](HWND window) { PostMessageA(GetDlgItem(window, id), BM_CLICK, 0, 0); });
}

Step Scroll(int barId, int code, int position) {
    return Do([=](HWND window) {
        PostMessageA(window, WM_HSCROLL, MAKEWPARAM(code, position), (LPARAM)GetDlgItem(window, barId));
    });
}

// The string must live until the script ends, as it is filled when the box appears.
Step AnswerMessage(std::string *text) {
    return [text] {
        HWND box = FindMessageBox();
        if (!box) return false;
        *text = ItemText(box, 101);
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        return true;
    };
}

Step Close() {
    return Do([](HWND window) { PostMessageA(window, WM_COMMAND, IDCANCEL, 0); });
}

Step Focus(int id) {
    // TRUE says that the first parameter is a window handle, not a direction.
    return Do([id](HWND window) { SendMessageA(window, WM_NEXTDLGCTL, (WPARAM)GetDlgItem(window, id), TRUE); });
}

Step Key(WORD virtualKey) {
    return [virtualKey] {
        HWND window = FindMainWindow();
        if (!window || FindMessageBox()) return false;
        // SendInput types into whichever window has the keyboard focus.
        SetForegroundWindow(window);
        INPUT presses[2] = {};
        for (INPUT &press : presses) {
            press.type = INPUT_KEYBOARD;
            press.ki.wVk = virtualKey;
            press.ki.wScan = (WORD)MapVirtualKeyA(virtualKey, MAPVK_VK_TO_VSC);
        }
        presses[1].ki.dwFlags = KEYEVENTF_KEYUP;
        SendInput(2, presses, sizeof(INPUT));
        return true;
    };
}

std::string SettingsFile() {
    char folder[MAX_PATH] = {};
    SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder);
    std::string path = std::string(folder) + "\\Orvelle";
    CreateDirectoryA(path.c_str(), nullptr);  // the host's installation provides the folder
    return path + "\\vtxplug1.ini";
}

// Empty text leaves no settings file at all.
void WriteSettingsText(const std::string &text) {
    const std::string path = SettingsFile();
    DeleteFileA(path.c_str());
    if (text.empty()) return;
    std::ofstream(path, std::ios::binary) << text;
}

// The first matching line wins: for key "A", the line "A = 3" gives "3". "(none)" tells a missing
// key from an empty value.
std::string SettingValue(const std::string &key) {
    std::ifstream file(SettingsFile(), std::ios::binary);
    std::string line;
    const std::string prefix = key + " = ";
    while (std::getline(file, line)) {
        // Binary mode keeps the carriage return of a Windows line ending.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.compare(0, prefix.size(), prefix) == 0) return line.substr(prefix.size());
    }
    return "(none)";
}
