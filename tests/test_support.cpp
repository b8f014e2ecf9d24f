#include "test_support.h"

#include <fstream>
#include <random>

#include <gtest/gtest.h>

#include "rtf_reader.h"

namespace fs = std::filesystem;

std::string FakeSurface::ReportText() const { return ReadRtf(report_rtf).PlainText(); }

TempFolder::TempFolder() {
  std::random_device random;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string stem = info ? std::string(info->name()) : std::string("brindleck");
  for (char& c : stem) {
    if (c == '/') c = '_';
  }
  path_ = fs::temp_directory_path() / ("brindleck-" + stem + "-" + std::to_string(random()));
  fs::create_directories(path_);
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // Tests may leave read-only folders behind; open them up before removing.
  for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(path_, ignored);
}

std::string TempFolder::Write(const std::string& relative, std::string_view bytes) const {
  const fs::path full = path_ / relative;
  fs::create_directories(full.parent_path());
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return full.string();
}

std::string TempFolder::MakeFolder(const std::string& relative) const {
  const fs::path full = path_ / relative;
  fs::create_directories(full);
  return full.string();
}

ByteBuilder& ByteBuilder::U8(uint8_t v) {
  bytes_.push_back(static_cast<char>(v));
  return *this;
}

ByteBuilder& ByteBuilder::Le16(int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  return U8(u & 0xFF).U8((u >> 8) & 0xFF);
}

ByteBuilder& ByteBuilder::Le32(int64_t v) {
  const auto u = static_cast<uint64_t>(v);
  return U8(u & 0xFF).U8((u >> 8) & 0xFF).U8((u >> 16) & 0xFF).U8((u >> 24) & 0xFF);
}

ByteBuilder& ByteBuilder::Text(std::string_view text) {
  bytes_.append(text);
  return *this;
}

ByteBuilder& ByteBuilder::Zeros(size_t count) {
  bytes_.append(count, '\0');
  return *this;
}

namespace {
int32_t Padded(int32_t width) { return (width + 3) / 4 * 4; }
}  // namespace

std::string MakeBmp(int32_t width, int32_t height, int32_t colours) {
  const int32_t palette = (colours == 0 ? 256 : colours) * 4;
  const int32_t offset = 54 + palette;
  const int32_t size = offset + Padded(width) * height;
  ByteBuilder b;
  b.Text("BM").Le32(size).Le16(0).Le16(0).Le32(offset);
  b.Le32(40).Le32(width).Le32(height).Le16(1).Le16(8).Le32(0);
  b.Le32(Padded(width) * height).Le32(2835).Le32(2835).Le32(colours).Le32(0);
  b.Zeros(static_cast<size_t>(size) - b.bytes().size());
  return b.bytes();
}

std::string MakePbmp(int32_t width, int32_t height) {
  const int32_t data = Padded(width) * height;
  ByteBuilder b;
  b.Text("PBMP").Le32(data + 32).Text("head").Le32(20).Le32(2).Le32(width).Le32(height);
  b.Le32(8).Le32(8).Text("data").Le32(data);
  b.Zeros(static_cast<size_t>(data) + 12);
  return b.bytes();
}
