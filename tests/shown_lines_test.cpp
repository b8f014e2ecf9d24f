// A view of a kept report: only the problems, decided from the lines kept,
// the same as a run that reports only problems; the problem lines stepped
// through; text found in what is shown.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "report/report_writer.h"
#include "report/shown_lines.h"
#include "report/shown_report.h"
#include "tests/fake_surface.h"
#include "tests/test_support.h"

namespace {

clsFolderStatus Folder(std::string name, std::vector<clsModelStatus> models) {
  clsFolderStatus folder;
  folder.strName = std::move(name);
  folder.colModels = std::move(models);
  for (const clsModelStatus& model : folder.colModels) {
    if (model.intStatus != modelOK) folder.blnOK = false;
  }
  return folder;
}

// A record handed on in parts, as a large folder is.
struct Part {
  clsFolderStatus record;
  RecordPart part;
};

// Folders with every status: one with problems, one clean, one handed on in
// parts whose first part is clean, one with a model of no lines.
std::vector<Part> Parts() {
  std::vector<Part> parts;
  parts.push_back(
      {Folder("mixed/", {Model("OK.DML", modelOK, {Bmp("fine.bmp", bmpOK), Bmp("rb.bmp", bmpInRBVol)},
                               {Bmp("fus.bmp", bmpOK, "AB01.bmp")}),
                         Model("BAD.DML", modelBadBitmaps,
                               {Bmp("ok.bmp", bmpOK), Bmp("bad.bmp", bmpInvalid), Bmp("patch.bmp", bmpInPatchVol),
                                Bmp("gone.bmp", bmpMissing), Bmp("ph.bmp", bmpPhoenix)},
                               {Bmp("rud.bmp", bmpMissing, "AB02.bmp"), Bmp("uwt.bmp", bmpOK, "AB03.bmp")}),
                         Model("NODTS.DML", modelNoDTS), Model("LONE.DTS", modelNoDML),
                         Model("ODD.DML", modelMismatch, {Bmp("ok.bmp", bmpOK)})}),
       RecordPart{true, true}});
  parts.push_back(
      {Folder("clean/", {Model("FINE.DML", modelOK, {Bmp("fine.bmp", bmpOK)})}), RecordPart{true, true}});
  parts.push_back({Folder("big/", {Model("A.DML", modelOK, {Bmp("a.bmp", bmpOK)})}), RecordPart{true, false}});
  parts.push_back(
      {Folder("big/", {Model("B.DML", modelOK), Model("C.DML", modelBadBitmaps, {Bmp("c.bmp", bmpMissing)})}),
       RecordPart{false, false}});
  parts.push_back({Folder("big/", {Model("D.DML", modelOK)}), RecordPart{false, true}});
  return parts;
}

ShownReport KeptReport(bool all_bmps, bool mapped_defaults, bool unreadable, bool clean = false) {
  FakeSurface surface;
  surface.all_bmps = all_bmps;
  surface.mapped_defaults = mapped_defaults;
  ShownReport shown;
  ReportWriter report(surface, surface, {&shown});
  report.InitialiseReport();
  for (Part& part : Parts()) {
    if (clean && !part.record.blnOK) continue;
    SectionPlace place;
    place.part = part.part;
    report.GenerateReport(std::move(part.record), place);
  }
  if (unreadable) report.ReportUnreadableFolder("locked/");
  report.FinaliseReport();
  return shown;
}

// --- Only the problems ---------------------------------------------------------

// The view of only problems of a report of all model info is, line for line
// and colour for colour, the report of a run with "Report All Model Info"
// unticked; the full view is the report as the run gave it.
TEST(ShownLines, OnlyProblemsShowsWhatARunReportingOnlyProblemsGives) {
  for (const bool mapped_defaults : {false, true}) {
    for (const bool unreadable : {false, true}) {
      for (const bool clean : {false, true}) {
        SCOPED_TRACE(testing::Message() << "mapped defaults " << mapped_defaults << ", unreadable " << unreadable
                                        << ", clean " << clean);
        ShownReport all = KeptReport(true, mapped_defaults, unreadable, clean);
        ShownReport problems = KeptReport(false, mapped_defaults, unreadable, clean);
        ShownLines view;
        view.Make(all, true);
        const ShownText expected = problems.TakeText();
        const ShownText filtered = view.Text(all);
        EXPECT_EQ(filtered.text, expected.text);
        // The fixture shows what it should: a folder whose heading goes out
        // with a later part, and lines of all model info to drop.
        if (!clean) {
          EXPECT_NE(filtered.text.find("big/\n C.DML"), std::string::npos) << filtered.text;
        }
        EXPECT_LT(view.LineCount(), all.LineCount());
        EXPECT_EQ(filtered.colour_starts, expected.colour_starts);
        EXPECT_EQ(view.LineCount(), problems.LineCount() + (problems.Line(problems.LineCount()) ? 1 : 0));
        // Every line shown is the report's line of that number.
        for (size_t line = 0; line < view.LineCount(); ++line) {
          EXPECT_EQ(view.ViewLineOf(view.ReportLineOf(line)), line);
        }

        // A report of only problems has nothing more to drop.
        ShownLines again;
        again.Make(problems, true);
        EXPECT_EQ(again.Text(problems).text, expected.text);
        // All lines: the run's own text.
        ShownLines whole;
        whole.Make(all, false);
        EXPECT_EQ(whole.Text(all).text, all.TakeText().text);
      }
    }
  }
}

// --- Problem lines ----------------------------------------------------------

// The problem lines of a view, by text: model lines whose status is not OK,
// bitmaps missing or invalid, a folder that could not be read; in both
// views the same, and never a bitmap in a volume or a Phoenix bitmap.
TEST(ShownLines, TheProblemLinesAreThoseWhoseStatusIsAProblem) {
  const std::vector<std::string> expected = {
      " BAD.DML",
      "     rud.bmp (AB02.bmp)\tMissing",
      "     bad.bmp\tInvalid BMP Type",
      "     gone.bmp\tMissing",
      " NODTS.DML\tNo corresponding DTS file",
      " LONE.DTS\tNo corresponding DML file",
      " ODD.DML\tDTS & DML files do not match",
      " C.DML",
      "     c.bmp\tMissing",
      " Folder could not be read",
  };
  for (const bool problems_only : {false, true}) {
    SCOPED_TRACE(problems_only);
    const ShownReport report = KeptReport(true, true, true);
    ShownLines view;
    view.Make(report, problems_only);
    const std::vector<std::string> lines = [&] {
      std::vector<std::string> split;
      std::string text = view.Text(report).text;
      for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        split.push_back(text.substr(at, end - at));
      }
      return split;
    }();
    std::vector<std::string> problems;
    std::optional<size_t> at;
    for (size_t step = 0; step < view.ProblemCount(); ++step) {
      const auto next = view.NextProblem(at, true);
      ASSERT_TRUE(next);
      EXPECT_FALSE(next->wrapped);
      EXPECT_EQ(next->ordinal, step + 1);
      problems.push_back(lines[next->at]);
      at = next->at;
    }
    EXPECT_EQ(problems, expected);
  }
}

