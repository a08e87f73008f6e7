// Outputs written through temporary files, the list of live temporaries and the stop signals.
#include "apps/common/safe_output.h"
#include "apps/common/file_names.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <random>
#include <set>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <csignal>
#include <pthread.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

std::mutex liveMutex;

std::set<std::string> &LiveTemporaries() {
    static std::set<std::string> *live = new std::set<std::string>;  // outlives every static
    return *live;
}

// Creates path, new, for the user alone; false when it exists or cannot be made.
bool CreatePrivateFile(const std::string &path, int *reason) {
#ifdef _WIN32
    const int handle = _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    const int handle = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
#endif
    *reason = handle < 0 ? errno : 0;
    if (handle < 0) return false;
#ifdef _WIN32
    _close(handle);
#else
    close(handle);
#endif
    return true;
}

// The permission bits a new file gets: 0666 less the umask, but always readable and writable
// by its owner (a umask that takes those away, or a system whose umask means nothing, such as
// a browser's in-memory files with their 0777, would leave an output no one can read).
fs::perms NewFilePermissions() {
#ifdef _WIN32
    const int mask = _umask(0);
    _umask(mask);
#else
    const mode_t mask = umask(0);
    umask(mask);
#endif
    return static_cast<fs::perms>((0666 & ~(unsigned)mask) | 0600);
}

// The file a target names: a symbolic link is followed, so that the file it points to is
// replaced and the link stays.
std::string ResolvedTarget(const std::string &target) {
    fs::path path = PathOf(target);
    std::error_code code;
    for (int hops = 0; hops < 40 && fs::is_symlink(path, code); ++hops) {
        const fs::path link = fs::read_symlink(path, code);
        if (code) break;
        path = link.is_absolute() ? link : path.parent_path() / link;
    }
    return NameOf(path);
}

// Whether the target exists as something other than a regular file or a folder: written in
// place, as a redirection writes it.
bool WrittenInPlace(const std::string &target) {
    std::error_code code;
    const fs::file_status status = fs::status(PathOf(target), code);
    return !code && fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status);
}

}  // namespace

void ListLiveTemporary(const std::string &path) {
    std::lock_guard<std::mutex> hold(liveMutex);
    LiveTemporaries().insert(path);
}

void ForgetLiveTemporary(const std::string &path) {
    std::lock_guard<std::mutex> hold(liveMutex);
    LiveTemporaries().erase(path);
}

void RemoveLiveTemporaries() {
    std::lock_guard<std::mutex> hold(liveMutex);
    for (const std::string &path : LiveTemporaries()) std::remove(path.c_str());
    LiveTemporaries().clear();
}

std::string BeginSafeOutput(SafeOutput *output, const std::string &target) {
    static std::mt19937_64 generator{std::random_device{}()};
    // Asked of the system, which follows every link (/dev/stdout ends in a pipe, not a path).
    if (WrittenInPlace(target)) {
        output->targets.push_back(target);
        output->temporaries.push_back(target);
        output->inPlace.push_back(true);
        return target;
    }
    const std::string resolved = ResolvedTarget(target);
    output->targets.push_back(resolved);
    std::string temporary;
    int reason = 0;
    for (int attempt = 0; attempt < 16; ++attempt) {
        char suffix[40];
        std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", (unsigned long long)generator());
        temporary = resolved + suffix;
        // Listed as it is made, so that a stop never finds it made and not listed.
        std::lock_guard<std::mutex> hold(liveMutex);
        if (CreatePrivateFile(temporary, &reason)) {
            LiveTemporaries().insert(temporary);
            break;
        }
        // Only a name taken is worth another try; any other reason the writer reports.
        if (reason != EEXIST) break;
    }
    output->temporaries.push_back(temporary);
    output->inPlace.push_back(false);
    return temporary;
}

bool CommitSafeOutput(SafeOutput *output, std::string *error) {
    // A target that is a folder would stop the renames part-way: refuse before the first.
    for (size_t i = 0; i < output->targets.size(); ++i) {
        std::error_code ignored;
        if (!output->inPlace[i] && fs::is_directory(PathOf(output->targets[i]), ignored)) {
            *error = output->targets[i] + ": " + std::make_error_code(std::errc::is_a_directory).message();
            AbandonSafeOutput(output);
            return false;
        }
    }
    // A stop waits until every file is renamed: the output is then either the old or the new.
    std::unique_lock<std::mutex> hold(liveMutex);
    for (size_t i = 0; i < output->targets.size(); ++i) {
        if (output->inPlace[i]) continue;
        std::error_code code;
        // A file being replaced keeps its permission bits; a new one gets a new file's.
        const fs::file_status existing = fs::status(PathOf(output->targets[i]), code);
        const fs::perms bits = !code && fs::is_regular_file(existing) ? existing.permissions() : NewFilePermissions();
        fs::permissions(PathOf(output->temporaries[i]), bits, code);
        code.clear();
        fs::rename(PathOf(output->temporaries[i]), PathOf(output->targets[i]), code);
        if (code) {
            *error = output->targets[i] + ": " + code.message();
            // None of the output stays: the targets already in place go too.
            for (size_t done = 0; done < i; ++done) {
                std::error_code ignored;
                if (!output->inPlace[done]) fs::remove(PathOf(output->targets[done]), ignored);
            }
            hold.unlock();
            AbandonSafeOutput(output);
            return false;
        }
        LiveTemporaries().erase(output->temporaries[i]);
        output->temporaries[i].clear();
    }
    output->targets.clear();
    output->temporaries.clear();
    output->inPlace.clear();
    return true;
}

void AbandonSafeOutput(SafeOutput *output) {
    for (size_t i = 0; i < output->temporaries.size(); ++i) {
        const std::string &temporary = output->temporaries[i];
        if (temporary.empty() || output->inPlace[i]) continue;
        std::error_code ignored;
        fs::remove(PathOf(temporary), ignored);
        ForgetLiveTemporary(temporary);
    }
    output->targets.clear();
    output->temporaries.clear();
    output->inPlace.clear();
}

#ifdef _WIN32

void WatchStopSignals() {}

OutputFolderLock LockOutputFolder(const std::string &) { return OutputFolderLock{-1}; }

void UnlockOutputFolder(OutputFolderLock *lock) { lock->handle = -1; }

#else

namespace {

const int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Waits for a stop signal, removes the temporaries, and lets the signal end the program.
void WatchForStop(sigset_t set) {
    int signal = 0;
    while (sigwait(&set, &signal) != 0) {
    }
    RemoveLiveTemporaries();
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    sigaction(signal, &standard, nullptr);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    pthread_kill(pthread_self(), signal);
}

}  // namespace

void WatchStopSignals() {
    // A signal the program was started to ignore (nohup, a background job) stays ignored.
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kStopSignals) {
        struct sigaction current = {};
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) sigaddset(&set, signal);
    }
    if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return;
    std::thread(WatchForStop, set).detach();
}

OutputFolderLock LockOutputFolder(const std::string &path) {
    fs::path folder = PathOf(path).parent_path();
    if (folder.empty()) folder = ".";
    OutputFolderLock lock{open(folder.string().c_str(), O_RDONLY | O_CLOEXEC)};
    if (lock.handle >= 0) {
        while (flock(lock.handle, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    return lock;
}

void UnlockOutputFolder(OutputFolderLock *lock) {
    if (lock->handle >= 0) close(lock->handle);  // closing the only handle releases the lock
    lock->handle = -1;
}

#endif
