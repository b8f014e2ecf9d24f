// Name and file helpers shared by the model check and the folder check.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace modUtils {

// ASCII-only case changes: A-Z/a-z and nothing else.
std::string AsciiLower(std::string_view text);
std::string AsciiUpper(std::string_view text);
void AsciiLowerInPlace(std::string& text);
bool AsciiEqualsIgnoreCase(std::string_view a, std::string_view b);

// The order folders are listed in: by ASCII upper-cased name, names equal in
// that by their raw bytes. `upper_a` and `upper_b` are the AsciiUpper of the
// names, made once by the caller.
inline bool NameOrderLess(std::string_view upper_a, std::string_view a, std::string_view upper_b,
                          std::string_view b) {
  return upper_a != upper_b ? upper_a < upper_b : a < b;
}
// Sorts names into that order.
void SortByNameOrder(std::vector<std::string>& names);

// The extension of model files, matched in any case.
inline constexpr std::string_view kModelFileExtension = ".dml";
// True for a name ending in ".dml" in any case.
bool IsModelFileName(std::string_view name);

// The byte offset where each character of a file name starts, counted as
// UTF-8 (a byte that is not valid UTF-8 is one character), plus the total
// length at the end.
std::vector<size_t> Utf8CharBounds(std::string_view name);

// The reference forms below state the rules plainly; the check itself uses
// faster forms that are tested and fuzzed against them: the piecewise scan of
// model_scan.h for ExtractBmpNames on lower-cased bytes (AsciiLower), the
// list index of vol_list_index.h for InVolList. StripNull serves the same
// purpose for names read up to a NUL.

// Every run of text that ends with `suffix` and starts right after the nearest
// `delimiter` before it (or at the start), in order, duplicates kept; the
// search resumes right after each suffix found.
std::vector<std::string> ExtractBmpNames(std::string_view text, std::string_view suffix, char delimiter);

// The default mapped name of a standard part bitmap for a model file name, or
// empty.
std::string MappedBmpName(std::string_view bitmap_name, std::string_view model_file_name);

// True when the list text holds ",," + name + ",,".
bool InVolList(std::string_view bitmap_name, std::string_view list_text);

// The text before the first NUL, or all of it.
std::string StripNull(std::string_view text);

// The DTS file name that belongs to a DML file name, or empty.
std::string DTSNameFor(std::string_view dml_name);

// Whether a DTS file matches its DML file. No comparison is defined yet.
bool CompareDTSDML(std::string_view dts_name, std::string_view dml_name, std::string_view folder_path);

}  // namespace modUtils
