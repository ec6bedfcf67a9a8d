#pragma once

#include <QFrame>
#include <QList>
#include <QPointer>
#include <functional>

class QAction;
class QMenu;
class QToolButton;
class TAttachmentsFrame;
class TTagEditFrame;

// The formatting toolbar that item windows place above their tag-text fields. It serves the
// field of its window that has the focus, else the first one, and follows the focus as it
// moves; its buttons are that field's commands. Buttons that do not fit the width go, the
// rightmost first, into the "more" menu at its end and come back when there is room.
class TTagToolBarFrame : public QFrame
{
  Q_OBJECT

public:
  explicit TTagToolBarFrame(QWidget* parent = nullptr);

  QWidget* TBXToolbar1 = nullptr;
  QToolButton* BoldBtn = nullptr;
  QToolButton* ItalicBtn = nullptr;
  QToolButton* UnderlineBtn = nullptr;
  QToolButton* StrikeBtn = nullptr;
  QToolButton* FontColorBtn = nullptr;
  QToolButton* FontBackColorBtn = nullptr;
  QToolButton* BulletsBtn = nullptr;
  QToolButton* NumberingBtn = nullptr;
  QToolButton* SelectTagsBtn = nullptr;  // hidden; hosts that show it bind it
  QToolButton* HyperlinkBtn = nullptr;   // always hidden: the link command has its key
  QToolButton* InsDateTimeBtn = nullptr;
  QToolButton* AttachFileBtn = nullptr;  // shown for a window with an attachments panel
  QToolButton* AssigneeBtn = nullptr;    // shown when the host gives OnAssignee
  QToolButton* LastMoreSMI = nullptr;    // the overflow menu
  QFrame* Shape1 = nullptr;

  // The host's assignee command; the button shows only with one.
  std::function<void()> OnAssignee;

  // Binds the buttons to the field's commands (none: every button but select-tags is off).
  void SetEditFrame(TTagEditFrame* value);
  TTagEditFrame* EditFrame() const { return FTagEditFrame; }
  // Looks for the field to serve again: the focused one of the window, else the first.
  void UpdateEditFrame();
  // Shows or hides an item; a hidden item never goes to the overflow menu.
  void SetItemVisible(QWidget* item, bool visible);
  // Adds a control of the host (a command button, a box) before the overflow menu.
  void AddHostItem(QWidget* item);
  // Moves items between the toolbar and the overflow menu to fit the width.
  void UpdateToolbarItems();
  // The items in the overflow menu, the one moved last on top.
  QList<QWidget*> MovedItems() const { return FMoved; }

protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;

private:
  struct TItem
  {
    QWidget* Widget;
    bool Wanted;  // shown while there is room
  };
  QToolButton* AddButton(const char* name, int tag);
  void AddSeparator();
  void Bind();
  void UpdateColorIcons();
  void FillMoreMenu();
  TAttachmentsFrame* AttachmentsPanel() const;

  QList<TItem> FItems;
  QList<QWidget*> FMoved;
  QList<QAction*> FPlaceholders;  // what the buttons show while no field is served
  QPointer<TTagEditFrame> FTagEditFrame;
  QMenu* FMoreMenu = nullptr;
  bool FArranging = false;
};

// The first tag-text field below the control, depth first in child order; with focusedOnly
// only one whose editor has the focus. Null when there is none.
TTagEditFrame* FindTEF(QWidget* control, bool focusedOnly);
