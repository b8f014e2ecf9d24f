// Checking a folder: its models paired with their DTS files, then, when
// asked, every folder below it, depth-first.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model_check/check_context.h"
#include "model_check/check_records.h"

// Where a folder check delivers each folder's result.
class FolderSink {
 public:
  virtual ~FolderSink() = default;
  // A folder that held model or DTS files, checked at `folder_path` (which
  // ends in "/"). A folder of many models comes in parts (`part`), in order.
  // `file_names`: the name on disk of each of the record's models (and lone
  // DTS files), in its order; the record holds them upper-cased.
  virtual void FolderChecked(clsFolderStatus folder, const std::string& folder_path, RecordPart part,
                             const std::vector<std::string>& file_names) = 0;
  // A folder that could not be opened or listed, under its section heading.
  virtual void FolderUnreadable(const std::string& heading, const std::string& folder_path) = 0;
  // Each folder the walk listed, once its own models are checked and while
  // its listing is still at hand (its subfolders known as such when the walk
  // goes below it).
  virtual void FolderWalked(const std::string& /*folder_path*/, const FolderListing& /*listing*/) {}
};

// The entries of a listing, of any kind, whose names end in `extension`
// (such as ".dml") in any case, in the listing's order.
std::vector<const FolderListing::Entry*> FindFiles(const FolderListing& listing, std::string_view extension);

// How much of a folder's record is held before it is handed on: a part
// closes once it holds `models` models or about `bytes` bytes of records.
struct RecordPartLimits {
  size_t models = 256;
  size_t bytes = size_t{4} << 20;
};

// The bytes a model's record holds, about.
size_t RecordBytes(const clsModelStatus& model);

// `folder_path` has no trailing "/" ("" for the root). The section headings
// are the folder paths less `folder_path` ("/" for the root). A run called
// off (CheckContext::Cancelled) stops before its next model or folder and
// hands on nothing of the folder it was in.
// The folder the mend keeps originals and journals in, below the folder it
// mended: a tree run never walks it, and no lead or orphan comes from it.
inline constexpr std::string_view kBackupFolderName = ".brindleck-backup";

void CheckFolder(const std::string& folder_path, bool with_subfolders, CheckContext& context, FolderSink& sink,
                 RecordPartLimits limits = {});

// Whether a folder below `folder_path` (no trailing "/"; "" for the root)
// holds a model file, breadth first, listing at most `most_folders`
// folders: a "Check Folder" run that found none tells where models are.
bool AnyModelBelow(FileSystem& fs, const std::string& folder_path, size_t most_folders = 10000);
