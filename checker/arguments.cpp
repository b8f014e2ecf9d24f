/*
 * Turns the checker's command line into Options with getopt_long, then prints help, the version or
 * a usage error when no run is wanted. ParseCommandLine hands each option code to the check,
 * output, gate and mend readers in that order; the first that takes the code stores its value. A
 * code none of them takes is a refused option, described by RefusalText with a nearest-name hint
 * from NearestOption. Arguments after "--" become paths, and CombinationError then judges the
 * options as a whole. The getopt globals optind, opterr, optarg and optopt are shared state, which
 * is why parsing resets optind and opterr each time.
 */
#include "checker/arguments.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstring>
#include <vector>

#include "brindleck_version.h"

namespace {

// BRINDLECK_LISTS_FROM_PROGRAM is joined to the surrounding literals at compile time, so it must
// expand to a string literal.
constexpr std::string_view kHelp =
    "Usage: brindleck-check [OPTIONS] [--] MODEL_FILE...\n"
    "  or:  brindleck-check [OPTIONS] --folder=DIR\n"
    "  or:  brindleck-check [OPTIONS] --tree=DIR\n"
    "  or:  brindleck-check --fix [--apply] [OPTIONS] [--] MODEL_FILE...\n"
    "  or:  brindleck-check --undo=JOURNAL [--root=DIR]...\n"
    "Check that every bitmap named by the model files will be found, and report\n"
    "the result as text on standard output. The MODEL_FILEs are checked as one\n"
    "\"Selected Files:\" section; options may come before or after them, and\n"
    "every argument after \"--\" is a MODEL_FILE.\n"
    "\n"
    "      --folder=DIR       check the models of DIR, paired with their DTS files\n"
    "      --tree=DIR         the same for DIR and every folder below it\n"
    "      --problems-only    report only the problems (\"Report All Model Info\" off)\n"
    "      --mapped-defaults  check and report default mapped bitmaps\n"
    "                         (\"Report Default Mapped Bmps\" on)\n"
    "      --lists=DIR        read rbvol.txt and 3dpatchvol.txt from DIR; by default\n"
    "                         from the folder of this program or, if it holds\n"
    "                         neither file, from its " BRINDLECK_LISTS_FROM_PROGRAM " when that\n"
    "                         holds rbvol.txt\n"
    "  -o, --output=FILE      also write the report as an RTF document to FILE,\n"
    "                         whole or not at all; with FILE \"-\", the document goes\n"
    "                         to standard output instead of the text\n"
    "      --color[=WHEN]     colour the text report WHEN: always (--color alone),\n"
    "                         never, or auto (the default: when standard output\n"
    "                         is a terminal and NO_COLOR is unset or empty);\n"
    "                         --colour is the same\n"
    "      --explain          under the bitmap lines of the text: why a file is not\n"
    "                         valid, where a missing bitmap may be, which file a\n"
    "                         name was found as\n"
    "      --orphans          after each folder of the text, its bitmap files that\n"
    "                         no model of it names\n"
    "      --summary          after the text, the counts of the run\n"
    "      --json=FILE        also write the whole run as one JSON document to FILE,\n"
    "                         streamed, whole or not at all; with FILE \"-\", the\n"
    "                         JSON goes to standard output instead of the text\n"
    "      --fail-on=WHEN     exit with status 1 when the report shows a finding\n"
    "                         of severity WHEN: error, warning (or error), or\n"
    "                         never; by default, any problem the report shows\n"
    "      --ignore=CODE[,CODE...]\n"
    "                         findings of these codes neither fail the run nor\n"
    "                         show in the CI outputs (the report keeps them)\n"
    "      --github           write the findings as GitHub Actions workflow\n"
    "                         commands on standard output instead of the text:\n"
    "                         errors first, then warnings, then notices\n"
    "      --max-annotations=N\n"
    "                         with --github, at most N annotations of each\n"
    "                         severity (notices N-1; default 10), then one notice\n"
    "                         telling how many more there are\n"
    "      --junit=FILE       also write the run as a JUnit XML document to FILE,\n"
    "                         whole or not at all: a test suite per folder, a test\n"
    "                         case per model, a failure per failing finding\n"
    "      --markdown=FILE    also write a Markdown job summary to FILE: the count\n"
    "                         of each finding code, the first problems as a table\n"
    "      --fix              print the plan that mends what the run finds and\n"
    "                         change nothing: invalid bitmaps beside a model\n"
    "                         rewritten as 8-bit BMPs, missing ones made from the\n"
    "                         same name in another image format beside the model\n"
    "                         or copied from the one file of their name in the\n"
    "                         parent, a sibling or a folder of the run; others\n"
    "                         listed as unsure suggestions; with --json=FILE the\n"
    "                         plan as JSON\n"
    "      --apply            with --fix, carry the plan out, keeping each file\n"
    "                         replaced and a journal in\n"
    "                         ROOT/.brindleck-backup/TIME-PID/, then check again\n"
    "                         and print what remains\n"
    "      --undo=JOURNAL     put back what one --fix --apply changed: only files\n"
    "                         whose bytes are still those it wrote, and only in\n"
    "                         the tree whose .brindleck-backup holds JOURNAL and\n"
    "                         in those --root names\n"
    "      --root=DIR         with --undo, a tree JOURNAL was written for: its\n"
    "                         own, for a journal kept elsewhere (--backup-dir),\n"
    "                         or another folder of a file run; may be repeated\n"
    "      --palette=FILE     convert every image to the palette of FILE (an 8-bit\n"
    "                         BMP, a JASC or RIFF .pal, a 768-byte .act)\n"
    "      --no-dither        quantise images of more than 256 colours without\n"
    "                         dithering\n"
    "      --backup-dir=DIR   keep the backups and the journal below DIR\n"
    "      --use=FILE         with --fix, carry out the unsure action that\n"
    "                         suggests FILE (as the plan shows it) by copying\n"
    "                         FILE under the name looked for; may be repeated\n"
    "  -h, --help             display this help and exit\n"
    "  -V, --version          output version information and exit\n"
    "\n"
    "Exit status:\n"
    " 0  if every model is clean,\n"
    " 1  if the report shows problems,\n"
    " 2  on errors: a wrong command line, list files or a folder that cannot be\n"
    "    read, a report that cannot be written, two outputs on one target or an\n"
    "    output that is an input of the run (nothing is written), or a MODEL_FILE\n"
    "    that cannot be read as a regular file (named on standard error; its\n"
    "    line says why, and the other files are still checked); a model that a\n"
    "    --folder or --tree run cannot read is a problem (unreadable-model),\n"
    " 3  if --folder or --tree found no model files: the report says \"No DE3D\n"
    "    Model Files found\" (an error beats it; it beats problems).\n"
    "With --fix, the status is judged as above, before the plan for a dry run and\n"
    "after it with --apply; a step of the plan that fails or is skipped makes it 2.\n"
    "--undo exits with 0 when everything was put back, 2 otherwise.\n"
    "\n"
    "Finding codes (severity): missing-bitmap, invalid-bitmap, unreadable-model,\n"
    "unreadable-folder (error); no-dts, no-dml, dts-mismatch (warning);\n"
    "in-volume-list, found-as-other-case (note).\n";

// What getopt_long gives for each option: the short option's letter, or a
// number past every letter for a long option without one.
enum OptionCode : int {
  // Because kShortOptions starts with '-', getopt_long returns 1 for each non-option argument and
  // sets optarg to that argument.
  kPathCode = 1,  // a non-option argument, in order
  kOutputShortCode = 'o',
  kHelpShortCode = 'h',
  kVersionShortCode = 'V',
  // Long-only codes start at 256, past every char value, so they cannot clash with a short letter.
  // OptionName and RefusalText rely on this bound to tell short codes from long ones.
  kFolderCode = 256,
  kTreeCode,
  kProblemsOnlyCode,
  kMappedDefaultsCode,
  kListsCode,
  kOutputCode,
  kColourCode,
  kHelpCode,
  kVersionCode,
  kExplainCode,
  kOrphansCode,
  kSummaryCode,
  kJsonCode,
  kFailOnCode,
  kIgnoreCode,
  kGithubCode,
  kMaxAnnotationsCode,
  kJunitCode,
  kMarkdownCode,
  kFixCode,
  kApplyCode,
  kUndoCode,
  kRootCode,
  kPaletteCode,
  kNoDitherCode,
  kBackupDirCode,
  kUseCode,
};

// getopt_long needs the table to end with an all-zero entry. With a null flag pointer it returns
// the entry's val, which is the OptionCode. OptionName and NearestOption scan the same table and
// skip the terminator by its null name.
constexpr option kLongOptions[] = {
    {"folder", required_argument, nullptr, kFolderCode},
    {"tree", required_argument, nullptr, kTreeCode},
    {"problems-only", no_argument, nullptr, kProblemsOnlyCode},
    {"mapped-defaults", no_argument, nullptr, kMappedDefaultsCode},
    {"lists", required_argument, nullptr, kListsCode},
    {"output", required_argument, nullptr, kOutputCode},
    // Both spellings share a code, so that "--col" is no ambiguous abbreviation.
    {"color", optional_argument, nullptr, kColourCode},
    {"colour", optional_argument, nullptr, kColourCode},
    {"explain", no_argument, nullptr, kExplainCode},
    {"orphans", no_argument, nullptr, kOrphansCode},
    {"summary", no_argument, nullptr, kSummaryCode},
    {"json", required_argument, nullptr, kJsonCode},
    {"fail-on", required_argument, nullptr, kFailOnCode},
    {"ignore", required_argument, nullptr, kIgnoreCode},
    {"github", no_argument, nullptr, kGithubCode},
    {"max-annotations", required_argument, nullptr, kMaxAnnotationsCode},
    {"junit", required_argument, nullptr, kJunitCode},
    {"markdown", required_argument, nullptr, kMarkdownCode},
    {"fix", no_argument, nullptr, kFixCode},
    {"apply", no_argument, nullptr, kApplyCode},
    {"undo", required_argument, nullptr, kUndoCode},
    {"root", required_argument, nullptr, kRootCode},
    {"palette", required_argument, nullptr, kPaletteCode},
    {"no-dither", no_argument, nullptr, kNoDitherCode},
    {"backup-dir", required_argument, nullptr, kBackupDirCode},
    {"use", required_argument, nullptr, kUseCode},
    {"help", no_argument, nullptr, kHelpCode},
    {"version", no_argument, nullptr, kVersionCode},
    {nullptr, 0, nullptr, 0},
};

// "-": non-options come back in order as code 1, so options may follow
// paths whatever POSIXLY_CORRECT says, and paths keep their order.
// ":": a missing value gives ':' rather than '?'.
constexpr const char* kShortOptions = "-:o:hV";

// The name an option is shown by in messages: "-o" or "--folder".
std::string OptionName(int code) {
  // A code below 256 is a short letter, for example 'o' gives "-o".
  if (code < kFolderCode) return std::string("-") + static_cast<char>(code);
  for (const option& entry : kLongOptions) {
    // The first entry with the code wins, so kColourCode is shown as "--color", because "color"
    // comes before "colour".
    if (entry.name != nullptr && entry.val == code) return std::string("--") + entry.name;
  }
  // Reached only for a code that no table entry carries.
  return "?";
}

// The optimal string alignment distance: the fewest insertions, deletions,
// substitutions and swaps of neighbours that turn `a` into `b`.
size_t EditDistance(std::string_view a, std::string_view b) {
  // rows[i % 3][j]: the distance between the first i of `a` and first j of `b`.
  std::vector<size_t> rows[3];
  // Three rows are kept because the swap case reads the row two back as well as the row above.
  for (auto& row : rows) row.assign(b.size() + 1, 0);
  // From the empty prefix of `a`, the first j of `b` take j insertions.
  for (size_t j = 0; j <= b.size(); ++j) rows[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    std::vector<size_t>& row = rows[i % 3];
    const std::vector<size_t>& above = rows[(i - 1) % 3];
    // Turning the first i of `a` into nothing takes i deletions.
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
      // The three candidates are deleting from `a`, inserting from `b`, and keeping or
      // substituting the last character.
      row[j] = std::min({above[j] + 1, row[j - 1] + 1, above[j - 1] + change});
      // This is the swap of neighbours. For "tere" and "tree", at i = j = 3 it gives rows[1][1] +
      // 1 = 1, and the final 'e' matches, so the distance is 1 rather than 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        row[j] = std::min(row[j], rows[(i - 2) % 3][j - 2] + 1);
      }
    }
  }
  // When `a` is empty, no loop step runs and the result is rows[0][b.size()], which is b.size().
  return rows[a.size() % 3][b.size()];
}

}  // namespace

