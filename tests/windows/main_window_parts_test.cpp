// The main window's documents through the real controls and file dialogs, and the painting of
// its preview and colour swatch, checked on captured pixels. The window code runs in this
// program; the resources come from the DLL.
#include "tests/windows/plugin_parts_support.h"

#include <commctrl.h>
#include <shlobj.h>

#include <fstream>
#include <sstream>

#include "apps/common/sample_animation.h"
#include "plugin/document_dialogs_win32.h"
#include "effects/document.h"
#include "image/dib.h"
#include "settings/settings.h"
#include "settings/settings_file.h"

namespace {

const char kHeading[] = ";This is a document created by Vortica #1 Plugin by Orvelle - do not edit.\n;Start of document\n";

struct TestHost {
    HostRecord record;
    HGLOBAL animation;   // handed over by the next OpenAnimation
    COLORREF pick;       // the colour PickColour answers
    int32_t dialogWidth, dialogHeight;  // what FileDialogSize answers
};
TestHost Host;

intptr_t HostCallback(TaskRecord *, uint32_t code, int64_t, void *b) {
    switch (code) {
    case FileDialogSize: {
        int32_t *size = static_cast<int32_t *>(b);
        size[0] = Host.dialogWidth;
        size[1] = Host.dialogHeight;
        return 1;
    }
    case PickColour:
        static_cast<ColourRequest *>(b)->colour = Host.pick;
        return 1;
    case OpenAnimation: {
        HGLOBAL animation = Host.animation;
        Host.animation = nullptr;
        if (animation) snprintf(static_cast<OpenRequest *>(b)->path, 261, "C:\\animations\\sample.gif");
        return (intptr_t)animation;
    }
    case StatusText:
    case Progress: return 1;
    }
    return 0;
}

std::string TempPath(const char *name) {
    char folder[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, folder);
    return std::string(folder) + name;
}

void WriteText(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

HWND Main() {
    HWND window = FindDialog("Vortica #1");
    return window && SendDlgItemMessageA(window, 50, CB_GETCOUNT, 0, 0) == 20 ? window : nullptr;
}

std::string Text(HWND dialog, int id) {
    char text[1024] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

BOOL CALLBACK FindEdit(HWND child, LPARAM found) {
    char name[32] = {};
    GetClassNameA(child, name, sizeof name);
    if (lstrcmpiA(name, "Edit") != 0) return TRUE;
    *(HWND *)found = child;
    return FALSE;
}

// Answers the file dialog with that caption with the path, pressing its OK button.
ModalStep AnswerFileDialog(const char *caption, const std::string &path, bool *converted) {
    return [caption, path, converted] {
        HWND dialog = FindDialog(caption);
        if (!dialog) return false;
        HWND name = GetDlgItem(dialog, 1148), edit = nullptr;
        if (name) EnumChildWindows(name, FindEdit, (LPARAM)&edit);
        SetWindowTextA(edit ? edit : name ? name : GetDlgItem(dialog, 1152), path.c_str());
        *converted = (GetWindowLongPtrA(GetDlgItem(dialog, IDOK), GWL_STYLE) & BS_TYPEMASK) == BS_OWNERDRAW &&
                     (GetWindowLongPtrA(GetDlgItem(dialog, IDCANCEL), GWL_STYLE) & BS_TYPEMASK) == BS_OWNERDRAW;
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)GetDlgItem(dialog, IDOK));
        return true;
    };
}

ModalStep Post(int command) {
    return [command] {
        HWND window = Main();
        if (!window || FindDialog("Message")) return false;
        PostMessageA(window, WM_COMMAND, command, 0);
        return true;
    };
}

ModalStep OnMain(std::function<void(HWND)> action) {
    return [action] {
        HWND window = Main();
        if (!window || FindDialog("Message") || FindDialog("Open") || FindDialog("Save As")) return false;
        action(window);
        return true;
    };
}

ModalStep AnswerMessage(std::string *text) {
    return [text] {
        HWND box = FindDialog("Message");
        if (!box) return false;
        *text = Text(box, 101);
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        return true;
    };
}

ModalStep CloseMain() {
    return OnMain([](HWND window) { PostMessageA(window, WM_COMMAND, IDCANCEL, 0); });
}

void ForgetSettings() {
    char folder[MAX_PATH] = {};
    SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder);
    DeleteFileA((std::string(folder) + "\\Orvelle\\vtxplug1.ini").c_str());
}

