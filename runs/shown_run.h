// The run a window shows, for every window: its choices turned into a
// request, the run started, called off and ended on a worker of its own,
// its outcome in words, what it checked (to run it again), the folders it
// checked, what each line of its report stands for, and the facts of a line
// found when asked for and kept. A window only passes its controls' state
// in, feeds its own sinks and shows the words it is given; it is told of
// what ends on a worker through a small callback, and asks again on its own
// thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/worker.h"
#include "report/shown_report.h"
#include "runs/line_details.h"
#include "runs/report_freshness.h"
#include "runs/run.h"
#include "runs/run_handoff.h"

// The choices of a window's controls.
struct WindowChoices {
  enum class Mode : uint8_t { kFolder, kFiles, kTree };
  Mode mode = Mode::kFolder;
  std::string folder;                 // the open folder, as its list gives it
  std::vector<std::string> selected;  // kFiles: the names chosen, in order
  ReportOptions options;
};

// What the choices ask a run to check, with their options.
RunRequest RequestOf(const WindowChoices& choices);

// Why a request checks nothing: "Nothing to check: select model files in
// the file list" for files with none chosen; nullopt when it checks
// something.
std::optional<std::string> NothingToCheck(const RunRequest& request);

// The window's title: "Brindleck — FOLDER" while it shows a folder, and
// after a file run "Brindleck — 12 files" (UTF-8).
std::string FolderTitle(const std::string& folder);
std::string FilesTitle(size_t count);

// A window's side of what ends on a worker; called on that worker.
class ShownRunEvents {
 public:
  virtual ~ShownRunEvents() = default;
  // The run has ended: the window calls ShownRun::End on its own thread.
  virtual void RunOver() = 0;
  // The facts asked for by FindFacts are found: the window calls
  // ShownRun::TakeFoundFacts on its own thread.
  virtual void FactsReady() = 0;
};

class ShownRun {
 public:
  // `lists` and `fs` must outlive it.
  ShownRun(const VolumeLists& lists, FileSystem& fs, ShownRunEvents& events);
  ~ShownRun();
  ShownRun(const ShownRun&) = delete;
  ShownRun& operator=(const ShownRun&) = delete;

  // Calls a run under way off and waits for it and for facts being found:
  // no work of the session goes on after it.
  void Close();

  // Set before a run starts. The most bytes of bitmap names one model may
  // give; called at each of the run's looks, on its worker, before it asks
  // whether it was called off.
  void SetModelNamesLimit(uint64_t bytes) { names_limit_ = bytes; }
  void SetStep(std::function<void()> step) { step_ = std::move(step); }

  // Starts `request` (its target, options and the window's own sinks; the
  // run finds the facts of its lines only when asked for, and keeps what
  // each line stands for and the folders it checked) on the worker. The
  // report shown so far is forgotten. `from_controls`: it checks what the
  // controls chose, not files given otherwise. False when no worker could
  // be had: nothing has started, and RunHere runs it instead.
  bool Start(RunRequest request, bool from_controls);
  // The run of the last Start that could not have a worker, here and now;
  // End follows.
  void RunHere();
  bool Running() const { return handoff_ != nullptr; }
  // Calls the run under way off; it ends at its next look.
  void CallOff();
  // The run's latest status, when it has a new one.
  std::optional<std::string> TakeStatus();

  // How a run ended, in words.
  struct Ended {
    RunOutcome::End end = RunOutcome::End::kFinished;
    // The status line: the counts, "Run cancelled", or why its report
    // would have been wrong.
    std::string status;
    // kUntrusted: the message the window shows as an error.
    std::string failure;
  };
  // On the window's thread, after RunOver (or RunHere).
  Ended End();

  // The report shown: what its run was asked for (to run it again, and to
  // tell whether it is out of date), and the folders it checked.
  const std::optional<RunRequest>& ShownRequest() const { return shown_; }
  bool ShownFromControls() const { return shown_from_controls_; }
  const std::vector<std::string>& Folders() const { return folders_.Folders(); }
  // What each line of the report shown stands for.
  const LineDetailsKeeper& line_details() const { return line_details_; }
  // No report shows any more: what its lines stand for and their facts go.
  void Forget();

  // What line `line` of `report` (the report shown) stands for, with its
  // facts once found; nullopt for a line that is no bitmap or model line.
  std::optional<ReportLineDetails> DetailsOf(int line, const ShownReport& report) const;
  // Whether the report shown has facts to find for its lines.
  bool FindsFacts() const { return line_facts_ != nullptr; }
  // Whether a bitmap line's facts are still to be found (a report shown
  // whose facts have not been found for the line).
  bool FactsPending(int line) const;
  // Finds the facts of `details` (line `line`) on a worker, as they are
  // now; a line asked for while another is being found is found next (the
  // latest asked for, in its turn). FactsReady tells the window.
  void FindFacts(int line, const ReportLineDetails& details);
  // On the window's thread after FactsReady: the line whose facts were
  // found (-1 when none is left to take), the next one asked for started.
  int TakeFoundFacts();
  // Forgets the facts found of `line`, so that they are found again.
  void ForgetFactsOf(int line) { found_.erase(line); }
  bool FindingFacts() const { return finding_ >= 0; }

 private:
  void RunOnThisThread(const RunRequest& request);
  // Takes the facts found, once the worker has ended.
  int KeepFoundFacts();

  const VolumeLists& lists_;
  FileSystem& fs_;
  ShownRunEvents& events_;
  uint64_t names_limit_ = kModelNamesLimit;
  std::function<void()> step_;

  Worker run_worker_;
  std::unique_ptr<RunHandoff> handoff_;
  RunRequest asked_;
  bool asked_from_controls_ = false;
  RunOutcome outcome_;
  std::unique_ptr<LineFactsSource> run_facts_;
  std::optional<RunRequest> shown_;
  bool shown_from_controls_ = false;
  LineDetailsKeeper line_details_;
  RunFolders folders_;

  // The facts behind the lines shown, found when asked for; a few thousand
  // lines' facts kept.
  std::unique_ptr<LineFactsSource> line_facts_;
  std::map<int, BitmapLineFacts> found_;
  Worker facts_worker_;
  int finding_ = -1;
  std::optional<BitmapLineFacts> finding_result_;
  std::optional<std::pair<int, ReportLineDetails>> next_;
};
