#include "tests/rtf_reader/rtf_reader.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>

#include "platform/utf8.h"

namespace {

// Groups nested deeper than this share the innermost state, so a hostile
// document cannot make the state stack grow with its length.
constexpr size_t kMaxGroupDepth = 4096;
// Numeric parameters are clamped to this magnitude.
constexpr int64_t kParameterLimit = 0x7FFFFFFF;
constexpr char32_t kReplacementCharacter = 0xFFFD;

// Destinations whose text is never shown.
constexpr std::array<std::string_view, 8> kSkippedDestinations = {
    "fonttbl", "stylesheet", "info", "pict", "object", "header", "footer", "listtable",
};

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The value of a hex digit, or -1.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

enum class Destination : uint8_t {
  kText,         // shown
  kColourTable,  // read into the colour list
  kSkipped,      // read for its braces only
};

// What a group inherits from its parent and restores when it ends.
struct GroupState {
  int colour = 0;
  int32_t unicode_skip = 1;  // \ucN: characters that stand in for each \uN
  Destination destination = Destination::kText;
};

// Where the parser's text goes: runs of one colour each...
class RunsOutput {
 public:
  void AddColour(const RtfColour& colour) { result.colours.push_back(colour); }
  // The text to append to for `colour`.
  std::string& TextIn(int colour) {
    if (result.runs.empty() || result.runs.back().colour_index != colour) result.runs.push_back(RtfRun{{}, colour});
    return result.runs.back().text;
  }
  RtfText result;
};

// ...or one text with where each colour begins.
class FlatOutput {
 public:
  // The text of a report is shorter than its RTF.
  explicit FlatOutput(size_t rtf_size) { result.text.reserve(rtf_size); }
  void AddColour(const RtfColour& colour) { result.colours.push_back(colour); }
  std::string& TextIn(int colour) {
    if (result.colour_starts.empty() || result.colour_starts.back().colour_index != colour) {
      result.colour_starts.push_back({result.text.size(), colour});
    }
    return result.text;
  }
  RtfFlatText result;
};

template <class Output>
class RtfParser {
 public:
  RtfParser(std::string_view rtf, Output& out) : rtf_(rtf), out_(out) { groups_.emplace_back(); }

  void Parse() {
    while (pos_ < rtf_.size()) {
      const char c = rtf_[pos_++];
      switch (c) {
        case '{':
          EndUnicodeRun();
          OpenGroup();
          break;
        case '}':
          EndUnicodeRun();
          CloseGroup();
          break;
        case '\\':
          ReadControl();
          break;
        case '\r':
        case '\n':
          break;  // line breaks of the source are not text
        default:
          if (SkipFallback()) break;
          if (IsPlainText(c) && !high_surrogate_ && state().destination == Destination::kText) {
            EmitPlainRun();
            break;
          }
          EmitByte(static_cast<unsigned char>(c));
          break;
      }
    }
    FlushSurrogate();
  }

 private:
  GroupState& state() { return groups_.back(); }

  void OpenGroup() {
    if (groups_.size() >= kMaxGroupDepth) {
      ++excess_depth_;
    } else {
      groups_.push_back(groups_.back());
    }
  }

  // A "}" without its "{" is ignored.
  void CloseGroup() {
    if (excess_depth_ > 0) {
      --excess_depth_;
    } else if (groups_.size() > 1) {
      groups_.pop_back();
    }
  }

  // A brace ends the characters that stand in for a \uN, and a pending
  // high surrogate that no low one joined.
  void EndUnicodeRun() {
    FlushSurrogate();
    fallback_left_ = 0;
  }

  // True when the next character only stands in for the last \uN.
  bool SkipFallback() {
    if (fallback_left_ == 0) return false;
    --fallback_left_;
    return true;
  }

  // After a backslash.
  void ReadControl() {
    if (pos_ >= rtf_.size()) return;  // a backslash at the very end
    const char c = rtf_[pos_];
    if (IsAsciiLetter(c)) {
      ReadControlWord();
      return;
    }
    ++pos_;
    if (c == '\'') {
      ReadHexEscape();
      return;
    }
    if (SkipFallback()) return;
    switch (c) {
      case '\\':
      case '{':
      case '}':
        EmitByte(static_cast<unsigned char>(c));
        break;
      case '~':
        EmitCodePoint(0x00A0);  // non-breaking space
        break;
      case '_':
        EmitCodePoint(0x2011);  // non-breaking hyphen
        break;
      case '*':
        state().destination = Destination::kSkipped;
        break;
      case '\r':
      case '\n':
        EmitCodePoint('\n');  // a backslash before a line break is \par
        break;
      default:
        break;  // optional hyphen and the rest: nothing shown
    }
  }

  // \'hh. An escape without two hex digits shows nothing, and what follows
  // it is read as usual.
  void ReadHexEscape() {
    if (pos_ + 2 > rtf_.size()) return;
    const int high = HexValue(rtf_[pos_]);
    const int low = HexValue(rtf_[pos_ + 1]);
    if (high < 0 || low < 0) return;
    pos_ += 2;
    if (SkipFallback()) return;
    EmitByte(static_cast<unsigned char>(high * 16 + low));
  }

