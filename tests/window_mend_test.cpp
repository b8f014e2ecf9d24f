// The window's mend: the Mend button's plan in its dialog, Apply with its
// progress and Cancel, Undo, and the one action of a bitmap's details
// dialog; every file checked byte for byte.

#include <gtest/gtest.h>

#include <QAction>
#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "main_window/details_dialog.h"
#include "main_window/frm_dml.h"
#include "main_window/mend_dialog.h"
#include "main_window/report_box.h"
#include "main_window/window_mend.h"
#include "tests/test_support.h"
#include "tests/window_test_support.h"

namespace {

using namespace std::string_literals;

// Holds the applying thread before one step until the test lets it go.
class StepGate {
 public:
  // step is the index, from 0, at which Arrive blocks; the cancel test's expectations show that 1
  // is the second of two steps.
  explicit StepGate(size_t step) : step_(step) {}
  // Arrive runs on the applying thread, and any other step returns at once without locking. At the
  // gated step it marks itself reached and then sleeps until Release. If Release came first, the
  // predicate is already true and it does not block.
  void Arrive(size_t step) {
    if (step != step_) return;
    std::unique_lock lock(mutex_);
    reached_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_; });
  }
  // Polled from the test thread under the same mutex, so the flag is read without a data race.
  bool Reached() {
    std::lock_guard lock(mutex_);
    return reached_;
  }
  // Must be called once the test has done what it needs while the thread is held; until then
  // Arrive keeps waiting and the apply cannot finish.
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  size_t step_;
  std::mutex mutex_;
  std::condition_variable changed_;
  // Both flags only ever go from false to true, so one gate serves a single held step.
  bool reached_ = false;
  bool released_ = false;
};

// A file's bytes as Qt wrote an image in `format`.
std::string ImageBytes(int width, int height, const char* format) {
  // The pixels change with x and y so the image is not flat. For 20 by 10, red runs 0..228, green
  // 0..225, and blue from 200 down to 105, all inside 0..255.
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(x * 12, y * 25, 200 - x * 5));
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value; a
  // failed save is reported and whatever was written is returned.
  EXPECT_TRUE(image.save(&buffer, format));
  return bytes.toStdString();
}

// Whether `bytes` are an uncompressed 8-bit BMP.
bool EightBitBmp(const std::string& bytes) {
  // Reads the standard BMP header. 54 bytes is the 14-byte file header plus the 40-byte info
  // header. Offset 28 holds bits per pixel and offset 30 the compression, 0 for none. Only the low
  // byte of each little-endian field is checked.
  return bytes.size() > 54 && bytes.starts_with("BM") && static_cast<uint8_t>(bytes[28]) == 8 && bytes[30] == 0;
}

// A model naming a 24-bit BMP beside it (invalid) and a missing bitmap
// whose PNG lies beside it, loaded in the window and checked.
class WindowMendTest : public ::testing::Test {
 protected:
  // stem.bmp itself is never written, so stem_ names a missing file whose PNG is beside it.
  WindowMendTest() {
    program_ = temp_.MakeFolder("program");
    temp_.Write("program/rbvol.txt", ",,");
    temp_.Write("program/3dpatchvol.txt", ",,");
    deep_ = temp_.Write("models/deep.bmp", ImageBytes(20, 10, "BMP"));
    stem_png_ = temp_.Write("models/stem.png", ImageBytes(12, 6, "PNG"));
    stem_ = temp_.prefix() + "models/stem.bmp";
    // The s suffix keeps the embedded NUL characters; a plain literal would end the string at its
    // first one.
    model_ = temp_.Write("models/SHIP.DML", "\0deep.bmp\0stem.bmp\0"s);
    form_ = std::make_unique<frmDML>(save_dialog_, messages_);
    // Form_Load starts a run of the model, and the test waits for it so the plan has a report to
    // work from.
    EXPECT_TRUE(form_->Form_Load(program_, {model_}));
    WaitForRun(*form_);
    mend_ = form_->mend();
    // before_ is the models folder after loading, against which later writes and undos are
    // compared byte for byte.
    before_ = Files();
  }

