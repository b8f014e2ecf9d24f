// The report's lines in Rich Text Format.
#pragma once

#include <string>
#include <string_view>

#include "report/report_lines.h"
#include "report/report_sink.h"

// The document's opening: font table, colour table, tab stop, Courier 10 pt.
inline constexpr std::string_view kReportHeader =
    R"({\rtf1\ansi\deff0\deftab720{\fonttbl{\f0\fswiss MS Sans Serif;}{\f1\froman\fcharset2 Symbol;}{\f2\fmodern Courier;}})"
    R"({\colortbl\red0\green0\blue0;\red255\green0\blue0;\red255\green128\blue0;\red43\green213\blue68;\red0\green0\blue255;})"
    R"(\deflang2057\pard\tx3550\plain\f2\fs20)";
static_assert(kReportHeader.size() == 272);

// What ends the document.
inline constexpr std::string_view kReportEnd = "}";

// Appends one line: its colour word, its text with every name escaped, and
// the paragraph end.
void AppendRtfLine(std::string& out, const ReportLine& line);

// The RTF report written out as it goes, a section at a time, to a file or
// a stream; it holds no more than one section.
class RtfStream final : public ReportSink {
 public:
  explicit RtfStream(ReportOutput& output) : output_(output) {}

  void InitialiseReport() override;
  void GenerateReport(const ReportSection& section) override;
  void FinaliseReport(const ReportLine* closing_line) override;

 private:
  ReportOutput& output_;
  std::string buffer_;
};
