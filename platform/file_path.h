// Paths as bytes: splitting and joining, one way everywhere.
//
// Two forms of a folder are in use:
// - a folder as the checks hold it: empty for the current folder, otherwise
//   ending in "/" ("/" is the root), so that folder + name is a path;
// - a folder path as the runs take it: no trailing "/", and "" for the root.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct PathParts {
  std::string folder;  // up to and with the last "/"; empty for a bare name
  std::string name;    // after the last "/"; empty when the path ends in "/"
};

// Splits at the last "/": folder + name gives the path back.
PathParts SplitPath(std::string_view path);

// `name` inside `folder`, "" being the current folder: a "/" goes between
// them unless the folder already ends in one.
std::string JoinPath(std::string_view folder, std::string_view name);

// A folder path as the runs take it ("" for the root) as the checks hold it:
// ending in "/".
std::string FolderPrefix(std::string_view folder_path);

// `name` inside a folder path as the runs take it ("" for the root).
std::string JoinFolderPath(std::string_view folder_path, std::string_view name);

// The path without its trailing "/"s: the root "/" becomes "", the root as
// the runs take it.
std::string TrimTrailingSlashes(std::string_view path);

// The folder holding what `path` names, without a trailing "/": "/" for an
// entry of the root, "." for a bare name.
std::string ParentFolder(std::string_view path);

// The folder above `folder`, both as the checks hold folders (ending in
// "/", or empty for the current folder); nullopt for the root. Lexical:
// "a/b/" gives "a/", "a/" gives "", "" gives "../".
std::optional<std::string> FolderAbove(std::string_view folder);
