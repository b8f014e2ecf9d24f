// The mend as every front end drives it, a window or a terminal: which lines
// of a report shown can be mended, the plan from the same run made again
// with every fact, the rows chosen and the options, the palette read once,
// the chosen rows carried out and an application put back on a worker of
// the session's own, the previews of each row, and every text a front end
// shows of it. A front end lays out its own widgets, implements the small
// callback interfaces below and turns each user action into one call.
//
// What of the mend shows through this header: the plan and its actions
// (mend/mend_plan.h: MendPlan, MendAction, MendKind, MendKindText, IsSure,
// PlanText, PlanJson), and the outcomes and settings of an application and
// an undo (mend/mend_apply.h), for the tests and the session's free steps.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mend/eight_bit_bmp.h"
#include "mend/image_conversion.h"
#include "mend/mend_apply.h"
#include "mend/mend_plan.h"
#include "model_check/check_records.h"
#include "model_check/run_roles.h"
#include "model_check/volume_lists.h"
#include "platform/file_system.h"
#include "platform/worker.h"
#include "runs/run.h"

// --- The steps a session takes, each on its own -------------------------------

struct PlannedRun {
  RunOutcome outcome;  // the plan holds nothing unless it finished
  MendPlan plan;
};

// Runs what `request` asks with every fact and the bitmap files of every
// folder it walks, a planner after its own sinks, and makes the plan from
// them; the planner examines mapped bitmaps as the request's options do.
PlannedRun PlanRun(RunRequest request, const VolumeLists& lists, FileSystem& fs, StatusLine& status);
// The same for `target` alone, quietly, its problems only.
PlannedRun PlanRun(FileSystem& fs, const VolumeLists& lists, const RunTarget& target, bool mapped_defaults,
                   RunCancel* cancel = nullptr);

// The settings of an application of a plan made for `target`: its backups
// in `<root>/.brindleck-backup` (root: the folder checked, or the first
// model's folder in a file run) unless `backup_dir` is given, in a folder
// no earlier application took, and writes only inside the folders checked.
ApplySettings SettingsFor(const RunTarget& target, FileSystem& fs, const std::string& backup_dir, int64_t pid);

// The plan with only the actions whose place in `chosen` is true, in order.
MendPlan ChosenActions(const MendPlan& plan, const std::vector<bool>& chosen);

// The sure action that mends bitmap `looked_for` of the model at
// `model_path`, or the file `file` (empty: none) where the plan rewrites it.
std::optional<size_t> ActionFor(const MendPlan& plan, std::string_view model_path, std::string_view looked_for,
                                std::string_view file);

// The most read of a palette file: 1 MiB, and of a larger 8-bit BMP only
// its head, which holds its palette.
inline constexpr size_t kMaxPaletteBytes = size_t{1} << 20;

// The palette of the file at `path` (ReadPaletteFile); nullopt with `error`
// set, the path left out, when it cannot be read or is none.
std::optional<Palette> ReadPalette(FileSystem& fs, const std::string& path, std::string& error);

// What `action` would write, made now from its source as it is: the BMP's
// bytes (for a copy of a valid file, the file itself); nullopt with `error`
// set when it cannot be made. An unsure action has none.
std::optional<std::string> PreviewBytes(const MendAction& action, FileSystem& fs, const ConversionSettings& settings,
                                        std::string& error);

// --- Lines of a report shown ------------------------------------------------

// A bitmap line the mend may mend: the model that names it, the name the
// check looked for (the mapped name where the model maps one) and the file
// that decided it (empty: none).
struct MendableLine {
  std::string model;
  std::string looked_for;
  std::string file;
};

// The line of bitmap `record`, of status `status`, of the model at
// `model_path`, decided by `file`: nullopt unless it is invalid or missing.
std::optional<MendableLine> MendableLineOf(int16_t status, const std::string& model_path,
                                           const clsBMPStatus& record, const std::string& file);

// --- Texts ------------------------------------------------------------------

// How a front end words what the mend did: a window's message boxes, or a
// terminal's lines, which name the program to undo with.
struct MendWording {
  bool terminal = false;
  std::string program;  // terminal: "Undo with: PROGRAM --undo=JOURNAL"

  static MendWording Window() { return {}; }
  static MendWording Terminal(std::string program) { return {true, std::move(program)}; }
};

