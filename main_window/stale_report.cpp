#include "main_window/stale_report.h"

#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLabel>
#include <QStringList>
#include <QWidget>
#include <algorithm>
#include <utility>

namespace {

// The room between the bar and the report box, in pixels.
constexpr int kGap = 2;

QString LocalPath(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

// A file's or folder's modification time; nullopt when it is not there.
FolderTime ModifiedTime(const std::string& path) {
  const QFileInfo info(LocalPath(path));
  if (!info.exists()) return std::nullopt;
  return info.lastModified().toMSecsSinceEpoch();
}

}  // namespace

StaleReport::StaleReport(QWidget* window) : QObject(window) {
  bar_ = new QLabel(window);
  bar_->setObjectName(QStringLiteral("staleBar"));
  bar_->setTextFormat(Qt::PlainText);
  bar_->setFrameShape(QFrame::StyledPanel);
  bar_->setMargin(2);
  // The reasons may need a second line at the classic size.
  bar_->setWordWrap(true);
  // In the colours of a tooltip, which the palette keeps readable, light or
  // dark.
  bar_->setAutoFillBackground(true);
  bar_->setBackgroundRole(QPalette::ToolTipBase);
  bar_->setForegroundRole(QPalette::ToolTipText);
  bar_->hide();
  watch_ = new QFileSystemWatcher(this);
  connect(watch_, &QFileSystemWatcher::directoryChanged, this, &StaleReport::FoldersChanged);
}

void StaleReport::RunStarted() {
  ReportCleared();
  run_start_ = QDateTime::currentDateTime();
}

void StaleReport::ReportShown(const RunRequest& asked, bool from_controls, const std::vector<std::string>& folders) {
  StopWatching();
  has_report_ = true;
  run_end_ = QDateTime::currentDateTime();
  if (!run_start_.isValid()) run_start_ = run_end_;
  at_run_ = asked;
  now_ = asked;
  from_controls_ = from_controls;
  files_changed_ = false;
  FolderWatchPlan plan = PlanFolderWatch(folders);
  QStringList paths;
  for (const std::string& folder : plan.watched) paths << LocalPath(folder);
  // A folder the watch cannot take (the system's limit reached) is compared
  // by its time instead.
  const QStringList refused = paths.isEmpty() ? QStringList() : watch_->addPaths(paths);
  for (const QString& folder : refused) plan.compared.push_back(QFile::encodeName(folder).toStdString());
  Show();
  if (plan.compared.empty()) return;
  // The times of the folders compared are read off the window's thread.
  OffTheWindowsThread([compared = std::move(plan.compared)](StaleReport& stale, unsigned generation) {
    FolderTimes times(compared, ModifiedTime);
    QMetaObject::invokeMethod(
        &stale,
        [&stale, generation, times = std::move(times)]() mutable {
          if (generation == stale.generation_) stale.compared_ = std::move(times);
        },
        Qt::QueuedConnection);
  });
}

void StaleReport::ReportCleared() {
  StopWatching();
  has_report_ = false;
  files_changed_ = false;
  Show();
}

void StaleReport::StopWatching() {
  if (const QStringList watched = watch_->directories(); !watched.isEmpty()) watch_->removePaths(watched);
  compared_ = FolderTimes();
  // What a worker reads now is of a report that is gone.
  ++generation_;
}

void StaleReport::OffTheWindowsThread(std::function<void(StaleReport&, unsigned)> work) {
  // One reading at a time; an activation while one is under way has it
  // answer for both.
  if (reading_.exchange(true)) return;
  times_worker_.Wait();
  times_worker_.StartOrDoHere(
      [this, work = std::move(work), generation = generation_](const std::atomic<bool>& /*called_off*/) {
        work(*this, generation);
        reading_ = false;
      });
}

void StaleReport::InputsChanged(const RunRequest& now) {
  now_ = now;
  Show();
}

void StaleReport::WindowActivated() {
  if (!has_report_ || files_changed_ || compared_.size() == 0) return;
  OffTheWindowsThread([compared = compared_](StaleReport& stale, unsigned generation) {
    if (!compared.FirstChanged(ModifiedTime)) return;
    QMetaObject::invokeMethod(
        &stale,
        [&stale, generation] {
          if (generation == stale.generation_) stale.FoldersChanged();
        },
        Qt::QueuedConnection);
  });
}

// Once files changed, the report stays out of date until the next run:
// nothing is watched any more.
void StaleReport::FoldersChanged() {
  if (!has_report_) return;
  files_changed_ = true;
  StopWatching();
  Show();
}

void StaleReport::Show() {
  reasons_ = has_report_ ? StaleReasonsOf(at_run_, now_, from_controls_, files_changed_) : StaleReasons();
  // A bar going keeps its words while it hides.
  const QString text = reasons_.Any() ? QString::fromUtf8(StaleText(reasons_)) : bar_->text();
  const bool shown = !bar_->isHidden();
  if (shown == reasons_.Any() && text == bar_->text()) return;
  bar_->setText(text);
  bar_->setVisible(reasons_.Any());
  // Shown or hidden, or its text's height may differ.
  emit BarToggled();
}

QRect StaleReport::Fit(const QRect& area) const {
  if (bar_->isHidden()) return area;
  const int height = std::max(bar_->sizeHint().height(), bar_->heightForWidth(area.width()));
  bar_->setGeometry(area.left(), area.bottom() + 1 - height, area.width(), height);
  bar_->raise();
  return QRect(area.left(), area.top(), area.width(), std::max(0, area.height() - height - kGap));
}

QString StaleReport::NowNote(const std::string& file_path) const {
  if (!has_report_) return QString();
  const FolderTime modified = file_path.empty() ? std::nullopt : ModifiedTime(file_path);
  const bool changed_after =
      modified && ChangedAgainstRun(*modified, run_start_.toMSecsSinceEpoch(), run_end_.toMSecsSinceEpoch()) ==
                      ChangedWhen::kAfterRun;
  if (!OutOfDate() && !changed_after) return QString();
  return QStringLiteral("This describes the file as it is now; the report is of the run at %1.")
      .arg(run_end_.toString(QStringLiteral("HH:mm:ss")));
}

void StaleReport::PlaceChange(BitmapLineFacts& facts) const {
  if (!has_report_ || facts.file_path.empty()) return;
  const FolderTime modified = ModifiedTime(facts.file_path);
  if (!modified ||
      ChangedAgainstRun(*modified, run_start_.toMSecsSinceEpoch(), run_end_.toMSecsSinceEpoch()) !=
          ChangedWhen::kAfterRun) {
    return;
  }
  if (!facts.changed) return;
  // A file that reads as valid now is the one rule.
  facts.reason = ChangedRuleText(*facts.changed, true);
  facts.rules = {facts.reason};
}
