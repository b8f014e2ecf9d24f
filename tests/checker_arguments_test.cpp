// The checker's command line, parsed in-process: options, values, paths,
// usage errors with their hints, the help text, and the model paths it names
// that cannot be read.

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <sstream>

#include <gtest/gtest.h>

#include "checker/arguments.h"
#include "model_check/model_check.h"
#include "tests/test_support.h"

namespace {

// Parses `args` as the arguments after the program's name.
ParsedArguments Parse(const std::vector<std::string>& args) {
  // The strings live in storage while argv holds pointers into them, so nothing may be added to
  // storage after the loop below takes those pointers. The first entry fills argv[0], the
  // program's name, so the given args begin at argv[1].
  std::vector<std::string> storage = {"brindleck-check"};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : storage) argv.push_back(arg.data());
  // A null pointer after the last argument matches the argv a program is started with. The count
  // passed below is storage.size(), which leaves that null out.
  argv.push_back(nullptr);
  return ParseCommandLine(static_cast<int>(storage.size()), argv.data());
}

// One row of the parse tables. request defaults to kRun, so run rows set only the options they
// expect, while an empty error and hint mean the parse must report neither.
struct ParseCase {
  const char* name;
  std::vector<std::string> args;
  Request request = Request::kRun;
  Options options = {};    // for kRun
  std::string error = {};  // for kUsageError
  std::string hint = {};
};

// Gives GoogleTest the case's name to print for a failing parameter, instead of a byte dump of the
// struct.
void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.name; }

class ParseTest : public ::testing::TestWithParam<ParseCase> {};

// One body checks both tables below: the request, the error and hint text, and for runs the
// options compared field by field.
TEST_P(ParseTest, GivesTheRequestItsOptionsOrItsError) {
  const ParseCase& c = GetParam();
  const ParsedArguments parsed = Parse(c.args);
  // ASSERT rather than EXPECT, because once the request differs the error and option checks below
  // say nothing useful. Printing parsed.error shows why a run case was refused.
  ASSERT_EQ(parsed.request, c.request) << parsed.error;
  EXPECT_EQ(parsed.error, c.error);
  EXPECT_EQ(parsed.hint, c.hint);
  // Help, version and usage-error rows stop here. For help and version rows the checks above have
  // already demanded an empty error and hint.
  if (c.request != Request::kRun) return;
  const Options& got = parsed.options;
  const Options& want = c.options;
  // Fields are compared one at a time so that a failure names the field that differs, rather than
  // only the whole Options.
  EXPECT_EQ(got.mode, want.mode);
  EXPECT_EQ(got.folder, want.folder);
  EXPECT_EQ(got.paths, want.paths);
  EXPECT_EQ(got.problems_only, want.problems_only);
  EXPECT_EQ(got.mapped_defaults, want.mapped_defaults);
  EXPECT_EQ(got.lists_folder, want.lists_folder);
  EXPECT_EQ(got.output, want.output);
  EXPECT_EQ(got.colour, want.colour);
  EXPECT_EQ(got.explain, want.explain);
  EXPECT_EQ(got.orphans, want.orphans);
  EXPECT_EQ(got.summary, want.summary);
  EXPECT_EQ(got.json, want.json);
  EXPECT_EQ(got.junit, want.junit);
  EXPECT_EQ(got.fix, want.fix);
  EXPECT_EQ(got.apply, want.apply);
  EXPECT_EQ(got.undo, want.undo);
  EXPECT_EQ(got.roots, want.roots);
  EXPECT_EQ(got.palette, want.palette);
  EXPECT_EQ(got.backup_dir, want.backup_dir);
  EXPECT_EQ(got.dither, want.dither);
  EXPECT_EQ(got.use, want.use);
}

