/*
 * A flat list in which a window counts once per open prompt: adding does not look for duplicates
 * and removing takes out a single entry, so nested prompts balance.
 */
#include "foundation/ui/ModalOwners.h"

void TModalOwners::Add(QWidget* owner)
{
  FOwners.append(TEntry{owner, owner});
}

void TModalOwners::Remove(QWidget* owner)
{
  for (qsizetype i = 0; i < FOwners.size(); ++i)
    if (FOwners[i].Key == owner)
    {
      FOwners.removeAt(i);
      return;
    }
}

QList<QWidget*> TModalOwners::Windows() const
{
  QList<QWidget*> windows;
  for (const TEntry& entry : FOwners)
    if (entry.Window)
      windows.append(entry.Window);
  return windows;
}

TModalOwners& ModalOwners()
{
  static TModalOwners owners;
  return owners;
}
