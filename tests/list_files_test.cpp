/*
 * Tests reading the two list files, rbvol.txt and 3dpatchvol.txt, through the real file system,
 * and choosing the folder they come from. LoadVolumeLists gives both texts byte for byte or fails
 * with an error naming the file that failed and the system's message; VolumeListFolder keeps the
 * program's own folder unless only the installed folder holds a list.
 */
#include "runs/list_files.h"

#include <gtest/gtest.h>

#include "tests/test_support.h"

namespace {

using namespace std::string_literals;

TEST(LoadVolumeLists, ReadsBothFilesExactly) {
  TempFolder folder;
  // The text holds commas, CR LF, a NUL and a byte after it, so any line-ending change or C-string
  // read would alter it; the s suffix keeps the NUL.
  folder.Write("rbvol.txt", ",,a.bmp,,\r\n\0x"s);
  folder.Write("3dpatchvol.txt", "");
  PosixFileSystem fs;
  std::string error;
  const auto lists = LoadVolumeLists(folder.path().string(), fs, error);
  ASSERT_TRUE(lists) << error;
  EXPECT_EQ(lists->strRBVol, ",,a.bmp,,\r\n\0x"s);
  EXPECT_EQ(lists->strPatchVol, "");
}

// rbvol.txt is read first, so with both missing the error names it; a folder in place of
// 3dpatchvol.txt fails with the system's message for a directory.
TEST(LoadVolumeLists, NamesTheFileThatFailed) {
  TempFolder folder;
  PosixFileSystem fs;
  std::string error;
  EXPECT_FALSE(LoadVolumeLists(folder.path().string(), fs, error));
  EXPECT_EQ(error, folder.prefix() + "rbvol.txt: No such file or directory");

  folder.Write("rbvol.txt", ",,");
  folder.MakeFolder("3dpatchvol.txt");
  EXPECT_FALSE(LoadVolumeLists(folder.path().string(), fs, error));
  EXPECT_EQ(error, folder.prefix() + "3dpatchvol.txt: Is a directory");
}

TEST(VolumeListFolder, PrefersTheProgramFolderThenTheInstalledOne) {
  TempFolder root;
  const std::string bin = root.MakeFolder("usr/bin");
  // The installed folder is a share folder beside the bin folder's parent, e.g. usr/bin gives
  // usr/share plus the program's folder name.
  const std::string installed = InstalledListFolder(bin);
  EXPECT_EQ(installed, root.prefix() + "usr/share/brindleck");
  PosixFileSystem fs;
  // Neither folder holds a list: the program's own folder, whose read then
  // names the missing file.
  EXPECT_EQ(VolumeListFolder(bin, fs), bin);
  root.Write("usr/share/brindleck/rbvol.txt", ",,");
  EXPECT_EQ(VolumeListFolder(bin, fs), installed);
  // Either list beside the program keeps the program's folder.
  root.Write("usr/bin/3dpatchvol.txt", "");
  EXPECT_EQ(VolumeListFolder(bin, fs), bin);
}

}  // namespace
