// Outputs written through temporary files, the list of live temporaries and the stop signals.
#include "apps/common/safe_output.h"
#include "apps/common/file_names.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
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

// Every live temporary, with the folder whose claim it holds ("" for a caller's own).
std::map<std::string, std::string> &LiveTemporaries() {
    static auto *live = new std::map<std::string, std::string>;  // outlives every static
    return *live;
}

int OpenFile(const std::string &path, int flags) {
#ifdef _WIN32
    return _open(path.c_str(), flags | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    return open(path.c_str(), flags | O_CLOEXEC, 0600);
#endif
}

void CloseFile(int handle) {
#ifdef _WIN32
    _close(handle);
#else
    close(handle);
#endif
}

// Creates path, new, for the user alone; false when it exists or cannot be made.
bool CreatePrivateFile(const std::string &path, int *reason) {
    const int handle = OpenFile(path, O_WRONLY | O_CREAT | O_EXCL);
    *reason = handle < 0 ? errno : 0;
    if (handle < 0) return false;
    CloseFile(handle);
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

std::string FolderOf(const std::string &path) {
    const fs::path folder = PathOf(path).parent_path();
    return folder.empty() ? std::string(".") : NameOf(folder);
}

// ---- Names of temporaries: "FILE.~OUTPUT-PROCESS-SERIAL.tmp" (".old" for a target kept
// aside while a commit runs). OUTPUT is a hash of the target's file name, PROCESS this
// process's token, both 16 hex digits. FILE is the target's file name, cut so that the whole
// name fits the 255 bytes every common file system takes.

const size_t kNameLimit = 255, kTailLength = 2 + 16 + 1 + 16 + 1 + 8 + 4;

uint64_t ProcessToken() {
    static const uint64_t token = [] {
        std::random_device device;
        return (uint64_t)device() << 32 ^ device() ^ (uint64_t)std::chrono::steady_clock::now().time_since_epoch().count();
    }();
    return token;
}

std::string Hex16(uint64_t value) {
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", (unsigned long long)value);
    return digits;
}

uint64_t NameHash(const std::string &name) {
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : name) hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

// The file name cut to its first bytes, never inside a UTF-8 sequence.
std::string NamePrefix(const std::string &name) {
    size_t length = std::min(name.size(), kNameLimit - kTailLength);
    while (length > 0 && length < name.size() && ((unsigned char)name[length] & 0xC0) == 0x80) --length;
    return name.substr(0, length);
}

std::string TemporaryName(const std::string &target, const char *ending) {
    static uint32_t serial = 0;  // under liveMutex
    const fs::path path = PathOf(target);
    const std::string name = NameOf(path.filename());
    char tail[64];
    std::snprintf(tail, sizeof tail, ".~%s-%s-%08x%s", Hex16(NameHash(name)).c_str(), Hex16(ProcessToken()).c_str(),
                  (unsigned)++serial, ending);
    return NameOf(path.parent_path() / PathOf(NamePrefix(name) + tail));
}

// A name of ours, split into its output hash and process token; false for any other name.
struct TemporaryParts {
    std::string prefix, output, process;
    bool aside; // ".old": a target kept aside
};

bool ParseTemporaryName(const std::string &name, TemporaryParts *parts) {
    if (name.size() < kTailLength) return false;
    const std::string tail = name.substr(name.size() - kTailLength);
    const std::string ending = tail.substr(kTailLength - 4);
    if (tail.compare(0, 2, ".~") != 0 || tail[18] != '-' || tail[35] != '-' || (ending != ".tmp" && ending != ".old"))
        return false;
    for (size_t i : {2, 19, 36})
        for (size_t k = i; k < i + (i == 36 ? 8 : 16); ++k)
            if (!std::isxdigit((unsigned char)tail[k])) return false;
    parts->prefix = name.substr(0, name.size() - kTailLength);
    parts->output = tail.substr(2, 16);
    parts->process = tail.substr(19, 16);
    parts->aside = ending == ".old";
    return true;
}

// Temporaries of ended processes found in a folder, by the hash of their output's name.
struct LeftOver {
    std::string path;
    TemporaryParts parts;
};

struct FolderLeftOvers {
    std::multimap<std::string, LeftOver> byOutput;
};

std::map<std::string, FolderLeftOvers> &LeftOvers() {
    static auto *found = new std::map<std::string, FolderLeftOvers>;
    return *found;
}

// ---- Claims: while a process has temporaries in a folder it holds the lock of a file of its
// own there, ".~PROCESS.lock"; a temporary whose process holds no such lock is left from a
// process that ended before it could clean up.

struct FolderClaim {
    std::string lockPath;
    int handle = -1;
    int live = 0;
};

std::map<std::string, FolderClaim> &Claims() {
    static auto *claims = new std::map<std::string, FolderClaim>;
    return *claims;
}

std::string LockFileName(const std::string &folder, const std::string &process) {
    return NameOf(PathOf(folder) / PathOf(".~" + process + ".lock"));
}

#ifdef _WIN32
// An open file cannot be removed: the open handle is the claim.
int HoldLockFile(const std::string &path) { return OpenFile(path, O_WRONLY | O_CREAT | O_EXCL); }

// Whether the process that made the lock file has ended; its lock file is removed then.
bool LockFileAbandoned(const std::string &path) {
    std::error_code code;
    if (!fs::exists(PathOf(path), code)) return true;
    return fs::remove(PathOf(path), code);
}
#else
int HoldLockFile(const std::string &path) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int handle = OpenFile(path, O_RDWR | O_CREAT | O_EXCL);
        if (handle < 0) return -1;
        while (flock(handle, LOCK_EX) != 0 && errno == EINTR) {
        }
        // A cleaner that took it for a dead process's before our lock removed it: make another.
        struct stat held {};
        if (fstat(handle, &held) == 0 && held.st_nlink > 0) return handle;
        CloseFile(handle);
    }
    return -1;
}

