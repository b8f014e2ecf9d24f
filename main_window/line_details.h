// The facts behind the report box's lines: what a tooltip or the details
// dialog of a bitmap or model line tells. Sections are released once the
// sinks have had them, so the facts are kept here, packed, for each bitmap
// and model line only, by the line's number in the report box. The facts a
// folder's bitmap lines share (a file, a reason, leads) are kept once for
// all of them, and everything is packed into pieces of a fixed size, so a
// report of hundreds of thousands of lines adds a few bytes a line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "report/line_facts.h"
#include "report/report_sink.h"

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
  BitmapLineFacts bitmap;  // a bitmap line's facts
};

class LineDetailsKeeper final : public ReportSink {
 public:
  void InitialiseReport() override;
  void GenerateReport(const ReportSection& section) override;
  void FinaliseReport(const ReportLine* /*closing_line*/) override {}
  void AbandonReport() override;
  bool WantsFacts() const override { return true; }

  // Drops every line's facts.
  void Clear();
  // The facts of line `line` of the report box; nullopt for a line that is
  // no bitmap or model line.
  std::optional<ReportLineDetails> At(int line) const;
  // Lines kept, and the bytes they take.
  size_t LineCount() const { return entries_.size(); }
  size_t MemoryBytes() const;

 private:
  // Where packed bytes are: a piece and a place in it.
  struct Place {
    uint32_t piece = 0;
    uint32_t offset = 0;
  };
  struct Entry {
    uint32_t line = 0;  // in the report box
    Place place;        // of its facts
  };
  void KeepModel(const ReportSection& section, const ReportLine& line);
  void KeepBitmap(const ReportSection& section, const ReportLine& line);
  // Packs `bytes` whole into the last piece, or a new one; where they went.
  Place Pack(std::string_view bytes);
  std::string_view At(Place place) const;

  std::vector<Entry> entries_;  // by line
  std::vector<std::string> pieces_;
  std::string record_;  // the record being packed
  // The shared facts packed for the section being kept.
  std::unordered_map<const BitmapFacts*, Place> shared_;
  uint32_t next_line_ = 0;
  // The entry of the model line last kept: bitmap lines follow their model.
  uint32_t model_entry_ = 0;
  std::string model_folder_;  // its folder, which most bitmap files share
};
