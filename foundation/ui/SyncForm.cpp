/*
 * Gives the view operations neutral defaults: no action, null, false or an empty string. Only the
 * customised bar has real behaviour, as a child widget looked up by its object name.
 */
#include "foundation/ui/SyncForm.h"

TSyncForm::TSyncForm(QWidget* parent) : TLanguageForm(parent) {}

TUndoStack* TSyncForm::GetUndoStack()
{
  return nullptr;
}

void TSyncForm::UpdateData() {}

void TSyncForm::SaveData() {}

void TSyncForm::SelectRecord(const QString&, int64_t) {}

QString TSyncForm::GetSelection(bool)
{
  return {};
}

QString TSyncForm::GetDisplayed()
{
  return {};
}

bool TSyncForm::ViewIsCustomized()
{
  return false;
}

void TSyncForm::DropToTrash() {}

void TSyncForm::AddTag(const QString&) {}

void TSyncForm::UpdateCustomizedPnl() {}

void TSyncForm::UpdateColors() {}

QWidget* TSyncForm::CustomizedPnl() const
{
  return findChild<QWidget*>(QStringLiteral("CustomizedPnl"));
}

bool TSyncForm::CustomBarVisible() const
{
  const QWidget* panel = CustomizedPnl();
  return panel && panel->isVisibleTo(this);
}

void TSyncForm::SetCustomBarVisible(bool Visible)
{
  // Runs before the lookup and setVisible, so the requested visibility has the last word over what
  // an override does.
  UpdateCustomizedPnl();
  if (QWidget* panel = CustomizedPnl())
    panel->setVisible(Visible);
}
