// vxhost: a small real host of the plug-in. It loads VTXPLug1.dll from its own folder, hands
// it a HostRecord and serves every callback code: the build's codes through the task
// recorder shared with vortica, the rest with the system's dialogs and shell. This part reads
// the command line and, with --press or --exit-after, works the plug-in's window itself.
#include "apps/vxhost/vxhost_win32.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "apps/common/task_output.h"
#include "formats/image_files.h"

namespace vxhost {

const char kMainWindowCaption[] = "Vortica #1";
// How often the automation looks at the window, and how long a button may stay disabled.
enum { AutomationTickMs = 100, EnabledWaitTicks = 100 };

namespace {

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

}  // namespace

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
    if (host.handOutStep && host.nextPress == 0 && !host.handOutPending) ++host.nextPress;  // already opened
    if (host.handOutStep && host.nextPress == 0) {
        ++host.nextPress;
        PostMessageA(window, WM_COMMAND, MAKEWPARAM(ReopenSourceCommand, 0), 0);  // a command, not a button
        return;
    }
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

void GiveUpWhenTimeIsOut() {
    const uint32_t limit = host.options.exitAfterSeconds;
    if (!limit || GetTickCount() - host.startTicks <= limit * 1000u) return;
    std::fprintf(stderr, "vxhost: gave up after %u seconds\n", limit);
    std::fflush(stderr);
    ExitProcess(ExitGaveUp);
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

namespace {

// Automation: the plug-in's window at once, every build written to OUTPUT.
int RunAutomated() {
    const VxhostOptions &o = host.options;
    std::string error;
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
        host.handOutStep = true;
        host.steps.push_back(ReopenSourceCommand);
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
    return VxhostOpensWindow(o) ? RunMainWindow() : RunAutomated();
}

}  // namespace vxhost

int main(int argc, char **argv) { return vxhost::Run(argc, argv); }
