#include "report/shown_lines.h"

#include <algorithm>
#include <array>
#include <string>

namespace {

bool IsContinuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }

// The second byte of a Latin-1 capital letter (U+00C0 to U+00DE, but not
// U+00D7, the multiplication sign) after its first byte, 0xC3; its small
// letter is 0x20 further on.
bool IsLatin1Capital(unsigned char first, unsigned char second) {
  return first == 0xC3 && second >= 0x80 && second <= 0x9E && second != 0x97;
}

// Byte `at` of `text` with case folded: ASCII and Latin-1 capitals become
// small letters, every other byte stays; the folded text is as long as the
// text.
unsigned char FoldedByte(std::string_view text, size_t at) {
  const auto c = static_cast<unsigned char>(text[at]);
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + ('a' - 'A'));
  if (at > 0 && IsLatin1Capital(static_cast<unsigned char>(text[at - 1]), c))
    return static_cast<unsigned char>(c + 0x20);
  return c;
}

std::string Folded(std::string_view text) {
  std::string folded(text.size(), '\0');
  for (size_t at = 0; at < text.size(); ++at) folded[at] = static_cast<char>(FoldedByte(text, at));
  return folded;
}

// Whether folded `needle` matches `text` from byte `at` on.
bool MatchesAt(std::string_view text, size_t at, std::string_view needle) {
  if (text.size() - at < needle.size()) return false;
  for (size_t i = 1; i < needle.size(); ++i) {
    if (FoldedByte(text, at + i) != static_cast<unsigned char>(needle[i])) return false;
  }
  return true;
}

bool ClosesReport(LineKind kind) { return kind == LineKind::kClean || kind == LineKind::kNoModels; }

}  // namespace

bool IsProblemLine(const ReportLine& line) {
  if (line.kind == LineKind::kModel && !line.read_failure.empty()) return true;
  if (!line.with_problems_only) return false;
  switch (line.kind) {
    case LineKind::kModel:
    case LineKind::kMappedBitmap:
    case LineKind::kOtherBitmap:
    case LineKind::kUnreadableFolder: return true;
    default: return false;
  }
}

void ShownLines::Clear() {
  problems_only_ = false;
  count_ = 0;
  shown_ = {};
  problems_ = {};
}

void ShownLines::Make(const ShownReport& report, bool problems_only) {
  Clear();
  problems_only_ = problems_only;
  uint32_t number = 0;
  // A heading a report of only problems gives with the first line of its
  // folder that it has, if any: the heading of a folder whose first part
  // was clean.
  std::optional<uint32_t> heading;
  report.ForEachLine([&](const ReportLine& line) {
    const uint32_t here = number++;
    if (problems_only) {
      if (line.kind == LineKind::kFolderHeading || ClosesReport(line.kind)) heading.reset();
      if (line.kind == LineKind::kFolderHeading && !line.with_problems_only) heading = here;
      if (!line.with_problems_only) return;
      if (heading) {
        shown_.push_back(*heading);
        ++count_;
        heading.reset();
      }
      shown_.push_back(here);
    }
    if (IsProblemLine(line)) problems_.push_back(static_cast<uint32_t>(count_));
    ++count_;
  });
}

ShownText ShownLines::Text(const ShownReport& report) const {
  ShownText text;
  text.colours.assign(kReportColours.begin(), kReportColours.end());
  int colour = 0;
  size_t number = 0;
  auto next_shown = shown_.begin();
  report.ForEachLine([&](const ReportLine& line) {
    const size_t here = number++;
    if (problems_only_) {
      if (next_shown == shown_.end() || *next_shown != here) return;
      ++next_shown;
    }
    AppendShownLine(text, line, colour);
  });
  return text;
}

size_t ShownLines::ReportLineOf(size_t line) const {
  if (!problems_only_) return line;
  return line < shown_.size() ? shown_[line] : line;
}

size_t ShownLines::ViewLineOf(size_t report_line) const {
  if (!problems_only_) return std::min(report_line, count_);
  return static_cast<size_t>(std::lower_bound(shown_.begin(), shown_.end(), report_line) - shown_.begin());
}

std::optional<ViewStep> ShownLines::NextProblem(std::optional<size_t> from, bool forward) const {
  if (problems_.empty()) return std::nullopt;
  const auto step = [this](std::vector<uint32_t>::const_iterator at, bool wrapped) {
    return ViewStep{*at, static_cast<size_t>(at - problems_.begin()) + 1, wrapped};
  };
  if (!from) return step(forward ? problems_.begin() : problems_.end() - 1, false);
  if (forward) {
    const auto next = std::upper_bound(problems_.begin(), problems_.end(), *from);
    return next == problems_.end() ? step(problems_.begin(), true) : step(next, false);
  }
  const auto next = std::lower_bound(problems_.begin(), problems_.end(), *from);
  return next == problems_.begin() ? step(problems_.end() - 1, true) : step(next - 1, false);
}

std::optional<TextMatch> FindText(std::string_view text, std::string_view needle, size_t from, bool forward) {
  if (needle.empty()) return std::nullopt;
  const std::string folded = Folded(needle);
  // The bytes a match can begin with: the needle's first, in either case.
  std::array<bool, 256> first{};
  const auto first_byte = static_cast<unsigned char>(folded.front());
  first[first_byte] = true;
  if (first_byte >= 'a' && first_byte <= 'z') first[first_byte - ('a' - 'A')] = true;

  // One pass: how many matches, how many begin before `from`, and the four
  // candidates for the one wanted.
  size_t total = 0;
  size_t before = 0;
  std::optional<size_t> first_match, last_match, first_after, last_before;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t at = 0; at < text.size(); ++at) {
    if (!first[bytes[at]] || IsContinuationByte(bytes[at])) continue;
    if (!MatchesAt(text, at, folded)) continue;
    ++total;
    if (!first_match) first_match = at;
    last_match = at;
    if (at < from) {
      ++before;
      last_before = at;
    } else if (!first_after) {
      first_after = at;
    }
  }
  if (total == 0) return std::nullopt;
  if (forward) {
    if (first_after) return TextMatch{*first_after, before + 1, total, false};
    return TextMatch{*first_match, 1, total, true};
  }
  if (last_before) return TextMatch{*last_before, before, total, false};
  return TextMatch{*last_match, total, total, true};
}