  void ReadControlWord() {
    const size_t start = pos_;
    while (pos_ < rtf_.size() && IsAsciiLetter(rtf_[pos_])) ++pos_;
    const std::string_view word = rtf_.substr(start, pos_ - start);

    std::optional<int32_t> parameter;
    bool negative = false;
    if (pos_ + 1 < rtf_.size() && rtf_[pos_] == '-' && IsDigit(rtf_[pos_ + 1])) {
      negative = true;
      ++pos_;
    }
    if (pos_ < rtf_.size() && IsDigit(rtf_[pos_])) {
      int64_t value = 0;
      while (pos_ < rtf_.size() && IsDigit(rtf_[pos_])) {
        value = std::min(value * 10 + (rtf_[pos_] - '0'), kParameterLimit);
        ++pos_;
      }
      parameter = static_cast<int32_t>(negative ? -value : value);
    }
    if (pos_ < rtf_.size() && rtf_[pos_] == ' ') ++pos_;  // the delimiter

    if (word == "bin") {  // binary data follows, in any destination
      const int64_t count = std::max<int64_t>(parameter.value_or(0), 0);
      pos_ += static_cast<size_t>(std::min<int64_t>(count, static_cast<int64_t>(rtf_.size() - pos_)));
      return;
    }
    if (SkipFallback()) return;
    ControlWord(word, parameter);
  }

  void ControlWord(std::string_view word, std::optional<int32_t> parameter) {
    if (word == "u") {
      if (!parameter) return;
      // Units above 0x7FFF are written as negative numbers.
      const int64_t unit = *parameter < 0 ? int64_t{*parameter} + 0x10000 : int64_t{*parameter};
      if (unit >= 0 && unit <= 0xFFFF) {
        EmitUnit(static_cast<char32_t>(unit));
      } else {
        FlushSurrogate();
        EmitCodePoint(kReplacementCharacter);
      }
      fallback_left_ = state().unicode_skip;
      return;
    }
    FlushSurrogate();
    if (word == "par" || word == "line") {
      EmitCodePoint('\n');
    } else if (word == "tab") {
      EmitCodePoint('\t');
    } else if (word == "cf") {
      state().colour = std::max(parameter.value_or(0), 0);
    } else if (word == "plain") {
      state().colour = 0;
    } else if (word == "uc") {
      state().unicode_skip = std::max(parameter.value_or(1), 0);
    } else if (word == "colortbl") {
      state().destination = Destination::kColourTable;
      colour_entry_ = RtfColour{};
    } else if (word == "red" || word == "green" || word == "blue") {
      if (state().destination != Destination::kColourTable) return;
      const auto component = static_cast<uint8_t>(std::clamp(parameter.value_or(0), 0, 255));
      if (word == "red") colour_entry_.red = component;
      if (word == "green") colour_entry_.green = component;
      if (word == "blue") colour_entry_.blue = component;
    } else if (std::find(kSkippedDestinations.begin(), kSkippedDestinations.end(), word) !=
               kSkippedDestinations.end()) {
      state().destination = Destination::kSkipped;
    }
  }

  // ASCII text that stands for itself, byte for byte.
  static bool IsPlainText(char c) {
    return static_cast<unsigned char>(c) < 0x80 && c != '{' && c != '}' && c != '\\' && c != '\r' && c != '\n';
  }

  // The plain text that starts at the byte just read, appended in one piece:
  // what EmitByte would give for each byte, without the per-byte work.
  void EmitPlainRun() {
    const size_t start = pos_ - 1;
    while (pos_ < rtf_.size() && IsPlainText(rtf_[pos_])) ++pos_;
    out_.TextIn(state().colour).append(rtf_.substr(start, pos_ - start));
  }

  // One byte of text: raw, or from \'hh or a control symbol.
  void EmitByte(unsigned char byte) {
    FlushSurrogate();
    if (state().destination == Destination::kColourTable) {
      if (byte == ';') {  // ends an entry
        out_.AddColour(colour_entry_);
        colour_entry_ = RtfColour{};
      }
      return;
    }
    EmitCodePoint(FromWindows1252(byte));
  }

  // One UTF-16 unit from \uN; surrogate pairs are joined, lone halves shown
  // as U+FFFD.
  void EmitUnit(char32_t unit) {
    if (IsHighSurrogate(unit)) {
      FlushSurrogate();
      high_surrogate_ = unit;
    } else if (IsLowSurrogate(unit)) {
      if (high_surrogate_) {
        const char32_t joined = 0x10000 + ((*high_surrogate_ - 0xD800) << 10) + (unit - 0xDC00);
        high_surrogate_.reset();
        EmitCodePoint(joined);
      } else {
        EmitCodePoint(kReplacementCharacter);
      }
    } else {
      FlushSurrogate();
      EmitCodePoint(unit);
    }
  }

  void FlushSurrogate() {
    if (!high_surrogate_) return;
    high_surrogate_.reset();
    EmitCodePoint(kReplacementCharacter);
  }

  void EmitCodePoint(char32_t code_point) {
    if (state().destination != Destination::kText) return;
    AppendUtf8(out_.TextIn(state().colour), code_point);
  }

  std::string_view rtf_;
  size_t pos_ = 0;
  std::vector<GroupState> groups_;  // [0]: outside every group
  size_t excess_depth_ = 0;         // open groups beyond kMaxGroupDepth
  int32_t fallback_left_ = 0;
  std::optional<char32_t> high_surrogate_;
  RtfColour colour_entry_;
  Output& out_;
};

}  // namespace

std::string RtfText::PlainText() const {
  size_t size = 0;
  for (const RtfRun& run : runs) size += run.text.size();
  std::string text;
  text.reserve(size);
  for (const RtfRun& run : runs) text += run.text;
  return text;
}

RtfText ReadRtf(std::string_view rtf) {
  RunsOutput out;
  RtfParser<RunsOutput>(rtf, out).Parse();
  return std::move(out.result);
}

RtfFlatText ReadRtfFlat(std::string_view rtf) {
  FlatOutput out(rtf.size());
  RtfParser<FlatOutput>(rtf, out).Parse();
  return std::move(out.result);
}