class MainWindowParts : public PartsTest {
protected:
    void SetUp() override {
        PartsTest::SetUp();
        ForgetSettings();
        Host = {};
        Host.record.recordSize = sizeof(HostRecord);
        Host.record.interfaceVersion = 16 << 8;
        Host.record.ButtonLook = 1;
        Host.record.HostCallback = HostCallback;
        Host.record.HostFlags = HostAllowsSupercompression | HostAllowsTrueColour;
        SampleWindowKeyLine = 0;
    }
    void TearDown() override {
        if (Host.animation) GlobalFree(Host.animation);
        PartsTest::TearDown();
    }
    bool Run(const std::vector<ModalStep> &steps) {
        return RunModal([] { DialogBoxParamA(PluginModule, MAKEINTRESOURCEA(MainWindowTemplate), nullptr, MainWindowProc,
                                             (LPARAM)&Host.record); },
                        steps);
    }
};

// The rows and columns of the preview's inner rectangle that show something else than the face.
struct Extent {
    int left = -1, top = -1, right = -1, bottom = -1;
};
Extent ImageExtent(const Pixels &pixels, const RECT &inner) {
    Extent extent;
    for (int y = inner.top; y < inner.bottom; ++y)
        for (int x = inner.left; x < inner.right; ++x) {
            if (pixels.at(x, y) == TestFace) continue;
            if (extent.left < 0 || x < extent.left) extent.left = x;
            if (extent.top < 0) extent.top = y;
            if (x > extent.right) extent.right = x;
            extent.bottom = y;
        }
    return extent;
}

}  // namespace

TEST_F(MainWindowParts, DocumentLinesReachTheRealControls) {
    struct Case {
        const char *name;
        const char *body;
        std::function<void(HWND)> check;
        const char *message;  // shown instead of loading, or null
    };
    const Case cases[] = {
        {"lower-case tag, several = and spaces", "scroll100= = 7\n",
         [](HWND w) { EXPECT_EQ(GetScrollPos(GetDlgItem(w, 100), SB_CTL), 7); }, nullptr},
        {"effect list line shows the effect's pane", "CMBBOX50=7\r\n",
         [](HWND w) {
             EXPECT_EQ(SendDlgItemMessageA(w, 50, CB_GETCURSEL, 0, 0), 7);
             EXPECT_TRUE(IsWindowVisible(GetDlgItem(w, 106))) << "Lens Flare's first bar";
             EXPECT_FALSE(IsWindowVisible(GetDlgItem(w, 100))) << "Emboss's pane is hidden";
         },
         nullptr},
        {"Swirl's angle shows its display offset", "SCROLL193=1485\nSCROLL999=4\n",
         [](HWND w) { EXPECT_EQ(Text(w, 194), "45"); }, nullptr},
        {"a number beyond the bar shows where the bar stops", "SCROLL106=9999\n",
         [](HWND w) {
             EXPECT_EQ(GetScrollPos(GetDlgItem(w, 106), SB_CTL), 99);
             EXPECT_EQ(Text(w, 107), "99");
         },
         nullptr},
        {"boxes set by a document keep their interlocks", "CHKBOX14=0\nCHKBOX53=0\nCHKBOX10=1\n",
         [](HWND w) {
             EXPECT_TRUE(IsWindowEnabled(GetDlgItem(w, 13))) << "no custom palette: the list to choose from";
             EXPECT_FALSE(IsWindowEnabled(GetDlgItem(w, 54))) << "no local background: no swatch";
             EXPECT_NE(IsDlgButtonChecked(w, 10), BST_CHECKED) << "the host offers no true colour";
             EXPECT_FALSE(IsWindowEnabled(GetDlgItem(w, 10)));
         },
         nullptr},
        {"damaged first line", nullptr, [](HWND) {}, "This file has been damaged."},
    };
    // The host offers no true colour.
    Host.record.HostFlags = HostAllowsSupercompression;
    for (const Case &c : cases) {
        ForgetSettings();  // the last run's CurrentFileName would come back from the file
        const std::string before = TempPath("parts before.vx1");
        snprintf(CurrentFileName, sizeof CurrentFileName, "%s", before.c_str());
        const std::string path = TempPath("parts case.vx1");
        WriteText(path, c.body ? std::string(kHeading) + c.body + ";End of document\n"
                               : std::string(";A document by Orvelle\n;Start of document\nCMBBOX50=3\n"));
        std::string message;
        bool converted = false;
        std::vector<ModalStep> steps = {Post(37), AnswerFileDialog("Open", path, &converted)};
        if (c.message) steps.push_back(AnswerMessage(&message));
        steps.push_back(OnMain(c.check));
        steps.push_back(CloseMain());
        EXPECT_TRUE(Run(steps)) << c.name;
        EXPECT_TRUE(converted) << c.name << ": the file dialog's OK and Cancel in the host's look";
        EXPECT_EQ(message, c.message ? c.message : "") << c.name;
        EXPECT_STREQ(CurrentFileName, c.message ? before.c_str() : path.c_str())
            << c.name << ": a file that could not be read does not become the current document";
    }
}