  // Blocks on the event loop while a mend is busy, then waits for the report run that follows, so
  // checks after it see the new report.
  void WaitForMend() {
    while (mend_->Busy()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    WaitForRun(*form_);
  }

  // Mend… with its plan made: the dialog, its thumbnails made.
  MendDialog* OpenMend() {
    // Triggering the action makes the plan off the window's thread; the dialog is read only after
    // that finishes.
    mend_->mend_action()->trigger();
    WaitForMend();
    MendDialog* dialog = mend_->dialog();
    EXPECT_NE(dialog, nullptr);
    if (dialog == nullptr) return nullptr;
    while (!dialog->PreviewsDone()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return dialog;
  }

  // ASSERT in a void helper returns from the helper only, so the test goes on after a missing
  // button, with the failure recorded.
  void Click(QDialog* dialog, const char* button) {
    auto* found = dialog->findChild<QPushButton*>(QString::fromLatin1(button));
    ASSERT_NE(found, nullptr) << button;
    found->click();
  }

  // Every file of the models folder, the backup folder left out, and its bytes.
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> files;
    // directory_iterator does not recurse, so the backup folder inside models is left out; files
    // are keyed by file name only.
    for (const auto& entry : std::filesystem::directory_iterator(temp_.path() / "models")) {
      if (entry.is_regular_file()) files[entry.path().filename().string()] = ReadWhole(entry.path());
    }
    return files;
  }

  std::string Report() const { return form_->ReportText(); }
  // The status the report shows for bitmap `name`: "" for one found valid,
  // "?" when no line shows it.
  std::string StatusOf(const std::string& name) const {
    // The first line that contains name wins, and the status is everything after the first tab
    // following the name. For a line "stem.bmp", tab, "Missing", it returns "Missing".
    for (const std::string& line : SplitLines(Report())) {
      const size_t at = line.find(name);
      if (at == std::string::npos) continue;
      const size_t tab = line.find('\t', at);
      return tab == std::string::npos ? std::string() : line.substr(tab + 1);
    }
    return "?";
  }
  // Splits at each newline and drops it. "a\nb\n" gives two lines and no empty third one. "a\n\nb"
  // keeps the empty middle line, and empty text gives no lines.
  static std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
      const size_t end = text.find('\n', start);
      lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    return lines;
  }

  TempFolder temp_;
  std::string program_;
  std::string deep_;
  std::string stem_png_;
  std::string stem_;
  std::string model_;
  // The fakes record each message text and icon in order, and the tests read the newest from the
  // back.
  FakeMessageBoxes messages_;
  FakeSaveDialog save_dialog_;
  // Declared after the fakes it is given, so it is destroyed before them.
  std::unique_ptr<frmDML> form_;
  // Taken from the form once it has loaded; it stays null until then.
  WindowMend* mend_ = nullptr;
  std::map<std::string, std::string> before_;
};

// --- The plan in its dialog -------------------------------------------------------

TEST_F(WindowMendTest, ListsEveryActionTickedWithThumbnailsScaledUp) {
  // The status label is saved so the test can check that opening the plan leaves the run's counts
  // in place.
  ASSERT_NE(mend_, nullptr);
  const QString status = form_->findChild<QLabel*>(QStringLiteral("lblStatus"))->text();
  EXPECT_TRUE(mend_->mend_action()->isEnabled());
  EXPECT_FALSE(mend_->undo_action()->isEnabled());  // nothing applied yet
  MendDialog* dialog = OpenMend();
  ASSERT_NE(dialog, nullptr);
  ASSERT_EQ(dialog->RowCount(), 2);
  EXPECT_EQ(dialog->EmptyText(), QString());
  // deep.bmp is converted in place, so its from and to are the same path; the missing stem.bmp is
  // made from the PNG beside it.
  const std::vector<std::pair<std::string, std::string>> expected = {{deep_, deep_}, {stem_png_, stem_}};
  for (int row = 0; row < 2; ++row) {
    SCOPED_TRACE(row);
    EXPECT_TRUE(dialog->Ticked(row));
    EXPECT_EQ(dialog->Text(row, MendDialog::kFrom).toStdString(), expected[row].first);
    EXPECT_EQ(dialog->Text(row, MendDialog::kTo).toStdString(), expected[row].second);
    EXPECT_FALSE(dialog->Text(row, MendDialog::kWhy).isEmpty());
    // 20 x 10 and 12 x 6 pixels, each a whole number of times larger, to at
    // least 64 pixels across.
    for (const QImage& image : {dialog->Before(row), dialog->After(row)}) {
      ASSERT_FALSE(image.isNull());
      EXPECT_GE(image.width(), 64);
      // 20 wide scales to 80 and 12 wide to 72, the smallest multiples of at least 64. Both
      // sources are twice as wide as high, so the thumbnails are too.
      EXPECT_EQ(image.width() % (row == 0 ? 20 : 12), 0);
      EXPECT_EQ(image.width(), 2 * image.height());
    }
  }
  EXPECT_EQ(form_->findChild<QLabel*>(QStringLiteral("lblStatus"))->text(), status);  // the run's counts again
  dialog->reject();
  // Compared byte for byte with before_, so any file left in models by the plan or its previews
  // fails here.
  EXPECT_EQ(Files(), before_);  // nothing written by the plan or its previews
}

