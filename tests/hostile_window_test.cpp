// The window when the disk refuses: Save Report under faults says why in a
// message box, keeps the older file and leaves nothing half-written, and the window goes
// on working; special files given to it are checked without blocking. A run
// short of memory or descriptors, or given too many names, shows no report
// and says why.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QLabel>
#include <QPushButton>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>

#include "main_window/frm_dml.h"
#include "report/report_sink.h"
#include "tests/rtf_reader/rtf_reader.h"
#include "tests/test_support.h"
#include "tests/window_test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

class WindowUnderFaultsTest : public ::testing::Test {
 protected:
  WindowUnderFaultsTest() {
    program_ = temp_.MakeFolder("program");
    temp_.Write("program/rbvol.txt", ",,");
    temp_.Write("program/3dpatchvol.txt", ",,");
    // A report far larger than the small disks below can hold.
    std::string model;
    for (int i = 0; i < 4000; ++i) model += "\0missing-bitmap-"s + std::to_string(i) + ".bmp";
    model_ = temp_.Write("models/BIG.DML", model);
    form_ = std::make_unique<frmDML>(dialog_, messages_);
  }

  void Save(const std::string& target) {
    dialog_.answer = QString::fromStdString(target);
    form_->findChild<QPushButton*>(QStringLiteral("cmdSave"))->click();
    WaitForSave(*form_);
  }

  // Save Report into `target` fails: one message naming the target and why
  // nothing was written, the older file and the folder's entries as they
  // were.
  void ExpectFailureSaysWhy(const std::string& target) {
    const fs::path folder = fs::path(target).parent_path();
    const std::vector<std::string> before = NamesIn(folder);
    const bool had_file = fs::is_regular_file(target);
    const std::string older = had_file ? ReadWhole(target) : std::string();
    messages_.texts.clear();
    messages_.icons.clear();
    Save(target);
    ASSERT_EQ(messages_.texts.size(), 1u);
    EXPECT_TRUE(messages_.texts[0].starts_with(target + ": ")) << messages_.texts[0];
    EXPECT_TRUE(messages_.texts[0].ends_with("; not saved") || messages_.texts[0].ends_with("; not overwritten"))
        << messages_.texts[0];
    EXPECT_EQ(messages_.icons, std::vector<MessageIcon>{MessageIcon::kCritical});
    messages_.texts.clear();
    messages_.icons.clear();
    EXPECT_EQ(NamesIn(folder), before);
    if (had_file) {
      EXPECT_EQ(ReadWhole(target), older);
    }
  }

  // The window still saves, and its report is the one it had.
  void ExpectStillUsable(const std::string& report) {
    EXPECT_EQ(form_->ReportRtf(), report);
    const std::string target = temp_.prefix() + "good/report.rtf";
    fs::create_directories(temp_.path() / "good");
    Save(target);
    EXPECT_EQ(messages_.texts, std::vector<std::string>{"Saved as " + target});
    EXPECT_EQ(ReadWhole(target), report);
  }

  TempFolder temp_;
  std::string program_;
  std::string model_;
  FakeMessageBoxes messages_;
  FakeSaveDialog dialog_;
  std::unique_ptr<frmDML> form_;
};

TEST_F(WindowUnderFaultsTest, SaveIntoAFolder) {
  ASSERT_TRUE(form_->Form_Load(program_, {model_}));
  WaitForRun(*form_);
  const std::string report = form_->ReportRtf();
  temp_.Write("saved/report.rtf/inside.txt", "inside");
  ExpectFailureSaysWhy(temp_.prefix() + "saved/report.rtf");
  EXPECT_EQ(ReadWhole(temp_.path() / "saved/report.rtf/inside.txt"), "inside");
  ExpectStillUsable(report);
}

TEST_F(WindowUnderFaultsTest, SaveBeyondTheFileSizeLimit) {
  ASSERT_TRUE(form_->Form_Load(program_, {model_}));
  WaitForRun(*form_);
  const std::string report = form_->ReportRtf();
  ASSERT_GT(report.size(), 4096u);
  temp_.Write("saved/report.rtf", "an older report");
  {
    const ScopedFileSizeLimit limit(4096);
    ExpectFailureSaysWhy(temp_.prefix() + "saved/report.rtf");
  }
  ExpectStillUsable(report);
}

