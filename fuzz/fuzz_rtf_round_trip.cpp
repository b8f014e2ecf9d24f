// Names written into a report read back as the same text, and the RTF
// reader survives anything.
//
// Input: read once whole as an RTF document, then cut into a folder name, a
// model name, two bitmap names and a mapped name for a report.
//
// Holds when:
// - ReadRtf on any bytes gives valid UTF-8, in runs that are not empty and
//   differ in colour from their neighbours, and ReadRtfFlat the same text
//   with a colour start for each run;
// - a report naming those five reads back as its lines with the names in
//   them: a file-system name (folder, model, mapped name) as itself where it
//   is valid UTF-8 and each byte that is not as its Windows-1252 character,
//   a bitmap name from a model file as each byte's Windows-1252 character;
// - the report's braces balance and its last character closes the document;
// - the JSON document of the same record, with facts whose reason, lead
//   paths, lead reasons and error reason are those bytes too, is valid UTF-8
//   and parses as JSON, and each of those strings reads back as a file name
//   does, with its bytes under the key with "_bytes_hex" added wherever the
//   text is not them.

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "report/json_report.h"
#include "report/report_writer.h"
#include "report/shown_report.h"
#include "tests/rtf_reader/rtf_reader.h"
#include "report/text_report.h"
#include "tests/fake_surface.h"

namespace {

void Require(bool holds) {
  if (!holds) std::abort();
}

// Windows-1252 for 0x80..0x9F; the five slots it leaves undefined keep their
// C1 code points.
constexpr std::array<char32_t, 32> kWindows1252 = {
    0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178,
};

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void AppendWindows1252(std::string& out, unsigned char byte) {
  AppendUtf8(out, byte >= 0x80 && byte <= 0x9F ? kWindows1252[byte - 0x80] : char32_t{byte});
}

// The length of the well-formed UTF-8 sequence of two bytes or more at the
// start of `text`, or nullopt.
std::optional<size_t> Utf8SequenceAt(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  size_t length = 0;
  char32_t c = 0;
  if (lead >= 0xC0 && lead < 0xE0) {
    length = 2, c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead < 0xF0) {
    length = 3, c = lead & 0x0F;
  } else if (lead >= 0xF0 && lead < 0xF8) {
    length = 4, c = lead & 0x07;
  } else {
    return std::nullopt;
  }
  if (text.size() < length) return std::nullopt;
  for (size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (byte & 0x3F);
  }
  constexpr std::array<char32_t, 5> kSmallest = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kSmallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  return length;
}

bool IsValidUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
    } else if (const auto length = Utf8SequenceAt(text.substr(i))) {
      i += *length;
    } else {
      return false;
    }
  }
  return true;
}

// How a name from the file system reads back.
std::string ExpectedFileNameText(std::string_view name) {
  std::string out;
  for (size_t i = 0; i < name.size();) {
    if (static_cast<unsigned char>(name[i]) >= 0x80) {
      if (const auto length = Utf8SequenceAt(name.substr(i))) {
        out.append(name.substr(i, *length));
        i += *length;
        continue;
      }
    }
    AppendWindows1252(out, static_cast<unsigned char>(name[i]));
    ++i;
  }
  return out;
}

// How a bitmap name from a model file reads back.
std::string ExpectedBitmapNameText(std::string_view name) {
  std::string out;
  for (const char c : name) AppendWindows1252(out, static_cast<unsigned char>(c));
  return out;
}

// A character a terminal must not be given raw, as the text output shows it.
std::string TerminalEscape(char32_t c, bool byte) {
  static const std::map<char32_t, std::string> kNamed = {
      {'\\', "\\\\"}, {'\a', "\\a"}, {'\b', "\\b"}, {'\t', "\\t"}, {'\n', "\\n"},
      {'\v', "\\v"},  {'\f', "\\f"}, {'\r', "\\r"}, {0x1B, "\\e"},
  };
  if (const auto named = kNamed.find(c); named != kNamed.end()) return named->second;
  char hex[8];
  std::snprintf(hex, sizeof hex, byte ? "\\x%02x" : "\\u%04x", static_cast<unsigned>(c));
  return hex;
}

bool IsTerminalControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == '\\'; }