TEST_F(WindowMendTest, SaysSoWhenNothingCanBeMended) {
  // Rewrites the model to name only a bitmap found nowhere and runs it again, so the plan has
  // nothing to offer.
  temp_.Write("models/SHIP.DML", "\0nowhere.bmp\0"s);
  form_->ProcessFiles({model_});
  WaitForRun(*form_);
  MendDialog* dialog = OpenMend();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->RowCount(), 0);
  EXPECT_TRUE(dialog->EmptyText().startsWith(QStringLiteral("Nothing in this report can be mended")));
  // With no rows, Apply is hidden rather than only disabled.
  EXPECT_FALSE(dialog->findChild<QPushButton*>(QStringLiteral("apply"))->isVisible());
}

TEST_F(WindowMendTest, AnUnsureRowIsAppliedOnlyWithTheFileTheUserPicks) {
  // twin.bmp is missing beside the model but lies in two other folders, so the plan cannot choose
  // between them and leaves the row unticked.
  temp_.Write("models/SHIP.DML", "\0twin.bmp\0"s);
  temp_.Write("a/twin.bmp", MakeBmp(4, 4));
  const std::string picked = temp_.Write("b/twin.bmp", MakeBmp(6, 6));
  form_->ProcessFiles({model_});
  WaitForRun(*form_);
  MendDialog* dialog = OpenMend();
  ASSERT_NE(dialog, nullptr);
  ASSERT_EQ(dialog->RowCount(), 1);
  EXPECT_FALSE(dialog->Ticked(0));
  dialog->SetTicked(0, true);
  // Ticking is refused until a source is picked, and Apply stays disabled meanwhile.
  EXPECT_FALSE(dialog->Ticked(0));  // not until one is picked
  EXPECT_FALSE(dialog->findChild<QPushButton*>(QStringLiteral("apply"))->isEnabled());
  ASSERT_EQ(dialog->Suggestions(0).size(), 2);
  ASSERT_TRUE(dialog->Suggestions(0).contains(QString::fromStdString(picked)));

  // Pick accepts only one of the row's suggestions; any other existing file is refused and returns
  // false.
  EXPECT_FALSE(dialog->Pick(0, QString::fromStdString(temp_.prefix() + "models/stem.png")));  // no suggestion
  ASSERT_TRUE(dialog->Pick(0, QString::fromStdString(picked)));
  EXPECT_TRUE(dialog->Ticked(0));
  EXPECT_EQ(dialog->Text(0, MendDialog::kFrom).toStdString(), picked);
  Click(dialog, "apply");
  WaitForMend();
  // After Apply, the copy matches the picked 6 by 6 file, not the 4 by 4 one.
  EXPECT_EQ(Files().at("twin.bmp"), ReadWhole(picked));
  EXPECT_EQ(StatusOf("twin.bmp"), "") << Report();
}

