// The three linked lists of the window: the drives (mounted file systems),
// the directory list and the file list of model files. Each is filled at
// once when its path is set, so a run can read it straight away.
#pragma once

#include <QByteArray>
#include <QListWidget>
#include <QTreeWidget>
#include <string>

class FileSystem;

// A path kept in a list entry: its bytes, whatever their encoding.
QByteArray PathData(const std::string& path);

// A classic directory list: the open folder (in bold, the folder a run
// checks) under its parents, then its subfolders, each with its full path as
// tooltip. A click, a double-click or Enter opens the folder under the
// cursor; a highlight moved with the arrow keys changes nothing.
class DirectoryList final : public QTreeWidget {
  Q_OBJECT

 public:
  explicit DirectoryList(FileSystem& fs, QWidget* parent = nullptr);

  const std::string& Path() const { return path_; }
  // Opens `path` (an absolute folder); false, with nothing changed, when it
  // cannot be listed. Change follows every successful set.
  bool SetPath(const std::string& path);
  // Lists the open folder again as the disk now holds it, keeping the
  // highlighted folder; false, with nothing changed, when it cannot be
  // listed. Path does not change, so no Change follows.
  bool Refresh();

 signals:
  // Path was set.
  void Change();
  // The user opened a folder of the list, after its Change.
  void Opened();

 protected:
  void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;

 private:
  void OpenItem(QTreeWidgetItem* item);
  bool Fill(const std::string& path);

  FileSystem& fs_;
  std::string path_;
};

// The model files of one folder: names ending in ".dml" in any case, without
// folder, in name order, with extended selection. Disabling it keeps its
// folder, entries and selection.
class FileList final : public QListWidget {
  Q_OBJECT

 public:
  explicit FileList(FileSystem& fs, QWidget* parent = nullptr);

  const std::string& Path() const { return path_; }
  // Lists `path`; false, with nothing changed, when it cannot be listed.
  bool SetPath(const std::string& path);
  // Lists the folder again as the disk now holds it; the files still there
  // stay selected. False, with nothing changed, when it cannot be listed.
  bool Refresh();

  int ListCount() const { return count(); }
  // The name of the entry at `index`, from 0, as the folder holds it.
  std::string List(int index) const;
  bool Selected(int index) const;

 private:
  FileSystem& fs_;
  std::string path_;
};
