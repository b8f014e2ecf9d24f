/*
 * Implements the mend's free steps, the texts shown of them, and MendSession, which drives them.
 * PlanRun builds a plan from a run, SettingsFor derives the backup and write settings, and further
 * helpers filter and look up actions, read palettes and make preview bytes. A session keeps the
 * plan, the chosen rows and the options on the front end's thread. StartWork runs one plan, apply
 * or undo at a time on the worker; the body writes planned_, applied_ or undone_ and then calls
 * WorkEnded. Finish must then be called: it waits, turns the matching result into a MendEnd and
 * updates the plan and the last journal. Previews run on a separate worker with a file system of
 * their own.
 */
#include "runs/mend_session.h"

#include <exception>
#include <utility>

#include "model_check/folder_check.h"
#include "platform/file_path.h"
#include "report/name_text.h"

namespace {

// A status line that throws away everything, for the quiet PlanRun overload.
class QuietStatus final : public StatusLine {
 public:
  void SetStatus(std::string_view /*text*/) override {}
  void ClearStatus() override {}
};

// A plan's run called off through the worker's flag.
class WorkerCancel final : public RunCancel {
 public:
  // Holds a reference to the worker's flag, so the flag must outlive this object; here both live
  // within one worker body.
  explicit WorkerCancel(const std::atomic<bool>& called_off) : called_off_(called_off) {}
  bool CancelRequested() override { return called_off_; }

 private:
  const std::atomic<bool>& called_off_;
};

// Every path, name and reason in the session's texts passes through FileNameText before it is
// shown.
std::string Shown(std::string_view text) { return FileNameText(text); }

}  // namespace

// --- The steps ----------------------------------------------------------------

PlannedRun PlanRun(RunRequest request, const VolumeLists& lists, FileSystem& fs, StatusLine& status) {
  // The planner is built from the mapped-defaults option and pushed last, so it runs after the
  // request's own sinks. Every fact and the walked bitmaps are forced on because the plan is made
  // from them.
  MendPlanner planner(request.options.mapped_defaults);
  request.facts = RunFacts::kAll;
  request.keep_walked_bitmaps = true;
  request.sinks.push_back(&planner);
  RunResult run = StartRun(request, lists, fs, status);
  PlannedRun planned;
  planned.outcome = run.outcome;
  // A run that did not finish returns its outcome with an empty plan.
  if (planned.outcome.end != RunOutcome::End::kFinished) return planned;
  // The plan is made while run, which owns the walked bitmaps, is still alive.
  planned.plan = planner.Plan(fs, run.walked.get());
  return planned;
}

PlannedRun PlanRun(FileSystem& fs, const VolumeLists& lists, const RunTarget& target, bool mapped_defaults,
                   RunCancel* cancel) {
  // Nothing of the run's progress is shown.
  QuietStatus status;
  return PlanRun({.target = target,
                  .options = {.all_bmps = false, .mapped_defaults = mapped_defaults},
                  .cancel = cancel},
                 lists, fs, status);
}

ApplySettings SettingsFor(const RunTarget& target, FileSystem& fs, const std::string& backup_dir, int64_t pid) {
  ApplySettings settings;
  std::string root;
  // In a file run, the first file's folder is the root that places the default backup folder. Each
  // model folder that resolves becomes a write root; one that fails to resolve is skipped.
  if (target.kind == RunTarget::Kind::kFiles) {
    for (const std::string& path : target.paths) {
      const std::string model_folder = ParentFolder(path);
      if (root.empty()) root = model_folder;
      if (const auto resolved = fs.ResolvedPath(model_folder)) settings.roots.push_back(*resolved);
    }
  } else {
    // An empty folder is taken as the file system's root.
    root = target.folder.empty() ? "/" : target.folder;
    if (const auto resolved = fs.ResolvedPath(root)) settings.roots.push_back(*resolved);
  }
  // For example, checking /data/models with no backup_dir puts backups under /data/models joined
  // with kBackupFolderName.
  settings.backup_parent = backup_dir.empty() ? JoinPath(root, kBackupFolderName) : backup_dir;
  settings.pid = pid;
  // A second application in the same second of one process (the window
  // may apply one step, then another) gets a folder of its own.
  const std::string name = BackupName(pid);
  settings.backup_name = name;
  // Suffixes start at 2: if NAME is taken, then NAME-2, then NAME-3, until KindOf reports kOther
  // for the path.
  for (int count = 2; fs.KindOf(JoinPath(settings.backup_parent, settings.backup_name)) != EntryKind::kOther; ++count) {
    settings.backup_name = name + "-" + std::to_string(count);
  }
  return settings;
}

