// The report a window shows, kept as its lines: each line's own bytes (the
// names as the records hold them), colour and kind, packed, and beside them
// the text the view draws. Saving renders the RTF or the text from the lines
// kept, through the same sinks a headless run writes with, so a saved report
// is byte for byte what `brindleck-check -o` writes; no second copy of the
// report is held during the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/packed_text.h"
#include "report/report_lines.h"
#include "report/report_sink.h"
#include "report/shown_text.h"

// Appends one line as a view shows it, its line end included, and where its
// colour begins; `colour` is the colour in force before it, and after. The
// text is the terminal text's (AppendLineText): names through the visible
// escapes, so that none can fake a line.
void AppendShownLine(ShownText& shown, const ReportLine& line, int& colour);

class ShownReport final : public ReportSink {
 public:
  void InitialiseReport() override;
  void GenerateReport(const ReportSection& section) override;
  void FinaliseReport(const ReportLine* closing_line) override;
  void AbandonReport() override;

  // Whether a finished report is kept.
  bool HasReport() const { return finished_; }
  // The text a view draws, given up to it: kept here only until then.
  ShownText TakeText();
  // The report rendered again from its lines, in the sink given (an RTF
  // stream, a text report), from InitialiseReport to FinaliseReport.
  void Replay(ReportSink& sink) const;
  // The RTF document, as `brindleck-check -o` writes it.
  std::string Rtf() const;
  // Line `number` of the report as kept, the closing line last: its kind,
  // colour and texts (pointing into this report), without the records it
  // was made from. nullopt past the last line.
  std::optional<ReportLine> Line(size_t number) const;
  // Every line as Line gives it, in order, the closing line last.
  void ForEachLine(const std::function<void(const ReportLine&)>& visit) const;
  // Drops the report.
  void Clear();

  size_t LineCount() const { return count_; }
  size_t MemoryBytes() const;

 private:
  void Keep(const ReportLine& line);
  ReportLine Unpack(Unpacker& unpack) const;

  // Every kIndexEvery-th line's place, for Line.
  struct Place {
    uint32_t piece = 0;
    uint32_t offset = 0;
  };
  static constexpr size_t kIndexEvery = 32;

  // Lines packed one after another: kind, colour, name kind, indent, the
  // message as its place among the messages met, whether a report of only
  // problems has the line, then each text as its length and bytes.
  std::vector<std::string> pieces_;
  std::vector<Place> index_;
  std::vector<std::string> messages_;
  std::optional<ReportLine> closing_;
  std::string closing_text_;  // what the closing line's name points into
  ShownText shown_;
  int colour_ = 0;
  size_t count_ = 0;
  bool finished_ = false;
};