TEST_F(WindowMendTest, ARowThatCannotBeMendedSaysWhyAndIsNeverTicked) {
  const std::string png = ImageBytes(12, 6, "PNG");
  // Half a PNG saved under a .bmp name, which the plan treats as a PNG it cannot convert.
  const std::string cut = temp_.Write("models/cut.bmp", png.substr(0, png.size() / 2));
  temp_.Write("models/SHIP.DML", "\0cut.bmp\0"s);
  form_->ProcessFiles({model_});
  WaitForRun(*form_);
  MendDialog* dialog = OpenMend();
  ASSERT_NE(dialog, nullptr);
  ASSERT_EQ(dialog->RowCount(), 1);
  EXPECT_EQ(dialog->Text(0, MendDialog::kWhat), QStringLiteral("cannot"));
  EXPECT_EQ(dialog->Text(0, MendDialog::kFrom).toStdString(), cut);
  const QString why = dialog->Text(0, MendDialog::kWhy);
  EXPECT_TRUE(why.endsWith(QStringLiteral("; a PNG that cannot be converted: the file ends early"))) << why.toStdString();
  EXPECT_FALSE(dialog->Ticked(0));
  dialog->SetTicked(0, true);
  EXPECT_FALSE(dialog->Ticked(0));
  EXPECT_TRUE(dialog->Suggestions(0).isEmpty());
  // Even the row's own file cannot be picked, so a cannot row never becomes appliable.
  EXPECT_FALSE(dialog->Pick(0, QString::fromStdString(cut)));
  EXPECT_FALSE(dialog->findChild<QPushButton*>(QStringLiteral("apply"))->isEnabled());
  dialog->reject();
}

// --- Apply and Undo ---------------------------------------------------------------

TEST_F(WindowMendTest, AppliesOnlyTheRowsTickedThenRunsTheReportAgain) {
  // Precondition: the BMP saved by Qt fails the check before any mend.
  ASSERT_EQ(StatusOf("deep.bmp"), "Invalid BMP Type") << Report();
  MendDialog* dialog = OpenMend();
  ASSERT_NE(dialog, nullptr);
  // Unticks row 1, the stem.bmp row, so only deep.bmp is written.
  dialog->SetTicked(1, false);
  Click(dialog, "apply");
  WaitForMend();

  const auto now = Files();
  EXPECT_TRUE(EightBitBmp(now.at("deep.bmp")));
  EXPECT_FALSE(now.contains("stem.bmp"));
  EXPECT_EQ(now.at("stem.png"), before_.at("stem.png"));
  ASSERT_FALSE(messages_.texts.empty());
  // The step count covers the ticked rows only, so 1 of 1 and not 1 of 2.
  EXPECT_TRUE(messages_.texts.back().starts_with("Mend applied: 1 of 1 step.\n")) << messages_.texts.back();
  // The message names the journal this apply wrote, and that file must exist.
  EXPECT_NE(messages_.texts.back().find("Journal: " + mend_->last_journal()), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_regular_file(mend_->last_journal()));
  // The report again: the mended bitmap passes, the other is still missing.
  EXPECT_EQ(StatusOf("deep.bmp"), "") << Report();
  EXPECT_EQ(StatusOf("stem.bmp"), "Missing") << Report();
  // Undo becomes available once an apply has left a journal.
  EXPECT_TRUE(mend_->undo_action()->isEnabled());
}

TEST_F(WindowMendTest, UndoPutsBackTheOriginalsByteForByte) {
  MendDialog* dialog = OpenMend();
  ASSERT_NE(dialog, nullptr);
  Click(dialog, "apply");
  WaitForMend();
  ASSERT_TRUE(EightBitBmp(Files().at("stem.bmp")));
  ASSERT_EQ(StatusOf("stem.bmp"), "") << Report();

  // Undo gives the converted deep.bmp back its original bytes and deletes the made stem.bmp, so
  // the folder equals before_ again.
  mend_->undo_action()->trigger();
  WaitForMend();
  EXPECT_EQ(Files(), before_);
  EXPECT_NE(messages_.texts.back().find("restored: " + deep_), std::string::npos) << messages_.texts.back();
  EXPECT_NE(messages_.texts.back().find("removed: " + stem_), std::string::npos);
  // A full undo uses up the journal, so Undo is disabled again.
  EXPECT_FALSE(mend_->undo_action()->isEnabled());
  EXPECT_EQ(StatusOf("stem.bmp"), "Missing") << Report();
}

