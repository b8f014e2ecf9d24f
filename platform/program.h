// Where the running program lies, which tells where its list files are.
#pragma once

#include <functional>
#include <optional>
#include <string>

// What the system tells of where the running program lies.
struct ProgramClues {
  std::optional<std::string> proc_exe = {};  // the link /proc/self/exe, when it could be read
  std::string exec_name = {};                // the path the program was started by (AT_EXECFN)
  std::string argv0 = {};
  std::string search_path = {};  // $PATH
};
// Gives the absolute path, free of links, of an executable regular file, or
// nullopt: realpath on the real machine.
using ResolveProgram = std::function<std::optional<std::string>(const std::string& path)>;

// The folder of the program, without a trailing "/", from the first clue
// that leads to a program file: /proc/self/exe, else the path it was started
// by, else argv[0] (searched in $PATH when it holds no "/"); nullopt when
// none does.
std::optional<std::string> ProgramFolderFrom(const ProgramClues& clues, const ResolveProgram& resolve);

// The same for the running program.
std::optional<std::string> ProgramFolder(const char* argv0);
