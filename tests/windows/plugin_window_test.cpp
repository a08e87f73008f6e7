// The real plug-in in a host of ours: the load gate, the descriptor, and its main window
// driven as a user would, under Wine.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "formats/animation_writer.h"
#include "apps/common/sample_animation.h"
#include "apps/common/task_recorder.h"
#include "effects/effect_framework.h"
#include "effects/effect_table.h"
#include "fuzz/crafted_inputs.h"
#include "host/animation.h"
#include "image/resample.h"
#include "pipeline/run_build.h"
#include "plugin/plugin_win32.h"
#include "tests/support/test_support.h"
#include "tests/windows/plugin_parts_support.h"
#include "tests/windows/window_host.h"
#include "tests/windows/plugin_window_fixture.h"

namespace {

std::string ProgramFolder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder = path;
    return folder.substr(0, folder.find_last_of("\\/") + 1);
}

// Exit code of a program beside this one, or -1 when it cannot be started.
int RunBeside(const std::string &program, const std::string &argument) {
    std::string command = "\"" + ProgramFolder() + program + "\" \"" + argument + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return -1;
    WaitForSingleObject(process.hProcess, 30000);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return (int)code;
}

struct GateCase {
    const char *host;
    bool admitted;
};

class LoadGate : public ::testing::TestWithParam<GateCase> {};

TEST_P(LoadGate, AdmitsOnlyTheSupportedHost) {
    const GateCase &c = GetParam();
    EXPECT_EQ(RunBeside(c.host, ProgramFolder() + "VTXPLug1.dll"), c.admitted ? 0 : 1) << c.host;
}

INSTANTIATE_TEST_SUITE_P(Hosts, LoadGate,
                         ::testing::Values(GateCase{"vortica_gate_host_none.exe", true},
                                           GateCase{"vortica_gate_host_16_5_0_1.exe", true},
                                           GateCase{"vortica_gate_host_16.exe", true},
                                           GateCase{"vortica_gate_host_17_0.exe", false},
                                           GateCase{"vortica_gate_host_1_6.exe", false},
                                           GateCase{"vortica_gate_host_lower_case_company.exe", false},
                                           GateCase{"vortica_gate_host_no_company.exe", false}));

TEST(Exports, AreExactlyTheThreeEntryPoints) {
    PluginLibrary library;
    ASSERT_TRUE(library.loaded());
    EXPECT_NE(GetProcAddress(library.module, "DllMain"), nullptr);
    EXPECT_EQ(GetProcAddress(library.module, (LPCSTR)4), nullptr) << "a fourth export";
}

TEST(Descriptor, FillsARecordOf400Bytes) {
    PluginLibrary library;
    ASSERT_TRUE(library.loaded());
    uint8_t record[512];
    memset(record, 0xAB, sizeof record);
    const uint32_t size = 400;
    memcpy(record, &size, 4);
    EXPECT_EQ(library.getPluginParams(record), 1);
    uint32_t keptSize, tag;
    memcpy(&keptSize, record, 4);
    memcpy(&tag, record + 4, 4);
    EXPECT_EQ(keptSize, 400u);
    EXPECT_EQ(tag, 4096u);
    EXPECT_STREQ(reinterpret_cast<const char *>(record + 8), "Vortica #1");
    for (int i = 8 + 11; i < 269; i++) ASSERT_EQ(record[i], 0) << "byte " << i;
    const std::string notice = reinterpret_cast<const char *>(record + 269);
    EXPECT_NE(notice.find("Vortica #1"), std::string::npos);
    EXPECT_NE(notice.find("Orvelle"), std::string::npos);
    EXPECT_NE(notice.find("2026"), std::string::npos);
    for (size_t i = 269 + notice.size(); i < 400; i++) ASSERT_EQ(record[i], 0) << "byte " << i;
    for (size_t i = 400; i < sizeof record; i++) ASSERT_EQ(record[i], 0xAB) << "byte " << i << " beyond the record";
}

TEST(Messages, StringTableTextOrTheFallback) {
    PluginLibrary library;
    ASSERT_TRUE(library.loaded());
    struct Case {
        HMODULE module;
        UINT number;
        const char *text;
    } cases[] = {
        {library.module, 6, "Memory error"},
        {library.module, 4711, "String table error - this application may be damaged"},
        {GetModuleHandleA(nullptr), 6, "String table error - this application may be damaged"},
    };
    for (const Case &c : cases) {
        PluginModule = c.module;
        EXPECT_STREQ(LoadMessageText(c.number), c.text) << c.number;
    }
    PluginModule = nullptr;
}

TEST_F(PluginWindow, InterfaceVersionBelow16GetsTheMessageAndNoWindow) {
    struct Case {
        uint32_t version;
        int32_t result;
        bool windowOpens;
    } cases[] = {{15, 0, false}, {16, 1, true}, {17, 1, true}};
    for (const Case &c : cases) {
        host.interfaceVersion = c.version << 8;
        std::string message;
        bool sawWindow = false;
        std::vector<Step> steps;
        if (c.windowOpens) {
            steps = {WaitForPanes(), Check([&](HWND) { sawWindow = true; }), Close()};
        } else {
            steps = {AnswerMessage(&message)};
        }
        ScriptResult run = RunScript(*library, host, steps);
        EXPECT_TRUE(run.completed) << c.version;
        EXPECT_EQ(run.doBuildResult, c.result) << c.version;
        EXPECT_EQ(sawWindow, c.windowOpens) << c.version;
        if (!c.windowOpens) {
            EXPECT_EQ(message.find("You need a newer version"), 0u) << message;
        }
    }
}

