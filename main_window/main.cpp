// The window's program: start-up reads the list files and checks the paths
// on the command line, then the window shows.
#include <QApplication>
#include <QFile>
#include <cstdio>
#include <string>
#include <vector>

#include "brindleck_version.h"
#include "main_window/command_line.h"
#include "main_window/frm_dml.h"
#include "main_window/window_dialogs.h"
#include "platform/process.h"

int main(int argc, char* argv[]) {
  // The help and the version are printed without a window, before Qt looks
  // for a display.
  const WindowCommandLine asked = ParseWindowArguments(std::vector<std::string>(argv + 1, argv + argc));
  if (asked.request == WindowCommandLine::Request::kHelp) {
    std::fputs(WindowHelpText().c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (asked.request == WindowCommandLine::Request::kVersion) {
    std::printf("brindleck %.*s\n", static_cast<int>(kBrindleckVersion.size()), kBrindleckVersion.data());
    return std::fflush(stdout) == 0 ? 0 : 1;
  }

  ReserveStandardDescriptors();
  RaiseDescriptorLimit();
  QApplication application(argc, argv);  // takes Qt's own options out of argv
  QApplication::setApplicationName(QString::fromLatin1(kAppTitle));
  QApplication::setDesktopFileName(QStringLiteral("brindleck"));

  // Each argument left is one model file path, an empty one too.
  const WindowCommandLine command_line = ParseWindowArguments(std::vector<std::string>(argv + 1, argv + argc));

  QtMessageBoxes message_boxes;
  QtSaveDialog save_dialog;
  frmDML form(save_dialog, message_boxes);
  if (!form.Form_Load(QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString(), command_line.paths)) {
    return 1;
  }
  form.show();
  return QApplication::exec();
}
