// vxhost as a plug-in sees it: the program runs beside a stand-in plug-in that reports every
// answer of the host, and what the host writes must be what `vortica apply` writes.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "apps/vortica/commands.h"
#include "apps/vxhost/vxhost_window.h"

namespace fs = std::filesystem;

namespace {

struct VxhostRun {
    DWORD exitCode = 0xFFFFFFFF;
    std::string report;
};

std::string ReadAll(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Starts the command line; under a loaded Wine a start can fail now and then, so a failure is
// tried twice more before it counts, and then named with the system's error.
bool StartProgram(std::string *line, STARTUPINFOA *startup, PROCESS_INFORMATION *process) {
    DWORD error = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (CreateProcessA(nullptr, &(*line)[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, startup, process))
            return true;
        error = GetLastError();
        Sleep(500);
    }
    ADD_FAILURE() << "cannot start (error " << error << ") " << *line;
    return false;
}

class VxhostProgram : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              (std::string("vxhost_test_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        ASSERT_EQ(Vortica({"sample", Path("in.gif"), "--size", "48x32", "--frames", "3"}), 0);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string Path(const std::string &name) const { return (dir / name).string(); }

    static int Vortica(std::vector<std::string> args) {
        args.insert(args.begin(), "vortica");
        std::vector<char *> argv;
        for (std::string &a : args) argv.push_back(&a[0]);
        return VorticaMain((int)argv.size(), argv.data());
    }

    // vxhost beside the stand-in plug-in, with a time limit of its own and of ours.
    VxhostRun Vxhost(const std::string &arguments) {
        const std::string report = Path("report.txt");
        fs::remove(report);
        SetEnvironmentVariableA("VXHOST_PROBE_REPORT", report.c_str());
        std::string line = "\"" VXHOST_PROBE_HOST "\" --quiet --exit-after 30 " + arguments;
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process = {};
        VxhostRun run;
        if (!StartProgram(&line, &startup, &process)) return run;
        if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
            TerminateProcess(process.hProcess, 99);
            ADD_FAILURE() << "vxhost did not end: " << line;
        }
        GetExitCodeProcess(process.hProcess, &run.exitCode);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        run.report = ReadAll(report);
        return run;
    }

    // The files output names hold what `vortica apply` writes there from in.gif (a PNG output
    // of several frames is one file per frame).
    void ExpectWhatVorticaWrites(const std::string &output) {
        fs::create_directories(dir / "native");
        ASSERT_EQ(Vortica({"apply", Path("in.gif"), (dir / "native" / output).string(), "--quiet"}), 0);
        size_t compared = 0;
        for (const auto &item : fs::directory_iterator(dir / "native")) {
            const fs::path mine = dir / item.path().filename();
            ASSERT_TRUE(fs::exists(mine)) << mine;
            EXPECT_EQ(ReadAll(mine), ReadAll(item.path())) << mine;
            ++compared;
        }
        EXPECT_GT(compared, 0u);
        fs::remove_all(dir / "native");
    }

    fs::path dir;
};

std::string FullPath(const std::string &path) {
    char full[MAX_PATH] = {};
    GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
    return full;
}

// The record the host fills and the answers to the codes outside a build.
TEST_F(VxhostProgram, ServesTheRecordAndEveryRequest) {
    const std::string in = Path("in.gif");
    const VxhostRun run = Vxhost("\"" + in + "\" \"" + Path("out.anm") +
                           "\" --button-look 2 --file-dialog-size 640x480 --press 1");
    EXPECT_EQ(run.exitCode, 0u) << run.report;
    const std::string expected = "host version=16 look=2 flags=3\n"
                                 "dialogsize result=1 640x480\n"
                                 "help result=0\n"
                                 "open in=\"\" valid=1 path=\"" + FullPath(in) + "\"\n"
                                 "open in=\"" + FullPath(in) + "\" valid=1 path=\"" + FullPath(in) + "\"\n"
                                 "build mode=0 result=1\n"
                                 "end\n";
    EXPECT_EQ(run.report, expected);
}

// Every build the plug-in hands over is written as vortica writes the same build.
TEST_F(VxhostProgram, WritesWhatVorticaWrites) {
    const struct {
        const char *output;
        const char *presses;
        const char *flags;
        const char *buildLine;
    } cases[] = {
        {"out.anm", "1", "flags=3", "build mode=0 result=1"},
        {"out.gif", "1", "flags=1", "build mode=0 result=1"},
        {"out.png", "24,2", "flags=3", "build mode=1 result=1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.output);
        const VxhostRun run = Vxhost("\"" + Path("in.gif") + "\" \"" + Path(c.output) + "\" --press " + c.presses);
        EXPECT_EQ(run.exitCode, 0u) << run.report;
        EXPECT_NE(run.report.find(c.flags), std::string::npos) << run.report;
        EXPECT_NE(run.report.find(c.buildLine), std::string::npos) << run.report;
        ExpectWhatVorticaWrites(c.output);
    }
}

// What ends a run without a build, and the exit code it gives.
TEST_F(VxhostProgram, FailuresEndTheRunWithTheirExitCode) {
    {
        std::ofstream damaged(Path("damaged.anm"), std::ios::binary);
        damaged << "oMNA not really an animation";
    }
    const struct {
        std::string arguments;
        DWORD exitCode;
        const char *inReport;
        const char *output;
    } cases[] = {
        // The host reads nothing from a damaged file: no source, Build stays disabled.
        {"\"" + Path("damaged.anm") + "\" \"" + Path("out.anm") + "\" --press 1", 1, "valid=0", "out.anm"},
        // A host below interface version 16 is refused by the plug-in.
        {"\"" + Path("in.gif") + "\" \"" + Path("out.anm") + "\" --interface-version 15", 1, "version=15", "out.anm"},
        // The output cannot be written: the build reaches the host, the run fails.
        {"\"" + Path("in.gif") + "\" \"" + Path("no/such/folder/out.anm") + "\" --press 1", 1, "result=1", ""},
        // Nothing pressed: the run gives up when its time is out.
        {"\"" + Path("in.gif") + "\" \"" + Path("out.anm") + "\" --exit-after 2", 3, "valid=1", "out.anm"},
        {"\"" + Path("in.gif") + "\" \"" + Path("out.anm") + "\" --host-flags 0 --press 2", 0, "flags=0", "out.anm"},
        {"\"" + Path("in.gif") + "\" out.bmp", 2, "", "out.bmp"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments);
        const VxhostRun run = Vxhost(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.report;
        EXPECT_NE(run.report.find(c.inReport), std::string::npos) << run.report;
        if (*c.output) {
            EXPECT_FALSE(fs::exists(Path(c.output)));
        }
    }
}

// The plug-in expects the host to have made its settings folder; one kept from earlier runs
// is set aside meanwhile.
TEST_F(VxhostProgram, MakesThePluginsSettingsFolder) {
    char appData[MAX_PATH] = {};
    ASSERT_TRUE(SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData)));
    const fs::path folder = fs::path(appData) / "Orvelle";
    const fs::path aside = fs::path(appData) / "Orvelle.kept-by-vxhost-test";
    const bool existed = fs::exists(folder);
    if (existed) fs::rename(folder, aside);
    const VxhostRun run = Vxhost("\"" + Path("in.gif") + "\" \"" + Path("out.anm") + "\" --press 2");
    EXPECT_EQ(run.exitCode, 0u) << run.report;
    EXPECT_TRUE(fs::is_directory(folder));
    fs::remove_all(folder);
    if (existed) fs::rename(aside, folder);
}

// ---- vxhost's own window, worked with the messages a user's clicks send ----------------

bool WaitFor(const std::function<bool()> &condition, DWORD milliseconds = 20000) {
    const DWORD start = GetTickCount();
    while (!condition()) {
        if (GetTickCount() - start > milliseconds) return false;
        Sleep(20);
    }
    return true;
}

struct WindowOfProcess {
    DWORD processId;
    const char *windowClass;
    const char *caption;
    HWND found;
};

BOOL CALLBACK FindWindowOfProcess(HWND window, LPARAM context) {
    auto *search = reinterpret_cast<WindowOfProcess *>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    char name[64] = {}, caption[64] = {};
    GetClassNameA(window, name, sizeof name);
    GetWindowTextA(window, caption, sizeof caption);
    if (owner == search->processId && IsWindowVisible(window) &&
        (!search->windowClass || std::string(name) == search->windowClass) &&
        (!search->caption || std::string(caption) == search->caption)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

std::string TextOf(HWND window) {
    char text[512] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

BOOL CALLBACK FindEditChild(HWND child, LPARAM found) {
    char name[32] = {};
    GetClassNameA(child, name, sizeof name);
    if (lstrcmpiA(name, "Edit") != 0) return TRUE;
    *reinterpret_cast<HWND *>(found) = child;
    return FALSE;
}

BOOL CALLBACK CollectTexts(HWND child, LPARAM texts) {
    reinterpret_cast<std::string *>(texts)->append(TextOf(child) + "\n");
    return TRUE;
}

// vxhost running with its window, beside the stand-in plug-in. Each test starts without
// vxhost's settings file; one kept from earlier runs is set aside meanwhile.
class VxhostWindow : public VxhostProgram {
protected:
    void SetUp() override {
        VxhostProgram::SetUp();
        char appData[MAX_PATH] = {};
        ASSERT_TRUE(SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData)));
        settingsFolder = fs::path(appData) / "Orvelle";
        fs::create_directories(settingsFolder);
        settings = settingsFolder / kVxhostSettingsFile;
        keptSettings = fs::exists(settings);
        if (keptSettings) fs::rename(settings, dir / "kept.ini");
    }
    void TearDown() override {
        if (process.hProcess) {
            TerminateProcess(process.hProcess, 99);
            WaitForSingleObject(process.hProcess, 5000);
            CloseHandle(process.hProcess);
            CloseHandle(process.hThread);
        }
        fs::remove(settings);
        if (keptSettings) fs::rename(dir / "kept.ini", settings);
        if (pluginSettingsAside) {
            fs::remove(settingsFolder / "vtxplug1.ini");
            if (fs::exists(dir / "kept-plugin.ini")) fs::rename(dir / "kept-plugin.ini", settingsFolder / "vtxplug1.ini");
        }
        VxhostProgram::TearDown();
    }

    // For a test of the real plug-in: it starts without its settings file, as on a first run.
    void SetPluginSettingsAside() {
        pluginSettingsAside = true;
        if (fs::exists(settingsFolder / "vtxplug1.ini")) fs::rename(settingsFolder / "vtxplug1.ini", dir / "kept-plugin.ini");
    }

    // Started with a command line in any script (the A calls take only this process's code page).
    bool StartWide(const std::wstring &line) {
        SetEnvironmentVariableA("VXHOST_PROBE_REPORT", Path("report.txt").c_str());
        std::wstring command = line;
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
            return false;
        window = Find(kVxhostWindowClass, nullptr);
        return window != nullptr;
    }

    // vxhost beside the stand-in, or the program named (beside the real plug-in).
    bool Start(const std::string &arguments, const char *program = VXHOST_PROBE_HOST) {
        SetEnvironmentVariableA("VXHOST_PROBE_REPORT", Path("report.txt").c_str());
        SetEnvironmentVariableA("VXHOST_PROBE_DROP", Path("drop.txt").c_str());
        std::string line = "\"" + std::string(program) + "\" --quiet " + arguments;
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        if (!StartProgram(&line, &startup, &process)) return false;
        window = Find(kVxhostWindowClass, nullptr);
        if (!window) ADD_FAILURE() << "no vxhost window: " << line;
        return window != nullptr;
    }

    HWND Find(const char *windowClass, const char *caption) {
        WindowOfProcess search{process.dwProcessId, windowClass, caption, nullptr};
        WaitFor([&] {
            EnumWindows(FindWindowOfProcess, (LPARAM)&search);
            return search.found != nullptr;
        });
        return search.found;
    }

    void Command(int id) { PostMessageA(window, WM_COMMAND, MAKEWPARAM(id, 0), 0); }
    void Click(int id) { PostMessageA(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)Control(id)); }
    HWND Control(int id) const { return GetDlgItem(window, id); }
    std::string Text(int id) const { return TextOf(Control(id)); }

    // Answers vxhost's file dialog of that caption with path.
    bool AnswerFileDialog(const char *caption, const std::string &path) {
        HWND dialog = Find(nullptr, caption);
        if (!dialog) return false;
        HWND name = GetDlgItem(dialog, 1148), edit = nullptr;
        if (name) EnumChildWindows(name, FindEditChild, (LPARAM)&edit);
        SendMessageA(edit ? edit : name ? name : GetDlgItem(dialog, 1152), WM_SETTEXT, 0, (LPARAM)path.c_str());
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)GetDlgItem(dialog, IDOK));
        return true;
    }

