#pragma once

#include <QMenu>
#include <QWidget>
#include <functional>

class QLabel;
class QToolButton;
class TMessage;

// The follow-up menu of a message: the message window's and the mail view's. Each item's data is
// its TFollowUpAction. The message comes from the window each time (null, or a message that is
// not stored, disables the items); Changed runs after every action, also a cancelled dialog,
// told whether the follow-up was written.
class TFollowUpMenu : public QMenu
{
public:
  TFollowUpMenu(QWidget* Parent, std::function<TMessage*()> CurrentMessage,
                std::function<void(bool Written)> Changed);

  // Before the menu shows: the item of the follow-up's due date checked, Clear only with a
  // follow-up.
  void FollowUpSMIPopup();
  // One item chosen: the dialog first for custom dates and a reminder, then the follow-up set.
  void FolTodayCMIClick(QAction* Item);

private:
  std::function<TMessage*()> FCurrentMessage;
  std::function<void(bool Written)> FChanged;
};

// The bar that names a message's follow-up, its dates and reminder; hidden while there is none.
// Its button opens the follow-up menu (Menu, or one set on it later).
class TFollowUpBar : public QWidget
{
public:
  TFollowUpBar(QWidget* Parent, QMenu* Menu);

  // Reads the message's follow-up again (null: hidden).
  void UpdateFollowUp(TMessage* Message);

  QToolButton* FollowBtn = nullptr;
  QLabel* FollowLab = nullptr;
};
