/*
 * Keeps, for each report box line that shows a model or a bitmap, a compact packed record of that
 * line's facts, and unpacks it again on request. GenerateReport walks a section's lines, counting
 * the box lines each one takes so every entry knows its box line. KeepModel packs a model record
 * and makes it the current model, which each later bitmap record names by its entry index. Records
 * are appended into large string pieces by Pack and addressed by piece and offset. Facts shared by
 * several bitmap lines are packed once per section and referred to by their place.
 */
#include "main_window/line_details.h"

#include <algorithm>
#include <string_view>

#include "report/text_report.h"

namespace {

constexpr char kModelEntry = 'M';
constexpr char kBitmapEntry = 'B';
constexpr size_t kPieceBytes = size_t{1} << 20;

// Numbers seven bits a byte, low first; texts their length, then their
// bytes.
void PutNumber(std::string& out, uint64_t value) {
  while (value >= 0x80) {
    out += static_cast<char>((value & 0x7F) | 0x80);
    value >>= 7;
  }
  out += static_cast<char>(value);
}

void PutText(std::string& out, std::string_view text) {
  PutNumber(out, text.size());
  out += text;
}

// Reads back, in the same order, what PutNumber and PutText wrote, starting at the front of the
// view it is given.
class Unpacker {
 public:
  explicit Unpacker(std::string_view packed) : packed_(packed) {}
  char Kind() { return packed_[at_++]; }
  uint64_t Number() {
    uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
      const auto byte = static_cast<unsigned char>(packed_[at_++]);
      value |= static_cast<uint64_t>(byte & 0x7F) << shift;
      if ((byte & 0x80) == 0) return value;
    }
  }
  std::string Text() {
    const size_t size = Number();
    std::string text(packed_.substr(at_, size));
    at_ += size;
    return text;
  }

 private:
  std::string_view packed_;
  size_t at_ = 0;
};

// The lines the report box shows for a report line: a line break in a name
// (written as an escaped byte) breaks the box's line too.
uint32_t BoxLinesOf(const ReportLine& line) {
  // A line always counts at least one box line, so entry lines strictly increase as lines are
  // kept.
  return 1 + static_cast<uint32_t>(std::count(line.name.begin(), line.name.end(), '\n') +
                                   std::count(line.mapped_name.begin(), line.mapped_name.end(), '\n'));
}

std::string_view FolderOf(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

}  // namespace

void LineDetailsKeeper::InitialiseReport() { Clear(); }

void LineDetailsKeeper::AbandonReport() { Clear(); }

void LineDetailsKeeper::Clear() {
  entries_ = {};
  pieces_ = {};
  record_ = {};
  shared_ = {};
  next_line_ = 0;
  model_entry_ = 0;
  model_folder_.clear();
}

LineDetailsKeeper::Place LineDetailsKeeper::Pack(std::string_view bytes) {
  // A new piece is started when the record would not fit in what the last piece reserved. No piece
  // therefore grows past its reservation, and a record larger than 1 MiB gets a piece of its own
  // size.
  if (pieces_.empty() || pieces_.back().size() + bytes.size() > pieces_.back().capacity()) {
    pieces_.emplace_back().reserve(std::max(kPieceBytes, bytes.size()));
  }
  std::string& piece = pieces_.back();
  const Place place{static_cast<uint32_t>(pieces_.size() - 1), static_cast<uint32_t>(piece.size())};
  piece += bytes;
  return place;
}

std::string_view LineDetailsKeeper::At(Place place) const {
  // The view runs to the end of the piece; the Unpacker reads only as far as the record goes.
  return std::string_view(pieces_[place.piece]).substr(place.offset);
}

void LineDetailsKeeper::GenerateReport(const ReportSection& section) {
  // Shared facts are shared within a section only.
  shared_.clear();
  for (const ReportLine& line : section.lines) {
    switch (line.kind) {
      case LineKind::kModel: KeepModel(section, line); break;
      case LineKind::kMappedBitmap:
      case LineKind::kOtherBitmap:
      case LineKind::kBitmapName: KeepBitmap(section, line); break;
      default: break;
    }
    // This advances for every line, including lines that keep no entry, so entry lines match the
    // box's own line numbers.
    next_line_ += BoxLinesOf(line);
  }
}

void LineDetailsKeeper::KeepModel(const ReportSection& section, const ReportLine& line) {
  if (line.model == nullptr || section.record == nullptr) return;
  const clsModelStatus& model = *line.model;
  std::string path;
  // The model's index comes from its position in the record's model list; the model path list is
  // used only when it covers that index.
  const auto index = static_cast<size_t>(line.model - section.record->colModels.data());
  if (section.model_paths != nullptr && index < section.model_paths->size()) {
    path = (*section.model_paths)[index];
  } else {
    path = std::string(section.folder_path) + model.strName;
  }
  model_entry_ = static_cast<uint32_t>(entries_.size());
  model_folder_ = FolderOf(path);
  record_.clear();
  record_ += kModelEntry;
  PutText(record_, FileNameText(path));
  // The status is cast to 16 unsigned bits so a negative status packs as a non-negative number.
  // For example, -1 packs as 65535 in three bytes, and At casts it back to -1.
  PutNumber(record_, static_cast<uint16_t>(model.intStatus));
  PutNumber(record_, model.colMappedBitmaps.size() + model.colStandardBitmaps.size());
  entries_.push_back({next_line_, Pack(record_)});
}

