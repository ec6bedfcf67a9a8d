#include "foundation/ui/AppWindowForm.h"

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
