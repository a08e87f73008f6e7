/*
 * Checks how plug-in settings pass between variables in memory and an ini file: the table that
 * names them, the parsing of one line, the reading and writing of a whole file, and the choice of
 * its path. The settings are module-wide variables, so the tests share them, and the fixture puts
 * them back after each test along with the replaceable hooks. Most expectations come from two
 * parallel lists of keys and default values, so the tests need the variables to hold their
 * defaults when the fixture is built. The file writer is also tested one level down, through the
 * replacement file that it renames over its target.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "effects/effect_table.h"
#include "tests/settings/settings_test_support.h"
#include "settings/settings_file.h"

namespace {

// GoogleTest builds a new fixture object for each test, so the snapshot and the folder are made
// before the body runs. They are undone by their destructors after TearDown, even when an ASSERT
// ends the body early.
class SettingsFileTest : public ::testing::Test {
protected:
    // Resets what the snapshot does not hold: the two function hooks and the explicit path. A path
    // left set would carry over into the test that expects the path to come from the environment.
    void TearDown() override {
        ShiftKeyTest = nullptr;
        ReplacementNumber = defaultNumber_;
        SetSettingsFilePath(nullptr);
    }
    SettingsSnapshot snapshot_;
    TempFolder folder_;
    // Read when the fixture is constructed, before a test body can replace the hook, so TearDown
    // has the original to put back.
    unsigned long long (*defaultNumber_)(void) = ReplacementNumber;
};

// The order is that of the table and of the lines in the file, and it is not fully alphabetical:
// Style017Radius stands before Style017CenterX. Index i here belongs to index i of kDefaultValues,
// so a new setting needs an entry at the same place in both lists.
const std::vector<std::string> kExpectedKeys = {
    "AddDescriptiveCommentBlock", "CurrentFileName", "DitherBrightness", "DitherContrast", "FastRemap",
    "FileNamePath", "FirstRun", "ImageFile", "LocalBackgroundColor", "LocalBackgroundUse", "MainDither",
    "MainEffect", "MainMaskBackground", "MainPalette", "MainRolling", "MainSupercompress", "OpenPath",
    "PatchLevel", "ReloadPreviousSession", "SampleWindowKeyLine", "ShowFileOpenPreview",
    "Style000Depth", "Style000Radius", "Style001CenterX", "Style001CenterY", "Style001Intensity",
    "Style002Size", "Style003Angle", "Style004Depth", "Style004Radius", "Style005Level", "Style006Radius",
    "Style007Cycles", "Style007Displacement", "Style008Aperture", "Style009Amplitude", "Style009CenterX",
    "Style009CenterY", "Style009Dissipate", "Style009Energy", "Style009Phase", "Style009Wavelength",
    "Style010Bri", "Style010ChannelsEnable", "Style010ChannelsOption", "Style010HSBEnable", "Style010Hue",
    "Style010InvertColors", "Style010Sat", "Style011Density", "Style011Size", "Style012Threshold",
    "Style014Angle", "Style014Depth", "Style014Radius", "Style015Angle", "Style017Radius", "Style017CenterX",
    "Style017CenterY", "Style018Radius", "Style018CenterX", "Style018CenterY", "Style019Distributed",
    "Truecolour", "UpdateDelay", "VersionNumber",
};

// The defaults of a freshly loaded library, as the settings file would show them.
const std::vector<std::string> kDefaultValues = {
    "1", "untitled.vx1", "20", "20", "0", "", "1", "", "8355711", "1", "0", "14", "1", "6", "1", "0", "",
    "1", "1", "0", "1",
    "15", "5", "50", "50", "175", "20", "5", "15", "5", "8", "250", "8", "240", "5", "2500", "100", "100",
    "1", "15", "180", "1200", "100", "0", "0", "1", "180", "0", "100", "160", "1", "128", "45", "25", "5",
    "1485", "50", "50", "50", "50", "50", "50", "1",
    "1", "1000", "512",
};

// The check against this set goes one way: these keys must have the boolean kind, but another key
// of that kind does not fail the test.
const std::set<std::string> kBooleanEffectKeys = {"Style009Dissipate", "Style010ChannelsEnable", "Style010HSBEnable",
                                                  "Style010InvertColors", "Style019Distributed"};

// Gives a value as the file would show it. Numbers are read as unsigned, so a stored -1 becomes
// "4294967295". A written-only entry takes its number from the entry itself, and its variable is
// not touched.
std::string ValueText(const SettingEntry &entry) {
    if (entry.kind == SettingText) return static_cast<const char *>(entry.variable);
    uint32_t value = entry.kind == SettingWrittenOnly ? entry.writtenValue : *static_cast<const uint32_t *>(entry.variable);
    return std::to_string(value);
}

// The key must name a numeric setting that can be read: the lookup gives null for unknown and
// written-only keys, and the result is dereferenced at once. Returning a reference lets a test
// assign through it.
uint32_t &NumberOf(const char *key) { return *static_cast<uint32_t *>(FindSetting(key)->variable); }

TEST_F(SettingsFileTest, TableListsEveryKeyInFileOrderWithItsKindAndDefault) {
    int32_t count;
    const SettingEntry *entries = SettingsTable(&count);
    // These are ASSERTs because the loop below indexes the expected lists by count.
    ASSERT_EQ(count, (int32_t)SettingsCount);
    ASSERT_EQ(kExpectedKeys.size(), (size_t)count);
    for (int32_t i = 0; i < count; i++) {
        SCOPED_TRACE(kExpectedKeys[i]);
        EXPECT_STREQ(entries[i].key, kExpectedKeys[i].c_str());
        EXPECT_EQ(ValueText(entries[i]), kDefaultValues[i]);
        std::string key = entries[i].key;
        if (key == "PatchLevel" || key == "VersionNumber") {
            EXPECT_EQ(entries[i].kind, SettingWrittenOnly);
            EXPECT_EQ(FindSetting(entries[i].key), nullptr) << "written-only entries are never read";
        } else {
            // Comparing addresses shows that the lookup returns the table's own entry, not merely
            // one with an equal key.
            EXPECT_EQ(FindSetting(entries[i].key), &entries[i]);
        }
        if (kBooleanEffectKeys.count(key)) {
            EXPECT_EQ(entries[i].kind, SettingBoolean);
        }
    }
    EXPECT_EQ(FindSetting("mainEffect"), nullptr) << "keys compare with case";
}

// One input line and its outcome. The expected text is in the form ValueText gives, and applied is
// the return value of ApplySettingLine.
struct LineCase {
    const char *line;
    const char *key;      // the setting to look at
    const char *expected; // its value afterwards
    int32_t applied;
};

TEST_F(SettingsFileTest, LinesApplyAsTheReaderTakesThem) {
    const std::string pathValue = std::string(300, 'p');
    // A key must match whole, so neither "Main" nor "MainEffectX" reaches MainEffect. Spaces and
    // equals signs before the value are skipped as a run, while later ones belong to a text: "===
    // x = y" gives "x = y". Numbers stop at the signed 32-bit limits and are then seen unsigned,
    // so -99999999999 becomes -2147483648 and shows as 2147483648. A value without digits still
    // counts as applied and stores 0.
    const LineCase cases[] = {
        {"MainEffect=7", "MainEffect", "7", 1},
        {"MainEffect  ==  7", "MainEffect", "7", 1},
        {"MainEffect 7", "MainEffect", "7", 1},
        {"MainEffect=+12\r\n", "MainEffect", "12", 1},
        {"Main = 3", "MainEffect", "14", 0},
        {"", "MainEffect", "14", 0},
        {";MainEffect=7", "MainEffect", "14", 0},
        {"maineffect=7", "MainEffect", "14", 0},
        {"MainEffectX=7", "MainEffect", "14", 0},
        {"MainEffect = abc", "MainEffect", "0", 1},
        {"MainEffect\t= 5", "MainEffect", "0", 1},  // the line ends at the tab
        {"MainEffect = -1", "MainEffect", "4294967295", 1},
        {"MainEffect = 99999999999", "MainEffect", "2147483647", 1},
        {"MainEffect = -99999999999", "MainEffect", "2147483648", 1},
        {"Style015Angle = 9000", "Style015Angle", "9000", 1},  // no range applies to the file
        {"PatchLevel = 7", "PatchLevel", "1", 0},
        {"FileNamePath =", "FileNamePath", "", 1},
        {"FileNamePath = C:\\My Files\\a.gif\r\n", "FileNamePath", "C:\\My Files\\a.gif", 1},
        {"CurrentFileName=== x = y", "CurrentFileName", "x = y", 1},
    };
    for (const LineCase &c : cases) {
        SCOPED_TRACE(c.line);
        // Each case starts from the defaults; otherwise a rejected line would show the 7 left by
        // an earlier case instead of 14.
        snapshot_.Restore();
        EXPECT_EQ(ApplySettingLine(c.line), c.applied);
        int32_t count;
        const SettingEntry *entries = SettingsTable(&count);
        // Searches the table directly because FindSetting returns null for PatchLevel, one of the
        // keys looked at here.
        for (int32_t i = 0; i < count; i++)
            if (strcmp(entries[i].key, c.key) == 0) {
                EXPECT_EQ(ValueText(entries[i]), c.expected);
            }
    }
    // Direct calls (the command line's --set) keep at most 260 characters of a text.
    ApplySettingLine(("FileNamePath=" + pathValue).c_str());
    EXPECT_EQ(std::string(FileNamePath), pathValue.substr(0, 260));
}

TEST_F(SettingsFileTest, FileHoldsTheHeadingAndEverySettingInTableOrder) {
    const std::string path = folder_.File("vtxplug1.ini");
    strcpy(FileNamePath, "C:\\anim.gif");
    // The old content is longer than the new file, so if it were only written over, the remaining
    // letters would show up as an extra line.
    WriteWholeFile(path, std::string(5000, 'o'));  // replaced, not written over
    ASSERT_EQ(WriteSettingsFile(path.c_str()), 1);
    const std::string text = ReadWholeFile(path);
    std::vector<std::string> lines = SplitLines(text);
    ASSERT_EQ(lines.size(), 5u + SettingsCount);
    EXPECT_EQ(lines[0], ";Orvelle animtion plugin configuration file");
    EXPECT_EQ(lines[1], ";Edit this at your own risk");
    EXPECT_EQ(lines[2].substr(0, 14), ";Last updated ");
    // The date changes from run to run, so only its length of 24 characters is checked, after the
    // 14 of the prefix.
    EXPECT_EQ(lines[2].size(), 14u + 24u);
    EXPECT_EQ(lines[3], ";");
    EXPECT_EQ(lines[4], "[PlugIn]");
    for (size_t i = 0; i < kExpectedKeys.size(); i++) {
        // FileNamePath was changed before the write, which shows that current values are written
        // and not the defaults.
        std::string value = kExpectedKeys[i] == "FileNamePath" ? "C:\\anim.gif" : kDefaultValues[i];
        EXPECT_EQ(lines[5 + i], kExpectedKeys[i] + " = " + value);
    }
    size_t crlf = 0;
    // SplitLines accepts a bare line feed as well, so the line ends have to be counted in the raw
    // text.
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) crlf++;
    EXPECT_EQ(crlf, lines.size()) << "every line ends with a carriage return and a line feed";
    EXPECT_EQ(folder_.Names(), std::vector<std::string>{"vtxplug1.ini"}) << "no temporary file stays behind";
}

TEST_F(SettingsFileTest, EveryValueSurvivesARoundTrip) {
    const std::string path = folder_.File("vtxplug1.ini");
    ASSERT_EQ(WriteSettingsFile(path.c_str()), 1);
    int32_t count;
    const SettingEntry *entries = SettingsTable(&count);
    for (int32_t i = 0; i < count; i++) {
        // Neither "changed" nor 77777 is a default, so a setting that the reader missed keeps its
        // marker and fails below. This includes texts that are empty in the file, which must clear
        // the marker.
        if (entries[i].kind == SettingText) strcpy(static_cast<char *>(entries[i].variable), "changed");
        else if (entries[i].kind != SettingWrittenOnly) *static_cast<uint32_t *>(entries[i].variable) = 77777;
    }
    ASSERT_EQ(ReadSettingsFile(path.c_str()), 1);
    for (int32_t i = 0; i < count; i++) EXPECT_EQ(ValueText(entries[i]), kDefaultValues[i]) << entries[i].key;
}

// The value does not survive the trip: 4294967295 is above 2147483647, the largest number the
// reader yields.
TEST_F(SettingsFileTest, MinusOneIsWrittenUnsignedAndReadBackAtTheSignedLimit) {
    const std::string path = folder_.File("vtxplug1.ini");
    NumberOf("Style010ChannelsOption") = (uint32_t)-1;
    ASSERT_EQ(WriteSettingsFile(path.c_str()), 1);
    EXPECT_NE(ReadWholeFile(path).find("\r\nStyle010ChannelsOption = 4294967295\r\n"), std::string::npos);
    ASSERT_EQ(ReadSettingsFile(path.c_str()), 1);
    EXPECT_EQ(NumberOf("Style010ChannelsOption"), 2147483647u);
}

TEST_F(SettingsFileTest, LongLineIsReadInPiecesOf259Characters) {
    // The first 259 characters set ImageFile; the rest of the 300 is a line of its own.
    std::string first = "ImageFile = ";
    // "ImageFile = " takes 12 characters, so 247 letters fill the first piece to exactly 259. The
    // second piece is 12 characters of setting and 29 spaces, which makes 300.
    first += std::string(259 - first.size(), 'i');
    std::string rest = "MainEffect=7";
    rest += std::string(300 - 259 - rest.size(), ' ');
    const std::string path = folder_.File("long.ini");
    WriteWholeFile(path, "[PlugIn]\r\n" + first + rest + "\r\nMainPalette = 2\r\n");
    // Every piece is told with its line's number and whether a setting took it.
    std::vector<std::pair<int32_t, int32_t>> seen;
    // The callback is a plain function pointer, so the lambda can capture nothing and reaches the
    // vector through the context argument.
    ASSERT_EQ(ReadSettingsFileWith(
                  path.c_str(),
                  [](void *context, int32_t number, const char *, int32_t applied) {
                      static_cast<std::vector<std::pair<int32_t, int32_t>> *>(context)->push_back({number, applied});
                  },
                  &seen),
              1);
    EXPECT_EQ(std::string(ImageFile), std::string(259 - 12, 'i'));
    EXPECT_EQ(MainEffect, 7u);
    EXPECT_EQ(MainPalette, 2u);
    // Both pieces of the long line carry number 2, so numbers follow the lines of the file and not
    // the pieces. The section heading is reported too, as not applied.
    const std::vector<std::pair<int32_t, int32_t>> expected = {{1, 0}, {2, 1}, {2, 1}, {3, 1}};
    EXPECT_EQ(seen, expected);
}

TEST_F(SettingsFileTest, LaterLinesOverrideAndMissingKeysKeepTheirValues) {
    const std::string path = folder_.File("lf.ini");
    // The heading stands last, yet the settings above it apply, and bare line feeds are accepted
    // as line ends.
    WriteWholeFile(path, "MainEffect = 3\nMainEffect = 5\n[PlugIn]\n");
    MainPalette = 4;
    ASSERT_EQ(ReadSettingsFile(path.c_str()), 1);
    EXPECT_EQ(MainEffect, 5u);
    EXPECT_EQ(MainPalette, 4u);
}

TEST_F(SettingsFileTest, ShiftKeyKeepsEveryCurrentValue) {
    const std::string path = folder_.File("vtxplug1.ini");
    WriteWholeFile(path, "MainEffect = 3\r\nFileNamePath = x\r\n");
    // With the hook reporting the key as held, the read still returns 1, but the 3 in the file
    // does not replace the default 14.
    ShiftKeyTest = [] { return (int32_t)1; };
    EXPECT_EQ(ReadSettingsFile(path.c_str()), 1);
    EXPECT_EQ(MainEffect, 14u);
    EXPECT_STREQ(FileNamePath, "");
}

TEST_F(SettingsFileTest, MissingFileChangesNothing) {
    EXPECT_EQ(ReadSettingsFile(folder_.File("absent.ini").c_str()), 0);
    EXPECT_EQ(MainEffect, 14u);
}

// The names in a folder, sorted.
std::vector<std::string> SortedNames(const TempFolder &folder) {
    // A directory iterator promises no order, so names are sorted before they are compared with a
    // fixed list.
    std::vector<std::string> names = folder.Names();
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(SettingsFileTest, FailedWriteLeavesTheOldFileIntact) {
    const std::string path = folder_.File("vtxplug1.ini");
    const std::string old = "MainEffect = 3\r\n";
    WriteWholeFile(path, old);
    // The temporary file cannot be created where a folder of its name stands.
    ReplacementNumber = [] { return 7ull; };
    std::filesystem::create_directory(path + ".0000000000000007.tmp");
    EXPECT_EQ(WriteSettingsFile(path.c_str()), 0);
    EXPECT_EQ(ReadWholeFile(path), old);
    // The blocking folder has to go, so that the last check finds only the two expected names.
    std::filesystem::remove(path + ".0000000000000007.tmp");
    // A file that cannot replace its target (a folder) is removed again.
    const std::string folderTarget = folder_.File("target");
    std::filesystem::create_directory(folderTarget);
    // The content lets the test show that the failed replacement left the target folder as it was.
    std::filesystem::create_directory(folderTarget + "/inside");
    EXPECT_EQ(WriteSettingsFile(folderTarget.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(folderTarget + ".0000000000000007.tmp"));
    EXPECT_TRUE(std::filesystem::is_directory(folderTarget + "/inside"));
    EXPECT_EQ(SortedNames(folder_), (std::vector<std::string>{"target", "vtxplug1.ini"}));
}

// Two writers at once (two processes saving settings or a document) each write a temporary
// file of their own: the file renamed last is whole, and a reader never sees a mix or an
// empty file.
TEST_F(SettingsFileTest, WritersAtOnceEachReplaceTheWholeFile) {
    const std::string path = folder_.File("shared.ini");
    WriteWholeFile(path, "old\r\n");
    // The shorter text is finished last, so any remainder of the longer one would be visible in
    // the final comparison.
    const std::string longer(5000, 'a'), shorter = "short\r\n";
    ReplacementFile first, second;
    FILE *a = OpenReplacement(&first, path.c_str());
    FILE *b = OpenReplacement(&second, path.c_str());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_STRNE(first.temporaryPath, second.temporaryPath);
    fputs(longer.c_str(), a);
    fputs(shorter.c_str(), b);
    // The second stream is still open, with its text pending, while the first file takes the
    // target's place. The test does not close the streams itself; the texts must be complete in
    // the target once each finish returns.
    EXPECT_EQ(FinishReplacement(&first), 1);
    EXPECT_EQ(ReadWholeFile(path), longer);
    EXPECT_EQ(FinishReplacement(&second), 1);
    EXPECT_EQ(ReadWholeFile(path), shorter);
    EXPECT_EQ(SortedNames(folder_), std::vector<std::string>{"shared.ini"});
}

TEST_F(SettingsFileTest, ReadAndWriteUseTheNamedFile) {
    const std::string path = folder_.File("named.ini");
    SetSettingsFilePath(path.c_str());
    char resolved[SettingsPathSize];
    ASSERT_EQ(SettingsFilePath(resolved), 1);
    EXPECT_EQ(std::string(resolved), path);
    MainEffect = 9;
    WriteSettings();
    // Overwrites the variable between write and read, so the 9 can only come back from the file.
    MainEffect = 1;
    ReadSettings();
    EXPECT_EQ(MainEffect, 9u);
    SetSettingsFilePath(std::string(300, 'x').c_str());
    EXPECT_EQ(SettingsFilePath(resolved), 0) << "a longer path is not cut to another file's name";
}

#ifndef _WIN32
// Sets a variable for one scope and restores it at the end; a null value unsets it, while an empty
// string sets it to empty. It relies on the POSIX calls setenv and unsetenv, hence the condition
// around it.
class EnvironmentVariable {
public:
    EnvironmentVariable(const char *name, const char *value) : name_(name) {
        const char *old = getenv(name);
        // Keeps "was unset" apart from "was empty", so that the destructor restores the right one
        // of the two.
        hadValue_ = old != nullptr;
        // Copies the text because the pointer from getenv may no longer be valid once the
        // environment changes.
        if (old) old_ = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~EnvironmentVariable() {
        if (hadValue_) setenv(name_, old_.c_str(), 1);
        else unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the callers pass string
    // literals.
    const char *name_;
    bool hadValue_;
    std::string old_;
};

// APPDATA comes first, then XDG_CONFIG_HOME, then ".config" under HOME. An empty APPDATA counts as
// unset, and a slash at its end is not doubled. With none of them set, the result is 0 and an
// empty path.
TEST_F(SettingsFileTest, FileLivesInTheApplicationDataFolder) {
    struct Case {
        const char *appData, *configHome, *home, *expected;
    } cases[] = {
        {"/data/roaming", "/xdg", "/home/u", "/data/roaming/Orvelle/vtxplug1.ini"},
        {"/data/roaming/", nullptr, nullptr, "/data/roaming/Orvelle/vtxplug1.ini"},
        {nullptr, "/xdg", "/home/u", "/xdg/Orvelle/vtxplug1.ini"},
        {"", nullptr, "/home/u", "/home/u/.config/Orvelle/vtxplug1.ini"},
        {nullptr, nullptr, nullptr, ""},
    };
    for (const Case &c : cases) {
        // The three objects end with each pass of the loop, so a case does not inherit variables
        // from the one before it.
        EnvironmentVariable appData("APPDATA", c.appData), configHome("XDG_CONFIG_HOME", c.configHome),
            home("HOME", c.home);
        char path[SettingsPathSize];
        EXPECT_EQ(SettingsFilePath(path), c.expected[0] ? 1 : 0);
        EXPECT_STREQ(path, c.expected);
    }
    std::string longFolder = "/" + std::string(250, 'f');
    EnvironmentVariable appData("APPDATA", longFolder.c_str());
    char path[SettingsPathSize];
    SettingsFilePath(path);
    // The folder has 251 characters and the rest 21, together 272. Cutting at 260 keeps 9 of the
    // rest, so the path ends with "/Orvelle/".
    EXPECT_EQ(std::string(path), (longFolder + "/Orvelle/vtxplug1.ini").substr(0, 260));
}
#endif

}  // namespace
