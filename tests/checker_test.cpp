// The headless checker end to end: its files, its output and its exit status.

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "checker/arguments.h"
#include "model_check/model_check.h"
#include "tests/rtf_reader/rtf_reader.h"
#include "runs/report_runs.h"
#include "tests/test_support.h"

namespace {

using namespace std::string_literals;

using Outcome = ChildOutcome;

// Runs the checker with these arguments in `folder`, which also takes its
// output files.
Outcome RunChecker(const TempFolder& folder, const std::vector<std::string>& args,
                   const std::vector<std::string>& environment = {}) {
  // The checker runs as its own process, with the test's folder set as both its working folder and
  // its output folder. Relative model paths and output names such as report.rtf therefore land
  // inside it.
  return RunChild({.program = BRINDLECK_CHECK_EXE,
                   .args = args,
                   .working_folder = folder.path().string(),
                   .output_folder = folder.path().string(),
                   .environment = environment});
}

// Each test gets a fresh folder holding two list files that name one bitmap each, and
// CLEAN1AB.DML. That model names good.bmp, which exists, plus inrb.bmp and inpatch.bmp, which only
// the lists name. The s suffix keeps the NUL separators, which a plain string literal would end
// at.
class CheckerTest : public ::testing::Test {
 protected:
  CheckerTest() {
    folder.Write("lists/rbvol.txt", ",,inrb.bmp,,");
    folder.Write("lists/3dpatchvol.txt", ",,inpatch.bmp,,");
    folder.Write("Models/good.bmp", MakeBmp(4, 4));
    folder.Write("Models/CLEAN1AB.DML", "\0good.bmp\0inrb.bmp\0inpatch.bmp"s);
    folder.Write("Models/CLEA81AB.DTS", "");
  }
  // Every run through Run reads the fixture's lists; tests that need other lists, or none, call
  // RunChecker directly. args is taken by value, so the insertion leaves the caller's vector
  // alone.
  Outcome Run(std::vector<std::string> args) {
    args.insert(args.begin(), {"--lists", folder.prefix() + "lists"});
    return RunChecker(folder, args);
  }
  // The document the report library makes for a file run over `paths`.
  std::string ExpectedFileRun(const std::vector<std::string>& paths, int16_t all_bmps = 1) {
    FakeSurface surface;
    surface.all_bmps = all_bmps;
    VolumeLists lists{",,inrb.bmp,,", ",,inpatch.bmp,,"};
    PosixFileSystem fs;
    CheckContext context(lists, fs, surface, surface);
    RtfDocument document(surface);
    ReportWriter report(surface, surface, {&document});
    // Relative paths here resolve against the test process's own working folder. That is why
    // callers with relative paths first switch it with ScopedWorkingFolder.
    ProcessFiles(paths, context, report);
    // The document goes to the fake surface rather than to a file, and is read back from it.
    return surface.report_rtf;
  }

