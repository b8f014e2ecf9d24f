/*
 * Fills two Qt list widgets from a FileSystem listing: a directory tree showing the chain from the
 * root to the open folder with that folder's subfolders beneath it, and a flat list of the model
 * files in a folder. Each entry keeps its path bytes under Qt::UserRole, and the code reads paths
 * back from there rather than from the shown text, which passes through escapes. Each SetPath
 * lists the folder first and only then changes path_ and the items. Refresh lists the same path
 * again and restores the highlight, selection and scroll position by comparing the stored bytes.
 */
#include "main_window/folder_lists.h"

#include <QByteArray>
#include <QFile>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QTreeWidgetItemIterator>
#include <algorithm>
#include <utility>
#include <vector>

#include "platform/file_path.h"
#include "platform/file_system.h"
#include "model_check/mod_utils.h"
#include "report/name_text.h"

namespace {

// The bytes come back exactly as PathData stored them, with no decoding, so names in any encoding
// round-trip.
std::string PathOf(const QVariant& data) {
  const QByteArray bytes = data.toByteArray();
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// A name as the lists show it: through the visible escapes, so that no name
// can split a line or turn its direction.
QString DisplayName(const std::string& name) { return QString::fromStdString(FileNameText(name)); }

// The kind of a listed entry, asking the disk when the listing did not say.
EntryKind KindOfEntry(FileSystem& fs, const std::string& folder, const FolderEntry& entry) {
  // Only entries whose listing gave no kind cost a lookup on the disk.
  if (entry.kind != EntryKind::kUnknown) return entry.kind;
  return fs.KindOf(JoinFolderPath(folder, entry.name));
}

}  // namespace

QByteArray PathData(const std::string& path) { return QByteArray(path.data(), static_cast<qsizetype>(path.size())); }

DirectoryList::DirectoryList(FileSystem& fs, QWidget* parent) : QTreeWidget(parent), fs_(fs) {
  setHeaderHidden(true);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  header()->setStretchLastSection(false);
  connect(this, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) { OpenItem(item); });
  // A click opens the folder clicked, once the click is over: opening fills
  // the list afresh.
  connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
    // The bytes are copied now because the list is cleared and rebuilt before the queued call
    // could run, and the item goes with it.
    const QByteArray clicked = item->data(0, Qt::UserRole).toByteArray();
    QMetaObject::invokeMethod(
        this,
        [this, clicked] {
          const std::string path = PathOf(clicked);
          // Clicking the folder already open does nothing; Opened follows only a SetPath that
          // succeeded.
          if (path != path_ && SetPath(path)) emit Opened();
        },
        Qt::QueuedConnection);
  });
}

bool DirectoryList::SetPath(const std::string& path) {
  if (!Fill(path)) return false;
  emit Change();
  return true;
}

bool DirectoryList::Refresh() {
  // Fill clears and rebuilds every item, so the highlight is kept as path bytes and matched again
  // afterwards; if that folder is gone, the open folder Fill made current stays current.
  const QTreeWidgetItem* highlighted = currentItem();
  const QByteArray highlighted_path =
      highlighted != nullptr ? highlighted->data(0, Qt::UserRole).toByteArray() : QByteArray();
  const int scrolled = verticalScrollBar()->value();
  if (!Fill(path_)) return false;
  for (QTreeWidgetItemIterator it(this); *it != nullptr; ++it) {
    if ((*it)->data(0, Qt::UserRole).toByteArray() == highlighted_path) setCurrentItem(*it);
  }
  // Restored last, as Fill has just scrolled to the open folder.
  verticalScrollBar()->setValue(scrolled);
  return true;
}