MendPlan ChosenActions(const MendPlan& plan, const std::vector<bool>& chosen) {
  MendPlan kept = plan;
  kept.actions.clear();
  // Actions beyond the end of chosen are dropped, so a shorter vector keeps only the rows it
  // covers.
  for (size_t index = 0; index < plan.actions.size() && index < chosen.size(); ++index) {
    if (chosen[index]) kept.actions.push_back(plan.actions[index]);
  }
  return kept;
}

std::optional<size_t> ActionFor(const MendPlan& plan, std::string_view model_path, std::string_view looked_for,
                                std::string_view file) {
  for (size_t index = 0; index < plan.actions.size(); ++index) {
    const MendAction& action = plan.actions[index];
    if (!IsSure(action.kind)) continue;
    // Unsure actions never match. A match is either the model and looked-for pair, or the action's
    // target when file is non-empty. The first matching index wins.
    if ((action.model == model_path && action.bitmap == looked_for) || (!file.empty() && action.target == file)) {
      return index;
    }
  }
  return std::nullopt;
}

std::optional<Palette> ReadPalette(FileSystem& fs, const std::string& path, std::string& error) {
  FileRead read = fs.ReadWholeFileUpTo(path, kMaxPaletteBytes);
  // The file is too large for a whole read, so only the BMP's head is tried. That fallback is
  // taken only when the head starts with "BM"; otherwise the too-large error stands.
  if (read.error == kFileTooLargeError) {
    // File header, the largest information header, 256 entries.
    constexpr size_t kBmpHead = 14 + 124 + 4 * kPaletteSize;
    if (auto head = fs.ReadHeader(path, kBmpHead); head && head->starts_with("BM")) {
      // The head is treated as a successful read (error 0), so ReadPaletteFile parses it as if it
      // were the whole file.
      read = FileRead{std::move(*head), 0};
    }
  }
  if (!read.ok()) {
    error = ReadErrorText(fs, path, read.error, kMaxPaletteBytes);
    return std::nullopt;
  }
  return ReadPaletteFile(read.bytes, error);
}

namespace {

// What `action` would write, made from `source`, its source's bytes.
std::optional<std::string> BytesFrom(const MendAction& action, std::string source, const ConversionSettings& settings,
                                     std::string& error) {
  // A plain copy writes the source unchanged. A conversion, or a converted copy, detects the
  // format from the bytes and the source's file name, then converts to an 8-bit BMP.
  if (action.kind == MendKind::kCopy && !action.convert) return source;
  const auto format = ImageFormatOf(source, SplitPath(action.source).name);
  if (!format) {
    error = "not an image this tool reads";
    return std::nullopt;
  }
  auto conversion = ConvertToEightBitBmp(source, *format, settings, error);
  if (!conversion) return std::nullopt;
  return std::move(conversion->bmp);
}

}  // namespace

std::optional<std::string> PreviewBytes(const MendAction& action, FileSystem& fs, const ConversionSettings& settings,
                                        std::string& error) {
  // An unsure action has no settled source to read.
  if (!IsSure(action.kind)) {
    error = "nothing is planned";
    return std::nullopt;
  }
  FileRead source = ReadSource(fs, action.source);
  if (!source.ok()) {
    error = ReadErrorText(fs, action.source, source.error, kMaxSourceBytes);
    return std::nullopt;
  }
  return BytesFrom(action, std::move(source.bytes), settings, error);
}

// --- Lines --------------------------------------------------------------------

std::optional<MendableLine> MendableLineOf(int16_t status, const std::string& model_path,
                                           const clsBMPStatus& record, const std::string& file) {
  // Only invalid and missing bitmaps are offered a mend.
  if (status != bmpInvalid && status != bmpMissing) return std::nullopt;
  return MendableLine{model_path, LookedForName(record), file};
}

// --- Texts --------------------------------------------------------------------