// A run of models in two folders keeps its journal beside the first; Undo
// last mend puts back the files of both.
TEST_F(WindowMendTest, UndoLastMendPutsBackEveryFolderOfAFileRun) {
  // A second model in another folder with its own BMP saved by Qt, giving three rows: deep, stem
  // and hull.
  const std::string hull = temp_.Write("hangar/hull.bmp", ImageBytes(8, 8, "BMP"));
  const std::string boat = temp_.Write("hangar/BOAT.DML", "\0hull.bmp\0"s);
  form_->ProcessFiles({model_, boat});
  WaitForRun(*form_);
  MendDialog* dialog = OpenMend();
  ASSERT_NE(dialog, nullptr);
  ASSERT_EQ(dialog->RowCount(), 3);
  Click(dialog, "apply");
  WaitForMend();
  ASSERT_TRUE(EightBitBmp(ReadWhole(hull)));

  mend_->undo_action()->trigger();
  WaitForMend();
  EXPECT_EQ(Files(), before_);
  // ImageBytes gives the same bytes for the same image, so a fresh save is the original to compare
  // against.
  EXPECT_EQ(ReadWhole(hull), ImageBytes(8, 8, "BMP"));
  EXPECT_NE(messages_.texts.back().find("restored: " + hull), std::string::npos) << messages_.texts.back();
}

TEST_F(WindowMendTest, UndoNamesAndLeavesAFileChangedSinceTheMend) {
  MendDialog* dialog = OpenMend();
  ASSERT_NE(dialog, nullptr);
  Click(dialog, "apply");
  WaitForMend();
  const std::string edited = MakeBmp(3, 3);
  // Overwrites the mended deep.bmp after the apply, so Undo must see the change and leave the file
  // alone.
  temp_.Write("models/deep.bmp", edited);

  mend_->undo_action()->trigger();
  WaitForMend();
  const auto now = Files();
  // The edit survives, while stem.bmp, unchanged since the mend, is still removed.
  EXPECT_EQ(now.at("deep.bmp"), edited);
  EXPECT_FALSE(now.contains("stem.bmp"));
  EXPECT_NE(messages_.texts.back().find("left as it is: " + deep_ + " ("), std::string::npos)
      << messages_.texts.back();
  // A partial undo reports with the exclamation icon.
  EXPECT_EQ(messages_.icons.back(), MessageIcon::kExclamation);
  EXPECT_TRUE(mend_->undo_action()->isEnabled());  // what was left can still be put back once restored
}

