// The window's program: start-up reads the list files and checks the paths
// on the command line, then the window shows.
#include <QApplication>
#include <QFile>
#include <string>
#include <vector>

#include "main_window/frm_dml.h"
#include "main_window/window_dialogs.h"
#include "platform/process.h"

int main(int argc, char* argv[]) {
  ReserveStandardDescriptors();
  RaiseDescriptorLimit();
  QApplication application(argc, argv);  // takes Qt's own options out of argv
  QApplication::setApplicationName(QString::fromLatin1(kAppTitle));
  QApplication::setDesktopFileName(QStringLiteral("brindleck"));

  // Each argument is one model file path, an empty one too.
  const std::vector<std::string> arguments(argv + 1, argv + argc);

  QtMessageBoxes message_boxes;
  QtSaveDialog save_dialog;
  frmDML form(save_dialog, message_boxes);
  if (!form.Form_Load(QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString(), arguments)) {
    return 1;
  }
  form.show();
  return QApplication::exec();
}
