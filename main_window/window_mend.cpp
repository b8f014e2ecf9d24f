/*
 * Implements WindowMend, which puts the mend's menu actions on the window and forwards them to a
 * MendSession running on a worker thread. A command calls Update, checks its action is enabled,
 * and starts session work; for a plan it stores the continuation in after_plan_. Worker callbacks
 * are passed to the window's thread as queued calls, and Ended then finishes the session and acts
 * on the outcome. A finished plan runs its continuation, for example opening MendDialog. That
 * dialog's Apply request starts an application whose progress goes to applying_. A finished apply
 * or undo shows its message and reruns the report.
 */
#include "main_window/window_mend.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QWidget>
#include <utility>

#include "main_window/details_dialog.h"
#include "runs/line_details.h"
#include "main_window/mend_dialog.h"

namespace {

QString FromBytes(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

MessageIcon IconOf(MendTone tone) {
  switch (tone) {
    case MendTone::kDone: return MessageIcon::kNone;
    case MendTone::kWarning: return MessageIcon::kExclamation;
    // kFailed, and any value outside the enum, falls through to a critical icon.
    case MendTone::kFailed: break;
  }
  return MessageIcon::kCritical;
}

int64_t ProcessId() { return static_cast<int64_t>(QCoreApplication::applicationPid()); }

}  // namespace

WindowMend::WindowMend(QWidget* window, const VolumeLists& lists, MessageBoxes& message_boxes, WindowMendHooks hooks)
    : QObject(window), window_(window), message_boxes_(message_boxes), hooks_(std::move(hooks)) {
  // The callback base is private, so it is converted here, inside a member, before being handed to
  // the session.
  MendCallback& callback = *this;
  session_ = std::make_unique<MendSession>(lists, fs_, callback, MendWording::Window(), ProcessId());
  menu_ = new QMenu(window);
  menu_->setObjectName(QStringLiteral("mendMenu"));
  mend_ = menu_->addAction(QStringLiteral("&Mend\u2026"), this, &WindowMend::Mend);
  mend_->setObjectName(QStringLiteral("actMend"));
  mend_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
  undo_ = menu_->addAction(QStringLiteral("&Undo last mend"), this, &WindowMend::UndoLast);
  undo_->setObjectName(QStringLiteral("actUndoMend"));
  undo_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
  open_journal_ = menu_->addAction(QStringLiteral("Undo from a &journal\u2026"), this, &WindowMend::OpenJournal);
  open_journal_->setObjectName(QStringLiteral("actOpenJournal"));
  // The shortcuts work from anywhere in the window, the menu closed.
  for (QAction* action : {mend_, undo_, open_journal_}) {
    action->setShortcutContext(Qt::WindowShortcut);
    window->addAction(action);
  }
  // The default chooser; SetJournalChooser can replace it.
  choose_journal_ = [](QWidget* parent, const QString& folder) {
    return QFileDialog::getOpenFileName(parent, QStringLiteral("Undo from a journal"), folder,
                                        QStringLiteral("Mend journals (journal.txt)"));
  };
  // Gives the actions their starting states, before any report is shown.
  Update();
}

WindowMend::~WindowMend() {
  // The dialog previews through the session: it goes first.
  delete dialog_.data();
  session_.reset();
}

MendDialog* WindowMend::dialog() const { return dialog_.data(); }

void WindowMend::Update() {
  // Commands are free only while neither the session nor a window run is working.
  const bool free = !session_->Busy() && !hooks_.running();
  mend_->setEnabled(free && hooks_.shown_target().has_value());
  undo_->setEnabled(free && !session_->last_journal().empty());
  open_journal_->setEnabled(free);
}

void WindowMend::ReportChanged() {
  if (session_->Busy()) return;  // its end drops the plan
  // A dialog of a report no longer shown can carry nothing out.
  if (dialog_ && !dialog_->Applying()) dialog_->reject();
  // The dialog is closed first because it previews through the plan being dropped here.
  session_->DropPlan();
  Update();
}

void WindowMend::ApplyStep(size_t step, size_t /*steps*/) {
  // Runs on the worker, synchronously, so it can hold the step before it proceeds.
  if (apply_step_) apply_step_(step);
  QMetaObject::invokeMethod(
      this,
      [this, step] {
        // The progress dialog may have closed by the time this runs; the QPointer is then null.
        if (applying_) applying_->ShowProgress(static_cast<int>(step));
      },
      Qt::QueuedConnection);
}

void WindowMend::WorkEnded() { QMetaObject::invokeMethod(this, &WindowMend::Ended, Qt::QueuedConnection); }

void WindowMend::Started(MendWork work) {
  hooks_.status(FromBytes(MendWorkText(work)));
  Update();
}

void WindowMend::Ended() {
  // If the session is no longer busy, there is nothing to finish and the call returns.
  if (!session_->Busy()) return;
  const MendEnd end = session_->Finish();
  hooks_.status(QString());
  Update();
  switch (end.work) {
    case MendWork::kNone: break;
    case MendWork::kPlan:
      if (end.tone == MendTone::kFailed) {
        // A failed plan discards its continuation so it never runs later.
        after_plan_ = nullptr;
        message_boxes_.Show(window_, FromBytes(end.text), MessageIcon::kCritical);
      } else if (auto then = std::exchange(after_plan_, nullptr)) {
        then();
      }
      break;
    case MendWork::kApply:
    case MendWork::kUndo:
      // The progress dialog closes before the result message appears.
      if (end.work == MendWork::kApply && applying_) applying_->accept();
      message_boxes_.Show(window_, FromBytes(end.text), IconOf(end.tone));
      if (end.tone == MendTone::kFailed) break;
      // An undo with no report shown has none to run again.
      if (end.work == MendWork::kApply || hooks_.shown_target()) hooks_.run_again();
      break;
  }
  // Emitted for every end, failures and kNone included.
  emit Done();
}

void WindowMend::MakePlan(std::function<void()> then) {
  const std::optional<RunTarget> target = hooks_.shown_target();
  // With no report shown, nothing starts and `then` is dropped.
  if (!target) return;
  after_plan_ = std::move(then);
  // Started runs only when the session accepted the work.
  if (session_->StartPlan(*target, hooks_.mapped_defaults())) Started(MendWork::kPlan);
}

void WindowMend::Mend() {
  // Refreshes the states first, because a shortcut can fire while a state is stale.
  Update();
  if (!mend_->isEnabled()) return;
  MakePlan([this] { OpenDialog(); });
}

void WindowMend::OpenDialog() {
  if (!session_->HasPlan()) return;
  auto* dialog = new MendDialog(*session_, window_);
  // Deleted when closed, which nulls the dialog_ QPointer.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog_ = dialog;
  // The lambda captures this dialog so that its own progress is shown.
  connect(dialog, &MendDialog::ApplyRequested, this, [this, dialog] { Apply(std::nullopt, dialog); });
  // Only asks the session to stop; the end still arrives through Ended.
  connect(dialog, &MendDialog::CancelRequested, this, [this] { session_->Stop(); });
  dialog->open();
}

void WindowMend::Apply(std::optional<size_t> row, MendDialog* dialog) {
  if (session_->Busy() || !session_->HasPlan()) return;
  // The progress range is the number of chosen steps.
  if (dialog != nullptr) dialog->StartApplying(static_cast<int>(session_->ChosenSteps()));
  // Stays null for a single row offered from a details dialog, so no progress is shown for it.
  applying_ = dialog;
  if (row ? session_->StartApplyRow(*row) : session_->StartApply()) Started(MendWork::kApply);
}

void WindowMend::UndoLast() {
  Update();
  if (!undo_->isEnabled()) return;
  Undo(session_->last_journal());
}

void WindowMend::OpenJournal() {
  Update();
  if (!open_journal_->isEnabled()) return;
  QString folder;
  if (const auto target = hooks_.shown_target()) {
    // Starts in the shown target's backup folder; decodeName turns the session's bytes into a
    // QString path.
    folder = QFile::decodeName(QByteArray::fromStdString(session_->BackupFolderOf(*target)));
  }
  const QString chosen = choose_journal_(window_, folder);
  // An empty name means the chooser was cancelled.
  if (!chosen.isEmpty()) Undo(QFile::encodeName(chosen).toStdString());
}

void WindowMend::Undo(const std::string& journal) {
  // Checked again because Undo is a public slot callable without Update.
  if (session_->Busy() || hooks_.running()) return;
  if (session_->StartUndo(journal)) Started(MendWork::kUndo);
}

void WindowMend::OfferFor(BitmapDetailsDialog& dialog, const ReportLineDetails& details) {
  if (details.kind != ReportLineDetails::Kind::kBitmap) return;
  const std::optional<MendableLine> line =
      MendableLineOf(details.bitmap.status, details.model_path, details.record, details.bitmap.file_path);
  if (!line) return;
  // The details dialog may close while a plan is made on the worker; the QPointer then stops the
  // offer.
  QPointer<BitmapDetailsDialog> shown(&dialog);
  const auto offer = [this, shown, line = *line] {
    if (!shown) return;
    const std::optional<MendSession::Offer> offer = session_->OfferFor(line);
    if (!offer) return;
    shown->OfferAction(FromBytes(offer->text), [this, row = offer->row] { Apply(row, nullptr); });
  };
  if (session_->HasPlan()) {
    offer();
  } else if (!session_->Busy() && !hooks_.running()) {
    // While busy, or during a window run, no plan is started and nothing is offered.
    MakePlan(offer);
  }
}
