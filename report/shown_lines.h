// What a view of a kept report shows, and moving about in it: every line,
// or only the lines a run reporting only problems gives, decided from the
// lines as kept, with no second run; which of the lines shown are problems;
// and text found in what is shown, case ignored. Nothing here draws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "report/report_lines.h"
#include "report/shown_report.h"
#include "report/shown_text.h"

// A step to a place in a view: where, and whether it went past one end and
// on from the other.
struct ViewStep {
  size_t at = 0;
  size_t ordinal = 0;  // among the places there are, 1 for the first
  bool wrapped = false;
};

// A line whose own status is a problem: a model or bitmap line a report of
// only problems gives (a model status other than OK, a bitmap missing or
// invalid), a folder that could not be read, a model file that could not be
// read.
bool IsProblemLine(const ReportLine& line);

class ShownLines {
 public:
  // The view of `report`: all its lines, or only those a run with "Report
  // All Model Info" unticked gives.
  void Make(const ShownReport& report, bool problems_only);
  void Clear();

  bool ProblemsOnly() const { return problems_only_; }
  size_t LineCount() const { return count_; }
  // The text of the view, as the run gave its report's text.
  ShownText Text(const ShownReport& report) const;

  // The line of the report that line `line` of the view shows.
  size_t ReportLineOf(size_t line) const;
  // The line of the view that shows report line `report_line`, or else the
  // first after it; LineCount() when none does.
  size_t ViewLineOf(size_t report_line) const;

  // The problem line after line `from` of the view (before it, going
  // back), from the other end when there is none that way; the first (the
  // last) when `from` is none. nullopt when the view has no problem line.
  std::optional<ViewStep> NextProblem(std::optional<size_t> from, bool forward) const;
  size_t ProblemCount() const { return problems_.size(); }

 private:
  bool problems_only_ = false;
  size_t count_ = 0;
  // The report's lines shown, in order; empty when all are.
  std::vector<uint32_t> shown_;
  // The view's problem lines, in order.
  std::vector<uint32_t> problems_;
};

// A match of text in a text.
struct TextMatch {
  size_t offset = 0;   // in bytes of the text
  size_t ordinal = 0;  // its place among all matches, 1 for the first
  size_t total = 0;    // matches in the whole text, overlapping ones too
  bool wrapped = false;
};

// `needle` found in `text`, both UTF-8, with case ignored in ASCII and
// Latin-1 letters: going forward, the first match that begins at or after
// byte `from`, else the first of all; going back, the last that begins
// before `from`, else the last of all. nullopt for an empty needle or
// none found. A match begins only where a character does.
std::optional<TextMatch> FindText(std::string_view text, std::string_view needle, size_t from, bool forward);
