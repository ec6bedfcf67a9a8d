/*
 * A search box that draws a prompt, a clearing cross and an optional menu button inside a line
 * edit, and suggests recent entries in a list below it. Each change of the text runs through
 * Change, which tells the host, filters the list and lays the areas out again. The list is a
 * window of its own that leaves the focus in the box: the box passes it the arrow keys, and a
 * click in it comes back as Return. While the list is open FDropDown is set and the box filters
 * the events of its window; HideList undoes both.
 */
#include "controls/SearchEdit.h"

#include "foundation/core/StockIcon.h"
#include "foundation/ui/ItemHint.h"
#include "foundation/ui/Scaling.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>
#include <QToolButton>
#include <algorithm>
#include <cmath>

namespace
{
constexpr int DefaultWidth = 186;
constexpr int MinHeight = 26;
constexpr int MaxListRows = 5;

// The images are drawn for 192 dpi; at the screen's density they come out at half that and
// more on a denser screen, sharp on every device pixel.
QPixmap LoadImage(const QString& name, const QWidget* widget)
{
  QSvgRenderer renderer(StockIconFile(name));
  const QSize natural = renderer.defaultSize();
  // Scaling 960 rather than 1 keeps the fraction that whole pixels would lose: a result of 1200
  // gives 0.625, so an image 32 wide comes out 20 wide.
  const double factor = SPix(widget, 960) / 1920.0;
  const int width = qRound(natural.width() * factor);
  const int height = qRound(natural.height() * factor);
  const qreal ratio = widget->devicePixelRatioF();
  QPixmap pixmap(qRound(width * ratio), qRound(height * ratio));
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  renderer.render(&painter);
  painter.end();
  // Set after rendering, so the painter worked in device pixels: a width of 20 at a ratio of 1.5
  // is drawn as 30 pixels and still counts as 20 in the layout.
  pixmap.setDevicePixelRatio(ratio);
  return pixmap;
}

int LogicalWidth(const QPixmap& pixmap)
{
  return qRound(pixmap.width() / pixmap.devicePixelRatio());
}
}

// ---------------------------------------------------------------------------------------

TDropDownListBox::TDropDownListBox(TMySearchEdit* box) : QListWidget(nullptr), FBox(box)
{
  // The list must not take the focus or activate itself, or typing would stop and focusOutEvent
  // would run in the box.
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  setFrameShape(QFrame::Box);
  setLineWidth(1);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setUniformItemSizes(true);
  // Without tracking, moves arrive only while a button is held; the row under the pointer is to
  // become current on mere hovering.
  setMouseTracking(true);
  viewport()->setMouseTracking(true);
  setFont(box->font());
}

// Over the space below the rows the current row stays as it is.
void TDropDownListBox::UpdateItemIndex(const QPoint& point)
{
  if (QListWidgetItem* item = itemAt(point))
    setCurrentItem(item);
}

void TDropDownListBox::mouseMoveEvent(QMouseEvent* event)
{
  UpdateItemIndex(event->position().toPoint());
}

void TDropDownListBox::mousePressEvent(QMouseEvent* event)
{
  UpdateItemIndex(event->position().toPoint());
}

void TDropDownListBox::mouseReleaseEvent(QMouseEvent* event)
{
  if (event->button() != Qt::LeftButton || !FBox)
    return;
  // Chosen as Enter chooses it, so the box does all of it in one place.
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(FBox, &enter);
}

// ---------------------------------------------------------------------------------------

TMySearchEdit::TMySearchEdit(QWidget* parent) : TEdit(parent)
{
  setMouseTracking(true);
  FSearch1 = LoadImage(/*icon*/ "search1", this);
  FCancel1 = LoadImage(/*icon*/ "cross1", this);
  FCancel2 = LoadImage(/*icon*/ "cross2", this);
  FCancelWidth = LogicalWidth(FCancel1);

  FSearchBtn = new QToolButton(this);
  FSearchBtn->setAutoRaise(true);
  FSearchBtn->setFocusPolicy(Qt::NoFocus);
  FSearchBtn->setCursor(Qt::ArrowCursor);
  FSearchBtn->setIcon(QIcon(FSearch1));
  FSearchBtn->setIconSize(FSearch1.size() / FSearch1.devicePixelRatio());
  FSearchBtn->setStyleSheet("QToolButton { border: none; padding: 0; }");
  connect(FSearchBtn, &QToolButton::clicked, this, [this] { SearchBtnClick(); });
  connect(this, &QLineEdit::textChanged, this, [this] { Change(); });

  resize(SPix(this, DefaultWidth), sizeHint().height());
  // A hidden widget gets its resize event only when it is shown, so the areas are worked out here
  // as well.
  UpdateRects();
}