TEST_F(PluginWindow, FreshProfileShowsTwentyEffectsWithRasterSelected) {
    ScriptResult run = Run({WaitForPanes(), Check([](HWND window) {
                                EXPECT_EQ(SendDlgItemMessageA(window, 50, CB_GETCURSEL, 0, 0), 14);
                                char name[64] = {};
                                SendDlgItemMessageA(window, 50, CB_GETLBTEXT, 14, (LPARAM)name);
                                EXPECT_STREQ(name, "Raster");
                                EXPECT_TRUE(ItemVisible(window, 175));
                                EXPECT_EQ(ItemText(window, 176), "160");
                                EXPECT_EQ(ItemText(window, 177), "Density:");
                                EXPECT_FALSE(ItemVisible(window, 100));
                                EXPECT_EQ(SendDlgItemMessageA(window, 13, CB_GETCOUNT, 0, 0), 9);
                                EXPECT_EQ(SendDlgItemMessageA(window, 13, CB_GETCURSEL, 0, 0), 6);
                                EXPECT_FALSE(ItemEnabled(window, 1));
                                EXPECT_FALSE(ItemEnabled(window, 24));
                                char caption[64] = {};
                                GetWindowTextA(window, caption, sizeof caption);
                                EXPECT_STREQ(caption, "Vortica #1");
                            })});
    EXPECT_TRUE(run.completed);
    EXPECT_EQ(run.doBuildResult, 1);
    // Shut-down wrote every setting once.
    EXPECT_EQ(SettingValue("MainEffect"), "14");
    EXPECT_EQ(SettingValue("Style011Density"), "160");
    EXPECT_EQ(SettingValue("VersionNumber"), "512");
    const std::string openPath = SettingValue("OpenPath");
    EXPECT_TRUE(openPath.size() > 3 && openPath.back() == '\\') << "the documents folder: " << openPath;
}

TEST_F(PluginWindow, ChoosingAnEffectShowsExactlyItsPane) {
    struct Case {
        int index;
        std::vector<int> shown;
    } cases[] = {
        {7, {106, 107, 108, 112, 114}},       // Lens Flare
        {5, {161, 170, 171, 172, 173, 174}},  // HSB and Channels: bars, boxes, the list and its label
        {0, {}},                              // Bump has no controls
    };
    for (const Case &c : cases) {
        FreshUse();
        std::vector<int> visible;
        ScriptResult run = Run({WaitForPanes(), ChooseEffect(c.index), Check([&](HWND window) {
                                    for (int id = 100; id <= 216; id++)
                                        if (ItemVisible(window, id)) visible.push_back(id);
                                })});
        EXPECT_TRUE(run.completed);
        for (int id : c.shown)
            EXPECT_NE(std::find(visible.begin(), visible.end(), id), visible.end()) << "control " << id;
        for (int id : visible) {
            const EffectEntry *entry = EffectAt(c.index);
            EXPECT_TRUE(entry->firstControl && (uint32_t)id >= entry->firstControl && (uint32_t)id <= entry->lastControl)
                << "control " << id << " of another pane is visible";
        }
        if (c.shown.empty()) {
            EXPECT_TRUE(visible.empty());
        }
        EXPECT_EQ(SettingValue("MainEffect"), std::to_string(c.index));
    }
}

TEST_F(PluginWindow, ScrollChangesReachTheDisplayAndTheVariable) {
    struct Case {
        int effect, bar, code, position;
        const char *display;
        const char *key;
        const char *stored;
    } cases[] = {
        {14, 175, SB_PAGERIGHT, 0, "191", "Style011Density", "191"},      // 160 + 255 / 8
        {17, 193, SB_LINELEFT, 0, "44", "Style015Angle", "1484"},         // shown less 1440
        {15, 148, SB_PAGELEFT, 0, "1500", "Style009Amplitude", "1500"},   // 2500 - 8000 / 8
        {1, 100, SB_THUMBPOSITION, 30, "30", "Style000Radius", "30"},
        {1, 100, SB_THUMBTRACK, 20, "20", "Style000Radius", "5"},         // dragging: display only
        {1, 100, SB_LINELEFT, 0, "4", "Style000Radius", "4"},
        {11, 127, SB_LINELEFT, 0, "7", "Style005Level", "7"},
    };
    for (const Case &c : cases) {
        FreshUse();
        std::string display;
        ScriptResult run = Run({WaitForPanes(), ChooseEffect(c.effect), Scroll(c.bar, c.code, c.position),
                                Check([&](HWND window) { display = ItemText(window, c.bar + 1); })});
        EXPECT_TRUE(run.completed);
        EXPECT_EQ(display, c.display) << c.key;
        EXPECT_EQ(SettingValue(c.key), c.stored) << c.key;
    }
}

TEST_F(PluginWindow, CheckBoxChangesReachTheVariables) {
    struct Case {
        int effect, box;
        const char *key;
        const char *stored;
    } cases[] = {
        {15, 160, "Style009Dissipate", "0"},
        {5, 171, "Style010InvertColors", "1"},
        {10, 214, "Style019Distributed", "0"},
        {14, 15, "MainDither", "1"},
        {14, 20, "AddDescriptiveCommentBlock", "0"},
    };
    for (const Case &c : cases) {
        FreshUse();
        ScriptResult run = Run({WaitForPanes(), ChooseEffect(c.effect), Click(c.box), Check([](HWND) {})});
        EXPECT_TRUE(run.completed);
        EXPECT_EQ(SettingValue(c.key), c.stored) << c.key;
    }
}

TEST_F(PluginWindow, Interlocks) {
    ScriptResult run = Run({
        WaitForPanes(),
        Check([](HWND window) {
            EXPECT_TRUE(ItemChecked(window, 14));
            EXPECT_FALSE(ItemEnabled(window, 13)) << "a custom palette leaves no list to choose from";
            EXPECT_TRUE(ItemChecked(window, 53));
            EXPECT_TRUE(ItemEnabled(window, 54));
            EXPECT_FALSE(ItemEnabled(window, 1));
            EXPECT_FALSE(ItemEnabled(window, 24));
        }),
        Click(14),
        Click(53),
        Check([](HWND window) {
            EXPECT_TRUE(ItemEnabled(window, 13));
            EXPECT_FALSE(ItemEnabled(window, 54));
        }),
        HostOffers(sample),
        Click(51),
        Check([](HWND window) {
            EXPECT_TRUE(ItemEnabled(window, 1));
            EXPECT_TRUE(ItemEnabled(window, 24));
            EXPECT_FALSE(ItemEnabled(window, 54)) << "box 53 is still unchecked";
            EXPECT_EQ(ItemText(window, 12), "64 x 48");
        }),
    });
    EXPECT_TRUE(run.completed);
    EXPECT_EQ(SettingValue("LocalBackgroundUse"), "0");
}

