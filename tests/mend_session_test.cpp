// The mend's session driven as a front end drives it, with no window: the
// plan of a small tree, rows chosen and picked, the previews, the chosen
// rows carried out with their progress and Stop, the texts each wording
// gives, and undo putting every file back byte for byte.

#include "runs/mend_session.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/image_files.h"
#include "tests/test_support.h"

namespace {

using namespace std::string_literals;

// A front end: it records what the session tells it, may hold the worker
// before one step, and waits for the work to end as a window waits for its
// queued call.
class FakeFrontEnd final : public MendCallback, public MendPreviewCallback {
 public:
  void ApplyStep(size_t step, size_t steps) override {
    std::unique_lock lock(mutex_);
    steps_.emplace_back(step, steps);
    if (hold_at_ != step) return;
    held_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return !hold_at_; });
  }
  void WorkEnded() override {
    std::lock_guard lock(mutex_);
    ended_ = true;
    changed_.notify_all();
  }
  void PreviewMade(unsigned generation, size_t row, MendPreview preview) override {
    std::lock_guard lock(mutex_);
    previews_[row] = {generation, std::move(preview)};
    changed_.notify_all();
  }

  // What the session did, read on the front end's thread once it ended.
  MendEnd Ended(MendSession& session) {
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return ended_; });
      ended_ = false;
    }
    return session.Finish();
  }
  void HoldAt(size_t step) {
    std::lock_guard lock(mutex_);
    hold_at_ = step;
  }
  void WaitUntilHeld() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return held_; });
  }
  void Release() {
    std::lock_guard lock(mutex_);
    hold_at_.reset();
    changed_.notify_all();
  }
  std::vector<std::pair<size_t, size_t>> Steps() {
    std::lock_guard lock(mutex_);
    return std::exchange(steps_, {});
  }
  // Every row's preview of `generation`, once all `rows` are made.
  std::map<size_t, MendPreview> Previews(unsigned generation, size_t rows) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] {
      size_t made = 0;
      for (const auto& [row, made_as] : previews_) made += made_as.first == generation ? 1 : 0;
      return made == rows;
    });
    std::map<size_t, MendPreview> previews;
    for (auto& [row, made_as] : previews_) previews[row] = made_as.second;
    return previews;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ended_ = false;
  std::optional<size_t> hold_at_;
  bool held_ = false;
  std::vector<std::pair<size_t, size_t>> steps_;
  std::map<size_t, std::pair<unsigned, MendPreview>> previews_;
};

// A model naming a 24-bit BMP beside it (invalid: converted in place), a
// missing bitmap whose PNG lies beside it (made from it) and one missing
// bitmap two folders hold a file of (unsure until one is picked).
class MendSessionTest : public ::testing::Test {
 protected:
  MendSessionTest() {
    deep_ = temp_.Write("models/deep.bmp", Bmp24());
    stem_png_ = temp_.Write("models/stem.png", image_files::Png(6, 3));
    stem_ = temp_.prefix() + "models/stem.bmp";
    twin_ = temp_.prefix() + "models/twin.bmp";
    temp_.Write("a/twin.bmp", MakeBmp(4, 4));
    picked_ = temp_.Write("b/twin.bmp", MakeBmp(6, 6));
    model_ = temp_.Write("models/SHIP.DML", "\0deep.bmp\0stem.bmp\0twin.bmp\0"s);
    before_ = Files();
  }

  // Every file of the models folder, the backup folder left out, and its bytes.
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(temp_.path() / "models")) {
      if (entry.is_regular_file()) files[entry.path().filename().string()] = ReadWhole(entry.path());
    }
    return files;
  }

  // The plan of the model, made on the session's worker; each row found by
  // its target in `rows_`.
  void MakePlan(MendSession& session) {
    ASSERT_TRUE(session.StartPlan(RunTarget::Files({model_}), false));
    EXPECT_TRUE(session.Busy());
    EXPECT_FALSE(session.StartPlan(RunTarget::Files({model_}), false));  // one work at a time
    const MendEnd end = front_.Ended(session);
    ASSERT_EQ(end.work, MendWork::kPlan);
    ASSERT_EQ(end.tone, MendTone::kDone) << end.text;
    EXPECT_EQ(end.text, "");
    ASSERT_TRUE(session.HasPlan());
    ASSERT_EQ(session.RowCount(), 3U);
    for (size_t row = 0; row < session.RowCount(); ++row) rows_[session.plan().actions[row].target] = row;
    ASSERT_EQ(rows_.size(), 3U);
  }
  size_t Row(const std::string& target) const { return rows_.at(target); }

  TempFolder temp_;
  NativeFileSystem fs_;
  VolumeLists lists_;
  FakeFrontEnd front_;
  std::string deep_;
  std::string stem_png_;
  std::string stem_;
  std::string twin_;
  std::string picked_;
  std::string model_;
  std::map<std::string, std::string> before_;
  std::map<std::string, size_t> rows_;
};

