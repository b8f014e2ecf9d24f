// A plan carried out, and put back. Each file replaced is first copied into
// a backup folder, and a journal there records the trees the application
// may change and every step before it is taken, with the SHA-256 of the
// bytes before and after and the temporary name it writes under; a step
// writes its bytes beside the target under that name, syncs them and then
// puts them in place in one rename (or link, for a file that must not
// exist yet), so a mend stopped at any moment leaves each file as it was
// or as planned, and the journal tells which. Every write is relative to
// a folder reached from its tree without following a link. Undo puts back
// only files whose bytes are still those the mend wrote, and only inside
// the trees it may trust.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "mend/image_conversion.h"
#include "mend/mend_plan.h"
#include "platform/file_system.h"

// The folder below the mended folder that keeps every application's backup
// folder: model_check/folder_check.h's kBackupFolderName.
struct ApplySettings {
  // Where this application's folder is made (made itself when missing):
  // `<root>/.brindleck-backup`, or the folder the user chose.
  std::string backup_parent;
  // This application's folder's name: "<UTC time>-<process id>".
  std::string backup_name;
  // Every path written lies in one of these folders or below it (resolved,
  // no trailing "/"), reached from it without following a link. The
  // journal records them; the first is the tree it belongs to.
  std::vector<std::string> roots;
  ConversionSettings conversion;
  // The process id in the temporary names.
  int64_t pid = 0;
  // Asked before each sure step with its place among them (from 0) and
  // their number; false stops the application there, between two steps,
  // and the steps not tried are skipped as called off. Unset: every step.
  std::function<bool(size_t step, size_t steps)> proceed;
};

enum class StepEnd : uint8_t { kApplied, kSkipped, kFailed };
// "applied", "skipped" or "failed".
std::string_view StepEndText(StepEnd end);

struct StepOutcome {
  size_t action = 0;  // its position in the plan
  StepEnd end = StepEnd::kApplied;
  std::string why;  // for a step skipped or failed; a note for one applied
};

struct ApplyOutcome {
  std::string journal;  // its path; empty when nothing was written
  std::vector<StepOutcome> steps;
  std::string error;  // the backup folder or the journal could not be made
  bool called_off = false;  // `proceed` stopped it
};

// Carries out the plan's sure actions in order; a step that fails or is
// skipped leaves its file as it was, and the others go on.
ApplyOutcome ApplyPlan(const MendPlan& plan, FileSystem& fs, const ApplySettings& settings);

// "20261213T142233Z-4711": now in UTC, and the process.
std::string BackupName(int64_t pid);

struct UndoOutcome {
  std::vector<std::string> restored;  // put back as they were
  std::vector<std::string> removed;   // created by the mend, removed
  struct Left {
    std::string path;
    std::string why;
  };
  std::vector<Left> left;  // changed since the mend, or could not be put back
  std::string error;       // the journal could not be read or trusted; nothing done
  // With `error`: the journal is kept outside this tree, which undoes it
  // when named.
  std::string tree_to_name;
};

// The most a journal may hold: an undo refuses a larger file unread.
inline constexpr int64_t kJournalSizeLimit = int64_t{64} << 20;

struct UndoSettings {
  // The process id in the temporary names.
  int64_t pid = 0;
  // Trees the user names as the journal's own (resolved or not): needed
  // for a journal kept outside its tree, and for the other folders of an
  // application to several. Each must be a tree the journal records,
  // where it records any.
  std::vector<std::string> trees;
};

// Puts back what the application of `journal` changed, newest step first,
// acting only inside the trees it may trust: the journal's own tree when
// the journal lies in that tree's backup folder, and the trees given. A
// step naming anything else is left and named.
UndoOutcome UndoMend(const std::string& journal, FileSystem& fs, const UndoSettings& settings);
// The same with no tree given.
UndoOutcome UndoMend(const std::string& journal, FileSystem& fs, int64_t pid);
