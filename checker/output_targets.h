// The outputs of a run and where they go: no two may share a target, as
// one would overwrite or splice into the other.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

// One output of the run: how the user named it ("--json=run.json", "the
// text report") and where it goes. `to_standard_output`: it takes standard
// output however it is spelled; else `path` is a file to write.
struct OutputTarget {
  std::string named;
  std::string path;
  bool to_standard_output = false;
};

// Whether `path` spells standard output: "-", or a name of the file
// standard output is open on ("/dev/stdout", "/proc/self/fd/1", a link to
// either, or the regular file it was sent to).
bool SpellsStandardOutput(const std::string& path);

// The first two outputs that share a target, by position: both to standard
// output, or both naming one file, whatever path spells it (links, "./",
// hard links; a file not there yet by its folder's identity and its name).
// nullopt when every output has a target of its own.
std::optional<std::pair<size_t, size_t>> SharedTarget(const std::vector<OutputTarget>& outputs);
