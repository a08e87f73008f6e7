// The playground's C API, natively: what the page relies on beyond the engine itself.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "formats/image_files.h"
#include "apps/web/web_api.h"
#include "host/animation.h"
#include "image/dib.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

class WebApiTest : public LeakCheck {
protected:
    void SetUp() override {
        LeakCheck::SetUp();
        dir_ = fs::temp_directory_path() / ("vortica_web_api_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        vx_close();
        fs::remove_all(dir_);
        LeakCheck::TearDown();
    }
    std::string Path(const std::string &name) const { return (dir_ / name).string(); }
    std::string Write(const std::string &name, const std::string &bytes) const {
        std::ofstream(Path(name), std::ios::binary) << bytes;
        return Path(name);
    }
    fs::path dir_;
};

std::string SourceJson() { return vx_source_json(); }

// The frames of an animation file as the native reader composes them, 24-bit.
std::vector<HGLOBAL> ComposedFrames(const std::string &path) {
    std::string error;
    AnimationFileInfo info;
    HGLOBAL block = ReadAnimationFile(path, &info, &error);
    std::vector<HGLOBAL> frames;
    if (!block) return frames;
    HGLOBAL held = SourceAnimation;
    SourceAnimation = block;
    FrameList list{nullptr, 0};
    LoadFrameList(&list);
    for (int32_t i = 0; i < list.count; ++i) {
        FrameRecord record;
        ReadFrameRecord(&list, i, &record);
        frames.push_back(DuplicateBlock(record.image));
    }
    FreeFrameList(&list);
    SourceAnimation = held;
    GlobalFree(block);
    return frames;
}

}  // namespace

// A file that is no animation is refused with the message the page shows; the source held
// before stays.
TEST_F(WebApiTest, DamagedFilesKeepTheHeldSource) {
    ASSERT_EQ(vx_open_sample(), 1);
    const std::string gifStart = "GIF89a\x40\x00\x40\x00\xF7\x00\x00";
    const struct {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"cut.gif", gifStart},
        {"empty.gif", ""},
        {"words.png", "not a picture at all"},
        {"random.anm", std::string(64, '\x5A')},
        // 20 bytes whose end chunk lies inside its own header: the header's size and palette
        // fields would be read past the block.
        {"short.anm", std::string("oMNA\x08\0\0\0xMNA", 12) + std::string(8, '\0')},
        {"unknown.bmp", "BM"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vx_open(Write(c.name, c.bytes).c_str(), c.name), 0);
        EXPECT_NE(std::string(vx_last_error()).find("could not be opened"), std::string::npos) << vx_last_error();
        EXPECT_NE(SourceJson().find("\"width\":320,\"height\":240,\"frames\":32"), std::string::npos) << SourceJson();
    }
    EXPECT_EQ(vx_open(Path("missing.gif").c_str(), "missing.gif"), 0);
}

// Settings the page sends: known keys take the value as the settings file would, unknown
// ones are refused; CustomPalette is the check box that is no setting.
TEST_F(WebApiTest, SettingsFollowTheFileRules) {
    const struct {
        const char *key, *value;
        int32_t accepted;
        const char *shown;  // in vx_settings_json, or null
    } cases[] = {
        {"MainEffect", "17", 1, "\"MainEffect\":17"},
        {"MainEffect", "  7", 1, "\"MainEffect\":7"},
        {"Style015Angle", "2000", 1, "\"Style015Angle\":2000"},
        {"FileNamePath", "some name.gif", 1, "\"FileNamePath\":\"some name.gif\""},
        {"CustomPalette", "0", 1, "\"CustomPalette\":0"},
        {"CustomPalette", "1", 1, "\"CustomPalette\":1"},
        {"mainEffect", "3", 0, nullptr},
        {"Main", "3", 0, nullptr},
        {"PatchLevel", "7", 0, "\"PatchLevel\""},  // written only: not offered at all
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        EXPECT_EQ(vx_set_setting(c.key, c.value), c.accepted);
        const std::string json = vx_settings_json();
        if (c.shown) {
            EXPECT_EQ(json.find(c.shown) != std::string::npos, c.accepted == 1) << json;
        }
    }
    vx_set_setting("MainEffect", "14");
    vx_set_setting("Style015Angle", "1485");
    vx_set_setting("FileNamePath", "");
}

