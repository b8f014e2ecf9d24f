/*
 * Writes report bytes to a standard stream, clearing any status line before each write. The first
 * failure's errno, or EIO when errno is zero, is kept, and every later Write and Finish then
 * fails.
 */
#include "checker/stream_output.h"

#include <cerrno>

#include "platform/process.h"

bool StreamOutput::Write(std::string_view bytes) {
  if (error_ != 0) return false;
  if (status_ != nullptr) status_->ClearStatus();
  if (!WriteStandardStream(stream_, bytes)) {
    error_ = errno != 0 ? errno : EIO;
    return false;
  }
  return true;
}

bool StreamOutput::Finish() {
  if (error_ == 0 && std::fflush(stream_) != 0) error_ = errno != 0 ? errno : EIO;
  return error_ == 0;
}
