#include "model_check/folder_check.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <unordered_set>

#include "platform/file_path.h"
#include "model_check/mod_utils.h"
#include "model_check/model_check.h"

namespace {

// The DTS names of one folder, claimed one by one by its models; a name that
// stands twice is claimed first-come. The entries come in the listing's
// order, which is by upper-cased name, so a name is found by halving.
class DtsNameList {
 public:
  explicit DtsNameList(std::vector<const FolderListing::Entry*> entries)
      : entries_(std::move(entries)), claimed_(entries_.size(), false) {}

  // Claims the first entry of that name not yet claimed; false when there
  // is none.
  bool Remove(const std::string& upper_name) {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), upper_name,
                               [](const FolderListing::Entry* entry, const std::string& key) { return entry->upper < key; });
    for (; it != entries_.end() && (*it)->upper == upper_name; ++it) {
      const auto at = static_cast<size_t>(it - entries_.begin());
      if (!claimed_[at]) {
        claimed_[at] = true;
        return true;
      }
    }
    return false;
  }

  template <typename Visit>
  void ForEachLeft(Visit visit) const {
    for (size_t i = 0; i < entries_.size(); ++i) {
      if (!claimed_[i]) visit(*entries_[i]);
    }
  }

 private:
  std::vector<const FolderListing::Entry*> entries_;
  std::vector<bool> claimed_;
};

// The folder path less the `cut` leading characters of the folder the run
// checks.
std::string SectionHeading(const std::string& folder, size_t cut) {
  return cut < folder.size() ? folder.substr(cut) : std::string();
}

// A folder listed before the folder checked before it is done, so that its
// first models can be announced to the read-ahead in time: the read-ahead
// then never waits between folders.
struct PlannedFolder {
  std::string folder;                     // ending in "/"
  const FolderListing* listing = nullptr;  // nullptr: it cannot be listed
  std::vector<const FolderListing::Entry*> dml_names;
  size_t announced = 0;  // its first models announced so far
};

PlannedFolder PlanFolder(std::string folder, const FolderListing* listing) {
  PlannedFolder plan{std::move(folder), listing, {}, 0};
  if (listing != nullptr) plan.dml_names = FindFiles(*listing, modUtils::kModelFileExtension);
  return plan;
}

// The path a model is opened by: under the name its folder holds.
std::string ModelPath(const PlannedFolder& plan, size_t index) { return plan.folder + plan.dml_names[index]->name; }

// Announces models to the read-ahead a stretch ahead of the check, in
// order: the rest of the folder being checked, then the next folder's. Only
// a stretch is announced, so a folder of any size costs the read-ahead a
// bounded list.
class Announcer {
 public:
  explicit Announcer(CheckContext& context) : context_(context) {}

  // Model `index` of `current` is checked next (0 also for a folder without
  // models); `next` is the folder after it, if any.
  void Before(PlannedFolder& current, size_t index, PlannedFolder* next) {
    const size_t size = current.dml_names.size();
    const size_t ahead = current.announced - std::min(current.announced, index) +
                         (next != nullptr && current.announced == size ? next->announced : 0);
    if (ahead >= kStretch / 2) return;
    const size_t want = index + kStretch;
    Announce(current, want);
    if (next != nullptr && want > size) Announce(*next, want - size);
  }

 private:
  static constexpr size_t kStretch = 512;

  void Announce(PlannedFolder& plan, size_t up_to) {
    up_to = std::min(up_to, plan.dml_names.size());
    if (up_to <= plan.announced) return;
    paths_.clear();
    for (size_t i = plan.announced; i < up_to; ++i) paths_.push_back(ModelPath(plan, i));
    context_.ExpectModels(paths_);
    plan.announced = up_to;
  }

  CheckContext& context_;
  std::vector<std::string> paths_;
};

