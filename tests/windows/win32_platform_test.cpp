// The Win32 side of the platform under Wine: names on disk as UTF-16 read
// back as WTF-8, regular files told from folders, identities, long paths,
// report files replaced whole, and the program's own folder.

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file_path.h"
#include "platform/file_system.h"
#include "platform/program.h"
#include "platform/win32/win32_support.h"
#include "report/report_file.h"

namespace {

// A fresh folder of the system's temporary folder, removed with all it holds.
class TempFolder {
 public:
  // Each TempFolder gets its own name from the process id and a counter that every instance in the
  // process shares, so folders made one after another in a run, or by test processes running side
  // by side, do not collide.
  TempFolder() {
    wchar_t temp[MAX_PATH + 1];
    ::GetTempPathW(MAX_PATH + 1, temp);
    // GetTempPathW returns the folder with a trailing backslash, so the new name is appended with
    // no separator.
    path_ = Wtf8(temp) + "brindleck-win32-" + std::to_string(::GetCurrentProcessId()) + "-" +
            std::to_string(counter_++);
    ::CreateDirectoryW(Wide(path_).c_str(), nullptr);
  }
  // Removes through WidePath, the form the deep-path test creates its folders with, so the whole
  // tree can be removed even when it is deeper than MAX_PATH.
  ~TempFolder() { Remove(WidePath(path_)); }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "\\" + name; }

 private:
  // Walks the tree depth first, emptying each folder before RemoveDirectoryW, because that call
  // fails on a folder that still holds anything.
  static void Remove(const std::wstring& folder) {
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = found.cFileName;
        // Skipping the "." and ".." entries keeps the walk from recursing into the same folder or
        // its parent.
        if (name == L"." || name == L"..") continue;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
          Remove(folder + L"\\" + name);
        } else {
          ::DeleteFileW((folder + L"\\" + name).c_str());
        }
      } while (::FindNextFileW(search, &found) != 0);
      ::FindClose(search);
    }
    ::RemoveDirectoryW(folder.c_str());
  }
  static inline int counter_ = 0;
  std::string path_;
};

