#include "report/held_output.h"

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
