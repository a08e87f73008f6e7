// The vortica program: a host of the engine on the command line. This file picks the command;
// the invocation, the options, the inputs and outputs and every command have files of their own.
#include "apps/vortica/commands.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

#include "apps/vortica/help_texts.h"
#include "apps/vortica/invocation.h"
#include "apps/vortica/option_settings.h"
#include "host/animation.h"
#include "platform/workers.h"

using namespace vortica;

namespace {

// What went to standard output reached it: a failed write (a full disk, a closed pipe) is an
// error, not a silent loss.
int FinishStandardOutput() {
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return ExitDone;
    const int code = errno ? errno : EIO;
    std::clearerr(stdout);
    return InputError("standard output", std::string("cannot be written: ") + std::strerror(code));
}

int WriteToStandardOutput(const std::string &text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    return FinishStandardOutput();
}

}  // namespace

int32_t vortica::ProcessorsAvailable() {
#if defined(__linux__)
    // The processors this process may run on (taskset, a container's CPU set), not all there are.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) return CPU_COUNT(&allowed);
#endif
    return (int32_t)std::max(1u, std::thread::hardware_concurrency());
}

namespace {

int Run(int argc, char **argv) {
    usageCommand.clear();
    if (argc < 2) {
        std::fputs(MainHelpText, stderr);
        return ExitUsage;
    }
    Invocation call;
    call.command = argv[1];
    if (call.command == "--help" || call.command == "-h" || call.command == "help") {
        if (argc == 2) return WriteToStandardOutput(MainHelpText);
        // help COMMAND: that command's help.
        const std::string asked = argv[2];
        if (argc > 3) return UsageError(call.command + " takes one command at most");
        if (CommandHelpText(asked).empty()) return UsageError("no command is called " + asked);
        return WriteToStandardOutput(CommandHelpText(asked));
    }
    const bool versionAsked = call.command == "--version" || call.command == "version";
    if (call.command == "--version") call.command = "version";
    static const char *const commands[] = {"apply", "preview", "effects", "keys", "convert", "sample", "version"};
    if (std::none_of(std::begin(commands), std::end(commands), [&](const char *c) { return call.command == c; }))
        return UsageError("unknown command: " + call.command);
    usageCommand = call.command == "version" ? "" : call.command;
    if (int result = Parse(argc, argv, &call)) return result;
    SetWorkerCount(call.jobs > 0 ? call.jobs : ProcessorsAvailable());
    if (call.help) return WriteToStandardOutput(CommandHelpText(call.command));
    if (versionAsked && !call.positional.empty()) return UsageError("--version takes no arguments");
    if (call.command == "version") return WriteToStandardOutput(VorticaVersionText);
    if (call.command == "apply") return Apply(&call);
    if (call.command == "preview") return Preview(&call);
    if (call.command == "convert") return Convert(&call);
    if (call.command == "sample") return Sample(&call);
    if (!call.positional.empty()) return UsageError(call.command + " takes no arguments");
    const int listed = call.command == "keys" ? ListKeys() : ListEffects();
    return listed == ExitDone ? FinishStandardOutput() : listed;
}

}  // namespace

int VorticaMain(int argc, char **argv) {
    static bool defaultsTaken = false;
    if (!defaultsTaken) {
        programDefaults.Take();
        defaultsTaken = true;
    }
    SettingsSnapshot before;
    before.Take();
    HGLOBAL sourceBefore = SourceAnimation;
    SourceAnimation = nullptr;
    const int32_t workersBefore = WorkerCount();
    int result;
    try {
        result = Run(argc, argv);
    } catch (const std::bad_alloc &) {
        // Whatever ran out, the user learns why the program stopped, and nothing was written.
        Say("out of memory");
        result = ExitInputFailed;
    }
    SetWorkerCount(workersBefore);
    if (SourceAnimation) GlobalFree(SourceAnimation);
    SourceAnimation = sourceBefore;
    before.Restore();
    std::fflush(stdout);
    std::fflush(stderr);
    return result;
}
