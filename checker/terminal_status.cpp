#include "checker/terminal_status.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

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

bool StreamOutput::Write(std::string_view bytes) {
  if (error_ != 0) return false;
  if (status_ != nullptr) status_->ClearStatus();
  if (std::fwrite(bytes.data(), 1, bytes.size(), stream_) != bytes.size()) {
    error_ = errno != 0 ? errno : EIO;
    return false;
  }
  return true;
}

bool StreamOutput::Finish() {
  if (error_ == 0 && std::fflush(stream_) != 0) error_ = errno != 0 ? errno : EIO;
  return error_ == 0;
}

bool HeldOutput::Write(std::string_view bytes) {
  if (released_) return output_.Write(bytes);
  // Bytes that would pass the limit are not held first: a held string that
  // grew past it would double its room for a moment.
  if (held_.size() + bytes.size() > limit_) return Release() && output_.Write(bytes);
  if (held_.empty()) held_.reserve(limit_);
  held_.append(bytes);
  return true;
}

bool HeldOutput::Release() {
  released_ = true;
  const bool written = held_.empty() || output_.Write(held_);
  std::string().swap(held_);
  return written;
}
