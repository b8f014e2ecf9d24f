// The time from handing a large report to the window's report box to the
// box's first paint, offscreen: the document is read, laid out and drawn.
//
//     brindleck-report-box-bench [LINES [RUNS]]
//
// Prints one line per run and a last line
// "median_ms VALUE max_ms VALUE lines N blocks N".

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/paint_watch.h"
#include "main_window/report_box.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const long long lines = argc > 1 ? std::atoll(argv[1]) : 100000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  if (lines <= 0 || runs <= 0) {
    std::fprintf(stderr, "usage: %s [LINES [RUNS]]\n", argv[0]);
    return 2;
  }

  ShownReport report = MakeShownReport(lines);
  const size_t report_lines = report.LineCount();
  const ShownText shown = report.TakeText();

  // The box as the window makes it: tab stops and size from twips.
  QWidget window;
  const qreal pixels_per_twip = window.logicalDpiX() / 1440.0;
  auto* box = new ReportBox(3550 * pixels_per_twip, 720 * pixels_per_twip, &window);
  box->setGeometry(qRound(5040 * pixels_per_twip), qRound(1680 * pixels_per_twip), qRound(5055 * pixels_per_twip),
                   qRound(4575 * pixels_per_twip));
  window.resize(qRound(10215 * pixels_per_twip), qRound(6705 * pixels_per_twip));
  PaintWatch watch;
  box->viewport()->installEventFilter(&watch);
  window.show();
  watch.painted = false;
  WaitForPaint(app, watch);

  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    box->Clear();
    watch.painted = false;
    WaitForPaint(app, watch);
    QElapsedTimer timer;
    timer.start();
    box->ShowText(shown);
    watch.painted = false;
    WaitForPaint(app, watch);
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    times.push_back(ms);
    std::printf("run %d: %.1f ms\n", run + 1, ms);
  }
  std::sort(times.begin(), times.end());
  const double median =
      times.size() % 2 == 1 ? times[times.size() / 2] : (times[times.size() / 2 - 1] + times[times.size() / 2]) / 2;
  std::printf("median_ms %.1f max_ms %.1f lines %zu blocks %d\n", median, times.back(), report_lines,
              box->LineCount());
  return 0;
}
