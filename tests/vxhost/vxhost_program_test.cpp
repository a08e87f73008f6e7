// vxhost as a plug-in sees it: the program runs beside a stand-in plug-in that reports every
// answer of the host, and what the host writes must be what `vortica apply` writes.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "apps/vortica/commands.h"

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
        if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
            ADD_FAILURE() << "cannot start " << line;
            return run;
        }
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
        fs::create_directories(dir / "native");
        const std::string native = (dir / "native" / c.output).string();
        ASSERT_EQ(Vortica({"apply", Path("in.gif"), native, "--quiet"}), 0);
        // A PNG output of several frames is one file per frame.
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