// The result the page plays: with supercompression, later frames show the frames before
// through their transparent pixels, exactly as the written GIF does when read back.
TEST_F(WebApiTest, ResultFramesShowWhatTheGifShows) {
    if (!GifSupported()) GTEST_SKIP() << "this build writes no GIF files";
    ASSERT_EQ(vx_open_sample(), 1);
    for (const char *line : {"MainEffect=17", "Truecolour=0", "MainSupercompress=1", "CustomPalette=1"}) {
        const std::string assignment = line;
        const size_t equals = assignment.find('=');
        ASSERT_EQ(vx_set_setting(assignment.substr(0, equals).c_str(), assignment.substr(equals + 1).c_str()), 1);
    }
    ASSERT_EQ(vx_build(0), 1) << vx_last_error();
    ASSERT_EQ(vx_result_count(), 32);
    ASSERT_EQ(vx_write_result(Path("result.gif").c_str()), 1) << vx_last_error();
    const std::vector<HGLOBAL> composed = ComposedFrames(Path("result.gif"));
    ASSERT_EQ(composed.size(), 32u);

    // Played forwards, then a jump back, which starts the composition again. Only pixels
    // that frame 0 leaves see-through may stay so; there the GIF shows its background.
    int32_t seeThrough = 0;
    std::vector<uint8_t> firstAlpha;
    for (int32_t index : {0, 1, 2, 3, 10, 31, 5}) {
        SCOPED_TRACE(index);
        ASSERT_EQ(vx_result_frame(index), 1);
        ASSERT_EQ(vx_image_width(), 320);
        ASSERT_EQ(vx_image_height(), 240);
        const uint8_t *rgba = vx_image_rgba();
        int32_t wrong = 0;
        for (int32_t y = 0; y < 240; ++y)
            for (int32_t x = 0; x < 320; ++x) {
                const uint8_t *p = rgba + ((size_t)y * 320 + x) * 4;
                if (index == 0) firstAlpha.push_back(p[3]);
                if (p[3] == 0) {
                    seeThrough++;
                    wrong += firstAlpha[(size_t)y * 320 + x] != 0;
                    continue;
                }
                wrong += RGB(p[0], p[1], p[2]) != (COLORREF)PixelAt(composed[(size_t)index], x, y);
            }
        EXPECT_EQ(wrong, 0);
    }
    EXPECT_GT(seeThrough, 0) << "the sample's white pixels are see-through in every frame that keeps them";
    for (HGLOBAL frame : composed) GlobalFree(frame);
    EXPECT_EQ(vx_result_frame(32), 0);
    vx_set_setting("MainEffect", "14");
    vx_set_setting("Truecolour", "1");
    vx_set_setting("MainSupercompress", "0");
}

// A .gif cannot hold true-colour frames: the download is refused with a reason, .anm works.
TEST_F(WebApiTest, TrueColourResultsRefuseGif) {
    ASSERT_EQ(vx_open_sample(), 1);
    ASSERT_EQ(vx_set_setting("Truecolour", "1"), 1);
    ASSERT_EQ(vx_build(1), 1) << vx_last_error();
    EXPECT_EQ(vx_result_true_colour(), 1);
    EXPECT_EQ(vx_write_result(Path("result.gif").c_str()), 0);
    EXPECT_NE(std::string(vx_last_error()).find("true-colour"), std::string::npos) << vx_last_error();
    EXPECT_FALSE(fs::exists(Path("result.gif")));
    EXPECT_EQ(vx_write_result(Path("result.anm").c_str()), 1) << vx_last_error();
}

// Transparent source pixels are composed over the background colour the effects use, as the
// command line composes them, and again when that colour changes.
TEST_F(WebApiTest, TransparentPixelsTakeTheBackgroundColour) {
    if (!GifSupported()) GTEST_SKIP() << "this build writes no GIF files";
    RgbPalette palette = {};
    palette[1] = {200, 40, 10};
    HGLOBAL frame = CreatePackedDib(4, 2, palette, 8);
    ASSERT_NE(frame, nullptr);
    void *p = GlobalLock(frame);
    for (int32_t x = 0; x < 4; ++x) SetDibPixel(p, x, 0, 1);  // row 1 stays index 0, transparent
    GlobalUnlock(frame);
    OutputAnimation gif;
    gif.palette = palette;
    gif.paletteCount = 256;
    gif.frames.push_back({frame, 10, 0});
    std::string error;
    ASSERT_TRUE(WriteGifFile(Path("clear.gif"), gif, &error)) << error;
    GlobalFree(frame);

    ASSERT_EQ(vx_open(Path("clear.gif").c_str(), "clear.gif"), 1) << vx_last_error();
    ASSERT_EQ(vx_set_setting("LocalBackgroundUse", "1"), 1);
    for (const COLORREF background : {0x0000FF00u, 0x00123456u}) {
        SCOPED_TRACE(background);
        ASSERT_EQ(vx_set_setting("LocalBackgroundColor", std::to_string(background).c_str()), 1);
        ASSERT_EQ(vx_preview(0), 1) << vx_last_error();
        HGLOBAL first = LoadPreviewFrame();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ((COLORREF)PixelAt(first, 2, 1), background);
        EXPECT_EQ((COLORREF)PixelAt(first, 2, 0), RGB(200, 40, 10));
        GlobalFree(first);
    }
    vx_set_setting("LocalBackgroundUse", "0");
}

