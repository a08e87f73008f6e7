// Where outputs go: the names PNG frames get and the earlier frames they remove, pipes and
// devices written in place, temporaries made for the user alone, two writers of one sequence
// at once, and a program stopped while it writes.
#include "tests/apps/vortica_fixture.h"

#include <chrono>
#include <set>
#include <thread>

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>
extern char **environ;
#endif

namespace {

class OutputPathsTest : public VorticaTest {
protected:
    void SetUp() override {
        VorticaTest::SetUp();
        if (!PngSupported()) GTEST_SKIP() << "this build has no PNG files";
        ASSERT_EQ(Vortica({"sample", Path("three.anm"), "--frames", "3", "--size", "16x16"}), ExitDone);
        ASSERT_EQ(Vortica({"sample", Path("one.anm"), "--frames", "1", "--size", "16x16"}), ExitDone);
    }
    // The files of the folder other than the inputs.
    std::vector<std::string> Outputs() const {
        std::vector<std::string> names;
        for (const std::string &name : Files())
            if (name != "three.anm" && name != "one.anm" && name != "two.anm" && name != "source.anm") names.push_back(name);
        return names;
    }
};

TEST_F(OutputPathsTest, FramesGoToTheNamesTheOutputMeansAndOnlyOursAreRemoved) {
    ASSERT_EQ(Vortica({"sample", Path("two.anm"), "--frames", "2", "--size", "16x16"}), ExitDone);
    ASSERT_EQ(Vortica({"convert", Path("one.anm"), Path("own.png"), "-q"}), ExitDone);
    const std::string ours = FileBytes(Path("own.png"));
    fs::remove(Path("own.png"));
    const struct {
        const char *input, *output;
        std::vector<std::string> ours, theirs, after;
        const char *joining; // the first file a warning names as joining the new frames
    } cases[] = {
        {"three.anm", "x.png", {}, {}, {"x_000.png", "x_001.png", "x_002.png"}, nullptr},
        // A name like an input sequence's means that sequence.
        {"three.anm", "x_000.png", {}, {}, {"x_000.png", "x_001.png", "x_002.png"}, nullptr},
        {"three.anm", "x_%03d.png", {}, {}, {"x_000.png", "x_001.png", "x_002.png"}, nullptr},
        // One frame is the file named, unless that names a sequence.
        {"one.anm", "x.png", {}, {}, {"x.png"}, nullptr},
        {"one.anm", "x_000.png", {}, {}, {"x_000.png"}, nullptr},
        {"one.anm", "x_%03d.png", {}, {}, {"x_000.png"}, nullptr},
        // Our earlier frames of the pattern go; names this program never writes stay.
        {"three.anm", "x.png", {"x_003.png", "x_1000.png", "x_0005.png", "x_00010.png", "x_extra.png", "x.png"}, {},
         {"x.png", "x_0005.png", "x_000.png", "x_00010.png", "x_001.png", "x_002.png", "x_extra.png"}, nullptr},
        {"one.anm", "x.png", {"x_000.png", "x_001.png", "x_0001.png"}, {}, {"x.png", "x_0001.png"}, nullptr},
        {"one.anm", "x_000.png", {"x_001.png", "x.png"}, {}, {"x.png", "x_000.png"}, nullptr},
        {"three.anm", "y.png", {"x_003.png"}, {}, {"x_003.png", "y_000.png", "y_001.png", "y_002.png"}, nullptr},
        // A shorter sequence over our longer one leaves none of the old frames.
        {"two.anm", "x.png", {"x_000.png", "x_001.png", "x_002.png"}, {}, {"x_000.png", "x_001.png"}, nullptr},
        // Frames another program wrote stay; those that follow the new ones are named.
        {"three.anm", "x.png", {}, {"x_003.png", "x_004.png", "x_1000.png"},
         {"x_000.png", "x_001.png", "x_002.png", "x_003.png", "x_004.png", "x_1000.png"}, "x_003.png"},
        {"one.anm", "x.png", {}, {"x_000.png", "x_001.png"}, {"x.png", "x_000.png", "x_001.png"}, nullptr},
        {"one.anm", "x_000.png", {"x_002.png"}, {"x_001.png"}, {"x_000.png", "x_001.png"}, "x_001.png"},
        {"two.anm", "x.png", {"x_003.png"}, {"x_002.png", "x_004.png"}, {"x_000.png", "x_001.png", "x_002.png", "x_004.png"},
         "x_002.png"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.input) + " -> " + c.output);
        for (const std::string &name : Outputs()) fs::remove(Path(name));
        for (const std::string &name : c.ours) std::ofstream(Path(name), std::ios::binary) << ours;
        for (const std::string &name : c.theirs) std::ofstream(Path(name)) << "another program's";
        const Outcome outcome = Captured({"convert", Path(c.input), Path(c.output)});
        ASSERT_EQ(outcome.exit, ExitDone) << outcome.errors;
        std::vector<std::string> expected = c.after;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Outputs(), expected);
        for (const std::string &name : c.theirs) EXPECT_EQ(FileBytes(Path(name)), "another program's") << name;
        EXPECT_EQ(outcome.errors.find("not written by vortica") != std::string::npos, c.joining != nullptr) << outcome.errors;
        if (c.joining) {
            EXPECT_NE(outcome.errors.find("warning: " + Path(c.joining)), std::string::npos) << outcome.errors;
        }
        // The files it wrote are named on stderr.
        const size_t frames = std::string(c.input) == "one.anm" ? 1 : std::string(c.input) == "two.anm" ? 2 : 3;
        const std::vector<std::string> written = PngFrameNames(Path(c.output), frames);
        EXPECT_NE(outcome.errors.find("wrote " + written.front()), std::string::npos) << outcome.errors;
        for (const std::string &name : written) EXPECT_TRUE(IsOwnPngFile(name)) << name;
        const Outcome quiet = Captured({"convert", Path(c.input), Path(c.output), "-q"});
        EXPECT_EQ(quiet.errors.find("wrote"), std::string::npos) << "-q names nothing: " << quiet.errors;
    }
}

