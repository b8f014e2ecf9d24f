#include "mend/mend_apply.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <optional>

#include "model_check/bitmap_formats.h"
#include "platform/file_path.h"

namespace {

constexpr std::string_view kJournalHeading = "brindleck mend journal 1\n";
constexpr std::string_view kJournalName = "journal.txt";
constexpr std::string_view kOriginals = "originals";

// A path as one field of a journal line: bytes that could split the line
// or the fields (space and below, DEL) and "%" become "%XX".
std::string Field(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F || c == '%') {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<std::string> Unfield(std::string_view field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '%') {
      out += field[i];
      continue;
    }
    if (i + 2 >= field.size()) return std::nullopt;
    const int high = HexValue(field[i + 1]);
    const int low = HexValue(field[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

std::vector<std::string_view> Split(std::string_view line) {
  std::vector<std::string_view> fields;
  while (!line.empty()) {
    const size_t space = line.find(' ');
    fields.push_back(line.substr(0, space));
    if (space == std::string_view::npos) break;
    line.remove_prefix(space + 1);
  }
  return fields;
}

// Whether `path` (resolved) is `root` or lies below it.
bool Below(const std::string& path, const std::string& root) {
  if (root.empty() || root == "/") return !path.empty() && path[0] == '/';
  return path == root || (path.starts_with(root) && path[root.size()] == '/');
}

// Whether `bytes` pass the header rules as a BMP or, copied as they are, a PBMP.
bool PassesHeaderRules(std::string_view bytes, bool pbmp_allowed) {
  BitmapHeaderRead read;
  read.readable = true;
  read.bytes_read = std::min(bytes.size(), kBmpHeaderSize);
  std::copy_n(bytes.begin(), read.bytes_read, read.header.begin());
  read.size_on_disk = static_cast<int64_t>(bytes.size());
  const BitmapForm form = FormOf(read);
  return form == BitmapForm::kBmp || (pbmp_allowed && form == BitmapForm::kPbmp);
}

std::string TempName(const std::string& folder, const std::string& name, std::string_view what, int64_t pid) {
  return folder + "/." + name + ".brindleck-" + std::string(what) + "-" + std::to_string(pid) + ".tmp";
}

}  // namespace

std::string BackupName(int64_t pid) {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  return std::string(stamp) + "-" + std::to_string(pid);
}

ApplyOutcome ApplyPlan(const MendPlan& plan, FileSystem& fs, const ApplySettings& settings) {
  ApplyOutcome outcome;
  const std::string backup = JoinPath(settings.backup_parent, settings.backup_name);
  const std::string journal = backup + "/" + std::string(kJournalName);
  bool journal_made = false;
  // The backup folder and its journal, made at the first step that needs
  // them: a plan with nothing to do writes nothing.
  const auto make_journal = [&]() -> bool {
    if (journal_made) return true;
    const int parent_error = fs.MakeFolder(settings.backup_parent);
    if (parent_error != 0 && parent_error != EEXIST) {
      outcome.error = settings.backup_parent + ": " + ErrorText(parent_error);
      return false;
    }
    for (const std::string& folder : {backup, backup + "/" + std::string(kOriginals)}) {
      if (const int error = fs.MakeFolder(folder)) {
        outcome.error = folder + ": " + ErrorText(error);
        return false;
      }
    }
    if (const int error = fs.AppendToFile(journal, kJournalHeading)) {
      outcome.error = journal + ": " + ErrorText(error);
      return false;
    }
    journal_made = true;
    outcome.journal = journal;
    return true;
  };

  const size_t steps = static_cast<size_t>(std::count_if(
      plan.actions.begin(), plan.actions.end(), [](const MendAction& action) { return IsSure(action.kind); }));
  size_t number = 0;
  for (size_t index = 0; index < plan.actions.size(); ++index) {
    const MendAction& action = plan.actions[index];
    if (!IsSure(action.kind)) continue;
    ++number;
    if (!outcome.called_off && settings.proceed && !settings.proceed(number - 1, steps)) outcome.called_off = true;
    StepOutcome& step = outcome.steps.emplace_back(StepOutcome{index, StepEnd::kSkipped, {}});
    const auto skip = [&step](StepEnd end, std::string why) {
      step.end = end;
      step.why = std::move(why);
    };
    if (outcome.called_off) {
      skip(StepEnd::kSkipped, "not tried: called off");
      continue;
    }
    if (!outcome.error.empty()) {
      skip(StepEnd::kSkipped, "not tried: " + outcome.error);
      continue;
    }

    // 1. Where the bytes go: a folder inside the checked tree, a name that
    // is no link.
    const PathParts target_parts = SplitPath(action.target);
    const auto folder = fs.ResolvedPath(target_parts.folder.empty() ? "." : target_parts.folder);
    if (!folder) {
      skip(StepEnd::kSkipped, "its folder cannot be found");
      continue;
    }
    if (std::none_of(settings.roots.begin(), settings.roots.end(),
                     [&](const std::string& root) { return Below(*folder, root); })) {
      skip(StepEnd::kSkipped, "its folder lies outside the checked tree (a symbolic link leads there)");
      continue;
    }
    const std::string target = JoinPath(*folder, target_parts.name);
    if (fs.IsSymbolicLink(target)) {
      skip(StepEnd::kSkipped, "a symbolic link; not replaced");
      continue;
    }
    const bool replace = action.kind == MendKind::kConvert;
    if (!replace && (fs.KindOf(target) != EntryKind::kOther)) {
      skip(StepEnd::kSkipped, "a file of that name is there now");
      continue;
    }

    // 2. The source as planned, and the bytes made from it.
    const FileRead source = ReadSource(fs, action.source);
    if (!source.ok()) {
      skip(StepEnd::kFailed,
           "cannot read " + action.source + ": " + ReadErrorText(fs, action.source, source.error, kMaxSourceBytes));
      continue;
    }
    if (Sha256Hex(source.bytes) != action.source_digest) {
      skip(StepEnd::kSkipped, action.source + " changed since the run");
      continue;
    }
    std::string bytes;
    const bool converting = action.kind != MendKind::kCopy || action.convert;
    if (converting) {
      const auto format = ImageFormatOf(source.bytes, SplitPath(action.source).name);
      std::string error;
      std::optional<Conversion> conversion;
      if (format) conversion = ConvertToEightBitBmp(source.bytes, *format, settings.conversion, error);
      if (!conversion) {
        skip(StepEnd::kFailed, "cannot convert: " + (format ? error : std::string("not an image this tool reads")));
        continue;
      }
      bytes = std::move(conversion->bmp);
      if (conversion->alpha_flattened) step.why = "alpha channel laid over black";
    } else {
      bytes = source.bytes;
    }
    // 3. Nothing takes its place that the checks would not accept.
    if (!PassesHeaderRules(bytes, !converting)) {
      skip(StepEnd::kFailed, "the file made would not pass the header rules; nothing written");
      continue;
    }
    const std::string digest_after = Sha256Hex(bytes);

    // 4. The original kept, the step journaled, the bytes written beside
    // the target and put in its place in one step.
    if (!make_journal()) {
      skip(StepEnd::kSkipped, "not tried: " + outcome.error);
      continue;
    }
    const std::string number_text = std::to_string(number);
    std::string kept = "-";
    if (replace) {
      kept = std::string(kOriginals) + "/" + number_text + "-" + target_parts.name;
      if (const int error = fs.CreateFile(backup + "/" + kept, source.bytes)) {
        skip(StepEnd::kFailed, "cannot keep the original: " + ErrorText(error));
        continue;
      }
    }
    const std::string temp = TempName(*folder, target_parts.name, "mend", settings.pid);
    const std::string line = "step " + number_text + (replace ? " replace " : " create ") + Field(target) + " " +
                             (replace ? action.source_digest : "-") + " " + digest_after + " " + Field(kept) + " " +
                             Field(temp) + "\n";
    if (const int error = fs.AppendToFile(journal, line)) {
      skip(StepEnd::kFailed, "cannot write the journal: " + ErrorText(error));
      continue;
    }
    fs.RemoveFile(temp);  // left by an earlier mend that was stopped
    if (const int error = fs.CreateFile(temp, bytes)) {
      fs.RemoveFile(temp);
      skip(StepEnd::kFailed, ErrorText(error));
      continue;
    }
    const int error = replace ? fs.RenameFile(temp, target) : fs.LinkFile(temp, target);
    if (error != 0 || !replace) fs.RemoveFile(temp);
    if (error != 0) {
      skip(error == EEXIST ? StepEnd::kSkipped : StepEnd::kFailed,
           error == EEXIST ? "a file of that name appeared meanwhile" : ErrorText(error));
      continue;
    }
    fs.AppendToFile(journal, "done " + number_text + "\n");
    step.end = StepEnd::kApplied;
  }
  return outcome;
}

UndoOutcome UndoMend(const std::string& journal, FileSystem& fs, int64_t pid) {
  UndoOutcome outcome;
  const FileRead read = fs.ReadWholeFile(journal);
  if (!read.ok()) {
    outcome.error = journal + ": " + ErrorText(read.error);
    return outcome;
  }
  if (!std::string_view(read.bytes).starts_with(kJournalHeading)) {
    outcome.error = journal + ": not a mend journal";
    return outcome;
  }
  const std::string backup = ParentFolder(journal);
  struct Step {
    bool replace = false;
    std::string target, before, after, kept, temp;
  };
  std::vector<Step> steps;
  std::string_view text = std::string_view(read.bytes).substr(kJournalHeading.size());
  while (!text.empty()) {
    const size_t end = text.find('\n');
    // A line cut short by a stop mid-write was never acted on.
    if (end == std::string_view::npos) break;
    const std::vector<std::string_view> fields = Split(text.substr(0, end));
    text.remove_prefix(end + 1);
    if (fields.size() != 8 || fields[0] != "step") continue;
    Step step;
    step.replace = fields[2] == "replace";
    const auto target = Unfield(fields[3]);
    const auto kept = Unfield(fields[6]);
    const auto temp = Unfield(fields[7]);
    if (!target || !kept || !temp) continue;
    step.target = *target;
    step.before = std::string(fields[4]);
    step.after = std::string(fields[5]);
    step.kept = *kept;
    step.temp = *temp;
    steps.push_back(std::move(step));
  }

  std::string undone;
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
    const Step& step = *it;
    // A temporary file a stopped step left behind.
    if (fs.KindOf(step.temp) == EntryKind::kRegular && !fs.IsSymbolicLink(step.temp)) fs.RemoveFile(step.temp);
    const bool exists = fs.KindOf(step.target) != EntryKind::kOther || fs.IsSymbolicLink(step.target);
    std::string now;
    if (exists && !fs.IsSymbolicLink(step.target)) {
      const FileRead current = fs.ReadWholeFile(step.target);
      if (current.ok()) now = Sha256Hex(current.bytes);
    }
    const auto leave = [&](std::string why) {
      outcome.left.push_back({step.target, std::move(why)});
      undone += "left " + Field(step.target) + "\n";
    };
    if (!exists) {
      if (step.replace) leave("gone since the mend");
      continue;  // a file never created, or removed since
    }
    if (step.replace && now == step.before) continue;  // never replaced
    if (now != step.after) {
      leave("changed since the mend; left as it is");
      continue;
    }
    if (!step.replace) {
      if (const int error = fs.RemoveFile(step.target)) {
        leave(ErrorText(error));
        continue;
      }
      outcome.removed.push_back(step.target);
      undone += "removed " + Field(step.target) + "\n";
      continue;
    }
    const FileRead original = fs.ReadWholeFile(backup + "/" + step.kept);
    if (!original.ok() || Sha256Hex(original.bytes) != step.before) {
      leave("its original in the backup folder is missing or changed");
      continue;
    }
    const PathParts parts = SplitPath(step.target);
    const std::string temp = TempName(TrimTrailingSlashes(parts.folder), parts.name, "undo", pid);
    fs.RemoveFile(temp);
    int error = fs.CreateFile(temp, original.bytes);
    if (error == 0) error = fs.RenameFile(temp, step.target);
    if (error != 0) {
      fs.RemoveFile(temp);
      leave(ErrorText(error));
      continue;
    }
    outcome.restored.push_back(step.target);
    undone += "restored " + Field(step.target) + "\n";
  }
  if (!undone.empty()) fs.AppendToFile(journal, "undo\n" + undone);
  return outcome;
}

std::string_view StepEndText(StepEnd end) {
  switch (end) {
    case StepEnd::kApplied: return "applied";
    case StepEnd::kSkipped: return "skipped";
    case StepEnd::kFailed: return "failed";
  }
  return "";
}
