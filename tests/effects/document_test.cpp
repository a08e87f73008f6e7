#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "effects/document.h"
#include "effects/effect_table.h"
#include "host/animation.h"
#include "formats/animation_writer.h"
#include "tests/support/test_support.h"
#include "tests/settings/settings_test_support.h"

// Parameter settings, defined beside their declarations in the effect files.
extern uint32_t Style000Radius, Style010ChannelsOption, Style015Angle, Style019Distributed;

namespace {

const char kHeading[] = ";This is a document created by Vortica #1 Plugin by Orvelle - do not edit.";

class DocumentTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (SourceAnimation) GlobalFree(SourceAnimation);
        SourceAnimation = nullptr;
    }
    // Applies one body line the way the reader does.
    int32_t Apply(const std::string &text) {
        std::vector<char> line(text.begin(), text.end());
        line.push_back(0);
        int32_t id = PrepareDocumentLine(line.data());
        return id > 0 ? ApplyStateLine(id, line.data()) : 0;
    }
    std::string Document(const std::string &body, const char *lineEnd = "\r\n") {
        std::string text = std::string(kHeading) + lineEnd + ";Start of document" + lineEnd;
        for (const std::string &line : SplitLines(body)) text += line + lineEnd;
        return text + ";End of document" + lineEnd;
    }
    DocumentResult ReadText(const std::string &text) {
        const std::string path = folder_.File("doc.vx1");
        WriteWholeFile(path, text);
        return ReadDocument(path.c_str());
    }
    SettingsSnapshot snapshot_;
    TempFolder folder_;
};

TEST_F(DocumentTest, WrittenDocumentHoldsEveryControlOnce) {
    const std::string path = folder_.File("saved.vx1");
    strcpy(FileNamePath, "C:\\anims\\ball.gif");
    LocalBackgroundColor = 0x00FF00;
    ASSERT_EQ(WriteDocument(path.c_str()), DocumentDone);
    const std::string text = ReadWholeFile(path);
    std::vector<std::string> lines = SplitLines(text);
    const std::vector<std::string> head = {kHeading,          ";Start of document", "TXTFLD41=C:\\anims\\ball.gif",
                                           "CHKBOX19=0",      "CHKBOX20=1",         "CHKBOX15=0",
                                           "CHKBOX14=1",      "CHKBOX10=1",         "CHKBOX53=1",
                                           "CLRBTN54=65280",  "CMBBOX50=14",        "CMBBOX13=6"};
    ASSERT_GT(lines.size(), head.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + head.size()), head);
    EXPECT_EQ(lines.back(), ";End of document");
    EXPECT_EQ(lines.size(), head.size() + 42 + 1) << "one line per effect parameter";
    for (const char *expected : {"SCROLL100=5", "SCROLL103=15", "SCROLL193=1485", "CMBBOX172=0", "CHKBOX214=1",
                                 "CHKBOX160=1", "SCROLL148=2500"})
        EXPECT_NE(text.find(std::string("\r\n") + expected + "\r\n"), std::string::npos) << expected;
    // Emboss (table index 1) comes before Explode (2), each pane in id order.
    EXPECT_LT(text.find("SCROLL100="), text.find("SCROLL103="));
    EXPECT_LT(text.find("SCROLL103="), text.find("SCROLL205="));
    EXPECT_EQ(folder_.Names(), std::vector<std::string>{"saved.vx1"});
}

// A main-window box is checked from its variable, and a check box takes any nonzero state as
// checked, so a hand-edited settings value of 2 shows as checked there (the build and
// EffectBackgroundColor take it so); a pane box is checked only by 1.
TEST_F(DocumentTest, CheckBoxLinesShowTheStateTheBoxesTake) {
    const std::string path = folder_.File("boxes.vx1");
    LocalBackgroundUse = 2;
    Truecolour = 2;
    MainDither = 0;
    Style019Distributed = 2;
    ASSERT_EQ(WriteDocument(path.c_str()), DocumentDone);
    const std::string text = ReadWholeFile(path);
    for (const char *expected : {"CHKBOX53=1", "CHKBOX10=1", "CHKBOX15=0", "CHKBOX214=0"})
        EXPECT_NE(text.find(std::string("\r\n") + expected + "\r\n"), std::string::npos) << expected;
}