    // Exit from the menu (discarding a result not saved, when asked to); the exit code, once
    // the program has ended.
    DWORD Exit(bool discard = false) {
        Command(VxhostExit);
        if (discard) EXPECT_NE(AnswerQuestion(IDYES).find("not saved"), std::string::npos);
        DWORD code = 0xFFFFFFFF;
        if (WaitForSingleObject(process.hProcess, 20000) == WAIT_OBJECT_0) {
            GetExitCodeProcess(process.hProcess, &code);
            CloseHandle(process.hProcess);
            CloseHandle(process.hThread);
            process = {};
        }
        return code;
    }

    std::string Report() { return ReadAll(Path("report.txt")); }

    // The texts of vxhost's message box, once it is up; then its OK is pressed.
    std::string AnswerMessageBox() {
        HWND box = Find("#32770", "vxhost");
        if (!box) return "(no message box)";
        std::string texts;
        EnumChildWindows(box, CollectTexts, (LPARAM)&texts);
        PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        EXPECT_TRUE(WaitFor([&] { return !IsWindow(box); }));
        return texts;
    }

    // A chord of real key presses (SendInput) to target, vxhost's window unless named.
    void Keys(std::initializer_list<WORD> chord, HWND target = nullptr) {
        HWND to = target ? target : window;
        // The keys go where the input focus is: the window is brought to the front first.
        WaitFor([&] {
            SetForegroundWindow(to);
            return GetForegroundWindow() == to;
        }, 3000);
        if (GetForegroundWindow() != to) ADD_FAILURE() << "not in front: " << TextOf(to) << " but " << TextOf(GetForegroundWindow());
        std::vector<INPUT> presses;
        for (WORD key : chord) {
            INPUT press = {};
            press.type = INPUT_KEYBOARD;
            press.ki.wVk = key;
            press.ki.wScan = (WORD)MapVirtualKeyA(key, MAPVK_VK_TO_VSC);
            presses.push_back(press);
        }
        for (auto key = chord.end(); key != chord.begin();) {
            INPUT release = presses[(size_t)(--key - chord.begin())];
            release.ki.dwFlags = KEYEVENTF_KEYUP;
            presses.push_back(release);
        }
        SendInput((UINT)presses.size(), presses.data(), sizeof(INPUT));
        Sleep(200);
    }

