// brindleck-check: the checks and the report of the window, without a window.

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "model_check.h"
#include "model_read_ahead.h"
#include "report_document.h"
#include "report_file.h"
#include "report_runs.h"
#include "rtf_reader.h"
#include "terminal_surface.h"

namespace {

constexpr const char* kProgram = "brindleck-check";
constexpr const char* kVersion = "v2.2a";

constexpr int kExitClean = 0;
constexpr int kExitProblems = 1;
constexpr int kExitError = 2;

constexpr const char* kUsage =
    "Usage: brindleck-check [OPTIONS] [--] MODEL_FILE...\n"
    "       brindleck-check [OPTIONS] --folder DIR\n"
    "       brindleck-check [OPTIONS] --tree DIR\n"
    "\n"
    "Checks that every bitmap named by the model files will be found, and\n"
    "reports the result.\n"
    "\n"
    "  MODEL_FILE...         check these files, as one \"Selected Files:\" section\n"
    "  --folder DIR          check the models of DIR, paired with their DTS files\n"
    "  --tree DIR            the same for DIR and every folder below it\n"
    "  --problems-only       report only the problems (\"Report All Model Info\" off)\n"
    "  --mapped-defaults     check and report default mapped bitmaps\n"
    "                        (\"Report Default Mapped Bmps\" on)\n"
    "  --lists DIR           folder holding rbvol.txt and 3dpatchvol.txt\n"
    "                        (default: the folder of this program)\n"
    "  -o, --output FILE     write the RTF report to FILE (\"-\": standard output)\n"
    "  --color=WHEN          colour the text report: auto, always or never\n"
    "  --help                show this help\n"
    "  --version             show the version\n"
    "\n"
    "Exit status: 0 all clean or no model files found, 1 problems found,\n"
    "2 errors.\n";

enum class Mode { kFiles, kFolder, kTree };
enum class Colour { kAuto, kAlways, kNever };

struct Options {
  Mode mode = Mode::kFiles;
  std::string folder;
  std::vector<std::string> paths;
  bool problems_only = false;
  bool mapped_defaults = false;
  std::optional<std::string> lists_folder;
  std::optional<std::string> output;
  Colour colour = Colour::kAuto;
};

int UsageError(const std::string& message) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgram, message.c_str(), kProgram);
  return kExitError;
}

int Error(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
  return kExitError;
}

// Parses the command line; nullopt after a usage error, --help or --version,
// with `exit_status` set.
std::optional<Options> ParseArguments(int argc, char** argv, int& exit_status) {
  Options options;
  bool folder_given = false;
  bool only_paths = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (only_paths || arg.empty() || arg == "-" || arg[0] != '-') {
      options.paths.push_back(arg);
      continue;
    }
    // A value either follows "=" or is the next argument.
    const auto value_of = [&](const std::string& name) -> std::optional<std::string> {
      if (arg.size() > name.size() && arg.compare(0, name.size() + 1, name + "=") == 0) {
        return arg.substr(name.size() + 1);
      }
      if (arg != name) return std::nullopt;
      if (i + 1 >= argc) {
        exit_status = UsageError("option '" + name + "' needs a value");
        return std::nullopt;
      }
      return std::string(argv[++i]);
    };
    const auto is = [&](const char* name) { return arg == name || arg.rfind(std::string(name) + "=", 0) == 0; };

    if (arg == "--") {
      only_paths = true;
    } else if (arg == "--help") {
      std::fputs(kUsage, stdout);
      exit_status = kExitClean;
      return std::nullopt;
    } else if (arg == "--version") {
      std::printf("%s %s\n", kProgram, kVersion);
      exit_status = kExitClean;
      return std::nullopt;
    } else if (arg == "--problems-only") {
      options.problems_only = true;
    } else if (arg == "--mapped-defaults") {
      options.mapped_defaults = true;
    } else if (is("--folder") || is("--tree")) {
      const bool tree = is("--tree");
      const auto value = value_of(tree ? "--tree" : "--folder");
      if (!value) return std::nullopt;
      if (folder_given) {
        exit_status = UsageError("only one --folder or --tree may be given");
        return std::nullopt;
      }
      folder_given = true;
      options.mode = tree ? Mode::kTree : Mode::kFolder;
      options.folder = *value;
    } else if (is("--lists")) {
      const auto value = value_of("--lists");
      if (!value) return std::nullopt;
      options.lists_folder = *value;
    } else if (arg == "-o" || is("--output")) {
      const auto value = value_of(arg == "-o" ? "-o" : "--output");
      if (!value) return std::nullopt;
      options.output = *value;
    } else if (is("--color") || is("--colour")) {
      const std::string when = arg.find('=') == std::string::npos ? "always" : arg.substr(arg.find('=') + 1);
      if (when == "auto") {
        options.colour = Colour::kAuto;
      } else if (when == "always") {
        options.colour = Colour::kAlways;
      } else if (when == "never") {
        options.colour = Colour::kNever;
      } else {
        exit_status = UsageError("--color takes auto, always or never, not '" + when + "'");
        return std::nullopt;
      }
    } else {
      exit_status = UsageError("unknown option '" + arg + "'");
      return std::nullopt;
    }
  }
  if (folder_given && !options.paths.empty()) {
    exit_status = UsageError("model files cannot be given with --folder or --tree");
    return std::nullopt;
  }
  if (!folder_given && options.paths.empty()) {
    exit_status = UsageError("no model files, and no --folder or --tree");
    return std::nullopt;
  }
  return options;
}

