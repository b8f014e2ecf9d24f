// The rules for the name Save Report writes to, apart from any dialog: the
// chosen filter's extension when the name has none, and the path in its
// clean absolute form.
#pragma once

#include <QString>

// The extension a save dialog's name filter stands for, with its dot:
// "RTF Document (*.rtf)" gives ".rtf"; a filter of any name, such as
// "All Files (*.*)", gives none.
QString FilterExtension(const QString& filter);

// `chosen` as the file to write: with the extension of `filter` added when
// its file name has none (no dot but at its start or end), else as it is.
QString SaveFileName(const QString& chosen, const QString& filter);

// Whether a report saved to `target` with `filter` chosen is plain text: the
// text filter, or a ".txt" name (any case) under a filter of any name; RTF
// otherwise.
bool SavesPlainText(const QString& target, const QString& filter);

// `path` made absolute against `working_folder` when relative, with "."
// and ".." resolved and no doubled "/", as a person would write it.
QString CleanAbsolutePath(const QString& path, const QString& working_folder);