bool DirectoryList::Fill(const std::string& path) {
  const auto entries = fs_.ListFolder(path);
  // Listing and sorting come before any state changes, so a failed listing leaves path_ and the
  // items untouched.
  if (!entries) return false;
  std::vector<std::string> subfolders;
  for (const FolderEntry& entry : *entries) {
    if (KindOfEntry(fs_, path, entry) == EntryKind::kFolder) subfolders.push_back(entry.name);
  }
  modUtils::SortByNameOrder(subfolders);

  path_ = path;
  clear();
  const QIcon open_icon = style()->standardIcon(QStyle::SP_DirOpenIcon);
  const QIcon closed_icon = style()->standardIcon(QStyle::SP_DirClosedIcon);

  // 1. The chain from the root down to the open folder, one level deeper each.
  auto* open_item = new QTreeWidgetItem(this, QStringList(QStringLiteral("/")));
  open_item->setData(0, Qt::UserRole, PathData("/"));
  open_item->setToolTip(0, QStringLiteral("/"));
  open_item->setIcon(0, open_icon);
  std::string so_far = "/";
  // Walks the path one part at a time: for "/models/pack", the first pass finds "models" between 1
  // and 7 and so_far becomes "/models"; the next finds no slash, takes "pack" up to the end and
  // gives "/models/pack"; start then passes the end. A path of "/" yields only the root item.
  size_t start = 1;
  while (start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    // Empty parts, from doubled or trailing slashes, add no level.
    if (end > start) {
      const std::string part = path.substr(start, end - start);
      so_far = JoinFolderPath(so_far, part);
      open_item = new QTreeWidgetItem(open_item, QStringList(DisplayName(part)));
      open_item->setData(0, Qt::UserRole, PathData(so_far));
      open_item->setToolTip(0, DisplayName(so_far));
      open_item->setIcon(0, open_icon);
    }
    start = end + 1;
  }
  // 2. The open folder's subfolders below it.
  for (const std::string& name : subfolders) {
    auto* item = new QTreeWidgetItem(open_item, QStringList(DisplayName(name)));
    item->setData(0, Qt::UserRole, PathData(JoinFolderPath(path, name)));
    item->setToolTip(0, DisplayName(JoinFolderPath(path, name)));
    item->setIcon(0, closed_icon);
  }
  // The open folder, the one a run checks, stands out.
  QFont open_font = open_item->font(0);
  open_font.setBold(true);
  open_item->setFont(0, open_font);
  expandAll();
  setCurrentItem(open_item);
  scrollToItem(open_item);
  return true;
}

// Every level stays open, so there is nothing to expand or collapse.
void DirectoryList::drawBranches(QPainter* /*painter*/, const QRect& /*rect*/, const QModelIndex& /*index*/) const {}

void DirectoryList::OpenItem(QTreeWidgetItem* item) {
  if (item == nullptr) return;
  if (SetPath(PathOf(item->data(0, Qt::UserRole)))) emit Opened();
}

FileList::FileList(FileSystem& fs, QWidget* parent) : QListWidget(parent), fs_(fs) {
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setUniformItemSizes(true);
}

bool FileList::SetPath(const std::string& path) {
  const auto entries = fs_.ListFolder(path);
  if (!entries) return false;
  std::vector<std::string> names;
  for (const FolderEntry& entry : *entries) {
    // Only regular files whose names pass IsModelFileName are listed; folders and other kinds are
    // dropped.
    if (modUtils::IsModelFileName(entry.name) && KindOfEntry(fs_, path, entry) == EntryKind::kRegular) names.push_back(entry.name);
  }
  modUtils::SortByNameOrder(names);

  path_ = path;
  clear();
  for (const std::string& name : names) {
    auto* item = new QListWidgetItem(DisplayName(name), this);
    // The entry keeps the bare name, not the folder path.
    item->setData(Qt::UserRole, PathData(name));
  }
  return true;
}

bool FileList::Refresh() {
  std::vector<QByteArray> selected;
  for (const QListWidgetItem* entry : selectedItems()) selected.push_back(entry->data(Qt::UserRole).toByteArray());
  const QByteArray current = currentItem() != nullptr ? currentItem()->data(Qt::UserRole).toByteArray() : QByteArray();
  const int scrolled = verticalScrollBar()->value();
  const std::string path = path_;
  if (!SetPath(path)) return false;
  for (int index = 0; index < count(); ++index) {
    QListWidgetItem* entry = item(index);
    const QByteArray name = entry->data(Qt::UserRole).toByteArray();
    // NoUpdate moves the current item without touching the selection, which the next line sets for
    // every entry, so files no longer there simply drop out of it.
    if (name == current) setCurrentItem(entry, QItemSelectionModel::NoUpdate);
    entry->setSelected(std::find(selected.begin(), selected.end(), name) != selected.end());
  }
  verticalScrollBar()->setValue(scrolled);
  return true;
}

std::string FileList::List(int index) const {
  const QListWidgetItem* entry = item(index);
  // An index out of range gives an empty string.
  return entry == nullptr ? std::string() : PathOf(entry->data(Qt::UserRole));
}

bool FileList::Selected(int index) const {
  const QListWidgetItem* entry = item(index);
  // An index out of range counts as not selected.
  return entry != nullptr && entry->isSelected();
}
