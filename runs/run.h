// One run, built in one place: what to check, the report options fixed when
// it starts, the small roles of whoever started it (status, cancel) and the
// sinks its lines go to. It makes the check context, the model read-ahead,
// the names limit, the fact finder and the report writer, decides whether
// its report can be trusted and gives one outcome. A front end chooses the
// sinks, starts the run and reads the outcome.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "facts/walked_bitmaps.h"
#include "model_check/check_records.h"
#include "model_check/folder_check.h"
#include "model_check/model_scan.h"
#include "model_check/run_roles.h"
#include "model_check/volume_lists.h"
#include "platform/file_system.h"
#include "report/line_facts.h"
#include "report/report_sink.h"
#include "report/run_summary.h"

class CheckContext;
class FactFinder;

// What a run checks.
struct RunTarget {
  enum class Kind : uint8_t { kFiles, kFolder, kTree };
  Kind kind = Kind::kFiles;
  // kFiles: each model's path, used exactly as given.
  std::vector<std::string> paths;
  // kFolder and kTree: the folder without a trailing "/" ("" for the root);
  // kFiles chosen in a folder: that folder.
  std::string folder;
  bool operator==(const RunTarget&) const = default;

  static RunTarget Files(std::vector<std::string> paths);
  // "Check File": the models `names` of `folder` (no trailing "/"; "" for the root).
  static RunTarget SelectedFiles(const std::string& folder, const std::vector<std::string>& names);
  static RunTarget Folder(std::string folder, bool with_subfolders);
};

// Which facts a run finds beside its records.
enum class RunFacts : uint8_t {
  kNone,
  kOrphans,    // a folder's orphan bitmaps, reasons, the file a bitmap was found as; no lead index
  kAll,        // and leads for missing bitmaps
  kOnRequest,  // none during the run; a line's facts are found after it, when asked for
};

struct RunOutcome {
  enum class End : uint8_t {
    kFinished,   // the sinks have the whole report
    kCancelled,  // called off: every sink dropped it
    kUntrusted,  // it went to its end, but its report would be wrong: every sink dropped it
  };
  End end = End::kFinished;
  // kUntrusted: why, in the words both programs show.
  std::string failure;
  RunSummary summary;
  // The report shows no problem.
  bool clean = true;
  // The report closes with "No DE3D Model Files found": a folder run found
  // neither model nor DTS file, and no folder it could not read.
  bool no_models = false;
};

// The facts behind a finished run's lines, found one line at a time when
// asked for (RunFacts::kOnRequest), as the run would have found them beside
// its sections but as the files stand now. Not for use from two threads at
// once.
class LineFactsSource {
 public:
  LineFactsSource(const VolumeLists& lists, FileSystem& fs, ReportOptions options);
  ~LineFactsSource();
  LineFactsSource(const LineFactsSource&) = delete;
  LineFactsSource& operator=(const LineFactsSource&) = delete;

  // The facts of one bitmap of the model at `model_path`, as the run checked
  // it. `mapped`: one of the model's mapped bitmaps; `examined`: it was
  // examined (a mapped bitmap is not while mapped defaults are off).
  // nullopt where the run would have had none.
  std::optional<BitmapLineFacts> Find(const std::string& model_path, const clsBMPStatus& bitmap, bool mapped,
                                      bool examined);

  FactFinder& finder() { return *finder_; }

 private:
  class QuietStatus final : public StatusLine {
   public:
    void SetStatus(std::string_view /*text*/) override {}
    void ClearStatus() override {}
  } status_;
  std::unique_ptr<CheckContext> context_;
  std::unique_ptr<FactFinder> finder_;
};

// Files a front end writes after its run, named before anything is read
// (the list files included): a run that reads one of them ends kUntrusted,
// so that no output is put over an input.
class OutputGuards {
 public:
  explicit OutputGuards(FileSystem& fs) : fs_(fs) {}
  // `path` as the user named it; a file that is not there yet reads as
  // nothing and needs no guard.
  void Add(const std::string& path);
  // The first guarded file the file system saw opened for reading.
  std::optional<std::string> FirstRead() const;

 private:
  struct Guarded {
    std::string path;
    FileIdentity id;
  };
  FileSystem& fs_;
  std::vector<Guarded> guarded_;
};