struct WordingCase {
  const char* name;
  MendWording wording;
  // What an application of two steps says before its steps, and after its
  // journal's line.
  std::string heading;
  std::string undo_hint;  // "JOURNAL" stands for the journal's path
};

void PrintTo(const WordingCase& wording, std::ostream* out) { *out << wording.name; }

class MendSessionWording : public MendSessionTest, public ::testing::WithParamInterface<WordingCase> {};

TEST_P(MendSessionWording, PlansChoosesAppliesAndUndoesByteForByte) {
  const WordingCase& wording = GetParam();
  MendSession session(lists_, fs_, front_, wording.wording, 4711);
  MakePlan(session);

  // Sure rows chosen to begin with; the unsure one only once a file is picked.
  EXPECT_TRUE(session.Chosen(Row(deep_)));
  EXPECT_TRUE(session.Chosen(Row(stem_)));
  EXPECT_FALSE(session.Choosable(Row(twin_)));
  session.Choose(Row(twin_), true);
  EXPECT_FALSE(session.Chosen(Row(twin_)));
  EXPECT_FALSE(session.Pick(Row(twin_), stem_png_));  // not one of its suggestions
  ASSERT_TRUE(session.Pick(Row(twin_), picked_));
  EXPECT_TRUE(session.Chosen(Row(twin_)));
  session.Choose(Row(deep_), false);
  EXPECT_EQ(session.ChosenSteps(), 2U);
  EXPECT_EQ(Files(), before_);  // nothing written by the plan

  ASSERT_TRUE(session.StartApply());
  const MendEnd applied = front_.Ended(session);
  EXPECT_EQ(applied.work, MendWork::kApply);
  EXPECT_EQ(applied.tone, MendTone::kDone);
  EXPECT_EQ(front_.Steps(), (std::vector<std::pair<size_t, size_t>>{{0, 2}, {1, 2}}));
  const std::string journal = session.last_journal();
  ASSERT_TRUE(std::filesystem::is_regular_file(journal));
  std::string hint = wording.undo_hint;
  if (const size_t at = hint.find("JOURNAL"); at != std::string::npos) hint.replace(at, 7, journal);
  EXPECT_TRUE(applied.text.starts_with(wording.heading)) << applied.text;
  EXPECT_TRUE(applied.text.ends_with("Journal: " + journal + "\n" + hint)) << applied.text;
  for (const std::string& target : {stem_, twin_}) {
    EXPECT_NE(applied.text.find("applied: " + target), std::string::npos) << applied.text;
  }
  EXPECT_EQ(applied.text.find(deep_), std::string::npos);  // not chosen
  EXPECT_FALSE(session.HasPlan());  // carried out: a plan of the files as they were
  const auto now = Files();
  EXPECT_EQ(now.at("deep.bmp"), before_.at("deep.bmp"));
  EXPECT_EQ(now.at("twin.bmp"), ReadWhole(picked_));
  EXPECT_TRUE(now.at("stem.bmp").starts_with("BM"));

  ASSERT_TRUE(session.StartUndo(journal));
  const MendEnd undone = front_.Ended(session);
  EXPECT_EQ(undone.work, MendWork::kUndo);
  EXPECT_EQ(undone.tone, MendTone::kDone) << undone.text;
  EXPECT_NE(undone.text.find("removed: " + stem_ + "\n"), std::string::npos) << undone.text;
  EXPECT_NE(undone.text.find("removed: " + twin_ + "\n"), std::string::npos) << undone.text;
  EXPECT_EQ(Files(), before_);
  EXPECT_EQ(session.last_journal(), "");  // put back whole
}

INSTANTIATE_TEST_SUITE_P(
    Wordings, MendSessionWording,
    ::testing::Values(WordingCase{"Window", MendWording::Window(), "Mend applied: 2 of 2 steps.\napplied: ",
                                  "Undo last mend (Ctrl+Z) puts it back.\n"},
                      WordingCase{"Terminal", MendWording::Terminal("brindleck-check"), "applied: ",
                                  "Undo with: brindleck-check --undo=JOURNAL\n"}),
    [](const ::testing::TestParamInfo<WordingCase>& info) { return std::string(info.param.name); });