TEST_F(WindowMendTest, CancelStopsBetweenStepsAndAnyJournalCanBeUndone) {
  StepGate gate(1);
  // The hook runs on the applying thread before each step, and the gate holds it before step 1,
  // the second.
  mend_->SetApplyStep([&gate](size_t step) { gate.Arrive(step); });
  MendDialog* dialog = OpenMend();
  ASSERT_NE(dialog, nullptr);
  Click(dialog, "apply");
  while (!gate.Reached()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_TRUE(dialog->Applying());
  // Cancel is clicked while the thread is held, so the request is in place before step 1 runs;
  // Release then lets the thread see it.
  Click(dialog, "cancel");
  gate.Release();
  WaitForMend();

  // The first step done, the second not tried: each file as it was or as
  // planned.
  const auto now = Files();
  EXPECT_TRUE(EightBitBmp(now.at("deep.bmp")));
  EXPECT_FALSE(now.contains("stem.bmp"));
  // 1 of 2: the first step counts as done and the second is reported skipped.
  EXPECT_TRUE(messages_.texts.back().starts_with("Mend called off: 1 of 2 steps.\n")) << messages_.texts.back();
  EXPECT_NE(messages_.texts.back().find("skipped: " + stem_ + " (not tried: called off)"), std::string::npos);

  // Put back from its journal, chosen as a file.
  const std::string journal = mend_->last_journal();
  // The chooser replaces the file dialog. It checks that the folder offered holds the journal,
  // then returns the journal's path.
  mend_->SetJournalChooser([&journal](QWidget*, const QString& folder) {
    EXPECT_TRUE(QString::fromStdString(journal).startsWith(folder + QLatin1Char('/')));
    return QString::fromStdString(journal);
  });
  // Opening a journal undoes it, even one left by a cancelled apply.
  mend_->open_journal_action()->trigger();
  WaitForMend();
  EXPECT_EQ(Files(), before_);
}

TEST_F(WindowMendTest, APaletteFileThatCannotBeReadChangesNothing) {
  MendDialog* dialog = OpenMend();
  ASSERT_NE(dialog, nullptr);
  const std::string palette = temp_.Write("colours.pal", "not a palette");
  // A palette that cannot be read stops the whole apply before any bitmap is written.
  dialog->SetPaletteFile(QString::fromStdString(palette));
  Click(dialog, "apply");
  WaitForMend();
  EXPECT_EQ(Files(), before_);
  ASSERT_FALSE(messages_.texts.empty());
  EXPECT_TRUE(messages_.texts.back().starts_with(palette + ": ")) << messages_.texts.back();
  EXPECT_TRUE(messages_.texts.back().ends_with("; nothing was changed")) << messages_.texts.back();
  EXPECT_EQ(messages_.icons.back(), MessageIcon::kCritical);
  // With nothing changed, no journal is recorded.
  EXPECT_EQ(mend_->last_journal(), "");
}

// --- The details dialog's own action -----------------------------------------------

TEST_F(WindowMendTest, TheDetailsDialogAppliesItsBitmapsStepAlone) {
  // lone.bmp is missing beside the model but found once in other, so its step copies it from
  // there.
  temp_.Write("models/SHIP.DML", "\0deep.bmp\0stem.bmp\0lone.bmp\0"s);
  const std::string lone = temp_.Write("other/lone.bmp", MakeBmp(5, 5));
  form_->ProcessFiles({model_});
  WaitForRun(*form_);
  struct Case {
    std::string bitmap;
    QString offered;
  };
  for (const Case& c : {Case{"stem.bmp", QStringLiteral("Convert to 8-bit BMP")},
                        Case{"lone.bmp", QStringLiteral("Copy from ") + QString::fromStdString(lone)}}) {
    SCOPED_TRACE(c.bitmap);
    const auto before = Files();
    auto* box = form_->findChild<ReportBox*>(QStringLiteral("txtReport"));
    // The loop keeps overwriting line, so the last report line naming the bitmap is the one
    // double-clicked.
    int line = -1;
    for (int at = 0; at < box->LineCount(); ++at) {
      if (box->LineText(at).contains(QString::fromStdString(c.bitmap))) line = at;
    }
    ASSERT_GE(line, 0) << Report();
    // A double-click on a report line opens that bitmap's details dialog.
    form_->txtReport_DblClick(line);
    auto* details = form_->findChild<BitmapDetailsDialog*>();
    ASSERT_NE(details, nullptr);
    // Its facts, found off the window's thread, before the plan.
    while (details->Looking()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    WaitForMend();  // the plan, made off the window's thread
    // OfferedAction is the plan's single step for this bitmap, and its text tells whether it
    // converts or copies.
    QPushButton* action = details->OfferedAction();
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), c.offered);
    action->click();
    WaitForMend();
    // Runs pending deferred deletions so that any dialog posted for deletion is gone before the
    // next case's findChild looks for one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // That file alone made, and journaled.
    auto now = Files();
    ASSERT_TRUE(now.contains(c.bitmap)) << (messages_.texts.empty() ? "" : messages_.texts.back());
    EXPECT_TRUE(EightBitBmp(now.at(c.bitmap)));
    // With the made bitmap taken out, the rest must equal the snapshot taken before this case:
    // only that one file was written.
    now.erase(c.bitmap);
    EXPECT_EQ(now, before);
    EXPECT_TRUE(std::filesystem::is_regular_file(mend_->last_journal()));
    EXPECT_EQ(StatusOf(c.bitmap), "") << Report();
  }
  // deep.bmp is still invalid, because each details action applied its own bitmap's step alone.
  EXPECT_EQ(StatusOf("deep.bmp"), "Invalid BMP Type");
}

}  // namespace