TEST_F(PluginWindow, HostWithoutFlagsDisablesTrueColourAndSupercompress) {
    WriteSettingsText("[PlugIn]\r\nMainSupercompress = 1\r\nTruecolour = 1\r\n");
    host.HostFlags = 0;
    ScriptResult run = Run({WaitForPanes(), Check([](HWND window) {
                                for (int id : {10, 19}) {
                                    EXPECT_FALSE(ItemChecked(window, id)) << id;
                                    EXPECT_FALSE(ItemEnabled(window, id)) << id;
                                }
                            })});
    EXPECT_TRUE(run.completed);
    EXPECT_EQ(SettingValue("Truecolour"), "0");
    EXPECT_EQ(SettingValue("MainSupercompress"), "1");
}

TEST_F(PluginWindow, SelectCancelledOrDamagedKeepsTheSource) {
    HGLOBAL damaged = CreateSampleAnimation(32, 32, 2);
    ASSERT_NE(damaged, nullptr);
    uint8_t *bytes = static_cast<uint8_t *>(GlobalLock(damaged));
    // Nine frames counted where two are, and no end chunk after them.
    const uint32_t frameCount = 9;
    memcpy(bytes + 16, &frameCount, 4);
    memset(bytes + GlobalSize(damaged) - 4, 0, 4);
    GlobalUnlock(damaged);
    std::string message;
    recorder.animationPath = "C:\\animations\\kept.gif";
    ScriptResult run = Run({
        WaitForPanes(),
        HostOffers(sample),
        Click(51),
        Check([](HWND window) { EXPECT_EQ(ItemText(window, 12), "64 x 48"); }),
        HostOffers(damaged),
        Click(51),
        AnswerMessage(&message),
        Check([](HWND window) {
            EXPECT_EQ(ItemText(window, 12), "64 x 48");
            EXPECT_TRUE(ItemEnabled(window, 24));
        }),
        HostOffers(nullptr),
        Click(51),
        Check([](HWND window) {
            EXPECT_EQ(ItemText(window, 12), "64 x 48") << "cancelling keeps the source";
            EXPECT_TRUE(ItemEnabled(window, 1));
        }),
        // The source is still there to build from.
        Click(24),
        Check([](HWND) {}),
    });
    EXPECT_TRUE(run.completed);
    EXPECT_EQ(message, "The animation you have selected could not be opened.");
    EXPECT_TRUE(TaskRecorderComplete(&recorder));
    EXPECT_EQ(recorder.frames.size(), 3u);
    EXPECT_EQ(SettingValue("FileNamePath"), "C:\\animations\\kept.gif")
        << "the animation the user works on is still the one to reopen next time";
    GlobalFree(damaged);
}

// 20 bytes whose end chunk lies inside the header: refused before any header field past the
// block is read or shown.
TEST_F(PluginWindow, SelectRefusesABlockSmallerThanItsHeader) {
    const std::string bytes = crafted::AnmHeaderCutShort();
    HGLOBAL tiny = GlobalAlloc(GHND, bytes.size());
    ASSERT_NE(tiny, nullptr);
    memcpy(GlobalLock(tiny), bytes.data(), bytes.size());
    GlobalUnlock(tiny);
    std::string message;
    ScriptResult run = Run({
        WaitForPanes(),
        HostOffers(sample),
        Click(51),
        HostOffers(tiny),
        Click(51),
        AnswerMessage(&message),
        Check([](HWND window) { EXPECT_EQ(ItemText(window, 12), "64 x 48"); }),
    });
    EXPECT_TRUE(run.completed);
    EXPECT_EQ(message, "The animation you have selected could not be opened.");
    GlobalFree(tiny);
}

TEST_F(PluginWindow, TestBuildsAndStaysOpenBuildBuildsAndCloses) {
    struct Case {
        int button;
        uint32_t createdBy;
        int32_t result;
    } cases[] = {{24, CreateTestTask, 1}, {1, CreateTask, 1}};
    for (const Case &c : cases) {
        ResetTaskRecorder(&recorder);
        bool stillOpen = false;
        std::vector<Step> steps = {WaitForPanes(), HostOffers(sample), Click(51), Click(c.button)};
        if (c.button == 24) steps.push_back(Check([&](HWND) { stillOpen = true; }));
        ScriptResult run = c.button == 24 ? Run(steps) : RunScript(*library, host, steps);
        EXPECT_TRUE(run.completed);
        EXPECT_EQ(run.doBuildResult, c.result);
        EXPECT_EQ(recorder.createdBy, c.createdBy);
        EXPECT_TRUE(TaskRecorderComplete(&recorder));
        EXPECT_EQ(recorder.frames.size(), 3u);
        EXPECT_EQ(stillOpen, c.button == 24);
    }
}

TEST_F(PluginWindow, HostFailuresDuringABuildAreShown) {
    struct Case {
        uint32_t failCode;
        int32_t failAddImageAt;
        const char *message;
    } cases[] = {
        {CreateTestTask, -1, BuildTaskErrorText},
        {0, 1, BuildAddImageErrorText},
    };
    for (const Case &c : cases) {
        ResetTaskRecorder(&recorder);
        recorder.failCode = c.failCode;
        recorder.failAddImageAt = c.failAddImageAt;
        std::string message;
        ScriptResult run = Run({WaitForPanes(), HostOffers(sample), Click(51), Click(24), AnswerMessage(&message)});
        EXPECT_TRUE(run.completed);
        EXPECT_EQ(message, c.message);
        EXPECT_FALSE(TaskRecorderComplete(&recorder));
    }
}

