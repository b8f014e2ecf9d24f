// What the window's command line asks for: the help, the version, or a file
// run over model file paths (none: the window opens empty).
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct WindowCommandLine {
  enum class Request { kRun, kHelp, kVersion };
  Request request = Request::kRun;
  std::vector<std::string> paths;  // each one model file path, an empty one too
};

// `arguments` less the program's name and Qt's own options. "-h"/"--help"
// and "-V"/"--version" are options until "--", after which every argument
// is a path (a model file named "--help" is given after "--").
WindowCommandLine ParseWindowArguments(const std::vector<std::string>& arguments);

// The text --help prints.
std::string WindowHelpText();