std::string_view MendWorkText(MendWork work) {
  switch (work) {
    case MendWork::kPlan: return "Making the mend's plan\u2026";
    case MendWork::kApply: return "Mending\u2026";
    case MendWork::kUndo: return "Putting the mend back\u2026";
    case MendWork::kNone: break;
  }
  // kNone, or any value the switch does not name, gives an empty text.
  return {};
}

std::string_view NothingToMendText() {
  return "Nothing in this report can be mended: no invalid bitmap can be converted and no missing one has a file "
         "to be made from.";
}

MendRowText RowText(const MendAction& action) {
  MendRowText text;
  text.what = std::string(MendKindText(action.kind)) + (action.convert ? ", converted" : "");
  // An unsure row has no settled source, so its from stays empty.
  if (action.kind != MendKind::kUnsure) text.from = Shown(action.source);
  text.to = Shown(action.target);
  text.why = action.reason + (action.alpha ? "; its alpha channel is laid over black" : "");
  for (const MendSuggestion& suggestion : action.suggestions) {
    text.suggestions.push_back(Shown(suggestion.path) + " \u2014 " + Shown(suggestion.why));
  }
  return text;
}

std::string OfferText(const MendAction& action) {
  return action.kind == MendKind::kCopy ? "Copy from " + Shown(action.source) : "Convert to 8-bit BMP";
}

std::string AppliedText(const MendPlan& plan, const ApplyOutcome& outcome, const MendWording& wording) {
  size_t applied = 0;
  std::string steps;
  for (const StepOutcome& step : outcome.steps) {
    if (step.end == StepEnd::kApplied) ++applied;
    // step.action indexes plan.actions, so outcome must come from applying this same plan.
    steps += std::string(StepEndText(step.end)) + ": " + Shown(plan.actions[step.action].target);
    if (!step.why.empty()) steps += " (" + Shown(step.why) + ")";
    steps += "\n";
  }
  std::string text;
  // Only a window gets the summary line and the error. For a terminal, Finish passes the error
  // separately. For example, 1 of 2 applied gives "Mend applied: 1 of 2 steps.".
  if (!wording.terminal) {
    text = (outcome.called_off ? "Mend called off: " : "Mend applied: ") + std::to_string(applied) + " of " +
           std::to_string(outcome.steps.size()) + (outcome.steps.size() == 1 ? " step.\n" : " steps.\n");
    if (!outcome.error.empty()) text += Shown(outcome.error) + "\n";
  }
  text += steps;
  if (!outcome.journal.empty()) {
    text += "Journal: " + Shown(outcome.journal) + "\n";
    // A terminal gets the command to run; a window points to its Ctrl+Z action.
    text += wording.terminal ? "Undo with: " + wording.program + " --undo=" + Shown(outcome.journal) + "\n"
                             : std::string("Undo last mend (Ctrl+Z) puts it back.\n");
  }
  return text;
}

std::string UndoneText(const UndoOutcome& outcome, const MendWording& wording) {
  std::string text;
  for (const std::string& path : outcome.restored) text += "restored: " + Shown(path) + "\n";
  for (const std::string& path : outcome.removed) text += "removed: " + Shown(path) + "\n";
  for (const UndoOutcome::Left& left : outcome.left) {
    // A terminal shows the reason's bytes as they are.
    text += wording.terminal ? "left: " + Shown(left.path) + " (" + left.why + ")\n"
                             : "left as it is: " + Shown(left.path) + " (" + Shown(left.why) + ")\n";
  }
  // When nothing was restored, removed or left, the fallback line is used.
  if (text.empty()) text = "Nothing to put back.\n";
  return text;
}

// --- The session ----------------------------------------------------------------

MendSession::MendSession(const VolumeLists& lists, FileSystem& fs, MendCallback& callback, MendWording wording,
                         int64_t pid)
    : lists_(lists), fs_(fs), callback_(callback), wording_(std::move(wording)), pid_(pid) {}

// Both workers are stopped, previews first, before the members their bodies reach through this are
// destroyed.
MendSession::~MendSession() {
  preview_worker_.Stop();
  worker_.Stop();
}

