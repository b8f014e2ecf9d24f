// Writing a report file so that a failed write never leaves a truncated file
// in place of an older one.
#pragma once

#include <string>
#include <string_view>

// Writes `content` to a temporary file in the target's folder, then renames
// it over the target. A new file gets the permissions the umask allows, a
// replaced one keeps its own. A target that is a folder is a failure; one
// that is a device or a pipe is written directly, as it holds no file to
// replace. On failure nothing is left behind, the target is untouched, and
// `error` holds the system's reason.
bool WriteFileAtomically(const std::string& path, std::string_view content, std::string& error);
