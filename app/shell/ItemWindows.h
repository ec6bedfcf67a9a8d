#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <cstdint>

// The open item windows, one line per window keyed by the id of the item it edits (a new
// item's window is keyed 0 until it is stored). Other windows reach an item's editor only
// through this list, so an item is never open in two editors. A window leaves the list when it
// is destroyed.
class TItemWindows : public QObject
{
  Q_OBJECT

public:
  void Add(QWidget* window, int64_t itemId);
  // Removes the last line of the window.
  void Delete(QObject* window);
  // The window of the item, or nullptr.
  QWidget* Find(int64_t itemId) const;
  QList<QWidget*> Windows() const;
  int Count() const { return FLines.size(); }

  // Asks every window to close, the first registered first, and destroys those that agree. A
  // window that refuses stops the round and the answer is false. While a message box or a
  // dialog of the program is open nothing is closed: its owners come to the front instead.
  // True when no window is left.
  bool CloseQuery();

private:
  struct TLine
  {
    int64_t ItemID;
    QObject* Key;  // the identity still known while the window is being destroyed
    QPointer<QWidget> Window;
  };
  QList<TLine> FLines;
};
