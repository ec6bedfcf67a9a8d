#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

// The windows that are busy with a modal prompt: while a parent-modal dialog or a message box
// is shown, its owner window is listed here, so the main window can refuse to close and bring
// the prompt's owner to the front instead. A window may be listed more than once (nested
// prompts); a prompt without an owner window lists an empty entry.
class TModalOwners
{
public:
  void Add(QWidget* owner);
  // Removes one entry of that owner (the first one listed).
  void Remove(QWidget* owner);
  bool IsEmpty() const { return FOwners.isEmpty(); }
  int Count() const { return FOwners.size(); }
  // The listed windows that still exist, in the order listed; empty entries are left out.
  QList<QWidget*> Windows() const;

private:
  // The key keeps the identity of a window that was destroyed meanwhile, so its entry is
  // still found for removal; the pointer tells whether it can be brought to the front.
  struct TEntry
  {
    const QWidget* Key;
    QPointer<QWidget> Window;
  };
  QList<TEntry> FOwners;
};

// The program's one list (main thread only).
TModalOwners& ModalOwners();

// Lists an owner for its lifetime: removed again on every path out of the prompt.
class TModalOwnerEntry
{
public:
  explicit TModalOwnerEntry(QWidget* owner) : FOwner(owner) { ModalOwners().Add(owner); }
  ~TModalOwnerEntry() { ModalOwners().Remove(FOwner); }
  TModalOwnerEntry(const TModalOwnerEntry&) = delete;
  TModalOwnerEntry& operator=(const TModalOwnerEntry&) = delete;

private:
  QWidget* FOwner;
};
