#include "mend/mend_apply.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <map>
#include <memory>
#include <optional>

#include "model_check/bitmap_formats.h"
#include "model_check/folder_check.h"
#include "platform/file_path.h"

namespace {

constexpr std::string_view kJournalHeading = "brindleck mend journal 1\n";
constexpr std::string_view kJournalName = "journal.txt";
constexpr std::string_view kOriginals = "originals";
// The longest name the usual file systems hold, in bytes.
constexpr size_t kNameMax = 255;
// A source or a file about to be replaced is read whole, whatever its size.
constexpr int64_t kNoLimit = INT64_MAX;
// Trees::Open's error for a folder in none of the trees.
constexpr int kOutsideTrees = -1;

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

// A name of one folder: not empty, no "/" or NUL, not "." or "..".
bool IsPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// The names that lead from `root` to `path`, both absolute and plain (no
// "." or "..", no empty name, no NUL; the root "/" may be given as "");
// empty for the root itself, nullopt when `path` is not it or below it.
std::optional<std::vector<std::string>> NamesBelow(std::string_view path, std::string_view root) {
  if (root == "/") root = "";
  if (path == root) return std::vector<std::string>();
  if (!path.starts_with(root) || path.size() <= root.size() + 1 || path[root.size()] != '/') return std::nullopt;
  std::vector<std::string> names;
  std::string_view rest = path.substr(root.size() + 1);
  for (;;) {
    const size_t slash = rest.find('/');
    const std::string_view name = rest.substr(0, slash);
    if (!IsPlainName(name)) return std::nullopt;
    names.emplace_back(name);
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return names;
}

// Whether `path` is absolute and plain: "/" or "/" followed by plain names.
bool IsPlainAbsolute(std::string_view path) { return path == "/" || NamesBelow(path, "").has_value(); }

// Whether `bytes` pass the header rules as a BMP or, copied as they are, a PBMP.
bool PassesHeaderRules(std::string_view bytes, bool pbmp_allowed) {
  const BitmapForm form = FormOfBytes(bytes);
  return form == BitmapForm::kBmp || (pbmp_allowed && form == BitmapForm::kPbmp);
}

// The temporary names, short whatever the target's name: a step's own
// number and the process make them unique. Recorded in the journal before
// anything is written under them, so that an apply or undo stopped midway
// leaves nothing a later undo of the same journal does not know by name.
std::string StepTempName(std::string_view step, int64_t pid) {
  return ".brindleck-" + std::string(step) + "-" + std::to_string(pid) + ".tmp";
}
std::string UndoTempName(std::string_view step, int64_t pid) {
  return ".brindleck-undo" + std::string(step) + "-" + std::to_string(pid) + ".tmp";
}

// Whether `name` is `prefix`, a process id and ".tmp".
bool IsTempName(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix) || !name.ends_with(".tmp")) return false;
  const std::string_view pid = name.substr(prefix.size(), name.size() - prefix.size() - 4);
  return !pid.empty() && pid.size() <= 19 &&
         std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The name a replaced file's original is kept under: the step's number
// first, so that it is unique, then as much of the name as fits.
std::string KeptName(const std::string& step, std::string_view name) {
  return (step + "-" + std::string(name)).substr(0, kNameMax);
}

bool IsDigest(std::string_view text) {
  return text.size() == 64 &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The folders an application or an undo may change, each opened once, when
// first needed; a folder below one is reached from it one name at a time,
// never following a link.
class Trees {
 public:
  Trees(FileSystem& fs, std::vector<std::string> roots) : fs_(fs), roots_(std::move(roots)), open_(roots_.size()) {}

  // The tree `path` lies in (itself or below it), or nullptr.
  const std::string* TreeOf(const std::string& path) const {
    for (const std::string& root : roots_) {
      if (NamesBelow(path, root)) return &root;
    }
    return nullptr;
  }

  // The folder `path` (absolute, resolved); nullptr with `error` set, to
  // kOutsideTrees when it lies in none of the trees.
  std::shared_ptr<FolderHandle> Open(const std::string& path, int& error) {
    for (size_t i = 0; i < roots_.size(); ++i) {
      const auto names = NamesBelow(path, roots_[i]);
      if (!names) continue;
      if (!open_[i]) open_[i] = fs_.OpenFolderNoLinks(roots_[i], error);
      std::shared_ptr<FolderHandle> folder = open_[i];
      for (size_t n = 0; folder && n < names->size(); ++n) folder = folder->OpenFolder((*names)[n], error);
      return folder;
    }
    error = kOutsideTrees;
    return nullptr;
  }

 private:
  FileSystem& fs_;
  std::vector<std::string> roots_;
  std::vector<std::shared_ptr<FolderHandle>> open_;
};

bool IsLinkError(int error) { return error == ELOOP || error == ENOTDIR; }

// An application's backup folder: the journal and the originals kept.
struct Backup {
  std::string journal;  // its path, for the outcome
  std::unique_ptr<FolderHandle> folder;
  std::unique_ptr<FolderHandle> originals;
};

// Makes the application's backup folder and starts its journal; the reason
// when it cannot. Inside a tree no link is followed, not even at the backup
// folder's own name, so a link planted there receives nothing; a folder
// the user chose elsewhere is taken as their path leads. The application's
// own folder and its originals are made here, so never followed either.
std::string MakeBackup(FileSystem& fs, Trees& trees, const ApplySettings& settings, Backup& backup) {
  const PathParts parts = SplitPath(TrimTrailingSlashes(settings.backup_parent));
  const std::string& shown = settings.backup_parent;
  const auto above = fs.ResolvedPath(parts.folder.empty() ? "." : parts.folder);
  if (!above) return shown + ": " + ErrorText(ENOENT);
  const bool named = IsPlainName(parts.name);
  int error = 0;
  std::unique_ptr<FolderHandle> parent;
  if (named && trees.TreeOf(*above) != nullptr) {
    const std::shared_ptr<FolderHandle> holder = trees.Open(*above, error);
    if (!holder) return shown + ": " + ErrorText(error);
    const int made = holder->MakeFolder(parts.name);
    if (made != 0 && made != EEXIST) return shown + ": " + ErrorText(made);
    if (made == 0) holder->Sync();
    parent = holder->OpenFolder(parts.name, error);
    int status_error = 0;
    const auto status = parent ? std::nullopt : holder->StatusOf(parts.name, status_error);
    if (status && status->kind == NameStatus::Kind::kLink) {
      return shown + ": a symbolic link; no backup is kept through one";
    }
  } else {
    if (named) {
      const std::unique_ptr<FolderHandle> holder = fs.OpenFolderNoLinks(*above, error);
      if (!holder) return shown + ": " + ErrorText(error);
      const int made = holder->MakeFolder(parts.name);
      if (made != 0 && made != EEXIST) return shown + ": " + ErrorText(made);
      if (made == 0) holder->Sync();
    }
    const auto chosen = fs.ResolvedPath(settings.backup_parent.empty() ? "." : settings.backup_parent);
    if (!chosen) return shown + ": " + ErrorText(ENOENT);
    parent = fs.OpenFolderNoLinks(*chosen, error);
  }
  if (!parent) return shown + ": " + ErrorText(error);

  const std::string folder_path = JoinPath(settings.backup_parent, settings.backup_name);
  if (const int made = parent->MakeFolder(settings.backup_name)) return folder_path + ": " + ErrorText(made);
  parent->Sync();
  backup.folder = parent->OpenFolder(settings.backup_name, error);
  if (!backup.folder) return folder_path + ": " + ErrorText(error);
  const std::string originals_path = JoinPath(folder_path, kOriginals);
  if (const int made = backup.folder->MakeFolder(kOriginals)) return originals_path + ": " + ErrorText(made);
  backup.originals = backup.folder->OpenFolder(kOriginals, error);
  if (!backup.originals) return originals_path + ": " + ErrorText(error);
  std::string start(kJournalHeading);
  for (const std::string& root : settings.roots) start += "tree " + Field(root) + "\n";
  backup.journal = JoinPath(folder_path, kJournalName);
  if (const int made = backup.folder->CreateFile(kJournalName, start, nullptr)) {
    return backup.journal + ": " + ErrorText(made);
  }
  backup.folder->Sync();
  return {};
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
  Trees trees(fs, settings.roots);
  Backup backup;
  // The backup folder and its journal, made at the first step that needs
  // them: a plan with nothing to do writes nothing.
  const auto make_journal = [&]() -> bool {
    if (backup.folder) return true;
    outcome.error = MakeBackup(fs, trees, settings, backup);
    if (!outcome.error.empty()) {
      backup.folder.reset();
      return false;
    }
    outcome.journal = backup.journal;
    return true;
  };

  const size_t steps = SureSteps(plan);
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

    // 1. Where the bytes go: a folder inside the checked tree, held open
    // from here on, and a name that is no link.
    const PathParts target_parts = SplitPath(action.target);
    const std::string& name = target_parts.name;
    const auto folder_path = fs.ResolvedPath(target_parts.folder.empty() ? "." : target_parts.folder);
    if (!folder_path || !IsPlainName(name)) {
      skip(StepEnd::kSkipped, "its folder cannot be found");
      continue;
    }
    int error = 0;
    const std::shared_ptr<FolderHandle> folder = trees.Open(*folder_path, error);
    if (!folder) {
      skip(StepEnd::kSkipped, error == kOutsideTrees
                                  ? "its folder lies outside the checked tree (a symbolic link leads there)"
                              : IsLinkError(error) ? "a symbolic link leads to its folder now; nothing written"
                                                   : "its folder cannot be opened: " + ErrorText(error));
      continue;
    }
    const std::string target = JoinPath(*folder_path, name);
    const std::optional<NameStatus> status = folder->StatusOf(name, error);
    if (status && status->kind == NameStatus::Kind::kLink) {
      skip(StepEnd::kSkipped, "a symbolic link; not replaced");
      continue;
    }
    const bool replace = action.kind == MendKind::kConvert;
    if (!replace && status) {
      skip(StepEnd::kSkipped, "a file of that name is there now");
      continue;
    }

    // 2. The source as planned (a file replaced, read where it is written),
    // no larger than the mend reads, and the bytes made from it.
    FileRead source = replace ? folder->ReadFile(name, static_cast<int64_t>(kMaxSourceBytes)) : ReadSource(fs, action.source);
    if (source.ok() && replace && !status) source.error = ENOENT;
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
      std::string why;
      std::optional<Conversion> conversion;
      if (format) conversion = ConvertToEightBitBmp(source.bytes, *format, settings.conversion, why);
      if (!conversion) {
        skip(StepEnd::kFailed, "cannot convert: " + (format ? why : std::string("not an image this tool reads")));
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

    // 4. The original kept (synced, and its name in its folder), the step
    // journaled and synced, the bytes written beside the target and synced,
    // put in its place in one step, and the folder synced. A replaced
    // file's mode and owner stay.
    if (!make_journal()) {
      skip(StepEnd::kSkipped, "not tried: " + outcome.error);
      continue;
    }
    const std::string number_text = std::to_string(number);
    const NameStatus* keep_like = replace ? &*status : nullptr;
    std::string kept = "-";
    if (replace) {
      const std::string kept_name = KeptName(number_text, name);
      if (const int kept_error = backup.originals->CreateFile(kept_name, source.bytes, keep_like)) {
        skip(StepEnd::kFailed, "cannot keep the original: " + ErrorText(kept_error));
        continue;
      }
      backup.originals->Sync();
      kept = std::string(kOriginals) + "/" + kept_name;
    }
    const std::string temp = StepTempName(number_text, settings.pid);
    const std::string line = "step " + number_text + (replace ? " replace " : " create ") + Field(target) + " " +
                             (replace ? action.source_digest : "-") + " " + digest_after + " " + Field(kept) + " " +
                             Field(JoinPath(*folder_path, temp)) + "\n";
    if (const int journal_error = backup.folder->AppendToFile(kJournalName, line, true)) {
      skip(StepEnd::kFailed, "cannot write the journal: " + ErrorText(journal_error));
      continue;
    }
    folder->Remove(temp);  // left by an earlier mend that was stopped
    if (const int write_error = folder->CreateFile(temp, bytes, keep_like)) {
      skip(StepEnd::kFailed, ErrorText(write_error));
      continue;
    }
    const int put_error = replace ? folder->Rename(temp, name) : folder->Link(temp, name);
    if (put_error != 0 || !replace) folder->Remove(temp);
    if (put_error != 0) {
      skip(put_error == EEXIST ? StepEnd::kSkipped : StepEnd::kFailed,
           put_error == EEXIST ? "a file of that name appeared meanwhile" : ErrorText(put_error));
      continue;
    }
    folder->Sync();
    backup.folder->AppendToFile(kJournalName, "done " + number_text + "\n", false);
    step.end = StepEnd::kApplied;
  }
  return outcome;
}

namespace {

// One step as its journal line gives it, checked field by field: `damage`
// says why it is not acted on.
struct JournalStep {
  std::string number;
  bool replace = false;
  std::string target, before, after, kept, temp;
  std::vector<std::string> undo_temps;  // written by undos of it, from "undoing" lines
  std::string damage;
};

// Reads the fields of a "step" line. The target must be a plain absolute
// path, the digests whole, the original kept in the journal's originals
// folder, and the temporary file beside the target under a name the mend
// gives: its own, or the one older versions gave.
JournalStep ReadStep(const std::vector<std::string_view>& fields) {
  JournalStep step;
  step.number = std::string(fields[1]);
  const auto target = Unfield(fields[3]);
  step.target = target ? *target : std::string(fields[3]);
  const auto damaged = [&step](const char* why) {
    step.damage = why;
    return step;
  };
  int64_t number = 0;
  const auto [end, error] = std::from_chars(fields[1].data(), fields[1].data() + fields[1].size(), number);
  if (error != std::errc() || end != fields[1].data() + fields[1].size() || number < 1) {
    return damaged("a damaged journal line; not changed");
  }
  if (fields[2] != "replace" && fields[2] != "create") return damaged("a damaged journal line; not changed");
  step.replace = fields[2] == "replace";
  if (!target || !IsPlainAbsolute(*target) || *target == "/") {
    return damaged("not a plain absolute path; not changed");
  }
  step.before = std::string(fields[4]);
  step.after = std::string(fields[5]);
  if (!(step.replace ? IsDigest(step.before) : step.before == "-") || !IsDigest(step.after)) {
    return damaged("a damaged journal line; not changed");
  }
  const auto kept = Unfield(fields[6]);
  if (!kept) return damaged("a damaged journal line; not changed");
  step.kept = *kept;
  const std::string originals = std::string(kOriginals) + "/";
  if (step.replace
          ? !step.kept.starts_with(originals) || !IsPlainName(std::string_view(step.kept).substr(originals.size()))
          : step.kept != "-") {
    return damaged("its original is not kept in the journal's folder; not changed");
  }
  const auto temp = Unfield(fields[7]);
  const PathParts parts = SplitPath(step.target);
  const std::string folder = TrimTrailingSlashes(parts.folder);
  const std::string temp_name(BaseName(temp ? *temp : std::string()));
  if (!temp || *temp != JoinPath(folder.empty() ? "/" : folder, temp_name) ||
      !(IsTempName(temp_name, ".brindleck-" + step.number + "-") ||
        IsTempName(temp_name, "." + parts.name + ".brindleck-mend-"))) {
    return damaged("its temporary file is not one the mend names beside it; not changed");
  }
  step.temp = temp_name;
  return step;
}

}  // namespace

UndoOutcome UndoMend(const std::string& journal, FileSystem& fs, int64_t pid) {
  return UndoMend(journal, fs, UndoSettings{.pid = pid, .trees = {}});
}

UndoOutcome UndoMend(const std::string& journal, FileSystem& fs, const UndoSettings& settings) {
  UndoOutcome outcome;
  const auto refuse = [&outcome](std::string why) {
    outcome.error = std::move(why);
    return outcome;
  };
  // 1. The journal, read through its own folder, held open, and only up
  // to the most a journal holds.
  const auto resolved = fs.ResolvedPath(journal);
  const PathParts journal_parts = SplitPath(resolved ? *resolved : journal);
  const auto own_path = fs.ResolvedPath(journal_parts.folder.empty() ? "." : journal_parts.folder);
  if (!own_path) return refuse(journal + ": " + ErrorText(ENOENT));
  int error = 0;
  const std::unique_ptr<FolderHandle> own = fs.OpenFolderNoLinks(*own_path, error);
  if (!own) return refuse(journal + ": " + ErrorText(error));
  const std::string& journal_name = journal_parts.name;
  const FileRead read = own->ReadFile(journal_name, kJournalSizeLimit);
  if (read.error == kFileTooLargeError) {
    return refuse(journal + ": larger than a mend journal can be (" + std::to_string(kJournalSizeLimit >> 20) +
                  " MiB); nothing was put back");
  }
  if (!read.ok()) return refuse(journal + ": " + ErrorText(read.error));
  if (!std::string_view(read.bytes).starts_with(kJournalHeading)) return refuse(journal + ": not a mend journal");

  // 2. Its trees and steps.
  std::vector<std::string> recorded;
  std::vector<JournalStep> steps;
  std::map<std::string, size_t> by_number;
  std::vector<std::pair<std::string, std::string>> undoings;  // step, temporary path
  std::string_view text = std::string_view(read.bytes).substr(kJournalHeading.size());
  while (!text.empty()) {
    const size_t end = text.find('\n');
    // A line cut short by a stop mid-write was never acted on.
    if (end == std::string_view::npos) break;
    const std::vector<std::string_view> fields = Split(text.substr(0, end));
    text.remove_prefix(end + 1);
    if (fields.empty()) continue;
    if (fields[0] == "tree") {
      const auto tree = fields.size() == 2 ? Unfield(fields[1]) : std::nullopt;
      if (!tree || !IsPlainAbsolute(*tree)) return refuse(journal + ": a damaged tree line; nothing was put back");
      recorded.push_back(*tree);
    } else if (fields[0] == "step") {
      if (fields.size() != 8) {
        outcome.left.push_back({journal, "a step line the mend does not write; ignored"});
        continue;
      }
      JournalStep step = ReadStep(fields);
      if (step.damage.empty() && !by_number.emplace(step.number, steps.size()).second) {
        step.damage = "a step number used twice; not changed";
      }
      steps.push_back(std::move(step));
    } else if (fields[0] == "undoing" && fields.size() == 3) {
      undoings.emplace_back(std::string(fields[1]), std::string(fields[2]));
    }
  }
  // An undo's own temporary files, each beside its step's target under
  // the name the undo gives; a line naming anything else is named.
  for (const auto& [number, field] : undoings) {
    const auto found = by_number.find(number);
    const auto temp = Unfield(field);
    if (found != by_number.end() && temp) {
      JournalStep& step = steps[found->second];
      const std::string name(BaseName(*temp));
      if (*temp == JoinPath(ParentFolder(step.target), name) && IsTempName(name, ".brindleck-undo" + number + "-")) {
        step.undo_temps.push_back(name);
        continue;
      }
    }
    outcome.left.push_back({temp ? *temp : field, "not a temporary file an undo names; not removed"});
  }

  // 3. The trees it may change. Its own is the first it records, or for a
  // journal written before trees were recorded, the folder that holds its
  // backup folder. That one is trusted when the journal lies in it; any
  // other only when the user names it.
  std::string holding;
  if (const std::string above = ParentFolder(*own_path); BaseName(above) == kBackupFolderName) {
    holding = ParentFolder(above);
  }
  const std::string own_tree = recorded.empty() ? holding : recorded.front();
  if (own_tree.empty()) {
    return refuse(journal + ": records no tree and lies in no " + std::string(kBackupFolderName) +
                  " folder; nothing was put back");
  }
  std::vector<std::string> trusted;
  if (own_tree == holding) trusted.push_back(own_tree);
  for (const std::string& given : settings.trees) {
    const auto tree = fs.ResolvedPath(given);
    if (!tree) return refuse(given + ": " + ErrorText(ENOENT));
    if (!recorded.empty() && std::find(recorded.begin(), recorded.end(), *tree) == recorded.end()) {
      return refuse(journal + ": its tree is " + own_tree + ", not " + *tree + "; nothing was put back");
    }
    trusted.push_back(*tree);
  }
  if (std::find(trusted.begin(), trusted.end(), own_tree) == trusted.end()) {
    outcome.tree_to_name = own_tree;
    return refuse(journal + ": kept outside its tree " + own_tree + "; nothing was put back");
  }
  Trees trees(fs, trusted);
  for (const std::string& tree : trusted) {
    // Its tree turned into a link since: nothing is followed there.
    if (!trees.Open(tree, error)) {
      return refuse(tree + ": " +
                    (IsLinkError(error) ? std::string("reached only through a symbolic link") : ErrorText(error)) +
                    "; nothing was put back");
    }
  }

  // 4. Each step, newest first, relative to its folder held open.
  std::unique_ptr<FolderHandle> originals;
  std::string undone;
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
    const JournalStep& step = *it;
    const auto leave = [&](std::string why) {
      outcome.left.push_back({step.target, std::move(why)});
      undone += "left " + Field(step.target) + "\n";
    };
    if (!step.damage.empty()) {
      leave(step.damage);
      continue;
    }
    const std::string folder_path = ParentFolder(step.target);
    const std::string name(BaseName(step.target));
    const std::string* tree = trees.TreeOf(step.target);
    if (tree == nullptr || *tree == step.target) {
      const bool named = std::any_of(recorded.begin(), recorded.end(), [&](const std::string& root) {
        return NamesBelow(step.target, root).has_value();
      });
      leave(named ? "in a tree of the journal this undo was not given; not changed"
                  : "outside the journal's tree; not changed");
      continue;
    }
    const auto names = NamesBelow(step.target, *tree);
    if (std::find(names->begin(), names->end(), kBackupFolderName) != names->end()) {
      leave("inside a backup folder; not changed");
      continue;
    }
    const std::shared_ptr<FolderHandle> folder = trees.Open(folder_path, error);
    if (!folder) {
      if (error == ENOENT && !step.replace) continue;  // its folder gone, and the file with it
      leave(error == ENOENT      ? "gone since the mend"
            : IsLinkError(error) ? "a symbolic link leads to its folder; not changed"
                                 : ErrorText(error));
      continue;
    }
    // Temporary files a stopped step or undo left behind, by the names
    // the journal gives them.
    std::vector<std::string> temps = step.undo_temps;
    temps.push_back(step.temp);
    for (const std::string& temp : temps) {
      const auto found = folder->StatusOf(temp, error);
      if (found && found->kind == NameStatus::Kind::kRegular) folder->Remove(temp);
    }
    const std::optional<NameStatus> status = folder->StatusOf(name, error);
    if (!status) {
      if (step.replace) leave("gone since the mend");
      continue;  // a file never created, or removed since
    }
    if (status->kind == NameStatus::Kind::kLink) {
      leave("a symbolic link now; not changed");
      continue;
    }
    const FileRead current = folder->ReadFile(name, kNoLimit);
    if (!current.ok()) {
      leave(ErrorText(current.error));
      continue;
    }
    const std::string now = Sha256Hex(current.bytes);
    if (step.replace && now == step.before) continue;  // never replaced
    if (now != step.after) {
      leave("changed since the mend; left as it is");
      continue;
    }
    if (!step.replace) {
      if (const int removed = folder->Remove(name)) {
        leave(ErrorText(removed));
        continue;
      }
      folder->Sync();
      outcome.removed.push_back(step.target);
      undone += "removed " + Field(step.target) + "\n";
      continue;
    }
    if (!originals) originals = own->OpenFolder(kOriginals, error);
    const FileRead original =
        originals ? originals->ReadFile(std::string_view(step.kept).substr(kOriginals.size() + 1), kNoLimit)
                  : FileRead{};
    if (!originals || !original.ok() || Sha256Hex(original.bytes) != step.before) {
      leave("its original in the backup folder is missing or changed");
      continue;
    }
    const std::string temp = UndoTempName(step.number, settings.pid);
    if (const int journal_error = own->AppendToFile(
            journal_name, "undoing " + step.number + " " + Field(JoinPath(folder_path, temp)) + "\n", true)) {
      leave("cannot write the journal: " + ErrorText(journal_error));
      continue;
    }
    folder->Remove(temp);
    int put_error = folder->CreateFile(temp, original.bytes, &*status);
    if (put_error == 0) {
      put_error = folder->Rename(temp, name);
      if (put_error != 0) folder->Remove(temp);
    }
    if (put_error != 0) {
      leave(ErrorText(put_error));
      continue;
    }
    folder->Sync();
    outcome.restored.push_back(step.target);
    undone += "restored " + Field(step.target) + "\n";
  }
  if (!undone.empty()) own->AppendToFile(journal_name, "undo\n" + undone, true);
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
