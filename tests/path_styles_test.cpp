// The path helpers in both styles, POSIX and Windows, on any system: roots,
// section headings, parents and the folder above; and names between UTF-16
// and WTF-8, as the Windows side of the platform converts them.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file_path.h"
#include "platform/utf8.h"
#include "report/name_text.h"

namespace {

constexpr PathStyle kWin = PathStyle::kWindows;
constexpr PathStyle kPosix = PathStyle::kPosix;

TEST(PathStyles, WindowsRoots) {
  struct Case {
    std::string path;
    size_t root;
  };
  const std::vector<Case> cases = {
      {"", 0},
      {R"(Models\Old)", 0},
      {R"(\Models)", 1},
      {"/Models", 1},
      {R"(D:\Models)", 3},
      {"D:/Models", 3},
      {"D:Models", 2},
      {R"(\\server\share\Models)", 15},
      {R"(\\server\share)", 14},
      {"//server/share/Models", 15},
      {R"(\\?\D:\Models)", 7},
      {R"(\\?\UNC\server\share\Models)", 21},
      {R"(\\.\PhysicalDrive0)", 18},
  };
  for (const Case& c : cases) EXPECT_EQ(RootLength(c.path, kWin), c.root) << c.path;
  EXPECT_EQ(RootLength("/usr", kPosix), 1U);
  EXPECT_EQ(RootLength(R"(\\server\share)", kPosix), 0U);
}

TEST(PathStyles, RootFolderPaths) {
  for (const char* root : {"", "D:", R"(\\server\share)", R"(\\?\D:)", R"(\\?\UNC\server\share)"}) {
    EXPECT_TRUE(IsRootFolderPath(root, kWin)) << root;
  }
  for (const char* folder : {R"(D:\Models)", "Models", R"(\\server\share\Models)"}) {
    EXPECT_FALSE(IsRootFolderPath(folder, kWin)) << folder;
  }
  EXPECT_TRUE(IsRootFolderPath("", kPosix));
  EXPECT_FALSE(IsRootFolderPath("D:", kPosix));
}

// The section of a folder checked is headed by the separator alone and its
// subfolders by their path below it; at a root the root's own heading is
// empty and its subfolders' have no leading separator.
TEST(PathStyles, SectionHeadings) {
  struct Case {
    PathStyle style;
    std::string folder_path;  // as the runs take it
    std::string folder;       // as the walk holds it
    std::string heading;
  };
  const std::vector<Case> cases = {
      {kWin, R"(D:\Models)", R"(D:\Models\)", R"(\)"},
      {kWin, R"(D:\Models)", R"(D:\Models\Old\)", R"(\Old\)"},
      {kWin, "D:", R"(D:\)", ""},
      {kWin, "D:", R"(D:\Old\)", R"(Old\)"},
      {kWin, R"(\\server\share)", R"(\\server\share\Old\)", R"(Old\)"},
      {kWin, R"(\\?\D:)", R"(\\?\D:\Old\)", R"(Old\)"},
      {kWin, R"(Models)", R"(Models\Old\)", R"(\Old\)"},
      {kPosix, "/srv/models", "/srv/models/", "/"},
      {kPosix, "/srv/models", "/srv/models/old/", "/old/"},
      {kPosix, "", "/", ""},
      {kPosix, "", "/old/", "old/"},
  };
  for (const Case& c : cases) {
    const size_t cut = SectionHeadingCut(c.folder_path, c.style);
    EXPECT_EQ(cut < c.folder.size() ? c.folder.substr(cut) : "", c.heading) << c.folder;
  }
}

TEST(PathStyles, WindowsSplitsAndJoins) {
  EXPECT_EQ(TrimTrailingSlashes(R"(D:\)", kWin), "D:");
  EXPECT_EQ(TrimTrailingSlashes(R"(D:\Models\/)", kWin), R"(D:\Models)");
  EXPECT_EQ(TrimTrailingSlashes(R"(\\server\share\)", kWin), R"(\\server\share)");
  EXPECT_EQ(FolderPrefix("D:", kWin), R"(D:\)");
  EXPECT_EQ(JoinPath("D:/Models", "A.DML", kWin), R"(D:/Models\A.DML)");
  EXPECT_EQ(JoinPath(R"(D:\Models\)", "A.DML", kWin), R"(D:\Models\A.DML)");
  EXPECT_EQ(BaseName(R"(D:\Models/Old\A.DML)", kWin), "A.DML");
  EXPECT_EQ(BaseName(R"(a\b.bmp)", kPosix), R"(a\b.bmp)");
  EXPECT_TRUE(HoldsPathSeparator(R"(sub\b.bmp)", kWin));
  EXPECT_FALSE(HoldsPathSeparator(R"(sub\b.bmp)", kPosix));
  const PathParts parts = SplitPath(R"(\\server\share\A.DML)", kWin);
  EXPECT_EQ(parts.folder, R"(\\server\share\)");
  EXPECT_EQ(parts.name, "A.DML");
}

TEST(PathStyles, WindowsParentFolders) {
  EXPECT_EQ(ParentFolder(R"(C:\Program Files\Brindleck\brindleck-check.exe)", kWin), R"(C:\Program Files\Brindleck)");
  EXPECT_EQ(ParentFolder(R"(C:\brindleck-check.exe)", kWin), R"(C:\)");
  EXPECT_EQ(ParentFolder(R"(\\server\share\brindleck-check.exe)", kWin), R"(\\server\share\)");
  EXPECT_EQ(ParentFolder("brindleck-check.exe", kWin), ".");
}

TEST(PathStyles, WindowsFolderAbove) {
  struct Case {
    std::string folder;
    std::optional<std::string> above;
  };
  const std::vector<Case> cases = {
      {R"(D:\Models\Old\)", R"(D:\Models\)"},
      {R"(D:\Models\)", R"(D:\)"},
      {R"(D:\)", std::nullopt},
      {R"(\\server\share\Models\)", R"(\\server\share\)"},
      {R"(\\server\share\)", std::nullopt},
      {R"(\\?\D:\Models\)", R"(\\?\D:\)"},
      {R"(Models\)", ""},
      {"", R"(..\)"},
      {R"(..\)", R"(..\..\)"},
  };
  for (const Case& c : cases) EXPECT_EQ(FolderAbove(c.folder, kWin), c.above) << c.folder;
}

// The folder a window goes up to when the one it shows has gone: a root's
// separator stays, any other folder's trailing separators go, and a root
// has none above it.
TEST(PathStyles, EnclosingFolders) {
  struct Case {
    const char* name;
    PathStyle style;
    std::string path;
    std::optional<std::string> above;
  };
  const std::vector<Case> cases = {
      {"PosixFolder", kPosix, "/srv/models/old", "/srv/models"},
      {"PosixTrailingSeparators", kPosix, "/srv/models//", "/srv"},
      {"PosixDoubledSeparator", kPosix, "/srv//models", "/srv"},
      {"PosixBelowTheRoot", kPosix, "/srv", "/"},
      {"PosixBelowTheRootTrailing", kPosix, "/srv/", "/"},
      {"PosixRoot", kPosix, "/", std::nullopt},
      {"PosixRootDoubled", kPosix, "//", std::nullopt},
      {"PosixRelative", kPosix, "models/old", "models"},
      {"PosixBareName", kPosix, "models", std::nullopt},
      {"PosixEmpty", kPosix, "", std::nullopt},
      {"PosixBackslashIsAName", kPosix, R"(/srv/a\b)", "/srv"},
      {"WindowsFolder", kWin, R"(D:\Models\Old)", R"(D:\Models)"},
      {"WindowsForwardSeparators", kWin, "D:/Models/Old/", "D:/Models"},
      {"WindowsBelowADriveRoot", kWin, R"(D:\Models\)", R"(D:\)"},
      {"WindowsDriveRoot", kWin, R"(D:\)", std::nullopt},
      {"WindowsDriveRootForward", kWin, "D:/", std::nullopt},
      {"WindowsDrive", kWin, "D:", std::nullopt},
      {"WindowsBelowAShare", kWin, R"(\\server\share\Models)", R"(\\server\share\)"},
      {"WindowsShare", kWin, R"(\\server\share\)", std::nullopt},
      {"WindowsLongDrive", kWin, R"(\\?\D:\Models)", R"(\\?\D:\)"},
      {"WindowsRootOfTheDrive", kWin, R"(\Models)", R"(\)"},
      {"WindowsRelative", kWin, R"(Models\Old)", "Models"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EnclosingFolder(c.path, c.style), c.above) << c.path;
  }
}

TEST(Wtf8, RoundTripsEveryUtf16Name) {
  const std::vector<std::u16string> names = {
      u"plain.bmp", u"caf\u00e9.bmp", u"\u65e5\u672c.DML", u"\U0001F600.bmp",
      std::u16string(u"lone\xD800high"), std::u16string(u"lone\xDC00low"), std::u16string(u"\xDC00\xD800"),
  };
  for (const std::u16string& name : names) EXPECT_EQ(Utf16FromWtf8(Wtf8FromUtf16(name)), name);
  EXPECT_EQ(Wtf8FromUtf16(u"caf\u00e9"), "caf\xc3\xa9");
  EXPECT_EQ(Wtf8FromUtf16(u"\U0001F600"), "\xf0\x9f\x98\x80");
  EXPECT_EQ(Wtf8FromUtf16(std::u16string(u"a\xD800")), "a\xed\xa0\x80");
}

// A byte of a model's bitmap name that is no UTF-8 stands for its
// Windows-1252 character, as the game reads the name.
TEST(Wtf8, BytesThatAreNoCharacterReadAsWindows1252) {
  EXPECT_EQ(Utf16FromWtf8("caf\xe9.bmp"), u"caf\u00e9.bmp");
  EXPECT_EQ(Utf16FromWtf8("\x80\x9f"), u"\u20ac\u0178");
}

// The text report escapes a backslash in a name; on Windows, where it is the
// separator and no name holds one, a path shows it as it is.
TEST(PathStyles, TextShowsTheSeparatorUnescaped) {
  EXPECT_EQ(FileNameText(R"(\Old\)"), kNativePathStyle == PathStyle::kWindows ? R"(\Old\)" : R"(\\Old\\)");
  EXPECT_EQ(BitmapNameText(R"(a\b.bmp)"), R"(a\\b.bmp)");
}

}  // namespace