    // The texts of vxhost's question box, once it is up; then button (IDYES, IDNO) is pressed.
    std::string AnswerQuestion(int button) {
        HWND box = Find("#32770", "vxhost");
        if (!box) return "(no question)";
        std::string texts;
        EnumChildWindows(box, CollectTexts, (LPARAM)&texts);
        PostMessageA(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), (LPARAM)GetDlgItem(box, button));
        EXPECT_TRUE(WaitFor([&] { return !IsWindow(box); }));
        return texts;
    }

    bool CancelFileDialog(const char *caption) {
        HWND dialog = Find(nullptr, caption);
        if (!dialog) return false;
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), (LPARAM)GetDlgItem(dialog, IDCANCEL));
        return WaitFor([&] { return !IsWindow(dialog); });
    }

    // Whether a window of that class or caption of this process is up after a while.
    bool Shows(const char *windowClass, const char *caption, DWORD milliseconds) {
        WindowOfProcess search{process.dwProcessId, windowClass, caption, nullptr};
        WaitFor([&] {
            EnumWindows(FindWindowOfProcess, (LPARAM)&search);
            return search.found != nullptr;
        }, milliseconds);
        return search.found != nullptr;
    }

    // A result built (Build of the stand-in) from the file the window opened.
    void BuildResult(int frames) {
        const std::string counter = " of " + std::to_string(frames);
        ASSERT_TRUE(WaitFor([&] { return Text(VxhostSourceCounter).find(counter) != std::string::npos; }));
        Keys({VK_F5});
        ASSERT_TRUE(WaitFor([&] { return Text(VxhostResultCounter).find(counter) != std::string::npos; })) << Report();
        ASSERT_TRUE(WaitFor([&] { return Text(VxhostStatusLine).rfind("The plug-in built", 0) == 0; }));
    }

    PROCESS_INFORMATION process = {};
    HWND window = nullptr;
    fs::path settingsFolder, settings;
    bool keptSettings = false, pluginSettingsAside = false;
};

// Run plug-in hands it the animation open in the window; the result plays beside the source
// and Save result as writes what vortica writes for the same build.
TEST_F(VxhostWindow, RunsThePluginOnTheOpenAnimationAndSavesItsResult) {
    const struct {
        const char *output;
        const char *hostFlags;
    } cases[] = {{"out.anm", "3"}, {"out.gif", "1"}, {"out.png", "3"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.output);
        const std::string in = Path("in.gif");
        ASSERT_TRUE(Start("\"" + in + "\" --window --press 1 --exit-after 90 --host-flags " + c.hostFlags));
        EXPECT_TRUE(WaitFor([&] { return TextOf(window) == "vxhost - in.gif"; })) << TextOf(window);
        EXPECT_TRUE(WaitFor([&] { return Text(VxhostSourceCounter).find(" of 3") != std::string::npos; }))
            << Text(VxhostSourceCounter);
        EXPECT_EQ(Text(VxhostResultCounter), "");

        Command(VxhostRunPlugin);
        ASSERT_TRUE(WaitFor([&] { return Text(VxhostResultCounter).find(" of 3") != std::string::npos; }))
            << Report();
        // The result arrives with the task's end, before the build returns to the plug-in.
        EXPECT_TRUE(WaitFor([&] { return Report().find("build mode=0 result=1") != std::string::npos; }))
            << Report();
        const std::string report = Report();
        EXPECT_NE(report.find("flags=" + std::string(c.hostFlags)), std::string::npos) << report;
        EXPECT_NE(report.find("open in=\"\" valid=1 path=\"" + FullPath(in) + "\""), std::string::npos) << report;
        EXPECT_NE(report.find("parent status=\"Probing the status line\" progress=500"), std::string::npos) << report;
        EXPECT_TRUE(WaitFor([&] { return Text(VxhostStatusLine) == "The plug-in built 3 frames"; }))
            << Text(VxhostStatusLine);

        Command(VxhostSaveResult);
        ASSERT_TRUE(AnswerFileDialog("Save result as", Path(c.output)));
        const std::string written = std::string(c.output) == "out.png" ? Path("out_000.png") : Path(c.output);
        EXPECT_TRUE(WaitFor([&] { return Text(VxhostStatusLine).rfind("Saved ", 0) == 0; })) << Text(VxhostStatusLine);
        EXPECT_EQ(Exit(), 0u);

        EXPECT_TRUE(fs::exists(written));
        ExpectWhatVorticaWrites(c.output);
    }
}

