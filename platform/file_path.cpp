/*
 * Lexical helpers over paths as byte strings, in POSIX or Windows style, that never touch the
 * disk. LastPathSeparator is where every split, base name and parent look-up cuts. RootLength
 * measures the leading part of a path that must never be cut, and hands Windows forms (drive
 * letters, UNC shares, the "\\?\" and "\\.\" prefixes) to WindowsRootLength. IsRootFolderPath,
 * ParentFolder, FolderAbove and EnclosingFolder all rely on it to stop at a root.
 */
#include "platform/file_path.h"

#include <algorithm>

namespace {

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The end of the path part that starts at `from`, at its separator or the
// end of the path.
size_t PartEnd(std::string_view path, size_t from) {
  while (from < path.size() && !IsPathSeparator(path[from], PathStyle::kWindows)) ++from;
  return from;
}

// "server\share\" from `from` on: both parts and the separator after them.
size_t ShareEnd(std::string_view path, size_t from) {
  const size_t server_end = PartEnd(path, from);
  // With no separator after the server, as in "\\srv", the whole path is the root.
  if (server_end >= path.size()) return path.size();
  const size_t share_end = PartEnd(path, server_end + 1);
  // "\\srv\sh\x" from 2: the server ends at 5, the share at 8, and the root is the 9 bytes up to
  // and with the separator after the share.
  return share_end < path.size() ? share_end + 1 : share_end;
}

size_t WindowsRootLength(std::string_view path) {
  const auto sep = [&](size_t i) { return i < path.size() && IsPathSeparator(path[i], PathStyle::kWindows); };
  const auto drive = [&](size_t i) { return i + 1 < path.size() && IsDriveLetter(path[i]) && path[i + 1] == ':'; };
  if (sep(0) && sep(1)) {
    // "\\?\" and "\\.\" lead to a drive, a UNC share or a device.
    if (path.size() >= 4 && (path[2] == '?' || path[2] == '.') && sep(3)) {
      // "\\?\D:\x" gives 7, "\\?\D:" gives 6.
      if (drive(4)) return sep(6) ? 7 : 6;
      if (path.size() >= 8 && path.substr(4, 3) == "UNC" && sep(7)) return ShareEnd(path, 8);
      // Any other name after the prefix, as in "\\.\pipe\x", is the root together with the
      // separator after it: 9 bytes.
      const size_t end = PartEnd(path, 4);
      return end < path.size() ? end + 1 : end;
    }
    return ShareEnd(path, 2);
  }
  // "D:\a" gives 3; "D:a", relative to the drive's current folder, gives 2.
  if (drive(0)) return sep(2) ? 3 : 2;
  return sep(0) ? 1 : 0;
}

}  // namespace

bool HoldsPathSeparator(std::string_view name, PathStyle style) {
  return std::any_of(name.begin(), name.end(), [style](char c) { return IsPathSeparator(c, style); });
}

size_t LastPathSeparator(std::string_view path, PathStyle style) {
  // In Windows style the later of "\" and "/" counts, so "a\b/c" splits before "c".
  return style == PathStyle::kWindows ? path.find_last_of("\\/") : path.rfind('/');
}

