// The process's own descriptors: how many it may open, and its standard
// ones.
#pragma once

#include <string>

// Raises this process's limit of open descriptors to the most it may have,
// so that a large run does not fail for want of them.
void RaiseDescriptorLimit();

// Makes sure descriptors 0, 1 and 2 are taken, opening /dev/null read-only
// on any that is closed: a file the program opens later can then never land
// on one and receive what is meant for standard output or error, and
// writing to a closed stream still fails (EBADF).
void ReserveStandardDescriptors();

// Ignores SIGXFSZ, so that a write past the file-size limit (RLIMIT_FSIZE)
// fails with EFBIG and is reported as any failed write is, instead of
// ending the process without a word.
void IgnoreFileSizeSignal();

// Whether the path names the file that standard output is open on.
bool IsStandardOutput(const std::string& path);

// The working folder, for paths given relative to it; empty when it cannot
// be told (removed, or not reachable from the root).
std::string WorkingFolder();
