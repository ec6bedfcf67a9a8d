#pragma once

#include <QObject>
#include <QPoint>
#include <QString>
#include <functional>

class QAction;
class QMenu;
class TDB;
class TPasswordsForm;

// The tags of the selected entries of the passwords view: the entry menu's tags submenu (a new
// tag, the tag picker, removing every tag, then one check item per known tag) and the tag the
// main window's tag keys hand to the view. Each change goes to the writable selected entries,
// is stored at once and shown in the list and the preview.
class TPassEntryTags : public QObject
{
  Q_OBJECT

public:
  TPassEntryTags(TPasswordsForm& Form, TDB& DB);

  // Fixed items first; the tags follow the second separator.
  QMenu* TagsSMI;
  QAction* TagsAddMI;
  QAction* TagsEditMI;
  QAction* TagsRemoveAllMI;

  // Checks the tags that every selected entry carries.
  void TagsMIPopup();
  // The menu has toggled the item already: checked now adds the tag, unchecked removes it.
  void TagsMMIClick(QAction* Item);
  // A new tag from the tag dialog, added to the selection.
  void TagsAddMIClick();
  // The picker (at Pos) with the focused entry's tags; on OK they become the tags of every
  // selected entry.
  void TagsEditMIClick(const QPoint& Pos);
  void TagsRemoveAllMIClick();
  // A tag key of the main window: the tag goes to the selection when an entry is focused.
  void AddTag(const QString& TagName);

  // Runs after the tags of entries changed and were stored (the preview shows them anew).
  std::function<void()> OnTagsChanged;

private:
  // Applies the change to the writable selected entries, stores and shows them; nothing without
  // such entries.
  void ChangeSelected(const std::function<void(const QString& Selection)>& Change);

  TPasswordsForm& FForm;
  TDB& FDB;
};
