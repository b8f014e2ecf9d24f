#include "main_window/window_dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

void QtMessageBoxes::Show(QWidget* parent, const QString& text, MessageIcon icon) {
  QMessageBox::Icon box_icon = QMessageBox::NoIcon;
  if (icon == MessageIcon::kExclamation) box_icon = QMessageBox::Warning;
  if (icon == MessageIcon::kCritical) box_icon = QMessageBox::Critical;
  QMessageBox box(box_icon, QString::fromLatin1(kAppTitle), text, QMessageBox::Ok, parent);
  box.exec();
}

std::optional<QString> QtSaveDialog::AskFileName(QWidget* parent, const QStringList& filters,
                                                 const QString& selected_filter) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setNameFilters(filters);
  dialog.selectNameFilter(selected_filter);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return std::nullopt;
  return chosen.first();
}
