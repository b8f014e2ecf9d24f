// The mend as a front end with a report already shown uses it: the same
// run again, quietly and with every fact, and the plan from it; where an
// application for that run keeps its backups and may write; the actions a
// user chose; the action that mends one bitmap of the report; and the
// image an action would make, for a preview.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mend/image_conversion.h"
#include "mend/mend_apply.h"
#include "mend/mend_plan.h"
#include "model_check/run_roles.h"
#include "model_check/volume_lists.h"
#include "platform/file_system.h"
#include "runs/run.h"

struct PlannedRun {
  RunOutcome outcome;  // the plan holds nothing unless it finished
  MendPlan plan;
};

// Runs `target` again with every fact and the bitmap files of every folder
// it walks, and makes the plan from them; `cancel` may call it off.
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
