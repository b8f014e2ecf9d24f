#include "main_window/save_names.h"

#include <QDir>
#include <QRegularExpression>

QString FilterExtension(const QString& filter) {
  // The first pattern between the parentheses, when it is "*." and letters.
  static const QRegularExpression pattern(QStringLiteral(R"(\(\*(\.[A-Za-z0-9]+)[ ;)])"));
  const QRegularExpressionMatch match = pattern.match(filter);
  return match.hasMatch() ? match.captured(1) : QString();
}

QString SaveFileName(const QString& chosen, const QString& filter) {
  const QString extension = FilterExtension(filter);
  if (extension.isEmpty()) return chosen;
  const QString name = chosen.mid(chosen.lastIndexOf(QLatin1Char('/')) + 1);
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  if (dot > 0 && dot < name.size() - 1) return chosen;  // it has an extension
  // A name that ends in a dot takes the extension without doubling it.
  return name.endsWith(QLatin1Char('.')) ? chosen + extension.mid(1) : chosen + extension;
}

bool SavesPlainText(const QString& target, const QString& filter) {
  const QString extension = FilterExtension(filter);
  if (!extension.isEmpty()) return extension.compare(QStringLiteral(".txt"), Qt::CaseInsensitive) == 0;
  return target.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive);
}

QString CleanAbsolutePath(const QString& path, const QString& working_folder) {
  const QString absolute = QDir::isAbsolutePath(path) ? path : working_folder + QLatin1Char('/') + path;
  return QDir::cleanPath(absolute);
}
