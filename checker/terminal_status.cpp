#include "checker/terminal_status.h"

#include <cstdio>

#include "platform/process.h"

namespace {

// Rewriting the line more often than this only costs time; a run that
// holds a status longer than this shows it.
constexpr auto kStatusInterval = std::chrono::milliseconds(20);

size_t TerminalWidth() {
  const size_t columns = TerminalColumns(StandardStream::kError);
  return columns > 1 ? columns - 1 : 79;
}

}  // namespace

TerminalStatus::~TerminalStatus() { ClearStatus(); }

void TerminalStatus::SetStatus(std::string_view text) {
  if (!show_) return;
  const auto now = std::chrono::steady_clock::now();
  if (shown_ && now - last_ < kStatusInterval) return;
  last_ = now;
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
  shown_ = true;
}

void TerminalStatus::ClearStatus() {
  if (!shown_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  shown_ = false;
}