std::string NearestOption(std::string_view unknown) {
  // The name may come with or without its leading dashes.
  if (unknown.starts_with("--")) unknown.remove_prefix(2);
  // Anything from '=' on is dropped, so "--folde=x" is compared as "folde". When there is no '=',
  // find gives npos and the whole word is kept.
  unknown = unknown.substr(0, unknown.find('='));
  // One or two slips from a name, or a name run on ("--tree-dir").
  constexpr size_t kNear = 2;
  std::string_view best;
  // Starting at kNear + 1 keeps only names within distance 2. The strict comparison below keeps
  // the earlier table entry on a tie.
  size_t best_distance = kNear + 1;
  std::string_view longest_prefix;
  for (const option& entry : kLongOptions) {
    if (entry.name == nullptr) continue;
    const std::string_view name = entry.name;
    const size_t distance = EditDistance(unknown, name);
    if (distance < best_distance) {
      best = name;
      best_distance = distance;
    }
    // This remembers the longest name the word starts with. For "tree-dir", the distance to "tree"
    // is 4, too far, but "tree" is a prefix.
    if (unknown.starts_with(name) && name.size() > longest_prefix.size()) longest_prefix = name;
  }
  // The prefix match is used only when no name was near enough.
  if (best.empty()) best = longest_prefix;
  // An empty result means there is nothing to suggest, and the caller then prints no hint.
  return best.empty() ? std::string() : "--" + std::string(best);
}

