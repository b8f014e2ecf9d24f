#include "runs/run.h"

#include <new>
#include <optional>
#include <utility>

#include "facts/fact_finder.h"
#include "model_check/check_context.h"
#include "model_check/model_read_ahead.h"
#include "platform/file_path.h"
#include "report/report_writer.h"
#include "runs/report_runs.h"
#include "runs/run_failures.h"

RunTarget RunTarget::Files(std::vector<std::string> paths) {
  return RunTarget{.kind = Kind::kFiles, .paths = std::move(paths), .folder = {}};
}

RunTarget RunTarget::SelectedFiles(const std::string& folder, const std::vector<std::string>& names) {
  std::vector<std::string> paths;
  paths.reserve(names.size());
  for (const std::string& name : names) paths.push_back(JoinFolderPath(folder, name));
  return RunTarget{.kind = Kind::kFiles, .paths = std::move(paths), .folder = folder};
}

RunTarget RunTarget::Folder(std::string folder, bool with_subfolders) {
  return RunTarget{.kind = with_subfolders ? Kind::kTree : Kind::kFolder, .paths = {}, .folder = std::move(folder)};
}

LineFactsSource::LineFactsSource(const VolumeLists& lists, FileSystem& fs, ReportOptions options)
    : context_(std::make_unique<CheckContext>(lists, fs, status_, options)),
      finder_(std::make_unique<FactFinder>(*context_)) {}

LineFactsSource::~LineFactsSource() = default;

std::optional<BitmapLineFacts> LineFactsSource::Find(const std::string& model_path, const clsBMPStatus& bitmap,
                                                     bool mapped, bool examined) {
  // A record of the one model and bitmap, checked as a file run checks its
  // models: by path, each in its own folder.
  clsFolderStatus record;
  clsModelStatus& model = record.colModels.emplace_back();
  model.strName = std::string(BaseName(model_path));
  std::vector<clsBMPStatus>& group = mapped ? model.colMappedBitmaps : model.colStandardBitmaps;
  group.push_back(bitmap);
  const std::vector<std::string> paths{model_path};
  SectionFacts facts;
  finder_->FindFacts(record, std::string(), &paths, examined, RecordPart(), facts);
  ReportSection section;
  section.record = &record;
  section.model_paths = &paths;
  section.facts = &facts;
  ReportLine line;
  line.kind = !examined ? LineKind::kBitmapName : mapped ? LineKind::kMappedBitmap : LineKind::kOtherBitmap;
  line.model = &model;
  line.bitmap = &group.front();
  return LineFacts(section, line);
}

Run::Run(FileSystem& fs, StatusLine& status) : fs_(fs), status_(status) {}

Run::~Run() = default;

void Run::GuardOutput(const std::string& path) {
  if (const std::optional<FileIdentity> id = IdentityOfFile(path)) {
    fs_.WatchInput(*id);
    guarded_.push_back({path, *id});
  }
}

RunOutcome Run::Start(const VolumeLists& lists, const RunTarget& target, ReportOptions options) {
  RunOutcome outcome;
  line_facts_.reset();
  walked_.reset();
  // A failure the disk met before this run (reading the lists, an earlier
  // run) is none of this run's.
  fs_.TakeResourceFailure();
  ReportWriter report(options, status_, sinks_);
  NameLimit name_limit(names_limit_);
  bool finished = false;
  try {
    // The model files are read on a second thread while this one resolves
    // bitmaps and writes the report, in the same order as without it.
    ModelReadAhead read_ahead(fs_, kReadAheadDepth, &name_limit);
    CheckContext context(lists, fs_, status_, options);
    context.SetReadAhead(&read_ahead);
    context.SetNameLimit(&name_limit);
    context.SetCancel(cancel_);
    // Facts beside the records only when asked for: a plain run builds none
    // of their indexes, one that shows only orphans no lead index. A finder
    // for facts asked for later has a context of its own, which outlives
    // this run's.
    std::optional<FactFinder> finder;
    FactFinder* feeding = nullptr;
    if (facts_ == RunFacts::kOrphans || facts_ == RunFacts::kAll) {
      finder.emplace(context, facts_ == RunFacts::kAll);
      feeding = &*finder;
    } else if (facts_ == RunFacts::kOnRequest) {
      line_facts_ = std::make_unique<LineFactsSource>(lists, fs_, options);
      feeding = &line_facts_->finder();
    }
    if (target.kind == RunTarget::Kind::kFiles) {
      finished = ProcessFiles(target.paths, context, report, feeding);
    } else {
      finished = ProcessFolder(target.folder, target.kind == RunTarget::Kind::kTree, context, report, feeding,
                               limits_);
    }
    if (keep_walked_ && finished && finder) walked_ = std::make_unique<WalkedBitmaps>(finder->TakeWalked());
  } catch (const std::bad_alloc&) {
    outcome.failure = std::string(kOutOfMemoryText);
  }
  status_.ClearStatus();
  if (outcome.failure.empty() && !finished) {
    line_facts_.reset();
    outcome.end = RunOutcome::End::kCancelled;
    outcome.clean = false;
    return outcome;
  }
  // Names past the limit, or a file that could not be read for want of
  // descriptors or memory and was taken for an unreadable one: the report
  // would be wrong. So would one that read a file it is to be saved over.
  if (outcome.failure.empty()) {
    if (std::optional<std::string> untrusted = UntrustedRunText(name_limit, fs_.TakeResourceFailure())) {
      outcome.failure = std::move(*untrusted);
    }
  }
  if (outcome.failure.empty()) {
    for (const Guarded& output : guarded_) {
      if (fs_.OpenedForReading(output.id)) {
        outcome.failure = output.path + ": is an input of this run; not overwritten";
        break;
      }
    }
  }
  if (outcome.failure.empty() && guards_ != nullptr) {
    if (const std::optional<std::string> read = guards_->FirstRead()) {
      outcome.failure = *read + ": is an input of this run; not overwritten";
    }
  }
  if (!outcome.failure.empty()) {
    line_facts_.reset();
    report.AbandonReport();
    outcome.end = RunOutcome::End::kUntrusted;
    outcome.clean = false;
    return outcome;
  }
  outcome.end = RunOutcome::End::kFinished;
  outcome.summary = report.summary();
  outcome.clean = report.blnAllClean;
  outcome.no_models = !report.AnySection();
  return outcome;
}

void OutputGuards::Add(const std::string& path) {
  if (const std::optional<FileIdentity> id = IdentityOfFile(path)) {
    fs_.WatchInput(*id);
    guarded_.push_back({path, *id});
  }
}

std::optional<std::string> OutputGuards::FirstRead() const {
  for (const Guarded& output : guarded_) {
    if (fs_.OpenedForReading(output.id)) return output.path;
  }
  return std::nullopt;
}

RunResult StartRun(const RunRequest& request, const VolumeLists& lists, FileSystem& fs, StatusLine& status) {
  Run run(fs, status);
  for (ReportSink* sink : request.sinks) run.AddSink(*sink);
  run.SetFacts(request.facts);
  run.KeepWalkedBitmaps(request.keep_walked_bitmaps);
  run.SetCancel(request.cancel);
  run.SetModelNamesLimit(request.names_limit);
  if (request.part_limits) run.SetRecordPartLimits(*request.part_limits);
  run.SetOutputGuards(request.guards);
  RunResult result;
  result.outcome = run.Start(lists, request.target, request.options);
  result.line_facts = run.TakeLineFacts();
  result.walked = run.TakeWalkedBitmaps();
  return result;
}
