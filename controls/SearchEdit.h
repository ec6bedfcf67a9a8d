#pragma once

#include "foundation/ui/Edit.h"

#include <QColor>
#include <QListWidget>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <functional>

class QMenu;
class QToolButton;
class TMySearchEdit;

// The list of recent entries under a find box. It never takes the focus: the box keeps the
// keys and moves the selection; the pointer selects the row under it and a click chooses it.
class TDropDownListBox : public QListWidget
{
  Q_OBJECT

public:
  explicit TDropDownListBox(TMySearchEdit* box);

  // Selects the row under the point (viewport coordinates), when there is one.
  void UpdateItemIndex(const QPoint& point);

protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  QPointer<TMySearchEdit> FBox;
};

using TMSEOnAdditionalDraw = std::function<void(TMySearchEdit* sender, QPainter& painter, const QRect& rect)>;

// The find box of the views and dialogs: a search button that opens the host's menu, a cross
// that empties the box, a grey prompt while it is empty and a list of the host's recent
// entries that begin with the typed text. The box keeps no history of its own: the host hands
// it the entries (ListItems) whenever its history changes.
class TMySearchEdit : public TEdit
{
  Q_OBJECT

public:
  explicit TMySearchEdit(QWidget* parent = nullptr);
  ~TMySearchEdit() override;

  // The menu the search button opens (not owned); without one the button takes no room.
  QMenu* Popup() const;
  void SetPopup(QMenu* popup);
  QString GrayText() const { return FGrayText; }
  void SetGrayText(const QString& text);
  void SetButtonHintText(const QString& text);
  const QStringList& ListItems() const { return FListItems; }
  void SetListItems(const QStringList& items);
  // A strip at the left edge that the host paints (OnAdditionalDraw).
  int AdditionalWidth() const { return FAdditionalWidth; }
  void SetAdditionalWidth(int width);
  QRect AdditionalRect() const { return FAdditionalRect; }
  bool ButtonToTheRight() const { return FButtonToTheRight; }
  void SetButtonToTheRight(bool right);
  // Drawn around the box while it holds text; an invalid colour draws no border.
  QColor HasTextBorderColor() const { return FHasTextBorderColor; }
  void SetHasTextBorderColor(const QColor& color);
  int CancelWidth() const { return FCancelWidth; }
  // 0 takes the width of the cross image.
  void SetCancelWidth(int width);
  bool PixelCorrect() const { return FPixelCorrect; }
  void SetPixelCorrect(bool correct);

  // The cross's area (client coordinates) and the search button.
  QRect CancelButtonRect() const { return FCBtnRect; }
  QToolButton* SearchButton() const { return FSearchBtn; }
  // The open list of recent entries, null while none is shown.
  TDropDownListBox* DropDown() const { return FDropDown; }

  // Opens or refreshes the list for the box's text; closes it when nothing matches.
  void ShowList();
  // Closes the list; with apply the selected entry becomes the box's text, all selected.
  void HideList(bool apply);

  QSize sizeHint() const override;

  TMSEOnAdditionalDraw OnAdditionalDraw;
  // Paints the cross instead of the images.
  TMSEOnAdditionalDraw OnCancelDraw;
  // The text changed; a pasted line break has already become a blank.
  std::function<void(TMySearchEdit* sender)> OnChange;
  std::function<void(TMySearchEdit* sender)> OnEnter;
  std::function<void(TMySearchEdit* sender)> OnExit;
  // A key the box does not use itself (Enter while no list entry is selected, for one); true
  // when the host used it, and then the box does not.
  std::function<bool(TMySearchEdit* sender, QKeyEvent* event)> OnKeyDown;

protected:
  // Fills the list with the entries that begin with the text, ignoring case, in their order.
  virtual void PrepareListStrings(const QString& text);

  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void Change();
  void SearchBtnClick();
  void UpdateRects();
  bool OverButton(const QPoint& point) const;
  int SearchImageWidth() const;
  // The parent window is watched exactly while the list is open: activating, moving or
  // clicking it closes the list.
  void SetWndProc();
  void RetWndProc();

  bool FSelected = false;
  QStringList FListItems;
  QPixmap FSearch1;
  QPixmap FCancel1;
  QPixmap FCancel2;
  bool FCancelActive = false;
  bool FAdditionalActive = false;
  QPointer<QMenu> FPopup;
  QRect FCBtnRect;
  QToolButton* FSearchBtn = nullptr;
  QString FGrayText;
  QPointer<QWidget> FParentForm;
  bool FJustEntered = false;
  int FAdditionalWidth = 0;
  QRect FAdditionalRect;
  bool FButtonToTheRight = false;
  QColor FHasTextBorderColor;
  int FCancelWidth = 0;
  bool FPixelCorrect = false;
  TDropDownListBox* FDropDown = nullptr;
};