bool MendSession::StartWork(MendWork work, std::function<void(const std::atomic<bool>&)> body) {
  // Busy is checked before work_ is set, and work_ stays set until Finish resets it, so only one
  // job runs at a time.
  if (Busy()) return false;
  work_ = work;
  const auto run = [this, body = std::move(body)](const std::atomic<bool>& called_off) {
    // The body runs in a try block so WorkEnded always fires. A failure is written into all three
    // results because Finish reads only the one matching work_.
    try {
      body(called_off);
    } catch (const std::exception& error) {
      // No exception leaves the session: it ends the work as a failure.
      planned_.outcome.end = RunOutcome::End::kUntrusted;
      planned_.outcome.failure = error.what();
      applied_.error = error.what();
      undone_.error = error.what();
    }
    callback_.WorkEnded();
  };
  // When no thread can be had the body runs here, so WorkEnded may come before StartWork returns.
  worker_.StartOrDoHere(run);
  return true;
}

bool MendSession::StartPlan(const RunTarget& target, bool mapped_defaults) {
  if (Busy()) return false;
  // The result is cleared and the target stored before the worker starts; the body reads
  // planned_target_ as a member, not as a copy.
  planned_ = PlannedRun();
  planned_target_ = target;
  return StartWork(MendWork::kPlan, [this, mapped_defaults](const std::atomic<bool>& called_off) {
    WorkerCancel cancel(called_off);
    planned_ = PlanRun(fs_, lists_, planned_target_, mapped_defaults, &cancel);
  });
}

// Runs on the caller's thread. On success the new plan replaces the current one at once, with no
// Finish needed.
RunOutcome MendSession::Plan(RunRequest request, StatusLine& status) {
  const RunTarget target = request.target;
  PlannedRun planned = PlanRun(std::move(request), lists_, fs_, status);
  if (planned.outcome.end == RunOutcome::End::kFinished) TakePlan(std::move(planned.plan), target);
  return planned.outcome;
}

// Every sure row chosen to begin with, the options as they are.
void MendSession::TakePlan(MendPlan plan, const RunTarget& target) {
  // The current dither and palette options are stamped on the new plan. Sure rows start chosen and
  // unsure rows start unchosen.
  plan_ = std::move(plan);
  plan_target_ = target;
  plan_->dither = dither_;
  plan_->palette = palette_file_;
  chosen_.assign(plan_->actions.size(), false);
  for (size_t row = 0; row < chosen_.size(); ++row) chosen_[row] = IsSure(plan_->actions[row].kind);
}

bool MendSession::StartApply() {
  if (!plan_) return false;
  return StartApplying(ChosenPlan());
}

bool MendSession::StartApplyRow(size_t row) {
  // The single row is passed as the only true entry, whether or not that row is currently chosen.
  if (!plan_ || row >= plan_->actions.size()) return false;
  std::vector<bool> only(plan_->actions.size(), false);
  only[row] = true;
  return StartApplying(ChosenActions(plan(), only));
}

bool MendSession::StartApplying(MendPlan plan) {
  // Applying needs the target the plan was made for, since the write roots and the backup folder
  // come from it.
  if (Busy() || !plan_target_) return false;
  applied_ = ApplyOutcome();
  applied_plan_ = std::move(plan);
  applied_settings_ = SettingsFor(*plan_target_, fs_, backup_folder_, pid_);
  applied_settings_.conversion.dither = applied_plan_.dither;
  // A palette read earlier is reused only when the plan names the same file; otherwise the body
  // reads it on the worker.
  applied_palette_ = applied_plan_.palette == palette_file_ ? palette_ : std::nullopt;
  return StartWork(MendWork::kApply, [this](const std::atomic<bool>& called_off) {
    // The palette file, read here off the front end's thread unless read
    // already; none read, nothing is changed.
    if (!applied_plan_.palette.empty() && !applied_palette_) {
      std::string error;
      applied_palette_ = ReadPalette(fs_, applied_plan_.palette, error);
      if (!applied_palette_) {
        // Returning before ApplyPlan leaves the steps empty with an error, which Finish reports as
        // a failure.
        applied_.error = applied_plan_.palette + ": " + error + "; nothing was changed";
        return;
      }
    }
    applied_settings_.conversion.palette = applied_plan_.palette.empty() ? nullptr : &*applied_palette_;
    // proceed reports each step and returns false once Stop has raised the flag, so the
    // application halts between steps. It is cleared afterwards because it refers to called_off,
    // which lives only as long as the body.
    applied_settings_.proceed = [this, &called_off](size_t step, size_t steps) {
      callback_.ApplyStep(step, steps);
      return !called_off;
    };
    applied_ = ApplyPlan(applied_plan_, fs_, applied_settings_);
    applied_settings_.proceed = nullptr;
  });
}

