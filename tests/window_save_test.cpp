// Save Report: the document or the text, the names, the dialogs and the
// failures.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/window_test_fixture.h"

namespace {

// --- Save Report -----------------------------------------------------------------

TEST_F(WindowTest, SaveWritesTheDocumentWhateverTheNameAndReplacesAnOlderFile) {
  frmDML& form = LoadedForm({plane_});
  const std::string target = temp_.Write("saved/report.txt", "an older file");
  dialog_.answer = QString::fromStdString(target);
  Find<QPushButton>("cmdSave")->click();
  WaitForSave(Form());

  EXPECT_EQ(dialog_.offered_filters, QStringList({"All Files (*.*)", "RTF Document (*.rtf)", "Text Document (*.txt)"}));
  EXPECT_EQ(dialog_.preselected, "RTF Document (*.rtf)");
  ASSERT_FALSE(form.ReportRtf().empty());
  EXPECT_EQ(ReadWhole(target), form.ReportRtf());
  EXPECT_EQ(messages_.texts, std::vector<std::string>{"Saved as " + target});
  EXPECT_EQ(messages_.icons, std::vector<MessageIcon>{MessageIcon::kNone});
}

// With no report Save Report is disabled; its shortcut only says so.
TEST_F(WindowTest, SaveWithAnEmptyReportBoxOnlySaysSo) {
  frmDML& form = LoadedForm();
  dialog_.answer = QString::fromStdString(temp_.prefix() + "report.rtf");
  EXPECT_FALSE(Find<QPushButton>("cmdSave")->isEnabled());
  form.cmdSave_Click();  // as Ctrl+S does
  EXPECT_EQ(dialog_.times_asked, 0);
  EXPECT_EQ(messages_.texts, std::vector<std::string>{"No Report to Save"});
  EXPECT_EQ(messages_.icons, std::vector<MessageIcon>{MessageIcon::kExclamation});
  EXPECT_FALSE(std::filesystem::exists(temp_.prefix() + "report.rtf"));
}

// A save that writes nothing says why (none when the dialog was cancelled),
// and leaves any file there as it was.
TEST_F(WindowTest, SaveSaysWhyNothingWasWritten) {
  struct Case {
    const char* name;
    std::optional<std::string> answer;
    std::vector<std::string> said;
  };
  LoadedForm({plane_});
  const std::string plane_bytes = ReadWhole(plane_);
  const std::string missing = temp_.prefix() + "gone/report.rtf";
  const std::vector<Case> cases = {
      {"cancelled", std::nullopt, {}},
      {"folder missing", missing, {missing + ": No such file or directory; not saved"}},
      {"a model the run read", plane_, {plane_ + ": is an input of a run of this window; not overwritten"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages_.texts.clear();
    messages_.icons.clear();
    dialog_.answer = c.answer ? std::optional<QString>(QString::fromStdString(*c.answer)) : std::nullopt;
    Find<QPushButton>("cmdSave")->click();
    WaitForSave(Form());
    EXPECT_EQ(messages_.texts, c.said);
    if (!c.said.empty()) {
      EXPECT_EQ(messages_.icons, std::vector<MessageIcon>{MessageIcon::kCritical});
    }
  }
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_EQ(ReadWhole(plane_), plane_bytes);
}

// The text filter, or a ".txt" name under "All Files", saves the text the
// checker prints (tabs, no colour); any other choice the RTF.
TEST_F(WindowTest, SaveWritesPlainTextWhenTextIsChosen) {
  struct Case {
    const char* name;
    const char* file;
    const char* filter;
    bool text;
  };
  frmDML& form = LoadedForm({plane_});
  const std::string text = ReadRtf(form.ReportRtf()).PlainText();
  ASSERT_NE(text.find('\t'), std::string::npos);
  for (const Case& c : {Case{"the text filter", "a", "Text Document (*.txt)", true},
                        Case{"a .txt name under All Files", "b.TXT", "All Files (*.*)", true},
                        Case{"another name under All Files", "c.doc", "All Files (*.*)", false},
                        Case{"a .txt name under the RTF filter", "d.txt", "RTF Document (*.rtf)", false}}) {
    SCOPED_TRACE(c.name);
    dialog_.answer = QString::fromStdString(temp_.prefix() + c.file);
    dialog_.answer_filter = QString::fromLatin1(c.filter);
    Find<QPushButton>("cmdSave")->click();
    WaitForSave(Form());
    const std::string saved_as = temp_.prefix() + c.file + (std::string(c.file) == "a" ? ".txt" : "");
    EXPECT_EQ(ReadWhole(saved_as), c.text ? text : form.ReportRtf());
  }
}

// A pipe no one reads yet: a save into it waits at its opening until the
// reader comes, which it does at the latest when the reader goes, so that
// no save is left waiting.
class HeldPipe {
 public:
  HeldPipe(std::string path, frmDML& form) : path_(std::move(path)), form_(form) {
    made_ = ::mkfifo(path_.c_str(), 0600) == 0;
  }
  ~HeldPipe() { Read(); }
  HeldPipe(const HeldPipe&) = delete;
  HeldPipe& operator=(const HeldPipe&) = delete;

  bool made() const { return made_; }
  // Lets the save go on, waits for its end, and gives what it wrote (a
  // report far smaller than a pipe holds).
  std::string Read() {
    if (!made_ || read_) return {};
    read_ = true;
    const int reader = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    WaitForSave(form_);
    std::string received;
    char buffer[4096];
    for (ssize_t count; reader >= 0 && (count = ::read(reader, buffer, sizeof buffer)) > 0;) {
      received.append(buffer, static_cast<size_t>(count));
    }
    if (reader >= 0) ::close(reader);
    return received;
  }

 private:
  std::string path_;
  frmDML& form_;
  bool made_ = false;
  bool read_ = false;
};

// While its report is written the window holds its inputs as during a run
// and says so on the status line; the report stays as it is, and a close
// waits for the end of the save. Then the status line gives the run's
// counts again.
TEST_F(WindowTest, ASaveUnderWayHoldsTheWindowUntilItEnds) {
  frmDML& form = LoadedForm({plane_});
  form.show();
  const std::string report = form.ReportRtf();
  const QString counts = Find<QLabel>("lblStatus")->text();
  const std::string pipe = temp_.prefix() + "pipe";
  HeldPipe held(pipe, form);
  ASSERT_TRUE(held.made()) << std::strerror(errno);
  dialog_.answer = QString::fromStdString(pipe);
  dialog_.answer_filter = "All Files (*.*)";
  Find<QPushButton>("cmdSave")->click();
  ASSERT_TRUE(form.Saving());
  EXPECT_EQ(Find<QLabel>("lblStatus")->text(), QStringLiteral("Saving report\u2026"));
  for (const char* name : {"drvDML", "optFolder", "optFile", "optSubFolder", "cmdRunReport", "cmdSave", "filDML",
                           "dirDML", "optAllBmps", "optMappedDefaults"}) {
    EXPECT_FALSE(Find<QWidget>(name)->isEnabled()) << name;
  }
  // Nothing starts a run or a second save, and the window stays open.
  form.cmdRunReport_Click();
  form.ProcessFiles({plane_});
  QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier);
  EXPECT_FALSE(form.Running());
  EXPECT_EQ(dialog_.times_asked, 1);
  EXPECT_FALSE(form.close());
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.ReportRtf(), report);

  EXPECT_EQ(held.Read(), report);
  EXPECT_EQ(messages_.texts, std::vector<std::string>{"Saved as " + pipe});
  EXPECT_EQ(Find<QLabel>("lblStatus")->text(), counts);
  EXPECT_TRUE(Find<QPushButton>("cmdRunReport")->isEnabled());
  EXPECT_FALSE(form.isVisible());  // closed once the save had ended
}

TEST(SaveDialogTest, AsksBeforeReplacingAndAddsTheChosenFiltersExtension) {
  TempFolder folder;
  QFileDialog dialog;
  const QStringList filters = {"All Files (*.*)", "RTF Document (*.rtf)", "Text Document (*.txt)"};
  PrepareSaveDialog(dialog, SaveRequest{filters, filters[1], QString::fromStdString(folder.path().string())});
  EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
  EXPECT_FALSE(dialog.testOption(QFileDialog::DontConfirmOverwrite));
  EXPECT_EQ(dialog.directory().absolutePath().toStdString(), folder.path().string());
  EXPECT_EQ(dialog.selectedNameFilter(), filters[1]);
  EXPECT_EQ(dialog.defaultSuffix(), "rtf");
  emit dialog.filterSelected(filters[2]);
  EXPECT_EQ(dialog.defaultSuffix(), "txt");
  emit dialog.filterSelected(filters[0]);
  EXPECT_EQ(dialog.defaultSuffix(), "");
}

TEST_F(WindowTest, SaveAddsTheExtensionShowsTheCleanPathAndOpensWhereTheLastSaveWent) {
  frmDML& form = LoadedForm({plane_});
  const std::string shots = temp_.MakeFolder("shots");
  dialog_.answer = QString::fromStdString(shots + "/../myreport");
  Find<QPushButton>("cmdSave")->click();
  WaitForSave(Form());
  EXPECT_EQ(dialog_.folder, "");  // the platform's choice at first
  EXPECT_EQ(ReadWhole(temp_.prefix() + "myreport.rtf"), form.ReportRtf());
  EXPECT_FALSE(std::filesystem::exists(temp_.prefix() + "myreport"));
  EXPECT_EQ(messages_.texts, std::vector<std::string>{"Saved as " + temp_.prefix() + "myreport.rtf"});

  dialog_.answer = QString::fromStdString(shots + "/plain");
  dialog_.answer_filter = "Text Document (*.txt)";
  Find<QPushButton>("cmdSave")->click();
  WaitForSave(Form());
  EXPECT_EQ(dialog_.folder.toStdString(), temp_.prefix());
  EXPECT_EQ(ReadWhole(shots + "/plain.txt"), ReadRtf(form.ReportRtf()).PlainText());
  Find<QPushButton>("cmdSave")->click();
  WaitForSave(Form());
  EXPECT_EQ(dialog_.folder.toStdString(), shots + "/");
}

TEST_F(WindowTest, AFileTheExtensionLeadsToIsReplacedOnlyWhenTheUserAgrees) {
  frmDML& form = LoadedForm({plane_});
  const std::string existing = temp_.Write("saved/report.rtf", "an older report");
  dialog_.answer = QString::fromStdString(temp_.prefix() + "saved/report");
  for (const bool agree : {false, true}) {
    SCOPED_TRACE(agree ? "agreed" : "refused");
    messages_.texts.clear();
    messages_.questions.clear();
    messages_.answer_yes = agree;
    Find<QPushButton>("cmdSave")->click();
    WaitForSave(Form());
    EXPECT_EQ(messages_.questions,
              std::vector<std::string>{existing + " already exists.\nDo you want to replace it?"});
    EXPECT_EQ(ReadWhole(existing), agree ? form.ReportRtf() : "an older report");
    EXPECT_EQ(messages_.texts, agree ? std::vector<std::string>{"Saved as " + existing} : std::vector<std::string>{});
  }
  // A name the dialog itself gave: it has asked already.
  messages_.questions.clear();
  dialog_.answer = QString::fromStdString(existing);
  Find<QPushButton>("cmdSave")->click();
  WaitForSave(Form());
  EXPECT_EQ(messages_.questions, std::vector<std::string>{});
}

}  // namespace
