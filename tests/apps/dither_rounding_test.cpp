// --dither-rounding: floor is the dither without the option; the symmetric roundings are
// builds of their own, the same for every job count; anything else is a usage error.
#include "tests/apps/vortica_fixture.h"

namespace {

// Builds one small sample with apply again and again, varying the rounding and the job count, and
// compares the output files byte for byte. Built fixes the remaining options and returns the
// finished file's bytes, while the usage-error test calls the command line directly with values
// and a command that must be refused.
class DitherRoundingTest : public VorticaTest {
protected:
    std::string Built(const std::string &input, std::vector<std::string> extra) {
        const std::string output = Path("out.anm");
        // Dithering acts on palette output, so true colour is switched off and the custom palette
        // asked for.
        std::vector<std::string> args = {"apply", input, output, "--quiet", "--effect", "Swirl", "--no-true-colour",
                                         "--custom-palette", "--dither"};
        args.insert(args.end(), extra.begin(), extra.end());
        EXPECT_EQ(Vortica(args), 0);
        const std::string bytes = FileBytes(output);
        // Removed so that a later build which writes nothing cannot be judged by these bytes.
        std::remove(output.c_str());
        return bytes;
    }
};

TEST_F(DitherRoundingTest, FloorIsTheDefaultAndTheOthersDifferAlikeForEveryJobCount) {
    const std::string input = Path("in.anm");
    ASSERT_EQ(Vortica({"sample", input, "--size", "48x36", "--frames", "4"}), 0);
    const std::string plain = Built(input, {"--jobs", "1"});
    EXPECT_FALSE(plain.empty());
    EXPECT_TRUE(Built(input, {"--dither-rounding", "floor", "--jobs", "3"}) == plain);
    for (const char *rounding : {"nearest", "zero"}) {
        SCOPED_TRACE(rounding);
        const std::string one = Built(input, {"--dither-rounding", rounding, "--jobs", "1"});
        EXPECT_FALSE(one == plain);
        EXPECT_TRUE(Built(input, {"--dither-rounding", rounding, "--jobs", "3"}) == one);
    }
}

TEST_F(DitherRoundingTest, OtherValuesAndCommandsAreUsageErrors) {
    const std::string input = Path("in.anm");
    ASSERT_EQ(Vortica({"sample", input, "--size", "16x16", "--frames", "1"}), 0);
    // "Nearest" holds the names to lower case; with the empty value the message ends right after
    // its colon and space.
    for (const char *bad : {"round", "Nearest", ""}) {
        const Outcome outcome = Captured({"apply", input, Path("out.anm"), "--dither-rounding", bad});
        EXPECT_EQ(outcome.exit, 2) << bad;
        EXPECT_EQ(outcome.FirstLine(), std::string("vortica: --dither-rounding takes floor, nearest or zero: ") + bad);
    }
    EXPECT_EQ(Captured({"convert", input, Path("out.gif"), "--dither-rounding", "nearest"}).exit, 2);
}

}  // namespace
