// Finds the facts of a run's records (bitmap_facts.h) once each, when a run
// is asked to show them: the file each bitmap was decided by, the reason an
// invalid one fails, leads for a missing one, a folder's orphan bitmaps.
//
// The lead indexes are made only here, so a run without a FactFinder builds
// none of them: the bitmap files of the folders walked so far, the parent
// and sibling folders of the folder being explained (listed when first
// needed), and a near-miss index of the two volume lists (built at the first
// missing bitmap).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model_check/bitmap_facts.h"
#include "model_check/check_context.h"
#include "model_check/check_records.h"
#include "facts/near_miss.h"
#include "facts/walked_bitmaps.h"
#include "model_check/volume_lists.h"

class FactFinder {
 public:
  // Turns on the keeping of failed header reads in `context`, which must
  // outlive the finder. Without `leads`, missing bitmaps get none, and no
  // lead index is built (a run that shows only orphans needs none).
  explicit FactFinder(CheckContext& context, bool leads = true);
  ~FactFinder();
  FactFinder(const FactFinder&) = delete;
  FactFinder& operator=(const FactFinder&) = delete;

  // A folder the walk listed (before it is forgotten): its bitmap files
  // become leads for the folders after it.
  void FolderWalked(const std::string& folder, const FolderListing& listing);

  // The facts of a folder record. For a folder run `folder` is the folder
  // checked, ending in "/"; for a file run it is empty and `model_paths`
  // holds each model's path as checked. `mapped_examined`: whether the
  // mapped bitmaps were examined. A folder handed on in parts gets its
  // orphans with its last part, from the names of all its parts.
  void FindFacts(const clsFolderStatus& record, const std::string& folder, const std::vector<std::string>* model_paths,
                 bool mapped_examined, RecordPart part, SectionFacts& facts);

  // The bitmap files of every folder walked, handed over after the run; the
  // finder finds no more leads in them.
  WalkedBitmaps TakeWalked() { return std::move(walked_); }

  // The bytes the lead indexes hold now: folders walked, the parent and
  // sibling folders at hand, the near-miss index of the lists.
  size_t LeadIndexBytes() const;
  // The rows the near-miss look-ups have made so far (in the models'
  // folders and in the lists), and the look-ups that stopped at their
  // budget of rows.
  size_t NearMissSteps() const;
  size_t NearMissesCutShort() const;

 private:
  struct Nearby;
  BitmapFacts Explain(const std::string& folder, const clsBMPStatus& bitmap, bool mapped);
  void FindLeads(const std::string& folder, std::string_view tested, std::string_view own, BitmapFacts& facts);
  // What a lead's file holds by the header tests; a lead that is no file is
  // not judged.
  LeadForm JudgedForm(const BitmapLead& lead);
  const Nearby* NearbyOf(const std::string& folder);
  const NearMissIndex& ListIndex();
  // Marks the entries of `folder` that one of `names` names, case aside.
  void MarkNamed(const std::string& folder, std::vector<std::string_view>& names);
  // The bitmap files of `folder` that no name marked.
  std::vector<std::string> Orphans(const std::string& folder);

  CheckContext& context_;
  bool leads_ = true;
  WalkedBitmaps walked_;
  // The folders around each folder explained, by parent, oldest first in
  // nearby_order_, within a budget of bytes.
  std::unordered_map<std::string, std::unique_ptr<Nearby>> nearby_;
  std::deque<std::string> nearby_order_;
  size_t nearby_bytes_ = 0;
  std::unique_ptr<NearMissIndex> list_index_;
  // Near misses in the lists by name: the same missing name recurs across
  // folders. Emptied when it grows large.
  struct ListedNearMisses {
    int edits = 0;  // how far the lists were searched
    std::vector<NearMissIndex::Match> matches;
  };
  std::unordered_map<std::string, ListedNearMisses> listed_near_misses_;
  // The form of each lead file judged, by path: a file near many folders
  // is a lead for each. Emptied when it grows large.
  std::unordered_map<std::string, LeadForm> lead_forms_;
  // Every folder walked, and the subfolders the walk found in each.
  std::unordered_set<std::string> walked_folders_;
  std::unordered_map<std::string, std::vector<std::string>> subfolders_;
  // The near-miss search of the models' folders: rows made, and look-ups
  // that ran out of steps.
  size_t folder_steps_ = 0;
  size_t cut_short_ = 0;
  // Which entries of the folder being explained its models name so far.
  std::vector<bool> named_;
};

// Every name the two lists list (",," NAME ",,", NAME without a comma),
// tagged 0 for rbvol.txt and 1 for 3dpatchvol.txt, in an index built at
// once.
void IndexListedNames(const VolumeLists& lists, NearMissIndex& index);
