/*
 * Qt-backed versions of the window's message boxes, save dialog and URL opener. PrepareSaveDialog
 * sets up a QFileDialog from a SaveRequest, and AskFileName runs that dialog modally and turns the
 * user's choice into a SaveAnswer. Show and Ask build a modal QMessageBox under the shared title
 * and block until it is closed.
 */
#include "main_window/window_dialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

#include "runs/report_save.h"

void QtMessageBoxes::Show(QWidget* parent, const QString& text, MessageIcon icon) {
  QMessageBox::Icon box_icon = QMessageBox::NoIcon;
  // kNone, and any value not matched here, keeps NoIcon; only the two named tones get an icon.
  if (icon == MessageIcon::kExclamation) box_icon = QMessageBox::Warning;
  if (icon == MessageIcon::kCritical) box_icon = QMessageBox::Critical;
  QMessageBox box(box_icon, QString::fromLatin1(kAppTitle), text, QMessageBox::Ok, parent);
  box.exec();
}

bool QtMessageBoxes::Ask(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::Warning, QString::fromLatin1(kAppTitle), text, QMessageBox::Yes | QMessageBox::No,
                  parent);
  // With No as the default, pressing Enter declines.
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

void PrepareSaveDialog(QFileDialog& dialog, const SaveRequest& request) {
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters(request.filters);
  dialog.selectNameFilter(request.selected_filter);
  if (!request.folder.isEmpty()) dialog.setDirectory(request.folder);
  // The dialog adds the extension itself, so that it asks about the file
  // that will really be written.
  const auto follow_filter = [&dialog](const QString& filter) {
    // Drops the first character of what FilterExtension gives for the filter before setting it as
    // the suffix.
    dialog.setDefaultSuffix(QString::fromStdString(FilterExtension(filter.toStdString())).mid(1));
  };
  follow_filter(request.selected_filter);
  // The dialog is the context object, so the connection ends with the dialog; each filter the user
  // picks resets the suffix.
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, follow_filter);
}

std::optional<SaveAnswer> QtSaveDialog::AskFileName(QWidget* parent, const SaveRequest& request) {
  QFileDialog dialog(parent);
  PrepareSaveDialog(dialog, request);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  // An accepted dialog with no selection is treated as a cancel.
  if (chosen.isEmpty()) return std::nullopt;
  return SaveAnswer{chosen.first(), dialog.selectedNameFilter()};
}

bool QtUrlOpener::Open(const QUrl& url) { return QDesktopServices::openUrl(url); }
