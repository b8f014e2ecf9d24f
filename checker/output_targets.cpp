#include "checker/output_targets.h"

#include <variant>

#include "platform/file_path.h"
#include "platform/file_system.h"
#include "platform/process.h"

namespace {

struct StandardOutput {
  bool operator==(const StandardOutput&) const = default;
};
// A file not there yet: its folder and its name in it.
struct NewFile {
  FileIdentity folder;
  std::string name;
  bool operator==(const NewFile&) const = default;
};
// An output whose target cannot be told (its folder is not there): it is
// like no other, and fails when it is written.
struct Unknown {
  size_t at;
  bool operator==(const Unknown&) const = default;
};
using Target = std::variant<StandardOutput, FileIdentity, NewFile, Unknown>;

Target TargetOf(const OutputTarget& output, size_t at) {
  if (output.to_standard_output) return StandardOutput{};
  if (const auto id = IdentityOfFile(output.path)) return *id;
  const std::string& path = output.path;
  const size_t slash = LastPathSeparator(path);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (const auto folder = IdentityOfFile(ParentFolder(path)); folder && !name.empty()) return NewFile{*folder, name};
  return Unknown{at};
}

}  // namespace

bool SpellsStandardOutput(const std::string& path) { return path == "-" || IsStandardOutput(path); }

std::optional<std::pair<size_t, size_t>> SharedTarget(const std::vector<OutputTarget>& outputs) {
  std::vector<Target> targets;
  targets.reserve(outputs.size());
  for (size_t i = 0; i < outputs.size(); ++i) targets.push_back(TargetOf(outputs[i], i));
  for (size_t j = 1; j < targets.size(); ++j) {
    for (size_t i = 0; i < j; ++i) {
      if (targets[i] == targets[j]) return std::pair{i, j};
    }
  }
  return std::nullopt;
}