// Designated initializers leave every unnamed field at its Options default, so each row states
// only what it changes. Some rows pin down order rules: "--color never" keeps never as a path
// because --color takes a value only after '='; "-o --tree" makes --tree the output name; and
// "--help --bogus" answers help before meeting the unknown option, whereas ErrorBeforeHelp below
// shows the reverse order ending in an error.
const ParseCase kRunCases[] = {
    {.name = "PathsKeepTheirOrder", .args = {"b.dml", "a.dml", "b.dml"}, .options = {.paths = {"b.dml", "a.dml", "b.dml"}}},
    {.name = "OptionsMayFollowPaths",
     .args = {"a.dml", "--problems-only", "b.dml", "--mapped-defaults"},
     .options = {.paths = {"a.dml", "b.dml"}, .problems_only = true, .mapped_defaults = true}},
    {.name = "DoubleDashEndsTheOptions",
     .args = {"a.dml", "--", "--problems-only", "-o", "--"},
     .options = {.paths = {"a.dml", "--problems-only", "-o", "--"}}},
    {.name = "DashAndEmptyArePaths", .args = {"-", ""}, .options = {.paths = {"-", ""}}},
    {.name = "FolderValueAfterEquals", .args = {"--folder=Models/"}, .options = {.mode = Mode::kFolder, .folder = "Models/"}},
    {.name = "TreeValueAsNextArgument", .args = {"--tree", "Models"}, .options = {.mode = Mode::kTree, .folder = "Models"}},
    {.name = "EmptyValue", .args = {"--tree="}, .options = {.mode = Mode::kTree, .folder = ""}},
    {.name = "UnambiguousAbbreviations",
     .args = {"--prob", "--map", "--li", "L", "--out=r.rtf", "--t", "T"},
     .options = {.mode = Mode::kTree,
                 .folder = "T",
                 .problems_only = true,
                 .mapped_defaults = true,
                 .lists_folder = "L",
                 .output = "r.rtf"}},
    {.name = "ShortOutputJoined", .args = {"-oreport.rtf", "a.dml"}, .options = {.paths = {"a.dml"}, .output = "report.rtf"}},
    {.name = "ShortOutputSeparate", .args = {"a.dml", "-o", "-"}, .options = {.paths = {"a.dml"}, .output = "-"}},
    {.name = "ValueMayLookLikeAnOption",
     .args = {"-o", "--tree", "--lists", "--", "a.dml"},
     .options = {.paths = {"a.dml"}, .lists_folder = "--", .output = "--tree"}},
    {.name = "ColourAloneIsAlways", .args = {"--color", "never"}, .options = {.paths = {"never"}, .colour = Colour::kAlways}},
    {.name = "ColourSpelledBritish", .args = {"--colour=never", "a"}, .options = {.paths = {"a"}, .colour = Colour::kNever}},
    {.name = "ColourAbbreviatedForBothSpellings",
     .args = {"--color=never", "--col=auto", "a"},
     .options = {.paths = {"a"}, .colour = Colour::kAuto}},
    {.name = "FactsAndCounts",
     .args = {"--explain", "a.dml", "--orphans", "--summary", "--json=run.json"},
     .options = {.paths = {"a.dml"}, .explain = true, .orphans = true, .summary = true, .json = "run.json"}},
    {.name = "JsonToStandardOutputBesideAnRtfFile",
     .args = {"--json", "-", "-o", "r.rtf", "a.dml"},
     .options = {.paths = {"a.dml"}, .output = "r.rtf", .json = "-"}},
    {.name = "CiDocumentsBesideTheText",
     .args = {"--junit", "run.xml", "a.dml", "--github"},
     .options = {.paths = {"a.dml"}, .github = true, .junit = "run.xml"}},
    {.name = "MendApplied",
     .args = {"--fix", "--apply", "--palette=g.act", "--no-dither", "--backup-dir", "B", "--tree", "M"},
     .options = {.mode = Mode::kTree, .folder = "M", .fix = true, .apply = true, .palette = "g.act",
                 .backup_dir = "B", .dither = false}},
    {.name = "MendPlanAsJson", .args = {"--fix", "--json=plan.json", "a.dml"},
     .options = {.paths = {"a.dml"}, .json = "plan.json", .fix = true}},
    {.name = "SuggestionsPicked", .args = {"--fix", "--use=m/a.bmp", "--use", "m/b.png", "a.dml"},
     .options = {.paths = {"a.dml"}, .fix = true, .use = {"m/a.bmp", "m/b.png"}}},
    {.name = "UndoAlone", .args = {"--undo=J/journal.txt"}, .options = {.undo = "J/journal.txt"}},
    {.name = "UndoWithItsTrees",
     .args = {"--root=T", "--undo=J/journal.txt", "--root", "U"},
     .options = {.undo = "J/journal.txt", .roots = {"T", "U"}}},
    {.name = "HelpAnswersAtOnce", .args = {"--help", "--bogus"}, .request = Request::kHelp},
    {.name = "VersionAbbreviatedAfterPaths", .args = {"a.dml", "--vers"}, .request = Request::kVersion},
};