TMySearchEdit::~TMySearchEdit()
{
  // The list has no parent to delete it, and the window must not keep a filter that points to this
  // box.
  HideList(false);
}

QSize TMySearchEdit::sizeHint() const
{
  const QSize hint = TEdit::sizeHint();
  // The height follows the font once that needs more than the minimum: with a font 20 high and no
  // scaling, 29 wins over 26.
  const int height = std::max(SPix(this, MinHeight), fontMetrics().height() + SPix(this, 9));
  return QSize(hint.width(), std::max(hint.height(), height));
}

QMenu* TMySearchEdit::Popup() const
{
  return FPopup;
}

void TMySearchEdit::SetPopup(QMenu* popup)
{
  FPopup = popup;
  UpdateRects();
  update();
}

void TMySearchEdit::SetGrayText(const QString& text)
{
  if (text == FGrayText)
    return;
  FGrayText = text;
  update();
}

void TMySearchEdit::SetButtonHintText(const QString& text)
{
  FSearchBtn->setToolTip(text);
}

// An open list keeps its rows until the next change of the text filters the new items.
void TMySearchEdit::SetListItems(const QStringList& items)
{
  FListItems = items;
}

void TMySearchEdit::SetAdditionalWidth(int width)
{
  if (width == FAdditionalWidth)
    return;
  FAdditionalWidth = width;
  UpdateRects();
  update();
}

void TMySearchEdit::SetButtonToTheRight(bool right)
{
  if (right == FButtonToTheRight)
    return;
  FButtonToTheRight = right;
  UpdateRects();
  update();
}

void TMySearchEdit::SetHasTextBorderColor(const QColor& color)
{
  if (color == FHasTextBorderColor)
    return;
  FHasTextBorderColor = color;
  update();
}

// A width of 0 goes back to that of the cross image. Another width makes room for what
// OnCancelDraw paints.
void TMySearchEdit::SetCancelWidth(int width)
{
  if (width == 0)
    width = LogicalWidth(FCancel1);
  if (width == FCancelWidth)
    return;
  FCancelWidth = width;
  UpdateRects();
  update();
}

void TMySearchEdit::SetPixelCorrect(bool correct)
{
  if (correct == FPixelCorrect)
    return;
  FPixelCorrect = correct;
  UpdateRects();
  update();
}

int TMySearchEdit::SearchImageWidth() const
{
  return LogicalWidth(FSearch1);
}

void TMySearchEdit::SearchBtnClick()
{
  if (!FPopup)
    return;
  const QPoint at = FButtonToTheRight ? QPoint(width(), height()) : QPoint(1, height());
  FPopup->popup(mapToGlobal(at));
}

// Works out the areas of the button, the cross and the additional drawing, and from them the text
// margins. It depends on the size, the menu, the options and whether there is text, so a change to
// any of these has to call it. The rectangles are built from two corners that both belong to them,
// hence the - 1 at the right and bottom.
void TMySearchEdit::UpdateRects()
{
  const int cw = width();
  const int ch = height();
  const int sw = SearchImageWidth();
  const int gap8 = SPix(this, 8);

  QRect search;
  if (FPopup)
  {
    if (FButtonToTheRight)
      // Holding text, only the arrow (the image's right quarter) shows beside the cross.
      search = text().isEmpty() ? QRect(QPoint(cw - sw - gap8, 0), QPoint(cw - 1, ch - 1))
                                : QRect(QPoint(cw - sw / 4 - gap8, 0), QPoint(cw - 1, ch - 1));
    else
      search = QRect(QPoint(SPix(this, 2) + FAdditionalWidth, 0), QPoint(sw + gap8 + FAdditionalWidth - 1, ch - 1));
  }

  if (FButtonToTheRight)
    FCBtnRect = QRect(QPoint(cw - FCancelWidth - SPix(this, 16), 0), QPoint(cw - gap8 - 1, ch - 1));
  else
    FCBtnRect = QRect(QPoint(cw - FCancelWidth - SPix(this, 10), 0), QPoint(cw - 1, ch - 1));

  int textLeft;
  int textRight = FCBtnRect.left() - SPix(this, 3);
  if (FButtonToTheRight)
    textLeft = gap8 + FAdditionalWidth;
  else if (search.width() + FAdditionalWidth < 1)
  {
    textLeft = SPix(this, 4);
    textRight = FCBtnRect.left() - SPix(this, 4);
  }
  else
    textLeft = search.width() + gap8 + FAdditionalWidth;

  FAdditionalRect = QRect(0, 0, FAdditionalWidth, ch);
  // The line edit keeps its own frame and inner margin inside these; the text begins where
  // the areas before it end and stops before the cross.
  SetTextLeft(std::max(0, textLeft - SPix(this, 4)));
  // Reads TextLeft, so the left margin must be set first. Unscaled, a box 186 wide with a cross of
  // 10 and nothing on the left has its cross area at 166 and textRight at 162; the margins become
  // 0 and 186 - 162 - 0 - 4 = 20.
  SetTextRight(std::max(0, cw - textRight - 2 * TextLeft() - SPix(this, 4)));
  FSearchBtn->setVisible(FPopup != nullptr);
  FSearchBtn->setGeometry(search);
}

