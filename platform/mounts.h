// The file systems mounted on the machine, from which the window offers its
// drives.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

// The machine's table of mounted file systems, as /proc/self/mounts gives
// it; empty when it cannot be read.
std::string MountTable(FileSystem& fs);

// The mount points of a /proc/self/mounts text worth offering as drives: "/"
// first, then the others in name order, leaving out the kernel's own file
// systems (proc, sysfs, cgroup...) and what is mounted below /proc, /sys and
// /dev.
std::vector<std::string> MountRoots(std::string_view mounts_text);

// The drives of this machine: MountRoots of its MountTable, those that are
// folders.
std::vector<std::string> MachineDrives(FileSystem& fs);

// Of `drives`, the one that holds `path`: the longest that is a leading
// folder of it.
std::string DriveOf(const std::vector<std::string>& drives, const std::string& path);