namespace {

// What reading one option gave: whether it was this reader's, and a usage
// error when its value is wrong.
struct OptionRead {
  // Set to false when the reader does not know the code, which passes it on to the next reader.
  bool taken = false;
  // Non-empty when the code is known but its value is wrong. Refused also sets taken, so no later
  // reader sees the code.
  std::string error;
};
OptionRead Taken() { return {true, {}}; }
OptionRead Refused(std::string error) { return {true, std::move(error)}; }

// What to check and with which report options.
OptionRead ReadCheckOption(int code, const char* value, Options& options, bool& folder_given) {
  // `folder_given` is carried across calls by the caller, so it sees every --folder and --tree on
  // the line.
  switch (code) {
    // Paths are kept in the order given. Paths after "--" are added later by ParseCommandLine.
    case kPathCode: options.paths.emplace_back(value); return Taken();
    case kProblemsOnlyCode: options.problems_only = true; return Taken();
    case kMappedDefaultsCode: options.mapped_defaults = true; return Taken();
    case kFolderCode:
    case kTreeCode:
      // Any second --folder or --tree is refused, even one that repeats the first.
      if (folder_given) return Refused("only one --folder or --tree may be given");
      folder_given = true;
      // Only these two codes reach this point, so anything that is not --tree is --folder.
      options.mode = code == kTreeCode ? Mode::kTree : Mode::kFolder;
      options.folder = value;
      return Taken();
    case kListsCode: options.lists_folder = value; return Taken();
    // Returning a default OptionRead leaves `taken` false.
    default: return {};
  }
}

// The report's outputs: the RTF file, the text and what it shows, the JSON.
OptionRead ReadOutputOption(int code, const char* value, Options& options) {
  switch (code) {
    case kOutputShortCode:
    case kOutputCode: options.output = value; return Taken();
    case kExplainCode: options.explain = true; return Taken();
    case kOrphansCode: options.orphans = true; return Taken();
    case kSummaryCode: options.summary = true; return Taken();
    case kJsonCode: options.json = value; return Taken();
    case kColourCode: {
      // optarg is null for "--color" with no "=WHEN". An optional value must be attached, so in
      // "--color never" the "never" comes back as a path.
      const std::string_view when = value == nullptr ? "always" : value;
      if (when == "auto") {
        options.colour = Colour::kAuto;
      } else if (when == "always") {
        options.colour = Colour::kAlways;
      } else if (when == "never") {
        options.colour = Colour::kNever;
      } else {
        return Refused("--color takes auto, always or never, not '" + std::string(when) + "'");
      }
      return Taken();
    }
    default: return {};
  }
}

// The CI outputs and the gate that decides the exit status.
OptionRead ReadGateOption(int code, const char* value, Options& options) {
  switch (code) {
    case kFailOnCode: {
      // --fail-on takes a required argument, so getopt_long never gives it a null value.
      const std::string_view when = value;
      if (when == "error") {
        options.gate.fail_on = FindingGate::FailOn::kError;
      } else if (when == "warning") {
        options.gate.fail_on = FindingGate::FailOn::kWarning;
      } else if (when == "never") {
        options.gate.fail_on = FindingGate::FailOn::kNever;
      } else {
        return Refused("--fail-on takes error, warning or never, not '" + std::string(when) + "'");
      }
      return Taken();
    }
    case kIgnoreCode: {
      // Codes separated by commas; an empty one between them is allowed.
      std::string_view codes = value;
      // Example: "no-dts,,dts-mismatch" sets two codes. The empty middle name, a leading comma or
      // a trailing comma are all skipped, because the remaining view ends up empty or the name is
      // empty.
      while (!codes.empty()) {
        const size_t comma = codes.find(',');
        const std::string_view name = codes.substr(0, comma);
        // Without a comma, this name was the last one; an empty view ends the loop.
        codes = comma == std::string_view::npos ? std::string_view() : codes.substr(comma + 1);
        if (name.empty()) continue;
        const auto finding = FindingCodeNamed(name);
        if (!finding) return Refused("--ignore: unknown finding code '" + std::string(name) + "'");
        // The finding's numeric value is used as its position in the ignored set.
        options.gate.ignored.set(static_cast<size_t>(*finding));
      }
      return Taken();
    }
    case kGithubCode: options.github = true; return Taken();
    case kJunitCode: options.junit = value; return Taken();
    case kMarkdownCode: options.markdown = value; return Taken();
    case kMaxAnnotationsCode: {
      const std::string_view text = value;
      int64_t most = 0;
      // from_chars takes no sign '+' and no spaces. "10x" fails the end check, "0" fails the lower
      // bound, and a number too large for int64_t gives result_out_of_range. "3" gives 3.
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), most);
      if (error != std::errc() || end != text.data() + text.size() || most < 1) {
        return Refused("--max-annotations takes a whole number of at least 1, not '" + std::string(text) + "'");
      }
      options.max_annotations = most;
      return Taken();
    }
    default: return {};
  }
}

