#include "platform/program.h"

#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "platform/file_path.h"

std::optional<std::string> ProgramFolderFrom(const ProgramClues& clues, const ResolveProgram& resolve) {
  // 1. The kernel's own link, which names the program file itself.
  if (clues.proc_exe && !clues.proc_exe->empty() && clues.proc_exe->front() == '/') {
    return ParentFolder(*clues.proc_exe);
  }
  // 2. The path the program was started by, relative to the folder it was
  //    started in, which is still the current one.
  if (!clues.exec_name.empty()) {
    if (const auto program = resolve(clues.exec_name)) return ParentFolder(*program);
  }
  // 3. argv[0]: a path, or a name the shell found in $PATH; an empty entry
  //    of $PATH is the current folder.
  if (clues.argv0.empty()) return std::nullopt;
  if (clues.argv0.find('/') != std::string::npos) {
    if (const auto program = resolve(clues.argv0)) return ParentFolder(*program);
    return std::nullopt;
  }
  size_t start = 0;
  while (start <= clues.search_path.size() && !clues.search_path.empty()) {
    size_t end = clues.search_path.find(':', start);
    if (end == std::string::npos) end = clues.search_path.size();
    const std::string folder = clues.search_path.substr(start, end - start);
    if (const auto program = resolve(JoinPath(folder.empty() ? "." : folder, clues.argv0))) {
      return ParentFolder(*program);
    }
    start = end + 1;
  }
  return std::nullopt;
}

std::optional<std::string> ProgramFolder(const char* argv0) {
  ProgramClues clues;
  std::string link(PATH_MAX, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", link.data(), link.size());
  if (n > 0) {
    link.resize(static_cast<size_t>(n));
    clues.proc_exe = link;
  }
  if (const auto* exec_name = reinterpret_cast<const char*>(::getauxval(AT_EXECFN))) clues.exec_name = exec_name;
  if (argv0 != nullptr) clues.argv0 = argv0;
  if (const char* search_path = std::getenv("PATH")) clues.search_path = search_path;
  return ProgramFolderFrom(clues, [](const std::string& path) -> std::optional<std::string> {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return std::nullopt;
    std::string result = resolved;
    std::free(resolved);
    struct stat info {};
    if (::stat(result.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || ::access(result.c_str(), X_OK) != 0) {
      return std::nullopt;
    }
    return result;
  });
}
