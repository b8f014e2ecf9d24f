// The process's own descriptors: how many it may open, and its standard
// ones.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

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

// The arguments the program was started with, as UTF-8: argv itself on
// POSIX systems; on Windows the UTF-16 command line, each argument as
// WTF-8 (UTF-8 that keeps an unpaired surrogate as its three bytes).
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Replaces this process by the program at `path`, given `arguments` (its
// name first), the standard streams and the environment as they are. Returns
// only when that failed, with the reason's errno.
int BecomeProgram(const std::string& path, const std::vector<std::string>& arguments);

enum class StandardStream { kOutput, kError };

// Makes standard output and error carry bytes as they are written: on
// Windows no newline becomes CR LF, and a console takes UTF-8 and the
// terminal's escape sequences. Nothing to do on POSIX systems.
void PrepareStandardStreams();

// Whether the stream goes to a terminal (on Windows, a console).
bool IsTerminal(StandardStream stream);

// The width in columns of the terminal the stream goes to; 0 when unknown.
size_t TerminalColumns(StandardStream stream);

// Writes `bytes` (UTF-8) to the stream: on a Windows console as UTF-16,
// which shows every character; elsewhere the bytes as they are. False,
// with errno set, when the write failed.
bool WriteStandardStream(std::FILE* stream, std::string_view bytes);