bool LockFileAbandoned(const std::string &path) {
    const int handle = OpenFile(path, O_RDONLY);
    if (handle < 0) return errno == ENOENT;
    bool abandoned = flock(handle, LOCK_EX | LOCK_NB) == 0;
    struct stat held {}, named {};
    // Removed while locked, and only the file that was locked.
    if (abandoned && fstat(handle, &held) == 0 && lstat(path.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
        held.st_dev == named.st_dev)
        unlink(path.c_str());
    CloseFile(handle);
    return abandoned;
}
#endif

// Under liveMutex.
void ClaimFolder(const std::string &folder) {
    FolderClaim &claim = Claims()[folder];
    if (claim.live++ > 0) return;
    claim.lockPath = LockFileName(folder, Hex16(ProcessToken()));
    claim.handle = HoldLockFile(claim.lockPath);
}

void ReleaseFolder(const std::string &folder) {
    auto found = Claims().find(folder);
    if (folder.empty() || found == Claims().end() || --found->second.live > 0) return;
    if (found->second.handle >= 0) {
#ifdef _WIN32
        CloseFile(found->second.handle);  // an open file cannot be removed there
        std::remove(found->second.lockPath.c_str());
#else
        std::remove(found->second.lockPath.c_str());  // while still locked
        CloseFile(found->second.handle);
#endif
    }
    Claims().erase(found);
    LeftOvers().erase(folder);
}

void ForgetLive(const std::string &path) {
    auto found = LiveTemporaries().find(path);
    if (found == LiveTemporaries().end()) return;
    const std::string folder = found->second;
    LiveTemporaries().erase(found);
    ReleaseFolder(folder);
}

// ---- Temporaries left by ended processes: the folder is read when this process begins its
// first temporary there (once for all the frames of a sequence) and forgotten when its last
// one is gone; what is found is removed when an output of the same name is begun. Under
// liveMutex.

FolderLeftOvers &LeftOversOf(const std::string &folder) {
    auto found = LeftOvers().find(folder);
    if (found != LeftOvers().end()) return found->second;
    FolderLeftOvers &left = LeftOvers()[folder];
    const std::string ours = Hex16(ProcessToken());
    std::map<std::string, bool> ended;  // by process token
    std::error_code code;
    for (fs::directory_iterator item(PathOf(folder), code), end; !code && item != end; item.increment(code)) {
        LeftOver leftOver{NameOf(item->path()), {}};
        std::error_code ignored;
        if (!ParseTemporaryName(NameOf(item->path().filename()), &leftOver.parts) || leftOver.parts.process == ours ||
            !item->is_regular_file(ignored) || item->is_symlink(ignored))
            continue;
        auto state = ended.find(leftOver.parts.process);
        if (state == ended.end())
            state = ended.emplace(leftOver.parts.process, LockFileAbandoned(LockFileName(folder, leftOver.parts.process))).first;
        if (state->second) left.byOutput.emplace(leftOver.parts.output, leftOver);
    }
    return left;
}

// Removes what ended processes left of an output to target; a target one of them had kept
// aside, and not put back, is put back first.
void ClearLeftOvers(const std::string &target) {
    const std::string name = NameOf(PathOf(target).filename());
    FolderLeftOvers &left = LeftOversOf(FolderOf(target));
    const auto range = left.byOutput.equal_range(Hex16(NameHash(name)));
    for (auto item = range.first; item != range.second; ++item) {
        if (item->second.parts.prefix != NamePrefix(name)) continue;
        std::error_code code;
        if (item->second.parts.aside && !fs::exists(fs::symlink_status(PathOf(target), code)))
            fs::rename(PathOf(item->second.path), PathOf(target), code);
        else
            fs::remove(PathOf(item->second.path), code);
    }
    left.byOutput.erase(range.first, range.second);
}

}  // namespace

