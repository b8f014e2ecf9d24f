// A report that is out of date says so: a bar under the report box, "The
// report is out of date — F5 runs it again" and why, shown once a report
// option or the run mode is changed after the run, another folder or other
// files are chosen than Run would check again, or files of the report
// change on disk (its first thousand folders watched, the rest compared by
// their modification times, read off the window's thread, whenever the
// window becomes active). Going back to the run's choices hides it again,
// unless files changed; the next run hides it. Tooltips and details, which read files when asked, say when
// they describe a file as it is now rather than as the run found it.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QRect>
#include <QString>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "report/line_facts.h"
#include "platform/worker.h"
#include "runs/report_freshness.h"

class QFileSystemWatcher;
class QLabel;
class QWidget;

class StaleReport final : public QObject {
  Q_OBJECT

 public:
  // The bar goes on `window`, hidden.
  explicit StaleReport(QWidget* window);

  // A run begins: the last report and its watch go.
  void RunStarted();
  // The run's report shows: asked for as `asked` (`from_controls`: what the
  // controls chose, not files given otherwise), it checked `folders`.
  void ReportShown(const RunRequest& asked, bool from_controls, const std::vector<std::string>& folders);
  // No report shows.
  void ReportCleared();
  // The controls now choose `now`.
  void InputsChanged(const RunRequest& now);
  // The window became the active one: the folders not watched are compared.
  void WindowActivated();

  bool OutOfDate() const { return reasons_.Any(); }
  StaleReasons Reasons() const { return reasons_; }
  QLabel* Bar() const { return bar_; }
  // The report box's room: the bar along its bottom while shown; the rest
  // is the box's.
  QRect Fit(const QRect& area) const;

  // For a tooltip or the details of a bitmap whose file is `file_path` (its
  // bytes on disk; empty for none): "This describes the file as it is now;
  // …" when the report is out of date or the file changed after the run;
  // empty otherwise.
  QString NowNote(const std::string& file_path) const;
  // The facts' words for a file that reads now otherwise than at the run:
  // changed during the run, or since it.
  void PlaceChange(BitmapLineFacts& facts) const;

 signals:
  // The bar was shown, hidden or given another text: the box takes the room
  // it leaves.
  void BarToggled();

 private:
  void FoldersChanged();
  void Show();
  void StopWatching();
  // Runs `work` on the worker with the report's generation, unless a
  // reading is under way.
  void OffTheWindowsThread(std::function<void(StaleReport&, unsigned generation)> work);

  QLabel* bar_ = nullptr;
  QFileSystemWatcher* watch_ = nullptr;
  FolderTimes compared_;
  // Each report shown is a generation: what was read for an earlier one is
  // dropped.
  std::atomic<bool> reading_ = false;
  unsigned generation_ = 0;
  bool has_report_ = false;
  RunRequest at_run_;
  RunRequest now_;
  bool from_controls_ = false;
  bool files_changed_ = false;
  StaleReasons reasons_;
  QDateTime run_start_;
  QDateTime run_end_;
  // Reads the compared folders' times; it goes first, with its work.
  Worker times_worker_;
};
