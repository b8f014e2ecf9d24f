#include "platform/mounts.h"

std::string MountTable(FileSystem& fs) { return fs.ReadWholeFile("/proc/self/mounts").bytes; }