// The cross counts only while there is text, since it is not drawn in an empty box.
bool TMySearchEdit::OverButton(const QPoint& point) const
{
  return FAdditionalRect.contains(point) || (!text().isEmpty() && FCBtnRect.contains(point));
}

void TMySearchEdit::Change()
{
  const QString current = text();
  if (current.contains("\r\n"))
  {
    // Pasted lines join with a blank; the host hears of the joined text only.
    QString joined = current;
    joined.replace("\r\n", " ");
    // setText emits textChanged, so Change runs again inside this call and does all the work for
    // the joined text; the return keeps it from being done twice.
    setText(joined);
    return;
  }
  // Before the list is filtered, so items the host sets in its handler already count for this
  // keystroke.
  if (OnChange)
    OnChange(this);
  // FSelected marks a text that HideList has just taken from the list. It is good for one change
  // and is used up here.
  if (FSelected)
    FSelected = false;
  else
    ShowList();
  // Needed after each change because the button on the right narrows to its arrow when the box
  // holds text.
  UpdateRects();
  update();
}

// Keeps the entries that begin with the text, whatever their case and in their given order: "in"
// finds "Invoice" and "Inbox" but not "Main". The refilled list has no current row, so Enter
// chooses nothing until a key or the pointer has picked one.
void TMySearchEdit::PrepareListStrings(const QString& text)
{
  FDropDown->clear();
  const QString upper = text.toUpper();
  for (const QString& entry : FListItems)
    if (entry.toUpper().startsWith(upper))
      FDropDown->addItem(entry);
}

void TMySearchEdit::ShowList()
{
  FSelected = false;
  if (text().isEmpty())
  {
    HideList(false);
    return;
  }
  // The list is made only once some recent entry begins with the text: made at the first letter
  // of every find, it cost that keystroke more than the find itself.
  const QString upper = text().toUpper();
  if (!FDropDown && std::none_of(FListItems.begin(), FListItems.end(),
                                 [&upper](const QString& entry) { return entry.toUpper().startsWith(upper); }))
  {
    HideList(false);
    return;
  }
  if (!FDropDown)
    FDropDown = new TDropDownListBox(this);
  PrepareListStrings(text());
  const int count = FDropDown->count();
  if (count == 0)
  {
    HideList(false);
    return;
  }
  const int rowHeight = std::max(1, FDropDown->sizeHintForRow(0));
  // Eight matches with rows 18 high and a frame of 1 give 5 * 18 + 2 = 92, and the rest scrolls;
  // three matches give 56.
  const int listHeight = std::min(count, MaxListRows) * rowHeight + 2 * FDropDown->frameWidth();
  // A set FParentForm means the list is already open below the box, so only its height has to
  // follow the number of matches.
  if (FParentForm)
    FDropDown->resize(width(), listHeight);
  else
  {
    // The list is a top-level window and needs global coordinates. It starts on the box's last
    // pixel row, so the two borders overlap.
    FDropDown->setGeometry(QRect(mapToGlobal(QPoint(0, height() - 1)), QSize(width(), listHeight)));
    FDropDown->show();
  }
  SetWndProc();
}

