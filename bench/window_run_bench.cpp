// A folder-tree run in the visible window, timed as a user sees it: from the
// click on Run Report to the report box's first paint of the report; or,
// with --cancel-after, how long a run takes to end once Esc is pressed.
//
//     brindleck-window-bench LISTS_FOLDER TREE [--runs N] [--cancel-after MS]
//                            [--save-to FILE]
//
// The window opens on TREE in "Check Folder + Subfolder" mode; each run is a
// click on Run Report. Runs under whatever display QT_QPA_PLATFORM names
// (scripts/run_window_benchmark.sh starts one under Xvfb with a window
// manager). Prints one line per run, then a last line of "name value" pairs:
//   runs time: median_ms max_ms cpu_ms idle_rss_kib peak_rss_kib
//              document_bytes lines
//   cancels:   cancel_median_ms cancel_max_ms
// With --save-to, the report is then saved to FILE, and a line before the
// last tells the memory the shown report holds and what the save adds.
// The first run of a process is the one a user sees after opening the window;
// peak_rss_kib is the process's peak over all its runs.

#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/paint_watch.h"
#include "main_window/folder_lists.h"
#include "main_window/frm_dml.h"
#include "main_window/report_box.h"

namespace {

class NoMessages final : public MessageBoxes {
 public:
  void Show(QWidget* /*parent*/, const QString& text, MessageIcon /*icon*/) override {
    std::fprintf(stderr, "message: %s\n", text.toUtf8().constData());
  }
  bool Ask(QWidget* /*parent*/, const QString& /*text*/) override { return false; }
};

// Answers with `file_name` when one is given, else as if cancelled.
class BenchSaveDialog final : public SaveDialog {
 public:
  std::optional<SaveAnswer> AskFileName(QWidget* /*parent*/, const SaveRequest& request) override {
    if (file_name.isEmpty()) return std::nullopt;
    return SaveAnswer{file_name, request.selected_filter};
  }
  QString file_name;
};

double CpuMs() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

long PeakRssKib() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

long StatusKib(const char* field) {
  std::ifstream status("/proc/self/status");
  const size_t length = std::strlen(field);
  for (std::string line; std::getline(status, line);) {
    if (line.compare(0, length, field) == 0) return std::atol(line.c_str() + length);
  }
  return 0;
}

long CurrentRssKib() { return StatusKib("VmRSS:"); }

// The peak from here on: the kernel's high-water mark set back to the
// resident size now.
void ResetPeakRss() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  std::vector<std::string> positional;
  int runs = 1;
  int cancel_after_ms = -1;
  std::string save_to;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--save-to") == 0 && i + 1 < argc) {
      save_to = argv[++i];
    } else if (std::strcmp(argv[i], "--cancel-after") == 0 && i + 1 < argc) {
      cancel_after_ms = std::atoi(argv[++i]);
    } else {
      positional.emplace_back(argv[i]);
    }
  }
  if (positional.size() != 2 || runs <= 0) {
    std::fprintf(stderr, "usage: %s LISTS_FOLDER TREE [--runs N] [--cancel-after MS] [--save-to FILE]\n", argv[0]);
    return 2;
  }

  NoMessages messages;
  BenchSaveDialog dialog;
  frmDML form(dialog, messages);
  if (!form.Form_Load(positional[0], {})) return 2;
  auto* folders = form.findChild<DirectoryList*>(QStringLiteral("dirDML"));
  if (folders == nullptr || !folders->SetPath(positional[1])) {
    std::fprintf(stderr, "cannot open %s\n", positional[1].c_str());
    return 2;
  }
  form.findChild<QRadioButton*>(QStringLiteral("optSubFolder"))->click();
  auto* run_report = form.findChild<QPushButton*>(QStringLiteral("cmdRunReport"));
  auto* box = form.findChild<ReportBox*>(QStringLiteral("txtReport"));
  PaintWatch watch;
  box->viewport()->installEventFilter(&watch);
  form.show();
  WaitForPaint(app, watch);
  // Let the window manager and the first paints settle.
  QElapsedTimer settle;
  settle.start();
  while (settle.elapsed() < 300) app.processEvents(QEventLoop::AllEvents, 50);
  const long idle_rss = CurrentRssKib();

  if (cancel_after_ms >= 0) {
    // Esc is pressed `cancel_after_ms` into the run; the delay runs from
    // then to the end of the run.
    std::vector<double> delays;
    for (int run = 0; run < runs; ++run) {
      QElapsedTimer timer;
      QTimer::singleShot(cancel_after_ms, &form, [&form] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(&form, &press);
      });
      timer.start();
      run_report->click();
      while (form.Running()) app.processEvents(QEventLoop::WaitForMoreEvents);
      const double delay = static_cast<double>(timer.nsecsElapsed()) / 1e6 - cancel_after_ms;
      const QString status = form.findChild<QLabel*>(QStringLiteral("lblStatus"))->text();
      std::printf("run %d: %s, %.1f ms after Esc\n", run + 1, status.toUtf8().constData(), delay);
      if (status != QStringLiteral("Run cancelled")) return 1;  // the run ended before Esc
      delays.push_back(delay);
    }
    std::printf("cancel_median_ms %.1f cancel_max_ms %.1f\n", Median(delays),
                *std::max_element(delays.begin(), delays.end()));
    return 0;
  }

  std::vector<double> times;
  std::vector<double> cpu;
  for (int run = 0; run < runs; ++run) {
    QElapsedTimer timer;
    const double cpu_start = CpuMs();
    timer.start();
    run_report->click();
    // The run goes on its own thread; the window takes input again when it
    // has ended, and the time runs until the report is drawn after that.
    while (form.Running()) app.processEvents(QEventLoop::WaitForMoreEvents);
    watch.painted = false;
    box->viewport()->update();
    WaitForPaint(app, watch);
    times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    cpu.push_back(CpuMs() - cpu_start);
    std::printf("run %d: %.1f ms, cpu %.1f ms, peak rss %ld KiB\n", run + 1, times.back(), cpu.back(), PeakRssKib());
  }
  // The peak of the runs, taken before the report is saved.
  const long peak_rss = PeakRssKib();
  if (!save_to.empty()) {
    // The memory a shown report holds, and what a save adds to it: its peak
    // while it writes, and what stays after.
    app.processEvents();
    const long shown_rss = CurrentRssKib();
    ResetPeakRss();
    dialog.file_name = QString::fromStdString(save_to);
    QElapsedTimer timer;
    timer.start();
    form.findChild<QPushButton*>(QStringLiteral("cmdSave"))->click();
    // The report is written on a worker; the save ends once the window has
    // said so.
    while (form.Saving()) app.processEvents(QEventLoop::WaitForMoreEvents);
    const double save_ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    const long save_peak_rss = StatusKib("VmHWM:");
    app.processEvents();
    std::ifstream saved(save_to, std::ios::binary | std::ios::ate);
    std::printf("save: report_bytes %lld shown_rss_kib %ld save_ms %.1f save_peak_rss_kib %ld after_save_rss_kib %ld\n",
                static_cast<long long>(saved.tellg()), shown_rss, save_ms, save_peak_rss, CurrentRssKib());
  }
  const std::string document = form.ReportRtf();
  std::printf(
      "median_ms %.1f max_ms %.1f cpu_ms %.1f idle_rss_kib %ld peak_rss_kib %ld document_bytes %zu lines %zu\n",
      Median(times), *std::max_element(times.begin(), times.end()), Median(cpu), idle_rss, peak_rss,
      document.size(), CountLines(document));
  return 0;
}