void LineDetailsKeeper::KeepBitmap(const ReportSection& section, const ReportLine& line) {
  // Without a kept model entry there is no model for the record to name, so the line is skipped.
  if (line.bitmap == nullptr || section.facts == nullptr || entries_.empty()) return;
  const bool examined = line.kind != LineKind::kBitmapName;
  const BitmapFacts* shared = FactsOfLine(section, line);
  // Examined bitmaps need their shared facts; a name-only line is kept without them.
  if (shared == nullptr && examined) return;
  // The facts the bitmap shares with the others of its folder that have
  // the same name and status, packed at the first of them.
  std::optional<Place> facts_place;
  if (shared != nullptr) {
    const auto found = shared_.find(shared);
    if (found != shared_.end()) {
      facts_place = found->second;
    } else if (const std::optional<BitmapLineFacts> facts = LineFacts(section, line)) {
      record_.clear();
      // Most files lie in their model's folder: the folder is not kept again.
      const std::string folder = FileNameText(model_folder_);
      // Example: with the model folder "C:/m/" and the file "C:/m/a.bmp", the record holds 1 and
      // "a.bmp". At puts the model path's folder back in front of it.
      const bool in_model_folder = !folder.empty() && facts->file.starts_with(folder);
      PutNumber(record_, in_model_folder ? 1 : 0);
      PutText(record_, std::string_view(facts->file).substr(in_model_folder ? folder.size() : 0));
      PutText(record_, facts->found_as);
      PutNumber(record_, facts->other_case_files.size());
      for (const std::string& other : facts->other_case_files) PutText(record_, other);
      PutText(record_, facts->reason);
      PutNumber(record_, facts->leads.size());
      for (const BitmapLineFacts::Lead& lead : facts->leads) {
        PutText(record_, lead.path);
        PutText(record_, lead.why);
      }
      facts_place = Pack(record_);
      shared_.emplace(shared, *facts_place);
    }
  }
  // The line's own: its model, status and names, as the model gave them.
  const clsBMPStatus& bitmap = *line.bitmap;
  record_.clear();
  record_ += kBitmapEntry;
  PutNumber(record_, model_entry_);
  PutNumber(record_, static_cast<uint16_t>(bitmap.intStatus));
  PutNumber(record_, examined ? 1 : 0);
  PutText(record_, bitmap.strName);
  PutText(record_, bitmap.strMappedName);
  // A flag, then the shared facts' piece and offset when there are any.
  PutNumber(record_, facts_place ? 1 : 0);
  if (facts_place) {
    PutNumber(record_, facts_place->piece);
    PutNumber(record_, facts_place->offset);
  }
  entries_.push_back({next_line_, Pack(record_)});
}

std::optional<ReportLineDetails> LineDetailsKeeper::At(int line) const {
  if (line < 0) return std::nullopt;
  // Entries are pushed in rising line order, which this binary search needs. A line with no entry
  // of its own, such as a second box line of a name containing a line break, finds nothing.
  const auto entry = std::lower_bound(entries_.begin(), entries_.end(), static_cast<uint32_t>(line),
                                      [](const Entry& e, uint32_t l) { return e.line < l; });
  if (entry == entries_.end() || entry->line != static_cast<uint32_t>(line)) return std::nullopt;
  const auto read_model = [this](Place place, ModelLineFacts& model) {
    Unpacker in(At(place));
    // This skips the kind byte.
    in.Kind();
    model.path = in.Text();
    model.status_text = ModelStatusText(static_cast<int16_t>(static_cast<uint16_t>(in.Number())));
    model.bitmap_count = in.Number();
  };
  ReportLineDetails details;
  Unpacker in(At(entry->place));
  if (in.Kind() == kModelEntry) {
    details.kind = ReportLineDetails::Kind::kModel;
    read_model(entry->place, details.model);
    return details;
  }
  details.kind = ReportLineDetails::Kind::kBitmap;
  // The bitmap record's first number is its model's entry index, so the model's facts are decoded
  // from that entry.
  read_model(entries_[in.Number()].place, details.model);
  BitmapLineFacts& facts = details.bitmap;
  facts.status = static_cast<int16_t>(static_cast<uint16_t>(in.Number()));
  facts.examined = in.Number() != 0;
  facts.status_text = facts.examined ? std::string(BitmapStatusText(facts.status)) : std::string("Not examined");
  facts.name = BitmapNameText(in.Text());
  facts.mapped_name = FileNameText(in.Text());
  // Bitmaps kept without shared facts stop here, with only their own fields filled.
  if (in.Number() == 0) return details;
  Place shared;
  shared.piece = static_cast<uint32_t>(in.Number());
  shared.offset = static_cast<uint32_t>(in.Number());
  Unpacker of(At(shared));
  // These fields must be read in the order KeepBitmap packed them.
  const bool in_model_folder = of.Number() != 0;
  facts.file = of.Text();
  if (in_model_folder) facts.file.insert(0, std::string(FolderOf(details.model.path)));
  facts.found_as = of.Text();
  facts.other_case_files.resize(of.Number());
  for (std::string& other : facts.other_case_files) other = of.Text();
  facts.reason = of.Text();
  facts.leads.resize(of.Number());
  for (BitmapLineFacts::Lead& lead : facts.leads) {
    lead.path = of.Text();
    lead.why = of.Text();
  }
  return details;
}

size_t LineDetailsKeeper::MemoryBytes() const {
  // Capacities are counted rather than sizes, since reserved piece space is held even before it is
  // filled.
  size_t bytes = entries_.capacity() * sizeof(Entry) + record_.capacity();
  for (const std::string& piece : pieces_) bytes += sizeof(piece) + piece.capacity();
  return bytes;
}