// The generator turns each row's name into the test's name, so names in both tables must be unique
// and made only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Runs, ParseTest, ::testing::ValuesIn(kRunCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Error messages name an abbreviated option by its full name, so "--out" becomes '--output', while
// a short option keeps its own spelling. Hints come with unknown long options near a known name,
// not with far ones or unknown short ones. "-xoFILE" is refused at its first letter.
const ParseCase kErrorCases[] = {
    {.name = "Nothing", .args = {}, .request = Request::kUsageError, .error = "no model files, and no --folder or --tree"},
    {.name = "FolderWithPaths",
     .args = {"a.dml", "--folder", "M"},
     .request = Request::kUsageError,
     .error = "model files cannot be given with --folder or --tree"},
    {.name = "FolderAndTree",
     .args = {"--folder", "M", "--tree=M"},
     .request = Request::kUsageError,
     .error = "only one --folder or --tree may be given"},
    {.name = "FolderWithoutValue", .args = {"--folder"}, .request = Request::kUsageError, .error = "option '--folder' needs a value"},
    {.name = "AbbreviationWithoutValue", .args = {"a", "--out"}, .request = Request::kUsageError, .error = "option '--output' needs a value"},
    {.name = "ShortOutputWithoutValue", .args = {"a", "-o"}, .request = Request::kUsageError, .error = "option '-o' needs a value"},
    {.name = "ValueForASwitch",
     .args = {"--problems-only=yes", "a"},
     .request = Request::kUsageError,
     .error = "option '--problems-only' takes no value"},
    {.name = "UnknownColour",
     .args = {"--color=sometimes", "a"},
     .request = Request::kUsageError,
     .error = "--color takes auto, always or never, not 'sometimes'"},
    {.name = "TwoDocumentsToStandardOutput",
     .args = {"--json=-", "-o", "-", "a.dml"},
     .request = Request::kUsageError,
     .error = "--output and --json cannot both write to standard output"},
    {.name = "UnknownShortOption", .args = {"a", "-x"}, .request = Request::kUsageError, .error = "unknown option '-x'"},
    {.name = "UnknownShortOptionBeforeAValue",
     .args = {"-xoFILE", "a"},
     .request = Request::kUsageError,
     .error = "unknown option '-x'"},
    {.name = "UnknownFarFromEveryName", .args = {"--bogus", "a"}, .request = Request::kUsageError, .error = "unknown option '--bogus'"},
    {.name = "OneLetterMissing",
     .args = {"--problem-only", "a"},
     .request = Request::kUsageError,
     .error = "unknown option '--problem-only'",
     .hint = "did you mean '--problems-only'?"},
    {.name = "LettersSwappedWithAValue",
     .args = {"--fodler=M"},
     .request = Request::kUsageError,
     .error = "unknown option '--fodler=M'",
     .hint = "did you mean '--folder'?"},
    {.name = "TwoSlips",
     .args = {"a", "--maped-defualts"},
     .request = Request::kUsageError,
     .error = "unknown option '--maped-defualts'",
     .hint = "did you mean '--mapped-defaults'?"},
    {.name = "NameRunOn",
     .args = {"--tree-folder=M"},
     .request = Request::kUsageError,
     .error = "unknown option '--tree-folder=M'",
     .hint = "did you mean '--tree'?"},
    {.name = "CapitalLetter",
     .args = {"--Lists", "L", "a"},
     .request = Request::kUsageError,
     .error = "unknown option '--Lists'",
     .hint = "did you mean '--lists'?"},
    {.name = "ApplyWithoutFix",
     .args = {"--apply", "a.dml"},
     .request = Request::kUsageError,
     .error = "--apply carries out the plan of --fix; give both"},
    {.name = "PaletteWithoutFix",
     .args = {"--palette=p.pal", "a.dml"},
     .request = Request::kUsageError,
     .error = "--palette, --no-dither, --backup-dir and --use go with --fix"},
    {.name = "UndoWithModels",
     .args = {"--undo=j.txt", "a.dml"},
     .request = Request::kUsageError,
     .error = "--undo takes nothing but its journal and --root"},
    {.name = "RootWithoutUndo",
     .args = {"--fix", "--root=T", "a.dml"},
     .request = Request::kUsageError,
     .error = "--root goes with --undo"},
    {.name = "FixWithRtf",
     .args = {"--fix", "-o", "r.rtf", "a.dml"},
     .request = Request::kUsageError,
     .error = "--fix writes its plan as text or --json; --output, --junit, --markdown and --github do not go with it"},
    {.name = "ErrorBeforeHelp", .args = {"--bogus", "--help"}, .request = Request::kUsageError, .error = "unknown option '--bogus'"},
};

