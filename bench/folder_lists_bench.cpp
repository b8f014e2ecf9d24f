// What listing one large folder costs the window's thread: the folder list
// and the *.dml file list opened on a folder of ENTRIES entries (half of
// them subfolders, half model files), offscreen, until the lists are filled.
//
//     brindleck-folder-lists-bench [ENTRIES [RUNS]]
//
// Prints one line per run and a last line
// "folder_list_median_ms VALUE file_list_median_ms VALUE entries N".

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "main_window/folder_lists.h"
#include "platform/file_system.h"

namespace {

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const long entries = argc > 1 ? std::atol(argv[1]) : 50000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  if (entries <= 0 || runs <= 0) {
    std::fprintf(stderr, "usage: %s [ENTRIES [RUNS]]\n", argv[0]);
    return 2;
  }

  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / ("brindleck-lists-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  for (long index = 0; index < entries; ++index) {
    const std::string name = "E" + std::to_string(100000 + index);
    if (index % 2 == 0) {
      fs::create_directory(folder / name);
    } else {
      std::ofstream(folder / (name + ".DML")) << "x";
    }
  }

  NativeFileSystem disk;
  std::vector<double> folder_times, file_times;
  for (int run = 0; run < runs; ++run) {
    DirectoryList folders(disk);
    FileList files(disk);
    QElapsedTimer timer;
    timer.start();
    folders.SetPath(folder.string());
    app.processEvents();
    folder_times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    timer.restart();
    files.SetPath(folder.string());
    app.processEvents();
    file_times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    std::printf("run %d: folder list %.1f ms (%d rows), file list %.1f ms (%d rows)\n", run + 1, folder_times.back(),
                folders.topLevelItemCount(), file_times.back(), files.count());
  }
  fs::remove_all(folder);
  std::printf("folder_list_median_ms %.1f file_list_median_ms %.1f entries %ld\n", Median(folder_times),
              Median(file_times), entries);
  return 0;
}
