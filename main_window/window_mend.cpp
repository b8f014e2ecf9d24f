#include "main_window/window_mend.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QWidget>
#include <exception>
#include <utility>

#include "main_window/details_dialog.h"
#include "main_window/line_details.h"
#include "main_window/mend_dialog.h"
#include "mend/eight_bit_bmp.h"
#include "mend/mend_apply.h"
#include "mend/mend_session.h"
#include "model_check/check_records.h"
#include "report/name_text.h"

namespace {

QString FromBytes(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
std::string Shown(std::string_view text) { return FileNameText(text); }

int64_t ProcessId() { return static_cast<int64_t>(QCoreApplication::applicationPid()); }

}  // namespace

WindowMend::WindowMend(QWidget* window, const VolumeLists& lists, MessageBoxes& message_boxes, WindowMendHooks hooks)
    : QObject(window), window_(window), lists_(lists), message_boxes_(message_boxes), hooks_(std::move(hooks)) {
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
  choose_journal_ = [](QWidget* parent, const QString& folder) {
    return QFileDialog::getOpenFileName(parent, QStringLiteral("Undo from a journal"), folder,
                                        QStringLiteral("Mend journals (journal.txt)"));
  };
  Update();
}

WindowMend::~WindowMend() {
  cancel_ = true;
  worker_.Wait();
}

MendDialog* WindowMend::dialog() const { return dialog_.data(); }

void WindowMend::Update() {
  const bool free = !busy_ && !hooks_.running();
  mend_->setEnabled(free && hooks_.shown_target().has_value());
  undo_->setEnabled(free && !last_journal_.empty());
  open_journal_->setEnabled(free);
}

void WindowMend::ReportChanged() {
  plan_.reset();
  plan_target_.reset();
  Update();
}

void WindowMend::Background(std::function<void()> work, std::function<void()> done) {
  busy_ = true;
  cancel_ = false;
  Update();
  after_work_ = std::move(done);
  const auto end = [this] {
    worker_.Wait();
    busy_ = false;
    Update();
    auto after = std::exchange(after_work_, nullptr);
    if (after) after();
    emit Done();
  };
  const bool started = worker_.Start([this, work, end](const std::atomic<bool>& /*called_off*/) {
    work();
    QMetaObject::invokeMethod(this, end, Qt::QueuedConnection);
  });
  if (!started) {
    work();  // no thread to be had: done here and now
    end();
  }
}

void WindowMend::MakePlan(std::function<void()> then) {
  const std::optional<RunTarget> target = hooks_.shown_target();
  if (!target) return;
  const bool mapped = hooks_.mapped_defaults();
  auto planned = std::make_shared<PlannedRun>();
  hooks_.status(QStringLiteral("Making the mend's plan\u2026"));
  Background(
      [this, planned, target = *target, mapped] {
        try {
          *planned = PlanRun(fs_, lists_, target, mapped);
        } catch (const std::exception& error) {
          planned->outcome.end = RunOutcome::End::kUntrusted;
          planned->outcome.failure = error.what();
        }
      },
      [this, planned, target = *target, then = std::move(then)] {
        hooks_.status(QString());
        if (planned->outcome.end != RunOutcome::End::kFinished) {
          message_boxes_.Show(window_, FromBytes("No plan could be made: " + Shown(planned->outcome.failure)),
                              MessageIcon::kCritical);
          return;
        }
        plan_ = std::move(planned->plan);
        plan_target_ = target;
        then();
      });
}

void WindowMend::Mend() {
  Update();
  if (!mend_->isEnabled()) return;
  MakePlan([this] { OpenDialog(); });
}

void WindowMend::OpenDialog() {
  if (!plan_) return;
  auto* dialog = new MendDialog(*plan_, window_);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog_ = dialog;
  connect(dialog, &MendDialog::ApplyRequested, this, [this, dialog] { Apply(dialog->ChosenPlan(), dialog); });
  connect(dialog, &MendDialog::CancelRequested, this, [this] { cancel_ = true; });
  dialog->open();
}

void WindowMend::Apply(MendPlan plan, MendDialog* dialog) {
  if (busy_ || !plan_target_) return;
  auto palette = std::make_shared<std::optional<Palette>>();
  ApplySettings settings = SettingsFor(*plan_target_, fs_, std::string(), ProcessId());
  settings.conversion.dither = plan.dither;
  size_t steps = 0;
  for (const MendAction& action : plan.actions) steps += IsSure(action.kind) ? 1 : 0;
  if (dialog != nullptr) dialog->StartApplying(static_cast<int>(steps));
  QPointer<MendDialog> shown(dialog);
  settings.proceed = [this, shown](size_t step, size_t /*steps*/) {
    if (apply_step_) apply_step_(step);
    QMetaObject::invokeMethod(
        this,
        [shown, step] {
          if (shown) shown->ShowProgress(static_cast<int>(step));
        },
        Qt::QueuedConnection);
    return !cancel_;
  };
  auto outcome = std::make_shared<ApplyOutcome>();
  auto shared_plan = std::make_shared<MendPlan>(std::move(plan));
  hooks_.status(QStringLiteral("Mending\u2026"));
  Background(
      [this, outcome, shared_plan, settings, palette]() mutable {
        try {
          // The palette file, read here off the window's thread; none read,
          // nothing is changed.
          if (!shared_plan->palette.empty()) {
            std::string error;
            *palette = ReadPalette(fs_, shared_plan->palette, error);
            if (!*palette) {
              outcome->error = shared_plan->palette + ": " + error + "; nothing was changed";
              return;
            }
            settings.conversion.palette = &**palette;
          }
          *outcome = ApplyPlan(*shared_plan, fs_, settings);
        } catch (const std::exception& error) {
          outcome->error = error.what();
        }
      },
      [this, outcome, shared_plan, shown, trees = settings.roots] {
        hooks_.status(QString());
        if (shown) shown->accept();
        if (outcome->steps.empty() && !outcome->error.empty()) {
          message_boxes_.Show(window_, FromBytes(Shown(outcome->error)), MessageIcon::kCritical);
          return;
        }
        if (!outcome->journal.empty()) {
          last_journal_ = outcome->journal;
          last_trees_ = trees;
        }
        size_t applied = 0;
        std::string text;
        for (const StepOutcome& step : outcome->steps) {
          if (step.end == StepEnd::kApplied) ++applied;
          text += std::string(StepEndText(step.end)) + ": " + Shown(shared_plan->actions[step.action].target);
          if (!step.why.empty()) text += " (" + Shown(step.why) + ")";
          text += "\n";
        }
        std::string heading = (outcome->called_off ? "Mend called off: " : "Mend applied: ") +
                               std::to_string(applied) + " of " + std::to_string(outcome->steps.size()) +
                               (outcome->steps.size() == 1 ? " step.\n" : " steps.\n");
        if (!outcome->error.empty()) heading += Shown(outcome->error) + "\n";
        text = heading + text;
        if (!outcome->journal.empty()) {
          text += "Journal: " + Shown(outcome->journal) + "\nUndo last mend (Ctrl+Z) puts it back.\n";
        }
        plan_.reset();
        Update();
        message_boxes_.Show(window_, FromBytes(text),
                            applied == outcome->steps.size() && outcome->error.empty() ? MessageIcon::kNone
                                                                                        : MessageIcon::kExclamation);
        hooks_.run_again();
      });
}

void WindowMend::UndoLast() {
  Update();
  if (!undo_->isEnabled()) return;
  Undo(last_journal_);
}

void WindowMend::OpenJournal() {
  Update();
  if (!open_journal_->isEnabled()) return;
  QString folder;
  if (const auto target = hooks_.shown_target()) {
    folder = QFile::decodeName(QByteArray::fromStdString(SettingsFor(*target, fs_, std::string(), 0).backup_parent));
  }
  const QString chosen = choose_journal_(window_, folder);
  if (!chosen.isEmpty()) Undo(QFile::encodeName(chosen).toStdString());
}

void WindowMend::Undo(const std::string& journal) {
  if (busy_ || hooks_.running()) return;
  auto outcome = std::make_shared<UndoOutcome>();
  // The trees of this session's own application: undo may change all of
  // them, its other model folders too.
  UndoSettings settings{.pid = ProcessId(), .trees = {}};
  if (journal == last_journal_) settings.trees = last_trees_;
  hooks_.status(QStringLiteral("Putting the mend back\u2026"));
  Background(
      [this, outcome, journal, settings] {
        try {
          *outcome = UndoMend(journal, fs_, settings);
        } catch (const std::exception& error) {
          outcome->error = error.what();
        }
      },
      [this, outcome, journal] {
        hooks_.status(QString());
        if (!outcome->error.empty()) {
          message_boxes_.Show(window_, FromBytes(Shown(outcome->error)), MessageIcon::kCritical);
          return;
        }
        std::string text;
        for (const std::string& path : outcome->restored) text += "restored: " + Shown(path) + "\n";
        for (const std::string& path : outcome->removed) text += "removed: " + Shown(path) + "\n";
        for (const UndoOutcome::Left& left : outcome->left) {
          text += "left as it is: " + Shown(left.path) + " (" + Shown(left.why) + ")\n";
        }
        if (text.empty()) text = "Nothing to put back.\n";
        // Put back whole: there is nothing more to undo of it.
        if (journal == last_journal_ && outcome->left.empty()) last_journal_.clear();
        plan_.reset();
        Update();
        message_boxes_.Show(window_, FromBytes(text),
                            outcome->left.empty() ? MessageIcon::kNone : MessageIcon::kExclamation);
        if (hooks_.shown_target()) hooks_.run_again();
      });
}

void WindowMend::OfferFor(BitmapDetailsDialog& dialog, const ReportLineDetails& details) {
  if (details.kind != ReportLineDetails::Kind::kBitmap) return;
  if (details.bitmap.status != bmpInvalid && details.bitmap.status != bmpMissing) return;
  const std::string looked_for =
      details.record.strMappedName.empty() ? details.record.strName : details.record.strMappedName;
  QPointer<BitmapDetailsDialog> shown(&dialog);
  const auto offer = [this, shown, model = details.model_path, looked_for, file = details.bitmap.file_path] {
    if (!shown || !plan_) return;
    const std::optional<size_t> index = ActionFor(*plan_, model, looked_for, file);
    if (!index) return;
    const MendAction& action = plan_->actions[*index];
    const QString label = action.kind == MendKind::kCopy
                              ? QStringLiteral("Copy from ") + FromBytes(Shown(action.source))
                              : QStringLiteral("Convert to 8-bit BMP");
    std::vector<bool> chosen(plan_->actions.size(), false);
    chosen[*index] = true;
    shown->OfferAction(label, [this, chosen] {
      if (plan_) Apply(ChosenActions(*plan_, chosen), nullptr);
    });
  };
  if (plan_) {
    offer();
  } else if (!busy_ && !hooks_.running()) {
    MakePlan(offer);
  }
}
