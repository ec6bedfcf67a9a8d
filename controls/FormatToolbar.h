#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <utility>

class QAction;
class QMenu;
class QToolButton;

// What an item of the formatting toolbar is to its overflow handling.
enum TToolbarMarker : int
{
  tmNone = 0,
  // The date/time, symbol and line buttons: on the toolbar in wrap mode only.
  tmWrapOnly = 98,
  // The overflow submenus of the font, alignment and paragraph items: shown once they hold items.
  tmOverflow = 99,
  // The overflow submenu of the insert items, and its entries that always live there.
  tmLastOverflow = 100,
};

// A formatting toolbar (a note's page, the compose window): its items in one row, where the items
// that do not fit move in the owner's order into overflow submenus, or wrapped into as many rows
// as they need. An item is known by its tag, the negative number of its language text; the user
// hides items by their tags.
class TFormatToolbar : public QWidget
{
  Q_OBJECT

public:
  explicit TFormatToolbar(QWidget* parent = nullptr);

  struct TItem
  {
    int Tag = 0;
    int Marker = tmNone;
    // A button, an overflow submenu's button, a separator or an embedded control.
    QWidget* Widget = nullptr;
    bool Separator = false;
  };

  // Items in the toolbar's order. A button shows the action; its tag is the action's unless
  // given.
  QToolButton* AddButton(QAction* action, int tag = 0, int marker = tmNone);
  QToolButton* AddSubmenu(int tag, int marker);
  void AddControl(QWidget* control, int tag);
  void AddSeparator();
  // An entry of an overflow submenu standing for the action: hidden until its toolbar twin moves
  // there. Entries of tmLastOverflow always live there.
  QAction* AddCopy(QToolButton* submenu, QAction* action, int tag = 0, int marker = tmNone);

  // One step of the narrowing: the items (tags) that leave the toolbar together for the overflow
  // submenu tagged Into. An overflow submenu among them goes with its entries.
  struct TFoldStep
  {
    int Into = 0;
    QList<int> Tags;
  };
  // The order in which items leave the toolbar as it narrows, the first step first; they come
  // back in the reverse order as it widens.
  void SetFoldSteps(QList<TFoldStep> steps) { FFoldSteps = std::move(steps); }

  const QList<TItem>& Items() const { return FItems; }
  // The first toolbar item with the tag, null for none.
  const TItem* FindItem(int tag) const;
  // Whether the first toolbar item with the tag is enabled (false when there is none).
  bool TagEnabled(int tag) const;

  // Shows the items the user did not hide (their tags as positive decimal texts), wrapped into
  // rows or in one row with what does not fit moved into the overflow submenus.
  void UpdateItems(const QStringList& hidden, bool rows);
  bool Rows() const { return FRows; }
  // The width the visible items need in one row.
  int NeededWidth() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

signals:
  // A right click on the toolbar, at the screen point.
  void RightClicked(const QPoint& globalPos);

protected:
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // Places the visible items, in rows when wrapping; the height follows the rows.
  void Arrange();
  bool Moveable(const TItem& item) const;
  // Hides the toolbar items with the tags (those the user hid keep their state) and shows their
  // entries in the submenu.
  void MoveTo(QToolButton* submenu, const QList<int>& tags);
  // The submenu shows with two entries or more; with one, that entry's toolbar twin stays on the
  // toolbar instead.
  void Settle(QToolButton* submenu);
  bool Fits() const;
  QToolButton* Submenu(int tag) const;

  QList<TItem> FItems;
  QList<TFoldStep> FFoldSteps;
  QStringList FHidden;
  bool FRows = false;
  int FRowHeight = 0;
};
