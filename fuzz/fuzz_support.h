// Shared by the fuzz targets: the input as a file, for readers that take a path, and the
// check that an input left no block behind.
#ifndef VORTICA_FUZZ_SUPPORT_H
#define VORTICA_FUZZ_SUPPORT_H

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "platform/platform.h"

// Writes the bytes to this process's scratch file with the given extension (".gif", ...)
// and returns its path; traps when it cannot be written.
std::string InputAsFile(const uint8_t *data, size_t size, const char *extension);

// Runs the validity test and both loaders on the block as SourceAnimation, trapping when a
// block the test accepts does not load (or, with mustBeValid, when the test refuses it).
// The block stays the caller's.
void ExerciseAnimation(HGLOBAL block, bool mustBeValid);

// Animations above this size are only checked for validity, not loaded: their frames go
// through the same loops as small ones, and loading a reader's hundreds of megabytes under the
// sanitizers takes longer than the fuzzer's timeout.
enum : size_t { LargestLoadedAnimation = 16u << 20 };
bool TooLargeToLoad(HGLOBAL block);

// Traps unless as many blocks are live as before the input.
void ExpectLiveBlocks(long before);

#endif
