// The runs whose report cannot be trusted, and what both programs say of
// them instead of writing it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "model_check/model_scan.h"

// The run ran out of memory.
inline constexpr std::string_view kOutOfMemoryText = "out of memory; no report written";

// A model's bitmap names passed the limit of `names`.
std::string NameLimitText(const std::string& model_path);
// A file could not be read for want of a descriptor or of memory, and was
// taken for an unreadable one.
std::string ResourceFailureText(const ResourceFailure& failure);

// Why a run that went to its end wrote a report that would be wrong: its
// names passed the limit, else it met a resource failure; nullopt when its
// report stands.
std::optional<std::string> UntrustedRunText(const NameLimit& names, const std::optional<ResourceFailure>& failure);
