// Run Report: the report of each mode, the counts, the colours, and the same
// document as the checker's.

#include "report/readable_colour.h"
#include "tests/window_test_fixture.h"

namespace {

// --- Run Report -----------------------------------------------------------------

// "Check File" with nothing selected checks nothing: it says so and shows no
// report, rather than a clean bill of health for no model at all.
TEST_F(WindowTest, CheckFileWithNothingSelectedSaysSoAndShowsNoReport) {
  frmDML& form = LoadedForm({plane_});
  ASSERT_FALSE(form.ReportText().empty());
  OpenModels();
  Find<QRadioButton>("optFile")->click();
  Select({});
  ClickRunReport();
  EXPECT_EQ(form.ReportText(), "");
  EXPECT_EQ(form.ReportRtf(), "");
  EXPECT_EQ(Find<QLabel>("lblStatus")->text(), "Nothing to check: select model files in the file list");
  EXPECT_FALSE(Find<QPushButton>("cmdSave")->isEnabled());
}

struct RunCase {
  const char* name;
  const char* option;
  std::vector<std::string> selected;  // in the order the user picks them
  std::vector<std::string> shown;     // lines the report box shows (a colour
                                      // word takes the space after it)
  std::vector<std::string> not_shown;
};

void PrintTo(const RunCase& c, std::ostream* out) { *out << c.name; }

class RunReportTest : public WindowTest, public testing::WithParamInterface<RunCase> {};

TEST_P(RunReportTest, ShowsTheReportOfTheModeAndItsCountsOnTheStatusLine) {
  const RunCase& c = GetParam();
  frmDML& form = LoadedForm();
  OpenModels();
  Find<QRadioButton>(c.option)->click();
  Select(c.selected);
  ClickRunReport();

  const std::string text = form.ReportText();
  for (const std::string& line : c.shown) EXPECT_TRUE(HasLine(text, line)) << line << "\nin:\n" << text;
  for (const std::string& line : c.not_shown) EXPECT_FALSE(HasLine(text, line)) << line << "\nin:\n" << text;

  // Byte for byte what the report library gives for the same run.
  std::string expected;
  std::string summary;
  if (c.option == std::string("optFile")) {
    std::vector<std::string> in_list_order;
    for (const std::string& name : kModelFiles) {
      if (std::find(c.selected.begin(), c.selected.end(), name) != c.selected.end()) in_list_order.push_back(name);
    }
    expected = FakeRun([&](CheckContext& context, ReportWriter& report) {
      ProcessSelectedFiles(models_, in_list_order, context, report);
    }, &summary);
  } else {
    const bool with_subfolders = c.option == std::string("optSubFolder");
    expected = FakeRun([&](CheckContext& context, ReportWriter& report) {
      ProcessFolder(models_, with_subfolders, context, report);
    }, &summary);
  }
  EXPECT_EQ(form.ReportRtf(), expected);
  EXPECT_EQ(Find<QLabel>("lblStatus")->text().toStdString(), summary);
  EXPECT_EQ(text, ReadRtf(expected).PlainText());
}

INSTANTIATE_TEST_SUITE_P(
    Modes, RunReportTest,
    testing::Values(
        RunCase{
            "CheckFile",
            "optFile",
            {"ABCDEFGH.DML"},
            {"Selected Files:", " ABCDEFGH.DML", "     wing.bmp", "     tail.bmp\tIn RB.vol", "     gone.bmp\tMissing"},
            {" lonely.dml"}},
        RunCase{"CheckFileInTheFileListsOrder", "optFile", {"lonely.dml", "ABCDEFGH.DML"}, {" lonely.dml"}, {}},
        RunCase{"CheckFolder",
                "optFolder",
                {"lonely.dml"},
                {" ABCDEFGH.DML", "     gone.bmp\tMissing", " LONELY.DML\tNo corresponding DTS file"},
                {" SPARE123.DTS\tNo corresponding DML file"}},
        RunCase{"CheckFolderAndSubfolders",
                "optSubFolder",
                {},
                {" ABCDEFGH.DML", " LONELY.DML\tNo corresponding DTS file", " SPARE123.DTS\tNo corresponding DML file"},
                {}}),
    [](const testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

// The window and brindleck-check, each a program of its own (the checker
// reads its models on a second thread), write the same document for the
// same run.
struct CheckerCase {
  const char* name;
  const char* option;
  bool all_bmps;
  bool mapped_defaults;
  std::vector<std::string> checker_args;  // before the models folder or files
};

void PrintTo(const CheckerCase& c, std::ostream* out) { *out << c.name; }

class SameAsCheckerTest : public WindowTest, public testing::WithParamInterface<CheckerCase> {};

TEST_P(SameAsCheckerTest, TheWindowSavesWhatTheCheckerWrites) {
  const CheckerCase& c = GetParam();
  temp_.Write("models/sub/ABCD1XYZ.DML", "\0fus.bmp\0elb.bmp\0wing.bmp\0"s);
  temp_.Write("models/sub/03CD1004.bmp", MakePbmp(4, 4));
  frmDML& form = LoadedForm();
  OpenModels();
  Find<QRadioButton>(c.option)->click();
  Find<QCheckBox>("optAllBmps")->setChecked(c.all_bmps);
  Find<QCheckBox>("optMappedDefaults")->setChecked(c.mapped_defaults);
  Select(kModelFiles);
  ClickRunReport();

  std::vector<std::string> args = {"--lists", program_, "-o", "-"};
  args.insert(args.end(), c.checker_args.begin(), c.checker_args.end());
  if (c.option == std::string("optFile")) {
    for (const std::string& name : kModelFiles) args.push_back(models_ + "/" + name);
  } else {
    args.push_back(models_);
  }
  const ChildOutcome checker = RunChild({.program = BRINDLECK_CHECK_EXE,
                                         .args = args,
                                         .working_folder = temp_.path().string(),
                                         .output_folder = program_,
                                         .alarm_seconds = 60});
  EXPECT_NE(checker.status, 2) << checker.err;
  EXPECT_EQ(checker.out, form.ReportRtf());
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SameAsCheckerTest,
    testing::Values(CheckerCase{"Files", "optFile", true, false, {}},
                    CheckerCase{"Folder", "optFolder", true, false, {"--folder"}},
                    CheckerCase{"TreeProblemsOnly", "optSubFolder", false, false, {"--problems-only", "--tree"}},
                    CheckerCase{"TreeWithMappedDefaults", "optSubFolder", true, true, {"--mapped-defaults", "--tree"}}),
    [](const testing::TestParamInfo<CheckerCase>& info) { return std::string(info.param.name); });

TEST_F(WindowTest, TheReportBoxShowsTheReportColours) {
  LoadedForm();
  OpenModels();
  Find<QRadioButton>("optFile")->click();
  Select(kModelFiles);
  ClickRunReport();

  auto* box = Find<ReportBox>("txtReport");
  const auto colour_of = [box](const char* text) {
    for (int line = 0; line < box->LineCount(); ++line) {
      const auto column = box->LineText(line).indexOf(QString::fromLatin1(text));
      if (column >= 0) return box->ColourAt(line, static_cast<int>(column));
    }
    return QColor();
  };
  // On a white background: the colours that read well already as they are,
  // the red and green darker in their own hue.
  const auto set_base = [box](const QColor& base) {
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, base);
    box->setPalette(palette);
  };
  set_base(Qt::white);
  EXPECT_EQ(colour_of("ABCDEFGH.DML").name().toStdString(), "#000000");
  EXPECT_EQ(colour_of("Missing").name().toStdString(), "#ee0000");
  EXPECT_EQ(colour_of("In 3dpatch.vol").name().toStdString(), "#0000ff");
  const QColor green = colour_of("In RB.vol");
  EXPECT_NEAR(green.hue(), QColor(43, 213, 68).hue(), 2);
  EXPECT_LT(green.value(), 213);
  // Every line reads at 4.5:1 at least on a light or a dark background.
  for (const QColor& base : {QColor(Qt::white), QColor(30, 30, 30)}) {
    set_base(base);
    const ReportColour background{static_cast<uint8_t>(base.red()), static_cast<uint8_t>(base.green()),
                                  static_cast<uint8_t>(base.blue())};
    for (const char* text : {"ABCDEFGH.DML", "Missing", "In RB.vol", "In 3dpatch.vol"}) {
      const QColor shown = colour_of(text);
      const ReportColour colour{static_cast<uint8_t>(shown.red()), static_cast<uint8_t>(shown.green()),
                                static_cast<uint8_t>(shown.blue())};
      EXPECT_GE(ContrastRatio(colour, background), kReadableContrast) << text << " on " << base.red();
    }
  }
  // The saved document keeps the report's own colour table.
  EXPECT_NE(Form().ReportRtf().find(R"(\red43\green213\blue68;)"), std::string::npos);
}

}  // namespace