TEST_F(DocumentTest, DocumentRoundTripRestoresEveryControl) {
    const std::string path = folder_.File("saved.vx1");
    MainEffect = 7;
    Style015Angle = 100;
    Style010ChannelsOption = 3;
    CustomPalette = 0;
    strcpy(FileNamePath, "/tmp/a b.gif");
    ASSERT_EQ(WriteDocument(path.c_str()), DocumentDone);
    MainEffect = 1;
    Style015Angle = 2000;
    Style010ChannelsOption = 0;
    CustomPalette = 1;
    strcpy(FileNamePath, "other");
    ASSERT_EQ(ReadDocument(path.c_str()), DocumentDone);
    EXPECT_EQ(MainEffect, 7u);
    EXPECT_EQ(Style015Angle, 100u);
    EXPECT_EQ(Style010ChannelsOption, 3u);
    EXPECT_EQ(CustomPalette, 0u);
    EXPECT_STREQ(FileNamePath, "/tmp/a b.gif");
}

struct LineCase {
    std::string line;
    uint32_t *variable;
    uint32_t expected;
    int32_t applied;
};

TEST_F(DocumentTest, EachLineReachesOnlyTheControlOfItsIdAndKind) {
    const LineCase cases[] = {
        {"scroll100= = 7", &Style000Radius, 7, 1},
        {"SCROLL100=7\r", &Style000Radius, 7, 1},
        {"SCROLL100=99", &Style000Radius, 45, 1},   // the bar keeps its range
        {"SCROLL100=-3", &Style000Radius, 4, 1},
        {"SCROLL100=abc", &Style000Radius, 4, 1},   // no number reads 0, then the range
        {"SCROLL100", &Style000Radius, 5, 0},       // no "="
        {"CHKBOX100=1", &Style000Radius, 5, 0},     // a scroll bar ignores another kind's line
        {";SCROLL100=7", &Style000Radius, 5, 0},
        {"SCROLL0100=9", &Style000Radius, 9, 1},
        {"SCROLL999=4", &Style000Radius, 5, 0},     // no control 999
        {"SCROLL0=4", &Style000Radius, 5, 0},
        {"SCROL", &Style000Radius, 5, 0},
        {"SCROLL193=1485", &Style015Angle, 1485, 1},
        {"CMBBOX50=7", &MainEffect, 7, 1},
        {"CMBBOX50=20", &MainEffect, (uint32_t)-1, 1}, // beyond the list: nothing selected
        {"CMBBOX172=6", &Style010ChannelsOption, 6, 1},
        {"CMBBOX172=7", &Style010ChannelsOption, (uint32_t)-1, 1},
        {"CMBBOX13=9", &MainPalette, (uint32_t)-1, 1}, // no source, no "Match original"
        {"CMBBOX13=8", &MainPalette, 8, 1},
        {"CHKBOX214=0", &Style019Distributed, 0, 1},
        {"CHKBOX214=5", &Style019Distributed, 1, 1},
        {"CHKBOX14=0", &CustomPalette, 0, 1},
        {"chkbox53=0", &LocalBackgroundUse, 0, 1},
        {"CLRBTN54=255", &LocalBackgroundColor, 255, 1},
        {"CLRBTN54==16777215", &LocalBackgroundColor, 16777215, 1},
    };
    for (const LineCase &c : cases) {
        SCOPED_TRACE(c.line);
        snapshot_.Restore();
        EXPECT_EQ(Apply(c.line), c.applied);
        EXPECT_EQ(*c.variable, c.expected);
    }
    EXPECT_STREQ(EffectAt(7)->name, "Lens Flare");
    EXPECT_EQ((int32_t)SwirlEffect.params[0].controlId, 193);
    EXPECT_EQ(1485 + SwirlEffect.params[0].displayOffset, 45) << "display 194 shows the angle minus 1440";

    EXPECT_EQ(Apply("TXTFLD41=  C:\\x y.gif"), 1);
    EXPECT_STREQ(FileNamePath, "C:\\x y.gif");
    EXPECT_EQ(Apply("TXTFLD41=" + std::string(300, 'q')), 1);
    EXPECT_EQ(std::string(FileNamePath), std::string(259, 'q'));
    EXPECT_EQ(Apply("TXTFLD41="), 1);
    EXPECT_STREQ(FileNamePath, "");
}

