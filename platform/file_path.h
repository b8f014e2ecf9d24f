// Paths as bytes: splitting and joining, one way everywhere.
//
// Two forms of a folder are in use:
// - a folder as the checks hold it: empty for the current folder, otherwise
//   ending in a separator ("/" is the root), so that folder + name is a path;
// - a folder path as the runs take it: no trailing separator, and "" for the
//   root.
//
// The separator is the system's: "/" on POSIX systems; on Windows "\", where
// "/" is read as one too. A Windows root ("\", "D:\", "\\server\share\",
// "\\?\D:\") is kept whole: a folder path as the runs take it is then "",
// "D:", "\\server\share" or "\\?\D:". Every helper takes the style of the
// paths it reads, the system's by default, so that either can be tested on
// any system.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

enum class PathStyle { kPosix, kWindows };

#ifdef _WIN32
inline constexpr PathStyle kNativePathStyle = PathStyle::kWindows;
#else
inline constexpr PathStyle kNativePathStyle = PathStyle::kPosix;
#endif

// The separator written between a folder and a name.
constexpr char PathSeparator(PathStyle style = kNativePathStyle) { return style == PathStyle::kWindows ? '\\' : '/'; }
inline constexpr char kPathSeparator = PathSeparator();

// Whether `c` separates the parts of a path.
constexpr bool IsPathSeparator(char c, PathStyle style = kNativePathStyle) {
  return c == '/' || (style == PathStyle::kWindows && c == '\\');
}

// Whether a name holds a separator, which would lead out of its folder.
bool HoldsPathSeparator(std::string_view name, PathStyle style = kNativePathStyle);

// Where the last separator of `path` is; npos when it has none.
size_t LastPathSeparator(std::string_view path, PathStyle style = kNativePathStyle);

// What follows the last separator: the name without its folder.
std::string_view BaseName(std::string_view path, PathStyle style = kNativePathStyle);

// How many bytes of `path` are its root, the separator after it included:
// "/" on POSIX systems; on Windows "\", "D:\" (or "D:" for a path relative to
// a drive's own current folder), "\\server\share\", "\\?\D:\",
// "\\?\UNC\server\share\". 0 for a relative path.
size_t RootLength(std::string_view path, PathStyle style = kNativePathStyle);

// Whether a folder path as the runs take it names a root: "" on POSIX
// systems; "", "D:", "\\server\share", "\\?\D:" and the like on Windows.
bool IsRootFolderPath(std::string_view folder_path, PathStyle style = kNativePathStyle);

// How much of a folder's path a section heading leaves out for a run on
// `folder_path` (a folder path as the runs take it): the folder path, so
// that the folder itself is headed by the separator alone; for a root, the
// root with its separator, so that the root's heading is empty.
size_t SectionHeadingCut(std::string_view folder_path, PathStyle style = kNativePathStyle);

struct PathParts {
  std::string folder;  // up to and with the last separator; empty for a bare name
  std::string name;    // after the last separator; empty when the path ends in one
};

// Splits at the last separator: folder + name gives the path back.
PathParts SplitPath(std::string_view path, PathStyle style = kNativePathStyle);

// `name` inside `folder`, "" being the current folder: a separator goes
// between them unless the folder already ends in one.
std::string JoinPath(std::string_view folder, std::string_view name, PathStyle style = kNativePathStyle);

// A folder path as the runs take it ("" for the root) as the checks hold it:
// ending in a separator.
std::string FolderPrefix(std::string_view folder_path, PathStyle style = kNativePathStyle);

// `name` inside a folder path as the runs take it ("" for the root).
std::string JoinFolderPath(std::string_view folder_path, std::string_view name, PathStyle style = kNativePathStyle);

// The path without its trailing separators: the root "/" becomes "", "D:\"
// becomes "D:", the roots as the runs take them.
std::string TrimTrailingSlashes(std::string_view path, PathStyle style = kNativePathStyle);

// The folder holding what `path` names, without a trailing separator but for
// a root ("/", "D:\") for an entry of the root; "." for a bare name.
std::string ParentFolder(std::string_view path, PathStyle style = kNativePathStyle);

// The folder above `folder`, both as the checks hold folders (ending in a
// separator, or empty for the current folder); nullopt for a root. Lexical:
// "a/b/" gives "a/", "a/" gives "", "" gives "../".
std::optional<std::string> FolderAbove(std::string_view folder, PathStyle style = kNativePathStyle);

// The folder that holds the folder `path` (as a window shows one: a root
// whole, "/" or "D:\", any other with or without a trailing separator), in
// the same form: a root whole, any other without a trailing separator;
// nullopt for a root, or for a bare name, which has nothing above it.
// Lexical: "/a/b/" gives "/a", "/a" gives "/", "D:\a" gives "D:\".
std::optional<std::string> EnclosingFolder(std::string_view path, PathStyle style = kNativePathStyle);