TEST_F(MainWindowParts, SaveAfterOpeningADamagedDocumentLeavesItAsItWas) {
    const std::string damaged = TempPath("parts damaged.vx1"), current = TempPath("parts current.vx1");
    const std::string damagedText = ";A document by Orvelle\n;Start of document\nCMBBOX50=3\n";
    WriteText(damaged, damagedText);
    DeleteFileA(current.c_str());
    snprintf(CurrentFileName, sizeof CurrentFileName, "%s", current.c_str());
    std::string message;
    bool converted = false;
    EXPECT_TRUE(Run({Post(37), AnswerFileDialog("Open", damaged, &converted), AnswerMessage(&message), Post(38),
                     CloseMain()}));
    EXPECT_EQ(message, "This file has been damaged.");
    EXPECT_EQ(ReadText(damaged), damagedText) << "the damaged file is the user's, untouched";
    EXPECT_NE(ReadText(current).find(";End of document"), std::string::npos) << "Save wrote the current document";
    DeleteFileA(current.c_str());
}

TEST_F(MainWindowParts, SaveAsksForANameOnlyForUntitledDocuments) {
    const std::string untitled = TempPath("UNTITLED.VX1"), chosen = TempPath("parts saved.vx1"),
                      direct = TempPath("parts direct.vx1");
    DeleteFileA(chosen.c_str());
    DeleteFileA(untitled.c_str());
    snprintf(CurrentFileName, sizeof CurrentFileName, "%s", untitled.c_str());
    Host.pick = RGB(0x56, 0x34, 0x12);
    bool converted = false;
    EXPECT_TRUE(Run({Post(38), AnswerFileDialog("Save As", chosen, &converted),
                     OnMain([&](HWND w) {
                         EXPECT_STREQ(CurrentFileName, chosen.c_str());
                         // Box 53 enables the swatch; the swatch asks the host for a colour.
                         if (IsDlgButtonChecked(w, 53) != BST_CHECKED) SendDlgItemMessageA(w, 53, BM_CLICK, 0, 0);
                         SendDlgItemMessageA(w, 54, BM_CLICK, 0, 0);
                         snprintf(CurrentFileName, sizeof CurrentFileName, "%s", direct.c_str());
                     }),
                     Post(38), CloseMain()}));
    EXPECT_TRUE(converted);
    EXPECT_EQ(GetFileAttributesA(untitled.c_str()), INVALID_FILE_ATTRIBUTES) << "never written under the untitled name";
    const std::string saved = ReadText(chosen), written = ReadText(direct);
    EXPECT_EQ(saved.rfind(";This is a document created by Vortica #1 Plugin by Orvelle - do not edit.\r\n;Start of document\r\n", 0), 0u);
    EXPECT_NE(saved.find("\r\n;End of document\r\n"), std::string::npos);
    EXPECT_NE(written.find("\r\nCLRBTN54=1193046\r\n"), std::string::npos) << written;
    EXPECT_NE(written.find("\r\nCHKBOX53=1\r\n"), std::string::npos);
    EXPECT_TRUE(IsUntitledDocument("C:\\a\\Untitled.Vx1"));
    EXPECT_FALSE(IsUntitledDocument("C:\\untitled.vx1\\other.vx1"));
}