// F5 runs the plug-in; a Test build plays in vxhost's window while the plug-in's window stays
// open over it.
TEST_F(VxhostWindow, ATestResultPlaysWhileThePluginStaysOpen) {
    ASSERT_TRUE(Start("\"" + Path("in.gif") + "\" --window --press 24 --exit-after 90"));
    ASSERT_TRUE(WaitFor([&] { return TextOf(window) == "vxhost - in.gif"; }));
    PostMessageA(window, WM_KEYDOWN, VK_F5, 1);
    PostMessageA(window, WM_KEYUP, VK_F5, 0xC0000001);
    HWND plugin = Find(nullptr, "Vortica #1");
    ASSERT_TRUE(plugin);
    EXPECT_TRUE(WaitFor([&] { return Text(VxhostResultCounter).find(" of 3") != std::string::npos; })) << Report();
    EXPECT_TRUE(IsWindow(plugin));
    EXPECT_TRUE(WaitFor([&] { return Report().find("build mode=1 result=1") != std::string::npos; })) << Report();
    PostMessageA(plugin, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), (LPARAM)GetDlgItem(plugin, IDCANCEL));
    EXPECT_TRUE(WaitFor([&] { return Text(VxhostStatusLine) == "The plug-in built 3 frames"; }))
        << Text(VxhostStatusLine);
    EXPECT_EQ(Exit(true), 0u);
}

// Open animation from the menu; a file it cannot read is named in a message and the open
// animation stays; a recent file that is gone is said so and leaves the list.
TEST_F(VxhostWindow, OpensFromTheMenuAndKeepsTheAnimationOnRefusal) {
    {
        std::ofstream damaged(Path("damaged.anm"), std::ios::binary);
        damaged << "oMNA not really an animation";
    }
    ASSERT_EQ(Vortica({"sample", Path("gone.gif"), "--size", "20x20", "--frames", "2"}), 0);
    ASSERT_TRUE(Start(""));
    Sleep(300);  // a while with nothing to play first
    const struct {
        const char *file;
        const char *title;    // the window's caption afterwards
        const char *message;  // in the message box, or "" for none
    } cases[] = {
        {"in.gif", "vxhost - in.gif", ""},
        {"damaged.anm", "vxhost - in.gif", "damaged.anm"},
        {"gone.gif", "vxhost - gone.gif", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        Command(VxhostOpen);
        ASSERT_TRUE(AnswerFileDialog("Open animation", Path(c.file)));
        if (*c.message) {
            const std::string texts = AnswerMessageBox();
            EXPECT_NE(texts.find(c.message), std::string::npos) << texts;
            EXPECT_NE(texts.find("Cannot open"), std::string::npos) << texts;
        }
        EXPECT_TRUE(WaitFor([&] { return TextOf(window) == c.title; })) << TextOf(window);
        // What is open plays.
        const std::string shown = Text(VxhostSourceCounter);
        EXPECT_TRUE(WaitFor([&] { return Text(VxhostSourceCounter) != shown; }, 3000)) << shown;
        EXPECT_EQ(Text(VxhostPlayPause), "Pause");
    }
    // Recent: gone.gif (1), in.gif (2). The first is removed from under the window.
    fs::remove(Path("gone.gif"));
    Command(VxhostRecentFirst);
    const std::string texts = AnswerMessageBox();
    EXPECT_NE(texts.find("is no longer there"), std::string::npos) << texts;
    // in.gif is the first recent file now.
    Command(VxhostRecentFirst);
    EXPECT_TRUE(WaitFor([&] { return TextOf(window) == "vxhost - in.gif"; })) << TextOf(window);
    EXPECT_EQ(Exit(), 0u);
}

// The window keeps its place, the last folder and the recent files in a file of its own
// beside the plug-in's, and never touches the plug-in's.
TEST_F(VxhostWindow, KeepsItsOwnSettingsAndRecentFiles) {
    const fs::path pluginSettings = settingsFolder / "vtxplug1.ini";
    const bool pluginHad = fs::exists(pluginSettings);
    const std::string pluginBefore = pluginHad ? ReadAll(pluginSettings) : std::string();

    const std::string in = Path("in.gif");
    ASSERT_TRUE(Start("\"" + in + "\""));
    ASSERT_TRUE(WaitFor([&] { return Text(VxhostSourceCounter).find(" of 3") != std::string::npos; }));
    SetWindowPos(window, nullptr, 40, 50, 600, 400, SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_TRUE(WaitFor([&] {
        RECT r;
        GetWindowRect(window, &r);
        return r.left == 40 && r.top == 50;
    }));
    EXPECT_EQ(Exit(), 0u);

    const std::string text = ReadAll(settings);
    const std::string expected[] = {"LastFolder=" + FullPath(dir.string()) + "\\", "Recent1=" + FullPath(in),
                                    "WindowLeft=40", "WindowTop=50", "WindowWidth=600", "WindowHeight=400"};
    for (const std::string &line : expected) EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
    EXPECT_EQ(fs::exists(pluginSettings), pluginHad);
    if (pluginHad) {
        EXPECT_EQ(ReadAll(pluginSettings), pluginBefore);
    }

    // The next start comes up where the window was and offers the file again.
    ASSERT_TRUE(Start(""));
    RECT place;
    GetWindowRect(window, &place);
    EXPECT_EQ(place.left, 40);
    EXPECT_EQ(place.top, 50);
    EXPECT_EQ(place.right - place.left, 600);
    EXPECT_EQ(TextOf(window), "vxhost");
    EXPECT_EQ(Text(VxhostSourceCounter), "");
    Command(VxhostRecentFirst);
    EXPECT_TRUE(WaitFor([&] { return TextOf(window) == "vxhost - in.gif"; })) << TextOf(window);

    // A file dropped on the window opens in it (the stand-in drops it as it closes).
    ASSERT_EQ(Vortica({"sample", Path("dropped.gif"), "--size", "40x30", "--frames", "5"}), 0);
    std::ofstream(Path("drop.txt"), std::ios::binary) << Path("dropped.gif");
    Command(VxhostRunPlugin);
    HWND plugin = Find(nullptr, "Vortica #1");
    ASSERT_TRUE(plugin);
    PostMessageA(plugin, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), (LPARAM)GetDlgItem(plugin, IDCANCEL));
    EXPECT_TRUE(WaitFor([&] { return TextOf(window) == "vxhost - dropped.gif"; })) << TextOf(window);
    EXPECT_TRUE(WaitFor([&] { return Text(VxhostSourceCounter).find(" of 5") != std::string::npos; }));
    fs::remove(Path("drop.txt"));
    Command(VxhostRecentFirst + 1);
    EXPECT_TRUE(WaitFor([&] { return TextOf(window) == "vxhost - in.gif"; })) << TextOf(window);

    // Pause holds the frame; Step shows the next one; Play goes on.
    Click(VxhostPlayPause);
    ASSERT_TRUE(WaitFor([&] { return Text(VxhostPlayPause) == "Play"; })) << Text(VxhostPlayPause);
    const std::string paused = Text(VxhostSourceCounter);
    ASSERT_EQ(paused.rfind("Frame ", 0), 0u) << paused;
    const int frame = std::atoi(paused.c_str() + 6);
    Click(VxhostStep);
    const std::string next = "Frame " + std::to_string(frame % 3 + 1) + " of 3";
    EXPECT_TRUE(WaitFor([&] { return Text(VxhostSourceCounter) == next; })) << Text(VxhostSourceCounter);
    Sleep(300);  // longer than a frame's delay: a paused window stays on its frame
    EXPECT_EQ(Text(VxhostSourceCounter), next);
    Click(VxhostPlayPause);
    EXPECT_TRUE(WaitFor([&] { return Text(VxhostPlayPause) == "Pause"; }));
    EXPECT_TRUE(WaitFor([&] { return Text(VxhostSourceCounter) != next; }));
    EXPECT_EQ(Exit(), 0u);
}

// Saving PNG frames over numbered files of the name asks first; No leaves them all as they
// were and brings the dialog back.
TEST_F(VxhostWindow, SavingPngFramesAsksBeforeReplacingNumberedFiles) {
    for (int i = 0; i < 5; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "ripple_%03d.png", i);
        std::ofstream(Path(name), std::ios::binary) << "another tool's frame " << i;
    }
    ASSERT_TRUE(Start("\"" + Path("in.gif") + "\" --window --press 1 --exit-after 120"));
    BuildResult(3);
    Keys({VK_CONTROL, 'S'});
    ASSERT_TRUE(AnswerFileDialog("Save result as", Path("ripple.png")));
    const std::string question = AnswerQuestion(IDNO);
    EXPECT_NE(question.find("ripple_000.png ... already exist. Replace them?"), std::string::npos) << question;
    ASSERT_TRUE(CancelFileDialog("Save result as"));
    for (int i = 0; i < 5; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "ripple_%03d.png", i);
        EXPECT_EQ(ReadAll(Path(name)), "another tool's frame " + std::to_string(i)) << name;
    }
    // Yes writes the frames and names them.
    Keys({VK_CONTROL, 'S'});
    ASSERT_TRUE(AnswerFileDialog("Save result as", Path("ripple.png")));
    AnswerQuestion(IDYES);
    EXPECT_TRUE(WaitFor([&] { return Text(VxhostStatusLine) == "Saved ripple_000.png ... ripple_002.png (3 frames)"; }))
        << Text(VxhostStatusLine);
    EXPECT_EQ(ReadAll(Path("ripple_000.png")).substr(1, 3), "PNG");
    EXPECT_EQ(Exit(), 0u);
}

