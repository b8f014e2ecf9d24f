// What the bitmap and model lines of a window's report stand for: the
// model's path and the bitmap's record as the run had them, by the line's
// number in the report box, so that a tooltip or the details dialog can
// find a line's facts when it is asked for. Sections are released once the
// sinks have had them, so this much is kept here, packed into pieces of a
// fixed size; the names a line shows are not kept twice but read from the
// report's own kept lines (ShownReport). A report of hundreds of thousands
// of lines adds a few bytes a line, and a run pays nothing for facts nobody
// asks for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/line_facts.h"
#include "report/report_sink.h"
#include "report/shown_report.h"

struct ModelLineFacts {
  std::string path;  // the model file as the run checked it
  std::string status_text;
  size_t bitmap_count = 0;  // its mapped and other bitmaps
};

// A bitmap or model line of the report box.
struct ReportLineDetails {
  enum class Kind { kModel, kBitmap };
  Kind kind = Kind::kModel;
  ModelLineFacts model;    // the line's model, or the model the bitmap is of
  // A bitmap line's facts: its names and status as kept; the file, reason
  // and leads once found.
  BitmapLineFacts bitmap;
  // What the facts are found by: the model's path and the bitmap's record,
  // as the run had them.
  std::string model_path;
  clsBMPStatus record;
  bool mapped = false;
};

class LineDetailsKeeper final : public ReportSink {
 public:
  void InitialiseReport() override;
  void GenerateReport(const ReportSection& section) override;
  void FinaliseReport(const ReportLine* /*closing_line*/) override {}
  void AbandonReport() override;

  // Drops every line's facts.
  void Clear();
  // What line `line` of the report box stands for, with the names `report`
  // (the same run's lines) keeps for it; nullopt for a line that is no
  // bitmap or model line, or that `report` does not hold as such.
  std::optional<ReportLineDetails> At(int line, const ShownReport& report) const;
  // Lines kept, and the bytes they take.
  size_t LineCount() const { return count_; }
  size_t MemoryBytes() const;

 private:
  // Where packed bytes are: a piece and a place in it.
  struct Place {
    uint32_t piece = 0;
    uint32_t offset = 0;
  };
  // Records follow each other, each line given as the lines since the one
  // before; every kIndexEvery-th is found by halving, with the model record
  // in force there.
  struct IndexEntry {
    uint32_t line = 0;
    Place place;
    Place model;
  };
  static constexpr size_t kIndexEvery = 32;

  void KeepModel(const ReportSection& section, const ReportLine& line);
  void KeepBitmap(const ReportLine& line);
  // Packs the record being made, for box line `line`.
  void PackRecord(uint32_t line);
  std::string_view At(Place place) const;

  std::vector<IndexEntry> index_;
  std::vector<std::string> pieces_;
  // The folders of the models kept, each once for a stretch of models.
  std::vector<std::string> folders_;
  std::string record_;  // the record being packed
  size_t count_ = 0;
  uint32_t next_line_ = 0;  // the box line the next report line starts at
  uint32_t last_line_ = 0;  // of the last record
  Place model_;             // of the last model record
};
