// Which lines a report shows: a pure step from a folder record and the two
// report options to the lines of its section. Every sink (the RTF document,
// the terminal text) is fed these lines and decides only how they look.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model_check/bitmap_facts.h"
#include "model_check/check_records.h"
#include "model_check/run_roles.h"

enum class LineKind : uint8_t {
  kFolderHeading,     // name: the section heading
  kUnreadableFolder,  // "Folder could not be read"
  kModel,             // name: the model's file name; message by model status
  kGroupHeading,      // name: "Mapped Bmps" or "Other Bmps"
  kMappedBitmap,      // name (mapped_name); message by bitmap status
  kBitmapName,        // name alone: a mapped bitmap that was not examined
  kOtherBitmap,       // name; message by bitmap status
  kBlank,             // the empty line after a model
  kNoModels,          // "No DE3D Model Files found"
  kClean,             // "Congratulations - a clean bill of health"
};

// The report's five colours, in the order of its colour table.
enum class LineColour : uint8_t { kBlack, kRed, kOrange, kGreen, kBlue };

// How a name is encoded: bitmap names are bytes of a model file
// (Windows-1252), file and folder names come from the file system (UTF-8).
enum class NameKind : uint8_t { kFileName, kBitmapName, kFixedText };

struct ReportLine {
  LineKind kind = LineKind::kBlank;
  LineColour colour = LineColour::kBlack;
  NameKind name_kind = NameKind::kFixedText;
  uint8_t indent = 0;             // spaces before the name
  std::string_view name = {};     // points into the record or a constant
  std::string_view mapped_name = {};  // kMappedBitmap only, a file name
  std::string_view message = {};  // after a tab; empty for none
  const clsModelStatus* model = nullptr;  // the model a line belongs to
  const clsBMPStatus* bitmap = nullptr;   // the bitmap of a bitmap line
  // kModel only: why the model file could not be read, in the system's
  // words; empty when it could. The RTF report does not show it: there the
  // model's line is the plain one, and the missing closing line tells.
  std::string_view read_failure = {};
  // Whether a run that reports only problems ("Report All Model Info"
  // unticked) gives this line too, the other option the same. A folder
  // heading goes out there with the first of its lines that does.
  bool with_problems_only = false;
};


// The lines of one folder's section; the record must outlive them.
struct ReportSection {
  std::vector<ReportLine> lines;
  // The models whose lines are written, in order.
  std::vector<const clsModelStatus*> written_models;

  // What the section was made from, for sinks that show more than its
  // lines. The record holds every model and bitmap whatever the options;
  // nullptr for a folder that could not be read.
  const clsFolderStatus* record = nullptr;
  std::string_view heading;
  // The folder checked, ending in "/"; empty for a file run, whose models'
  // paths as checked are in `model_paths`.
  std::string_view folder_path;
  const std::vector<std::string>* model_paths = nullptr;
  // A folder run: the name on disk of each model of the record, in order.
  const std::vector<std::string>* model_files = nullptr;
  ReportOptions choice;
  // Which part of its folder the record is: a sink opens a folder's section
  // at its first part and closes it at its last.
  RecordPart part;
  // The facts of the record, when some sink of the run shows them.
  const SectionFacts* facts = nullptr;
};

// The path on disk of model `index` of the section's record: its path as
// given in a file run, its folder and its name on disk in a folder run;
// empty when the section does not tell.
std::string ModelFilePath(const ReportSection& section, size_t index);

// The section of a folder record: nothing at all when the folder is clean
// and only problems are reported.
void SectionLines(const clsFolderStatus& folder, ReportOptions choice, ReportSection& section);

// How far the lines of a folder handed on in parts have got.
struct SectionProgress {
  bool heading_written = false;
};

// The lines of the next part of a folder's record, `progress` fresh for its
// first part. The parts' lines together are the lines of the whole record:
// when only problems are reported, the heading comes with the first part
// that has one.
void SectionPartLines(const clsFolderStatus& part, ReportOptions choice, SectionProgress& progress,
                      ReportSection& section);

// The section of a folder that could not be read.
void UnreadableSectionLines(std::string_view heading, ReportSection& section);

// The line that closes a report, if any: none when any section had problems.
std::optional<ReportLine> ClosingLine(bool any_section, bool all_clean);

// The failures are shown whatever the options; the rest only with "Report All
// Model Info".
bool IsBitmapFailure(int16_t status);

// A status in words: the report's message, or where the report shows none
// ("OK"), a word of its own; empty for an unknown status.
std::string_view BitmapStatusText(int16_t status);
std::string_view ModelStatusText(int16_t status);

// Every message a report line can show in its status column.
std::vector<std::string_view> StatusColumnMessages();

// The facts of a bitmap line (kMappedBitmap, kOtherBitmap) of a section
// whose run gathered facts; nullptr for any other line.
const BitmapFacts* FactsOfLine(const ReportSection& section, const ReportLine& line);