// A save of fewer frames removes the numbered files an earlier save of ours left, after asking,
// and never those of another program: it does not even ask about them.
TEST_F(VxhostWindow, ASaveOfFewerFramesRemovesOnlyFramesOfOurs) {
    ASSERT_EQ(Vortica({"sample", Path("one.gif"), "--size", "20x20", "--frames", "1"}), 0);
    const auto frameName = [](const char *name, int i) {
        char file[64];
        std::snprintf(file, sizeof file, "%s_%03d.png", name, i);
        return std::string(file);
    };
    for (int i = 0; i < 32; ++i)
        std::ofstream(Path(frameName("ripple", i)), std::ios::binary) << "another tool's frame " << i;
    ASSERT_TRUE(Start("\"" + Path("in.gif") + "\" --window --press 1 --exit-after 120"));
    // Three frames of ours first, then one over them and over the other program's.
    BuildResult(3);
    Keys({VK_CONTROL, 'S'});
    ASSERT_TRUE(AnswerFileDialog("Save result as", Path("ours.png")));
    ASSERT_TRUE(WaitFor([&] { return Text(VxhostStatusLine).rfind("Saved ours_000.png", 0) == 0; }))
        << Text(VxhostStatusLine);
    Keys({VK_CONTROL, 'O'});  // the result is saved: nothing to ask
    ASSERT_TRUE(AnswerFileDialog("Open animation", Path("one.gif")));
    BuildResult(1);
    const struct {
        const char *name;
        bool asked;       // whether replacing is asked about
        bool framesStay;  // the numbered files afterwards
        int frames;
    } saves[] = {{"ripple", false, true, 32}, {"ours", true, false, 3}};
    for (const auto &save : saves) {
        SCOPED_TRACE(save.name);
        Keys({VK_CONTROL, 'S'});
        ASSERT_TRUE(AnswerFileDialog("Save result as", Path(std::string(save.name) + ".png")));
        const bool asked = Shows("#32770", "vxhost", 1500);
        EXPECT_EQ(asked, save.asked);
        if (asked) EXPECT_NE(AnswerQuestion(IDYES).find(frameName(save.name, 0)), std::string::npos);
        EXPECT_TRUE(WaitFor([&] { return Text(VxhostStatusLine) == "Saved " + std::string(save.name) + ".png (1 frame)"; }))
            << Text(VxhostStatusLine);
        EXPECT_EQ(ReadAll(Path(std::string(save.name) + ".png")).substr(1, 3), "PNG");
        for (int i = 0; i < save.frames; ++i) {
            const std::string file = Path(frameName(save.name, i));
            EXPECT_EQ(fs::exists(file), save.framesStay) << file;
            if (save.framesStay) EXPECT_EQ(ReadAll(file), "another tool's frame " + std::to_string(i)) << file;
        }
    }
    EXPECT_EQ(Exit(), 0u);
}

// A result not saved is not lost without a question: every way of leaving it asks, and No
// keeps the window, the result and the animation.
TEST_F(VxhostWindow, AsksBeforeDiscardingAResultNotSaved) {
    const struct {
        const char *way;
        std::function<void()> act;
    } ways[] = {
        {"Alt+F4", [this] { Keys({VK_MENU, VK_F4}); }},
        {"File > Exit", [this] { Keys({VK_MENU, 'F'}); Keys({'X'}); }},
        {"close box", [this] { PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0); }},
        {"Run plug-in again", [this] { Keys({VK_F5}); }},
        {"Open another", [this] { Keys({VK_CONTROL, 'O'}); }},
    };
    ASSERT_TRUE(Start("\"" + Path("in.gif") + "\" --window --press 1 --exit-after 120"));
    BuildResult(3);
    for (const auto &way : ways) {
        SCOPED_TRACE(way.way);
        way.act();
        const std::string question = AnswerQuestion(IDNO);
        EXPECT_NE(question.find("The result is not saved. Discard it?"), std::string::npos) << question;
        EXPECT_FALSE(Shows(nullptr, "Vortica #1", 500));
        EXPECT_FALSE(Shows(nullptr, "Open animation", 100));
        EXPECT_TRUE(IsWindow(window));
        EXPECT_NE(Text(VxhostResultCounter).find(" of 3"), std::string::npos);
    }
    Keys({VK_MENU, VK_F4});
    AnswerQuestion(IDYES);
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 20000), WAIT_OBJECT_0);
}