// Closes the list; with apply the current entry first becomes the text and is selected, so that
// typing replaces it. Calling it without an open list does no harm.
void TMySearchEdit::HideList(bool apply)
{
  if (FDropDown)
  {
    if (apply)
    {
      QListWidgetItem* item = FDropDown->currentItem();
      if (item && item->text() != text())
      {
        // The change this causes must not open the list again; an unchanged text causes none.
        FSelected = true;
        setText(item->text());
      }
      if (item)
        selectAll();
    }
    // Deleted later: a click in the list is still being delivered to it.
    FDropDown->hide();
    FDropDown->deleteLater();
    // Cleared at once, although the object lives a little longer, because the other methods take a
    // set pointer as an open list.
    FDropDown = nullptr;
  }
  RetWndProc();
}

void TMySearchEdit::SetWndProc()
{
  QWidget* form = window();
  // A box that is itself the window has nothing to watch, and a filter already in place is not
  // installed twice.
  if (!form || form == this || FParentForm)
    return;
  FParentForm = form;
  form->installEventFilter(this);
}

void TMySearchEdit::RetWndProc()
{
  if (FParentForm)
    FParentForm->removeEventFilter(this);
  FParentForm = nullptr;
}

// The list does not move with the window, so whatever moves, resizes, clicks or switches the
// window closes it. The event is not consumed here and goes on to the window as usual.
bool TMySearchEdit::eventFilter(QObject* watched, QEvent* event)
{
  if (watched == FParentForm)
  {
    switch (event->type())
    {
    case QEvent::WindowDeactivate:
      // A click in the list may activate it where the platform ignores its wish not to be.
      if (FDropDown && QApplication::activeWindow() == FDropDown)
        break;
      HideList(false);
      break;
    case QEvent::WindowActivate:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::MouseButtonPress: HideList(false); break;
    default: break;
    }
  }
  return TEdit::eventFilter(watched, event);
}

bool TMySearchEdit::event(QEvent* event)
{
  // Tab and the other keys the box uses must reach keyPressEvent; shortcuts of the window
  // must not take Escape from the box.
  if (event->type() == QEvent::ShortcutOverride)
  {
    auto* key = static_cast<QKeyEvent*>(event);
    // With an empty box and no list, Escape is left to the window's shortcuts.
    if (key->key() == Qt::Key_Escape && (FDropDown || !text().isEmpty()))
    {
      event->accept();
      return true;
    }
  }
  return TEdit::event(event);
}

// Keys are offered in a fixed order: the open list, the box's own keys, the host's OnKeyDown and
// last the line edit. Enter with no current row in the list passes on to the host like any other
// key.
void TMySearchEdit::keyPressEvent(QKeyEvent* event)
{
  const int key = event->key();
  const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
  if (FDropDown)
  {
    if (enter && FDropDown->currentItem())
    {
      HideList(true);
      event->accept();
      return;
    }
    if (key == Qt::Key_Escape)
    {
      // The list closes and the box empties, as Escape does without a list.
      HideList(false);
      clear();
      event->accept();
      return;
    }
    if (key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Up || key == Qt::Key_Down)
    {
      // The caret stays in the box while the list's selection moves.
      QKeyEvent copy(QEvent::KeyPress, key, event->modifiers());
      QApplication::sendEvent(FDropDown, &copy);
      event->accept();
      return;
    }
  }
  else if (key == Qt::Key_Escape)
  {
    clear();
    event->accept();
    return;
  }
  else if (key == Qt::Key_A && event->modifiers() == Qt::ControlModifier)
  {
    selectAll();
    event->accept();
    return;
  }
  // True from the host means that it has dealt with the key, and the line edit does not see it.
  if (OnKeyDown && OnKeyDown(this, event))
    return;
  TEdit::keyPressEvent(event);
}

void TMySearchEdit::mousePressEvent(QMouseEvent* event)
{
  // In an empty box the same spot is ordinary text area, so the click goes to the line edit.
  if (event->button() == Qt::LeftButton && !text().isEmpty() && FCBtnRect.contains(event->position().toPoint()))
  {
    clear();
    event->accept();
    return;
  }
  TEdit::mousePressEvent(event);
}

