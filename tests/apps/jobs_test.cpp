// --jobs: one thread and eight give the same files for every effect and colour option.
#include "effects/effect_table.h"
#include "effects/water_drops_ripple.h"
#include "tests/apps/vortica_fixture.h"

#if defined(__linux__)
#include <sched.h>
#endif

#include "apps/vortica/invocation.h"

namespace {

// Runs the same command with different --jobs counts and compares the output files byte for byte.
// The fixture pins the water drops clock to one constant around each test, so a result that
// depends on the time cannot differ between two runs. Its helper runs a command, reads the file
// and deletes it, which lets runs share one output path. The remaining tests check the accepted
// range of --jobs and, on Linux, that the default follows the processor affinity.
int64_t FixedClock() { return 987654; }

class JobsTest : public VorticaTest {
protected:
    void SetUp() override {
        VorticaTest::SetUp();
        SetWaterDropsClock(FixedClock);
    }
    void TearDown() override {
        SetWaterDropsClock(nullptr);
        VorticaTest::TearDown();
    }
    // The bytes of OUTPUT after the command with --jobs jobs.
    std::string Output(std::vector<std::string> args, const std::string &output, int jobs) {
        args.push_back("--jobs");
        args.push_back(std::to_string(jobs));
        args.push_back("--quiet");
        EXPECT_EQ(Vortica(args), 0);
        const std::string bytes = FileBytes(output);
        // Without this, a later run that wrote nothing could be compared using the file left by
        // the run before.
        std::remove(output.c_str());
        return bytes;
    }
};

TEST_F(JobsTest, OneJobAndEightGiveTheSameFilesForEveryEffectAndColourOption) {
    const std::string input = Path("in.anm");
    ASSERT_EQ(Vortica({"sample", input, "--size", "40x30", "--frames", "5"}), 0);
    const std::vector<std::vector<std::string>> colourOptions = {
        {"--no-true-colour", "--custom-palette", "--dither", "--supercompress"},
        {"--no-true-colour", "--custom-palette", "--supercompress"},
        {"--no-true-colour", "--palette", "5", "--dither"},
        {"--no-true-colour", "--palette", "0", "--dither"},
        {"--no-true-colour", "--palette", "1"},
        {"--true-colour"},
    };
    std::vector<std::string> kinds = {"anm"};
    if (GifSupported()) kinds.push_back("gif");
    for (const EffectEntry *entry : EffectTable)
        for (const auto &colour : colourOptions)
            for (const std::string &kind : kinds) {
                // Looks only at the first option, so --true-colour must stay first in its list.
                if (kind == "gif" && colour[0] == "--true-colour") continue;  // a GIF cannot hold it
                std::string trace = std::string(entry->name) + " ." + kind;
                for (const std::string &option : colour) trace += " " + option;
                SCOPED_TRACE(trace);
                const std::string output = Path("out." + kind);
                std::vector<std::string> args = {"apply", input, output, "--effect", entry->name};
                args.insert(args.end(), colour.begin(), colour.end());
                const std::string one = Output(args, output, 1), eight = Output(args, output, 8);
                // Two empty results would compare equal, so at least one must be shown to hold
                // bytes.
                EXPECT_FALSE(one.empty());
                EXPECT_TRUE(one == eight);
            }
}

TEST_F(JobsTest, ConvertWritesTheSameFileForEveryJobCount) {
    if (!GifSupported()) GTEST_SKIP() << "this build writes no .gif files";
    const std::string input = Path("in.anm"), output = Path("out.gif");
    ASSERT_EQ(Vortica({"sample", input, "--size", "64x48", "--frames", "9"}), 0);
    const std::string one = Output({"convert", input, output}, output, 1);
    EXPECT_FALSE(one.empty());
    for (int jobs : {2, 3, 8}) EXPECT_TRUE(Output({"convert", input, output}, output, jobs) == one) << jobs;
}

TEST_F(JobsTest, JobsTakesOneToOneThousandTwentyFour) {
    const std::string input = Path("in.anm");
    ASSERT_EQ(Vortica({"sample", input, "--size", "16x16", "--frames", "1"}), 0);
    // 0 and 1025 lie just outside the range; 1024 is accepted below. For the empty argument the
    // expected message ends right after the colon and space.
    for (const char *bad : {"0", "-2", "1025", "many", ""}) {
        const Outcome outcome = Captured({"apply", input, Path("out.anm"), "--jobs", bad});
        EXPECT_EQ(outcome.exit, 2) << bad;
        EXPECT_EQ(outcome.FirstLine(), std::string("vortica: --jobs takes 1..1024: ") + bad);
    }
    EXPECT_EQ(Captured({"apply", input, Path("out.anm"), "--jobs", "1024", "--quiet"}).exit, 0);
    // Here 2 is within range, yes the effects command still exits with 2.
    EXPECT_EQ(Captured({"effects", "--jobs", "2"}).exit, 2);
}

#if defined(__linux__)
// Under taskset or a container's CPU set, the default --jobs is what the process may use.
TEST_F(JobsTest, DefaultJobsAreTheProcessorsThisProcessMayRunOn) {
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    EXPECT_EQ(vortica::ProcessorsAvailable(), CPU_COUNT(&allowed));
    int first = 0;
    while (!CPU_ISSET(first, &allowed)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const int32_t limited = vortica::ProcessorsAvailable();
    // The full set is restored before the result is checked, so later tests are not confined to
    // one processor.
    ASSERT_EQ(sched_setaffinity(0, sizeof allowed, &allowed), 0);
    EXPECT_EQ(limited, 1);
}
#endif

}  // namespace