namespace {

std::string ReadAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t Le(const std::string &bytes, size_t at, int size) {
    uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = value << 8 | (uint8_t)bytes.at(at + (size_t)i);
    return value;
}

// The entries of a .zip file as its central directory lists them: name and stored bytes.
std::vector<std::pair<std::string, std::string>> ZipEntries(const std::string &zip) {
    std::vector<std::pair<std::string, std::string>> entries;
    const size_t end = zip.rfind(std::string("PK\5\6", 4));
    if (end == std::string::npos) return entries;
    size_t at = Le(zip, end + 16, 4);
    for (uint32_t i = 0, count = Le(zip, end + 10, 2); i < count && Le(zip, at, 4) == 0x02014b50; ++i) {
        const uint32_t method = Le(zip, at + 10, 2), size = Le(zip, at + 20, 4);
        const uint32_t nameLength = Le(zip, at + 28, 2), extra = Le(zip, at + 30, 2), comment = Le(zip, at + 32, 2);
        const uint32_t local = Le(zip, at + 42, 4);
        const std::string name = zip.substr(at + 46, nameLength);
        const size_t data = local + 30 + Le(zip, local + 26, 2) + Le(zip, local + 28, 2);
        entries.emplace_back(name, method == 0 ? zip.substr(data, size) : std::string("(compressed)"));
        at += 46 + nameLength + extra + comment;
    }
    return entries;
}

}  // namespace

// The .png frames travel as one .zip: the very files the .png output writes, under the same
// names, and nothing is left beside the archive.
TEST_F(WebApiTest, FramesZipHoldsThePngFrames) {
#ifndef VORTICA_WEB_ZIP
    GTEST_SKIP() << "this build has no minizip sources";
#else
    if (!PngSupported()) GTEST_SKIP() << "this build writes no PNG files";
    ASSERT_EQ(vx_open_sample(), 1);
    ASSERT_EQ(vx_set_setting("Truecolour", "0"), 1);
    ASSERT_EQ(vx_build(0), 1) << vx_last_error();
    fs::create_directories(Path("loose"));
    ASSERT_EQ(vx_write_result(Path("loose/sample-vortica.png").c_str()), 1) << vx_last_error();
    ASSERT_EQ(vx_write_result(Path("sample-vortica.zip").c_str()), 1) << vx_last_error();
    const auto entries = ZipEntries(ReadAll(Path("sample-vortica.zip")));
    ASSERT_EQ(entries.size(), 32u);
    for (size_t i = 0; i < entries.size(); ++i) {
        char name[48];
        std::snprintf(name, sizeof name, "sample-vortica_%03zu.png", i);
        EXPECT_EQ(entries[i].first, name);
        EXPECT_TRUE(entries[i].second == ReadAll(Path(std::string("loose/") + name))) << name;
    }
    size_t files = 0;
    for (const auto &item : fs::directory_iterator(dir_)) files += item.is_regular_file();
    EXPECT_EQ(files, 1u) << "only the .zip is written beside it";
    vx_set_setting("Truecolour", "1");
#endif
}

// A result belongs to the source it was made from: opening another one forgets it.
TEST_F(WebApiTest, NewSourceForgetsTheResult) {
    ASSERT_EQ(vx_open_sample(), 1);
    ASSERT_EQ(vx_build(0), 1) << vx_last_error();
    ASSERT_EQ(vx_result_count(), 32);
    ASSERT_EQ(vx_open_sample(), 1);
    EXPECT_EQ(vx_result_count(), 0);
    EXPECT_EQ(vx_write_result(Path("old.anm").c_str()), 0);
    EXPECT_FALSE(fs::exists(Path("old.anm")));
}

