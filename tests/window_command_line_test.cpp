// The window's command line and drops: files checked as one run; help and
// version without a window.

#include "tests/window_test_fixture.h"

namespace {

// --- Command line and drop ------------------------------------------------------

// Form_Load starts the run; the window shows while it goes on.
TEST_F(WindowTest, CommandLineArgumentsMakeOneFileRunAsTheWindowOpens) {
  // Each case starts from a reset form_ and loads the form with its own arguments, so one case's
  // report cannot leak into the next.
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
  };
  for (const Case& c : {Case{"no arguments", {}}, Case{"two paths and an empty one", {plane_, "", lonely_}}}) {
    SCOPED_TRACE(c.name);
    form_.reset();
    frmDML& form = LoadedForm(c.arguments);
    // Loading alone leaves the form hidden, even while a run from the arguments takes place.
    EXPECT_FALSE(form.isVisible());
    // With no arguments there is no run, so the status label and the report both stay empty.
    if (c.arguments.empty()) {
      EXPECT_EQ(Find<QLabel>("lblStatus")->text(), "");
      EXPECT_EQ(form.ReportRtf(), "");
      continue;
    }
    std::string summary;
    // The window's report must equal what FakeRun gives for ProcessFiles on the same arguments,
    // the empty path included; FakeRun also fills summary, which the status label must show word
    // for word.
    EXPECT_EQ(form.ReportRtf(), FakeRun([&](CheckContext& context, ReportWriter& report) {
                ProcessFiles(c.arguments, context, report);
              }, &summary));
    // The empty path is a model that could not be read.
    EXPECT_EQ(Find<QLabel>("lblStatus")->text().toStdString(), summary);
    // Three models are counted (plane_, the empty path and lonely_), and the empty one is counted
    // as unreadable.
    EXPECT_EQ(summary, "3 models; bitmaps: 1 missing; 1 model could not be read");
    const auto lines = Lines(form.ReportText());
    const auto plane_line = std::find(lines.begin(), lines.end(), " ABCDEFGH.DML");
    const auto lonely_line = std::find(lines.begin(), lines.end(), " lonely.dml");
    // Models appear in argument order; since lonely_line is not end, plane_line < lonely_line also
    // proves that plane_'s line was found.
    EXPECT_TRUE(plane_line < lonely_line && lonely_line != lines.end());
  }
}

TEST_F(WindowTest, DroppedFilesMakeAFileRunAndOtherDataChangesNothing) {
  frmDML& form = LoadedForm();
  // Sends the enter event and then the drop, waits for any run, and gives whether the enter was
  // accepted.
  const auto drop = [&form](const QMimeData& data) {
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &enter);
    QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &event);
    WaitForRun(form);
    return enter.isAccepted();
  };

  QMimeData files;
  files.setUrls(
      {QUrl::fromLocalFile(QString::fromStdString(lonely_)), QUrl::fromLocalFile(QString::fromStdString(plane_))});
  // The report must match a run over the same paths in the order they were dropped: lonely_ first,
  // then plane_.
  EXPECT_TRUE(drop(files));
  const std::string dropped_report = form.ReportRtf();
  EXPECT_EQ(dropped_report, FakeRun([&](CheckContext& context, ReportWriter& report) {
              ProcessFiles({lonely_, plane_}, context, report);
            }));

  QMimeData text;
  text.setText(QString::fromStdString(plane_));
  // Plain text holding a path is refused at enter, and a non-local URL changes nothing; the report
  // stays as the file drop left it.
  EXPECT_FALSE(drop(text));
  QMimeData web_link;
  web_link.setUrls({QUrl("https://example.org/ABCDEFGH.DML")});
  drop(web_link);
  EXPECT_EQ(form.ReportRtf(), dropped_report);
}

TEST(WindowCommandLineTest, HelpAndVersionAreOptionsUntilADoubleDash) {
  using Request = WindowCommandLine::Request;
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    Request request;
    std::vector<std::string> paths;
  } cases[] = {
      {"nothing", {}, Request::kRun, {}},
      {"model files", {"a.DML", "", "b.DML"}, Request::kRun, {"a.DML", "", "b.DML"}},
      {"--help", {"a.DML", "--help"}, Request::kHelp, {}},
      {"-h", {"-h"}, Request::kHelp, {}},
      {"--version", {"--version"}, Request::kVersion, {}},
      {"-V", {"-V", "a.DML"}, Request::kVersion, {}},
      {"a model named --help after --", {"--", "--help", "-V"}, Request::kRun, {"--help", "-V"}},
  };
  // "-h", "--help", "-V" or "--version" anywhere before "--" sets the request and clears the
  // paths, even with a path before it; after "--" every argument is a path, and empty paths are
  // kept.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const WindowCommandLine parsed = ParseWindowArguments(c.arguments);
    EXPECT_EQ(parsed.request, c.request);
    EXPECT_EQ(parsed.paths, c.paths);
  }
}

// Help and version print and exit without a window, or a display.
TEST(WindowCommandLineTest, TheProgramPrintsHelpAndVersionWithoutAWindow) {
  TempFolder output;
  // The same temporary folder is both working and output folder; the display variables are set
  // empty so no display is reachable, and the alarm ends a child that hangs.
  const ChildOutcome help = RunChild({.program = BRINDLECK_WINDOW_EXE,
                                      .args = {"--help"},
                                      .working_folder = output.path().string(),
                                      .output_folder = output.path().string(),
                                      .environment = {"QT_QPA_PLATFORM=", "DISPLAY=", "WAYLAND_DISPLAY="},
                                      .alarm_seconds = 30});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, WindowHelpText());
  const ChildOutcome version = RunChild({.program = BRINDLECK_WINDOW_EXE,
                                         .args = {"-V"},
                                         .working_folder = output.path().string(),
                                         .output_folder = output.path().string(),
                                         .environment = {"QT_QPA_PLATFORM=", "DISPLAY="},
                                         .alarm_seconds = 30});
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.out.starts_with("brindleck v")) << version.out;
}

}  // namespace