// Another animation opened clears the result built from the one before, and Save result as
// has nothing to save then; a true-colour result is offered only the kinds that hold it.
TEST_F(VxhostWindow, AResultBelongsToItsSourceAndIsOfferedWhatHoldsIt) {
    ASSERT_EQ(Vortica({"sample", Path("one.gif"), "--size", "20x20", "--frames", "1"}), 0);
    const struct {
        const char *hostFlags;
        LRESULT kinds;  // of file: PNG frames and .anm, and .gif for a palette result
    } cases[] = {{"3", 2}, {"1", 3}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.hostFlags);
        ASSERT_TRUE(Start("\"" + Path("in.gif") + "\" --window --press 1 --exit-after 120 --host-flags " + c.hostFlags));
        BuildResult(3);
        Keys({VK_CONTROL, 'S'});
        HWND dialog = Find(nullptr, "Save result as");
        ASSERT_TRUE(dialog);
        // The dialog's list of file types (its texts are not read across processes).
        EXPECT_EQ(SendMessageA(GetDlgItem(dialog, 1136), CB_GETCOUNT, 0, 0), c.kinds);
        ASSERT_TRUE(CancelFileDialog("Save result as"));

        Keys({VK_CONTROL, 'O'});
        AnswerQuestion(IDYES);
        ASSERT_TRUE(AnswerFileDialog("Open animation", Path("one.gif")));
        EXPECT_TRUE(WaitFor([&] { return Text(VxhostStatusLine) == "Opened one.gif (1 frame)"; }))
            << Text(VxhostStatusLine);
        EXPECT_EQ(Text(VxhostResultCounter), "");
        Keys({VK_CONTROL, 'S'});
        EXPECT_FALSE(Shows(nullptr, "Save result as", 1000));
        Keys({VK_F5});
        ASSERT_TRUE(WaitFor([&] { return Text(VxhostStatusLine) == "The plug-in built 1 frame"; }))
            << Text(VxhostStatusLine);
        EXPECT_EQ(Exit(true), 0u);
    }
}

// While the plug-in runs, the title shows its status and progress: the plug-in's window may
// cover the status line.
TEST_F(VxhostWindow, TheTitleShowsProgressWhileThePluginRuns) {
    ASSERT_TRUE(Start("\"" + Path("in.gif") + "\" --window --press 2 --exit-after 60"));
    ASSERT_TRUE(WaitFor([&] { return Text(VxhostSourceCounter).find(" of 3") != std::string::npos; }));
    Keys({VK_F5});
    ASSERT_TRUE(WaitFor([&] { return Report().find("\nend") != std::string::npos; })) << Report();
    EXPECT_NE(Report().find("parent title=\"vxhost - in.gif - Probing the status line (50%)\""), std::string::npos)
        << Report();
    EXPECT_TRUE(WaitFor([&] { return TextOf(window) == "vxhost - in.gif"; })) << TextOf(window);
    EXPECT_EQ(Exit(), 0u);
}

// The real plug-in's window, run from vxhost's with an animation open, has the focus on Build
// on its first run (no settings file of its own yet) as on the next: a first Space builds and
// opens no file dialog.
TEST_F(VxhostWindow, TheRealPluginStartsWithTheFocusOnBuild) {
    const fs::path pluginSettings = settingsFolder / "vtxplug1.ini";
    SetPluginSettingsAside();
    for (const char *run : {"first run", "next run"}) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(Start("\"" + Path("in.gif") + "\" --window --exit-after 120", VXHOST_REAL_HOST));
        ASSERT_TRUE(WaitFor([&] { return Text(VxhostSourceCounter).find(" of 3") != std::string::npos; }));
        Keys({VK_F5});
        HWND plugin = Find(nullptr, "Vortica #1");
        ASSERT_TRUE(plugin);
        ASSERT_TRUE(WaitFor([&] { return IsWindowEnabled(GetDlgItem(plugin, IDOK)) != FALSE; }));
        GUITHREADINFO focus = {};
        focus.cbSize = sizeof focus;
        EXPECT_TRUE(WaitFor([&] {
            return GetGUIThreadInfo(GetWindowThreadProcessId(plugin, nullptr), &focus) &&
                   focus.hwndFocus == GetDlgItem(plugin, IDOK);
        }, 3000)) << "focus on control " << GetDlgCtrlID(focus.hwndFocus);
        Keys({VK_SPACE}, plugin);
        const bool asked = Shows(nullptr, "Open an animation", 1500);
        EXPECT_FALSE(asked);
        if (asked) CancelFileDialog("Open an animation");
        if (IsWindow(plugin)) PostMessageA(plugin, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), (LPARAM)GetDlgItem(plugin, IDCANCEL));
        EXPECT_TRUE(WaitFor([&] { return Text(VxhostStatusLine) == "The plug-in built 3 frames"; }))
            << Text(VxhostStatusLine);
        EXPECT_EQ(Exit(!asked), 0u);
        EXPECT_TRUE(fs::exists(pluginSettings));
    }
}

// The plug-in's window covers vxhost's: while it builds, its status shows where nothing covers it.
TEST_F(VxhostWindow, TheStatusStaysInSightWhileThePluginBuilds) {
    ASSERT_TRUE(Start("\"" + Path("in.gif") + "\" --window --press 24,2 --exit-after 60"));
    ASSERT_TRUE(WaitFor([&] { return Text(VxhostSourceCounter).find(" of 3") != std::string::npos; }));
    Keys({VK_F5});
    ASSERT_TRUE(WaitFor([&] { return Report().find("\nend") != std::string::npos; })) << Report();
    EXPECT_NE(Report().find("status in sight=1"), std::string::npos) << Report();
    EXPECT_EQ(Exit(true), 0u);
}

// The pixels of the screen in rect (screen coordinates), as 0x00RRGGBB, row by row.
std::vector<uint32_t> ScreenPixels(const RECT &rect) {
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void *bits = nullptr;
    HDC screen = GetDC(nullptr), memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    std::vector<uint32_t> pixels;
    if (bitmap) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
        GdiFlush();
        pixels.assign(static_cast<uint32_t *>(bits), static_cast<uint32_t *>(bits) + (size_t)width * height);
        SelectObject(memory, old);
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pixels;
}