TEST_F(MainWindowParts, PreviewScalesLargeFramesAndCentresSmallOnes) {
    const struct {
        int width, height;        // of the source animation
        int left, top, right, bottom;  // where the image lands in a 300 x 270 inner rectangle
    } cases[] = {
        {400, 300, 0, 22, 299, 246},   // 75 %: 300 x 225, centred vertically
        {100, 80, 100, 95, 199, 174},  // unscaled, centred
    };
    for (const auto &c : cases) {
        Host.animation = CreateSampleAnimation(c.width, c.height, 1);
        ASSERT_NE(Host.animation, nullptr);
        Extent extent, keyLine;
        COLORREF lineColour = 0;
        EXPECT_TRUE(Run({Post(51), OnMain([&](HWND w) {
                             HWND preview = GetDlgItem(w, 25);
                             SetWindowPos(preview, nullptr, 0, 0, 308, 278, SWP_NOMOVE | SWP_NOZORDER);
                             const RECT inner = {4, 4, 304, 274};
                             InvalidateRect(preview, nullptr, TRUE);
                             UpdateWindow(preview);
                             extent = ImageExtent(Capture(preview), inner);
                             SampleWindowKeyLine = 1;
                             InvalidateRect(preview, nullptr, TRUE);
                             UpdateWindow(preview);
                             const Pixels lined = Capture(preview);
                             keyLine = ImageExtent(lined, inner);
                             lineColour = lined.at(4 + (c.left + c.right) / 2, 4 + c.top - 1);
                             SampleWindowKeyLine = 0;
                         }),
                         CloseMain()}));
        EXPECT_EQ(extent.left, 4 + c.left) << c.width;
        EXPECT_EQ(extent.top, 4 + c.top) << c.width;
        EXPECT_EQ(extent.right, 4 + c.right) << c.width;
        EXPECT_EQ(extent.bottom, 4 + c.bottom) << c.width;
        EXPECT_EQ(keyLine.top, 4 + c.top - 1) << c.width << ": the key line one pixel outside";
        EXPECT_EQ(lineColour, RGB(192, 192, 192)) << c.width;
    }
}

TEST_F(MainWindowParts, SwatchShowsTheFaceWhileDisabled) {
    LocalBackgroundColor = RGB(10, 200, 30);
    LocalBackgroundUse = 0;
    COLORREF disabled = 0, enabled = 0;
    auto centre = [](HWND w) {
        const Pixels pixels = Capture(GetDlgItem(w, 54));
        return pixels.at(pixels.width / 2 - 6, pixels.height / 2 - 4);
    };
    EXPECT_TRUE(Run({OnMain([&](HWND w) {
                         EXPECT_FALSE(IsWindowEnabled(GetDlgItem(w, 54)));
                         disabled = centre(w);
                         SendDlgItemMessageA(w, 53, BM_CLICK, 0, 0);
                         UpdateWindow(GetDlgItem(w, 54));
                         enabled = centre(w);
                     }),
                     CloseMain()}));
    EXPECT_EQ(disabled, TestFace);
    EXPECT_EQ(enabled, RGB(10, 200, 30));
}

namespace {

std::string ProgramFolder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    const std::string file = path;
    return file.substr(0, file.find_last_of("\\/") + 1);
}

// Runs the Windows vortica beside this program; its exit code, or -1.
int RunVortica(const std::string &arguments) {
    std::string command = "\"" + ProgramFolder() + "vortica.exe\" " + arguments;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) return -1;
    WaitForSingleObject(process.hProcess, 60000);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return (int)code;
}

std::string Quoted(const std::string &path) { return "\"" + path + "\""; }

}  // namespace