  TempFolder folder;
};

// -o sends the RTF to a file, while the plain text report still goes to standard output. Each
// bitmap found only in a list is tagged with that list's name.
TEST_F(CheckerTest, FileRunWritesTheRtfDocument) {
  const std::string model = folder.prefix() + "Models/CLEAN1AB.DML";
  const Outcome outcome = Run({"-o", "report.rtf", model});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(ReadWhole(folder.prefix() + "report.rtf"), ExpectedFileRun({model}));
  EXPECT_EQ(outcome.out,
            "Selected Files:\n"
            " CLEAN1AB.DML\n"
            "   Other Bmps\n"
            "     good.bmp\n"
            "     inrb.bmp\tIn RB.vol\n"
            "     inpatch.bmp\tIn 3dpatch.vol\n"
            "\n"
            "Congratulations - a clean bill of health\n");
  EXPECT_EQ(outcome.err, "");  // status lines only go to a terminal
}

TEST_F(CheckerTest, PathsAreUsedExactlyAsGivenInOrder) {
  folder.Write("Models/BAD.DML", "\0gone.bmp"s);
  // The empty path and the repeated BAD.DML are kept as given, so the expected run below sees the
  // same four entries in the same order.
  const std::vector<std::string> paths = {"Models/BAD.DML", "", "Models/CLEAN1AB.DML", "Models/BAD.DML"};
  // "--" ends the options, so every later argument is taken as a model path.
  std::vector<std::string> args = {"--problems-only", "-o", "-", "--"};
  args.insert(args.end(), paths.begin(), paths.end());
  const Outcome outcome = Run(args);
  EXPECT_EQ(outcome.status, 2);  // the empty path names no file
  // The message is "brindleck-check: PATH: REASON", so an empty path leaves two colons side by
  // side.
  EXPECT_EQ(outcome.err, "brindleck-check: : No such file or directory\n");
  // Relative paths are taken from the working folder, as the checker's are.
  const ScopedWorkingFolder here(folder.path());
  EXPECT_EQ(outcome.out, ExpectedFileRun(paths, 0));
}

TEST_F(CheckerTest, OptionsMayFollowTheModelFiles) {
  const std::string model = folder.prefix() + "Models/CLEAN1AB.DML";
  // "-o-" is the joined short form with "-" for standard output, so out holds RTF. "--prob"
  // abbreviates --problems-only and comes after the model.
  const Outcome outcome = Run({model, "-o-", "--prob"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, ExpectedFileRun({model}, 0));
}

// A model path given that is not there, is a folder or is no regular file:
// the RTF shows it as a model without bitmaps, the path is named on standard
// error and marked on its line of the text, the other paths are still
// checked, no output closes clean, and the run ends with status 2 once the
// report is written.
TEST_F(CheckerTest, ModelPathsThatCannotBeReadAreNamed) {
  // The FIFO goes under Models so it sits beside the fixture's readable model.
  ASSERT_EQ(::mkfifo((folder.prefix() + "Models/PIPE.DML").c_str(), 0644), 0);
  const struct {
    const char* name;
    std::string path;
    std::string reason;
  } cases[] = {
      {"mistyped", "Models/CLEAN1AB.DMLX", "No such file or directory"},
      {"folder without --folder", "Models", "Is a directory"},
      {"FIFO", "Models/PIPE.DML", "Not a regular file"},
  };
  // The readable model follows each bad path, to show the run goes on past it and still checks it.
  const std::string model = folder.prefix() + "Models/CLEAN1AB.DML";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.prefix() + c.path;
    // This runs without --problems-only, so the expected RTF uses the default all_bmps.
    const Outcome outcome = Run({"-o", "report.rtf", path, model});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, "brindleck-check: " + path + ": " + c.reason + "\n");
    EXPECT_EQ(ReadWhole(folder.prefix() + "report.rtf"), ExpectedFileRun({path, model}));
    EXPECT_EQ(outcome.out.find("Congratulations"), std::string::npos) << outcome.out;
    EXPECT_EQ(ReadWhole(folder.prefix() + "report.rtf").find("Congratulations"), std::string::npos);
    // The text marks the model's line; the RTF above keeps its bytes.
    const std::string name = std::filesystem::path(path).filename().string();
    // The text opens with the unreadable model's file name, a tab, "Could not be read: " and the
    // reason, then a blank line before the readable model.
    EXPECT_TRUE(outcome.out.starts_with("Selected Files:\n " + name + "\tCould not be read: " + c.reason + "\n\n"))
        << outcome.out;
    // --explain adds the finding's code in brackets after the reason.
    const Outcome explained = Run({"--explain", path});
    EXPECT_NE(explained.out.find(" " + name + "\tCould not be read: " + c.reason + " [unreadable-model]\n"),
              std::string::npos)
        << explained.out;
  }

  // Problems as well: still 2, each path named as given, in order.
  folder.Write("Models/BAD.DML", "\0gone.bmp"s);
  // The paths are relative, with --problems-only between them. "Models/" has an empty file name,
  // so its text line below is a space and a tab with no name, while standard error keeps the path
  // as given.
  const Outcome mixed = Run({"Models/NONE.DML", "--problems-only", "Models/BAD.DML", "Models/"});
  EXPECT_EQ(mixed.status, 2);
  EXPECT_EQ(mixed.err,
            "brindleck-check: Models/NONE.DML: No such file or directory\n"
            "brindleck-check: Models/: Is a directory\n");
  // The readable BAD.DML appears between the two unreadable paths, in the order they were given.
  EXPECT_EQ(mixed.out,
            "Selected Files:\n NONE.DML\tCould not be read: No such file or directory\n\n"
            " BAD.DML\n   Other Bmps\n     gone.bmp\tMissing\n\n"
            " \tCould not be read: Is a directory\n\n");
}