void ListLiveTemporary(const std::string &path) {
    std::lock_guard<std::mutex> hold(liveMutex);
    LiveTemporaries().emplace(path, "");
}

void ForgetLiveTemporary(const std::string &path) {
    std::lock_guard<std::mutex> hold(liveMutex);
    ForgetLive(path);
}

void RemoveLiveTemporaries() {
    std::lock_guard<std::mutex> hold(liveMutex);
    for (const auto &live : LiveTemporaries()) std::remove(live.first.c_str());
    LiveTemporaries().clear();
    for (const auto &claim : Claims())
        if (claim.second.handle >= 0) std::remove(claim.second.lockPath.c_str());
}

std::string BeginSafeOutput(SafeOutput *output, const std::string &target) {
    // Asked of the system, which follows every link (/dev/stdout ends in a pipe, not a path).
    if (WrittenInPlace(target)) {
        output->targets.push_back(target);
        output->temporaries.push_back(target);
        output->inPlace.push_back(true);
        return target;
    }
    const std::string resolved = ResolvedTarget(target), folder = FolderOf(resolved);
    output->targets.push_back(resolved);
    std::string temporary;
    int reason = 0;
    // Listed as it is made, so that a stop never finds it made and not listed.
    std::lock_guard<std::mutex> hold(liveMutex);
    ClaimFolder(folder);
    ClearLeftOvers(resolved);
    for (int attempt = 0; attempt < 16; ++attempt) {
        temporary = TemporaryName(resolved, ".tmp");
        if (CreatePrivateFile(temporary, &reason)) {
            LiveTemporaries().emplace(temporary, folder);
            break;
        }
        // Only a name taken is worth another try; any other reason the writer reports.
        if (reason != EEXIST) break;
    }
    if (!LiveTemporaries().count(temporary)) ReleaseFolder(folder);
    output->temporaries.push_back(temporary);
    output->inPlace.push_back(false);
    return temporary;
}

std::string OutputWriteProblem(const std::string &target) {
    std::error_code code;
    const fs::file_status status = fs::status(PathOf(target), code);
    if (code || !fs::exists(status)) return "";
    if (fs::is_directory(status)) return std::make_error_code(std::errc::is_a_directory).message();
#ifdef _WIN32
    // The read-only attribute (asked through the wide interface, which takes long paths).
    if ((status.permissions() & fs::perms::owner_write) == fs::perms::none)
        return std::make_error_code(std::errc::permission_denied).message();
#else
    // As the system judges it (the superuser may replace any file); a reason other than the
    // permission is the rename's to report.
    if (access(target.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS)) return std::strerror(errno);
#endif
    return "";
}

