#include "platform/file_path.h"

PathParts SplitPath(std::string_view path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {std::string(), std::string(path)};
  return {std::string(path.substr(0, slash + 1)), std::string(path.substr(slash + 1))};
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.empty() && path.back() != '/') path.push_back('/');
  path.append(name);
  return path;
}

std::string FolderPrefix(std::string_view folder_path) {
  std::string folder(folder_path);
  if (folder.empty() || folder.back() != '/') folder.push_back('/');
  return folder;
}

std::string JoinFolderPath(std::string_view folder_path, std::string_view name) {
  return FolderPrefix(folder_path).append(name);
}

std::string TrimTrailingSlashes(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  return std::string(path);
}

std::string ParentFolder(std::string_view path) {
  const std::string folder = SplitPath(path).folder;
  if (folder.empty()) return ".";
  const std::string trimmed = TrimTrailingSlashes(folder);
  return trimmed.empty() ? std::string("/") : trimmed;
}

std::optional<std::string> FolderAbove(std::string_view folder) {
  if (folder.empty()) return std::string("../");
  if (folder == "/") return std::nullopt;
  std::string_view trimmed = folder;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
  const size_t slash = trimmed.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
  // Going up from "." or ".." needs a step of its own.
  if (last == "." || last == "..") return std::string(folder) + (folder.ends_with('/') ? "" : "/") + "../";
  if (slash == std::string_view::npos) return std::string();
  return std::string(trimmed.substr(0, slash + 1));
}