// CREATE_ALWAYS truncates a file that already exists, and share mode 0 keeps it locked until the
// handle is closed. If the file cannot be opened, ASSERT_NE fails the test and returns from this
// helper at once.
void Write(const std::string& path, const std::string& bytes) {
  const HANDLE file = ::CreateFileW(WidePath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  DWORD written = 0;
  ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  ::CloseHandle(file);
}

// Sorting makes the comparison independent of the order in which the listing returns entries.
std::vector<std::string> Names(const std::vector<FolderEntry>& entries) {
  std::vector<std::string> names;
  for (const FolderEntry& entry : entries) names.push_back(entry.name);
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Win32FileSystem, ListsNamesAsWtf8WithTheirKinds) {
  TempFolder folder;
  Write(folder / "ABCD1XYZ.DML", "model");
  Write(folder / "caf\xc3\xa9.bmp", "BM");
  Write(folder / "\xe6\x97\xa5\xe6\x9c\xac.bmp", "BM");
  ::CreateDirectoryW(Wide(folder / "Old").c_str(), nullptr);
  Win32FileSystem fs;
  const auto entries = fs.ListFolder(folder.path());
  ASSERT_TRUE(entries);
  // The expectation is in byte order: 'A' (0x41) before 'O' (0x4F), then 'c' (0x63), then the name
  // whose first byte is 0xE6, so names written as UTF-8 must come back with the same bytes.
  EXPECT_EQ(Names(*entries),
            (std::vector<std::string>{"ABCD1XYZ.DML", "Old", "caf\xc3\xa9.bmp", "\xe6\x97\xa5\xe6\x9c\xac.bmp"}));
  for (const FolderEntry& entry : *entries) {
    EXPECT_EQ(entry.kind, entry.name == "Old" ? EntryKind::kFolder : EntryKind::kRegular) << entry.name;
  }
  // The folder as the checks hold it, and with "/" as a Windows user may
  // type it.
  EXPECT_TRUE(fs.ListFolder(folder.path() + "\\"));
  std::string slashed = folder.path();
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  EXPECT_TRUE(fs.ListFolder(slashed));
  EXPECT_FALSE(fs.ListFolder(folder / "missing"));
}

TEST(Win32FileSystem, ReadsRegularFilesOnly) {
  TempFolder folder;
  const std::string file = folder / "caf\xc3\xa9.bmp";
  Write(file, "BM0123456789");
  ::CreateDirectoryW(Wide(folder / "Old").c_str(), nullptr);
  Win32FileSystem fs;
  EXPECT_EQ(fs.ReadWholeFile(file).bytes, "BM0123456789");
  // ReadHeader gives at most the bytes asked for. Asking for 100 bytes of this 12-byte file
  // returns all 12 and no error.
  EXPECT_EQ(fs.ReadHeader(file, 4), "BM01");
  EXPECT_EQ(fs.ReadHeader(file, 100), "BM0123456789");
  EXPECT_EQ(fs.FileSize(file), 12);
  const auto both = fs.ReadHeaderAndSize(file, 2);
  ASSERT_TRUE(both);
  EXPECT_EQ(both->bytes, "BM");
  EXPECT_EQ(both->size, 12);
  EXPECT_EQ(fs.KindOf(file), EntryKind::kRegular);
  EXPECT_EQ(fs.KindOf(folder / "Old"), EntryKind::kFolder);
  EXPECT_EQ(fs.KindOf(folder / "missing"), EntryKind::kOther);
  // A folder and a missing path fail with EISDIR and ENOENT, and the final check expects neither
  // to count as a resource failure.
  EXPECT_EQ(fs.ReadWholeFile(folder / "Old").error, EISDIR);
  EXPECT_EQ(fs.ReadWholeFile(folder / "missing").error, ENOENT);
  EXPECT_FALSE(fs.FileSize(folder / "Old"));
  EXPECT_EQ(ErrorUnlessFolder(folder / "Old"), 0);
  EXPECT_EQ(ErrorUnlessFolder(file), ENOTDIR);
  EXPECT_EQ(ErrorUnlessFolder(folder / "missing"), ENOENT);
  EXPECT_FALSE(fs.TakeResourceFailure());
}

// Past MAX_PATH the paths go through "\\?\".
TEST(Win32FileSystem, ReadsPastTheOldPathLimit) {
  // Twelve segments of 30 letters, each with its separator, add 372 characters to the temporary
  // path, well past the old 260-character limit. Each CreateDirectoryW is checked and reports the
  // length it failed at.
  TempFolder folder;
  std::string deep = folder.path();
  for (int i = 0; i < 12; ++i) {
    deep += "\\" + std::string(30, static_cast<char>('a' + i));
    ASSERT_NE(::CreateDirectoryW(WidePath(deep).c_str(), nullptr), 0) << deep.size();
  }
  ASSERT_GT(deep.size(), 300U);
  Write(deep + "\\A.DML", "deep");
  Win32FileSystem fs;
  EXPECT_EQ(fs.ReadWholeFile(deep + "\\A.DML").bytes, "deep");
  const auto entries = fs.ListFolder(deep);
  ASSERT_TRUE(entries);
  EXPECT_EQ(Names(*entries), std::vector<std::string>{"A.DML"});
}

// IdentityOf gives one value for a folder however its path is spelled, as with "New\\..\\Old\\"
// here. It gives nothing for a regular file, for which IdentityOfFile is the call to use.
TEST(Win32FileSystem, FoldersKeepOneIdentityWhateverTheSpelling) {
  TempFolder folder;
  ::CreateDirectoryW(Wide(folder / "Old").c_str(), nullptr);
  ::CreateDirectoryW(Wide(folder / "New").c_str(), nullptr);
  Win32FileSystem fs;
  const auto old = fs.IdentityOf(folder / "Old");
  ASSERT_TRUE(old);
  EXPECT_EQ(fs.IdentityOf(folder / "New\\..\\Old\\"), old);
  EXPECT_NE(fs.IdentityOf(folder / "New"), old);
  Write(folder / "A.DML", "");
  EXPECT_FALSE(fs.IdentityOf(folder / "A.DML"));
  EXPECT_TRUE(IdentityOfFile(folder / "A.DML"));
}

// Only identities passed to WatchInput are remembered. The other file is read too, but it was
// never watched, so it is not reported as opened.
TEST(Win32FileSystem, RemembersWatchedInputsOpened) {
  TempFolder folder;
  Write(folder / "rbvol.txt", "list");
  Write(folder / "other.txt", "other");
  Win32FileSystem fs;
  const auto list = IdentityOfFile(folder / "rbvol.txt");
  const auto other = IdentityOfFile(folder / "other.txt");
  ASSERT_TRUE(list && other);
  fs.WatchInput(*list);
  fs.ReadWholeFile(folder / "rbvol.txt");
  fs.ReadWholeFile(folder / "other.txt");
  EXPECT_TRUE(fs.OpenedForReading(*list));
  EXPECT_FALSE(fs.OpenedForReading(*other));
}

// After two writes the listing holds only the target, so no temporary file may remain beside it
// once a write has finished.
TEST(Win32ReportFile, ReplacesWholeAndLeavesNothingBeside) {
  TempFolder folder;
  const std::string target = folder / "report.rtf";
  std::string error;
  ASSERT_TRUE(WriteFileAtomically(target, "first", error)) << error;
  ASSERT_TRUE(WriteFileAtomically(target, "second", error)) << error;
  Win32FileSystem fs;
  EXPECT_EQ(fs.ReadWholeFile(target).bytes, "second");
  const auto entries = fs.ListFolder(folder.path());
  ASSERT_TRUE(entries);
  EXPECT_EQ(Names(*entries), std::vector<std::string>{"report.rtf"});
}

// The DurableFile is written to but goes out of scope without being committed. The target must
// keep its old bytes, and no partly written file may be left in the folder.
TEST(Win32ReportFile, AbandonedLeavesTheTargetAsItWas) {
  TempFolder folder;
  const std::string target = folder / "report.rtf";
  std::string error;
  ASSERT_TRUE(WriteFileAtomically(target, "kept", error)) << error;
  {
    DurableFile file;
    ASSERT_TRUE(file.Open(target, error)) << error;
    file.Write("never committed");
  }
  Win32FileSystem fs;
  EXPECT_EQ(fs.ReadWholeFile(target).bytes, "kept");
  EXPECT_EQ(Names(*fs.ListFolder(folder.path())), std::vector<std::string>{"report.rtf"});
}

// The error text is expected to be the standard message for the errno value, EISDIR for a folder
// as the target and ENOENT when the parent folder does not exist.
TEST(Win32ReportFile, RefusesAFolderAndAMissingFolder) {
  TempFolder folder;
  ::CreateDirectoryW(Wide(folder / "Old").c_str(), nullptr);
  std::string error;
  EXPECT_FALSE(WriteFileAtomically(folder / "Old", "x", error));
  EXPECT_EQ(error, std::generic_category().message(EISDIR));
  EXPECT_FALSE(WriteFileAtomically(folder / "missing\\report.rtf", "x", error));
  EXPECT_EQ(error, std::generic_category().message(ENOENT));
}

TEST(Win32Program, FolderIsWhereTheExeLies) {
  wchar_t path[MAX_PATH];
  // The length returned by GetModuleFileNameW does not count the terminating null, so the
  // string_view covers just the path.
  const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  ASSERT_GT(length, 0U);
  EXPECT_EQ(ProgramFolder(nullptr), ParentFolder(Wtf8(std::wstring_view(path, length))));
}

}  // namespace
