/*
 * Stores each bitmap entry's name once in one flat string, with a record of its folder and kind.
 * Entries of the same case-folded name are chained through `next`, newest first, and a hash slot
 * holds the newest entry of each chain plus one. Find and Nearest hash the upper-cased name, probe
 * to that name's slot, then walk its chain from the latest walked folder backwards. Grow rehashes
 * only the chain heads.
 */
#include "facts/walked_bitmaps.h"

#include <algorithm>
#include <utility>

#include "model_check/fnv_hash.h"
#include "model_check/mod_utils.h"

namespace {

size_t CommonPrefix(std::string_view a, std::string_view b) {
  size_t n = 0;
  while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
  return n;
}

// The folders a name was walked in, looked at latest first, at most this
// many: in a walk depth first, the nearest folders are walked last.
constexpr size_t kWalkedLookups = 64;

}  // namespace

void WalkedBitmaps::AddFolder(const std::string& folder, const FolderListing& listing) {
  const auto folder_index = static_cast<uint32_t>(folders_.size());
  bool any = false;
  for (const FolderListing::Entry& entry : listing.entries) {
    if (!IsBitmapFileName(entry.upper) || entry.name.size() > UINT16_MAX) continue;
    if (names_.size() + entry.name.size() > UINT32_MAX || entries_.size() >= UINT32_MAX - 1) return;
    // Keeping the table at most half full means a probe always reaches an empty slot. The first
    // call sees 0 >= 0 and allocates 1024 slots. Sizes stay powers of two, so masking gives the
    // slot.
    if (distinct_ * 2 >= slots_.size()) Grow();
    const uint64_t mask = slots_.size() - 1;
    uint64_t slot = FnvHash(entry.upper) & mask;
    // Linear probing stops at an empty slot or at the slot already holding this name, whatever its
    // case.
    while (slots_[slot] != 0 && !modUtils::AsciiEqualsIgnoreCase(NameOf(entries_[slots_[slot] - 1]), entry.name)) {
      slot = (slot + 1) & mask;
    }
    if (slots_[slot] == 0) ++distinct_;
    // The new entry's `next` is the slot's old head, so the chain is read newest first.
    entries_.push_back(Entry{static_cast<uint32_t>(names_.size()), folder_index, slots_[slot],
                             static_cast<uint16_t>(entry.name.size()), entry.kind});
    names_ += entry.name;
    // The slot stores the entry's index plus one so that 0 can mean empty.
    slots_[slot] = static_cast<uint32_t>(entries_.size());
    any = true;
  }
  if (any) folders_.push_back(folder);
}

void WalkedBitmaps::Grow() {
  std::vector<uint32_t> old = std::move(slots_);
  slots_.assign(old.empty() ? 1024 : old.size() * 2, 0);
  const uint64_t mask = slots_.size() - 1;
  for (const uint32_t head : old) {
    if (head == 0) continue;
    // Each slot holds a whole chain's head, so moving the head moves the chain. Only the name's
    // hash decides the new slot.
    uint64_t slot = FnvHash(modUtils::AsciiUpper(NameOf(entries_[head - 1]))) & mask;
    while (slots_[slot] != 0) slot = (slot + 1) & mask;
    slots_[slot] = head;
  }
}

std::vector<WalkedBitmaps::Place> WalkedBitmaps::Find(std::string_view name) const {
  std::vector<Place> found;
  if (slots_.empty()) return found;
  const uint64_t mask = slots_.size() - 1;
  for (uint64_t slot = FnvHash(modUtils::AsciiUpper(name)) & mask; slots_[slot] != 0; slot = (slot + 1) & mask) {
    if (!modUtils::AsciiEqualsIgnoreCase(NameOf(entries_[slots_[slot] - 1]), name)) continue;
    for (uint32_t at = slots_[slot]; at != 0; at = entries_[at - 1].next) {
      const Entry& entry = entries_[at - 1];
      found.push_back(Place{folders_[entry.folder], NameOf(entry), entry.kind});
    }
    break;
  }
  return found;
}

std::vector<WalkedBitmaps::Place> WalkedBitmaps::Nearest(std::string_view name, std::string_view folder, size_t most,
                                                         const std::function<bool(std::string_view)>& skip) const {
  // The `most` places sharing the longest start with `folder`, latest
  // walked first among equals, kept in order as the chain is read.
  std::vector<std::pair<size_t, Place>> best;
  if (slots_.empty() || most == 0) return {};
  const uint64_t mask = slots_.size() - 1;
  for (uint64_t slot = FnvHash(modUtils::AsciiUpper(name)) & mask; slots_[slot] != 0; slot = (slot + 1) & mask) {
    if (!modUtils::AsciiEqualsIgnoreCase(NameOf(entries_[slots_[slot] - 1]), name)) continue;
    size_t looked = 0;
    for (uint32_t at = slots_[slot]; at != 0 && looked < kWalkedLookups; at = entries_[at - 1].next, ++looked) {
      const Entry& entry = entries_[at - 1];
      const std::string_view place_folder = folders_[entry.folder];
      const size_t shared = CommonPrefix(place_folder, folder);
      // Once `most` places are kept, a place sharing no more than the last one cannot enter,
      // because ties go behind it. The check runs before `skip`, so `skip` is not called for these
      // places.
      if (best.size() == most && shared <= best.back().first) continue;
      if (skip(place_folder)) continue;
      // The new place goes before the first one sharing less. With shares [5,3], a new 3 lands
      // after the old 3, keeping the latest walked ahead among equals.
      const auto after = std::find_if(best.begin(), best.end(), [shared](const auto& b) { return b.first < shared; });
      best.insert(after, {shared, Place{place_folder, NameOf(entry), entry.kind}});
      if (best.size() > most) best.pop_back();
    }
    break;
  }
  std::vector<Place> places;
  for (const auto& [shared, place] : best) places.push_back(place);
  return places;
}

size_t WalkedBitmaps::MemoryBytes() const {
  // An empty string's capacity is its own, not the heap's.
  size_t bytes = (names_.empty() ? 0 : names_.capacity()) + entries_.capacity() * sizeof(Entry) +
                 slots_.capacity() * sizeof(uint32_t) +
                 folders_.capacity() * sizeof(std::string);
  // The extra byte counts each string's terminator.
  for (const std::string& folder : folders_) bytes += folder.capacity() + 1;
  return bytes;
}
