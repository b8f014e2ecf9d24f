/*
 * Turns the machine's mount table into the list of drives to offer, and tells which drive holds a
 * path. MachineDrives reads the table through MountTable and hands it to MountRoots. MountRoots
 * parses, filters, sorts and deduplicates the mount points, with "/" always first. MachineDrives
 * then keeps the roots that the FileSystem reports as folders. DriveOf chooses among such a list
 * by the longest leading-folder match, using IsBelow as the test.
 */
#include "platform/mounts.h"

#include <algorithm>
#include <array>
#include <sstream>

namespace {

// The kernel's own file systems, which hold no models.
constexpr std::array<std::string_view, 20> kPseudoFileSystems = {
    "proc",   "sysfs",   "devpts",      "devtmpfs", "cgroup",     "cgroup2", "securityfs",
    "pstore", "debugfs", "tracefs",     "configfs", "fusectl",    "mqueue",  "hugetlbfs",
    "bpf",    "autofs",  "binfmt_misc", "efivarfs", "rpc_pipefs", "nsfs",
};

// A mount point as /proc/self/mounts writes it: space, tab, newline and
// backslash as three octal digits after a backslash.
std::string UnescapeMountPath(std::string_view field) {
  std::string path;
  for (size_t i = 0; i < field.size(); ++i) {
    // A backslash followed by three octal digits becomes the byte they spell, e.g. \040 gives
    // 0*64+4*8+0 = 32; a backslash without three octal digits after it is copied as it is.
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string_view digits = field.substr(i + 1, 3);
      if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
        path += static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0'));
        i += 3;
        continue;
      }
    }
    path += field[i];
  }
  return path;
}

bool IsBelow(const std::string& path, std::string_view folder) {
  // True only for a strict descendant: the character right after the prefix must be '/', so
  // "/proc/1" is below "/proc" while "/proc" itself and "/processes" are not.
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

}  // namespace

std::string MountTable(FileSystem& fs) { return fs.ReadWholeFile("/proc/self/mounts").bytes; }

std::vector<std::string> MountRoots(std::string_view mounts_text) {
  std::vector<std::string> roots;
  std::istringstream lines{std::string(mounts_text)};
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string device, mount_point, type;
    // Only the first three whitespace-separated fields are used, and a line with fewer is skipped.
    if (!(fields >> device >> mount_point >> type)) continue;
    const std::string root = UnescapeMountPath(mount_point);
    if (root.empty() || root.front() != '/') continue;
    if (std::find(kPseudoFileSystems.begin(), kPseudoFileSystems.end(), type) != kPseudoFileSystems.end()) continue;
    if (root == "/proc" || root == "/sys" || root == "/dev") continue;
    if (IsBelow(root, "/proc") || IsBelow(root, "/sys") || IsBelow(root, "/dev")) continue;
    roots.push_back(root);
  }
  // Sorting and then unique drops a mount point listed twice. "/" is then moved to the front and
  // is added even when the table lacks it or is empty, so {"/home", "/", "/home"} becomes {"/",
  // "/home"}.
  std::sort(roots.begin(), roots.end());
  roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
  roots.erase(std::remove(roots.begin(), roots.end(), std::string("/")), roots.end());
  roots.insert(roots.begin(), "/");
  return roots;
}

std::vector<std::string> MachineDrives(FileSystem& fs) {
  std::vector<std::string> drives;
  for (const std::string& root : MountRoots(MountTable(fs))) {
    // "/" is kept without a check; the other roots only when fs.KindOf reports a folder.
    if (root == "/" || fs.KindOf(root) == EntryKind::kFolder) drives.push_back(root);
  }
  return drives;
}

std::string DriveOf(const std::vector<std::string>& drives, const std::string& path) {
  // Starting from "/" makes the result "/" when no drive holds the path or the list is empty.
  std::string best = "/";
  for (const std::string& drive : drives) {
    // With drives "/", "/home" and "/home/u", the path "/home/u/a" gives "/home/u", while
    // "/homework" gives "/".
    const bool holds = drive == "/" || path == drive || IsBelow(path, drive);
    if (holds && drive.size() > best.size()) best = drive;
  }
  return best;
}