// What a front end asks of a run: what it checks, the report options fixed
// as it starts, which facts are found beside its records, the sinks its
// lines go to and who may call it off. runs/ alone builds the run from it.
struct RunRequest {
  RunTarget target = {};
  ReportOptions options = {};
  RunFacts facts = RunFacts::kNone;
  // Sinks fed the run's lines, in order; each must outlive the run.
  std::vector<ReportSink*> sinks = {};
  // Keeps the bitmap files of every folder walked (RunFacts::kAll only).
  bool keep_walked_bitmaps = false;
  RunCancel* cancel = nullptr;
  // The most bytes of bitmap names one model may give.
  uint64_t names_limit = kModelNamesLimit;
  // A folder's record reaches the sinks in parts of at most this much.
  std::optional<RecordPartLimits> part_limits = {};
  // The outputs the front end writes afterwards; nullptr for none.
  const OutputGuards* guards = nullptr;
};

// What a run leaves besides its lines in the sinks.
struct RunResult {
  RunOutcome outcome;
  // RunFacts::kOnRequest, a finished run: the facts behind its lines, to be
  // kept as long as its report is shown.
  std::unique_ptr<LineFactsSource> line_facts;
  // keep_walked_bitmaps, a finished run: the bitmap files of every folder
  // it walked.
  std::unique_ptr<WalkedBitmaps> walked;
};

// Runs what `request` asks against `lists`, from InitialiseReport to
// FinaliseReport, with `status` told how it goes.
RunResult StartRun(const RunRequest& request, const VolumeLists& lists, FileSystem& fs, StatusLine& status);

// The run itself: built by StartRun, and by tests that set it up piece by
// piece.
class Run {
 public:
  // How many model files are read ahead of the check: enough to keep the
  // reading thread busy through a stretch of small models, few enough that
  // a run called off has little to drop (names are held to their own
  // budget, whatever the depth).
  static constexpr size_t kReadAheadDepth = 64;

  Run(FileSystem& fs, StatusLine& status);
  ~Run();
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  // Each set before Start.
  // Who may call the run off (nullptr: nobody); it must outlive the run.
  void SetCancel(RunCancel* cancel) { cancel_ = cancel; }
  // The most bytes of bitmap names one model may give.
  void SetModelNamesLimit(uint64_t bytes) { names_limit_ = bytes; }
  void SetFacts(RunFacts facts) { facts_ = facts; }
  // A sink fed the run's lines, in the order added; it must outlive the run.
  void AddSink(ReportSink& sink) { sinks_.push_back(&sink); }
  // A file the run writes afterwards (`path`, as the user named it): a run
  // that reads it gives kUntrusted, so that no output is put over an input.
  // Set before anything is read, the list files included.
  void GuardOutput(const std::string& path);
  // Outputs named before the run, as GuardOutput names them.
  void SetOutputGuards(const OutputGuards* guards) { guards_ = guards; }
  // Keeps the bitmap files of every folder walked (RunFacts::kAll only),
  // for TakeWalkedBitmaps after the run.
  void KeepWalkedBitmaps(bool keep) { keep_walked_ = keep; }
  // A folder's record reaches the sinks in parts of at most this much.
  void SetRecordPartLimits(RecordPartLimits limits) { limits_ = limits; }

  // Checks `target` against `lists` from InitialiseReport to FinaliseReport.
  // Out of memory ends the run as kUntrusted, never with an exception.
  RunOutcome Start(const VolumeLists& lists, const RunTarget& target, ReportOptions options);

  // With RunFacts::kOnRequest, after a finished run: the facts behind its
  // lines, to be kept as long as its report is shown; nullptr otherwise.
  std::unique_ptr<LineFactsSource> TakeLineFacts() { return std::move(line_facts_); }
  // With KeepWalkedBitmaps, after a finished run: the bitmap files of every
  // folder it walked; nullptr otherwise.
  std::unique_ptr<WalkedBitmaps> TakeWalkedBitmaps() { return std::move(walked_); }

 private:
  FileSystem& fs_;
  StatusLine& status_;
  RunCancel* cancel_ = nullptr;
  uint64_t names_limit_ = kModelNamesLimit;
  RunFacts facts_ = RunFacts::kNone;
  std::vector<ReportSink*> sinks_;
  struct Guarded {
    std::string path;
    FileIdentity id;
  };
  std::vector<Guarded> guarded_;
  const OutputGuards* guards_ = nullptr;
  RecordPartLimits limits_;
  std::unique_ptr<LineFactsSource> line_facts_;
  bool keep_walked_ = false;
  std::unique_ptr<WalkedBitmaps> walked_;
};