TEST_F(MendSessionTest, StopLeavesTheStepsNotTakenAndUndoPutsBackTheRest) {
  MendSession session(lists_, fs_, front_, MendWording::Window(), 4711);
  MakePlan(session);
  front_.HoldAt(1);
  ASSERT_TRUE(session.StartApply());
  front_.WaitUntilHeld();
  session.Stop();
  front_.Release();
  const MendEnd applied = front_.Ended(session);
  EXPECT_EQ(applied.tone, MendTone::kWarning);
  EXPECT_TRUE(applied.text.starts_with("Mend called off: 1 of 2 steps.\n")) << applied.text;
  EXPECT_NE(applied.text.find(" (not tried: called off)\n"), std::string::npos) << applied.text;
  EXPECT_NE(Files(), before_);  // the first step taken

  ASSERT_TRUE(session.StartUndo(session.last_journal()));
  EXPECT_EQ(front_.Ended(session).tone, MendTone::kDone);
  EXPECT_EQ(Files(), before_);
}

TEST_F(MendSessionTest, PreviewsShowEachSureRowsFileAsItIsAndAsItWouldBe) {
  MendSession session(lists_, fs_, front_, MendWording::Window(), 4711);
  MakePlan(session);
  const unsigned generation = session.StartPreviews(front_);
  const std::map<size_t, MendPreview> previews = front_.Previews(generation, session.RowCount());
  EXPECT_EQ(previews.at(Row(deep_)).before, Bmp24());
  EXPECT_EQ(previews.at(Row(stem_)).before, ReadWhole(stem_png_));
  for (const std::string& target : {deep_, stem_}) {
    SCOPED_TRACE(target);
    const std::string& after = previews.at(Row(target)).after;
    ASSERT_GT(after.size(), 54U);
    EXPECT_TRUE(after.starts_with("BM"));
    EXPECT_EQ(after[28], 8);  // bits per pixel
  }
  EXPECT_EQ(previews.at(Row(twin_)).before, "");  // unsure: nothing to show
  EXPECT_EQ(previews.at(Row(twin_)).after, "");
  EXPECT_EQ(Files(), before_);
}

TEST_F(MendSessionTest, ABitmapLineIsOfferedTheOneRowThatMendsIt) {
  MendSession session(lists_, fs_, front_, MendWording::Window(), 4711);
  EXPECT_FALSE(MendableLineOf(bmpOK, model_, Bmp("deep.bmp", bmpOK), deep_));
  const std::optional<MendableLine> mapped =
      MendableLineOf(bmpMissing, model_, Bmp("hull", bmpMissing, "stem.bmp"), "");
  ASSERT_TRUE(mapped);
  EXPECT_EQ(mapped->looked_for, "stem.bmp");  // the mapped name is the one looked for
  MakePlan(session);

  const std::optional<MendSession::Offer> offer = session.OfferFor(*mapped);
  ASSERT_TRUE(offer);
  EXPECT_EQ(offer->row, Row(stem_));
  EXPECT_EQ(offer->text, "Convert to 8-bit BMP");
  EXPECT_FALSE(session.OfferFor(*MendableLineOf(bmpMissing, model_, Bmp("twin.bmp", bmpMissing), "")));  // unsure

  ASSERT_TRUE(session.StartApplyRow(offer->row));
  EXPECT_EQ(front_.Ended(session).tone, MendTone::kDone);
  auto now = Files();
  EXPECT_TRUE(now.at("stem.bmp").starts_with("BM"));
  now.erase("stem.bmp");
  EXPECT_EQ(now, before_);  // that row alone
}

TEST_F(MendSessionTest, APaletteThatCannotBeReadChangesNothing) {
  MendSession session(lists_, fs_, front_, MendWording::Window(), 4711);
  const std::string palette = temp_.Write("colours.pal", "not a palette");
  session.SetPaletteFile(palette);
  std::string error;
  EXPECT_FALSE(session.LoadPalette(error));
  EXPECT_TRUE(error.starts_with(palette + ": ")) << error;

  MakePlan(session);
  EXPECT_EQ(session.plan().palette, palette);  // the options kept from before the plan
  ASSERT_TRUE(session.StartApply());
  const MendEnd applied = front_.Ended(session);
  EXPECT_EQ(applied.tone, MendTone::kFailed);
  EXPECT_TRUE(applied.text.starts_with(palette + ": ")) << applied.text;
  EXPECT_TRUE(applied.text.ends_with("; nothing was changed")) << applied.text;
  EXPECT_TRUE(session.HasPlan());  // nothing done: the plan stands
  EXPECT_EQ(session.last_journal(), "");
  EXPECT_EQ(Files(), before_);
}

}  // namespace