// What the command line prints as a warning reaches the page, once: skipped settings lines,
// a file that holds no settings, a GIF that breaks off, "Match original" without a palette.
TEST_F(WebApiTest, WarningsAreHandedOverOnce) {
    vx_take_warnings();
    const struct {
        const char *contents;
        std::vector<const char *> expected;
    } files[] = {
        {"[PlugIn]\r\nFoo = 1\r\nMainEffect = 3\r\n", {"s.ini: line 2: no setting is called \"Foo\"; the line is skipped\n"}},
        {"shopping list\r\nmilk\r\n", {"line 1: no setting is called \"shopping\"", "line 2: no setting is called \"milk\"", "s.ini holds no settings"}},
        {"a\nb\nc\nd\ne\nf\ng\nMainEffect = 3\n", {"line 5: no setting is called \"e\"", "s.ini: 2 more lines are skipped"}},
        {"[PlugIn]\r\n; a comment\r\nMainEffect = 3\r\n", {}},
    };
    for (const auto &f : files) {
        SCOPED_TRACE(f.contents);
        ASSERT_EQ(vx_read_settings(Write("s.ini", f.contents).c_str(), "s.ini"), 1) << vx_last_error();
        const std::string warnings = vx_take_warnings();
        for (const char *line : f.expected) EXPECT_NE(warnings.find(line), std::string::npos) << warnings;
        if (f.expected.empty()) {
            EXPECT_EQ(warnings, "");
        }
        EXPECT_EQ(std::string(vx_take_warnings()), "");
        EXPECT_NE(std::string(vx_settings_json()).find("\"MainEffect\":3"), std::string::npos);
    }
    vx_set_setting("MainEffect", "14");

    ASSERT_EQ(vx_open_sample(), 1);
    const std::string before = vx_settings_json();
    vx_set_setting("Truecolour", "0");
    vx_set_setting("CustomPalette", "0");
    vx_set_setting("MainPalette", "9");
    ASSERT_EQ(vx_build(0), 1) << vx_last_error();
    EXPECT_NE(std::string(vx_take_warnings()).find("sample.gif has no palette of its own: \"Match original\" makes an adaptive palette"),
              std::string::npos);
    if (GifSupported()) {
        ASSERT_EQ(vx_write_result(Path("whole.gif").c_str()), 1) << vx_last_error();
        std::ifstream in(Path("whole.gif"), std::ios::binary);
        const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_EQ(vx_open(Write("cut.gif", whole.substr(0, whole.size() / 2)).c_str(), "cut.gif"), 1) << vx_last_error();
        const std::string warning = vx_take_warnings();
        EXPECT_EQ(warning.rfind("cut.gif: the file breaks off after frame ", 0), 0u) << warning;
        EXPECT_NE(warning.find("complete frames are kept"), std::string::npos) << warning;
    }
    for (const char *key : {"Truecolour", "CustomPalette", "MainPalette"}) {
        const std::string field = std::string("\"") + key + "\":";
        const size_t at = before.find(field) + field.size();
        vx_set_setting(key, before.substr(at, before.find_first_of(",}", at) - at).c_str());
    }
}

// The dither rounding is the build's own choice: floor unless asked, any other value refused.
TEST_F(WebApiTest, DitherRoundingChangesOnlyTheDitherAskedFor) {
    ASSERT_EQ(vx_open_sample(), 1);
    for (const char *line : {"Truecolour=0", "CustomPalette=1", "MainDither=1"}) {
        const std::string assignment = line;
        const size_t equals = assignment.find('=');
        ASSERT_EQ(vx_set_setting(assignment.substr(0, equals).c_str(), assignment.substr(equals + 1).c_str()), 1);
    }
    const auto built = [&](int32_t rounding) {
        EXPECT_EQ(vx_set_dither_rounding(rounding), 1);
        EXPECT_EQ(vx_build(0), 1) << vx_last_error();
        EXPECT_EQ(vx_write_result(Path("result.anm").c_str()), 1) << vx_last_error();
        std::ifstream in(Path("result.anm"), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string floor = built(0), nearest = built(1), zero = built(2);
    EXPECT_FALSE(floor.empty());
    EXPECT_TRUE(floor != nearest);
    EXPECT_TRUE(nearest != zero);
    EXPECT_TRUE(built(0) == floor);
    EXPECT_EQ(vx_set_dither_rounding(3), 0);
    EXPECT_EQ(vx_set_dither_rounding(-1), 0);
    vx_set_setting("Truecolour", "1");
    vx_set_setting("MainDither", "0");
}