// Checks the models of one folder and hands its record on, in parts.
void CheckOneFolder(PlannedFolder& plan, PlannedFolder* next, Announcer& announcer, CheckContext& context,
                    FolderSink& sink, RecordPartLimits limits, size_t heading_cut) {
  const std::string& folder = plan.folder;
  const auto& dml_names = plan.dml_names;
  DtsNameList dts_names(FindFiles(*plan.listing, ".dts"));
  clsFolderStatus record;
  record.strName = SectionHeading(folder, heading_cut);
  std::vector<std::string> file_names;
  size_t held = 0;
  RecordPart part{true, false};
  const auto hand_on = [&](bool last) {
    part.last = last;
    clsFolderStatus piece;
    piece.strName = record.strName;
    piece.blnOK = record.blnOK;
    piece.colModels = std::move(record.colModels);
    sink.FolderChecked(std::move(piece), folder, part, file_names);
    file_names.clear();
    record.blnOK = true;
    record.colModels = {};
    held = 0;
    part.first = false;
  };

  for (size_t i = 0; i < dml_names.size(); ++i) {
    if (context.Cancelled()) return;  // a folder called off midway gives no more of its record
    const FolderListing::Entry* dml = dml_names[i];
    announcer.Before(plan, i, next);
    clsModelStatus model = CheckModelAs(ModelPath(plan, i), folder, dml->upper, context);
    const std::string dts_name = modUtils::DTSNameFor(dml->upper);
    if (dts_name.empty() || !dts_names.Remove(dts_name)) {
      model.intStatus = modelNoDTS;
    } else if (!modUtils::CompareDTSDML(dts_name, model.strName, folder)) {
      model.intStatus = modelMismatch;
    }
    if (model.intStatus != modelOK || !model.read_failure.empty()) record.blnOK = false;
    held += RecordBytes(model);
    record.colModels.push_back(std::move(model));
    file_names.push_back(dml->name);
    // Not the last model: the last part also takes the lone DTS files.
    if (i + 1 < dml_names.size() && (record.colModels.size() >= limits.models || held >= limits.bytes)) {
      hand_on(false);
    }
  }

  dts_names.ForEachLeft([&](const FolderListing::Entry& dts) {
    clsModelStatus lone;
    lone.strName = dts.upper;
    lone.intStatus = modelNoDML;
    record.colModels.push_back(std::move(lone));
    file_names.push_back(dts.name);
    record.blnOK = false;
  });

  // A folder with neither models nor DTS files has no section.
  if (part.first && record.colModels.empty()) return;
  hand_on(true);
}

}  // namespace

size_t RecordBytes(const clsModelStatus& model) {
  size_t bytes = sizeof(clsModelStatus) + model.strName.capacity() + model.read_failure.capacity();
  for (const auto* bitmaps : {&model.colStandardBitmaps, &model.colMappedBitmaps}) {
    bytes += bitmaps->capacity() * sizeof(clsBMPStatus);
    for (const clsBMPStatus& bitmap : *bitmaps) {
      // Names past the string's own room are held apart.
      if (bitmap.strName.capacity() > 15) bytes += bitmap.strName.capacity() + 1;
      if (bitmap.strMappedName.capacity() > 15) bytes += bitmap.strMappedName.capacity() + 1;
    }
  }
  return bytes;
}

std::vector<const FolderListing::Entry*> FindFiles(const FolderListing& listing, std::string_view extension) {
  const std::string upper_extension = modUtils::AsciiUpper(extension);
  std::vector<const FolderListing::Entry*> found;
  for (const auto& entry : listing.entries) {
    if (entry.upper.ends_with(upper_extension)) found.push_back(&entry);
  }
  return found;
}

