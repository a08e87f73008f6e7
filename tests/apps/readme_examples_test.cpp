// Every example of the README's vortica section, run as written through a shell in a folder
// that holds the files they name, so that none of them can drift from the program.
#include "tests/apps/vortica_fixture.h"

#include <cstdlib>

#include "effects/document.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace {

class ReadmeExamplesTest : public VorticaTest {};

// The command lines of the first sh block after the vortica heading, comments cut off.
std::vector<std::string> VorticaExamples(const std::string &readme) {
    std::vector<std::string> examples;
    std::ifstream in(readme);
    std::string line;
    bool section = false, block = false;
    while (std::getline(in, line)) {
        if (line.rfind("## ", 0) == 0) section = line == "## The vortica command";
        if (!section) continue;
        if (line.rfind("```", 0) == 0) {
            if (block) break;
            block = true;
            continue;
        }
        if (!block || line.rfind("vortica ", 0) != 0) continue;
        const size_t comment = line.find("  #");
        line = line.substr(0, comment);
        line.erase(line.find_last_not_of(' ') + 1);
        examples.push_back(line);
    }
    return examples;
}

TEST_F(ReadmeExamplesTest, EveryExampleRunsAsWritten) {
#ifdef _WIN32
    GTEST_SKIP() << "the examples are shell lines of the native program";
#else
    if (!GifSupported() || !PngSupported()) GTEST_SKIP() << "the examples use GIF and PNG files";
    const std::vector<std::string> examples = VorticaExamples(VORTICA_SOURCE_DIR "/README.md");
    ASSERT_GE(examples.size(), 10u) << "the README's examples were not found";
    // The files the examples name.
    ASSERT_EQ(Vortica({"sample", Path("in.gif"), "--frames", "3", "--size", "40x30"}), ExitDone);
    HGLOBAL still = HalfTransparentFrame(40, 30);
    std::string error;
    ASSERT_TRUE(WritePngFile(Path("in.png"), {still, 0, -1}, &error)) << error;
    GlobalFree(still);
    std::ofstream(Path("my.ini"), std::ios::binary) << "[PlugIn]\r\nMainEffect = 7\r\nStyle007Cycles = 4\r\n";
    ASSERT_EQ(WriteDocument(Path("look.vx1").c_str()), DocumentDone);
    for (const std::string &example : examples) {
        SCOPED_TRACE(example);
        const std::string errors = dir.string() + ".stderr";
        const std::string command =
            "cd \"" + dir.string() + "\" && { \"" VORTICA_PROGRAM "\"" + example.substr(7) + "; } 2>\"" + errors + "\" >/dev/null";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << FileBytes(errors).substr(0, 600);
        std::remove(errors.c_str());
    }
    EXPECT_TRUE(fs::exists(Path("frames.gif"))) << "the sequence example read the frames an earlier one wrote";
    // Every animation the examples wrote reads back.
    for (const std::string &name : Files()) {
        if (AnimationFileKindOf(name) == FileKindUnknown) continue;
        HGLOBAL animation = ReadAnimationFile(Path(name), nullptr, &error);
        EXPECT_NE(animation, nullptr) << name << ": " << error;
        if (animation) GlobalFree(animation);
    }
#endif
}

}  // namespace
