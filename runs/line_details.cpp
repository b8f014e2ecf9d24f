/*
 * Records, by box line number, the model and bitmap facts a tooltip or the details dialog needs
 * later. Each record stores its line as a gap from the record before it, in pieces of a megabyte
 * or more, and every kIndexEvery-th record is indexed along with the model record then in force.
 * At binary-searches that index, walks forward to the line, and rebuilds the details. It takes the
 * names from the same run's ShownReport lines, which must therefore match the lines kept here.
 */
#include "runs/line_details.h"

#include <algorithm>
#include <string_view>

#include "model_check/mod_utils.h"
#include "report/packed_text.h"
#include "report/text_report.h"

namespace {

// These tags open each record and tell ReadRecord which layout follows.
constexpr char kModelEntry = 'M';
constexpr char kBitmapEntry = 'B';
constexpr size_t kPieceBytes = size_t{1} << 20;

// These are the flag bits of a bitmap record. kExamined is clear only for a kBitmapName line, and
// kMapped only for a kOtherBitmap line.
constexpr uint64_t kExamined = 1;
constexpr uint64_t kMapped = 2;
constexpr uint64_t kDefaultMappedName = 8;  // the model's default for the name

}  // namespace

void LineDetailsKeeper::InitialiseReport() { Clear(); }

void LineDetailsKeeper::AbandonReport() { Clear(); }

void LineDetailsKeeper::Clear() {
  index_ = {};
  pieces_ = {};
  folders_ = {};
  record_ = {};
  count_ = 0;
  next_line_ = 0;
  last_line_ = 0;
  model_ = {};
}

std::string_view LineDetailsKeeper::At(Place place) const {
  return std::string_view(pieces_[place.piece]).substr(place.offset);
}

void LineDetailsKeeper::PackRecord(uint32_t line) {
  // Ten bytes are allowed for the line gap written before the record, so a record never straddles
  // two pieces. At relies on this when it steps to the next piece.
  if (pieces_.empty() || pieces_.back().size() + record_.size() + 10 > pieces_.back().capacity()) {
    pieces_.emplace_back().reserve(std::max(kPieceBytes, record_.size() + 10));
  }
  std::string& piece = pieces_.back();
  const Place place{static_cast<uint32_t>(pieces_.size() - 1), static_cast<uint32_t>(piece.size())};
  // The entry holds model_ as it stood before this record. If this record is a model, At's walk
  // meets it as it reads.
  if (count_ % kIndexEvery == 0) index_.push_back({line, place, model_});
  PutNumber(piece, line - last_line_);
  piece += record_;
  last_line_ = line;
  ++count_;
  if (record_.front() == kModelEntry) model_ = place;
}

void LineDetailsKeeper::GenerateReport(const ReportSection& section) {
  for (const ReportLine& line : section.lines) {
    switch (line.kind) {
      case LineKind::kModel: KeepModel(section, line); break;
      case LineKind::kMappedBitmap:
      case LineKind::kOtherBitmap:
      case LineKind::kBitmapName: KeepBitmap(line); break;
      default: break;
    }
    // The box shows names through the visible escapes: one line each.
    ++next_line_;
  }
}

