#include "terminal_surface.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

#include "rtf_reader.h"

namespace {

// Rewriting the line more often than this only costs time; a run that
// holds a status longer than this shows it.
constexpr auto kStatusInterval = std::chrono::milliseconds(20);

size_t TerminalWidth() {
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1) return size.ws_col - 1;
  return 79;
}

}  // namespace

TerminalSurface::TerminalSurface(bool show_status, int16_t all_bmps, int16_t mapped_defaults,
                                 std::string file_list_path)
    : show_status_(show_status),
      all_bmps_(all_bmps),
      mapped_defaults_(mapped_defaults),
      file_list_path_(std::move(file_list_path)) {}

TerminalSurface::~TerminalSurface() { ClearStatus(); }

void TerminalSurface::SetStatus(std::string_view text) {
  if (!show_status_) return;
  const auto now = std::chrono::steady_clock::now();
  if (status_shown_ && now - last_status_ < kStatusInterval) return;
  last_status_ = now;
  // One line, rewritten in place: cut to the terminal's width, control
  // characters shown as "?".
  std::string line = "\r\033[K";
  size_t shown = 0;
  const size_t width = TerminalWidth();
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80 && ++shown > width) break;
    line.push_back(byte < 0x20 || byte == 0x7F ? '?' : c);
  }
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  status_shown_ = true;
}

void TerminalSurface::ClearStatus() {
  if (!status_shown_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  status_shown_ = false;
}

std::string TerminalSurface::ReportText() const { return ReadRtf(rtf_).PlainText(); }

void TerminalSurface::ShowMessage(std::string_view text, bool) {
  ClearStatus();
  std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
}