TEST_F(MainWindowParts, DocumentsPassBetweenTheWindowAndTheCommandLine) {
    const std::string fromEngine = TempPath("parts engine.vx1"), fromWindow = TempPath("parts window.vx1");
    DeleteFileA(fromWindow.c_str());
    // What the command-line host writes: Swirl at 2000 with dither, from the variables.
    const char *lines[] = {"MainEffect = 17", "Style015Angle = 2000", "MainDither = 1", "LocalBackgroundUse = 0"};
    for (const char *line : lines) ApplySettingLine(line);
    ASSERT_EQ(WriteDocument(fromEngine.c_str()), DocumentDone);
    const char *others[] = {"MainEffect = 14", "Style015Angle = 1485", "MainDither = 0"};
    for (const char *line : others) ApplySettingLine(line);
    bool openConverted = false, saveConverted = false;
    EXPECT_TRUE(Run({Post(37), AnswerFileDialog("Open", fromEngine, &openConverted), OnMain([](HWND w) {
                         EXPECT_EQ(SendDlgItemMessageA(w, 50, CB_GETCURSEL, 0, 0), 17);
                         EXPECT_TRUE(IsWindowVisible(GetDlgItem(w, 193))) << "Swirl's pane";
                         EXPECT_EQ(GetScrollPos(GetDlgItem(w, 193), SB_CTL), 2000);
                         EXPECT_EQ(Text(w, 194), "560");
                         EXPECT_EQ(IsDlgButtonChecked(w, 15), BST_CHECKED);
                     }),
                     Post(39), AnswerFileDialog("Save As", fromWindow, &saveConverted), CloseMain()}));
    // The plug-in's document gives the command line the same build as its own.
    const std::string sample = TempPath("parts sample.anm"), empty = TempPath("parts empty.ini");
    WriteText(empty, "");
    ASSERT_EQ(RunVortica("sample " + Quoted(sample)), 0);
    const std::string common = " --quiet --settings " + Quoted(empty) + " --document ";
    const std::string engineBuild = TempPath("parts engine.anm"), windowBuild = TempPath("parts window.anm"),
                      defaultBuild = TempPath("parts default.anm");
    ASSERT_EQ(RunVortica("apply " + Quoted(sample) + " " + Quoted(engineBuild) + common + Quoted(fromEngine)), 0);
    ASSERT_EQ(RunVortica("apply " + Quoted(sample) + " " + Quoted(windowBuild) + common + Quoted(fromWindow)), 0);
    ASSERT_EQ(RunVortica("apply " + Quoted(sample) + " " + Quoted(defaultBuild) + " --quiet --settings " + Quoted(empty)), 0);
    const std::string built = ReadText(windowBuild);
    EXPECT_FALSE(built.empty());
    EXPECT_TRUE(built == ReadText(engineBuild)) << "the same bytes from either document";
    EXPECT_FALSE(built == ReadText(defaultBuild)) << "the document made a difference";
}

TEST_F(MainWindowParts, FileDialogsTakeTheSavedSizeCentredAndKeepTheirOwn) {
    const struct {
        int width, height;   // the saved size before the dialog opens
        bool takesIt;        // both at least 128: the dialog gets it
    } cases[] = {{700, 500, true}, {520, 100, false}, {0, 0, false}};
    for (const auto &c : cases) {
        // The main window takes the saved size from the host when it opens.
        Host.dialogWidth = c.width;
        Host.dialogHeight = c.height;
        RECT shown = {};
        DWORD seen = 0;
        EXPECT_TRUE(Run({Post(37),
                         [&] {
                             HWND dialog = FindDialog("Open");
                             if (!dialog) return false;
                             // The hook places the dialog after it opens: give it a few ticks.
                             if (!seen) seen = GetTickCount();
                             if (GetTickCount() - seen < 300) return false;
                             GetWindowRect(dialog, &shown);
                             PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
                             return true;
                         },
                         CloseMain()}));
        const int width = shown.right - shown.left, height = shown.bottom - shown.top;
        if (c.takesIt) {
            EXPECT_EQ(width, c.width);
            EXPECT_EQ(height, c.height);
        }
        EXPECT_EQ(shown.left, (GetSystemMetrics(SM_CXSCREEN) - width) / 2) << c.width << "x" << c.height;
        EXPECT_EQ(shown.top, (GetSystemMetrics(SM_CYSCREEN) - height) / 2) << c.width << "x" << c.height;
        EXPECT_EQ(FileDialogWidth, width) << "the size it closed with is kept";
        EXPECT_EQ(FileDialogHeight, height);
    }
}