// LONE8ABC.DTS sits one folder down, so only the tree run sees it.
TEST_F(CheckerTest, FolderAndTreeRuns) {
  folder.Write("Models/Sub/LONE8ABC.DTS", "");
  // A --folder run lists the given folder as "/" and does not descend into Sub.
  const Outcome single = Run({"--folder", folder.prefix() + "Models/"});
  EXPECT_EQ(single.status, 0) << single.err;
  EXPECT_EQ(single.out, "/\n CLEAN1AB.DML\n   Other Bmps\n     good.bmp\n     inrb.bmp\tIn RB.vol\n"
                        "     inpatch.bmp\tIn 3dpatch.vol\n\nCongratulations - a clean bill of health\n");

  const Outcome tree = Run({"--tree", folder.prefix() + "Models", "--problems-only"});
  // A DTS file with no DML file is a problem, so the tree run ends with 1. With --problems-only it
  // prints only the Sub folder's line.
  EXPECT_EQ(tree.status, 1);
  EXPECT_EQ(tree.out, "/Sub/\n LONE8ABC.DTS\tNo corresponding DML file\n\n");
}

// A folder run that finds nothing to check is never green: the report is
// the same, the status 3, and standard error says where models are.
TEST_F(CheckerTest, NoModelsFoundIsNoCleanRun) {
  // Nested holds models only two levels down, so a --folder run on it finds none, and the message
  // points to --tree.
  folder.MakeFolder("Empty");
  folder.Write("Nested/Deep/M.DML", "");
  folder.Write("Nested/Deep/M.DTS", "");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  // The last case names a folder as the output file. The write error ends the run with 2 instead
  // of 3, and only the status is checked for it.
  const std::vector<Case> cases = {
      {"an empty tree", {"--tree", "Empty"}, 3, "brindleck-check: no model files found under Empty\n"},
      {"a folder with models only below",
       {"--folder", "Nested"},
       3,
       "brindleck-check: no model files found under Nested; models found below; use --tree\n"},
      {"an error beats it", {"--tree", "Empty", "-o", "Empty"}, 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = Run(c.args);
    EXPECT_EQ(outcome.status, c.status);
    if (c.status == 3) {
      EXPECT_EQ(outcome.err, c.err);
      // The text report still states that no model files were found.
      EXPECT_EQ(outcome.out, "No DE3D Model Files found\n");
    }
  }
}

// With --color=always, the missing bitmap's line is wrapped in the red and reset escape sequences.
TEST_F(CheckerTest, ColourFollowsTheReport) {
  folder.Write("Models/BAD.DML", "\0gone.bmp"s);
  const Outcome coloured = Run({"--color=always", "--problems-only", "Models/BAD.DML"});
  EXPECT_NE(coloured.out.find("\033[31m"s + "     gone.bmp\tMissing\033[0m\n"), std::string::npos)
      << coloured.out;
  // --color=never leaves no escape byte anywhere in the output.
  EXPECT_EQ(Run({"--color=never", "Models/BAD.DML"}).out.find('\033'), std::string::npos);
  // Not a terminal: no colour unless asked for.
  EXPECT_EQ(Run({"Models/BAD.DML"}).out.find('\033'), std::string::npos);
}

// Braces and backslashes are RTF's own control characters, and the bitmap name adds a newline. The
// file name is shown upper-cased in the report.
TEST_F(CheckerTest, AwkwardNamesGiveValidRtf) {
  folder.Write("Odd/a{b}\\c.dml", "\0we}ird\\x\n.bmp"s);
  const Outcome outcome = Run({"-o", "-", "--tree", "Odd"});
  EXPECT_EQ(outcome.status, 1);
  // ReadRtf parses the whole document, so any escaping that failed would show here as wrong plain
  // text.
  const RtfText text = ReadRtf(outcome.out);
  EXPECT_EQ(text.PlainText(),
            "/\n A{B}\\C.DML\tNo corresponding DTS file\n   Other Bmps\n     we}ird\\x\n.bmp\tMissing\n\n");
  // The closing brace must be the last byte, so the top group is closed and nothing follows it.
  EXPECT_EQ(outcome.out.back(), '}');
}

// A successful run replaces the older text with a whole RTF document.
TEST_F(CheckerTest, OutputFileIsReplacedWholeOrNotAtAll) {
  folder.Write("report.rtf", "older report");
  EXPECT_EQ(Run({"-o", "report.rtf", "Models/CLEAN1AB.DML"}).status, 0);
  EXPECT_EQ(ReadWhole(folder.prefix() + "report.rtf").substr(0, 6), "{\\rtf1");

  // A folder named as the output cannot be replaced, and a missing parent folder cannot take the
  // file. Both end with 2 and name the trouble on standard error.
  folder.MakeFolder("taken.rtf");
  const Outcome into_folder = Run({"-o", "taken.rtf", "Models/CLEAN1AB.DML"});
  EXPECT_EQ(into_folder.status, 2);
  EXPECT_NE(into_folder.err.find("taken.rtf"), std::string::npos);
  const Outcome missing_folder = Run({"-o", "no/such/report.rtf", "Models/CLEAN1AB.DML"});
  EXPECT_EQ(missing_folder.status, 2);
  EXPECT_NE(missing_folder.err.find("No such file or directory"), std::string::npos) << missing_folder.err;
}

// RunChecker is used directly here, since Run would point --lists at the fixture's lists.
TEST_F(CheckerTest, MissingListFileStopsBeforeAnyCheck) {
  folder.MakeFolder("nolists");
  // Both lists are missing, yet only rbvol.txt is named and no RTF file appears. The run stops at
  // the first list, before any output.
  const Outcome none = RunChecker(folder, {"--lists", "nolists", "-o", "r.rtf", "Models/CLEAN1AB.DML"});
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.err, "brindleck-check: nolists/rbvol.txt: No such file or directory\n");
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "r.rtf"));

  // With rbvol.txt present, the error names 3dpatchvol.txt, showing the lists are read in that
  // order. Standard output stays empty.
  folder.Write("half/rbvol.txt", ",,");
  const Outcome half = RunChecker(folder, {"--lists", "half", "Models/CLEAN1AB.DML"});
  EXPECT_EQ(half.status, 2);
  EXPECT_EQ(half.err, "brindleck-check: half/3dpatchvol.txt: No such file or directory\n");
  EXPECT_EQ(half.out, "");
}

