#include "main_window/line_details.h"

#include <algorithm>
#include <string_view>

#include "report/text_report.h"

namespace {

constexpr char kModelEntry = 'M';
constexpr char kBitmapEntry = 'B';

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
  packed_ = {};
  next_line_ = 0;
  model_entry_ = 0;
  model_folder_.clear();
}

void LineDetailsKeeper::GenerateReport(const ReportSection& section) {
  for (const ReportLine& line : section.lines) {
    switch (line.kind) {
      case LineKind::kModel: KeepModel(section, line); break;
      case LineKind::kMappedBitmap:
      case LineKind::kOtherBitmap:
      case LineKind::kBitmapName: KeepBitmap(section, line); break;
      default: break;
    }
    next_line_ += BoxLinesOf(line);
  }
}

void LineDetailsKeeper::KeepModel(const ReportSection& section, const ReportLine& line) {
  if (line.model == nullptr || section.record == nullptr) return;
  const clsModelStatus& model = *line.model;
  std::string path;
  const auto index = static_cast<size_t>(line.model - section.record->colModels.data());
  if (section.model_paths != nullptr && index < section.model_paths->size()) {
    path = (*section.model_paths)[index];
  } else {
    path = std::string(section.folder_path) + model.strName;
  }
  model_entry_ = static_cast<uint32_t>(entries_.size());
  model_folder_ = FolderOf(path);
  entries_.push_back({next_line_, static_cast<uint32_t>(packed_.size())});
  packed_ += kModelEntry;
  PutText(packed_, FileNameText(path));
  PutText(packed_, ModelStatusText(model.intStatus));
  PutNumber(packed_, model.colMappedBitmaps.size() + model.colStandardBitmaps.size());
}

void LineDetailsKeeper::KeepBitmap(const ReportSection& section, const ReportLine& line) {
  const std::optional<BitmapLineFacts> facts = LineFacts(section, line);
  if (!facts || entries_.empty()) return;
  entries_.push_back({next_line_, static_cast<uint32_t>(packed_.size())});
  packed_ += kBitmapEntry;
  PutNumber(packed_, model_entry_);
  PutNumber(packed_, static_cast<uint16_t>(facts->status));
  PutNumber(packed_, facts->examined ? 1 : 0);
  PutText(packed_, facts->name);
  PutText(packed_, facts->mapped_name);
  // Most files lie in their model's folder: the folder is not kept again.
  const std::string folder = FileNameText(model_folder_);
  const bool in_model_folder = !folder.empty() && facts->file.starts_with(folder);
  PutNumber(packed_, in_model_folder ? 1 : 0);
  PutText(packed_, std::string_view(facts->file).substr(in_model_folder ? folder.size() : 0));
  PutText(packed_, facts->found_as);
  PutNumber(packed_, facts->other_case_files.size());
  for (const std::string& other : facts->other_case_files) PutText(packed_, other);
  PutText(packed_, facts->reason);
  PutNumber(packed_, facts->leads.size());
  for (const BitmapLineFacts::Lead& lead : facts->leads) {
    PutText(packed_, lead.path);
    PutText(packed_, lead.why);
  }
}

std::optional<ReportLineDetails> LineDetailsKeeper::At(int line) const {
  if (line < 0) return std::nullopt;
  const auto entry = std::lower_bound(entries_.begin(), entries_.end(), static_cast<uint32_t>(line),
                                      [](const Entry& e, uint32_t l) { return e.line < l; });
  if (entry == entries_.end() || entry->line != static_cast<uint32_t>(line)) return std::nullopt;
  const auto read_model = [this](uint32_t offset, ModelLineFacts& model) {
    Unpacker in(std::string_view(packed_).substr(offset));
    in.Kind();
    model.path = in.Text();
    model.status_text = in.Text();
    model.bitmap_count = in.Number();
  };
  ReportLineDetails details;
  Unpacker in(std::string_view(packed_).substr(entry->offset));
  if (in.Kind() == kModelEntry) {
    details.kind = ReportLineDetails::Kind::kModel;
    read_model(entry->offset, details.model);
    return details;
  }
  details.kind = ReportLineDetails::Kind::kBitmap;
  read_model(entries_[in.Number()].offset, details.model);
  BitmapLineFacts& facts = details.bitmap;
  facts.status = static_cast<int16_t>(static_cast<uint16_t>(in.Number()));
  facts.examined = in.Number() != 0;
  facts.status_text = facts.examined ? std::string(BitmapStatusText(facts.status)) : std::string("Not examined");
  facts.name = in.Text();
  facts.mapped_name = in.Text();
  const bool in_model_folder = in.Number() != 0;
  facts.file = in.Text();
  if (in_model_folder) facts.file.insert(0, std::string(FolderOf(details.model.path)));
  facts.found_as = in.Text();
  facts.other_case_files.resize(in.Number());
  for (std::string& other : facts.other_case_files) other = in.Text();
  facts.reason = in.Text();
  facts.leads.resize(in.Number());
  for (BitmapLineFacts::Lead& lead : facts.leads) {
    lead.path = in.Text();
    lead.why = in.Text();
  }
  return details;
}

size_t LineDetailsKeeper::MemoryBytes() const {
  return entries_.capacity() * sizeof(Entry) + packed_.capacity();
}
