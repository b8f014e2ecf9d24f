// The command line of brindleck-check: its options, how they are read, its
// help, and the model paths it names that cannot be read.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "report/finding_codes.h"
#include "runs/run_status.h"

inline constexpr const char* kProgram = "brindleck-check";


enum class Mode { kFiles, kFolder, kTree };
enum class Colour { kAuto, kAlways, kNever };

// Every field has a default, so any may be left out of a designated
// initializer.
struct Options {
  Mode mode = Mode::kFiles;
  std::string folder = {};
  std::vector<std::string> paths = {};
  bool problems_only = false;
  bool mapped_defaults = false;
  std::optional<std::string> lists_folder = {};
  std::optional<std::string> output = {};
  Colour colour = Colour::kAuto;
  bool explain = false;  // reasons and leads under the problem lines of the text
  bool orphans = false;  // each folder's bitmap files that no model names, after its text
  bool summary = false;  // the counts of the run after the text
  std::optional<std::string> json = {};  // the whole run as JSON ("-": standard output)
  // Which findings fail the run, and which count for nothing (--fail-on,
  // --ignore): the exit status and the CI outputs, never the report.
  FindingGate gate = {};
  bool github = false;  // GitHub Actions workflow commands on standard output instead of the text
  int64_t max_annotations = 10;  // per severity, with --github
  std::optional<std::string> junit = {};  // the findings as a JUnit XML document
  std::optional<std::string> markdown = {};  // a Markdown job summary of the findings
  // The mend: a plan of the repairs (--fix), carried out (--apply), or
  // what one application changed put back (--undo=JOURNAL).
  bool fix = false;
  bool apply = false;
  std::optional<std::string> undo = {};
  std::vector<std::string> roots = {};  // with --undo: trees the user names as the journal's
  std::optional<std::string> palette = {};     // conversions draw with this palette
  std::optional<std::string> backup_dir = {};  // instead of <root>/.brindleck-backup
  bool dither = true;                          // quantising past 256 colours dithers
  std::vector<std::string> use = {};           // suggestions of unsure actions picked by path
};

// What a command line asks for.
enum class Request { kRun, kHelp, kVersion, kUsageError };

struct ParsedArguments {
  Request request = Request::kRun;
  Options options;    // for kRun
  std::string error;  // for kUsageError: the message, without the program's name
  std::string hint;   // for kUsageError: a line to follow it ("did you mean ...?"), or empty
};

// Reads argv[1] to argv[argc - 1] the GNU way (getopt_long), printing
// nothing. getopt_long keeps its state in globals: one parse at a time.
ParsedArguments ParseCommandLine(int argc, char** argv);

// The text of --help, and the line of --version.
std::string_view HelpText();
std::string VersionLine();
// The version alone ("v2.2a").
std::string_view VersionText();

// The long option nearest to an unknown one, as "--name"; empty when none is
// near enough to be what was meant.
std::string NearestOption(std::string_view unknown);

// What a run of `options` checks: the model paths given, or `folder` (the
// folder given, its trailing separator taken off).
RunTarget RunTargetOf(const Options& options, const std::string& folder);

// Parses the command line; after --help, --version or a usage error, which
// it answers on standard output or error, nullopt with `exit_status` set.
std::optional<Options> ParseArguments(int argc, char** argv, int& exit_status);