void CheckFolder(const std::string& folder_path, bool with_subfolders, CheckContext& context, FolderSink& sink,
                 RecordPartLimits limits) {
  // Folders still to check, each ending in "/", the next on top. An explicit
  // stack keeps deep trees off the call stack.
  std::vector<std::string> pending{FolderPrefix(folder_path)};
  std::unordered_set<FolderId, FileIdentityHash> walked;
  if (const auto start = context.fs().IdentityOf(pending.front())) walked.insert(*start);
  bool first = true;

  // The next folder to check, listed and its subfolders put on the stack;
  // nullopt once there is none.
  const auto plan_next = [&]() -> std::optional<PlannedFolder> {
    while (!pending.empty()) {
      std::string folder = std::move(pending.back());
      pending.pop_back();
      // A folder already walked in this run, reached again through a link.
      if (!first) {
        if (const auto id = context.fs().IdentityOf(folder); id && !walked.insert(*id).second) continue;
      }
      first = false;
      const FolderListing* listing = context.ListingOf(folder);
      if (listing != nullptr && with_subfolders) {
        std::vector<std::string> subfolders;
        for (const auto& entry : listing->entries) {
          if (entry.name == kBackupFolderName) continue;
          if (context.KindOf(folder, entry) == EntryKind::kFolder) subfolders.push_back(folder + entry.name + kPathSeparator);
        }
        pending.insert(pending.end(), std::make_move_iterator(subfolders.rbegin()),
                       std::make_move_iterator(subfolders.rend()));
      }
      return PlanFolder(std::move(folder), listing);
    }
    return std::nullopt;
  };

  // Headings leave out the folder run, as the file list shows it: a root
  // with its separator, any other folder without its trailing separator.
  const size_t heading_cut = SectionHeadingCut(folder_path);
  Announcer announcer(context);
  std::optional<PlannedFolder> current = plan_next();
  while (current && !context.Cancelled()) {
    std::optional<PlannedFolder> next = plan_next();
    PlannedFolder* after = next ? &*next : nullptr;
    announcer.Before(*current, 0, after);
    if (current->listing == nullptr) {
      sink.FolderUnreadable(SectionHeading(current->folder, heading_cut), current->folder);
    } else {
      CheckOneFolder(*current, after, announcer, context, sink, limits, heading_cut);
      sink.FolderWalked(current->folder, *current->listing);
    }
    context.ForgetFolder(current->folder);
    current = std::move(next);
  }
}

bool AnyModelBelow(FileSystem& fs, const std::string& folder_path, size_t most_folders) {
  const std::string upper_extension = modUtils::AsciiUpper(modUtils::kModelFileExtension);
  std::deque<std::string> pending;
  std::unordered_set<FolderId, FileIdentityHash> seen;
  const std::string start = FolderPrefix(folder_path);
  if (const auto id = fs.IdentityOf(start)) seen.insert(*id);
  const auto subfolders_of = [&](const std::string& folder, const std::vector<FolderEntry>& entries) {
    for (const FolderEntry& entry : entries) {
      if (entry.name == kBackupFolderName) continue;
      const std::string path = folder + entry.name + kPathSeparator;
      const EntryKind kind = entry.kind == EntryKind::kUnknown ? fs.KindOf(path) : entry.kind;
      if (kind != EntryKind::kFolder) continue;
      // Through a link, a folder already seen is not walked again.
      if (const auto id = fs.IdentityOf(path); id && !seen.insert(*id).second) continue;
      pending.push_back(path);
    }
  };
  const std::optional<std::vector<FolderEntry>> top = fs.ListFolder(start);
  if (!top) return false;
  subfolders_of(start, *top);
  for (size_t listed = 0; !pending.empty() && listed < most_folders; ++listed) {
    const std::string folder = std::move(pending.front());
    pending.pop_front();
    const std::optional<std::vector<FolderEntry>> entries = fs.ListFolder(folder);
    if (!entries) continue;
    for (const FolderEntry& entry : *entries) {
      if (modUtils::AsciiUpper(entry.name).ends_with(upper_extension)) return true;
    }
    subfolders_of(folder, *entries);
  }
  return false;
}
