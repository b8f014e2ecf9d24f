// The drives a window offers, from the machine's table of mounts: which
// mount points are worth offering, their names as the table escapes them,
// and which drive holds a folder.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/mounts.h"

namespace {

TEST(MountRoots, OffersTheRootFirstThenTheMountedFolders) {
  const std::string mounts =
      "/dev/sda1 / ext4 rw 0 0\n"
      "proc /proc proc rw 0 0\n"
      "sysfs /sys sysfs rw 0 0\n"
      "tmpfs /dev/shm tmpfs rw 0 0\n"
      "/dev/sdb1 /media/My\\040Models vfat rw 0 0\n"
      "/dev/sda2 /home ext4 rw 0 0\n"
      "/dev/sda2 /home ext4 rw 0 0\n"
      "tmpfs /scratch tmpfs rw 0 0\n";
  EXPECT_EQ(MountRoots(mounts), (std::vector<std::string>{"/", "/home", "/media/My Models", "/scratch"}));
}

// One line of the table each, after the root that is always offered.
TEST(MountRoots, ReadsEachLineOfTheTable) {
  struct Case {
    const char* name;
    std::string line;
    std::vector<std::string> roots;  // after "/"
  };
  const std::vector<Case> cases = {
      {"Tab", "/dev/sdb1 /mnt/a\\011b vfat rw 0 0", {"/mnt/a\tb"}},
      {"Newline", "/dev/sdb1 /mnt/a\\012b vfat rw 0 0", {"/mnt/a\nb"}},
      {"Backslash", "/dev/sdb1 /mnt/a\\134b vfat rw 0 0", {"/mnt/a\\b"}},
      {"NotAnEscapeIsKept", "/dev/sdb1 /mnt/a\\09b vfat rw 0 0", {"/mnt/a\\09b"}},
      {"EscapeAtTheEndIsKept", "/dev/sdb1 /mnt/a\\04 vfat rw 0 0", {"/mnt/a\\04"}},
      {"KernelFileSystem", "cgroup2 /mnt/cgroup cgroup2 rw 0 0", {}},
      {"BelowProc", "binfmt /proc/sys/fs/binfmt_misc ext4 rw 0 0", {}},
      {"BelowDev", "tmpfs /dev/shm tmpfs rw 0 0", {}},
      {"BesideDevIsOffered", "tmpfs /devices tmpfs rw 0 0", {"/devices"}},
      {"NotAbsolute", "none relative ext4 rw 0 0", {}},
      {"TooFewFields", "/dev/sdb1 /mnt", {}},
      {"RootAgain", "overlay / overlay rw 0 0", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> roots{"/"};
    roots.insert(roots.end(), c.roots.begin(), c.roots.end());
    EXPECT_EQ(MountRoots(c.line + "\n"), roots);
  }
  EXPECT_EQ(MountRoots(""), std::vector<std::string>{"/"});
}

TEST(DriveOf, IsTheLongestDriveThatHoldsThePath) {
  const std::vector<std::string> drives = {"/", "/home", "/home/x"};
  EXPECT_EQ(DriveOf(drives, "/home/xy/models"), "/home");
  EXPECT_EQ(DriveOf(drives, "/home/x"), "/home/x");
  EXPECT_EQ(DriveOf(drives, "/home/x/models"), "/home/x");
  EXPECT_EQ(DriveOf(drives, "/srv"), "/");
  EXPECT_EQ(DriveOf({}, "/srv"), "/");
}

}  // namespace