namespace {

// The old targets of a commit of several files, kept aside until every rename succeeded.
struct KeptAside {
    std::vector<std::string> aside; // per target: where the old file is kept; "" for none
};

// Keeps the old target under a name of ours: a second name where the file system allows it
// (the target never goes missing), else the target itself renamed.
std::string KeepAside(const std::string &target, std::error_code *code) {
    std::error_code status;
    if (!fs::is_regular_file(fs::symlink_status(PathOf(target), status))) return "";
    const std::string aside = TemporaryName(target, ".old");
    fs::create_hard_link(PathOf(target), PathOf(aside), *code);
    if (*code) {
        code->clear();
        fs::rename(PathOf(target), PathOf(aside), *code);
    }
    return *code ? "" : aside;
}

// Puts the old file kept aside back over target; "" when there was none. A second name of the
// target itself renames to nothing: it is removed then.
void PutBackOne(const std::string &target, const std::string &aside, std::string *error) {
    if (aside.empty()) return;
    std::error_code code, ignored;
    fs::rename(PathOf(aside), PathOf(target), code);
    if (!code) fs::remove(PathOf(aside), ignored);
    if (code) *error += "; " + target + " not restored: " + code.message();
}

// Brings back the old output after target `failed` could not be renamed: the targets before it
// get their old file back (or none, where there was none), the failed one its old file.
void PutBack(const SafeOutput &output, const KeptAside &kept, size_t failed, std::string *error) {
    for (size_t i = 0; i < failed; ++i) {
        if (output.inPlace[i]) continue;
        std::error_code code;
        if (kept.aside[i].empty()) {
            fs::remove(PathOf(output.targets[i]), code);
            if (code) *error += "; " + output.targets[i] + " not removed: " + code.message();
        }
        PutBackOne(output.targets[i], kept.aside[i], error);
    }
    PutBackOne(output.targets[failed], kept.aside[failed], error);
}

}  // namespace

bool CommitSafeOutput(SafeOutput *output, std::string *error) {
    // A target that would stop the renames part-way is refused before the first.
    size_t renamed = 0;
    for (size_t i = 0; i < output->targets.size(); ++i) {
        if (output->inPlace[i]) continue;
        ++renamed;
        const std::string problem = OutputWriteProblem(output->targets[i]);
        if (!problem.empty()) {
            *error = output->targets[i] + ": " + problem;
            AbandonSafeOutput(output);
            return false;
        }
    }
    const bool keepAside = renamed > 1;
    KeptAside kept{std::vector<std::string>(output->targets.size())};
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
        if (keepAside) kept.aside[i] = KeepAside(output->targets[i], &code);
        if (!code) fs::rename(PathOf(output->temporaries[i]), PathOf(output->targets[i]), code);
        if (code) {
            *error = output->targets[i] + ": " + code.message();
            // The old output comes back whole: every target already renamed, and this one.
            PutBack(*output, kept, i, error);
            hold.unlock();
            AbandonSafeOutput(output);
            return false;
        }
    }
    for (const std::string &aside : kept.aside) {
        std::error_code ignored;  // the wide interface, for paths beyond Windows' 260 characters
        if (!aside.empty()) fs::remove(PathOf(aside), ignored);
    }
    // Forgotten last, so that the folder's claim covers the old files kept aside as well.
    for (size_t i = 0; i < output->targets.size(); ++i)
        if (!output->inPlace[i]) ForgetLive(output->temporaries[i]);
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

std::string NumberedFileName(const std::string &start, size_t number, const std::string &extension) {
    char digits[24];
    std::snprintf(digits, sizeof digits, "%03zu", number);
    return start + digits + extension;
}

std::vector<std::string> NumberedFilesOf(const std::string &start, const std::string &extension, size_t from) {
    const fs::path startPath = PathOf(start);
    const std::string prefix = NameOf(startPath.filename());
    const fs::path folder = startPath.parent_path().empty() ? fs::path(".") : startPath.parent_path();
    std::vector<std::pair<size_t, std::string>> found;
    std::error_code code;
    for (fs::directory_iterator item(folder, code), end; !code && item != end; item.increment(code)) {
        const std::string name = NameOf(item->path().filename());
        if (name.size() < prefix.size() + 3 + extension.size() || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - extension.size(), extension.size(), extension) != 0)
            continue;
        const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - extension.size());
        if (digits.size() < 3 || digits.size() > 9 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const size_t number = (size_t)std::stoul(digits);
        std::error_code ignored;
        if (number >= from && NumberedFileName("", number, "") == digits && fs::is_regular_file(item->path(), ignored))
            found.emplace_back(number, NameOf(startPath.parent_path() / PathOf(name)));
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> files;
    for (const auto &file : found) files.push_back(file.second);
    return files;
}

void RemoveOwnFiles(const std::vector<std::string> &files, bool (*writtenHere)(const std::string &path),
                    std::vector<std::string> *kept) {
    for (const std::string &file : files) {
        std::error_code code;
        const bool removed = writtenHere(file) && OutputWriteProblem(file).empty() && fs::remove(PathOf(file), code);
        if (!removed && kept) kept->push_back(file);
    }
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
    OutputFolderLock lock{open(FolderOf(path).c_str(), O_RDONLY | O_CLOEXEC)};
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