TEST_F(CheckerTest, ListsDefaultToTheProgramsFolder) {
  // The build puts the bundled lists beside the program.
  const Outcome outcome = RunChecker(folder, {"Models/CLEAN1AB.DML"});
  // The contents of the bundled lists are not fixed here, so the model may end clean or with
  // findings. The check rules out only the error and no-models statuses.
  EXPECT_LE(outcome.status, 1) << outcome.err;
}

TEST_F(CheckerTest, UsageErrors) {
  // Each case must end with 2 and the "Try ... --help" line. The last case gives --ignore a list
  // whose second code the checker does not know.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--folder", "Models", "Models/CLEAN1AB.DML"},
      {"--folder", "Models", "--tree", "Models"},
      {"--bogus", "x.dml"},
      {"-x", "x.dml"},
      {"--color=sometimes", "x.dml"},
      {"--problems-only=yes", "x.dml"},
      {"--folder"},
      {"x.dml", "-o"},
      {"--fail-on=sometimes", "x.dml"},
      {"--fail-on", "x.dml"},
      {"--ignore=missing-bitmap,missing-bitmaps", "x.dml"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const Outcome outcome = Run(args);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_NE(outcome.err.find("Try 'brindleck-check --help'"), std::string::npos);
  }
  // Errors found after parsing, in the named folder itself, carry no help pointer: standard error
  // holds exactly one line.
  const Outcome not_folder = Run({"--folder", "Models/CLEAN1AB.DML"});
  EXPECT_EQ(not_folder.status, 2);
  EXPECT_EQ(not_folder.err, "brindleck-check: Models/CLEAN1AB.DML: Not a directory\n");
  EXPECT_EQ(Run({"--tree", "nowhere"}).err, "brindleck-check: nowhere: No such file or directory\n");
}

