// The report as plain text for a terminal or a pipe: one line per report
// line, the text the report box shows, optionally coloured.
#pragma once

#include <string>
#include <string_view>

#include "report/finding_codes.h"
#include "report/name_text.h"
#include "report/report_lines.h"
#include "report/report_sink.h"

// What the text and the report box show after a model that could not be
// read, before the reason.
inline constexpr std::string_view kReadFailureText = "Could not be read: ";

// The text of one line as the report box shows it, names escaped as above,
// without the line end: a model that could not be read shows why after its
// status.
void AppendLineText(std::string& out, const ReportLine& line);

// Whether the line shows a status after its name (a message, or why its
// model could not be read).
bool HasStatusText(const ReportLine& line);

// The colour the text and the box show a line in: a model that could not be
// read is red, as a problem is; the RTF keeps the line's own colour.
LineColour ShownColour(const ReportLine& line);

class TextReport final : public ReportSink {
 public:
  // `colour`: the terminal's colours around each coloured line. `align`:
  // the status after a name lines up in a column of spaces, for a terminal;
  // otherwise a tab stands before it, for scripts.
  TextReport(ReportOutput& output, bool colour, bool align = false)
      : output_(output), colour_(colour), align_(align) {}

  // Under each bitmap line, the facts of ExplanationLines (line_facts.h),
  // indented and dim: why a file is not valid, where a missing bitmap may
  // be, which file a name was found as; and the finding codes of each line
  // after its status ("Missing [missing-bitmap]").
  void ShowExplanations(bool show) { explain_ = show; }
  // After each folder's section, the bitmap files no model of it names.
  void ShowOrphans(bool show) { orphans_ = show; }

  void InitialiseReport() override {}
  void GenerateReport(const ReportSection& section) override;
  void FinaliseReport(const ReportLine* closing_line) override;
  bool WantsFacts() const override { return explain_ || orphans_; }

 private:
  void AppendLine(const ReportLine& line, LineFindings findings = {});
  void AppendExtra(size_t indent, std::string_view text);
  void AppendOrphans(const ReportSection& section);

  ReportOutput& output_;
  bool colour_;
  bool align_;
  bool explain_ = false;
  bool orphans_ = false;
  std::string buffer_;
  std::string text_;
  bool section_shown_ = false;  // some part of the current section had lines
};
