// The report as plain text for a terminal or a pipe: one line per report
// line, the text the report box shows, optionally coloured.
#pragma once

#include <string>
#include <string_view>

#include "report/report_lines.h"
#include "report/report_sink.h"

// A bitmap name (bytes of a model file, Windows-1252) as UTF-8 text.
std::string BitmapNameText(std::string_view name);
// A name from the file system as text: valid UTF-8 stays as it is; a byte
// that is not UTF-8 is read as Windows-1252.
std::string FileNameText(std::string_view name);

// The text of one line as the report box shows it, without the line end.
void AppendLineText(std::string& out, const ReportLine& line);

class TextReport final : public ReportSink {
 public:
  // `colour`: terminal colour codes around each coloured line.
  TextReport(ReportOutput& output, bool colour) : output_(output), colour_(colour) {}

  void InitialiseReport() override {}
  void GenerateReport(const ReportSection& section) override;
  void FinaliseReport(const ReportLine* closing_line) override;

 private:
  void AppendLine(const ReportLine& line);

  ReportOutput& output_;
  bool colour_;
  std::string buffer_;
  std::string text_;
};