// The window's controls are grey, black and white: a strongly coloured pixel is a picture's.
bool Coloured(uint32_t pixel) {
    const int r = (int)(pixel >> 16 & 255), g = (int)(pixel >> 8 & 255), b = (int)(pixel & 255);
    return std::max({r, g, b}) - std::min({r, g, b}) > 80;
}

// A window made smaller repaints what its panes no longer cover: no piece of the pictures
// stays in the rows below them.
TEST_F(VxhostWindow, ShrinkingLeavesNoPiecesOfThePictures) {
    ASSERT_TRUE(Start("\"" + Path("in.gif") + "\""));
    ASSERT_TRUE(WaitFor([&] { return Text(VxhostSourceCounter).find(" of 3") != std::string::npos; }));
    Click(VxhostPlayPause);  // a still picture: what is seen is what was painted last
    ASSERT_TRUE(WaitFor([&] { return Text(VxhostPlayPause) == "Play"; }));
    SetForegroundWindow(window);
    SetWindowPos(window, nullptr, 0, 0, 900, 900, SWP_NOZORDER);
    Sleep(700);
    SetWindowPos(window, nullptr, 0, 0, 900, 440, SWP_NOZORDER | SWP_NOMOVE);
    Sleep(700);
    // From the top of the counters (the panes end just above) to the bottom of the client area,
    // the progress bar left out.
    RECT counter, client, bar;
    GetWindowRect(Control(VxhostSourceCounter), &counter);
    GetWindowRect(Control(VxhostProgressBar), &bar);
    GetClientRect(window, &client);
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT *>(&client), 2);
    const RECT rows = {client.left, counter.top, client.right, client.bottom};
    const std::vector<uint32_t> pixels = ScreenPixels(rows);
    ASSERT_FALSE(pixels.empty());
    size_t stale = 0;
    const int width = rows.right - rows.left;
    for (size_t i = 0; i < pixels.size(); ++i) {
        const POINT at = {rows.left + (LONG)(i % (size_t)width), rows.top + (LONG)(i / (size_t)width)};
        if (!PtInRect(&bar, at) && Coloured(pixels[i])) ++stale;
    }
    EXPECT_EQ(stale, 0u) << "of " << pixels.size() << " pixels below the panes";
    EXPECT_EQ(Exit(), 0u);
}

// Run plug-in needs an animation open; without the plug-in, F5 says why.
TEST_F(VxhostWindow, RunPluginSaysWhyItCannotRun) {
    ASSERT_TRUE(Start(""));
    Keys({VK_F5});
    EXPECT_TRUE(WaitFor([&] { return Text(VxhostStatusLine).rfind("Open an animation first", 0) == 0; }))
        << Text(VxhostStatusLine);
    EXPECT_FALSE(Shows(nullptr, "Vortica #1", 500));
    EXPECT_EQ(Exit(), 0u);

    const fs::path alone = dir / "alone";
    fs::create_directories(alone);
    fs::copy_file(VXHOST_PROBE_HOST, alone / "vxhost.exe");
    std::string line = "\"" + (alone / "vxhost.exe").string() + "\" --quiet \"" + Path("in.gif") + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    ASSERT_TRUE(StartProgram(&line, &startup, &process));
    window = Find(kVxhostWindowClass, nullptr);
    ASSERT_TRUE(window);
    ASSERT_TRUE(WaitFor([&] { return Text(VxhostSourceCounter).find(" of 3") != std::string::npos; }));
    Keys({VK_F5});
    const std::string message = AnswerMessageBox();
    EXPECT_NE(message.find("VTXPLug1.dll was not found beside vxhost.exe"), std::string::npos) << message;
    EXPECT_EQ(Exit(), 0u);
}

// A second window opens a step away from the first, and closing either keeps the other's
// recent files.
TEST_F(VxhostWindow, TwoWindowsKeepEachOthersRecentFiles) {
    ASSERT_EQ(Vortica({"sample", Path("other.gif"), "--size", "20x20", "--frames", "2"}), 0);
    ASSERT_TRUE(Start("\"" + Path("in.gif") + "\""));
    ASSERT_TRUE(WaitFor([&] { return Text(VxhostSourceCounter).find(" of 3") != std::string::npos; }));
    const std::string full = FullPath(Path("in.gif"));
    const PROCESS_INFORMATION first = process;
    HWND firstWindow = window;
    process = {};
    ASSERT_TRUE(Start("\"" + Path("other.gif") + "\""));
    ASSERT_TRUE(WaitFor([&] { return Text(VxhostSourceCounter).find(" of 2") != std::string::npos; }));
    RECT a, b;
    GetWindowRect(firstWindow, &a);
    GetWindowRect(window, &b);
    EXPECT_GT(b.left, a.left);
    EXPECT_GT(b.top, a.top);
    EXPECT_EQ(Exit(), 0u);
    process = first;
    window = firstWindow;
    EXPECT_EQ(Exit(), 0u);
    const std::string text = ReadAll(settings);
    EXPECT_NE(text.find("Recent1=" + full), std::string::npos) << text;
    EXPECT_NE(text.find("Recent2=" + FullPath(Path("other.gif"))), std::string::npos) << text;
}

std::wstring Wide(const std::string &utf8) {
    std::wstring wide(utf8.size() + 1, L'\0');
    wide.resize((size_t)MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &wide[0], (int)wide.size()) - 1);
    return wide;
}

std::string Utf8(const std::wstring &wide) {
    std::string utf8(wide.size() * 4 + 1, '\0');
    utf8.resize((size_t)WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &utf8[0], (int)utf8.size(), nullptr, nullptr) - 1);
    return utf8;
}

std::string WideTextOf(HWND window) {
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return Utf8(text);
}