// The frames ffmpeg writes of a GIF stay beside a PNG output of the same name.
TEST_F(OutputPathsTest, FramesOfOtherProgramsStay) {
    if (std::system("ffmpeg -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no ffmpeg installed";
    ASSERT_EQ(Vortica({"convert", Path("three.anm"), Path("three.gif"), "-q"}), ExitDone);
    const std::string command = "ffmpeg -loglevel error -i \"" + Path("three.gif") + "\" \"" + Path("ff_%03d.png") + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::vector<std::string> before = Outputs();
    ASSERT_GE(before.size(), 3u);
    EXPECT_FALSE(IsOwnPngFile(Path("ff_001.png")));
    ASSERT_EQ(Vortica({"convert", Path("one.anm"), Path("ff.png"), "-q"}), ExitDone);
    std::vector<std::string> after = before;
    after.push_back("ff.png");
    std::sort(after.begin(), after.end());
    EXPECT_EQ(Outputs(), after);
}

// PNG frames hold no timing: a warning says so once, and only when there was timing.
TEST_F(OutputPathsTest, PngFramesWarnOnceThatTheyHoldNoTiming) {
    const Outcome timed = Captured({"convert", Path("three.anm"), Path("t.png"), "-q"});
    EXPECT_EQ(timed.exit, ExitDone);
    EXPECT_EQ(std::count(timed.errors.begin(), timed.errors.end(), '\n'), 1) << timed.errors;
    EXPECT_NE(timed.errors.find("PNG frames carry no delays or loop count"), std::string::npos) << timed.errors;
    EXPECT_EQ(Captured({"convert", Path("one.anm"), Path("o.png"), "-q"}).errors, "");
    // Read back, the sequence has no timing to lose.
    EXPECT_EQ(Captured({"convert", Path("t_000.png"), Path("u.png"), "-q"}).errors, "");
}

TEST_F(OutputPathsTest, TemporariesAreNewAndTheUsersAloneUntilRenamed) {
#ifdef _WIN32
    GTEST_SKIP() << "permission bits are POSIX";
#else
    const mode_t before = umask(022);
    std::ofstream(Path("taken.gif")) << "someone else's";
    SafeOutput output;
    const std::string temporary = BeginSafeOutput(&output, Path("new.gif"));
    struct stat made {};
    ASSERT_EQ(stat(temporary.c_str(), &made), 0) << "the temporary is made at once";
    EXPECT_EQ(made.st_mode & 07777, 0600u);
    std::ofstream(temporary) << "written";
    std::string error;
    ASSERT_TRUE(CommitSafeOutput(&output, &error)) << error;
    struct stat renamed {};
    ASSERT_EQ(stat(Path("new.gif").c_str(), &renamed), 0);
    EXPECT_EQ(renamed.st_mode & 07777, 0644u) << "a new output gets a new file's bits";
    EXPECT_EQ(FileBytes(Path("new.gif")), "written");
    EXPECT_FALSE(fs::exists(temporary));
    // Abandoned, nothing is left.
    const std::string dropped = BeginSafeOutput(&output, Path("dropped.gif"));
    EXPECT_TRUE(fs::exists(dropped));
    AbandonSafeOutput(&output);
    EXPECT_FALSE(fs::exists(dropped));
    EXPECT_FALSE(fs::exists(Path("dropped.gif")));
    // A umask that takes everything (a browser's in-memory files have one) leaves the owner
    // a file to read.
    umask(0777);
    std::ofstream(BeginSafeOutput(&output, Path("owned.gif"))) << "written";
    const bool committed = CommitSafeOutput(&output, &error);
    umask(before);
    ASSERT_TRUE(committed) << error;
    struct stat owned {};
    ASSERT_EQ(stat(Path("owned.gif").c_str(), &owned), 0);
    EXPECT_EQ(owned.st_mode & 07777, 0600u);
#endif
}

// A commit of several files whose rename fails part-way leaves the old files, each whole,
// and no new one beside them.
TEST_F(OutputPathsTest, AFailedRenameBringsBackTheOldFiles) {
    const std::vector<std::string> names = {"f_000.png", "f_001.png", "f_002.png", "f_003.png"};
    for (size_t failing = 0; failing < names.size(); ++failing) {
        SCOPED_TRACE("rename " + std::to_string(failing) + " fails");
        for (const std::string &name : Outputs()) fs::remove(Path(name));
        // f_002.png is new; the others are replaced.
        for (const std::string &name : names)
            if (name != "f_002.png") std::ofstream(Path(name)) << "old " << name;
        SafeOutput output;
        std::vector<std::string> temporaries;
        for (const std::string &name : names) {
            temporaries.push_back(BeginSafeOutput(&output, Path(name)));
            std::ofstream(temporaries.back()) << "new";
        }
        // A temporary gone: its rename fails as one that cannot replace its target does.
        fs::remove(temporaries[failing]);
        std::string error;
        EXPECT_FALSE(CommitSafeOutput(&output, &error));
        EXPECT_NE(error.find(Path(names[failing]) + ": "), std::string::npos) << error;
        EXPECT_EQ(error.find(";"), std::string::npos) << "every old file came back: " << error;
        EXPECT_EQ(Outputs(), (std::vector<std::string>{"f_000.png", "f_001.png", "f_003.png"}));
        for (const std::string &name : Outputs()) EXPECT_EQ(FileBytes(Path(name)), "old " + name);
    }
}

// A temporary's name fits wherever the output's name fits: 255 bytes on common file systems.
TEST_F(OutputPathsTest, OutputsOfTheLongestNamesAreWritten) {
    const std::string longest(251, 'n');
    const struct {
        const char *input;
        std::string output;
        std::vector<std::string> written;
    } cases[] = {
        {"three.anm", longest + ".gif", {longest + ".gif"}},
        {"three.anm", longest.substr(0, 242) + "_000.png",
         {longest.substr(0, 242) + "_000.png", longest.substr(0, 242) + "_001.png", longest.substr(0, 242) + "_002.png"}},
        {"one.anm", longest + ".png", {longest + ".png"}},
        {"three.anm", longest + ".anm", {longest + ".anm"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.output.size());
        for (const std::string &name : Outputs()) fs::remove(Path(name));
        const Outcome outcome = Captured({"convert", Path(c.input), Path(c.output), "-q"});
        EXPECT_EQ(outcome.exit, ExitDone) << outcome.errors;
        EXPECT_EQ(Outputs(), c.written);
        // Written again over the first: the old file is replaced, not joined by a temporary.
        const Outcome again = Captured({"convert", Path(c.input), Path(c.output), "-q"});
        EXPECT_EQ(again.exit, ExitDone) << again.errors;
        EXPECT_EQ(Outputs(), c.written);
    }
}

#ifndef _WIN32
// A named pipe, or a link to a device, is written as a shell's redirection writes it.
TEST_F(OutputPathsTest, PipesAndDevicesAreWrittenInPlace) {
    ASSERT_EQ(mkfifo(Path("pipe.anm").c_str(), 0600), 0);
    const std::string program = "\"" VORTICA_PROGRAM "\"";
    // The reader gives up after a while, should the pipe never be written.
    const std::string command = "timeout 20 cat \"" + Path("pipe.anm") + "\" > \"" + Path("through.anm") + "\" & " + program +
                                " convert \"" + Path("three.anm") + "\" \"" + Path("pipe.anm") + "\" && wait";
    ASSERT_EQ(std::system(command.c_str()), 0);
    struct stat pipe {};
    ASSERT_EQ(lstat(Path("pipe.anm").c_str(), &pipe), 0);
    EXPECT_TRUE(S_ISFIFO(pipe.st_mode)) << "the pipe is still a pipe";
    EXPECT_EQ(FileBytes(Path("through.anm")), FileBytes(Path("three.anm")));
    // A link to a pipe: /dev/stdout of a program whose output is piped. (Devices are not
    // tried: a program that replaced one would break the system for every other program.)
    fs::create_symlink("/dev/stdout", Path("stdout.anm"));
    const std::string piped = program + " convert \"" + Path("three.anm") + "\" \"" + Path("stdout.anm") + "\" | cat > \"" +
                              Path("piped.anm") + "\"";
    ASSERT_EQ(std::system(piped.c_str()), 0);
    EXPECT_EQ(FileBytes(Path("piped.anm")), FileBytes(Path("three.anm")));
    fs::create_symlink("pipe.anm", Path("link.anm"));
    const std::string linked = "timeout 20 cat \"" + Path("pipe.anm") + "\" > \"" + Path("linked.anm") + "\" & " + program +
                               " convert \"" + Path("three.anm") + "\" \"" + Path("link.anm") + "\" && wait";
    ASSERT_EQ(std::system(linked.c_str()), 0);
    EXPECT_TRUE(fs::is_fifo(Path("pipe.anm")));
    EXPECT_EQ(FileBytes(Path("linked.anm")), FileBytes(Path("three.anm")));
    EXPECT_EQ(Outputs(), (std::vector<std::string>{"link.anm", "linked.anm", "pipe.anm", "piped.anm", "stdout.anm", "through.anm"}))
        << "no temporary left";
}

// The program as a process of its own, with its standard error in a file.
pid_t Start(const std::vector<std::string> &arguments, const std::string &errors) {
    std::vector<std::string> args = {VORTICA_PROGRAM};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The program starts with the stop signals as a terminal gives them, even when the tests
    // run in the background, where the shell has them ignored (and the program keeps an
    // ignored SIGINT ignored, as programs should).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGHUP);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ) != 0) pid = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int WaitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// Waits (at most a minute) until the folder holds a file whose name ends so.
bool AppearsSoon(const fs::path &folder, const std::string &ending, size_t count = 1) {
    for (int wait = 0; wait < 6000; ++wait) {
        size_t found = 0;
        std::error_code code;
        for (fs::directory_iterator item(folder, code), end; !code && item != end; item.increment(code)) {
            const std::string name = item->path().filename().string();
            if (name.size() >= ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0) ++found;
        }
        if (found >= count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A second writer of the same sequence waits for the first one's renames and clean-up.
TEST_F(OutputPathsTest, TwoWritersOfOneSequenceLeaveOneWritersFrames) {
    OutputFolderLock held = LockOutputFolder(Path("f.png"));
    ASSERT_GE(held.handle, 0);
    const pid_t writer = Start({"convert", Path("three.anm"), Path("f.png"), "-q"}, Path("errors.txt"));
    ASSERT_GT(writer, 0);
    // Its three frames are written, and wait for the folder.
    ASSERT_TRUE(AppearsSoon(dir, ".tmp", 3));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(Path("f_000.png"))) << "renamed while another writer held the folder";
    UnlockOutputFolder(&held);
    const int status = WaitFor(writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << FileBytes(Path("errors.txt"));
    fs::remove(Path("errors.txt"));
    EXPECT_EQ(Outputs(), (std::vector<std::string>{"f_000.png", "f_001.png", "f_002.png"}));
}

// A stop signal while the output is written removes the temporaries; the old output stays.
TEST_F(OutputPathsTest, StopSignalsRemoveTemporariesAndKeepTheOldOutput) {
    // Long enough to be stopped part-way: a slow effect on one thread, many PNG frames.
    ASSERT_EQ(Vortica({"sample", Path("source.anm"), "--frames", "100"}), ExitDone);
    const std::vector<std::string> build = {"apply", Path("source.anm"), "--effect", "Oil Painting", "--jobs", "1", "-q"};
    const struct {
        int signal;
        const char *output;
        std::vector<std::string> arguments;
    } cases[] = {
        // An .anm build writes its temporary as the frames come; PNG frames before renaming.
        {SIGINT, "big.anm", build},
        {SIGTERM, "big.anm", build},
        {SIGTERM, "big.png", {"sample", "--frames", "300", "-q"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.output + std::string(" ") + std::to_string(c.signal));
        std::vector<std::string> arguments = c.arguments;
        arguments.push_back(Path(c.output));
        // On a loaded machine the program may finish between the temporary's appearing and the
        // signal; that run shows nothing of the signal, so it is tried again.
        int status = 0;
        for (int attempt = 0; attempt < 5; ++attempt) {
            for (const std::string &name : Outputs()) fs::remove(Path(name));
            std::ofstream(Path(c.output)) << "the old output";
            const pid_t writer = Start(arguments, (dir.parent_path() / (dir.filename().string() + ".err")).string());
            ASSERT_GT(writer, 0);
            ASSERT_TRUE(AppearsSoon(dir, ".tmp"));
            kill(writer, c.signal);
            status = WaitFor(writer);
            if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0)) break;
        }
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << "ends as the signal ends a program";
        EXPECT_EQ(Outputs(), (std::vector<std::string>{c.output})) << "temporaries left behind";
        EXPECT_EQ(FileBytes(Path(c.output)), "the old output");
    }
    fs::remove(dir.parent_path() / (dir.filename().string() + ".err"));
}

// The program run as a user who is not the superuser (nobody, when the test runs as root, as
// the superuser may write any file); -1 when it cannot be run so.
int RunUnprivileged(const std::vector<std::string> &arguments, const std::string &errors) {
    std::vector<std::string> args = {VORTICA_PROGRAM};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int file = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (file < 0 || dup2(file, 2) < 0) _exit(126);
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (child < 0) return -1;
    const int status = WaitFor(child);
    return WIFEXITED(status) && WEXITSTATUS(status) < 126 ? WEXITSTATUS(status) : -1;
}

// A write-protected output is refused, as peers refuse it, and stays as it was.
TEST_F(OutputPathsTest, WriteProtectedOutputsAreRefused) {
    fs::permissions(dir, fs::perms::all);  // the unprivileged user writes the folder
    const std::string errors = (dir.parent_path() / (dir.filename().string() + ".err")).string();
    const struct {
        const char *output, *protectedFile;
    } cases[] = {
        {"x.gif", "x.gif"},
        {"x.anm", "x.anm"},
        {"x.png", "x_001.png"}, // one frame of several
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.output);
        for (const std::string &name : Outputs()) fs::remove(Path(name));
        std::ofstream(Path(c.protectedFile)) << "protected";
        fs::permissions(Path(c.protectedFile), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        const int exit = RunUnprivileged({"convert", Path("three.anm"), Path(c.output), "-q"}, errors);
        if (exit < 0) GTEST_SKIP() << "cannot run the program as an unprivileged user";
        EXPECT_EQ(exit, ExitInputFailed);
        EXPECT_NE(FileBytes(errors).find(Path(c.protectedFile) + ": Permission denied"), std::string::npos) << FileBytes(errors);
        EXPECT_EQ(FileBytes(Path(c.protectedFile)), "protected");
        EXPECT_EQ(Outputs(), std::vector<std::string>{c.protectedFile}) << "nothing else written";
    }
    fs::remove(errors);
}

// Temporaries of a run that was killed go at the next run to the same output; those of a run
// still writing stay.
TEST_F(OutputPathsTest, TemporariesOfKilledRunsAreCleared) {
    ASSERT_EQ(Vortica({"sample", Path("source.anm"), "--frames", "100"}), ExitDone);
    const std::string errors = (dir.parent_path() / (dir.filename().string() + ".err")).string();
    const std::vector<std::string> slow = {"apply", Path("source.anm"), "--effect", "Oil Painting", "--jobs", "1", "-q"};
    auto started = [&](const std::string &output) {
        std::vector<std::string> arguments = slow;
        arguments.push_back(Path(output));
        const pid_t writer = Start(arguments, errors);
        EXPECT_GT(writer, 0);
        EXPECT_TRUE(AppearsSoon(dir, ".tmp"));
        return writer;
    };
    // Killed so that it cannot clean up.
    const pid_t killed = started("big.anm");
    kill(killed, SIGKILL);
    WaitFor(killed);
    const std::vector<std::string> left = Outputs();
    ASSERT_EQ(left.size(), 2u) << "a temporary and the lock of the run are left";
    const std::string temporary = left[0].find(".tmp") != std::string::npos ? left[0] : left[1];
    // Another output's run leaves the temporary; this output's run removes it.
    ASSERT_EQ(Vortica({"convert", Path("three.anm"), Path("other.anm"), "-q"}), ExitDone);
    EXPECT_TRUE(fs::exists(Path(temporary)));
    ASSERT_EQ(Vortica({"convert", Path("three.anm"), Path("big.anm"), "-q"}), ExitDone);
    EXPECT_EQ(Outputs(), (std::vector<std::string>{"big.anm", "other.anm"}));
    // A live writer's temporary stays while another run writes the same output.
    const pid_t live = started("big.anm");
    ASSERT_EQ(Vortica({"convert", Path("three.anm"), Path("big.anm"), "-q"}), ExitDone);
    EXPECT_EQ(Outputs().size(), 4u) << "the live writer's temporary and lock stay";
    kill(live, SIGTERM);
    WaitFor(live);
    EXPECT_EQ(Outputs(), (std::vector<std::string>{"big.anm", "other.anm"}));
    fs::remove(errors);
}
#endif

}  // namespace