// How a name from the file system shows in the text output.
std::string ExpectedFileNameTerminal(std::string_view name) {
  std::string out;
  for (size_t i = 0; i < name.size();) {
    const auto byte = static_cast<unsigned char>(name[i]);
    if (byte < 0x80) {
      out += IsTerminalControl(byte) ? TerminalEscape(byte, true) : std::string(1, name[i]);
      ++i;
    } else if (const auto length = Utf8SequenceAt(name.substr(i))) {
      // C1 controls are the only two-byte sequences C2 80..C2 9F.
      const auto second = static_cast<unsigned char>(name[i + 1]);
      out += byte == 0xC2 && second <= 0x9F ? TerminalEscape(second, false) : std::string(name.substr(i, *length));
      i += *length;
    } else {
      out += TerminalEscape(byte, true);
      ++i;
    }
  }
  return out;
}

// How a bitmap name from a model file shows in the text output.
std::string ExpectedBitmapNameTerminal(std::string_view name) {
  std::string out;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    const bool unassigned = byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
    if (byte < 0x20 || byte == 0x7F || byte == '\\' || unassigned) {
      out += TerminalEscape(byte, true);
    } else {
      AppendWindows1252(out, byte);
    }
  }
  return out;
}

// `key` of a JSON object read back as the bytes it stands for: its
// "_bytes_hex" twin where there is one, else its text.
std::string BytesOf(const nlohmann::json& object, const std::string& key) {
  const auto hex = object.find(key + "_bytes_hex");
  if (hex == object.end()) return object.at(key).get<std::string>();
  const std::string digits = hex->get<std::string>();
  std::string bytes;
  for (size_t i = 0; i + 1 < digits.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

// The text of `key` is the name's text, and its bytes are the name's.
bool ReadsBackAsFileName(const nlohmann::json& object, const std::string& key, std::string_view name) {
  return object.at(key).get<std::string>() == ExpectedFileNameText(name) && BytesOf(object, key) == name;
}

// Braces that RTF counts, that is not escaped by a backslash, balance, and
// the document is one group.
bool BracesBalance(std::string_view rtf) {
  int depth = 0;
  for (size_t i = 0; i < rtf.size(); ++i) {
    if (rtf[i] == '\\') {
      ++i;
    } else if (rtf[i] == '{') {
      ++depth;
    } else if (rtf[i] == '}') {
      if (--depth < 0) return false;
      if (depth == 0 && i + 1 != rtf.size()) return false;
    }
  }
  return depth == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // 1. Any bytes as a document.
  const RtfText any = ReadRtf(std::string_view(reinterpret_cast<const char*>(data), size));
  for (size_t i = 0; i < any.runs.size(); ++i) {
    Require(!any.runs[i].text.empty() && IsValidUtf8(any.runs[i].text));
    Require(i == 0 || any.runs[i].colour_index != any.runs[i - 1].colour_index);
  }
  // The flat form is the same text with the same colour starts.
  const RtfFlatText flat = ReadRtfFlat(std::string_view(reinterpret_cast<const char*>(data), size));
  Require(flat.colours == any.colours && flat.text == any.PlainText() && flat.colour_starts.size() == any.runs.size());
  for (size_t i = 0, offset = 0; i < any.runs.size(); offset += any.runs[i].text.size(), ++i) {
    Require(flat.colour_starts[i] == RtfColourStart{offset, any.runs[i].colour_index});
  }

  // 2. The bytes as names in a report.
  FuzzedDataProvider input(data, size);
  const std::string folder_name = input.ConsumeRandomLengthString(64);
  const std::string model_name = input.ConsumeRandomLengthString(64);
  const std::string mapped_name = input.ConsumeRandomLengthString(64);
  const std::string mapped_bitmap = input.ConsumeRandomLengthString(64);
  const std::string other_bitmap = input.ConsumeRemainingBytesAsString();

  clsModelStatus model;
  model.strName = model_name;
  model.intStatus = modelNoDTS;
  model.colMappedBitmaps.push_back(clsBMPStatus{bmpMissing, mapped_bitmap, mapped_name});
  model.colStandardBitmaps.push_back(clsBMPStatus{bmpInvalid, other_bitmap, ""});
  clsFolderStatus folder;
  folder.strName = folder_name;
  folder.blnOK = false;
  folder.colModels.push_back(model);
  clsFolderStatus json_folder = folder;
  json_folder.colModels[0].read_failure = mapped_bitmap.empty() ? "x" : mapped_bitmap;
  const std::vector<std::string> json_model_files = {mapped_name};

  FakeSurface surface;
  surface.mapped_defaults = 1;
  RtfDocument document(surface);
  // The terminal text, fed the same lines, must say what the report box
  // shows, with what a terminal must not be given escaped.
  StringOutput text_output;
  TextReport text(text_output, false);
  // The window's sink, fed the same lines, must draw what the terminal text
  // says (names through the visible escapes), and save the document again
  // byte for byte.
  ShownReport shown;
  ReportWriter report(surface, surface, {&document, &text, &shown});
  report.InitialiseReport();
  report.GenerateReport(std::move(folder));
  report.FinaliseReport();
  Require(shown.Rtf() == surface.report_rtf);
  {
    const ShownText drawn = shown.TakeText();
    Require(drawn.text == text_output.text);
    Require(!drawn.colour_starts.empty() && drawn.colour_starts.front().offset == 0);
  }

  Require(BracesBalance(surface.report_rtf));
  const std::string expected = ExpectedFileNameText(folder_name) + "\n" +
                               " " + ExpectedFileNameText(model_name) + "\tNo corresponding DTS file\n" +
                               "   Mapped Bmps\n" +
                               "     " + ExpectedBitmapNameText(mapped_bitmap) + " (" + ExpectedFileNameText(mapped_name) +
                               ")\tMissing\n" +
                               "   Other Bmps\n" +
                               "     " + ExpectedBitmapNameText(other_bitmap) + "\tInvalid BMP Type\n" +
                               "\n";
  Require(ReadRtf(surface.report_rtf).PlainText() == expected);
  const std::string expected_text =
      ExpectedFileNameTerminal(folder_name) + "\n" + " " + ExpectedFileNameTerminal(model_name) +
      "\tNo corresponding DTS file\n" + "   Mapped Bmps\n" + "     " + ExpectedBitmapNameTerminal(mapped_bitmap) + " (" +
      ExpectedFileNameTerminal(mapped_name) + ")\tMissing\n" + "   Other Bmps\n" + "     " +
      ExpectedBitmapNameTerminal(other_bitmap) + "\tInvalid BMP Type\n" + "\n";
  Require(text_output.text == expected_text);

  // 3. The same bytes in every string of the JSON document that a file or a
  // model may supply.
  SectionFacts facts;
  facts.bitmaps.push_back(BitmapFacts{.leads = {BitmapLead{LeadKind::kOtherExtension, mapped_name, folder_name, 0}}});
  facts.bitmaps.push_back(BitmapFacts{.file = model_name, .reason = other_bitmap});
  facts.models.push_back(ModelFacts{{0}, {1}});
  StringOutput json_output;
  JsonReport json(json_output, ReportOptions{}, JsonRunInfo{});
  FakeSurface json_surface;
  json_surface.mapped_defaults = 1;
  ReportWriter json_report(json_surface, json_surface, {&json});
  json_report.InitialiseReport();
  json_report.GenerateReport(json_folder, SectionPlace{.folder = "f/", .model_files = &json_model_files, .facts = &facts});
  json_report.FinaliseReport();
  Require(IsValidUtf8(json_output.text));
  try {
    const nlohmann::json doc = nlohmann::json::parse(json_output.text);
    const nlohmann::json& bitmaps = doc.at("sections").at(0).at("models").at(0).at("bitmaps");
    const nlohmann::json& lead = bitmaps.at(0).at("suggestions").at(0);
    Require(ReadsBackAsFileName(lead, "path", mapped_name) && ReadsBackAsFileName(lead, "why", folder_name));
    Require(model_name.empty() ? bitmaps.at(1).at("file").is_null()
                               : ReadsBackAsFileName(bitmaps.at(1), "file", model_name));
    Require(other_bitmap.empty() ? bitmaps.at(1).at("reason").is_null()
                                 : ReadsBackAsFileName(bitmaps.at(1), "reason", other_bitmap));
    const nlohmann::json& error = doc.at("errors").at(0);
    Require(ReadsBackAsFileName(error, "path", "f/" + mapped_name) &&
            ReadsBackAsFileName(error, "reason", json_folder.colModels[0].read_failure));
  } catch (const nlohmann::json::exception&) {
    Require(false);  // not JSON, or not the document's form
  }
  return 0;
}
