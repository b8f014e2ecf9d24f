/*
 * Keeps a window's report in two forms as its lines stream in: each line packed into pieces of a
 * megabyte or more, with repeated messages stored once, and the drawn text with its colour runs,
 * built beside it. GenerateReport does both for each line, and FinaliseReport adds the closing
 * line. Unpack reads the packed lines back for Line, ForEachLine and Replay, which feeds them to
 * another sink. InitialiseReport must run first, because it refills the colour table that Clear
 * empties.
 */
#include "report/shown_report.h"

#include <algorithm>
#include <utility>

#include "report/name_text.h"
#include "report/packed_text.h"
#include "report/rtf_report.h"
#include "report/text_report.h"

namespace {

// The least each new piece reserves; a line larger than this gets a piece of its own size.
constexpr size_t kPieceBytes = size_t{1} << 20;

// Appends `text` in `colour`, noting where the colour begins.
void AppendIn(ShownText& shown, std::string_view text, int colour) {
  // Empty text adds no colour start, so no two starts share an offset.
  if (text.empty()) return;
  // A start is added only when the colour changes. After TakeText empties the starts, the next
  // append opens with a start at offset 0.
  if (shown.colour_starts.empty() || shown.colour_starts.back().colour_index != colour) {
    shown.colour_starts.push_back({shown.text.size(), colour});
  }
  shown.text += text;
}

}  // namespace

void AppendShownLine(ShownText& shown, const ReportLine& line, int& colour) {
  // A blank line keeps the colour in force, as the document's bare
  // paragraph end does.
  if (line.kind != LineKind::kBlank) colour = static_cast<int>(ShownColour(line));
  // The text a terminal is given: no name can split the line, move text
  // into the status column or turn the writing direction.
  std::string text;
  // A blank line gets no text here, so it shows as a bare line end.
  AppendLineText(text, line);
  text += '\n';
  AppendIn(shown, text, colour);
}

void ShownReport::Clear() {
  pieces_ = {};
  index_ = {};
  messages_ = {};
  closing_.reset();
  closing_text_ = {};
  // This also empties the colour table.
  shown_ = ShownText();
  colour_ = 0;
  count_ = 0;
  finished_ = false;
}

void ShownReport::InitialiseReport() {
  Clear();
  shown_.colours.assign(kReportColours.begin(), kReportColours.end());
}

void ShownReport::Keep(const ReportLine& line) {
  uint8_t message = 0;
  if (!line.message.empty()) {
    const auto known = std::find(messages_.begin(), messages_.end(), line.message);
    if (known == messages_.end()) messages_.emplace_back(line.message);
    // Messages are numbered from 1 in the order first met, leaving 0 for none: after "Missing"
    // then "Invalid", a later "Invalid" packs as 2.
    message = static_cast<uint8_t>(std::find(messages_.begin(), messages_.end(), line.message) - messages_.begin() + 1);
  }
  // This is an upper bound on the packed size: six single bytes, ten bytes allowed for each of
  // three text lengths, and the texts themselves.
  const size_t most = 6 + 3 * 10 + line.name.size() + line.mapped_name.size() + line.read_failure.size();
  // A new piece starts when the bound would pass the reserved capacity, so a line never straddles
  // two pieces.
  if (pieces_.empty() || pieces_.back().size() + most > pieces_.back().capacity()) {
    pieces_.emplace_back().reserve(std::max(kPieceBytes, most));
  }
  std::string& piece = pieces_.back();
  // The place is noted before packing, so index_[k] points at the start of line k * kIndexEvery.
  if (count_ % kIndexEvery == 0) {
    index_.push_back({static_cast<uint32_t>(pieces_.size() - 1), static_cast<uint32_t>(piece.size())});
  }
  piece += static_cast<char>(line.kind);
  piece += static_cast<char>(line.colour);
  piece += static_cast<char>(line.name_kind);
  piece += static_cast<char>(line.indent);
  piece += static_cast<char>(message);
  piece += static_cast<char>(line.with_problems_only ? 1 : 0);
  PutText(piece, line.name);
  // The mapped name and the read failure are packed only for the kinds that carry them. Unpack
  // tests the same kinds, so the two must change together.
  if (line.kind == LineKind::kMappedBitmap) PutText(piece, line.mapped_name);
  if (line.kind == LineKind::kModel) PutText(piece, line.read_failure);
  ++count_;
}