TEST(ShownLines, ProblemStepsWrapAtEitherEnd) {
  const ShownReport report = KeptReport(true, false, false);
  ShownLines view;
  view.Make(report, false);
  ASSERT_GE(view.ProblemCount(), 2U);
  const size_t first = view.NextProblem(std::nullopt, true)->at;
  const size_t last = view.NextProblem(std::nullopt, false)->at;
  const size_t second = view.NextProblem(first, true)->at;
  const struct {
    const char* name;
    std::optional<size_t> from;
    bool forward;
    size_t at;
    bool wrapped;
  } cases[] = {
      {"from nowhere, forward: the first", std::nullopt, true, first, false},
      {"from nowhere, back: the last", std::nullopt, false, last, false},
      {"from the top line", 0, true, first, false},
      {"from a problem to the next", first, true, second, false},
      {"from between two, back", second - 1, false, first, false},
      {"past the last, on from the top", last, true, first, true},
      {"from the end of the view", view.LineCount() - 1, true, first, true},
      {"before the first, back from the end", first, false, last, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto step = view.NextProblem(c.from, c.forward);
    ASSERT_TRUE(step);
    EXPECT_EQ(step->at, c.at);
    EXPECT_EQ(step->wrapped, c.wrapped);
    EXPECT_EQ(step->ordinal, c.at == first ? 1 : c.at == second ? 2 : view.ProblemCount());
  }

  // A clean report has none.
  const ShownReport clean = KeptReport(true, false, false, true);
  view.Make(clean, false);
  EXPECT_EQ(view.ProblemCount(), 0U);
  EXPECT_FALSE(view.NextProblem(std::nullopt, true));
  EXPECT_FALSE(view.NextProblem(3, false));
}

// --- Finding text ------------------------------------------------------------

TEST(FindText, FindsTheNextOrPreviousMatchIgnoringCaseAndWraps) {
  // Offsets:    0         10        20        30        40
  const std::string text =
      "  WING.DML\n      wing.bmp\tMissing\n  Caf\xc3\xa9.DML\n      \\n{x}.bmp\n  \xc3\x89T\xc3\x89.DML\n";
  const size_t wing_dml = 2;
  const size_t wing_bmp = text.find("wing.bmp");
  const size_t cafe = text.find("Caf");
  const size_t escaped = text.find("\\n{");
  const size_t ete = text.find("\xc3\x89T");
  const struct {
    const char* name;
    std::string needle;
    size_t from;
    bool forward;
    std::optional<size_t> offset;
    size_t ordinal, total;
    bool wrapped;
  } cases[] = {
      {"first, in capitals for small letters", "wing", 0, true, wing_dml, 1, 2, false},
      {"small letters for capitals", "WING.BMP", 0, true, wing_bmp, 1, 1, false},
      {"a match at `from` is the next", "wing", wing_bmp, true, wing_bmp, 2, 2, false},
      {"past the last, on from the top", "wing", wing_bmp + 1, true, wing_dml, 1, 2, true},
      {"back: the last before `from`", "wing", wing_bmp, false, wing_dml, 1, 2, false},
      {"back past the first, on from the end", "wing", wing_dml, false, wing_bmp, 2, 2, true},
      {"the status column, a tab and all", "bmp\tmiss", 0, true, wing_bmp + 5, 1, 1, false},
      {"across no line end but its own", ".dml\n", 0, true, 6, 1, 3, false},
      {"a Latin-1 letter, either case", "CAF\xc3\x89", 0, true, cafe, 1, 1, false},
      {"Latin-1 capitals for small letters", "\xc3\xa9t\xc3\xa9", 0, true, ete, 1, 1, false},
      {"an escape as it shows, and braces", "\\N{X}", 0, true, escaped, 1, 1, false},
      {"every match counts", ".", 0, true, text.find('.'), 1, 5, false},
      {"not found", "wings", 0, true, std::nullopt, 0, 0, false},
      {"nothing to find", "", 0, true, std::nullopt, 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto match = FindText(text, c.needle, c.from, c.forward);
    ASSERT_EQ(match.has_value(), c.offset.has_value());
    if (!match) continue;
    EXPECT_EQ(match->offset, *c.offset);
    EXPECT_EQ(match->ordinal, c.ordinal);
    EXPECT_EQ(match->total, c.total);
    EXPECT_EQ(match->wrapped, c.wrapped);
  }
}

// Only letters fold: the multiplication sign (U+00D7) is no capital of the
// division sign (U+00F7), though its bytes lie where the capitals' do.
TEST(FindText, OnlyLettersFold) {
  EXPECT_FALSE(
      FindText("2\xc3\x97"
               "3",
               "\xc3\xb7", 0, true));
  EXPECT_EQ(FindText("2\xc3\x97"
                     "3",
                     "\xc3\x97", 0, true)
                ->offset,
            1U);
}

}  // namespace
