#pragma once

#include <QObject>
#include <functional>

class QAction;
class QMenu;
class QPoint;
class TPassCommands;
class TPasswordsForm;

// The entry list's pop-up menu: edit and delete, cut, copy and paste, copying the user name or
// password, typing them into the window below, the tags of the selected entries and their
// icons.
class TPassEntryMenu : public QObject
{
  Q_OBJECT

public:
  TPassEntryMenu(TPasswordsForm& Form, TPassCommands& Commands);

  QMenu* PassEntryPM;
  QAction* EditMI;
  // The view's tags submenu.
  QAction* TagsMI;
  // Picking, fetching and removing the selected entries' icons.
  QAction* IconMI;

  // The tags submenu only for a focused writable entry with a selection, the icon submenu for a
  // focused entry with a selection.
  void PassEntryPMPopup();

private:
  TPasswordsForm& FForm;
  TPassCommands& FCommands;
};