// The same test body runs under a second prefix, so the two tables report as Runs/... and
// UsageErrors/....
INSTANTIATE_TEST_SUITE_P(UsageErrors, ParseTest, ::testing::ValuesIn(kErrorCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ParseCommandLine, StartsAfreshAfterAParseThatStoppedMidArgument) {
  // "-xo" stops at "x" with "o" still to read; the next parse must not go on
  // from there.
  ASSERT_EQ(Parse({"-xo", "a"}).request, Request::kUsageError);
  // Had the earlier cluster's leftover "o" carried over, it would have taken "b.dml" as the output
  // name and left no paths. The two checks below would catch that.
  const ParsedArguments parsed = Parse({"b.dml"});
  ASSERT_EQ(parsed.request, Request::kRun) << parsed.error;
  EXPECT_EQ(parsed.options.paths, std::vector<std::string>{"b.dml"});
  EXPECT_EQ(parsed.options.output, std::nullopt);
}

// Rows fix the limits of a suggestion. Up to two edits suggest a name and three suggest nothing. A
// swap of neighbours counts as one edit ("--verison"). The nearer of two spellings wins: "--colr"
// is one edit from --color and two from --colour. A name followed by more text gives the longest
// known name it starts with. An empty result means no suggestion.
TEST(NearestOption, SuggestsOnlyWhatIsNear) {
  const struct {
    const char* unknown;
    const char* nearest;
  } cases[] = {
      {"--trxx", "--tree"},              // two slips
      {"--lxxxs", ""},                   // three
      {"--verison", "--version"},        // a swap counts once
      {"--colr", "--color"},             // nearer the first of two spellings
      {"--colours", "--colour"},
      {"--help-me=now", "--help"},       // the longest name it starts with
      {"--folders-and-more", "--folder"},
      {"--qq", ""},
      {"--", ""},
  };
  for (const auto& c : cases) {
    // Each failure inside the loop is tagged with the unknown spelling that produced it.
    SCOPED_TRACE(c.unknown);
    EXPECT_EQ(NearestOption(c.unknown), c.nearest);
  }
}

// The help feeds a manual page maker: a usage line, option lines in the GNU
// layout, an exit status paragraph, and lines that fit a terminal.
TEST(HelpText, KeepsTheGnuShape) {
  // The starts_with check pins the usage line exactly, including the "--" that lets model files
  // begin with a dash.
  const std::string help(HelpText());
  EXPECT_TRUE(help.starts_with("Usage: brindleck-check [OPTIONS] [--] MODEL_FILE...\n"));
  EXPECT_TRUE(help.ends_with(".\n"));
  std::istringstream lines(help);
  std::vector<std::string> options;
  for (std::string line; std::getline(lines, line);) {
    // 79 columns keeps every line inside an 80-column terminal.
    EXPECT_LE(line.size(), 79u) << line;
    // Option lines start with two spaces and a dash, or with six spaces and "--". The text up to
    // the first double space after column 6 is the option's synopsis, so "  -o, --output=FILE
    // ..." gives "  -o, --output=FILE"; a line with no description is kept whole.
    if (line.starts_with("  -") || line.starts_with("      --")) options.push_back(line.substr(0, line.find("  ", 6)));
  }
  // Comparing the vector fixes the order of the options as well as their spellings.
  EXPECT_EQ(options, (std::vector<std::string>{"      --folder=DIR", "      --tree=DIR", "      --problems-only",
                                               "      --mapped-defaults", "      --lists=DIR", "  -o, --output=FILE",
                                               "      --color[=WHEN]", "      --explain", "      --orphans",
                                               "      --summary", "      --json=FILE", "      --fail-on=WHEN",
                                               "      --ignore=CODE[,CODE...]", "      --github",
                                               "      --max-annotations=N", "      --junit=FILE", "      --markdown=FILE",
                                               "      --fix", "      --apply", "      --undo=JOURNAL", "      --root=DIR",
                                               "      --palette=FILE", "      --no-dither", "      --backup-dir=DIR",
                                               "      --use=FILE",
                                               "  -h, --help", "  -V, --version"}));
  // The exit status paragraph must follow a blank line and list status 0 first.
  EXPECT_NE(help.find("\n\nExit status:\n 0  "), std::string::npos);
  // Every option it lists is one the parser takes.
  for (const std::string& line : options) {
    // The name runs from "--" to the first '=' or '['. "      --color[=WHEN]" gives "--color". In
    // "  -h, --help" neither character is found, so the length is huge and substr takes "--help"
    // to the line's end.
    const std::string name = line.substr(line.find("--"), line.find_first_of("=[", line.find("--")) - line.find("--"));
    SCOPED_TRACE(name);
    // rfind(..., 0) is a starts-with test. Any other error, such as --apply without --fix, still
    // shows the parser knows the name. The "a" after it serves as a path, or as the value of an
    // option that needs one.
    EXPECT_NE(Parse({name, "a"}).error.rfind("unknown option", 0), 0u);
  }
}

// --- Model paths that cannot be read ---------------------------------------

void MakeSocket(const std::string& path) {
  // Zeroing the address leaves no stray bytes in sun_path beyond the copied name.
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path must hold the path and its terminating null. A longer temporary path stops this
  // helper here instead of binding a cut-off name.
  ASSERT_LT(path.size(), sizeof address.sun_path) << path;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  // SOCK_CLOEXEC keeps the descriptor out of any process the test starts later.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  // Binding a Unix socket to a path creates a filesystem entry of socket type, which is what the
  // scan below must reject.
  EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
  ::close(fd);  // the socket's entry stays
}

// ScanModel reports a read_error of 0 for a model it can read, and otherwise a code that ErrorText
// turns into the reason. An empty file still counts as readable.
TEST(ScanModel, NamesWhyAModelFileCannotBeRead) {
  TempFolder folder;
  folder.Write("GOOD.DML", "a.bmp");
  folder.Write("EMPTY.DML", "");
  folder.MakeFolder("DIR.DML");
  // A FIFO opened for reading blocks until a writer appears, so this case also shows the scan
  // rejects it without hanging.
  ASSERT_EQ(::mkfifo((folder.prefix() + "PIPE.DML").c_str(), 0644), 0);
  MakeSocket(folder.prefix() + "SOCK.DML");
  // Relative link targets resolve against the link's own folder. LINK.DML reaches GOOD.DML beside
  // it, DEAD.DML reaches nothing, and LOOP.DML points at itself, which the system reports as too
  // many levels of links.
  ASSERT_EQ(::symlink("GOOD.DML", (folder.prefix() + "LINK.DML").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/null", (folder.prefix() + "NULL.DML").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", (folder.prefix() + "DEAD.DML").c_str()), 0);
  ASSERT_EQ(::symlink("LOOP.DML", (folder.prefix() + "LOOP.DML").c_str()), 0);
  // A reason of nullopt marks a path the scan must accept.
  const struct {
    const char* name;
    std::string path;
    std::optional<std::string> reason;
  } cases[] = {
      {"regular file", "GOOD.DML", std::nullopt},
      {"empty file", "EMPTY.DML", std::nullopt},
      {"link to a regular file", "LINK.DML", std::nullopt},
      {"missing", "GOOD.DMLX", "No such file or directory"},
      {"empty path", "", "No such file or directory"},
      {"below a file", "GOOD.DML/", "Not a directory"},
      {"folder", "DIR.DML", "Is a directory"},
      {"FIFO", "PIPE.DML", "Not a regular file"},
      {"socket", "SOCK.DML", "Not a regular file"},
      {"link to a device", "NULL.DML", "Not a regular file"},
      {"broken link", "DEAD.DML", "No such file or directory"},
      {"link loop", "LOOP.DML", "Too many levels of symbolic links"},
  };
  PosixFileSystem fs;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The empty case stays empty, since prefixing it would name the temporary folder itself and so
    // test a directory instead.
    const std::string path = c.path.empty() ? "" : folder.prefix() + c.path;
    const ScannedModel scanned = ScanModel(path, fs);
    // Turning a zero read_error into nullopt lets one comparison cover both the readable and the
    // unreadable cases.
    EXPECT_EQ(scanned.read_error == 0 ? std::nullopt : std::optional(ErrorText(scanned.read_error)), c.reason);
  }
}

}  // namespace
