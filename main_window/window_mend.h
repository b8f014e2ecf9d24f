// The window's mend, an adapter over the mend's session: "Mend…" has the
// session make the plan of the report shown and opens it in MendDialog;
// Apply has it carry the chosen rows out, with progress and Cancel between
// steps; "Undo last mend" and "Undo from a journal…" have it put an
// application back; a bitmap's details dialog offers the one action the
// session finds for its line. The session works off the window's thread and
// its calls reach the window through queued calls. Each ends by running the
// report again.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "main_window/window_dialogs.h"
#include "model_check/volume_lists.h"
#include "platform/file_system.h"
#include "runs/mend_session.h"
#include "runs/run.h"

class QAction;
class QMenu;
class QWidget;
class BitmapDetailsDialog;
class MendDialog;
struct ReportLineDetails;

// What the mend asks of the window.
struct WindowMendHooks {
  // What the report shown checked; nullopt while none is shown.
  std::function<std::optional<RunTarget>()> shown_target;
  // Whether the report shown examined mapped bitmaps.
  std::function<bool()> mapped_defaults;
  // Whether a run of the window is under way.
  std::function<bool()> running;
  // Runs the report shown again, as the window runs it.
  std::function<void()> run_again;
  // Says something on the window's status line.
  std::function<void(const QString&)> status;
};

class WindowMend final : public QObject, private MendCallback {
  Q_OBJECT

 public:
  WindowMend(QWidget* window, const VolumeLists& lists, MessageBoxes& message_boxes, WindowMendHooks hooks);
  ~WindowMend() override;
  Q_DISABLE_COPY_MOVE(WindowMend)

  // The commands, for a menu: "Mend…" (Ctrl+M), "Undo last mend" (Ctrl+Z),
  // "Undo from a journal…"; their states follow Update.
  QMenu* menu() const { return menu_; }
  QAction* mend_action() const { return mend_; }
  QAction* undo_action() const { return undo_; }
  QAction* open_journal_action() const { return open_journal_; }
  // The commands enabled as the window now stands.
  void Update();

  // Whether a plan is being made, carried out or put back.
  bool Busy() const { return session_->Busy(); }
  // The dialog of the plan, while it is open.
  MendDialog* dialog() const;
  // The journal of the last application of this session; empty for none.
  const std::string& last_journal() const { return session_->last_journal(); }

  // The report shown changed: the plan made of the one before is dropped.
  void ReportChanged();
  // The details dialog of a bitmap line: offered its action, once the plan
  // (made now, off the window's thread, when there is none) has one.
  void OfferFor(BitmapDetailsDialog& dialog, const ReportLineDetails& details);

  // Asks which journal to put back; the desktop's file dialog unless set.
  void SetJournalChooser(std::function<QString(QWidget*, const QString& folder)> chooser) {
    choose_journal_ = std::move(chooser);
  }
  // Called on the applying thread before each step (from 0), before Cancel
  // is asked; for holding an application at a known step.
  void SetApplyStep(std::function<void(size_t step)> step) { apply_step_ = std::move(step); }

 signals:
  // A plan was made, or an application or undo ended.
  void Done();

 public slots:
  void Mend();
  void UndoLast();
  void OpenJournal();
  // Puts back the application `journal` records.
  void Undo(const std::string& journal);

 private:
  // MendCallback, on the session's worker: handed on to the window's thread.
  void ApplyStep(size_t step, size_t steps) override;
  void WorkEnded() override;
  // The session's work ended: what it did, told.
  void Ended();
  // Has the session make the plan, then `then` once it is made.
  void MakePlan(std::function<void()> then);
  void OpenDialog();
  // The rows chosen, or `row` alone, carried out for the report shown;
  // `dialog` shows its progress when given.
  void Apply(std::optional<size_t> row, MendDialog* dialog);
  // The status line while the session works; the window's own again after.
  void Started(MendWork work);

  QWidget* window_;
  MessageBoxes& message_boxes_;
  WindowMendHooks hooks_;
  // Used by one thread at a time: the session's worker while it is busy.
  NativeFileSystem fs_;
  std::function<void()> after_plan_;
  QPointer<MendDialog> dialog_;
  // The dialog that shows an application's progress.
  QPointer<MendDialog> applying_;
  std::function<QString(QWidget*, const QString&)> choose_journal_;
  std::function<void(size_t)> apply_step_;
  QMenu* menu_ = nullptr;
  QAction* mend_ = nullptr;
  QAction* undo_ = nullptr;
  QAction* open_journal_ = nullptr;
  // Last: gone first, its work stopped while what it calls is still here.
  std::unique_ptr<MendSession> session_;
};