TEST_F(WindowUnderFaultsTest, SaveOntoAFullDisk) {
  const std::string disk = temp_.MakeFolder("disk");
  const TmpfsMount mount(disk, "size=64k");
  if (!mount.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  ASSERT_TRUE(form_->Form_Load(program_, {model_}));
  WaitForRun(*form_);
  const std::string report = form_->ReportRtf();
  ASSERT_GT(report.size(), 64u * 1024);
  temp_.Write("disk/report.rtf", "an older report");
  temp_.Write("disk/filler", std::string(40'000, 'f'));
  ExpectFailureSaysWhy(disk + "/report.rtf");
  ExpectFailureSaysWhy(disk + "/new.rtf");
  ExpectStillUsable(report);
}

TEST_F(WindowUnderFaultsTest, SaveOntoAReadOnlyDisk) {
  const std::string disk = temp_.MakeFolder("disk");
  const TmpfsMount mount(disk, "size=64k");
  if (!mount.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  temp_.Write("disk/report.rtf", "an older report");
  ASSERT_TRUE(mount.MakeReadOnly()) << std::strerror(errno);
  ASSERT_TRUE(form_->Form_Load(program_, {model_}));
  WaitForRun(*form_);
  const std::string report = form_->ReportRtf();
  ExpectFailureSaysWhy(disk + "/report.rtf");
  ExpectFailureSaysWhy(disk + "/new.rtf");
  ExpectStillUsable(report);
}

// The model a run read, by its own name or another, and the list files are
// never saved over.
TEST_F(WindowUnderFaultsTest, SaveOverAnInputOfTheRunIsRefused) {
  ASSERT_TRUE(form_->Form_Load(program_, {model_}));
  WaitForRun(*form_);
  const std::string report = form_->ReportRtf();
  fs::create_hard_link(model_, temp_.prefix() + "models/other-name.rtf");
  fs::create_symlink(model_, temp_.prefix() + "link.rtf");
  for (const std::string& target : {model_, temp_.prefix() + "models/other-name.rtf", temp_.prefix() + "link.rtf",
                                    program_ + "/rbvol.txt"}) {
    SCOPED_TRACE(target);
    ExpectFailureSaysWhy(target);
  }
  EXPECT_TRUE(fs::is_symlink(temp_.prefix() + "link.rtf"));
  ExpectStillUsable(report);
}

TEST_F(WindowUnderFaultsTest, SpecialFilesOnTheCommandLineDoNotBlock) {
  const std::string fifo = temp_.prefix() + "PIPE.DML";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  ASSERT_TRUE(form_->Form_Load(program_, {"/dev/zero", "/dev/urandom", fifo, temp_.prefix() + "models"}));
  WaitForRun(*form_);
  EXPECT_EQ(ReadRtf(form_->ReportRtf()).PlainText(),
            "Selected Files:\n zero\n\n urandom\n\n PIPE.DML\n\n models\n\n");
  ExpectStillUsable(form_->ReportRtf());
}

// --- A run whose report cannot be trusted --------------------------------------

// No descriptor can be opened in this scope: every open fails with EMFILE.
class NoDescriptorsLeft {
 public:
  NoDescriptorsLeft() {
    ::getrlimit(RLIMIT_NOFILE, &old_);
    rlimit none = old_;
    none.rlim_cur = 0;
    ::setrlimit(RLIMIT_NOFILE, &none);
  }
  ~NoDescriptorsLeft() { ::setrlimit(RLIMIT_NOFILE, &old_); }
  NoDescriptorsLeft(const NoDescriptorsLeft&) = delete;
  NoDescriptorsLeft& operator=(const NoDescriptorsLeft&) = delete;

 private:
  rlimit old_{};
};

// A sink that runs out of memory at the first section.
class ExhaustedSink final : public ReportSink {
 public:
  void InitialiseReport() override {}
  void GenerateReport(const ReportSection& /*section*/) override { throw std::bad_alloc(); }
  void FinaliseReport(const ReportLine* /*closing_line*/) override {}
};

#ifdef BRINDLECK_SANITIZED
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

struct UntrustedRunCase {
  const char* name;
  // Readies the window for the run, and makes the run over `model`.
  std::function<void(frmDML& form, const std::string& model)> run;
  // The message, after the model's path when it names it.
  std::string message;
  bool names_model;
  bool cause_ends;  // the next run is spared it
  bool takes_every_descriptor = false;
};

std::ostream& operator<<(std::ostream& os, const UntrustedRunCase& c) { return os << c.name; }

class UntrustedRun : public WindowUnderFaultsTest, public ::testing::WithParamInterface<UntrustedRunCase> {};

// The run goes on to its end, or stops, but no report shows: the message box
// and the status line say why in the checker's words, the report box is
// empty and Save Report has nothing to save. The next run is whole.
TEST_P(UntrustedRun, ShowsNoReportAndSaysWhy) {
  if (kSanitized && GetParam().takes_every_descriptor) {
    GTEST_SKIP() << "the sanitizers' runtime fails without a descriptor to spare";
  }
  ASSERT_TRUE(form_->Form_Load(program_, {}));
  GetParam().run(*form_, model_);
  const std::string message = (GetParam().names_model ? model_ : std::string()) + GetParam().message;
  EXPECT_EQ(messages_.texts, std::vector<std::string>{message});
  EXPECT_EQ(messages_.icons, std::vector<MessageIcon>{MessageIcon::kCritical});
  EXPECT_EQ(form_->findChild<QLabel*>(QStringLiteral("lblStatus"))->text().toStdString(), message);
  EXPECT_EQ(form_->ReportText(), "");
  EXPECT_EQ(form_->ReportRtf(), "");
  EXPECT_EQ(form_->line_details().LineCount(), 0u);
  messages_.texts.clear();
  // Nothing to save: Save Report is disabled, and its shortcut says so.
  EXPECT_FALSE(form_->findChild<QPushButton*>(QStringLiteral("cmdSave"))->isEnabled());
  dialog_.answer = QString::fromStdString(temp_.prefix() + "report.rtf");
  form_->cmdSave_Click();  // as Ctrl+S does
  EXPECT_EQ(messages_.texts, std::vector<std::string>{"No Report to Save"});
  EXPECT_FALSE(fs::exists(temp_.prefix() + "report.rtf"));
  if (!GetParam().cause_ends) return;
  form_->SetModelNamesLimit(uint64_t{1} << 30);
  messages_.texts.clear();
  form_->ProcessFiles({model_});
  WaitForRun(*form_);
  EXPECT_EQ(messages_.texts, std::vector<std::string>{});
  EXPECT_TRUE(form_->ReportText().starts_with("Selected Files:\n BIG.DML\n")) << form_->ReportText();
}

INSTANTIATE_TEST_SUITE_P(
    Window, UntrustedRun,
    ::testing::Values(
        UntrustedRunCase{"OutOfMemory",
                         [](frmDML& form, const std::string& model) {
                           static ExhaustedSink exhausted;  // the window keeps it
                           form.AddReportSink(exhausted);
                           form.ProcessFiles({model});
                           WaitForRun(form);
                         },
                         "out of memory; no report written", false, false, false},
        UntrustedRunCase{"NamesPastTheLimit",
                         [](frmDML& form, const std::string& model) {
                           form.SetModelNamesLimit(1000);
                           form.ProcessFiles({model});
                           WaitForRun(form);
                         },
                         ": its bitmap names pass 1 GiB; no report written", true, true, false},
        UntrustedRunCase{"ShortOfDescriptors",
                         [](frmDML& form, const std::string& model) {
                           const NoDescriptorsLeft none;
                           form.ProcessFiles({model});
                           WaitForRun(form);
                         },
                         ": Too many open files (the check could not read every file; no report written)", true, true,
                         true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