// --fail-on and --ignore decide only between 0 and 1: an error (2) and no
// models (3) stay, and the report is the same whatever they say.
TEST_F(CheckerTest, FailOnAndIgnoreDecideTheExitStatus) {
  // Warning/ holds a model with no DTS file, the no-dts finding that --ignore names below. Both/
  // adds a missing bitmap, the missing-bitmap finding.
  folder.Write("Warning/NODTS1AB.DML", "");
  folder.Write("Both/NODTS1AB.DML", "\0gone.bmp"s);
  folder.MakeFolder("Empty");
  const struct {
    const char* name;
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {"a warning fails by default", {"--folder=Warning"}, 1},
      {"not when only errors fail", {"--folder=Warning", "--fail-on=error"}, 0},
      {"it does when warnings fail", {"--folder=Warning", "--fail-on=warning"}, 1},
      {"nor when it is ignored", {"--folder=Warning", "--ignore=no-dts"}, 0},
      {"an error fails when errors do", {"--folder=Both", "--fail-on=error"}, 1},
      {"not when it is ignored", {"--folder=Both", "--fail-on=error", "--ignore=missing-bitmap"}, 0},
      {"the warning left still fails", {"--folder=Both", "--ignore=missing-bitmap"}, 1},
      {"ignoring both", {"--folder=Both", "--ignore=missing-bitmap,no-dts"}, 0},
      {"ignore given twice adds", {"--folder=Both", "--ignore=missing-bitmap", "--ignore", "no-dts"}, 0},
      {"never", {"--folder=Both", "--fail-on=never"}, 0},
      {"notes never fail", {"--folder=Models", "--fail-on=warning", "--explain"}, 0},
      {"no models stays 3", {"--folder=Empty", "--fail-on=never"}, 3},
      {"an unreadable model stays 2", {"--fail-on=never", "--ignore=unreadable-model", "Models/NONE.DML"}, 2},
  };
  // Each case writes gated.rtf, then runs again into plain.rtf without its --fail-on and --ignore
  // arguments. The text and the RTF of the two runs must match.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), {"-o", "gated.rtf"});
    const Outcome gated = Run(args);
    EXPECT_EQ(gated.status, c.status) << gated.err;
    // The same run without them shows the same text and writes the same RTF.
    std::vector<std::string> plain_args;
    for (const std::string& arg : args) {
      // The bare "no-dts" is the separate value of "--ignore no-dts" in one case, so it is dropped
      // along with its option.
      if (!arg.starts_with("--fail-on") && !arg.starts_with("--ignore") && arg != "no-dts") plain_args.push_back(arg);
    }
    // args starts with "-o", "gated.rtf", so index 1 is the RTF name. Run adds --lists to its own
    // copy, not to plain_args.
    plain_args[1] = "plain.rtf";
    const Outcome plain = Run(plain_args);
    EXPECT_EQ(gated.out, plain.out);
    EXPECT_EQ(ReadWhole(folder.prefix() + "gated.rtf"), ReadWhole(folder.prefix() + "plain.rtf"));
  }
}

// Standard output carries only workflow commands: the model file relative
// to the working folder, errors first (a model given that cannot be read
// among them, in the run's order), each severity capped, then the closing
// notice.
TEST_F(CheckerTest, GithubWritesOnlyWorkflowCommandsCappedWithAClosingNotice) {
  // The model names three bitmaps. gone.bmp is missing and bad.bmp is not a bitmap, both errors;
  // inrb.bmp is in a list, a notice. With NONE.DML unreadable, that makes three errors in all.
  folder.Write("Gate/GATE1AB.DML", "\0gone.bmp\0bad.bmp\0inrb.bmp"s);
  folder.Write("Gate/bad.bmp", "not a bitmap");
  // The working folder as the system gives it, links resolved.
  const std::string model = std::filesystem::canonical(folder.path()).string() + "/Gate/GATE1AB.DML";
  // --max-annotations=2 caps each severity at two. The first two errors are shown, the invalid
  // bitmap is counted in the closing notice instead, and the one notice fits.
  const Outcome outcome = Run({"--github", "--max-annotations=2", "--json=run.json", "Gate/NONE.DML", model});
  // The unreadable model makes the status 2, even though annotations were written.
  EXPECT_EQ(outcome.status, 2) << outcome.err;
  // The absolute model path is shown relative to the working folder, as Gate/GATE1AB.DML. The
  // closing notice points at run.json for the full report.
  EXPECT_EQ(outcome.out,
            "::error file=Gate/NONE.DML,title=unreadable-model::NONE.DML: Could not be read: No such file or directory\n"
            "::error file=Gate/GATE1AB.DML,title=missing-bitmap::gone.bmp: Missing\n"
            "::notice file=Gate/GATE1AB.DML,title=in-volume-list::inrb.bmp: In RB.vol\n"
            "::notice title=more-findings::1 more findings not shown (1 errors, 0 warnings, 0 notes); "
            "the full report is in run.json\n");
  // Only the unreadable model's message goes to standard error; the annotations stay on standard
  // output.
  EXPECT_EQ(outcome.err, "brindleck-check: Gate/NONE.DML: No such file or directory\n");
}