void LineDetailsKeeper::KeepModel(const ReportSection& section, const ReportLine& line) {
  // Nothing is kept for such a line, but GenerateReport still advances next_line_, so later lines
  // keep their numbers.
  if (line.model == nullptr || section.record == nullptr) return;
  const clsModelStatus& model = *line.model;
  // The model's position in colModels, found by pointer difference, picks its entry in
  // model_paths.
  const auto index = static_cast<size_t>(line.model - section.record->colModels.data());
  const bool listed = section.model_paths != nullptr && index < section.model_paths->size();
  std::string_view folder = section.folder_path;
  std::string_view name = model.strName;
  if (listed) {
    const std::string_view path = (*section.model_paths)[index];
    const size_t slash = path.rfind('/');
    // The path splits at its last slash: "a/b/x.mod" gives folder "a/b/" and name "x.mod". With no
    // slash, the folder is empty and the name is the whole path.
    folder = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
    name = path.substr(folder.size());
  }
  // Only a change from the last folder adds an entry, so a stretch of models in one folder shares
  // one entry. A folder met again after another is added again.
  if (folders_.empty() || folders_.back() != folder) folders_.emplace_back(folder);
  record_.clear();
  record_ += kModelEntry;
  PutNumber(record_, folders_.size() - 1);
  PutText(record_, name);
  // The status is stored as its unsigned 16-bit value. At casts it back through uint16_t to
  // int16_t, so negative statuses survive.
  PutNumber(record_, static_cast<uint16_t>(model.intStatus));
  PutNumber(record_, model.colMappedBitmaps.size() + model.colStandardBitmaps.size());
  PackRecord(next_line_);
}

void LineDetailsKeeper::KeepBitmap(const ReportLine& line) {
  // With no record yet kept, no model comes before this bitmap, so it is skipped.
  if (line.bitmap == nullptr || count_ == 0) return;
  const clsBMPStatus& bitmap = *line.bitmap;
  const bool mapped = line.kind != LineKind::kOtherBitmap;
  // The names are the report's own line's; a mapped name the line does not
  // show is kept, unless it is the model's default for the name, made
  // again when asked for.
  const bool default_mapped = line.kind == LineKind::kBitmapName && line.model != nullptr &&
                              bitmap.strMappedName == modUtils::MappedBmpName(bitmap.strName, line.model->strName);
  record_.clear();
  record_ += kBitmapEntry;
  // The flags by kind: kBitmapName sets kMapped, plus kDefaultMappedName when that applies;
  // kMappedBitmap sets kExamined and kMapped; kOtherBitmap sets kExamined.
  PutNumber(record_, (line.kind != LineKind::kBitmapName ? kExamined : 0) | (mapped ? kMapped : 0) |
                         (default_mapped ? kDefaultMappedName : 0));
  PutNumber(record_, static_cast<uint16_t>(bitmap.intStatus));
  // The mapped name is stored only when the report's line does not hold it and it cannot be made
  // again.
  if (line.kind == LineKind::kOtherBitmap || (line.kind == LineKind::kBitmapName && !default_mapped)) {
    PutText(record_, bitmap.strMappedName);
  }
  PackRecord(next_line_);
}

namespace {

// One record as packed.
struct Record {
  char kind = kModelEntry;
  // A model's.
  uint64_t folder = 0;
  std::string_view name;
  uint64_t status = 0;
  uint64_t bitmap_count = 0;
  // A bitmap's.
  uint64_t flags = 0;
  std::string_view mapped_name;  // when the line does not show it
};

Record ReadRecord(Unpacker& in) {
  Record record;
  record.kind = in.Kind();
  if (record.kind == kModelEntry) {
    record.folder = in.Number();
    record.name = in.Text();
    record.status = in.Number();
    record.bitmap_count = in.Number();
    return record;
  }
  record.flags = in.Number();
  record.status = in.Number();
  // This mirrors KeepBitmap: the text is present unless the name is the default, or the line was
  // both examined and mapped, as a kMappedBitmap line is.
  if ((record.flags & kDefaultMappedName) == 0 && ((record.flags & kExamined) == 0 || (record.flags & kMapped) == 0)) {
    record.mapped_name = in.Text();
  }
  return record;
}

}  // namespace