bool MendSession::StartUndo(const std::string& journal, const std::vector<std::string>& trees) {
  if (Busy()) return false;
  undone_ = UndoOutcome();
  undone_journal_ = journal;
  // The trees of this session's own application: undo may change all of
  // them, its other model folders too.
  UndoSettings settings{.pid = pid_, .trees = trees};
  // For the session's own last journal, an empty trees list falls back to the roots that
  // application could write in.
  if (journal == last_journal_ && settings.trees.empty()) settings.trees = last_trees_;
  return StartWork(MendWork::kUndo, [this, settings](const std::atomic<bool>& /*called_off*/) {
    undone_ = UndoMend(undone_journal_, fs_, settings);
  });
}

MendEnd MendSession::Finish() {
  // Waits even when the work has already ended, so the worker's results are seen complete here.
  worker_.Wait();
  MendEnd end;
  // work_ goes back to kNone here, so the session stays Busy until Finish is called.
  end.work = std::exchange(work_, MendWork::kNone);
  switch (end.work) {
    case MendWork::kNone: break;
    case MendWork::kPlan:
      end.outcome = planned_.outcome;
      if (planned_.outcome.end != RunOutcome::End::kFinished) {
        end.tone = MendTone::kFailed;
        if (wording_.terminal) {
          end.error = planned_.outcome.failure;
        } else {
          end.text = "No plan could be made: " + Shown(planned_.outcome.failure);
        }
        break;
      }
      TakePlan(std::move(planned_.plan), planned_target_);
      break;
    case MendWork::kApply: {
      // No steps but an error means nothing was attempted, as with an unreadable palette or a
      // caught exception. This counts as a failure, not a partial result.
      if (applied_.steps.empty() && !applied_.error.empty()) {
        end.tone = MendTone::kFailed;
        if (wording_.terminal) {
          end.error = applied_.error;
        } else {
          end.text = Shown(applied_.error);
        }
        break;
      }
      // The journal and write roots are kept so a later StartUndo of the same journal can reuse
      // those roots.
      if (!applied_.journal.empty()) {
        last_journal_ = applied_.journal;
        last_trees_ = applied_settings_.roots;
      }
      size_t applied = 0;
      for (const StepOutcome& step : applied_.steps) applied += step.end == StepEnd::kApplied ? 1 : 0;
      // The tone is kDone only when every step applied and there is no error; for example, 2 of 3
      // applied gives kWarning.
      end.tone = applied == applied_.steps.size() && applied_.error.empty() ? MendTone::kDone : MendTone::kWarning;
      end.text = AppliedText(applied_plan_, applied_, wording_);
      if (wording_.terminal) end.error = applied_.error;
      // The plan is dropped after any application that took steps, since files changed under it.
      DropPlan();
      break;
    }
    case MendWork::kUndo:
      if (!undone_.error.empty()) {
        end.tone = MendTone::kFailed;
        if (wording_.terminal) {
          // When the undo names a tree it needs, the terminal's error suggests the --root option
          // for that tree.
          end.error = undone_.error +
                      (undone_.tree_to_name.empty() ? "" : " (give --root=" + undone_.tree_to_name + ")");
        } else {
          end.text = Shown(undone_.error);
        }
        break;
      }
      end.tone = undone_.left.empty() ? MendTone::kDone : MendTone::kWarning;
      end.text = UndoneText(undone_, wording_);
      // Put back whole: there is nothing more to undo of it.
      if (undone_journal_ == last_journal_ && undone_.left.empty()) last_journal_.clear();
      DropPlan();
      break;
  }
  return end;
}

const MendPlan& MendSession::plan() const {
  // A static empty plan lets callers read plan() without checking HasPlan first.
  static const MendPlan none;
  return plan_ ? *plan_ : none;
}

void MendSession::DropPlan() {
  StopPreviews();
  plan_.reset();
  plan_target_.reset();
  chosen_.clear();
}

bool MendSession::Choosable(size_t row) const {
  return plan_ && row < chosen_.size() && IsSure(plan_->actions[row].kind);
}