std::string ExecutableFolder() {
  std::string buffer(PATH_MAX, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (n <= 0) return ".";
  buffer.resize(static_cast<size_t>(n));
  const size_t slash = buffer.rfind('/');
  return slash == 0 ? "/" : buffer.substr(0, slash);
}

// A 256-colour terminal code for a colour of the report; black stays the
// terminal's own text colour.
std::string TerminalColour(const RtfColour& colour) {
  if (colour == RtfColour{}) return {};
  const auto level = [](uint8_t v) { return (v * 5 + 127) / 255; };
  const int index = 16 + 36 * level(colour.red) + 6 * level(colour.green) + level(colour.blue);
  return "\033[38;5;" + std::to_string(index) + "m";
}

// Writes the text the report box would show, one line per report line,
// straight from the reader's runs: the report can be large, and a joined copy
// of its text would only be written out and dropped.
bool WriteTextReport(FILE* stream, const std::string& rtf, bool colour) {
  const RtfText text = ReadRtf(rtf);
  const auto put = [stream](std::string_view piece) {
    return std::fwrite(piece.data(), 1, piece.size(), stream) == piece.size();
  };
  for (const RtfRun& run : text.runs) {
    const std::string code = colour && run.colour_index >= 0 &&
                                     static_cast<size_t>(run.colour_index) < text.colours.size()
                                 ? TerminalColour(text.colours[static_cast<size_t>(run.colour_index)])
                                 : std::string();
    if (code.empty()) {
      if (!put(run.text)) return false;
      continue;
    }
    // Colour each line's piece on its own, so no colour runs past a line end.
    const std::string_view run_text = run.text;
    size_t start = 0;
    while (start < run_text.size()) {
      const size_t end = run_text.find('\n', start);
      const size_t stop = end == std::string_view::npos ? run_text.size() : end;
      if (stop > start && !(put(code) && put(run_text.substr(start, stop - start)) && put("\033[0m"))) return false;
      if (end == std::string_view::npos) break;
      if (!put("\n")) return false;
      start = end + 1;
    }
  }
  return std::fflush(stream) == 0;
}

bool WriteAll(FILE* stream, const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size() && std::fflush(stream) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A large report grows a few large arrays step by step. Taken from the
  // heap rather than from fresh mappings, the memory each step leaves behind
  // is used again for the report's lines instead of being given back and
  // faulted in anew.
  mallopt(M_MMAP_THRESHOLD, 256 << 20);

  int exit_status = kExitClean;
  const std::optional<Options> options = ParseArguments(argc, argv, exit_status);
  if (!options) return exit_status;

  PosixFileSystem fs;
  std::string error;
  const std::optional<VolumeLists> lists =
      LoadVolumeLists(options->lists_folder.value_or(VolumeListFolder(ExecutableFolder(), fs)), fs, error);
  if (!lists) return Error(error);

  // The folder given loses its trailing "/"; the root becomes "" and its
  // sections are named from "/".
  std::string folder = options->folder;
  std::string file_list_path;
  if (options->mode != Mode::kFiles) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return Error(folder + ": " + std::strerror(errno));
    if (!S_ISDIR(info.st_mode)) return Error(folder + ": " + std::strerror(ENOTDIR));
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    file_list_path = folder.empty() ? "/" : folder;
  }

  const bool to_stdout_rtf = options->output && *options->output == "-";
  TerminalSurface surface(::isatty(STDERR_FILENO) != 0, options->problems_only ? 0 : 1,
                          options->mapped_defaults ? 1 : 0, file_list_path);
  bool all_clean = true;
  {
    // The model files are read on a second thread while this one resolves
    // bitmaps and writes the report, in the same order as without it.
    ModelReadAhead read_ahead(fs);
    CheckContext context(*lists, fs, surface);
    context.SetReadAhead(&read_ahead);
    // The report's fragments are dropped once the surface holds the
    // document: nothing reads them after the run, and they take more memory
    // than the document itself.
    ReportDocument report(surface);
    if (options->mode == Mode::kFiles) {
      ProcessFiles(options->paths, context, report);
    } else {
      ProcessFolder(folder, options->mode == Mode::kTree, context, report);
    }
    all_clean = report.blnAllClean;
  }
  surface.ClearStatus();
  const std::string& rtf = surface.ReportRtf();

  if (options->output && !to_stdout_rtf && !WriteFileAtomically(*options->output, rtf, error)) {
    return Error(*options->output + ": " + error);
  }
  if (to_stdout_rtf) {
    if (!WriteAll(stdout, rtf)) return Error(std::string("standard output: ") + std::strerror(errno));
  } else {
    const char* no_colour = std::getenv("NO_COLOR");
    const bool colour = options->colour == Colour::kAlways ||
                        (options->colour == Colour::kAuto && ::isatty(STDOUT_FILENO) != 0 &&
                         (no_colour == nullptr || *no_colour == '\0'));
    if (!WriteTextReport(stdout, rtf, colour)) {
      return Error(std::string("standard output: ") + std::strerror(errno));
    }
  }
  return all_clean ? kExitClean : kExitProblems;
}
