/*
 * Builds the words an untrusted run ends with, and picks which one applies: a passed names limit
 * is reported before a resource failure, and only the model FirstExceeded returns is named.
 */
#include "runs/run_failures.h"

std::string NameLimitText(const std::string& model_path) {
  return model_path + ": its bitmap names pass 1 GiB; no report written";
}

std::string ResourceFailureText(const ResourceFailure& failure) {
  return failure.path + ": " + ErrorText(failure.error) + " (the check could not read every file; no report written)";
}

std::optional<std::string> UntrustedRunText(const NameLimit& names, const std::optional<ResourceFailure>& failure) {
  if (const std::optional<std::string> too_large = names.FirstExceeded()) return NameLimitText(*too_large);
  if (failure) return ResourceFailureText(*failure);
  return std::nullopt;
}
