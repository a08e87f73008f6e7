// vxhost: a small real host of the plug-in. It loads VTXPLug1.dll from its own folder, hands
// it a HostRecord and serves every callback code: the build's codes through the task
// recorder shared with vortica, the rest with the system's dialogs and shell.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "apps/common/image_files.h"
#include "apps/common/task_output.h"
#include "apps/common/task_recorder.h"
#include "apps/vxhost/vxhost_options.h"
#include "host/host_interface.h"
#include "host/host_requests.h"
#include "host/task_records.h"

namespace {

const char kPluginFile[] = "VTXPLug1.dll";
// FindMainWindow compares this with strcmp, so the automation sees the window only while its
// caption matches to the last character.
const char kMainWindowCaption[] = "Vortica #1";
// The name starts at byte 8 and the notice at byte 269 of the parameter block. That leaves 261
// bytes for the name: 260 characters and the zero that Run forces into byte 268.
enum { PluginParamsBufferSize = 1024, PluginNameOffset = 8, PluginNoticeOffset = 269 };
// Process exit codes. ExitRan also covers a window closed without building; ExitUsage covers bad
// options and an unusable output kind; ExitGaveUp comes from the timer callback, not from Run.
enum { ExitRan = 0, ExitFailed = 1, ExitUsage = 2, ExitGaveUp = 3 };
enum { SelectButton = 51 };
// How often the automation looks at the window, and how long a button may stay disabled.
enum { AutomationTickMs = 100, EnabledWaitTicks = 100 };

// These signatures are not checked when the entry points are looked up by name, so they must agree
// with what the DLL exports.
typedef int32_t (*GetPluginParamsFn)(void *params);
typedef int32_t (*DoBuildFn)(HWND parent, HostRecord *host);

// One shared state for the whole run: neither the plug-in's callback nor the timer procedure is
// given a pointer to it, so both reach it through the global below.
struct Host {
    VxhostOptions options;
    std::string pluginFolder;   // with a trailing backslash
    TaskRecorder recorder;
    // Makes the input file answer one request; a later request without a path brings up the file
    // dialog.
    bool inputHandedOut = false;
    int32_t sourceLoopCount = LoopForever;  // of the animation handed out last, for the output
    int32_t writtenTasks = 0;
    // Stays set once a write has failed, so a later successful task does not turn the exit code
    // back to ExitRan.
    bool writeFailed = false;
    // Automation: the buttons to press (Select... first when there is an input), the next
    // one, and how long it has waited to be enabled.
    std::vector<uint32_t> steps;
    // Index into steps; a value equal to steps.size() means nothing is left to press. The failure
    // path sets it there to stop the sequence.
    size_t nextPress = 0;
    // Also set when the automation fails, so that the ready line is not printed for a window being
    // cancelled.
    bool saidReady = false;
    // Counts ticks on which the next button was missing or disabled. Ticks with no window, or with
    // a modal box over it, return earlier and do not count.
    int32_t disabledTicks = 0;
    bool windowSeen = false;
    bool automationFailed = false;
    DWORD startTicks = 0;
};

Host host;

// Keeps the trailing separator, so a file name can be appended directly: "C:\\app\\host.exe" gives
// "C:\\app\\". A path without a separator gives an empty string.
std::string FolderOf(const std::string &path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A null module means the running program. A length of MAX_PATH means the path was cut short, so
// it counts as a failure and gives an empty string.
std::string ModulePath(HMODULE module) {
    char path[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
    return length == 0 || length >= MAX_PATH ? std::string() : std::string(path, length);
}

// When the buffer is too small, GetFullPathNameA returns the size it needs, so the length test
// catches both that and an error. Either way the path is used as it was given.
std::string FullPath(const std::string &path) {
    char full[MAX_PATH + 1] = {};
    const DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
    return length == 0 || length >= MAX_PATH ? path : std::string(full, length);
}

// The format must hold exactly one %s. Text goes in as the argument, so a percent sign in a file
// name is printed and not interpreted.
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
        // The box appears only for a file chosen in the dialog. A file named on the command line
        // or by the plug-in fails on the console alone, so an unattended run is not stopped by it.
        if (askedUser) MessageBoxA(owner, text.c_str(), "vxhost", MB_OK | MB_ICONEXCLAMATION);
        return nullptr;
    }
    if (!info.warning.empty()) Say("%s\n", "vxhost: " + path + ": " + info.warning);
    // Remembered now because the output is written much later, in FinishTask, where the source's
    // file information is no longer at hand.
    host.sourceLoopCount = info.loopCount;
    return block;
}

intptr_t ServeOpenAnimation(OpenRequest *request) {
    // Size and tag are checked before any other field is read; a record of another layout is
    // refused with 0.
    if (!request || request->recordSize != OpenRequestSize || request->tag != RecordTag) return 0;
    HWND owner = static_cast<HWND>(request->mainWindow);
    // Forces an end to the text before it is read as a C string, in case the field arrives
    // completely filled.
    request->path[OpenRequestPathSize - 1] = 0;
    std::string path = request->path;
    bool askedUser = false;
    if (path.empty() && !host.options.input.empty() && !host.inputHandedOut) {
        path = FullPath(host.options.input);
        // Set before the file is read, so if reading fails the next request offers the dialog and
        // does not retry the same file.
        host.inputHandedOut = true;
    } else if (path.empty()) {
        char chosen[MAX_PATH + 1] = {};
        OPENFILENAMEA dialog = {};
        dialog.lStructSize = sizeof dialog;
        dialog.hwndOwner = owner;
        // The filter is a list of pairs, label then patterns, each ended by a zero. The last
        // written zero and the literal's own one form the double zero that ends the list.
        dialog.lpstrFilter = "Animations (*.gif, *.png, *.anm)\0*.gif;*.png;*.anm\0All files\0*.*\0";
        dialog.lpstrFile = chosen;
        dialog.nMaxFile = MAX_PATH;
        dialog.lpstrTitle = "Open an animation";
        dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
        // Zero covers both a cancelled dialog and one that failed to open; the request is left
        // without a new path.
        if (!GetOpenFileNameA(&dialog)) return 0;
        path = chosen;
        askedUser = true;
    }
    // Equality is refused too, because the field needs one byte for the closing zero. The test
    // comes before reading, so there is no block to free on this path.
    if (path.size() >= OpenRequestPathSize) {
        Say("vxhost: the path is too long for the plug-in: %s\n", path);
        return 0;
    }
    HGLOBAL block = ReadForPlugin(path, owner, askedUser);
    if (!block) return 0;
    // The chosen path is reported back in the request. Clearing the field first supplies the
    // closing zero, since memcpy copies the characters alone.
    std::memset(request->path, 0, OpenRequestPathSize);
    std::memcpy(request->path, path.data(), path.size());
    if (!host.options.quiet) Say("vxhost: opened %s\n", path);
    // The handle travels back as the callback's result. The host keeps no copy of it and does not
    // free it.
    return (intptr_t)block;
}

// The help document beside the DLL, shown by the shell; "NAME#ANCHOR" opens at the anchor.
intptr_t ServeShowHelp(const char *name) {
    if (!name) return 0;
    const std::string request = name;
    const size_t hash = request.find('#');
    // Without a '#', hash is npos and substr returns the whole name. "GUIDE.HTM#SIZES" leaves
    // "GUIDE.HTM" here and "#SIZES" for the URL below.
    const std::string file = host.pluginFolder + request.substr(0, hash);
    if (GetFileAttributesA(file.c_str()) == INVALID_FILE_ATTRIBUTES) {
        Say("vxhost: no help document at %s\n", file);
        return 0;
    }
    auto open = [](const std::string &target) {
        // ShellExecuteA reports success as a value above 32; smaller values are error codes.
        return (intptr_t)ShellExecuteA(nullptr, "open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL) > 32;
    };
    if (hash != std::string::npos) {
        // A path cannot carry an anchor; a file URL can, where the shell opens such URLs.
        std::string url = "file:///" + file;
        for (char &c : url) c = c == '\\' ? '/' : c;
        // If the URL is not accepted, control falls through to opening the plain file, which loses
        // the anchor but still shows the document.
        if (open(url + request.substr(hash))) return 1;
    }
    if (open(file)) return 1;
    Say("vxhost: the shell could not open %s\n", file);
    return 0;
}

intptr_t ServePickColour(ColourRequest *request) {
    if (!request || request->recordSize != ColourRequestSize || request->tag != RecordTag) return 0;
    // Static, so that colours the user defines in the dialog survive to the next call when that
    // call offers no palette.
    static COLORREF customColours[16];
    if (request->palette)  // sixteen of the offered colours, evenly spread
        for (int i = 0; i < 16; ++i) {
            // Steps of 17 run from entry 0 to entry 255 (15 * 17), so an offered palette must have
            // 256 entries.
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
    // Written only after the user confirms; on cancel the request keeps its colour and the result
    // is 0.
    request->colour = dialog.rgbResult;
    return 1;
}

// Every task goes to the output as it ends; the recorder then waits for the next one.
void FinishTask() {
    // Taken before the recorder is reset at the end, which would leave no count for the message.
    const int32_t frames = (int32_t)host.recorder.frames.size();
    std::string error;
    if (!TaskRecorderComplete(&host.recorder)) {
        // An abandoned build does not set writeFailed, so by itself it does not change the exit
        // code.
        Say("vxhost: the build was abandoned; %s not written\n", host.options.output);
    } else if (WriteRecordedTask(&host.recorder, host.options.output, host.sourceLoopCount, &error)) {
        ++host.writtenTasks;
        if (!host.options.quiet)
            std::fprintf(stderr, "vxhost: wrote %s (%d frames)\n", host.options.output.c_str(), frames);
    } else {
        host.writeFailed = true;
        Say("vxhost: %s\n", host.options.output + " " + error);
    }
    // Runs after all three outcomes, so frames of an abandoned or unwritten task cannot leak into
    // the next one.
    ResetTaskRecorder(&host.recorder);
}

// The single entry for everything the plug-in asks. The four codes in the switch are answered
// here; the rest go to the recorder with their arguments unchanged.
intptr_t ServePlugin(TaskRecord *task, uint32_t code, int64_t a, void *b) {
    switch (code) {
    case OpenAnimation: return ServeOpenAnimation(static_cast<OpenRequest *>(b));
    case ShowHelp: return ServeShowHelp(static_cast<const char *>(b));
    case PickColour: return ServePickColour(static_cast<ColourRequest *>(b));
    // Here b points to two consecutive 32-bit integers, width first and then height.
    case FileDialogSize:
        if (!b) return 0;
        static_cast<int32_t *>(b)[0] = host.options.fileDialogWidth;
        static_cast<int32_t *>(b)[1] = host.options.fileDialogHeight;
        return 1;
    default: break;
    }
    const intptr_t result = TaskRecorderCallback(task, code, a, b);
    // The recorder handles EndTask first, so FinishTask sees its final state. A zero result from
    // the recorder means no output is attempted.
    if (code == EndTask && result) FinishTask();
    return result;
}

void ShowStatus(void *, const char *text) {
    if (!host.options.quiet) Say("vxhost: %s\n", text);
}

// One line per stage, when its last step (they count from 0) arrives.
void ShowProgress(void *, int64_t step, int64_t total) {
    // With a total of 40 the line appears at step 39. The test on total keeps a stage without
    // steps quiet.
    if (!host.options.quiet && total > 0 && step + 1 == total)
        std::fprintf(stderr, "vxhost: %lld of %lld done\n", (long long)total, (long long)total);
}

// ---- automation: a thread timer runs inside the plug-in's modal loop --------------------

struct WindowSearch {
    HWND found;
};

// Returning FALSE ends the enumeration at the first match. The window must be visible, so one that
// is still being set up is not taken. A caption too long for the buffer is cut and cannot match.
BOOL CALLBACK FindMainWindow(HWND window, LPARAM context) {
    char caption[64] = {};
    GetWindowTextA(window, caption, sizeof caption);
    if (IsWindowVisible(window) && std::strcmp(caption, kMainWindowCaption) == 0) {
        reinterpret_cast<WindowSearch *>(context)->found = window;
        return FALSE;
    }
    return TRUE;
}

// Sends what a real click would: id and BN_CLICKED in wParam, the button's handle in lParam. It is
// posted, not sent, so the timer procedure returns before the plug-in acts on it; the action may
// open a modal loop of its own.
void PressButton(HWND window, uint32_t id) {
    PostMessageA(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(window, (int)id));
}

// Runs on the plug-in's thread whenever its message loop dispatches the timer. A tick does at most
// one thing: give up, wait, press one button, or announce that the window is ready.
void CALLBACK AutomationTick(HWND, UINT, UINT_PTR, DWORD) {
    const VxhostOptions &o = host.options;
    // Tested before the window is looked for, so the limit also holds while it is missing or
    // blocked by a modal box. Zero means no limit; 30 means 30000 ms. The unsigned subtraction
    // stays right when the tick counter wraps.
    if (o.exitAfterSeconds && GetTickCount() - host.startTicks > o.exitAfterSeconds * 1000u) {
        std::fprintf(stderr, "vxhost: gave up after %u seconds\n", o.exitAfterSeconds);
        std::fflush(stderr);
        // Run is still inside doBuild at this point and cannot return, so the process is ended
        // from here.
        ExitProcess(ExitGaveUp);
    }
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
    if (host.nextPress < host.steps.size()) {
        const uint32_t id = host.steps[host.nextPress];
        HWND button = GetDlgItem(window, (int)id);
        if (!button || !IsWindowEnabled(button)) {
            // The first 99 such ticks just wait and the hundredth gives up, about ten seconds in
            // all at 100 ms a tick.
            if (++host.disabledTicks < EnabledWaitTicks) return;
            std::fprintf(stderr, "vxhost: control %u of the main window is %s; cancelling\n", id,
                         button ? "disabled" : "missing");
            host.automationFailed = true;
            // Skips the remaining presses, since they may depend on the one that failed.
            // Cancelling lets doBuild return, and Run then turns automationFailed into the exit
            // code.
            host.nextPress = host.steps.size();
            host.saidReady = true;
            PressButton(window, IDCANCEL);
            return;
        }
        host.disabledTicks = 0;
        // Advanced before the press is posted, so the next tick looks at the following step and
        // cannot repeat this one.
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
    // The test for an empty result also guards the next line, which reads the character at strlen
    // - 1.
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder)) || !folder[0]) return;
    const std::string path = std::string(folder) + (folder[std::strlen(folder) - 1] == '\\' ? "" : "\\") + "Orvelle";
    // A folder that already exists counts as success. Any other failure is only reported, and the
    // run goes on.
    if (!CreateDirectoryA(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        Say("vxhost: cannot make %s: the plug-in's settings will not be kept\n", path);
}

// Through void *: the entry points' real types are not FARPROC's.
void *EntryPoint(HMODULE module, const char *name) { return reinterpret_cast<void *>(GetProcAddress(module, name)); }

// The order matters: options and output kind are settled before the DLL is loaded, the recorder is
// bound before the callback is replaced, and the timer starts just before doBuild, which holds
// this thread until the plug-in's window closes.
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
    // Done before the library is loaded, so the folder is there by the time the plug-in's code
    // first runs.
    PrepareSettingsFolder();
    host.pluginFolder = FolderOf(ModulePath(nullptr));
    const std::string pluginPath = host.pluginFolder + kPluginFile;
    HMODULE plugin = LoadLibraryA(pluginPath.c_str());
    if (!plugin) {
        const DWORD why = GetLastError();
        // Windows reports this error when the DLL's own start-up routine returns failure, so it
        // gets a different message from a missing or unloadable file.
        if (why == ERROR_DLL_INIT_FAILED)
            Say("vxhost: %s refused to load into this host\n", pluginPath);
        else
            std::fprintf(stderr, "vxhost: cannot load %s (error %lu)\n", pluginPath.c_str(), (unsigned long)why);
        return ExitFailed;
    }
    auto getParams = reinterpret_cast<GetPluginParamsFn>(EntryPoint(plugin, "PLUGIN16GetPluginParams"));
    auto doBuild = reinterpret_cast<DoBuildFn>(EntryPoint(plugin, "PLUGIN16DoBuild"));
    if (!getParams || !doBuild) {
        Say("vxhost: %s lacks the plug-in entry points\n", pluginPath);
        FreeLibrary(plugin);
        return ExitFailed;
    }
    static char params[PluginParamsBufferSize];
    *reinterpret_cast<uint32_t *>(params) = sizeof params;
    if (getParams(params)) {
        // Both strings are closed by force before printing: the last byte ends the notice, and the
        // byte before the notice ends the name.
        params[sizeof params - 1] = 0;
        params[PluginNoticeOffset - 1] = 0;
        if (!o.quiet)
            std::fprintf(stderr, "vxhost: %s - %s\n", params + PluginNameOffset, params + PluginNoticeOffset);
    }

    const TaskSink sink{nullptr, ShowStatus, ShowProgress};
    InitTaskRecorder(&host.recorder, &sink);
    HostRecord record;
    // A negative option means that none was given; the flags then follow from the kind of the
    // output file.
    const uint8_t flags = o.hostFlags >= 0 ? (uint8_t)o.hostFlags : HostFlagsForOutput(AnimationFileKindOf(o.output));
    BindTaskRecorder(&host.recorder, &record, flags);
    // Set after BindTaskRecorder so that its filling of the record cannot replace it. ServePlugin
    // passes on to the recorder what it does not answer itself.
    record.HostCallback = ServePlugin;
    // The version sits above the low byte: 3 becomes 0x300.
    record.interfaceVersion = o.interfaceVersion << 8;
    record.ButtonLook = o.buttonLook;

    // Pressing Select first makes the plug-in ask for an animation, which ServeOpenAnimation
    // answers with the input file before the user's own presses follow.
    if (!o.input.empty()) host.steps.push_back(SelectButton);
    host.steps.insert(host.steps.end(), o.presses.begin(), o.presses.end());
    host.startTicks = GetTickCount();
    // With a null window the id passed in is ignored, so the returned one must be kept for
    // KillTimer.
    const UINT_PTR timer = SetTimer(nullptr, 0, AutomationTickMs, AutomationTick);
    const int32_t ran = doBuild(nullptr, &record);
    KillTimer(nullptr, timer);
    // Drops whatever an unfinished task left behind, since FinishTask runs only after an EndTask.
    ResetTaskRecorder(&host.recorder);
    FreeLibrary(plugin);

    if (!ran) {
        std::fprintf(stderr, "vxhost: the plug-in did not run\n");
        return ExitFailed;
    }
    if (host.writtenTasks == 0 && !o.quiet) Say("vxhost: nothing was built; %s not written\n", o.output);
    return host.writeFailed || host.automationFailed ? ExitFailed : ExitRan;
}

}  // namespace

int main(int argc, char **argv) { return Run(argc, argv); }
