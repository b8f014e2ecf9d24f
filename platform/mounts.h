// The file systems mounted on the machine, from which the window offers its
// drives.
#pragma once

#include <string>

#include "platform/file_system.h"

// The machine's table of mounted file systems, as /proc/self/mounts gives
// it; empty when it cannot be read.
std::string MountTable(FileSystem& fs);
