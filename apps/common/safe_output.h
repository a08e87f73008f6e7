/* safe_output.h - outputs written through temporary files, so that a failure, a stop or a
 * second writer never leaves a half-written or mixed output, and files this program did not
 * write are never removed.
 *
 * BeginSafeOutput picks a temporary name beside the target's file (a symbolic link is
 * followed: the file it points to is replaced and the link stays) and creates the file there,
 * new (never one that was already there) and readable by the user alone, so that no one else
 * can read what passes through it or put a file of their own in its place. It returns the name
 * to write. The name is the target's file name (cut to fit: any name the file system takes
 * for the target gets a temporary) with a tail of our own that names the output and the
 * process; a temporary of the same output left by a process that no longer runs (killed
 * before it could clean up) is removed first, never one whose process still runs (POSIX: each
 * process holds a lock on a file of its own in the folder while its temporaries live there).
 * A target that exists and is neither a regular file nor a folder (a named pipe, a device) is
 * written in place, as a shell's redirection writes it: its own name is returned, and it is
 * never renamed, removed or given other permissions.
 * CommitSafeOutput renames every temporary over its target, all or none: a target that is a
 * folder, or that exists and the user may not write ("Permission denied", OutputWriteProblem),
 * stops it before the first rename; with more than one target each old target is first kept
 * aside, put back should a later rename fail, and removed once every rename succeeded. A
 * replaced file keeps its permission bits, a new one gets those of any new file (0666 less
 * the umask, never less than 0600). False with "TARGET: reason" in *error.
 * AbandonSafeOutput removes the temporaries. Each is called once for every output begun; both
 * leave the output empty.
 * OutputWriteProblem is why a target cannot be replaced ("Is a directory", "Permission
 * denied"), or "" when it can (or does not exist).
 *
 * Every temporary is listed from its creation until it is renamed or removed.
 * RemoveLiveTemporaries removes all of them at once, for a program being stopped;
 * WatchStopSignals (POSIX) makes SIGINT, SIGTERM and SIGHUP do that before they end the
 * program as they would have ended it. Call it before the program starts any thread: the
 * signals are blocked in every thread but the one that watches for them.
 *
 * LockOutputFolder waits until this process alone, among those that take it, holds the lock
 * of the folder path lies in (POSIX; elsewhere it does nothing), until UnlockOutputFolder:
 * outputs of several files whose commit and clean-up happen under it are, when two programs
 * write them at once, wholly one program's.
 *
 * Numbered outputs (frame files NAME_000.png, NAME_001.png, ...; start is "FOLDER/NAME_"):
 * NumberedFileName is start, the number in three digits or more, and extension.
 * NumberedFilesOf lists the regular files that exist under those names for numbers from
 * `from` on (a name this numbering never gives, such as NAME_0001.png, is not one of them),
 * in order of number. RemoveOwnFiles removes each of files that writtenHere says this program
 * wrote and the user may write; every other one is left as it is and added to *kept (may be
 * null). Call it under LockOutputFolder, after the commit, to clear what an earlier, longer
 * output of ours left: a file another program wrote is never removed.
 */
#ifndef VORTICA_SAFE_OUTPUT_H
#define VORTICA_SAFE_OUTPUT_H

#include <string>
#include <vector>

typedef struct SafeOutput {
    std::vector<std::string> targets, temporaries;
    std::vector<bool> inPlace; /* written in place: nothing to rename or remove */
} SafeOutput;

std::string BeginSafeOutput(SafeOutput *output, const std::string &target);
bool CommitSafeOutput(SafeOutput *output, std::string *error);
void AbandonSafeOutput(SafeOutput *output);
std::string OutputWriteProblem(const std::string &target);

void RemoveLiveTemporaries();
void WatchStopSignals();

/* A temporary of the caller's own (not of a SafeOutput) listed and forgotten again. */
void ListLiveTemporary(const std::string &path);
void ForgetLiveTemporary(const std::string &path);

typedef struct OutputFolderLock {
    int handle; /* -1: none held */
} OutputFolderLock;

OutputFolderLock LockOutputFolder(const std::string &path);
void UnlockOutputFolder(OutputFolderLock *lock);

std::string NumberedFileName(const std::string &start, size_t number, const std::string &extension);
std::vector<std::string> NumberedFilesOf(const std::string &start, const std::string &extension, size_t from);
void RemoveOwnFiles(const std::vector<std::string> &files, bool (*writtenHere)(const std::string &path),
                    std::vector<std::string> *kept);

#endif /* VORTICA_SAFE_OUTPUT_H */
