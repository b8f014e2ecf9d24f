/*
 * Keeps one window's run session: a request runs on run_worker_ through a fresh RunHandoff that
 * carries status and calling off between threads, and End, on the window's thread, either promotes
 * the asked request and its facts source to the shown report or forgets everything. Running() is
 * just whether a handoff exists, so Start refuses a second run until End resets it. One line's
 * facts at a time are found on facts_worker_; a line asked for meanwhile waits in next_, and
 * results land in found_, a bounded cache keyed by line.
 */
#include "runs/shown_run.h"

#include <exception>
#include <utility>

#include "platform/file_path.h"

namespace {

constexpr char kAppTitle[] = "Brindleck";
constexpr char kTitleDash[] = " \u2014 ";
// Past this many lines' facts the kept ones are dropped and found again
// when asked for.
constexpr size_t kFactsKept = 4096;

}  // namespace

RunRequest RequestOf(const WindowChoices& choices) {
  const std::string folder = TrimTrailingSlashes(choices.folder);  // the root "/" becomes ""
  RunRequest request{.options = choices.options};
  request.target = choices.mode == WindowChoices::Mode::kFiles
                       ? RunTarget::SelectedFiles(folder, choices.selected)
                       : RunTarget::Folder(folder, choices.mode == WindowChoices::Mode::kTree);
  return request;
}

std::optional<std::string> NothingToCheck(const RunRequest& request) {
  // Nothing selected is nothing checked: no report, and no clean bill of
  // health for it.
  if (request.target.kind == RunTarget::Kind::kFiles && request.target.paths.empty()) {
    return "Nothing to check: select model files in the file list";
  }
  return std::nullopt;
}

std::string FolderTitle(const std::string& folder) { return std::string(kAppTitle) + kTitleDash + folder; }

std::string FilesTitle(size_t count) {
  return std::string(kAppTitle) + kTitleDash + std::to_string(count) + (count == 1 ? " file" : " files");
}

ShownRun::ShownRun(const VolumeLists& lists, FileSystem& fs, ShownRunEvents& events)
    : lists_(lists), fs_(fs), events_(events) {}

ShownRun::~ShownRun() { Close(); }

void ShownRun::Close() {
  // A run under way is called off and waited for: it uses this session's
  // members to its end.
  CallOff();
  run_worker_.Wait();
  facts_worker_.Wait();
}

bool ShownRun::Start(RunRequest request, bool from_controls) {
  if (Running()) return false;
  // Forget runs first so line_details_ starts empty and any facts lookup is waited for; the
  // handoff made below is what Running reports until End.
  Forget();
  asked_ = std::move(request);
  asked_from_controls_ = from_controls;
  handoff_ = std::make_unique<RunHandoff>();
  handoff_->SetStep(step_);
  // The worker reads asked_ rather than a copy, which holds because Start refuses while Running
  // and only End clears it.
  return run_worker_.Start([this](const std::atomic<bool>& /*called_off*/) {
    RunOnThisThread(asked_);
    events_.RunOver();
  });
}

void ShownRun::RunHere() {
  if (Running() && !run_worker_.Started()) RunOnThisThread(asked_);
}

void ShownRun::RunOnThisThread(const RunRequest& request) {
  RunRequest run = request;
  // The facts behind the lines, leads included, are found when asked for;
  // during the run the finder only learns the folders.
  run.facts = RunFacts::kOnRequest;
  run.sinks.push_back(&line_details_);
  run.sinks.push_back(&folders_);
  run.cancel = handoff_.get();
  run.names_limit = names_limit_;
  try {
    RunResult result = StartRun(run, lists_, fs_, *handoff_);
    outcome_ = std::move(result.outcome);
    // The facts source is kept only for a finished run; End moves it into line_facts_.
    if (outcome_.end == RunOutcome::End::kFinished) run_facts_ = std::move(result.line_facts);
  } catch (const std::exception& error) {
    // The sinks may hold part of a report: it is not shown.
    outcome_ = RunOutcome();
    outcome_.end = RunOutcome::End::kUntrusted;
    outcome_.failure = error.what();
  }
}