enum class MendWork : uint8_t { kNone, kPlan, kApply, kUndo };

// What a window's status line says while `work` goes on: "Making the mend's
// plan…", "Mending…", "Putting the mend back…".
std::string_view MendWorkText(MendWork work);

// Said when a plan has no action: "Nothing in this report can be mended: …".
std::string_view NothingToMendText();

// A row of the plan as a list shows it: what is done ("convert", "copy,
// converted"), from where and to where (names escaped), why (with the alpha
// channel's note), and an unsure row's suggestions ("PATH — WHY").
struct MendRowText {
  std::string what;
  std::string from;  // empty for an unsure row: one of its suggestions is picked
  std::string to;
  std::string why;
  std::vector<std::string> suggestions;
};
MendRowText RowText(const MendAction& action);

// The one action offered for a bitmap's line: "Copy from PATH" or "Convert
// to 8-bit BMP".
std::string OfferText(const MendAction& action);

// What an application did, each step a line ("applied: PATH", "skipped:
// PATH (why)"), and its journal. A window's opens with "Mend applied: 1 of 2
// steps." (or "Mend called off: "), the error after it, and ends with Undo
// last mend; a terminal's ends with the command that puts it back.
std::string AppliedText(const MendPlan& plan, const ApplyOutcome& outcome, const MendWording& wording);
// What an undo did: "restored: PATH", "removed: PATH", and each file left
// and why ("left as it is: " in a window, "left: " on a terminal); or
// "Nothing to put back.".
std::string UndoneText(const UndoOutcome& outcome, const MendWording& wording);

// --- The session ------------------------------------------------------------

// How the work ended, as a front end tells it.
enum class MendTone : uint8_t {
  kDone,     // everything asked was done
  kWarning,  // done in part: a step not applied, a file left
  kFailed,   // nothing was done
};

struct MendEnd {
  MendWork work = MendWork::kNone;
  MendTone tone = MendTone::kDone;
  // What to tell the user in the session's wording: a window's message, a
  // terminal's standard output. Empty for a plan made.
  std::string text;
  // A terminal's standard error, after `text`: why it failed or stopped.
  std::string error;
  // The plan's run, for kPlan.
  RunOutcome outcome;
};

// What the session tells its front end of the work under way. Each call
// comes on the session's worker (on the caller's thread when no thread could
// be had): a window hands it on to its own thread.
class MendCallback {
 public:
  virtual ~MendCallback() = default;
  // Step `step` (from 0) of the `steps` chosen is about to be taken; Stop
  // before it returns keeps that step from being taken.
  virtual void ApplyStep(size_t step, size_t steps) = 0;
  // The work ended: the front end calls MendSession::Finish, from its own
  // thread, for what it did.
  virtual void WorkEnded() = 0;
};

// The file a row reads and the file it would write, for a preview: bytes to
// be decoded by the front end; either empty where there is none.
struct MendPreview {
  std::string before;
  std::string after;
};

class MendPreviewCallback {
 public:
  virtual ~MendPreviewCallback() = default;
  // Row `row`'s preview, of the previews started as `generation`; on the
  // session's preview worker.
  virtual void PreviewMade(unsigned generation, size_t row, MendPreview preview) = 0;
};

// One front end's mend. The plan and its choices are kept and changed from
// the front end's thread only; the work runs on the session's worker, one
// at a time, and its results are read by Finish.
class MendSession {
 public:
  // `fs` is used by one thread at a time: the worker's while busy. `pid`
  // names this process in backups and temporary names.
  MendSession(const VolumeLists& lists, FileSystem& fs, MendCallback& callback, MendWording wording, int64_t pid);
  // Stops the work and the previews and waits for both.
  ~MendSession();
  MendSession(const MendSession&) = delete;
  MendSession& operator=(const MendSession&) = delete;

