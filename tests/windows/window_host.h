/* window_host.h - a test host that loads the real plug-in and drives its window.
 *
 * PluginLibrary loads VTXPLug1.dll from beside the test program (a fresh copy of its module
 * values each time) and finds its three entry points. A Script is a list of steps that a
 * thread timer runs one after another inside the plug-in's modal loops: a step returns true
 * when it is done, false to be asked again at the next tick. When the steps take too long the
 * script closes every window of the plug-in and counts as failed.
 *
 * The host side is apps/common's task recorder; SettingsFile is the file the plug-in reads
 * and writes in the roaming application-data folder of this prefix.
 */
#ifndef VORTICA_WINDOW_HOST_H
#define VORTICA_WINDOW_HOST_H

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/host_interface.h"

typedef BOOL(WINAPI *DllMainFn)(HINSTANCE, DWORD, LPVOID);
typedef int32_t (*GetPluginParamsFn)(uint8_t *);
typedef int32_t (*DoBuildFn)(HWND, const HostRecord *);

struct PluginLibrary {
    HMODULE module = nullptr;
    GetPluginParamsFn getPluginParams = nullptr;
    DoBuildFn doBuild = nullptr;
    PluginLibrary();
    ~PluginLibrary();
    bool loaded() const { return module && getPluginParams && doBuild; }
};

typedef std::function<bool()> Step;

struct ScriptResult {
    int32_t doBuildResult;
    bool completed;       /* every step ran before the time limit */
};

/* Runs the plug-in with host and the steps. */
ScriptResult RunScript(const PluginLibrary &library, const HostRecord &host, const std::vector<Step> &steps,
                       int timeLimitMs = 20000);

/* Window helpers. */
HWND FindMainWindow();                 /* the visible "Vortica #1" dialog, or null */
HWND FindMessageBox();                 /* the visible "Message" box, or null */
std::string ItemText(HWND dialog, int id);
bool ItemVisible(HWND dialog, int id);
bool ItemEnabled(HWND dialog, int id);
bool ItemChecked(HWND dialog, int id);

/* Steps. */
Step WaitForPanes();                                   /* the window open with its panes installed */
Step Wait(DWORD milliseconds);                         /* lets that much time pass */
Step Do(std::function<void(HWND)> action);             /* runs once on the main window */
Step Check(std::function<void(HWND)> check);           /* gtest expectations on the main window */
Step ChooseEffect(int index);                          /* as the user closing the list on it */
Step Click(int id);                                    /* presses a button of the main window */
Step Scroll(int barId, int code, int position = 0);    /* WM_HSCROLL from a pane scroll bar */
Step AnswerMessage(std::string *text);                 /* waits for a message box, keeps its text, presses Ok */
Step Close();                                          /* Cancel */
Step Focus(int id);                                    /* the dialog's focus to that control */
Step Key(WORD virtualKey);                             /* a real key press (down and up) through the
                                                          system's input queue, to the focused control */

/* The plug-in's settings file, and its setting lines. */
std::string SettingsFile();
void WriteSettingsText(const std::string &text);       /* "" removes the file */
std::string SettingValue(const std::string &key);      /* the value after "key = ", or "(none)" */

#endif /* VORTICA_WINDOW_HOST_H */
