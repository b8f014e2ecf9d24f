/*
 * Serves a front end that has already shown a report: it runs the same target again quietly to
 * build a mend plan, and works out where an application may write and keep backups. It also
 * narrows a plan to the actions a user chose, finds the sure action behind one reported bitmap,
 * reads palette files, and makes the bytes an action would write for a preview. PlanRun feeds a
 * MendPlanner through the run, then asks it for the plan from the run's walked bitmaps.
 */
#include "mend/mend_session.h"

#include <utility>

#include "model_check/folder_check.h"
#include "platform/file_path.h"

namespace {

// Discards the status updates of the rerun, so it runs without showing progress.
class QuietStatus final : public StatusLine {
 public:
  void SetStatus(std::string_view /*text*/) override {}
  void ClearStatus() override {}
};

}  // namespace

PlannedRun PlanRun(FileSystem& fs, const VolumeLists& lists, const RunTarget& target, bool mapped_defaults,
                   RunCancel* cancel) {
  QuietStatus status;
  MendPlanner planner(mapped_defaults);
  RunResult run = StartRun({.target = target,
                            .options = {.all_bmps = false, .mapped_defaults = mapped_defaults},
                            .facts = RunFacts::kAll,
                            .sinks = {&planner},
                            .keep_walked_bitmaps = true,
                            .cancel = cancel},
                           lists, fs, status);
  PlannedRun planned;
  planned.outcome = run.outcome;
  // A cancelled or failed run returns an empty plan, so a partial rerun never yields actions.
  if (planned.outcome.end != RunOutcome::End::kFinished) return planned;
  planned.plan = planner.Plan(fs, run.walked.get());
  return planned;
}

ApplySettings SettingsFor(const RunTarget& target, FileSystem& fs, const std::string& backup_dir, int64_t pid) {
  ApplySettings settings;
  std::string root;
  if (target.kind == RunTarget::Kind::kFiles) {
    for (const std::string& path : target.paths) {
      const std::string model_folder = ParentFolder(path);
      // In a file run, the first model's folder is the root for the default backup folder, and
      // each model's resolved folder is a write root.
      if (root.empty()) root = model_folder;
      if (const auto resolved = fs.ResolvedPath(model_folder)) settings.roots.push_back(*resolved);
    }
  } else {
    root = target.folder.empty() ? "/" : target.folder;
    // A folder that cannot be resolved adds no root.
    if (const auto resolved = fs.ResolvedPath(root)) settings.roots.push_back(*resolved);
  }
  settings.backup_parent = backup_dir.empty() ? JoinPath(root, kBackupFolderName) : backup_dir;
  settings.pid = pid;
  // A second application in the same second of one process (the window
  // may apply one step, then another) gets a folder of its own.
  const std::string name = BackupName(pid);
  settings.backup_name = name;
  // Appends "-2", "-3" and so on until the candidate path reads as kOther, for example "name-2"
  // when "name" already exists.
  for (int count = 2; fs.KindOf(JoinPath(settings.backup_parent, settings.backup_name)) != EntryKind::kOther; ++count) {
    settings.backup_name = name + "-" + std::to_string(count);
  }
  return settings;
}

MendPlan ChosenActions(const MendPlan& plan, const std::vector<bool>& chosen) {
  MendPlan kept = plan;
  kept.actions.clear();
  // Positions past the end of `chosen` count as not chosen; the palette and dither settings are
  // kept.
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
    // The first sure action matches, either by model and looked-for name, or by the file it writes
    // when `file` is given.
    if ((action.model == model_path && action.bitmap == looked_for) || (!file.empty() && action.target == file)) {
      return index;
    }
  }
  return std::nullopt;
}

std::optional<Palette> ReadPalette(FileSystem& fs, const std::string& path, std::string& error) {
  FileRead read = fs.ReadWholeFileUpTo(path, kMaxPaletteBytes);
  if (read.error == kFileTooLargeError) {
    // File header, the largest information header, 256 entries.
    constexpr size_t kBmpHead = 14 + 124 + 4 * kPaletteSize;
    if (auto head = fs.ReadHeader(path, kBmpHead); head && head->starts_with("BM")) {
      // The head replaces the failed read with error 0, so a large BMP is judged by its palette
      // alone. Any other large file keeps its too-large error.
      read = FileRead{std::move(*head), 0};
    }
  }
  if (!read.ok()) {
    error = ReadErrorText(fs, path, read.error, kMaxPaletteBytes);
    return std::nullopt;
  }
  return ReadPaletteFile(read.bytes, error);
}

std::optional<std::string> PreviewBytes(const MendAction& action, FileSystem& fs, const ConversionSettings& settings,
                                        std::string& error) {
  if (!IsSure(action.kind)) {
    error = "nothing is planned";
    return std::nullopt;
  }
  FileRead source = ReadSource(fs, action.source);
  if (!source.ok()) {
    error = ReadErrorText(fs, action.source, source.error, kMaxSourceBytes);
    return std::nullopt;
  }
  // A copy of a valid file previews as the file itself, with no conversion.
  if (action.kind == MendKind::kCopy && !action.convert) return std::move(source.bytes);
  const auto format = ImageFormatOf(source.bytes, SplitPath(action.source).name);
  if (!format) {
    error = "not an image this tool reads";
    return std::nullopt;
  }
  // Converted now with the current settings, so the preview reflects the palette and dithering
  // chosen at this moment.
  auto conversion = ConvertToEightBitBmp(source.bytes, *format, settings, error);
  if (!conversion) return std::nullopt;
  return std::move(conversion->bmp);
}
