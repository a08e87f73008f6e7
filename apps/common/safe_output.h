/* safe_output.h - outputs written through temporary files, so that a failure, a stop or a
 * second writer never leaves a half-written or mixed output.
 *
 * BeginSafeOutput picks a temporary name beside the target's file (a symbolic link is
 * followed: the file it points to is replaced and the link stays) and creates the file there,
 * new (never one that was already there) and readable by the user alone, so that no one else
 * can read what passes through it or put a file of their own in its place. It returns the name
 * to write. A target that exists and is neither a regular file nor a folder (a named pipe, a
 * device) is written in place, as a shell's redirection writes it: its own name is returned,
 * and it is never renamed, removed or given other permissions.
 * CommitSafeOutput renames every temporary over its target, all or none (a target that is a
 * folder stops it before the first rename; a failed rename removes the targets already
 * renamed): a replaced file keeps its permission bits, a new one gets those of any new file
 * (0666 less the umask, never less than 0600). False with the reason in *error.
 * AbandonSafeOutput removes the temporaries. Each is called once for every output begun; both
 * leave the output empty.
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

#endif /* VORTICA_SAFE_OUTPUT_H */