  // -- The work
  // What is under way: from a Start… call until Finish.
  MendWork Work() const { return work_; }
  bool Busy() const { return work_ != MendWork::kNone; }
  // Makes the plan of `target` again, quietly, its problems only; false
  // when busy.
  bool StartPlan(const RunTarget& target, bool mapped_defaults);
  // Makes the plan here and now from `request` (its target, options, own
  // sinks and guards), telling `status` how the run goes; the run's outcome.
  // Not while busy: the session's file system is the worker's then.
  RunOutcome Plan(RunRequest request, StatusLine& status);
  // Carries out the rows chosen, or row `row` alone; false when busy or
  // when there is no plan.
  bool StartApply();
  bool StartApplyRow(size_t row);
  // Puts back the application `journal` records, inside `trees` too (the
  // trees of this session's own application when it is its journal).
  bool StartUndo(const std::string& journal, const std::vector<std::string>& trees = {});
  // Asks the work under way to stop: a plan's run is called off, an
  // application stops between two steps. It still ends.
  void Stop() { worker_.CallOff(); }
  // Waits for the work to end and tells what it did. An application or undo
  // that was done drops the plan; one that put back all it could forgets
  // its journal.
  MendEnd Finish();

  // -- The plan and the choices
  bool HasPlan() const { return plan_.has_value(); }
  // The plan with the options set; empty when there is none.
  const MendPlan& plan() const;
  // The report it was made of changed: the plan is dropped.
  void DropPlan();
  size_t RowCount() const { return chosen_.size(); }
  bool Chosen(size_t row) const { return row < chosen_.size() && chosen_[row]; }
  // Whether the row can be chosen: a sure action, or an unsure one settled.
  bool Choosable(size_t row) const;
  // Ignored for a row that cannot be chosen.
  void Choose(size_t row, bool chosen);
  bool AnyChosen() const;
  // Settles unsure row `row` with the suggestion at `path`: the row becomes
  // a copy of that file, chosen. False when it cannot be used.
  bool Pick(size_t row, const std::string& path);
  // The same for the first unsure row that suggests `path`.
  bool PickAny(const std::string& path);
  // The options: colours beyond 256 dithered, the palette file ("" for
  // each image's own colours), the folder backups go in ("" beside the
  // folder checked); kept from one plan to the next.
  bool Dither() const { return dither_; }
  void SetDither(bool dither);
  const std::string& PaletteFile() const { return palette_file_; }
  void SetPaletteFile(const std::string& path);
  void SetBackupFolder(const std::string& folder) { backup_folder_ = folder; }
  // Reads the palette file now, once for the whole session: false with
  // `error` set to "PATH: why" when it cannot be read. An application reads
  // it itself when it was not. Not while busy.
  bool LoadPalette(std::string& error);
  // The plan as it will be carried out: the rows chosen, the options set.
  MendPlan ChosenPlan() const;
  // The steps of the rows chosen.
  size_t ChosenSteps() const { return SureSteps(ChosenPlan()); }
  // The row that mends `line`, and what to offer it as.
  struct Offer {
    size_t row = 0;
    std::string text;
  };
  std::optional<Offer> OfferFor(const MendableLine& line) const;

  // -- Journals
  // Where the backups of `target` go: the folder to look for a journal in.
  std::string BackupFolderOf(const RunTarget& target);
  // The journal of the last application of this session; empty for none.
  const std::string& last_journal() const { return last_journal_; }

  // -- Previews, made on a worker of their own, one row after another
  // Starts the previews of every row, the options as they are now, after
  // stopping those under way; their generation.
  unsigned StartPreviews(MendPreviewCallback& callback);
  void StopPreviews();

 private:
  bool StartWork(MendWork work, std::function<void(const std::atomic<bool>&)> body);
  void TakePlan(MendPlan plan, const RunTarget& target);
  bool StartApplying(MendPlan plan);

  const VolumeLists& lists_;
  FileSystem& fs_;
  MendCallback& callback_;
  MendWording wording_;
  int64_t pid_ = 0;

  std::optional<MendPlan> plan_;
  std::optional<RunTarget> plan_target_;
  std::vector<bool> chosen_;
  bool dither_ = true;
  std::string palette_file_;
  std::optional<Palette> palette_;
  std::string backup_folder_;
  std::string last_journal_;
  // The folders that application could write in: its undo may change them.
  std::vector<std::string> last_trees_;

  // The work under way and what it leaves, written by the worker and read
  // by Finish once it has waited for it.
  MendWork work_ = MendWork::kNone;
  PlannedRun planned_;
  RunTarget planned_target_;
  MendPlan applied_plan_;
  ApplySettings applied_settings_;
  std::optional<Palette> applied_palette_;
  ApplyOutcome applied_;
  std::string undone_journal_;
  UndoOutcome undone_;
  Worker worker_;

  unsigned preview_generation_ = 0;
  Worker preview_worker_;
};