// Every name the shell shows opens and is written: from the command line, in a folder of
// such a name, through the dialogs; and vortica.exe reads and writes them too.
TEST_F(VxhostWindow, OpensAndWritesFileNamesInAnyScript) {
    const std::wstring folder = Wide(dir.string()) + L"\\\u2713 \u0442\u0435\u0441\u0442";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const std::wstring source = folder + L"\\\u52d5\u756b.gif";
    ASSERT_TRUE(CopyFileW(Wide(Path("in.gif")).c_str(), source.c_str(), TRUE));
    std::wstring line = Wide("\"" VXHOST_PROBE_HOST "\" --quiet --window --press 1 --exit-after 120 \"") + source + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    ASSERT_TRUE(CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
    window = Find(kVxhostWindowClass, nullptr);
    ASSERT_TRUE(window);
    EXPECT_TRUE(WaitFor([&] { return WideTextOf(window) == "vxhost - \xe5\x8b\x95\xe7\x95\xab.gif"; }))
        << WideTextOf(window);
    BuildResult(3);
    Keys({VK_CONTROL, 'S'});
    HWND dialog = Find(nullptr, "Save result as");
    ASSERT_TRUE(dialog);
    HWND name = GetDlgItem(dialog, 1148), edit = nullptr;
    if (name) EnumChildWindows(name, FindEditChild, (LPARAM)&edit);
    const std::wstring saved = folder + L"\\\u0440\u0435\u0437\u0443\u043b\u044c\u0442\u0430\u0442.anm";
    SendMessageW(edit ? edit : name, WM_SETTEXT, 0, (LPARAM)saved.c_str());
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)GetDlgItem(dialog, IDOK));
    EXPECT_TRUE(WaitFor([&] { return Text(VxhostStatusLine).rfind("Saved ", 0) == 0; })) << WideTextOf(Control(VxhostStatusLine));
    EXPECT_NE(GetFileAttributesW(saved.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(Exit(), 0u);

    const fs::path vortica = fs::path(VXHOST_PROBE_HOST).parent_path().parent_path() / "bin" / "vortica.exe";
    std::wstring apply = L"\"" + vortica.wstring() + L"\" apply --quiet \"" + source + L"\" \"" + folder + L"\\\u8f38\u51fa.gif\"";
    PROCESS_INFORMATION run = {};
    ASSERT_TRUE(CreateProcessW(nullptr, &apply[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &run));
    ASSERT_EQ(WaitForSingleObject(run.hProcess, 60000), WAIT_OBJECT_0);
    DWORD code = 99;
    GetExitCodeProcess(run.hProcess, &code);
    CloseHandle(run.hProcess);
    CloseHandle(run.hThread);
    EXPECT_EQ(code, 0u);
    EXPECT_NE(GetFileAttributesW((folder + L"\\\u8f38\u51fa.gif").c_str()), INVALID_FILE_ATTRIBUTES);
}

// A name is drawn as the shell shows it, in vxhost's pane title and in the real plug-in's path
// field: a Cyrillic "o" looks like a Latin one, so both names must give the same pixels.
TEST_F(VxhostWindow, NamesInAnyScriptAreDrawnAsTheyAre) {
    SetPluginSettingsAside();
    std::vector<uint32_t> shown[2][2];  // [name][pane title, path field]
    const std::wstring names[2] = {L"\u043e\u043e\u043e\u043e.gif", L"oooo.gif"};
    for (int n = 0; n < 2; ++n) {
        SCOPED_TRACE(n);
        const std::wstring file = Wide(dir.string()) + L"\\" + names[n];
        ASSERT_TRUE(CopyFileW(Wide(Path("in.gif")).c_str(), file.c_str(), FALSE));
        ASSERT_TRUE(StartWide(Wide("\"" VXHOST_REAL_HOST "\" --quiet --window --exit-after 120 \"") + file + L"\""));
        ASSERT_TRUE(WaitFor([&] { return Text(VxhostSourceCounter).find(" of 3") != std::string::npos; }));
        SetForegroundWindow(window);
        Sleep(300);
        // The source pane's title: as wide as its counter, above the pane.
        RECT counter, client;
        GetWindowRect(Control(VxhostSourceCounter), &counter);
        GetClientRect(window, &client);
        MapWindowPoints(window, nullptr, reinterpret_cast<POINT *>(&client), 2);
        shown[n][0] = ScreenPixels(RECT{counter.left, client.top + 8, counter.right, client.top + 28});
        Keys({VK_F5});
        HWND plugin = Find(nullptr, "Vortica #1");
        ASSERT_TRUE(plugin);
        ASSERT_TRUE(WaitFor([&] { return IsWindowEnabled(GetDlgItem(plugin, IDOK)) != FALSE; }));
        Sleep(300);
        RECT field;
        GetWindowRect(GetDlgItem(plugin, 41), &field);
        shown[n][1] = ScreenPixels(field);
        PostMessageA(plugin, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), (LPARAM)GetDlgItem(plugin, IDCANCEL));
        EXPECT_TRUE(WaitFor([&] { return !IsWindow(plugin); }));
        EXPECT_EQ(Exit(), 0u);
    }
    for (int part = 0; part < 2; ++part) {
        SCOPED_TRACE(part == 0 ? "pane title" : "path field");
        EXPECT_FALSE(shown[0][part].empty());
        EXPECT_TRUE(shown[0][part] == shown[1][part]);
    }
}

// At 150 % the window lays itself out in scaled units: the status line is as tall as its
// text, not cut.
TEST_F(VxhostWindow, LaysOutAtTheScreensScale) {
    const struct {
        DWORD dpi;
        LONG statusHeight;  // at least
    } scales[] = {{96, 18}, {144, 27}};
    HKEY desktop = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, KEY_ALL_ACCESS, &desktop), ERROR_SUCCESS);
    for (const auto &scale : scales) {
        SCOPED_TRACE(scale.dpi);
        RegSetValueExA(desktop, "LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&scale.dpi), sizeof scale.dpi);
        ASSERT_TRUE(Start("\"" + Path("in.gif") + "\""));
        ASSERT_TRUE(WaitFor([&] { return Text(VxhostSourceCounter).find(" of 3") != std::string::npos; }));
        RECT status;
        GetWindowRect(Control(VxhostStatusLine), &status);
        EXPECT_GE(status.bottom - status.top, scale.statusHeight);
        EXPECT_EQ(Exit(), 0u);
    }
    RegDeleteValueA(desktop, "LogPixels");
    RegCloseKey(desktop);
}

// The load gate admits a host by these two values of its version information.
TEST(VxhostVersionInformation, NamesTheMakerAndInterface16) {
    const DWORD size = GetFileVersionInfoSizeA(VXHOST_PROBE_HOST, nullptr);
    ASSERT_GT(size, 0u);
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoA(VXHOST_PROBE_HOST, 0, size, info.data()));
    const struct {
        const char *key;
        const char *expected;
    } values[] = {
        {"\\StringFileInfo\\040904E4\\CompanyName", "Orvelle"},
        {"\\StringFileInfo\\040904E4\\FileVersion", "16."},
    };
    for (const auto &v : values) {
        char *text = nullptr;
        UINT length = 0;
        ASSERT_TRUE(VerQueryValueA(info.data(), v.key, reinterpret_cast<void **>(&text), &length)) << v.key;
        const std::string value(text);
        if (std::string(v.expected).back() == '.')
            EXPECT_EQ(value.compare(0, 3, v.expected), 0) << value;
        else
            EXPECT_EQ(value, v.expected);
    }
}

}  // namespace