std::optional<ReportLineDetails> LineDetailsKeeper::At(int line, const ShownReport& report) const {
  if (line < 0 || index_.empty()) return std::nullopt;
  const auto wanted = static_cast<uint32_t>(line);
  // upper_bound finds the first entry after the wanted line, and the entry before it is the last
  // indexed record at or before that line. A line before the first record gives nullopt.
  auto from = std::upper_bound(index_.begin(), index_.end(), wanted,
                               [](uint32_t l, const IndexEntry& entry) { return l < entry.line; });
  if (from == index_.begin()) return std::nullopt;
  --from;
  // Forward from there to the record of that line, noting the model.
  Place model_place = from->model;
  Place place = from->place;
  uint32_t at_line = from->line;
  const size_t first = static_cast<size_t>(from - index_.begin()) * kIndexEvery;
  std::optional<Record> found;
  for (size_t number = first; number < count_ && number < first + kIndexEvery; ++number) {
    Unpacker in(At(place));
    const uint64_t delta = in.Number();
    // The first record's gap is skipped, because its line comes from the index entry.
    if (number != first) at_line += static_cast<uint32_t>(delta);
    // Passing the wanted line means no record was kept for it, as for a blank line or a folder
    // heading.
    if (at_line > wanted) return std::nullopt;
    Record record = ReadRecord(in);
    if (record.kind == kModelEntry) model_place = place;
    if (at_line == wanted) {
      found = record;
      break;
    }
    // Consumed covers both the gap and the record, so the place moves to the next record. At a
    // piece's end, reading goes on at offset 0 of the next piece.
    place.offset += static_cast<uint32_t>(in.Consumed());
    if (place.offset >= pieces_[place.piece].size()) {
      ++place.piece;
      place.offset = 0;
    }
  }
  if (!found) return std::nullopt;

  ReportLineDetails details;
  Unpacker model_in(At(model_place));
  // This skips the line gap stored before the model record.
  model_in.Number();
  const Record model = ReadRecord(model_in);
  details.model_path = folders_[model.folder];
  details.model_path += model.name;
  details.model.path = FileNameText(details.model_path);
  details.model.status_text = ModelStatusText(static_cast<int16_t>(static_cast<uint16_t>(model.status)));
  details.model.bitmap_count = model.bitmap_count;
  if (found->kind == kModelEntry) {
    // A model that could not be read says so, and why, rather than "OK".
    if (const std::optional<ReportLine> shown = report.Line(wanted);
        shown && shown->kind == LineKind::kModel && !shown->read_failure.empty()) {
      details.model.status_text = std::string(kReadFailureText) + FileNameText(shown->read_failure);
    }
    return details;
  }

  details.kind = ReportLineDetails::Kind::kBitmap;
  BitmapLineFacts& facts = details.bitmap;
  facts.status = static_cast<int16_t>(static_cast<uint16_t>(found->status));
  facts.examined = (found->flags & kExamined) != 0;
  details.mapped = (found->flags & kMapped) != 0;
  facts.status_text = facts.examined ? std::string(BitmapStatusText(facts.status)) : std::string("Not examined");
  details.record.intStatus = facts.status;
  // The names as the report's line holds them; a line of another kind is
  // not the line kept.
  const std::optional<ReportLine> shown = report.Line(wanted);
  // The line's kind is rebuilt from the flags. A report line of any other kind means the report
  // does not match what was kept here.
  const LineKind kind = !facts.examined ? LineKind::kBitmapName
                        : details.mapped ? LineKind::kMappedBitmap
                                         : LineKind::kOtherBitmap;
  if (!shown || shown->kind != kind) return std::nullopt;
  details.record.strName = std::string(shown->name);
  details.record.strMappedName =
      std::string(kind == LineKind::kMappedBitmap ? shown->mapped_name : found->mapped_name);
  // A default mapped name was never stored, so it is made again from the bitmap's name and the
  // kept model record's name.
  if ((found->flags & kDefaultMappedName) != 0) {
    details.record.strMappedName = modUtils::MappedBmpName(details.record.strName, model.name);
  }
  facts.name = BitmapNameText(details.record.strName);
  facts.mapped_name = FileNameText(details.record.strMappedName);
  return details;
}

size_t LineDetailsKeeper::MemoryBytes() const {
  size_t bytes = index_.capacity() * sizeof(IndexEntry) + record_.capacity();
  for (const std::string& piece : pieces_) bytes += sizeof(piece) + piece.capacity();
  return bytes;
}