void ShownReport::GenerateReport(const ReportSection& section) {
  for (const ReportLine& line : section.lines) {
    Keep(line);
    AppendShownLine(shown_, line, colour_);
  }
}

void ShownReport::FinaliseReport(const ReportLine* closing_line) {
  if (closing_line != nullptr) {
    // The closing line's text is a constant; it is kept all the same.
    closing_text_.assign(closing_line->name);
    closing_ = *closing_line;
    closing_->name = closing_text_;
    AppendShownLine(shown_, *closing_, colour_);
  }
  finished_ = true;
}

void ShownReport::AbandonReport() { Clear(); }

// colour_ is kept, so the next line appended starts the new text with a colour start in the colour
// still in force.
ShownText ShownReport::TakeText() { return std::exchange(shown_, ShownText()); }

ReportLine ShownReport::Unpack(Unpacker& unpack) const {
  ReportLine line;
  line.kind = static_cast<LineKind>(unpack.Byte());
  line.colour = static_cast<LineColour>(unpack.Byte());
  line.name_kind = static_cast<NameKind>(unpack.Byte());
  line.indent = unpack.Byte();
  const uint8_t message = unpack.Byte();
  // 0 means no message; any other n is messages_[n - 1].
  if (message != 0) line.message = messages_[message - 1];
  line.with_problems_only = unpack.Byte() != 0;
  line.name = unpack.Text();
  if (line.kind == LineKind::kMappedBitmap) line.mapped_name = unpack.Text();
  if (line.kind == LineKind::kModel) line.read_failure = unpack.Text();
  return line;
}

void ShownReport::Replay(ReportSink& sink) const {
  sink.InitialiseReport();
  ReportSection section;
  // Each piece goes to the sink as one section, so replayed sections follow piece boundaries, not
  // folders.
  for (const std::string& piece : pieces_) {
    section.lines.clear();
    Unpacker unpack(piece);
    while (!unpack.AtEnd()) section.lines.push_back(Unpack(unpack));
    sink.GenerateReport(section);
  }
  sink.FinaliseReport(closing_ ? &*closing_ : nullptr);
}

void ShownReport::ForEachLine(const std::function<void(const ReportLine&)>& visit) const {
  for (const std::string& piece : pieces_) {
    Unpacker unpack(piece);
    while (!unpack.AtEnd()) visit(Unpack(unpack));
  }
  if (closing_) visit(*closing_);
}

std::optional<ReportLine> ShownReport::Line(size_t number) const {
  // The closing line counts as line count_, one past the last kept line.
  if (number == count_ && closing_) return *closing_;
  if (number >= count_) return std::nullopt;
  const Place place = index_[number / kIndexEvery];
  size_t piece = place.piece;
  Unpacker unpack(std::string_view(pieces_[piece]).substr(place.offset));
  // A line lies whole in one piece; the stretch after an indexed line may
  // go on in the next.
  for (size_t at = number - number % kIndexEvery;; ++at) {
    if (unpack.AtEnd()) unpack = Unpacker(pieces_[++piece]);
    ReportLine line = Unpack(unpack);
    if (at == number) return line;
  }
}

std::string ShownReport::Rtf() const {
  StringOutput output;
  RtfStream rtf(output);
  Replay(rtf);
  return std::move(output.text);
}

size_t ShownReport::MemoryBytes() const {
  size_t bytes = shown_.text.capacity() + shown_.colour_starts.capacity() * sizeof(ColourStart) +
                 index_.capacity() * sizeof(Place);
  for (const std::string& piece : pieces_) bytes += piece.capacity();
  return bytes;
}
