/* vxhost_win32.h - what the parts of vxhost share: the host's state, the state of its own
 * window, and the functions one part calls in another.
 *
 * vxhost_win32.cpp          the command line and the automation (--press, --exit-after)
 * vxhost_services_win32.cpp the callback codes served to the plug-in; loading and running it
 * vxhost_window_win32.cpp   the window: layout, painting, menus, its message loop
 * vxhost_commands_win32.cpp what the window does: open, run the plug-in, save the result
 * vxhost_settings_win32.cpp its settings file, beside the plug-in's
 * vxhost_playback_win32.cpp playing the source and the result side by side
 *
 * Everything runs on the one user-interface thread; `host` and `win` are its only state.
 */
#ifndef VORTICA_VXHOST_WIN32_H
#define VORTICA_VXHOST_WIN32_H

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdint.h>

#include <string>
#include <vector>

#include "apps/common/task_recorder.h"
#include "apps/vxhost/vxhost_options.h"
#include "apps/vxhost/vxhost_playback.h"
#include "apps/vxhost/vxhost_window.h"
#include "formats/image_files.h"
#include "host/host_interface.h"

namespace vxhost {

enum { ExitRan = 0, ExitFailed = 1, ExitUsage = 2, ExitGaveUp = 3 };
// The plug-in's command that opens its source again without asking (as after a run with a
// remembered file): the hand-out goes through it, so that the plug-in then puts the focus
// where a source lets it (Build), as on any later run. A press of Select... would leave it there.
enum { ReopenSourceCommand = 52 };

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
    bool handOutStep = false;  // the first step reopens the source only while the hand-out waits
    // vxhost's own window: results are kept for Save result as instead of written.
    HWND window = nullptr;
    TaskRecorder result;
    int32_t resultsThisRun = 0;
    int32_t sourceLoopCount = LoopForever;  // of the animation handed out last, for the output
    int32_t writtenTasks = 0;
    bool writeFailed = false;
    // Automation: the buttons to press (the reopen first when there is an input), the next
    // one, and how long it has waited to be enabled.
    std::vector<uint32_t> steps;
    size_t nextPress = 0;
    bool saidReady = false;
    int32_t disabledTicks = 0;
    bool windowSeen = false;
    bool automationFailed = false;
    DWORD startTicks = 0;
};

extern Host host;

struct Plugin {
    HMODULE module = nullptr;
    GetPluginParamsFn getParams = nullptr;
    DoBuildFn doBuild = nullptr;
    std::string name;  // "NAME - NOTICE" from its descriptor
};

// One animation as the window shows it: 24-bit (or 32-bit) pictures and their delays.
struct Clip {
    std::vector<HGLOBAL> pictures;  // owned
    Playback playback;
};

enum { PlayTimer = 1, PlayTickMs = 20, RecentKept = VxhostRecentCount };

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
    HWND strip = nullptr, stripStatus = nullptr, stripProgress = nullptr;  // beside the plug-in's window
    bool building = false;
    std::string buildStatus;    // while the plug-in runs, shown in the title too
    int buildPercent = -1;
    UINT dpi = 96;
    HFONT font = nullptr;       // owned
    bool resultSaved = true;    // or there is none: nothing to lose
    std::vector<std::string> forgotten;  // recent files found gone, not merged back in
};

extern Window win;

// Paths and the console.
std::string FolderOf(const std::string &path);
std::string FileNameOf(const std::string &path);
std::string ModulePath(HMODULE module);
std::string FullPath(const std::string &path);
void Say(const char *format, const std::string &text);

// The host's services.
intptr_t ServePlugin(TaskRecord *task, uint32_t code, int64_t a, void *b);
void ShowStatus(void *, const char *text);
void ShowProgress(void *, int64_t step, int64_t total);
bool LoadPlugin(Plugin *plugin, std::string *error);
int32_t RunPlugin(const Plugin &plugin, HWND parent, HostRecord *record);

// Automation.
void CALLBACK AutomationTick(HWND, UINT, UINT_PTR, DWORD);
void GiveUpWhenTimeIsOut();

// Settings.
void PrepareSettingsFolder();
std::string SettingsFolder();
bool ReadWindowRect(RECT *rect);
void ReadWindowSettings();
void WriteWindowSettings(HWND window);

// The window.
int RunMainWindow();
void RebuildFileMenu();
void RememberRecent(const std::string &path);
void ShowCounter(HWND counter, const Clip &clip);
void ShowPlayState();
void ShowWindowStatus(const std::string &text);
void ShowWindowProgress(int64_t step, int64_t total);
void HideBuildStrip();  // the plug-in's window is gone
void ShowTitle();
void PaneRects(HWND window, RECT *source, RECT *result);
void InvalidatePanes();

// What the window does.
void Complain(const std::string &text);
bool AskYesNo(const std::string &question);
std::string FramesText(size_t count);  // "1 frame", "3 frames"
bool MayDiscardResult();  // no result, or saved, or the user lets it go
void ClearResult();
bool OpenAnimationFile(const std::string &chosen);
void AskAndOpen();
void RunPluginFromWindow();
void SaveResult();

// Playback.
void FreeClip(Clip *clip);
void StartClip(Clip *clip);
void ShowNewResult();
void PlayTick();
void PlayOrPause();
void StepBoth();

}  // namespace vxhost

#endif /* VORTICA_VXHOST_WIN32_H */