TEST_F(PluginWindow, HelpTheHostCannotShowIsReported) {
    std::string message;
    ScriptResult run = Run({WaitForPanes(), Click(9), AnswerMessage(&message)});
    EXPECT_TRUE(run.completed);
    EXPECT_EQ(message, "There has been an error displaying the Help document.");
    bool askedForHelp = false;
    for (const RecordedCall &call : recorder.calls) askedForHelp |= call.code == ShowHelp;
    EXPECT_TRUE(askedForHelp);
}

TEST_F(PluginWindow, HostWithoutCallbackGetsInternalError) {
    host.HostCallback = nullptr;
    std::string message;
    ScriptResult run = RunScript(*library, host, {AnswerMessage(&message)});
    EXPECT_TRUE(run.completed);
    EXPECT_EQ(message, "Internal error");
    EXPECT_EQ(run.doBuildResult, 1);
}

// The host's answer to PickColour, the request it was handed, and everything else served by
// the task recorder.
struct ColourHost {
    static uint32_t answer;
    static uint8_t request[40];
    static uint8_t offered[3][3];  // palette entries 0, 37 and 255
    static intptr_t Callback(TaskRecord *task, uint32_t code, int64_t a, void *b) {
        if (code != PickColour) return TaskRecorderCallback(task, code, a, b);
        memcpy(request, b, sizeof request);
        const uint8_t *palette;
        memcpy(&palette, request + 8, sizeof palette);
        const int entries[3] = {0, 37, 255};
        for (int i = 0; i < 3; i++) memcpy(offered[i], palette + entries[i] * 3, 3);
        memcpy(static_cast<uint8_t *>(b) + 24, &answer, 4);
        return 1;
    }
};
uint32_t ColourHost::answer = 0x00332211;
uint8_t ColourHost::request[40];
uint8_t ColourHost::offered[3][3];

TEST_F(PluginWindow, BackgroundButtonAsksTheHostForAColour) {
    host.HostCallback = ColourHost::Callback;
    ScriptResult run = Run({WaitForPanes(), Click(54), Check([](HWND) {})});
    EXPECT_TRUE(run.completed);
    uint32_t size, tag, bits, colourIn;
    memcpy(&size, ColourHost::request, 4);
    memcpy(&tag, ColourHost::request + 4, 4);
    memcpy(&bits, ColourHost::request + 16, 4);
    memcpy(&colourIn, ColourHost::request + 24, 4);
    EXPECT_EQ(size, 40u);
    EXPECT_EQ(tag, 4096u);
    EXPECT_EQ(bits, 24u);
    EXPECT_EQ(colourIn, 0x7F7F7Fu);
    const uint8_t expected[3][3] = {{0, 0, 0}, {36, 36, 85}, {255, 255, 255}};
    EXPECT_EQ(memcmp(ColourHost::offered, expected, sizeof expected), 0);
    EXPECT_EQ(SettingValue("LocalBackgroundColor"), std::to_string(0x00332211));
}

TEST_F(PluginWindow, PaletteListOffersMatchOriginalOnlyForASourceWithAPalette) {
    HGLOBAL frame = MakeDib24(16, 8, [](int32_t x, int32_t) { return (uint32_t)x * 0x0F0F0F; });
    RgbTriple palette[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    AnimationHeaderSource header = {0, 0, palette, 4, 0, 0};
    AnimationFrameSource frames[1] = {{frame, 0, 0, 10, 0}};
    HGLOBAL withPalette = CreateAnimationObject(&header, frames, 1);
    GlobalFree(frame);
    ASSERT_NE(withPalette, nullptr);
    WriteSettingsText("[PlugIn]\r\nMainPalette = 9\r\n");
    int32_t countWith = 0, countWithout = 0;
    char tenth[64] = {};
    ScriptResult run = Run({
        WaitForPanes(),
        HostOffers(withPalette),
        Click(51),
        Check([&](HWND window) {
            countWith = (int32_t)SendDlgItemMessageA(window, 13, CB_GETCOUNT, 0, 0);
            SendDlgItemMessageA(window, 13, CB_GETLBTEXT, 9, (LPARAM)tenth);
        }),
        HostOffers(sample),
        Click(51),
        Check([&](HWND window) { countWithout = (int32_t)SendDlgItemMessageA(window, 13, CB_GETCOUNT, 0, 0); }),
    });
    EXPECT_TRUE(run.completed);
    EXPECT_EQ(countWith, 10);
    EXPECT_STREQ(tenth, "Match original");
    EXPECT_EQ(countWithout, 9);
    EXPECT_EQ(SettingValue("MainPalette"), "9") << "the setting keeps its value";
    GlobalFree(withPalette);
}

TEST_F(PluginWindow, ShiftKeptDownKeepsTheValuesAndResetsTheDocumentName) {
    WriteSettingsText("[PlugIn]\r\nMainEffect = 7\r\nCurrentFileName = C:\\look.vx1\r\n");
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_SHIFT] = 0x80;
    SetKeyboardState(keys);
    int32_t selected = -1;
    ScriptResult run = Run({WaitForPanes(), Check([&](HWND window) {
                                selected = (int32_t)SendDlgItemMessageA(window, 50, CB_GETCURSEL, 0, 0);
                            })});
    keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
    EXPECT_TRUE(run.completed);
    EXPECT_EQ(selected, 14) << "no line of the file applies";
    const std::string name = SettingValue("CurrentFileName"), openPath = SettingValue("OpenPath");
    EXPECT_EQ(name, openPath + "untitled.vx1");
    EXPECT_EQ(openPath.back(), '\\');
}

