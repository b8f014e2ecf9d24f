// The bitmap files of the folders a run has walked so far, which become
// leads for a missing bitmap in the folders after them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model_check/check_context.h"
#include "platform/file_system.h"

// A bitmap file by its upper-cased name: one ending in ".BMP".
inline bool IsBitmapFileName(std::string_view upper) { return upper.ends_with(".BMP"); }

// The bitmap file names (".bmp" in any case) of every folder walked so far,
// found by name with case ignored. Names and folders are held once each in
// flat arrays: a 200,000-model tree holds a few hundred thousand of them.
class WalkedBitmaps {
 public:
  void AddFolder(const std::string& folder, const FolderListing& listing);
  // The folders holding a file named `name` but for case, with that file's
  // own name, latest walked first.
  struct Place {
    std::string_view folder;
    std::string_view name;
    EntryKind kind = EntryKind::kUnknown;  // as the folder's listing had it
  };
  std::vector<Place> Find(std::string_view name) const;
  // Of those, at most `most` not to `skip`: the ones sharing the longest
  // start of their path with `folder` first, then the latest walked. Only
  // the latest 64 folders of the name are looked at.
  std::vector<Place> Nearest(std::string_view name, std::string_view folder, size_t most,
                             const std::function<bool(std::string_view)>& skip) const;
  size_t MemoryBytes() const;

 private:
  struct Entry {
    uint32_t name_offset = 0;
    uint32_t folder = 0;
    uint32_t next = 0;  // the previous entry of the same name plus one; 0: none
    uint16_t name_length = 0;
    EntryKind kind = EntryKind::kUnknown;
  };
  std::string_view NameOf(const Entry& entry) const {
    return std::string_view(names_).substr(entry.name_offset, entry.name_length);
  }
  void Grow();

  std::string names_;
  std::vector<Entry> entries_;
  std::vector<std::string> folders_;
  // Open addressing by folded name: the latest entry of that name plus one.
  std::vector<uint32_t> slots_;
  size_t distinct_ = 0;
};