// The mend: its plan, its application and its undoing.
OptionRead ReadMendOption(int code, const char* value, Options& options) {
  switch (code) {
    case kFixCode: options.fix = true; return Taken();
    case kApplyCode: options.apply = true; return Taken();
    case kUndoCode: options.undo = value; return Taken();
    case kRootCode: options.roots.emplace_back(value); return Taken();
    case kPaletteCode: options.palette = value; return Taken();
    // CombinationError treats a false `dither` as --no-dither having been given.
    case kNoDitherCode: options.dither = false; return Taken();
    case kBackupDirCode: options.backup_dir = value; return Taken();
    case kUseCode: options.use.emplace_back(value); return Taken();
    default: return {};
  }
}

// What a getopt_long refusal means, in words; `argv[optind - 1]` is the
// option it stepped past.
std::string RefusalText(char** argv, std::string& hint) {
  // optopt at or above 256 is the code of a long option given a value it does not take, for
  // example "--fix=yes".
  if (optopt >= kFolderCode) return "option '" + OptionName(optopt) + "' takes no value";
  // Any other non-zero optopt is an unknown short letter, for example "-x" reported as "-x".
  if (optopt != 0) return "unknown option '" + OptionName(optopt) + "'";
  // An unknown long option, which getopt_long has stepped past.
  if (const std::string nearest = NearestOption(argv[optind - 1]); !nearest.empty()) {
    hint = "did you mean '" + nearest + "'?";
  }
  return "unknown option '" + std::string(argv[optind - 1]) + "'";
}