void MendSession::Choose(size_t row, bool chosen) {
  if (Choosable(row)) chosen_[row] = chosen;
}

bool MendSession::AnyChosen() const {
  for (const bool chosen : chosen_) {
    if (chosen) return true;
  }
  return false;
}

bool MendSession::Pick(size_t row, const std::string& path) {
  // Refused while busy because PickSuggestion uses fs_, which belongs to the worker then. Only an
  // unsure row can be settled, and once settled it is chosen.
  if (Busy() || !plan_ || row >= plan_->actions.size()) return false;
  MendAction& action = plan_->actions[row];
  if (action.kind != MendKind::kUnsure || !PickSuggestion(action, path, fs_)) return false;
  chosen_[row] = true;
  return true;
}

bool MendSession::PickAny(const std::string& path) {
  // RowCount is chosen_.size(), which is 0 when there is no plan.
  for (size_t row = 0; row < RowCount(); ++row) {
    if (Pick(row, path)) return true;
  }
  return false;
}

void MendSession::SetDither(bool dither) {
  dither_ = dither;
  if (plan_) plan_->dither = dither;
}

void MendSession::SetPaletteFile(const std::string& path) {
  // Changing the file discards the palette already read, so LoadPalette or the next application
  // reads the new one.
  if (path != palette_file_) palette_.reset();
  palette_file_ = path;
  if (plan_) plan_->palette = path;
}

bool MendSession::LoadPalette(std::string& error) {
  // With no palette file, or one already read, it succeeds without reading.
  if (palette_file_.empty() || palette_) return true;
  palette_ = ReadPalette(fs_, palette_file_, error);
  if (!palette_) error = palette_file_ + ": " + error;
  return palette_.has_value();
}

MendPlan MendSession::ChosenPlan() const { return ChosenActions(plan(), chosen_); }

std::optional<MendSession::Offer> MendSession::OfferFor(const MendableLine& line) const {
  if (!plan_) return std::nullopt;
  const std::optional<size_t> row = ActionFor(*plan_, line.model, line.looked_for, line.file);
  if (!row) return std::nullopt;
  return Offer{*row, OfferText(plan_->actions[*row])};
}

std::string MendSession::BackupFolderOf(const RunTarget& target) {
  // pid 0 affects only the backup name, which is thrown away; only the parent folder is returned.
  return SettingsFor(target, fs_, backup_folder_, 0).backup_parent;
}

unsigned MendSession::StartPreviews(MendPreviewCallback& callback) {
  StopPreviews();
  // Each start gets a new generation, so the front end can ignore previews still arriving from an
  // earlier start.
  const unsigned generation = ++preview_generation_;
  // The actions and options are copied into the body, so later changes to the plan or options do
  // not reach previews under way. callback is held by reference and must outlive them.
  const std::vector<MendAction> actions = plan().actions;
  const bool dither = dither_;
  const std::string palette_file = palette_file_;
  const auto make = [&callback, generation, actions, dither, palette_file](const std::atomic<bool>& called_off) {
    // A file system of the previews' own: the session's may be at work.
    NativeFileSystem fs;
    std::optional<Palette> palette;
    if (!palette_file.empty()) {
      std::string error;
      // A palette that cannot be read is ignored; the previews are then converted without one.
      palette = ReadPalette(fs, palette_file, error);
    }
    const ConversionSettings settings{.dither = dither, .palette = palette ? &*palette : nullptr};
    for (size_t row = 0; row < actions.size(); ++row) {
      // The flag is checked before each row, so StopPreviews ends the loop between two rows.
      if (called_off) return;
      const MendAction& action = actions[row];
      MendPreview preview;
      if (IsSure(action.kind)) {
        FileRead source = ReadSource(fs, action.source);
        if (source.ok()) {
          std::string error;
          // after is made from a copy of the bytes before before takes them by move, so this order
          // matters. A failed conversion leaves after empty; an unsure or unreadable row still
          // gets a callback, with both empty.
          preview.after = BytesFrom(action, source.bytes, settings, error).value_or(std::string());
          preview.before = std::move(source.bytes);
        }
      }
      callback.PreviewMade(generation, row, std::move(preview));
    }
  };
  preview_worker_.StartOrDoHere(make);
  return generation;
}

void MendSession::StopPreviews() { preview_worker_.Stop(); }
