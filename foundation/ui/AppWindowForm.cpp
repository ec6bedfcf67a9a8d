/*
 * Base for forms that live inside a panel or as windows of their own, with modal waiting and a
 * question before unsaved changes are lost. Closing is steered by FModalResult, which
 * CancelledByEscape sets and CloseAsked reads and may change.
 */
#include "foundation/ui/AppWindowForm.h"

#include "foundation/core/Prompt.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMenuBar>

namespace
{
bool IsPanel(const QWidget* owner)
{
  return owner && !owner->isWindow();
}
}

TAppWindowForm::TAppWindowForm(QWidget* owner)
  : TLanguageForm(IsPanel(owner) ? owner : nullptr, IsPanel(owner) ? Qt::Widget : Qt::Window)
{
  // A window as owner is not made the Qt parent, so its destruction has to delete this form
  // explicitly.
  if (owner && !IsPanel(owner))
    connect(owner, &QObject::destroyed, this, [this] { delete this; });
}

void TAppWindowForm::AddTag(const QString&) {}

void TAppWindowForm::UpdateColors() {}

void TAppWindowForm::Show()
{
  if (isMinimized())
    showNormal();
  else
    show();
  raise();
  activateWindow();
}

bool TAppWindowForm::HasMenu() const
{
  return findChild<QMenuBar*>() != nullptr;
}

void TAppWindowForm::ShowAndWait()
{
  setWindowModality(Qt::ApplicationModal);
  QEventLoop loop;
  connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
  Show();
  // Returns once the form is destroyed; hiding it does not end the loop, and members are gone
  // afterwards.
  loop.exec();
}

bool TAppWindowForm::MayClose(const QString& Question, const QString& Caption, const std::function<bool()>& Save,
                              bool& Saved)
{
  Saved = false;
  const int answer = PromptMessageBox(Question, Caption, MB_YESNOCANCEL | MB_ICONQUESTION);
  if (answer == IDCANCEL)
    return false;
  if (answer == IDYES)
  {
    // A failed save counts as a refusal to close, so the changes stay in the open form.
    if (!Save())
      return false;
    Saved = true;
  }
  return true;
}

bool TAppWindowForm::CloseAsked(QCloseEvent* Event, bool Modified, const QString& Question, const QString& Caption,
                                const std::function<bool()>& Save)
{
  if ((FModalResult != mrNone && FModalResult != mrCancel) || !Modified)
    return true;
  bool Saved = false;
  if (!MayClose(Question, Caption, Save, Saved))
  {
    // Takes back an mrCancel set by Escape, since the form stays open.
    FModalResult = mrNone;
    Event->ignore();
    return false;
  }
  if (Saved)
    FModalResult = mrOk;
  return true;
}

bool TAppWindowForm::CancelledByEscape(QKeyEvent* Event)
{
  if (Event->key() != Qt::Key_Escape)
    return false;
  // Set first, because close() delivers the close event before it returns.
  FModalResult = mrCancel;
  close();
  return true;
}