// The options given together that do not go together; empty when they do.
std::string CombinationError(const Options& options, bool folder_given) {
  // --undo permits --root and the journal itself, but it refuses --fix, --apply, a folder or model
  // files.
  if (options.undo) {
    if (options.fix || options.apply || folder_given || !options.paths.empty()) {
      return "--undo takes nothing but its journal and --root";
    }
    return {};
  }
  // The rules below are checked in order, and only the first one broken is reported.
  if (!options.roots.empty()) return "--root goes with --undo";
  if (options.apply && !options.fix) return "--apply carries out the plan of --fix; give both";
  if (!options.fix && (options.palette || options.backup_dir || !options.dither || !options.use.empty())) {
    return "--palette, --no-dither, --backup-dir and --use go with --fix";
  }
  // This rule is checked only once --fix is set, so these outputs are refused only in fix mode.
  if (options.fix && (options.output || options.junit || options.markdown || options.github)) {
    return "--fix writes its plan as text or --json; --output, --junit, --markdown and --github do not go with it";
  }
  if (folder_given && !options.paths.empty()) return "model files cannot be given with --folder or --tree";
  // A run needs something to check: either paths or a folder.
  if (!folder_given && options.paths.empty()) return "no model files, and no --folder or --tree";
  // Only one output may take standard output, since the text, the RTF and the JSON would otherwise
  // mix.
  if (options.output == "-" && options.json == "-") return "--output and --json cannot both write to standard output";
  if (options.github && (options.output == "-" || options.json == "-")) {
    return "--github writes to standard output; --output and --json cannot as well";
  }
  return {};
}

}  // namespace