TEST_F(MainWindowParts, HostsLookReachesTheWindowAndItsMessageBoxes) {
    const uint32_t looks[] = {0, 2, 5};
    for (uint32_t look : looks) {
        Host.record.ButtonLook = look;
        ButtonLook = 1;  // the window takes the host's look before converting
        bool mainConverted = false, mainPlain = false, boxConverted = false;
        std::string message;
        EXPECT_TRUE(Run({OnMain([&](HWND w) {
                             const int buttons[] = {1, 2, 9, 18, 24, 36, 51};
                             int owner = 0;
                             for (int id : buttons)
                                 owner += (GetWindowLongPtrA(GetDlgItem(w, id), GWL_STYLE) & BS_TYPEMASK) == BS_OWNERDRAW;
                             mainConverted = owner == 7;
                             mainPlain = owner == 0;
                             // Opening a document that is not there brings a message box.
                             snprintf(CurrentFileName, sizeof CurrentFileName, "%s", "C:\\no such folder\\doc.vx1");
                             PostMessageA(w, WM_COMMAND, 38, 0);
                         }),
                         [&] {
                             HWND box = FindDialog("Message");
                             if (!box) return false;
                             boxConverted = (GetWindowLongPtrA(GetDlgItem(box, IDOK), GWL_STYLE) & BS_TYPEMASK) == BS_OWNERDRAW;
                             message = Text(box, 101);
                             PostMessageA(box, WM_COMMAND, IDOK, 0);
                             return true;
                         },
                         CloseMain()}))
            << "look " << look;
        EXPECT_EQ(ButtonLook, look);
        EXPECT_EQ(mainConverted, look != 0) << "look " << look;
        EXPECT_EQ(mainPlain, look == 0) << "look " << look;
        EXPECT_EQ(boxConverted, look != 0) << "look " << look;
        EXPECT_EQ(message, "There has been an error creating the requested file.");
    }
}

TEST_F(PartsTest, DrawDibShowsEveryDepthInItsColours) {
    HWND window = CreateTestWindow("VorticaDrawDibTest", DefWindowProcA, 100, 60);
    ASSERT_NE(window, nullptr);
    RgbPalette palette = {};
    const RgbTriple colours[4] = {{200, 10, 10}, {10, 200, 10}, {10, 10, 200}, {250, 250, 0}};
    for (int i = 0; i < 256; ++i) palette[i] = colours[i % 4];
    const uint32_t depths[] = {1, 4, 8, 24};
    for (uint32_t bits : depths) {
        HGLOBAL image = CreatePackedDib(4, 2, bits <= 8 ? palette : nullptr, bits);
        ASSERT_NE(image, nullptr);
        void *dib = GlobalLock(image);
        const int count = bits == 1 ? 2 : 4;
        for (int x = 0; x < 4; ++x) {
            const RgbTriple &c = colours[x % count];
            SetDibPixel(dib, x, 0, bits <= 8 ? (uint32_t)(x % count) : RGB(c.red, c.green, c.blue));
        }
        GlobalUnlock(image);
        HDC dc = GetDC(window);
        DrawDib(dc, 10, 20, image);
        ReleaseDC(window, dc);
        const Pixels shown = Capture(window);
        for (int x = 0; x < 4; ++x) {
            const RgbTriple &c = colours[x % count];
            EXPECT_EQ(shown.at(10 + x, 20), RGB(c.red, c.green, c.blue)) << bits << " bits, x " << x;
        }
        EXPECT_EQ(shown.at(14, 20), TestFace) << "drawn at its own width only";
        GlobalFree(image);
    }
    DestroyWindow(window);
}

namespace {

int ReadStatesSeen = 0;

LRESULT CALLBACK CountReadStates(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    if (message == PM_READSTATE) ++ReadStatesSeen;
    return DefSubclassProc(control, message, wParam, lParam);
}

std::string LongDocumentBody() {
    std::string body;
    for (int i = 0; i < 99999; i++) body += "SCROLL106=20\nCHKBOX15=0\n";
    return body + "SCROLL106=30\nCHKBOX106=1\nCHKBOX15=1\n";  // the CHKBOX line is not the bar's
}

}  // namespace

