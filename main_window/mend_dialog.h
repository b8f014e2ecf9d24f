// The mend session's plan in a dialog: one row per action with a check box,
// what is done, from where, to where and why, the file as it is and as the
// action would make it, side by side; unsure rows unticked until the user
// picks one of their suggestions. Dithering and a palette file are chosen
// here; while the window carries the plan out, a progress bar and Cancel.
// The rows chosen and the options are the session's: each box only shows
// and changes them, and the session makes the previews, which are turned
// into images here.
#pragma once

#include <QDialog>
#include <QImage>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "runs/mend_session.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

class MendDialog final : public QDialog, private MendPreviewCallback {
  Q_OBJECT

 public:
  // The columns of a row.
  enum Column { kTick, kBefore, kAfter, kWhat, kFrom, kTo, kWhy, kColumns };

  // The plan of `session`, which must outlive the dialog.
  explicit MendDialog(MendSession& session, QWidget* parent = nullptr);
  ~MendDialog() override;
  Q_DISABLE_COPY_MOVE(MendDialog)

  const MendPlan& plan() const { return session_.plan(); }
  int RowCount() const { return rows_count_; }
  // A row's text in `column`, as shown.
  QString Text(int row, Column column) const;
  bool Ticked(int row) const;
  void SetTicked(int row, bool ticked);
  // Whether the row can be ticked: a sure action, or an unsure one settled.
  bool Tickable(int row) const;
  // An unsure row's suggestions, as on disk; picking one by its path makes
  // the row a copy of that file, ticked. False when it cannot be used.
  QStringList Suggestions(int row) const;
  bool Pick(int row, const QString& path);

  // The options: colours beyond 256 dithered, and the palette file (empty
  // for each image's own colours); set in the session as they change.
  bool Dither() const;
  void SetDither(bool dither);
  QString PaletteFile() const;
  void SetPaletteFile(const QString& path);

  // The plan as it will be carried out: the rows ticked, the options set.
  MendPlan ChosenPlan() const;
  // The text shown when nothing can be mended; empty otherwise.
  QString EmptyText() const;

  // The thumbnails: once every row's are made (off the window's thread),
  // the file as it is and as the action would make it; null where none.
  bool PreviewsDone() const { return previews_left_ == 0; }
  QImage Before(int row) const { return before_.at(static_cast<size_t>(row)); }
  QImage After(int row) const { return after_.at(static_cast<size_t>(row)); }

  // While the plan is carried out: the rows and options held, a progress
  // bar of `steps`, Cancel asks to stop.
  void StartApplying(int steps);
  void ShowProgress(int done);
  bool Applying() const { return applying_; }

 public slots:
  // Esc or the close box: while applying, as Cancel; else the dialog closes.
  void reject() override;

 signals:
  // Apply was clicked with at least one row ticked.
  void ApplyRequested();
  // Cancel was clicked while applying.
  void CancelRequested();

 private:
  void createRows();
  void createOptions();
  void createButtons();
  void FillRow(int row);
  void UpdateApply();
  // The palette file as typed, in the session.
  void PaletteChanged();
  // The thumbnails made again, the options as they are now.
  void MakePreviews();
  // MendPreviewCallback, on the session's preview worker: the bytes made
  // into thumbnails there, then handed to the dialog's thread.
  void PreviewMade(unsigned generation, size_t row, MendPreview preview) override;
  void ShowPreview(unsigned generation, int row, const QImage& before, const QImage& after);

  MendSession& session_;
  int rows_count_ = 0;
  std::vector<QImage> before_;
  std::vector<QImage> after_;
  int previews_left_ = 0;
  unsigned generation_ = 0;
  bool applying_ = false;

  QTableWidget* rows_ = nullptr;
  QLabel* empty_ = nullptr;
  QCheckBox* dither_ = nullptr;
  QLineEdit* palette_ = nullptr;
  QPushButton* browse_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QPushButton* apply_ = nullptr;
  QPushButton* cancel_ = nullptr;
};