ParsedArguments ParseCommandLine(int argc, char** argv) {
  ParsedArguments parsed;
  Options& options = parsed.options;
  // Sets the request and the message, then returns a copy of `parsed`, so every exit point carries
  // them.
  const auto usage_error = [&parsed](std::string message) {
    parsed.request = Request::kUsageError;
    parsed.error = std::move(message);
    return parsed;
  };
  bool folder_given = false;

  // Zero stops getopt_long from printing its own messages. ParseArguments prints the one built
  // here instead.
  opterr = 0;
  optind = 0;  // 0, not 1: GNU getopt starts over, forgetting a half-read "-xo"
  for (;;) {
    const int code = getopt_long(argc, argv, kShortOptions, kLongOptions, nullptr);
    // Since non-options come back as code 1, -1 means the end of the arguments or "--". In the
    // second case optind is already past "--".
    if (code == -1) break;
    // Help or version ends the parse at once, so options after it are never read or judged. For
    // example, "--help --bogus" still prints help.
    if (code == kHelpShortCode || code == kHelpCode) {
      parsed.request = Request::kHelp;
      return parsed;
    }
    if (code == kVersionShortCode || code == kVersionCode) {
      parsed.request = Request::kVersion;
      return parsed;
    }
    // The ':' after the leading '-' in kShortOptions makes a missing value come back as ':'.
    // optopt then names the option, for example "--lists" with no value.
    if (code == ':') return usage_error("option '" + OptionName(optopt) + "' needs a value");
    // Each reader leaves `taken` false for a code it does not know, so the code falls through the
    // chain.
    OptionRead read = ReadCheckOption(code, optarg, options, folder_given);
    if (!read.taken) read = ReadOutputOption(code, optarg, options);
    if (!read.taken) read = ReadGateOption(code, optarg, options);
    if (!read.taken) read = ReadMendOption(code, optarg, options);
    // The '?' that getopt_long returns for a refusal matches no reader, so it ends up here.
    if (!read.taken) return usage_error(RefusalText(argv, parsed.hint));  // '?': refused
    if (!read.error.empty()) return usage_error(std::move(read.error));
  }
  // After "--", every argument is a path.
  for (int i = optind; i < argc; ++i) options.paths.emplace_back(argv[i]);
  // Combinations are judged only after every option is read, so the order of options on the line
  // does not matter.
  if (std::string error = CombinationError(options, folder_given); !error.empty()) return usage_error(std::move(error));
  return parsed;
}

// For a folder or tree run, the folder comes from the caller rather than options.folder. In a
// files run it is ignored.
RunTarget RunTargetOf(const Options& options, const std::string& folder) {
  return options.mode == Mode::kFiles ? RunTarget::Files(options.paths)
                                      : RunTarget::Folder(folder, options.mode == Mode::kTree);
}

std::string_view HelpText() { return kHelp; }

// The line is the program name and the version joined by a space, ending in a newline.
std::string VersionLine() { return std::string(kProgram) + " " + std::string(kBrindleckVersion) + "\n"; }

std::string_view VersionText() { return kBrindleckVersion; }

std::optional<Options> ParseArguments(int argc, char** argv, int& exit_status) {
  ParsedArguments parsed = ParseCommandLine(argc, argv);
  // Only a run hands back Options. Every other request returns nullopt and has already set
  // `exit_status`.
  if (parsed.request == Request::kRun) return std::move(parsed.options);
  if (parsed.request == Request::kUsageError) {
    std::fprintf(stderr, "%s: %s\n", kProgram, parsed.error.c_str());
    if (!parsed.hint.empty()) std::fprintf(stderr, "%s\n", parsed.hint.c_str());
    std::fprintf(stderr, "Try '%s --help' for more information.\n", kProgram);
    exit_status = kExitError;
    return std::nullopt;
  }
  // Help gets the whole help text, and version gets the single version line.
  const std::string text = parsed.request == Request::kHelp ? std::string(HelpText()) : VersionLine();
  // fflush is checked as well as fwrite, because a buffered write can fail only when flushed, for
  // example on a closed pipe or a full disk. errno then names the cause.
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "%s: standard output: %s\n", kProgram, std::strerror(errno));
    exit_status = kExitError;
    return std::nullopt;
  }
  // Help and version end with a clean status and nullopt, so the caller exits without running a
  // check.
  exit_status = kExitClean;
  return std::nullopt;
}

