/*
 * Turns the window program's arguments into a request and a list of paths, and gives its help
 * text. Until a "--" is seen, "-h"/"--help" or "-V"/"--version" ends the parse at once and drops
 * any paths already gathered. Every other argument, including an unknown one that starts with a
 * dash, becomes a path in the order given.
 */
#include "main_window/command_line.h"

WindowCommandLine ParseWindowArguments(const std::vector<std::string>& arguments) {
  WindowCommandLine parsed;
  bool options = true;
  for (const std::string& argument : arguments) {
    // Only the first "--" is eaten; a later "--" or "-h" after it is kept as a path.
    if (options && argument == "--") {
      options = false;
    } else if (options && (argument == "-h" || argument == "--help")) {
      return WindowCommandLine{WindowCommandLine::Request::kHelp, {}};
    } else if (options && (argument == "-V" || argument == "--version")) {
      return WindowCommandLine{WindowCommandLine::Request::kVersion, {}};
    } else {
      parsed.paths.push_back(argument);
    }
  }
  return parsed;
}

std::string WindowHelpText() {
  return "Usage: brindleck [OPTION]... [--] [MODEL_FILE]...\n"
         "Show in a window whether the game finds every bitmap that model files\n"
         "(.DML) name. The MODEL_FILEs given are checked as one file run before the\n"
         "window shows.\n"
         "\n"
         "  -h, --help     display this help and exit\n"
         "  -V, --version  output version information and exit\n"
         "\n"
         "Qt's own options (such as -platform or -style) are taken as well.\n"
         "brindleck-check checks the same models without a window.\n";
}
