// Helpers shared by the tests: a recording window surface, a per-test
// temporary folder, and small file writers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "window_surface.h"

// A window surface that records what a run does to it.
class FakeSurface final : public WindowSurface {
 public:
  void SetStatus(std::string_view text) override {
    status = text;
    status_history.emplace_back(text);
  }
  void ClearStatus() override { status.clear(); }
  void ClearReport() override {
    report_rtf.clear();
    ++report_clears;
  }
  void SetReportRtf(const std::string& rtf) override { report_rtf = rtf; }
  std::string ReportText() const override;
  std::string ReportRtf() const override { return report_rtf; }
  int16_t AllBmpsValue() const override { return all_bmps; }
  int16_t MappedDefaultsValue() const override { return mapped_defaults; }
  std::string FileListPath() const override { return file_list_path; }
  void ShowMessage(std::string_view text, bool exclamation) override {
    messages.emplace_back(text);
    last_message_exclamation = exclamation;
  }

  int16_t all_bmps = 1;
  int16_t mapped_defaults = 0;
  std::string file_list_path;
  std::string status;
  std::vector<std::string> status_history;
  std::string report_rtf;
  int report_clears = 0;
  std::vector<std::string> messages;
  bool last_message_exclamation = false;
};

// A fresh folder under the system's temporary folder, removed afterwards.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The folder's path with a trailing "/".
  std::string prefix() const { return path_.string() + "/"; }
  // Writes a file below the folder (creating folders on the way) and gives
  // its full path.
  std::string Write(const std::string& relative, std::string_view bytes) const;
  std::string MakeFolder(const std::string& relative) const;

 private:
  std::filesystem::path path_;
};

// Bytes of little-endian fields, for building headers in tests.
class ByteBuilder {
 public:
  ByteBuilder& U8(uint8_t v);
  ByteBuilder& Le16(int32_t v);
  ByteBuilder& Le32(int64_t v);
  ByteBuilder& Text(std::string_view text);
  ByteBuilder& Zeros(size_t count);
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// A valid 8-bit BMP of the given size with `colours` in the colours-used
// field: header, palette and padded rows, nothing after them.
std::string MakeBmp(int32_t width, int32_t height, int32_t colours = 0);
// A valid PBMP of the given size: header, padded rows and 12 trailing bytes.
std::string MakePbmp(int32_t width, int32_t height);