std::string_view BaseName(std::string_view path, PathStyle style) {
  const size_t slash = LastPathSeparator(path, style);
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

size_t RootLength(std::string_view path, PathStyle style) {
  if (style == PathStyle::kWindows) return WindowsRootLength(path);
  return !path.empty() && path.front() == '/' ? 1 : 0;
}

bool IsRootFolderPath(std::string_view folder_path, PathStyle style) {
  // "" is the root in either style, and the runs have no other form of a POSIX root.
  if (folder_path.empty()) return true;
  if (style == PathStyle::kPosix) return false;
  const std::string prefix = FolderPrefix(folder_path, style);
  // A separator is added and the root must cover it all: "D:" becomes "D:\" with a root of 3, a
  // root; "D:\a" becomes "D:\a\", 5 bytes against 3, not one.
  return RootLength(prefix, style) == prefix.size();
}

size_t SectionHeadingCut(std::string_view folder_path, PathStyle style) {
  // "/a/b" cuts 4, leaving "/" for the folder itself; "" cuts the 1 byte of "/", and Windows "D:"
  // the 3 of "D:\".
  return IsRootFolderPath(folder_path, style) ? FolderPrefix(folder_path, style).size() : folder_path.size();
}

PathParts SplitPath(std::string_view path, PathStyle style) {
  const size_t slash = LastPathSeparator(path, style);
  if (slash == std::string_view::npos) return {std::string(), std::string(path)};
  return {std::string(path.substr(0, slash + 1)), std::string(path.substr(slash + 1))};
}

std::string JoinPath(std::string_view folder, std::string_view name, PathStyle style) {
  std::string path(folder);
  // An empty folder gives the name alone; "a/" with "b" gives "a/b", not "a//b".
  if (!path.empty() && !IsPathSeparator(path.back(), style)) path.push_back(PathSeparator(style));
  path.append(name);
  return path;
}

std::string FolderPrefix(std::string_view folder_path, PathStyle style) {
  std::string folder(folder_path);
  if (folder.empty() || !IsPathSeparator(folder.back(), style)) folder.push_back(PathSeparator(style));
  return folder;
}

std::string JoinFolderPath(std::string_view folder_path, std::string_view name, PathStyle style) {
  return FolderPrefix(folder_path, style).append(name);
}

std::string TrimTrailingSlashes(std::string_view path, PathStyle style) {
  while (!path.empty() && IsPathSeparator(path.back(), style)) path.remove_suffix(1);
  return std::string(path);
}

std::string ParentFolder(std::string_view path, PathStyle style) {
  const std::string folder = SplitPath(path, style).folder;
  if (folder.empty()) return ".";
  const std::string trimmed = TrimTrailingSlashes(folder, style);
  // "a/b" gives "a"; "/x" trims "/" to "", the root, so gives "/" back; Windows "D:\x" gives
  // "D:\".
  return IsRootFolderPath(trimmed, style) ? FolderPrefix(trimmed, style) : trimmed;
}

std::optional<std::string> FolderAbove(std::string_view folder, PathStyle style) {
  const char separator = PathSeparator(style);
  if (folder.empty()) return std::string("..") + separator;
  const size_t root = RootLength(folder, style);
  // A root, "/", "D:\" or the drive-relative "D:", has nothing above it.
  if (root == folder.size()) return std::nullopt;
  // Trailing separators are dropped, never below the root nor below one byte, so "a//" looks at
  // "a".
  std::string_view trimmed = folder;
  while (trimmed.size() > std::max<size_t>(root, 1) && IsPathSeparator(trimmed.back(), style)) trimmed.remove_suffix(1);
  const size_t slash = LastPathSeparator(trimmed, style);
  const std::string_view last = slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
  // Going up from "." or ".." needs a step of its own.
  if (last == "." || last == "..") {
    std::string above(folder);
    if (!IsPathSeparator(above.back(), style)) above += separator;
    // "a/../" gives "a/../../" and "./" gives "./../"; cutting the ".." off would go deeper, not
    // up.
    return above + ".." + separator;
  }
  // With no separator past the root, the root stays: "a/" gives "", "D:a\" gives "D:", and
  // "\\?\D:a\" (separator at 3, inside a root of 6) gives "\\?\D:".
  if (slash == std::string_view::npos || slash + 1 < root) return std::string(trimmed.substr(0, root));
  return std::string(trimmed.substr(0, slash + 1));
}

std::optional<std::string> EnclosingFolder(std::string_view path, PathStyle style) {
  const size_t root = RootLength(path, style);
  const auto trim = [&](std::string_view text) {
    while (text.size() > root && IsPathSeparator(text.back(), style)) text.remove_suffix(1);
    return text;
  };
  const std::string_view folder = trim(path);
  if (folder.size() <= root) return std::nullopt;
  const size_t slash = LastPathSeparator(folder, style);
  if (slash == std::string_view::npos || slash < root) {
    // A bare name such as "a" has nothing above it; "D:a" gives its root "D:".
    if (root == 0) return std::nullopt;
    return std::string(path.substr(0, root));
  }
  // "a//b" is "a/b": the separators before the last part go with it.
  const std::string_view above = trim(folder.substr(0, slash));
  // For "//b" the part above trims to the root's length, so the root is taken from `path`: "/".
  // "/a/b/" gives "/a".
  return std::string(above.size() <= root ? path.substr(0, root) : above);
}