TEST_F(MainWindowParts, DocumentsAreReadAsTheEngineReadsThem) {
    struct Case {
        const char *name;
        std::string body;
        std::function<void(HWND)> check;
        const char *message;  // shown after loading, or null
        int readStatesAt106;  // at most this many lines reach bar 106, or -1
    };
    const Case cases[] = {
        {"any number but 0 checks a box", "CHKBOX15=2\nCHKBOX20=-1\nCHKBOX19=0\nCHKBOX160=7\n",
         [](HWND w) {
             EXPECT_EQ(IsDlgButtonChecked(w, 15), BST_CHECKED);
             EXPECT_EQ(IsDlgButtonChecked(w, 20), BST_CHECKED);
             EXPECT_EQ(IsDlgButtonChecked(w, 19), BST_UNCHECKED);
             EXPECT_EQ(IsDlgButtonChecked(w, 160), BST_CHECKED) << "Ripple's Dissipate";
             EXPECT_EQ(MainDither, 1u);
             EXPECT_EQ(AddDescriptiveCommentBlock, 1u);
         },
         nullptr, -1},
        {"an effect beyond the list gives the default effect", "CMBBOX50=25\n",
         [](HWND w) {
             EXPECT_EQ(SendDlgItemMessageA(w, 50, CB_GETCURSEL, 0, 0), 14);
             EXPECT_EQ(MainEffect, 14u);
         },
         "This document names no effect of this plugin: the default effect, Raster, is selected.", -1},
        {"an effect below the list gives the default effect", "CMBBOX50=7\nCMBBOX50=-1\n",
         [](HWND w) {
             EXPECT_EQ(SendDlgItemMessageA(w, 50, CB_GETCURSEL, 0, 0), 14);
             EXPECT_EQ(MainEffect, 14u);
             EXPECT_TRUE(IsWindowVisible(GetDlgItem(w, 175))) << "Raster's pane";
         },
         "This document names no effect of this plugin: the default effect, Raster, is selected.", -1},
        {"200,000 lines: the last of each control's own lines", LongDocumentBody(),
         [](HWND w) {
             EXPECT_EQ(GetScrollPos(GetDlgItem(w, 106), SB_CTL), 30);
             EXPECT_EQ(Text(w, 107), "30");
             EXPECT_EQ(IsDlgButtonChecked(w, 15), BST_CHECKED);
         },
         nullptr, 1},
    };
    for (const Case &c : cases) {
        ForgetSettings();
        const std::string path = TempPath("parts engine alike.vx1");
        WriteText(path, std::string(kHeading) + c.body + ";End of document\n");
        std::string message;
        bool converted = false;
        ReadStatesSeen = 0;
        std::vector<ModalStep> steps = {
            OnMain([](HWND w) { SetWindowSubclass(GetDlgItem(w, 106), CountReadStates, 1, 0); }), Post(37),
            AnswerFileDialog("Open", path, &converted)};
        if (c.message) steps.push_back(AnswerMessage(&message));
        steps.push_back(OnMain(c.check));
        steps.push_back(OnMain([](HWND w) { RemoveWindowSubclass(GetDlgItem(w, 106), CountReadStates, 1); }));
        steps.push_back(CloseMain());
        EXPECT_TRUE(Run(steps)) << c.name;
        EXPECT_EQ(message, c.message ? c.message : "") << c.name;
        if (c.readStatesAt106 >= 0) {
            EXPECT_LE(ReadStatesSeen, c.readStatesAt106) << c.name << ": every line sent, each one a repaint";
        }
        DeleteFileA(path.c_str());
    }
}

TEST_F(MainWindowParts, TheHostIsForgottenWhenTheWindowEnds) {
    const HostRecord *during = nullptr;
    EXPECT_TRUE(Run({OnMain([&](HWND) { during = MainHost; }), CloseMain()}));
    EXPECT_EQ(during, &Host.record);
    EXPECT_EQ(MainHost, nullptr) << "a later message would reach a host record that is gone";
}

TEST_F(PartsTest, MessageBoxKeepsTheFocusWhereItPutsIt) {
    // This program's own "MessageBox" template has No first in the tab order.
    const HINSTANCE dll = PluginModule;
    PluginModule = GetModuleHandleA(nullptr);
    int focused = 0;
    const bool done = RunModal([] { ShowMessage(nullptr, "Replace it?"); }, {[&] {
                                   HWND box = FindDialog("Message");
                                   if (!box) return false;
                                   focused = GetDlgCtrlID(GetFocus());
                                   PostMessageA(box, WM_COMMAND, IDNO, 0);
                                   return true;
                               }});
    PluginModule = dll;
    EXPECT_TRUE(done);
    EXPECT_EQ(focused, IDYES);
}