TEST_F(DocumentTest, MatchOriginalIsOfferedWhenTheSourceHasAPalette) {
    RgbTriple palette[4] = {};
    AnimationHeaderSource header = {};
    header.palette = palette;
    header.paletteCount = 4;
    HGLOBAL frame = MakeDib24(2, 2, [](int32_t, int32_t) { return 0u; });
    AnimationFrameSource source = {frame, 0, 0, 0, 0};
    SourceAnimation = CreateAnimationObject(&header, &source, 1);
    GlobalFree(frame);
    ASSERT_NE(SourceAnimation, nullptr);
    EXPECT_EQ(Apply("CMBBOX13=9"), 1);
    EXPECT_EQ(MainPalette, 9u);
}

TEST_F(DocumentTest, FirstLineMustNameProductAndMaker) {
    struct Case {
        std::string text;
        DocumentResult result;
        uint32_t effect;
    } cases[] = {
        {"", DocumentDone, 14},
        {";Orvelle's file\r\nCMBBOX50=3\r\n", DocumentDamaged, 14},
        {";Vortica #1 Plugin\r\nCMBBOX50=3\r\n", DocumentDamaged, 14},
        {";vortica #1 plugin by orvelle\r\nCMBBOX50=3\r\n", DocumentDamaged, 14},
        {"Orvelle made this with Vortica #1 Plugin\r\nCMBBOX50=3\r\n", DocumentDone, 3},
        {"CMBBOX50=3 Vortica #1 Plugin Orvelle\r\nCMBBOX50=4\r\n", DocumentDone, 4},  // the first line is not applied
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        snapshot_.Restore();
        EXPECT_EQ(ReadText(c.text), c.result);
        EXPECT_EQ(MainEffect, c.effect);
    }
    EXPECT_EQ(ReadDocument(folder_.File("absent.vx1").c_str()), DocumentOpenFailed);
    EXPECT_STREQ(DocumentMessage(DocumentOpenFailed), "There has been an error opening the requested file.");
    EXPECT_STREQ(DocumentMessage(DocumentDamaged), "This file has been damaged.");
    EXPECT_STREQ(DocumentMessage(DocumentCreateFailed), "There has been an error creating the requested file.");
    EXPECT_EQ(DocumentMessage(DocumentDone), nullptr);
}

TEST_F(DocumentTest, BodyLinesApplyInOrderWithEitherLineEnd) {
    const std::string body = "SCROLL100=7\nCMBBOX50=3\nSCROLL999=4\nnonsense\nCMBBOX50=5\nCHKBOX10=0\n";
    for (const char *lineEnd : {"\r\n", "\n"}) {
        SCOPED_TRACE(lineEnd[0] == '\r' ? "CRLF" : "LF");
        snapshot_.Restore();
        ASSERT_EQ(ReadText(Document(body, lineEnd)), DocumentDone);
        EXPECT_EQ(Style000Radius, 7u);
        EXPECT_EQ(MainEffect, 5u) << "a later line overrides an earlier one";
        EXPECT_EQ(Truecolour, 0u);
    }
    // Only the heading and the start line: nothing changes.
    snapshot_.Restore();
    ASSERT_EQ(ReadText(std::string(kHeading) + "\r\n;Start of document\r\n"), DocumentDone);
    EXPECT_EQ(MainEffect, 14u);
    EXPECT_EQ(Style000Radius, 5u);
}

TEST_F(DocumentTest, LongLinesAreReadInPiecesOf8191Characters) {
    std::string first = "TXTFLD41=" + std::string(DocumentLineMaximum - 9, 'a');
    ASSERT_EQ(ReadText(std::string(kHeading) + "\r\n" + first + "SCROLL100=8\r\n"), DocumentDone);
    EXPECT_EQ(std::string(FileNamePath), std::string(259, 'a'));
    EXPECT_EQ(Style000Radius, 8u) << "the rest of the line is read as a line of its own";
}

TEST_F(DocumentTest, FailedWriteLeavesTheOldDocument) {
    const std::string path = folder_.File("old.vx1");
    const std::string old = Document("CMBBOX50=3");
    WriteWholeFile(path, old);
    unsigned long long (*const defaultNumber)(void) = ReplacementNumber;
    ReplacementNumber = [] { return 7ull; };
    std::filesystem::create_directory(path + ".0000000000000007.tmp");
    EXPECT_EQ(WriteDocument(path.c_str()), DocumentCreateFailed);
    ReplacementNumber = defaultNumber;
    EXPECT_EQ(ReadWholeFile(path), old);
    EXPECT_EQ(WriteDocument(folder_.File("missing/folder.vx1").c_str()), DocumentCreateFailed);
}

}  // namespace
