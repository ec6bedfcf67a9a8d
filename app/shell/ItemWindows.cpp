/*
 * Keeps its lines in order of registration, so lookups and the closing round start with the
 * oldest; a window's destruction triggers Delete, which drops its line.
 */
#include "app/shell/ItemWindows.h"

#include "foundation/ui/ModalOwners.h"

void TItemWindows::Add(QWidget* window, int64_t itemId)
{
  FLines.append({itemId, window, window});
  connect(window, &QObject::destroyed, this, &TItemWindows::Delete, Qt::UniqueConnection);
}

void TItemWindows::Delete(QObject* window)
{
  // The QPointer is already null when destroyed arrives, so only Key can match.
  for (qsizetype i = FLines.size() - 1; i >= 0; --i)
    if (FLines[i].Key == window)
    {
      FLines.removeAt(i);
      return;
    }
}

QWidget* TItemWindows::Find(int64_t itemId) const
{
  for (const TLine& line : FLines)
    if (line.ItemID == itemId && line.Window)
      return line.Window;
  return nullptr;
}

QList<QWidget*> TItemWindows::Windows() const
{
  QList<QWidget*> windows;
  for (const TLine& line : FLines)
    if (line.Window)
      windows << line.Window;
  return windows;
}

bool TItemWindows::CloseQuery()
{
  if (!ModalOwners().IsEmpty())
  {
    for (QWidget* owner : ModalOwners().Windows())
    {
      owner->raise();
      owner->activateWindow();
    }
    return false;
  }
  while (!FLines.isEmpty())
  {
    // Taken before close(), which may destroy the window and remove this line.
    QObject* key = FLines.first().Key;
    QPointer<QWidget> window = FLines.first().Window;
    if (window && !window->close())
      return false;
    // A window that deletes itself on close is gone already.
    delete window.data();
    // Finds nothing if destruction removed the line; a line without a window goes here, or the
    // loop would not end.
    Delete(key);
  }
  return true;
}