TEST_F(CheckerTest, UnknownOptionSuggestsTheNearest) {
  // The full standard error is the error, then the hint, then the help pointer.
  const Outcome outcome = Run({"--problem-only", "Models/CLEAN1AB.DML"});
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.err,
            "brindleck-check: unknown option '--problem-only'\n"
            "did you mean '--problems-only'?\n"
            "Try 'brindleck-check --help' for more information.\n");
  EXPECT_EQ(outcome.out, "");
}

TEST_F(CheckerTest, HelpAndVersion) {
  // Run adds --lists in front of the help option, and help still answers with status 0.
  for (const char* help_option : {"--help", "-h"}) {
    const Outcome help = Run({help_option});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: brindleck-check"), std::string::npos);
  }
  for (const char* version_option : {"--version", "-V"}) {
    // The version is asked for through RunChecker, with no --lists given.
    const Outcome version = RunChecker(folder, {version_option});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "brindleck-check v2.2a\n");
  }
}

}  // namespace

namespace {

// Adds BAD.DML, naming gone.bmp and tail.bmp. gone.bmp is absent, but gone.png begins like a PNG
// file; tail.bmp holds a line of text.
class CheckerFactsTest : public CheckerTest {
 protected:
  CheckerFactsTest() {
    folder.Write("Models/BAD.DML", "\0gone.bmp\0tail.bmp"s);
    folder.Write("Models/gone.png", "\x89PNG\r\n\x1a\n"s);
    folder.Write("Models/tail.bmp", "not a bitmap\n");
  }
};

// --explain must leave the status alone.
TEST_F(CheckerFactsTest, ExplainAddsReasonsAndLeadsUnderTheProblemLines) {
  const Outcome plain = Run({"--problems-only", "Models/BAD.DML"});
  const Outcome explained = Run({"--problems-only", "--explain", "Models/BAD.DML"});
  EXPECT_EQ(explained.status, plain.status);
  // Each problem line gains its code in brackets, with the leads beneath it. gone.png shares the
  // name, and good.bmp is two edits from gone.bmp (n to o, e to d).
  EXPECT_EQ(explained.out,
            "Selected Files:\n BAD.DML\n   Other Bmps\n"
            "     gone.bmp\tMissing [missing-bitmap]\n"
            "       maybe Models/gone.png: the same name, as a .png file, but it is not a valid BMP either\n"
            "       maybe Models/good.bmp: a similar name in the model's folder (2 edits)\n"
            "     tail.bmp\tInvalid BMP Type [invalid-bitmap]\n"
            "       a text file, not a BMP or PBMP\n\n");
}

TEST_F(CheckerFactsTest, SummaryFollowsTheTextOrGoesToStandardErrorBesideADocument) {
  // With text output, the summary follows the report on standard output. The two bitmaps count as
  // one invalid and one missing.
  const Outcome text = Run({"--summary", "Models/BAD.DML"});
  EXPECT_EQ(text.status, 1);
  EXPECT_TRUE(text.out.ends_with("     tail.bmp\tInvalid BMP Type\n\n"
                                 "Summary\n"
                                 "  folders    0\n"
                                 "  models     1\n"
                                 "  DTS files  0\n"
                                 "  bitmaps    2: 0 OK, 0 Phoenix, 0 in RB.vol, 0 in 3dpatch.vol, 1 invalid, 1 missing\n"))
      << text.out;
  // With -o -, the RTF fills standard output, so the summary moves to standard error.
  const Outcome rtf = Run({"--summary", "-o", "-", "Models/BAD.DML"});
  // The expected run uses the relative path, so this process's working folder must match the
  // checker's.
  const ScopedWorkingFolder here(folder.path());
  EXPECT_EQ(rtf.out, ExpectedFileRun({"Models/BAD.DML"}));
  EXPECT_TRUE(rtf.err.starts_with("Summary\n")) << rtf.err;
}

TEST_F(CheckerFactsTest, JsonIsWrittenWholeBesideTheText) {
  // An older run.json is put there to be replaced.
  folder.Write("run.json", "older");
  const Outcome plain = Run({"Models/BAD.DML"});
  const Outcome with_json = Run({"--json", "run.json", "Models/BAD.DML"});
  EXPECT_EQ(with_json.status, plain.status);
  // Writing JSON beside the text must not change the text.
  EXPECT_EQ(with_json.out, plain.out);  // the text is as without it
  const std::string document = ReadWhole(folder.prefix() + "run.json");
  EXPECT_TRUE(document.starts_with("{\"format\":\"brindleck-report\",\"version\":1,")) << document;
  EXPECT_TRUE(document.ends_with("\"clean\":false,\"closing_line\":null}\n")) << document;
  EXPECT_NE(document.find("\"reason\":\"a text file, not a BMP or PBMP\""), std::string::npos);
  // No temporary file is left beside it.
  for (const std::string& name : NamesIn(folder.path())) EXPECT_FALSE(name.starts_with(".run.json")) << name;

  // With --json=-, the JSON document fills standard output in place of the text.
  const Outcome to_stdout = Run({"--json=-", "Models/BAD.DML"});
  EXPECT_EQ(to_stdout.status, 1);
  EXPECT_TRUE(to_stdout.out.starts_with("{\"format\"")) << to_stdout.out;
  EXPECT_TRUE(to_stdout.out.ends_with("}\n"));

  // A write that fails part way leaves the older file as it was.
  folder.Write("run.json", "older");
  // RunChild is called directly to set a 1000-byte file size limit, so the JSON write fails part
  // way.
  const Outcome too_large = RunChild({.program = BRINDLECK_CHECK_EXE,
                                      .args = {"--lists", folder.prefix() + "lists", "--json", "run.json", "Models/BAD.DML"},
                                      .working_folder = folder.path().string(),
                                      .output_folder = folder.path().string(),
                                      .limits = {.file_size = 1000}});
  EXPECT_EQ(too_large.status, 2);
  // The failure is reported with the system's reason, and the older file keeps its bytes.
  EXPECT_EQ(too_large.err, "brindleck-check: run.json: File too large\n");
  EXPECT_EQ(ReadWhole(folder.prefix() + "run.json"), "older");
  for (const std::string& name : NamesIn(folder.path())) EXPECT_FALSE(name.starts_with(".run.json")) << name;

  folder.MakeFolder("taken.json");
  // A folder in the JSON's place ends the run with 2, and no text is written.
  const Outcome into_folder = Run({"--json", "taken.json", "Models/BAD.DML"});
  EXPECT_EQ(into_folder.status, 2);
  EXPECT_EQ(into_folder.err, "brindleck-check: taken.json: Is a directory\n");
  EXPECT_EQ(into_folder.out, "");
}

// --fix exits as a run does, judged before the plan for a dry run and after
// it with --apply; a step that cannot be taken makes it 2.
TEST_F(CheckerTest, TheMendExitsAsARunDoesAndTwoWhenAStepIsNotTaken) {
  // MEND1AB.DML names wide.bmp, which exists as the Bmp24() bytes, and gone.bmp, which is missing.
  // The plan has one action, and a problem remains after it is applied.
  folder.Write("Fix/MEND1AB.DML", "\0wide.bmp\0gone.bmp\0"s);
  folder.Write("Fix/MEND8AB.DTS", "");
  folder.Write("Fix/wide.bmp", Bmp24());
  // not-a-folder is a plain file, given below as the backup folder.
  folder.Write("not-a-folder", "");

  // The dry run judges the model as it is, so the findings give 1, and the file is left untouched.
  const Outcome dry = Run({"--fix", "--folder", "Fix"});
  EXPECT_EQ(dry.status, 1) << dry.err;
  EXPECT_TRUE(dry.out.starts_with("Mend plan: 1 action, 0 unsure\n")) << dry.out;
  EXPECT_EQ(ReadWhole(folder.prefix() + "Fix/wide.bmp"), Bmp24());

  // The backup folder is a file, so the step is reported as not tried, the file keeps its bytes,
  // and the status is 2.
  const Outcome refused = Run({"--fix", "--apply", "--backup-dir", "not-a-folder", "--folder", "Fix"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.out.find("skipped: Fix/wide.bmp (not tried: "), std::string::npos) << refused.out;
  EXPECT_EQ(ReadWhole(folder.prefix() + "Fix/wide.bmp"), Bmp24());

  const Outcome applied = Run({"--fix", "--apply", "--folder", "Fix"});
  // After applying, the status is judged again.
  EXPECT_EQ(applied.status, 1) << applied.err;  // gone.bmp remains
  EXPECT_NE(applied.out.find("applied: Fix/wide.bmp\n"), std::string::npos) << applied.out;
  EXPECT_TRUE(applied.out.ends_with("1 bitmap problem remains\n")) << applied.out;
  // A later problems-only run no longer mentions wide.bmp.
  EXPECT_EQ(Run({"--folder", "Fix", "--problems-only"}).out.find("wide.bmp"), std::string::npos);

  // A model file given as a journal is refused with 2.
  const Outcome not_a_journal = Run({"--undo=Fix/MEND1AB.DML"});
  EXPECT_EQ(not_a_journal.status, 2);
  EXPECT_EQ(not_a_journal.err, "brindleck-check: Fix/MEND1AB.DML: not a mend journal\n");
}

// --undo changes nothing outside its journal's tree: a journal kept
// elsewhere is undone once --root names its tree, and a step outside the
// tree is named and left.
TEST_F(CheckerTest, UndoActsOnlyInsideTheTreeItIsGiven) {
  folder.Write("Fix/MEND1AB.DML", "\0wide.bmp\0"s);
  folder.Write("Fix/MEND8AB.DTS", "");
  folder.Write("Fix/wide.bmp", Bmp24());
  folder.MakeFolder("kept");
  // canonical resolves links, so the tree matches the form the messages below name it in.
  const std::string tree = std::filesystem::canonical(folder.path() / "Fix").string();
  // --backup-dir kept puts the journal outside the Fix tree.
  const Outcome applied = Run({"--fix", "--apply", "--backup-dir", "kept", "--folder", "Fix"});
  const size_t at = applied.out.find("Journal: ");
  ASSERT_NE(at, std::string::npos) << applied.out << applied.err;
  // "Journal: " is 9 characters, so the path runs from just after them to the end of that line.
  const std::string journal = applied.out.substr(at + 9, applied.out.find('\n', at) - at - 9);
  EXPECT_NE(ReadWhole(tree + "/wide.bmp"), Bmp24());

  // Without --root, a journal kept outside its tree puts nothing back, and the message names the
  // --root to give.
  const Outcome unnamed = Run({"--undo=" + journal});
  EXPECT_EQ(unnamed.status, 2);
  EXPECT_EQ(unnamed.err, "brindleck-check: " + journal + ": kept outside its tree " + tree +
                             "; nothing was put back (give --root=" + tree + ")\n");
  EXPECT_NE(ReadWhole(tree + "/wide.bmp"), Bmp24());
  // --root=Fix, relative to the working folder, names the same tree, so the file is restored.
  const Outcome named = Run({"--undo=" + journal, "--root=Fix"});
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(named.out, "restored: " + tree + "/wide.bmp\n");
  EXPECT_EQ(ReadWhole(tree + "/wide.bmp"), Bmp24());

  const std::string outside = folder.Write("outside.bmp", "not the tree's");
  // A journal inside the tree whose one step names a file outside it. The 64-character field and
  // the temporary name only have to fill out the step's line.
  folder.Write("Fix/.brindleck-backup/x/journal.txt",
               "brindleck mend journal 1\nstep 1 create " + outside + " - " + std::string(64, 'a') + " - " +
                   folder.prefix() + ".brindleck-1-1.tmp\n");
  const Outcome crafted = Run({"--undo=Fix/.brindleck-backup/x/journal.txt"});
  EXPECT_EQ(crafted.status, 2);
  // The step is named as left, the file keeps its bytes, and the status is 2.
  EXPECT_EQ(crafted.out, "left: " + outside + " (outside the journal's tree; not changed)\n");
  EXPECT_EQ(ReadWhole(outside), "not the tree's");
}

}  // namespace
