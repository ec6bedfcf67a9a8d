#include "model/types/ContactDial.h"

#include "foundation/core/Shell.h"

void CallTo(const QString& Name, const QString& Number)
{
  Q_UNUSED(Name);
  if (Number.isEmpty())
    return;
  // The handler reads the number itself: blanks, brackets and letters are left for it.
  ShellOpen(QStringLiteral("tel:") + Number);
}
