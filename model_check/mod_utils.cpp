/*
 * Name helpers for the model and folder checks: ASCII-only case changes, the order folders are
 * listed in, splitting a file name into UTF-8 characters, and names derived from a model file
 * name, namely a standard part's mapped bitmap name (from a fixed table) and the matching DTS
 * name. ExtractBmpNames, InVolList and StripNull are the plain reference forms that faster
 * scanners are tested against. Case changes touch only A-Z and a-z, so the bytes of multi-byte
 * UTF-8 characters pass through unchanged.
 */
#include "model_check/mod_utils.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "platform/bytes.h"
#include "platform/utf8.h"

namespace modUtils {

namespace {

// Plain range tests instead of std::tolower, so the result never depends on the locale and bytes
// above 0x7F stay as they are.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c; }

struct StandardPart {
  std::string_view name;
  // The character written into a mapped name; two names may share one, as "elb.bmp" and "elb1.bmp"
  // do.
  char code;
};

// Searched in this order; the first match gives the part code.
constexpr std::array<StandardPart, 16> kStandardParts = {{
    {"fus.bmp", '0'},
    {"uwt.bmp", '1'},
    {"uwb.bmp", '2'},
    {"mwt.bmp", '3'},
    {"mwb.bmp", '4'},
    {"lwt.bmp", '5'},
    {"lwb.bmp", '6'},
    {"rud.bmp", '7'},
    {"wel.bmp", '8'},
    {"elt.bmp", '9'},
    {"elb.bmp", 'a'},
    {"elb1.bmp", 'a'},
    {"elt1.bmp", 'b'},
    {"elt2.bmp", 'c'},
    {"uwb-1.bmp", 'd'},
    {"uwb-2.bmp", 'e'},
}};

}  // namespace

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  AsciiLowerInPlace(out);
  return out;
}

std::string AsciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperAscii(c);
  return out;
}

void AsciiLowerInPlace(std::string& text) {
  for (char& c : text) c = LowerAscii(c);
}

bool AsciiEqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

void SortByNameOrder(std::vector<std::string>& names) {
  std::vector<std::pair<std::string, std::string>> keyed;  // upper-cased, as held
  keyed.reserve(names.size());
  // Each name is moved into its pair, so `names` holds moved-from strings until the last loop
  // moves them back in sorted order; the upper-cased key is built once per name, not once per
  // comparison.
  for (std::string& name : names) keyed.emplace_back(AsciiUpper(name), std::move(name));
  // Pairs that tie on both keys are identical strings, so std::sort not being stable cannot change
  // the result.
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    return NameOrderLess(a.first, a.second, b.first, b.second);
  });
  for (size_t i = 0; i < names.size(); ++i) names[i] = std::move(keyed[i].second);
}

bool IsModelFileName(std::string_view name) {
  return name.size() >= kModelFileExtension.size() &&
         AsciiEqualsIgnoreCase(name.substr(name.size() - kModelFileExtension.size()), kModelFileExtension);
}

std::vector<size_t> Utf8CharBounds(std::string_view name) {
  std::vector<size_t> bounds;
  bounds.reserve(name.size() + 1);
  size_t i = 0;
  while (i < name.size()) {
    bounds.push_back(i);
    const auto character = DecodeUtf8Char(name.substr(i));
    // A byte that does not start a valid character advances by one, so the loop always ends; an
    // empty name gives just {0}.
    i += character ? character->length : 1;
  }
  bounds.push_back(name.size());
  return bounds;
}

std::vector<std::string> ExtractBmpNames(std::string_view text, std::string_view suffix, char delimiter) {
  std::vector<std::string> names;
  if (suffix.empty()) return names;
  size_t search = 0;        // positions count from 0 here
  size_t name_start = 0;    // just after the nearest delimiter before `search`
  size_t scanned_to = 0;    // the delimiter search has covered text[0, scanned_to)
  while (search < text.size()) {
    const size_t found = text.find(suffix, search);
    if (found == std::string_view::npos) break;
    // Only the stretch not yet looked at can hold a nearer delimiter, so each
    // byte is searched once however many names the text holds.
    // The backward search starts at the suffix's first character itself.
    const char* nearer = FindLastByte(text.data() + scanned_to, delimiter, found + 1 - scanned_to);
    // With no delimiter in the new stretch, name_start stays where it was: in "a.bmpb.bmp" with
    // '/' the second name is "a.bmpb.bmp", overlapping the first.
    if (nearer != nullptr) name_start = static_cast<size_t>(nearer - text.data()) + 1;
    // Traced: "x/a.bmp/b.bmp" with ".bmp" and '/' finds '/' at 1, giving "a.bmp", then searches
    // only [4,10), finds '/' at 7 and gives "b.bmp".
    scanned_to = found + 1;
    const size_t end = found + suffix.size();
    names.emplace_back(text.substr(name_start, end - name_start));
    search = end;
  }
  return names;
}

std::string MappedBmpName(std::string_view bitmap_name, std::string_view model_file_name) {
  char code = 0;
  for (const auto& part : kStandardParts) {
    // The match is exact and case-sensitive, so only names in the table's lower case find a code.
    if (part.name == bitmap_name) {
      code = part.code;
      break;
    }
  }
  if (code == 0) return {};
  const std::vector<size_t> bounds = Utf8CharBounds(model_file_name);
  // Fewer than five characters gives no mapped name; the 3rd and 4th characters are taken by
  // character, not by byte.
  if (bounds.size() - 1 <= 4) return {};
  const bool low_part = code == 'd' || code == 'e';
  std::string mapped = "03";
  // For "rud.bmp" and model "AB12xyz.dml" this builds "03121704.bmp"; for "uwb-1.bmp" it builds
  // "03120d00.bmp".
  mapped.append(model_file_name.substr(bounds[2], bounds[4] - bounds[2]));  // 3rd and 4th characters
  mapped.push_back(low_part ? '0' : '1');
  mapped.push_back(code);
  mapped.append(low_part ? "00.bmp" : "04.bmp");
  return mapped;
}

bool InVolList(std::string_view bitmap_name, std::string_view list_text) {
  std::string needle;
  needle.reserve(bitmap_name.size() + 4);
  needle.append(",,").append(bitmap_name).append(",,");
  return list_text.find(needle) != std::string_view::npos;
}

std::string StripNull(std::string_view text) {
  const size_t nul = text.find('\0');
  // Pairs with ReadFileBytes, which ends its bytes with one zero; text with no NUL is copied
  // whole.
  return std::string(nul == std::string_view::npos ? text : text.substr(0, nul));
}

std::string DTSNameFor(std::string_view dml_name) {
  const std::vector<size_t> bounds = Utf8CharBounds(dml_name);
  // Names under nine characters get no DTS name, and the folder check then marks the model as
  // having no DTS. For example, "ABCD1XYZ.DML" gives "ABCD8XYZ.DTS": the fifth character becomes
  // '8' and everything after the eighth becomes ".DTS".
  if (bounds.size() - 1 < 9) return {};
  // Characters 1-4, then "8", then characters 6-8, then ".DTS".
  std::string dts(dml_name.substr(0, bounds[4]));
  dts.push_back('8');
  dts.append(dml_name.substr(bounds[5], bounds[8] - bounds[5]));
  dts.append(".DTS");
  return dts;
}

bool CompareDTSDML(std::string_view, std::string_view, std::string_view) { return true; }

}  // namespace modUtils
