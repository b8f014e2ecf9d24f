// brindleck-check: the checks and the report of the window, without a window.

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

#include "checker/terminal_status.h"
#include "model_check/check_context.h"
#include "model_check/model_read_ahead.h"
#include "report/report_file.h"
#include "report/report_writer.h"
#include "report/rtf_report.h"
#include "report/text_report.h"
#include "runs/list_files.h"
#include "runs/report_runs.h"
#include "runs/run_settings.h"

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

}  // namespace

int main(int argc, char** argv) {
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
  const char* no_colour = std::getenv("NO_COLOR");
  const bool stdout_is_terminal = ::isatty(STDOUT_FILENO) != 0;
  const bool colour = options->colour == Colour::kAlways ||
                      (options->colour == Colour::kAuto && stdout_is_terminal &&
                       (no_colour == nullptr || *no_colour == '\0'));

  TerminalStatus status(::isatty(STDERR_FILENO) != 0);
  const RunSettings settings(options->problems_only ? 0 : 1, options->mapped_defaults ? 1 : 0, file_list_path);
  // Standard output carries the RTF report with "-o -", else the text.
  StreamOutput standard_output(stdout, stdout_is_terminal ? &status : nullptr);
  // With a report file, the text waits until the file is saved: a failed
  // save prints nothing but its error.
  const bool to_file = options->output && !to_stdout_rtf;
  StringOutput rtf_file;
  StringOutput held_text;
  RtfStream rtf(to_stdout_rtf ? static_cast<ReportOutput&>(standard_output) : rtf_file);
  TextReport text(to_file ? static_cast<ReportOutput&>(held_text) : standard_output, colour);
  std::vector<ReportSink*> sinks;
  if (options->output) sinks.push_back(&rtf);
  if (!to_stdout_rtf) sinks.push_back(&text);
  ReportWriter report(settings, status, sinks);
  {
    // The model files are read on a second thread while this one resolves
    // bitmaps and writes the report, in the same order as without it.
    ModelReadAhead read_ahead(fs);
    CheckContext context(*lists, fs, status, settings);
    context.SetReadAhead(&read_ahead);
    if (options->mode == Mode::kFiles) {
      ProcessFiles(options->paths, context, report);
    } else {
      ProcessFolder(folder, options->mode == Mode::kTree, context, report);
    }
  }
  status.ClearStatus();

  if (to_file) {
    if (!WriteFileAtomically(*options->output, rtf_file.text, error)) return Error(*options->output + ": " + error);
    standard_output.Write(held_text.text);
  }
  if (!standard_output.Finish()) return Error(std::string("standard output: ") + std::strerror(standard_output.error()));
  return report.blnAllClean ? kExitClean : kExitProblems;
}