void TMySearchEdit::mouseMoveEvent(QMouseEvent* event)
{
  const QPoint point = event->position().toPoint();
  const bool inAdditional = FAdditionalRect.contains(point);
  // Repaints only when a hover state flips, not on each move.
  if (inAdditional != FAdditionalActive)
  {
    FAdditionalActive = inAdditional;
    update();
  }
  else
  {
    const bool overCancel = !text().isEmpty() && FCBtnRect.contains(point);
    if (overCancel != FCancelActive)
    {
      FCancelActive = overCancel;
      update();
    }
  }
  if (!inAdditional)
    CancelHint();
  setCursor(OverButton(point) ? Qt::ArrowCursor : Qt::IBeamCursor);
  TEdit::mouseMoveEvent(event);
}

void TMySearchEdit::mouseReleaseEvent(QMouseEvent* event)
{
  TEdit::mouseReleaseEvent(event);
  // The click that brings the focus selects the whole text, unless the user dragged a selection
  // with it. This waits for the release because the press places the caret and would drop the
  // selection. Later clicks find the flag cleared and just move the caret.
  if (FJustEntered && !hasSelectedText())
    selectAll();
  FJustEntered = false;
}

void TMySearchEdit::focusInEvent(QFocusEvent* event)
{
  FJustEntered = true;
  TEdit::focusInEvent(event);
  if (OnEnter)
    OnEnter(this);
}

void TMySearchEdit::focusOutEvent(QFocusEvent* event)
{
  // If the list itself has become the active window, it stays open, or the click that activated it
  // could no longer choose a row.
  if (!FDropDown || QApplication::activeWindow() != FDropDown)
    HideList(false);
  TEdit::focusOutEvent(event);
  update();
  if (OnExit)
    OnExit(this);
}

void TMySearchEdit::leaveEvent(QEvent* event)
{
  // Once the pointer has left, no move event comes to reset the hover states, so the cross would
  // stay highlighted.
  const bool wasSet = FCancelActive || FAdditionalActive;
  FCancelActive = false;
  FAdditionalActive = false;
  if (wasSet)
    update();
  TEdit::leaveEvent(event);
}

void TMySearchEdit::resizeEvent(QResizeEvent* event)
{
  TEdit::resizeEvent(event);
  UpdateRects();
}

void TMySearchEdit::paintEvent(QPaintEvent* event)
{
  // The line edit paints first; the cross, prompt and border go on top of it.
  TEdit::paintEvent(event);
  QPainter painter(this);
  const int h = height();
  if (!text().isEmpty())
  {
    if (OnCancelDraw)
      OnCancelDraw(this, painter, QRect(FCBtnRect.left() + SPix(this, 2), 0, FCancelWidth, h));
    else
    {
      const QPixmap& cross = FCancelActive ? FCancel2 : FCancel1;
      const int crossHeight = qRound(cross.height() / cross.devicePixelRatio());
      // Centred by the logical height: a cross 10 high in a box of 26 starts at 8.
      painter.drawPixmap(FCBtnRect.left() + SPix(this, 2), (h - crossHeight) / 2, cross);
    }
  }
  else if (!FGrayText.isEmpty())
  {
    // The prompt shows whenever the box is empty, focused or not, where the text would be.
    QRect r;
    // These three cases follow those for the text in UpdateRects and must change along with them,
    // or the prompt would not stand where typed text appears. A hidden button counts as width 0.
    if (FButtonToTheRight)
      r = QRect(QPoint(SPix(this, 8) + FAdditionalWidth, 0), QPoint(FCBtnRect.left() - SPix(this, 3) - 1, h - 1));
    else if (FSearchBtn->width() * int(FSearchBtn->isVisible()) + FAdditionalWidth < 1)
      r = QRect(QPoint(SPix(this, 4), 0), QPoint(FCBtnRect.left() - SPix(this, 4) - 1, h - 1));
    else
      r = QRect(QPoint(FSearchBtn->width() + SPix(this, 8) + FAdditionalWidth, 0),
                QPoint(FCBtnRect.left() - SPix(this, 3) - 1, h - 1));
    r.setLeft(r.left() + SPix(this, 2));
    if (FPixelCorrect)
      r.translate(0, -1);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
    painter.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, FGrayText);
  }
  if (FHasTextBorderColor.isValid() && !text().isEmpty())
  {
    painter.setPen(FHasTextBorderColor);
    painter.setBrush(Qt::NoBrush);
    // drawRect with a thin pen reaches one pixel past the rectangle's width and height, so without
    // the - 1 the right and bottom lines would be cut off.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
  if (OnAdditionalDraw)
    OnAdditionalDraw(this, painter, FAdditionalRect);
}