std::string ReadWholeFile(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST_F(PluginWindow, DocumentsAreWrittenAndReadByTheControls) {
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    const std::string written = std::string(folder) + "vortica-window-written.vx1";
    const std::string toRead = std::string(folder) + "vortica-window-read.vx1";
    std::ofstream(toRead, std::ios::binary)
        << ";This is a document created by Vortica #1 Plugin by Orvelle - do not edit.\n"
        << ";Start of document\nCMBBOX50=7\nscroll193= = 1485\nSCROLL106=20\nCHKBOX106=1\nSCROLL999=4\n"
        << "CHKBOX15=1\nCLRBTN54=255\nTXTFLD41=C:\\some\\where.gif\n;End of document\n";
    int32_t writeResult = 0, readResult = 0;
    std::string display194, display107, path;
    bool lensFlareShown = false;
    ScriptResult run = Run({
        WaitForPanes(),
        Do([&](HWND window) { writeResult = WriteWindowDocument(window, written.c_str()); }),
        Do([&](HWND window) { readResult = ReadWindowDocument(window, toRead.c_str()); }),
        Check([&](HWND window) {
            display194 = ItemText(window, 194);
            display107 = ItemText(window, 107);
            lensFlareShown = ItemVisible(window, 106) && !ItemVisible(window, 175);
            path = ItemText(window, 41);
            EXPECT_TRUE(ItemChecked(window, 15));
        }),
    });
    EXPECT_TRUE(run.completed);
    EXPECT_EQ(writeResult, 1);
    EXPECT_EQ(readResult, 1);
    const std::string document = ReadWholeFile(written);
    EXPECT_EQ(document.find(";This is a document created by Vortica #1 Plugin by Orvelle - do not edit.\r\n"
                            ";Start of document\r\n"),
              0u);
    for (const char *line : {"\r\nCMBBOX50=14\r\n", "\r\nSCROLL175=160\r\n", "\r\nSCROLL193=1485\r\n",
                             "\r\nCHKBOX14=1\r\n", "\r\nCLRBTN54=8355711\r\n", "\r\nTXTFLD41=\r\n",
                             "\r\nCMBBOX13=6\r\n", "\r\nCMBBOX172=0\r\n", "\r\n;End of document\r\n"})
        EXPECT_NE(document.find(line), std::string::npos) << line;
    EXPECT_TRUE(lensFlareShown);
    EXPECT_EQ(display194, "45");
    EXPECT_EQ(display107, "20");
    EXPECT_EQ(path, "C:\\some\\where.gif");
    // Reading changes controls and variables only: they reach the settings file.
    EXPECT_EQ(SettingValue("MainEffect"), "7");
    EXPECT_EQ(SettingValue("Style001CenterX"), "20");
    EXPECT_EQ(SettingValue("MainDither"), "1");
    EXPECT_EQ(SettingValue("LocalBackgroundColor"), "255");
    EXPECT_EQ(SettingValue("FileNamePath"), "C:\\some\\where.gif");
    DeleteFileA(written.c_str());
    DeleteFileA(toRead.c_str());
}

// What the preview area should show: the effect's preview of the first frame, scaled down
// to fit the area inside the border when it is larger.
HGLOBAL ExpectedPreview(HGLOBAL animation, int effect, LONG innerWidth, LONG innerHeight) {
    int32_t values[MaxEffectParams];
    EffectParamValues(EffectAt(effect), values);
    SourceAnimation = animation;
    PreviewRequest request = {nullptr, nullptr, 0, 0};
    EffectPreview(EffectAt(effect), &request, values);
    SourceAnimation = nullptr;
    const BITMAPINFOHEADER *header = static_cast<const BITMAPINFOHEADER *>(GlobalLock(request.image));
    const LONG width = header->biWidth, height = header->biHeight;
    GlobalUnlock(request.image);
    if (width <= innerWidth && height <= innerHeight) return request.image;
    const int32_t percent = std::min(100 * innerWidth / width, 100 * innerHeight / height);
    HGLOBAL scaled = ResizeDibPercent(request.image, percent, percent);
    GlobalFree(request.image);
    return scaled;
}

TEST_F(PluginWindow, PreviewShowsTheEffectCentredAndScaledToFit) {
    const struct {
        int32_t width, height, effect;
    } cases[] = {{64, 48, 14}, {640, 480, 16}, {200, 400, 11}};
    for (const auto &c : cases) {
        FreshUse();
        HGLOBAL animation = CreateSampleAnimation(c.width, c.height, 1);
        ASSERT_NE(animation, nullptr);
        int32_t mismatches = 0, checked = 0, borderChecked = 0;
        ScriptResult run = Run({WaitForPanes(), ChooseEffect(c.effect), HostOffers(animation), Click(51),
                                Check([&](HWND window) {
                                    HWND preview = GetDlgItem(window, 25);
                                    RECT rect;
                                    GetClientRect(preview, &rect);
                                    const LONG innerWidth = rect.right - 8, innerHeight = rect.bottom - 8;
                                    HGLOBAL expected = ExpectedPreview(animation, c.effect, innerWidth, innerHeight);
                                    const void *image = GlobalLock(expected);
                                    const LONG width = DibHeader(image)->biWidth, height = DibHeader(image)->biHeight;
                                    const LONG left = 4 + (innerWidth - width) / 2, top = 4 + (innerHeight - height) / 2;
                                    HDC dc = GetDC(preview);
                                    for (LONG y = 0; y < height; y += 7)
                                        for (LONG x = 0; x < width; x += 5, checked++)
                                            mismatches += GetPixel(dc, left + x, top + y) != (COLORREF)GetDibPixel(image, x, y);
                                    // Inside the border but outside the image: the face colour.
                                    const COLORREF face = GetSysColor(COLOR_BTNFACE);
                                    if (left > 4) {
                                        EXPECT_EQ(GetPixel(dc, left - 1, top + height / 2), face);
                                        borderChecked++;
                                    }
                                    if (top > 4) {
                                        EXPECT_EQ(GetPixel(dc, left + width / 2, top - 1), face);
                                        borderChecked++;
                                    }
                                    ReleaseDC(preview, dc);
                                    GlobalUnlock(expected);
                                    GlobalFree(expected);
                                })});
        EXPECT_TRUE(run.completed);
        EXPECT_GT(checked, 10);
        EXPECT_GT(borderChecked, 0);
        EXPECT_EQ(mismatches, 0) << c.width << " x " << c.height << ": " << mismatches << " of " << checked
                                 << " pixels differ";
        GlobalFree(animation);
    }
}

// The path the plug-in asks the host to open without asking the user, per OpenAnimation call.
struct OpenHost {
    static std::vector<std::string> asked;
    static intptr_t Callback(TaskRecord *task, uint32_t code, int64_t a, void *b) {
        if (code == OpenAnimation) asked.push_back(static_cast<const OpenRequest *>(b)->path);
        return TaskRecorderCallback(task, code, a, b);
    }
};
std::vector<std::string> OpenHost::asked;

TEST_F(PluginWindow, PreviousSourceIsReopenedWhenTheSettingsAllow) {
    const std::string existing = ProgramFolder() + "VTXPLug1.dll";
    const struct {
        std::string path;
        const char *reload;
        bool reopened;
    } cases[] = {{existing, "1", true}, {existing, "0", false}, {ProgramFolder() + "no such file.gif", "1", false}};
    for (const auto &c : cases) {
        FreshUse();
        WriteSettingsText("[PlugIn]\r\nFileNamePath = " + c.path + "\r\nReloadPreviousSession = " + c.reload + "\r\n");
        host.HostCallback = OpenHost::Callback;
        OpenHost::asked.clear();
        recorder.animation = sample;
        recorder.animationPath = c.path;
        std::string size;
        ScriptResult run = Run({WaitForPanes(), Check([](HWND) {}), Check([&](HWND window) { size = ItemText(window, 12); })});
        EXPECT_TRUE(run.completed);
        ASSERT_EQ(OpenHost::asked.size(), c.reopened ? 1u : 0u) << c.path << " " << c.reload;
        if (c.reopened) {
            EXPECT_EQ(OpenHost::asked[0], c.path);
            EXPECT_EQ(size, "64 x 48");
        }
    }
}

// A step that lets this many milliseconds pass.
COLORREF PreviewCentre(HWND window) {
    HWND preview = GetDlgItem(window, 25);
    RECT rect;
    GetClientRect(preview, &rect);
    HDC dc = GetDC(preview);
    const COLORREF colour = GetPixel(dc, rect.right / 2, rect.bottom / 2);
    ReleaseDC(preview, dc);
    return colour;
}

TEST_F(PluginWindow, PreviewFollowsBarsAtOnceAndCheckBoxesAfterTheUpdateDelay) {
    WriteSettingsText("[PlugIn]\r\nUpdateDelay = 400\r\n");
    COLORREF start = 0, dragging = 0, released = 0, clicked = 0, afterDelay = 0;
    auto record = [](COLORREF *into) { return Check([into](HWND window) { *into = PreviewCentre(window); }); };
    ScriptResult run = Run({
        WaitForPanes(), HostOffers(sample), Click(51), ChooseEffect(5), record(&start),
        Scroll(161, SB_THUMBTRACK, 0), record(&dragging),
        Scroll(161, SB_THUMBPOSITION, 0), record(&released),
        Click(171), record(&clicked),
        Wait(700), record(&afterDelay),
    });
    EXPECT_TRUE(run.completed);
    EXPECT_EQ(dragging, start) << "dragging the thumb leaves the preview as it is";
    EXPECT_NE(released, start) << "letting the thumb go repaints at once";
    EXPECT_EQ(clicked, released) << "a check box waits for the update delay";
    EXPECT_NE(afterDelay, clicked);
}


int FocusedId() { return GetDlgCtrlID(GetFocus()); }

TEST_F(PluginWindow, KeysOnAClosedListActAsChoosingWithTheMouse) {
    struct Case {
        int list;
        WORD key;
        int selection;
        const char *key_setting, *stored;
        int shownControl;  // a control of the pane that must be visible, or 0
    } cases[] = {
        {50, VK_DOWN, 15, "MainEffect", "15", 142},  // Raster to Ripple
        {50, VK_HOME, 0, "MainEffect", "0", 0},      // Bump has no pane
        {50, VK_END, 19, "MainEffect", "19", 133},   // Zoom Blur
        {50, 'E', 1, "MainEffect", "1", 100},        // the next name with E after Raster: Emboss
        {13, VK_DOWN, 7, "MainPalette", "7", 0},
        {13, VK_END, 8, "MainPalette", "8", 0},
    };
    for (const Case &c : cases) {
        FreshUse();
        std::vector<int> visibleOthers;
        int selection = -1;
        bool shown = false;
        ScriptResult run = Run({WaitForPanes(), Click(14), Focus(c.list), Key(c.key), Check([&](HWND window) {
                                    selection = (int)SendDlgItemMessageA(window, c.list, CB_GETCURSEL, 0, 0);
                                    if (c.list != 50) return;
                                    const EffectEntry *entry = EffectAt(selection);
                                    shown = !c.shownControl || ItemVisible(window, c.shownControl);
                                    for (int id = 100; id <= 216; id++)
                                        if (ItemVisible(window, id) && ((uint32_t)id < entry->firstControl ||
                                                                        (uint32_t)id > entry->lastControl))
                                            visibleOthers.push_back(id);
                                })});
        EXPECT_TRUE(run.completed) << c.list << " key " << c.key;
        EXPECT_EQ(selection, c.selection) << c.list << " key " << c.key;
        EXPECT_EQ(SettingValue(c.key_setting), c.stored) << c.list << " key " << c.key;
        if (c.list == 50) {
            EXPECT_TRUE(shown) << "the chosen effect's pane, key " << c.key;
            EXPECT_TRUE(visibleOthers.empty()) << visibleOthers.size() << " controls of another pane, key " << c.key;
        }
    }
}

TEST_F(PluginWindow, OpeningAndClosingAListWithoutChoosingKeepsItsVariable) {
    // "Match original" stored, and a source without a palette: the list shows no selection.
    WriteSettingsText("[PlugIn]\r\nMainPalette = 9\r\n");
    int selection = 0;
    ScriptResult run = Run({WaitForPanes(), HostOffers(sample), Click(51), Click(14), Focus(13), Key(VK_F4),
                            Wait(200), Key(VK_ESCAPE), Wait(200), Check([&](HWND window) {
                                selection = (int)SendDlgItemMessageA(window, 13, CB_GETCURSEL, 0, 0);
                            })});
    EXPECT_TRUE(run.completed) << "Escape closed the list, not the window";
    EXPECT_EQ(selection, CB_ERR);
    EXPECT_EQ(SettingValue("MainPalette"), "9");
}

TEST_F(PluginWindow, StartUpFocusIsOnBuildOnceTheSourceArrives) {
    const std::string existing = ProgramFolder() + "VTXPLug1.dll";
    const struct {
        const char *reload;
        int focused;
    } cases[] = {{"1", 1}, {"0", 51}};
    for (const auto &c : cases) {
        FreshUse();
        WriteSettingsText("[PlugIn]\r\nFileNamePath = " + existing + "\r\nReloadPreviousSession = " + c.reload +
                          "\r\n");
        recorder.animation = sample;
        recorder.animationPath = existing;
        int focused = 0;
        ScriptResult run = Run({WaitForPanes(), Wait(200), Check([&](HWND) { focused = FocusedId(); })});
        EXPECT_TRUE(run.completed) << c.reload;
        EXPECT_EQ(focused, c.focused) << "reload " << c.reload << ": never an option box a first Space toggles";
    }
}

TEST_F(PluginWindow, ValueDisplaysShowWhatTheBarHolds) {
    // Lens Flare's Center X runs from 1 to 99.
    const struct {
        const char *stored;
        const char *shown;
    } cases[] = {{"9999", "99"}, {"0", "1"}, {"42", "42"}};
    for (const auto &c : cases) {
        FreshUse();
        WriteSettingsText(std::string("[PlugIn]\r\nMainEffect = 7\r\nStyle001CenterX = ") + c.stored + "\r\n");
        std::string display;
        int position = -1;
        ScriptResult run = Run({WaitForPanes(), Check([&](HWND window) {
                                    display = ItemText(window, 107);
                                    position = GetScrollPos(GetDlgItem(window, 106), SB_CTL);
                                })});
        EXPECT_TRUE(run.completed);
        EXPECT_EQ(display, c.shown) << c.stored;
        EXPECT_EQ(std::to_string(position), c.shown) << c.stored;
        EXPECT_EQ(SettingValue("Style001CenterX"), c.shown) << c.stored;
    }
}

TEST_F(PluginWindow, EffectOutsideTheTableFallsBackToTheDefault) {
    for (const char *stored : {"20", "4000000000", "-1"}) {
        FreshUse();
        ResetTaskRecorder(&recorder);
        WriteSettingsText(std::string("[PlugIn]\r\nMainEffect = ") + stored + "\r\n");
        int selection = -1, paletteSelection = -1;
        bool rasterShown = false;
        ScriptResult run = Run({WaitForPanes(), HostOffers(sample), Click(51), Click(24), Check([&](HWND window) {
                                    selection = (int)SendDlgItemMessageA(window, 50, CB_GETCURSEL, 0, 0);
                                    paletteSelection = (int)SendDlgItemMessageA(window, 13, CB_GETCURSEL, 0, 0);
                                    rasterShown = ItemVisible(window, 175);
                                })});
        EXPECT_TRUE(run.completed) << stored << ": no message box in the way";
        EXPECT_EQ(selection, 14) << stored;
        EXPECT_EQ(paletteSelection, 6) << stored;
        EXPECT_TRUE(rasterShown) << stored;
        EXPECT_TRUE(TaskRecorderComplete(&recorder)) << stored;
        EXPECT_EQ(recorder.frames.size(), 3u) << stored;
        EXPECT_EQ(SettingValue("MainEffect"), "14") << stored;
    }
}

TEST_F(PluginWindow, TabGoesDownEachColumnAndSkipsDisabledControls) {
    // Ripple's pane, no source (Build and Test disabled), Custom palette checked (list 13
    // disabled); Tab from Select... goes round once.
    const std::vector<int> expected = {36,  18, 142, 145, 148, 157, 154, 151, 160, 19,  // buttons, then the pane
                                       20,  15, 14,  10,  53,  54,  50,  2,   9,   51}; // options, lists, buttons
    std::vector<int> visited;
    std::vector<int> rowTops;
    std::vector<Step> steps = {WaitForPanes(), ChooseEffect(15), Focus(51)};
    for (size_t i = 0; i < expected.size(); i++) {
        steps.push_back(Key(VK_TAB));
        steps.push_back(Check([&](HWND) { visited.push_back(FocusedId()); }));
    }
    steps.push_back(Check([&](HWND window) {
        for (int id : {142, 145, 148, 157, 154, 151, 160}) {
            RECT rect;
            GetWindowRect(GetDlgItem(window, id), &rect);
            rowTops.push_back(rect.top);
        }
    }));
    ScriptResult run = Run(steps);
    EXPECT_TRUE(run.completed);
    EXPECT_EQ(visited, expected);
    ASSERT_EQ(rowTops.size(), 7u);
    for (size_t i = 1; i < rowTops.size(); i++)
        EXPECT_GT(rowTops[i], rowTops[i - 1]) << "Ripple's rows: Center X, Center Y, Amplitude, Energy, Phase, "
                                                 "Wavelength, Dissipate; row "
                                              << i;
}

TEST_F(PluginWindow, FocusedBarAnswersTheKeysAsTheMouseDoes) {
    struct Case {
        int effect, bar;
        WORD key;
        const char *display, *setting, *stored;
    } cases[] = {
        {14, 175, VK_RIGHT, "161", "Style011Density", "161"},
        {14, 175, VK_LEFT, "159", "Style011Density", "159"},
        {14, 175, VK_NEXT, "191", "Style011Density", "191"},  // a page is 255 / 8
        {14, 175, VK_PRIOR, "129", "Style011Density", "129"},
        {14, 175, VK_HOME, "1", "Style011Density", "1"},
        {5, 161, VK_END, "360", "Style010Hue", "360"},
    };
    for (const Case &c : cases) {
        FreshUse();
        std::string display;
        COLORREF before = 0, after = 0;
        ScriptResult run = Run({WaitForPanes(), HostOffers(sample), Click(51), ChooseEffect(c.effect), Focus(c.bar),
                                Check([&](HWND window) { before = PreviewCentre(window); }), Key(c.key),
                                Check([&](HWND window) {
                                    display = ItemText(window, c.bar + 1);
                                    after = PreviewCentre(window);
                                })});
        EXPECT_TRUE(run.completed);
        EXPECT_EQ(display, c.display) << c.setting << " key " << c.key;
        EXPECT_EQ(SettingValue(c.setting), c.stored) << c.setting << " key " << c.key;
        if (c.effect == 5) {
            EXPECT_NE(after, before) << "the preview follows at once";
        }
    }
}

TEST_F(PluginWindow, ConvertedButtonsShowTheFocusAndTheDefaultAndReturnPressesTheFocusedOne) {
    for (uint32_t look : {1u, 2u, 3u, 5u}) {
        FreshUse();
        ResetTaskRecorder(&recorder);
        host.ButtonLook = look;
        Pixels cancelFocused, cancelPlain, buildDefault, buildNotDefault;
        COLORREF buildEdge = 0;
        ScriptResult run = RunScript(*library, host,
                                     {WaitForPanes(), HostOffers(sample), Click(51), Focus(15), Check([&](HWND window) {
                                          cancelPlain = PaintedItem(window, 2);
                                          buildDefault = PaintedItem(window, 1);
                                          buildEdge = buildDefault.at(0, buildDefault.height / 2);
                                      }),
                                      Focus(2), Check([&](HWND window) {
                                          cancelFocused = PaintedItem(window, 2);
                                          buildNotDefault = PaintedItem(window, 1);
                                      }),
                                      Key(VK_RETURN)});
        EXPECT_TRUE(run.completed) << "look " << look << ": Return closed the window";
        EXPECT_FALSE(SamePixels(cancelFocused, cancelPlain)) << "look " << look << ": no focus rectangle";
        EXPECT_FALSE(SamePixels(buildDefault, buildNotDefault)) << "look " << look << ": no default frame";
        EXPECT_EQ(buildEdge, GetSysColor(COLOR_WINDOWFRAME)) << "look " << look;
        EXPECT_EQ(recorder.createdBy, 0u) << "look " << look << ": Return pressed the focused Cancel, not Build";
    }
}

TEST_F(PluginWindow, LongPathEndsInAnEllipsisAndItsTipShowsItWhole) {
    const std::string name(150, 'n');
    recorder.animationPath = "C:\\animations\\" + name + ".gif";
    std::string tip;
    int fieldWidth = 0;
    ScriptResult run = Run({WaitForPanes(), HostOffers(sample), Click(51), Check([&](HWND window) {
                                HWND tooltip = nullptr;
                                while ((tooltip = FindWindowExA(nullptr, tooltip, TOOLTIPS_CLASSA, nullptr)))
                                    if (GetWindow(tooltip, GW_OWNER) == window) break;
                                if (!tooltip) return;
                                // The wide form: the narrow one hands out no more than 80 characters.
                                wchar_t text[1024] = {};
                                TTTOOLINFOW tool = {};
                                tool.cbSize = sizeof tool;
                                tool.lpszText = text;
                                if (!SendMessageW(tooltip, TTM_ENUMTOOLSW, 0, (LPARAM)&tool)) return;
                                SendMessageW(tooltip, TTM_GETTEXTW, 1024, (LPARAM)&tool);
                                for (const wchar_t *c = text; *c; c++) tip += (char)*c;
                                RECT field;
                                GetClientRect(GetDlgItem(window, 41), &field);
                                fieldWidth = field.right - 8;
                            })});
    EXPECT_TRUE(run.completed);
    EXPECT_EQ(tip, recorder.animationPath);
    ASSERT_GT(fieldWidth, 0);
    // What the field paints: the name cut to end in "...", within the field.
    HDC dc = GetDC(nullptr);
    char shown[MAX_PATH + 1];
    EXPECT_EQ(FitSourcePath(dc, recorder.animationPath.c_str(), fieldWidth, shown, sizeof shown), 0u);
    const std::string text = shown;
    ASSERT_GT(text.size(), 4u);
    EXPECT_EQ(text.substr(text.size() - 3), "...");
    EXPECT_EQ(text.substr(0, 3), "nnn");
    SIZE extent;
    GetTextExtentPoint32A(dc, shown, (int)text.size(), &extent);
    EXPECT_LE(extent.cx, fieldWidth);
    EXPECT_EQ(FitSourcePath(dc, "C:\\a\\b.gif", fieldWidth, shown, sizeof shown), (UINT)DT_PATH_ELLIPSIS);
    EXPECT_STREQ(shown, "C:\\a\\b.gif");
    ReleaseDC(nullptr, dc);
}

TEST_F(PluginWindow, SupercompressWithoutAFreePaletteEntryIsExplained) {
    const struct {
        bool uncheckCustom;
        const char *settings;
        bool noted;
    } cases[] = {
        {false, "MainSupercompress = 1\r\nTruecolour = 0\r\n", false},  // adaptive palette: an entry is free
        {true, "MainSupercompress = 1\r\nTruecolour = 0\r\n", true},    // a fixed palette fills every entry
        {true, "MainSupercompress = 0\r\nTruecolour = 0\r\n", false},   // nothing to explain
    };
    for (const auto &c : cases) {
        FreshUse();
        WriteSettingsText(std::string("[PlugIn]\r\n") + c.settings);
        bool noted = false;
        std::vector<Step> steps = {WaitForPanes(), HostOffers(sample), Click(51)};
        if (c.uncheckCustom) steps.push_back(Click(14));
        steps.push_back(Check([&](HWND window) { noted = ItemVisible(window, 55) && !ItemText(window, 55).empty(); }));
        ScriptResult run = Run(steps);
        EXPECT_TRUE(run.completed);
        EXPECT_EQ(noted, c.noted) << c.settings << (c.uncheckCustom ? " custom off" : " custom on");
    }
}

}  // namespace