void ShownRun::CallOff() {
  if (handoff_) handoff_->Cancel();
}

std::optional<std::string> ShownRun::TakeStatus() {
  return handoff_ ? handoff_->TakeStatus() : std::nullopt;
}

ShownRun::Ended ShownRun::End() {
  run_worker_.Wait();
  // Resetting the handoff ends Running; after the wait above the worker no longer uses it.
  handoff_.reset();
  const RunOutcome outcome = std::exchange(outcome_, RunOutcome());
  Ended ended{.end = outcome.end, .status = {}, .failure = {}};
  switch (outcome.end) {
    case RunOutcome::End::kFinished:
      shown_ = std::move(asked_);
      shown_from_controls_ = asked_from_controls_;
      line_facts_ = std::move(run_facts_);
      ended.status = SummaryLine(outcome.summary);
      break;
    case RunOutcome::End::kCancelled:
      ended.status = "Run cancelled";
      break;
    case RunOutcome::End::kUntrusted:
      ended.status = outcome.failure;
      ended.failure = outcome.failure;
      break;
  }
  if (outcome.end != RunOutcome::End::kFinished) {
    // A report called off, or one that would be wrong: none shows.
    run_facts_.reset();
    Forget();
  }
  // Cleared whatever the end; on a finish it was already moved into shown_.
  asked_ = RunRequest();
  return ended;
}

void ShownRun::Forget() {
  // A lookup in flight uses line_facts_, so it is waited for before that source is dropped below.
  facts_worker_.Wait();
  finding_ = -1;
  finding_result_.reset();
  next_.reset();
  found_.clear();
  line_facts_.reset();
  shown_.reset();
  shown_from_controls_ = false;
  line_details_.Clear();
}

std::optional<ReportLineDetails> ShownRun::DetailsOf(int line, const ShownReport& report) const {
  std::optional<ReportLineDetails> details = line_details_.At(line, report);
  if (!details || details->kind != ReportLineDetails::Kind::kBitmap) return details;
  if (const auto found = found_.find(line); found != found_.end()) details->bitmap = found->second;
  return details;
}

bool ShownRun::FactsPending(int line) const { return line_facts_ != nullptr && !found_.contains(line); }

void ShownRun::FindFacts(int line, const ReportLineDetails& details) {
  // Asking again for the line already being found does nothing.
  if (line_facts_ == nullptr || line == finding_) return;
  if (finding_ >= 0) {
    // While one lookup runs, only the latest request is held; an earlier queued one is replaced.
    next_.emplace(line, details);
    return;
  }
  finding_ = line;
  facts_worker_.StartOrDoHere([this, details](const std::atomic<bool>& /*called_off*/) {
    auto facts = line_facts_->Find(details.model_path, details.record, details.mapped, details.bitmap.examined);
    // With no facts found, the details' own bitmap facts are kept, so the line stops being pending
    // once taken.
    finding_result_ = facts ? std::move(facts) : details.bitmap;
    events_.FactsReady();
  });
}

int ShownRun::KeepFoundFacts() {
  facts_worker_.Wait();
  if (finding_ < 0 || !finding_result_) return -1;
  // The whole cache is dropped, not trimmed: with 4096 lines kept, the next line found leaves a
  // map of one.
  if (found_.size() >= kFactsKept) found_.clear();
  const int line = std::exchange(finding_, -1);
  found_[line] = std::move(*finding_result_);
  finding_result_.reset();
  return line;
}

int ShownRun::TakeFoundFacts() {
  const int line = KeepFoundFacts();
  if (next_) {
    const auto [next_line, details] = std::move(*next_);
    next_.reset();
    // A queued line whose facts were found meanwhile is not looked up again.
    if (!found_.contains(next_line)) FindFacts(next_line, details);
  }
  return line;
}
