/*
 * Keeps an edit to one paragraph of delimited entries and runs a pop-up of completions for the
 * entry at the caret. A text change goes through Change, which joins lines and refits the height,
 * then through ShowAC, which asks OnGetStrings for items and fills the list. Keys that reach the
 * open list are sent by eventFilter to keyPressEvent, which sends the navigation keys back under
 * FForwarding. HideAC closes the list, applies the choice when asked and removes the filters that
 * HookForm installed. FChanging marks the control's own edits, so the textChanged handler and
 * resizeEvent skip them.
 */
#include "controls/ACEdit.h"

#include "foundation/ui/Scaling.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextLayout>

namespace
{
constexpr int MaxVisibleRows = 5;

// The list follows the mouse and accepts the row a left button is released on, as a drop-down
// list does. It never keeps the focus: the edit keeps typing while the list is open.
class TDropDownListBox : public QListWidget
{
public:
  explicit TDropDownListBox(TACEdit* edit) : QListWidget(edit), FEdit(edit)
  {
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setFocusProxy(edit);
    // Without tracking, move events would come only while a button is held, and the current row
    // would not follow the pointer.
    setMouseTracking(true);
    setUniformItemSizes(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::SingleSelection);
  }

protected:
  void mouseMoveEvent(QMouseEvent* event) override
  {
    if (QListWidgetItem* under = itemAt(event->position().toPoint()))
      setCurrentItem(under);
  }
  void mouseReleaseEvent(QMouseEvent* event) override
  {
    if (event->button() == Qt::LeftButton && itemAt(event->position().toPoint()))
    {
      setCurrentItem(itemAt(event->position().toPoint()));
      // HideAC reads the current row, so the row is set first. It also schedules this list for
      // deletion, hence the return without the base handler.
      FEdit->HideAC(true);
      return;
    }
    QListWidget::mouseReleaseEvent(event);
  }

private:
  TACEdit* FEdit;
};

bool IsLineBreak(QChar c)
{
  return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator;
}
}  // namespace

TACEdit::TACEdit(QWidget* parent) : QPlainTextEdit(parent)
{
  setTabChangesFocus(true);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  connect(this, &QPlainTextEdit::textChanged, this, [this] {
    if (FChanging)
      return;
    Change();
    ShowAC();
  });
  AdjustMemoHeight();
}

TACEdit::~TACEdit()
{
  HideAC(false);
}

void TACEdit::SetAutoVSize(bool on)
{
  FAutoVSize = on;
  if (on)
    AdjustMemoHeight();
}

void TACEdit::SetMaxLines(int lines)
{
  // The lower limit of 1 also keeps the range given to std::clamp in AdjustMemoHeight valid.
  FMaxLines = std::max(1, lines);
  AdjustMemoHeight();
}

int TACEdit::LineCount() const
{
  int lines = 0;
  // A block that is not laid out yet reports no lines and counts as one.
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
    lines += block.layout() && block.layout()->lineCount() > 0 ? block.layout()->lineCount() : 1;
  return std::max(1, lines);
}

// The document margin counts twice, above and below the text. With 16-pixel lines, a frame of 1 at
// top and bottom and a document margin of 4, two lines give 32 + 2 + 8 = 42.
int TACEdit::CalcTextHeight(int lines) const
{
  const QMargins frame = contentsMargins();
  const int margin = qRound(document()->documentMargin() * 2);
  return lines * fontMetrics().lineSpacing() + frame.top() + frame.bottom() + margin;
}

void TACEdit::AdjustMemoHeight()
{
  if (!FAutoVSize)
    return;
  const int lines = std::clamp(LineCount(), 1, FMaxLines);
  const int height = CalcTextHeight(lines);
  // The minimum and maximum are compared too, because the height may match without being fixed.
  // When nothing differs, Resized is not emitted.
  if (height != this->height() || minimumHeight() != height || maximumHeight() != height)
  {
    setFixedHeight(height);
    emit Resized();
  }
}

void TACEdit::UpdateScrollBar()
{
  const bool needed = CalcTextHeight(LineCount()) > height();
  const Qt::ScrollBarPolicy policy = needed ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
  if (verticalScrollBarPolicy() == policy)
    return;
  // Showing or hiding the bar changes the width for wrapping, so the caret is set again at the
  // same character and scrolled into view.
  const int caret = textCursor().position();
  setVerticalScrollBarPolicy(policy);
  QTextCursor cursor = textCursor();
  cursor.setPosition(caret);
  setTextCursor(cursor);
  ensureCursorVisible();
}

void TACEdit::Change()
{
  FChanging = true;
  const QString text = toPlainText();
  if (std::any_of(text.begin(), text.end(), IsLineBreak))
  {
    // Pasted lines become one entry list: the caret stays after the same characters.
    const int caret = textCursor().position();
    // Counts only the breaks before the caret. In "ab\ncd" with the caret at 4, after the c, one
    // break goes and the caret lands at 3, still after the c.
    int removedBefore = 0;
    QString joined;
    for (int i = 0; i < text.size(); ++i)
      if (IsLineBreak(text[i]))
        removedBefore += i < caret ? 1 : 0;
      else
        joined += text[i];
    setPlainText(joined);
    QTextCursor cursor = textCursor();
    cursor.setPosition(std::clamp(caret - removedBefore, 0, int(joined.size())));
    setTextCursor(cursor);
  }
  // The layout of the new text decides the lines counted below.
  document()->documentLayout()->documentSize();
  // The height comes first, since UpdateScrollBar compares the text with the height just set.
  AdjustMemoHeight();
  UpdateScrollBar();
  FChanging = false;
}

void TACEdit::ShowAC()
{
  const QString text = toPlainText();
  const int caret = textCursor().position();
  if (caret > 0 && caret <= text.size() && text[caret - 1] == FDelimiter)
    return;
  // Walks back to the delimiter before the caret, then skips one space. For "ab, cd" with the
  // caret at the end, start goes from 6 to 3 and then 4, the fragment is "cd" and FNewTextStart is
  // 5.
  int start = caret;
  while (start > 0 && text[start - 1] != FDelimiter)
    --start;
  if (start < text.size() && text[start] == u' ')
    ++start;
  FNewTextStart = start + 1;
  const QString fragment = text.mid(start);
  if (fragment.isEmpty())
  {
    HideAC(false);
    return;
  }

  QStringList items;
  if (OnGetStrings)
    OnGetStrings(this, fragment, items);
  // Having no OnGetStrings handler ends here too, as items then stays empty.
  if (items.isEmpty())
  {
    HideAC(false);
    return;
  }
  // A list that is already open is refilled, not created again, as the user types on.
  if (!FDropDown)
  {
    FDropDown = new TDropDownListBox(this);
    FDropDown->setFont(font());
    FDropDown->installEventFilter(this);
  }
  FDropDown->clear();
  FDropDown->addItems(items);

  const QFontMetrics metrics(FDropDown->font());
  // The widest row as the list lays it out, its margins included, so no entry is cut.
  int width = 0;
  for (const QString& item : items)
    width = std::max(width, metrics.horizontalAdvance(item));
  width = std::max(width, FDropDown->sizeHintForColumn(0)) + SPix(4);
  const int rows = std::min<int>(items.size(), MaxVisibleRows);
  const int scrollWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, FDropDown);
  const int frame = FDropDown->frameWidth() * 2;

  const QRect caretRect = cursorRect();
  QPoint at(caretRect.left(), caretRect.top() + metrics.height() + 3);
  // cursorRect is in viewport coordinates, while the limits below are those of the whole edit or
  // of the screen.
  at = viewport()->mapTo(this, at);
  if (FUseScreenBounds)
  {
    at = mapToGlobal(at);
    const QScreen* screen = this->screen();
    // QRect::right is the last pixel inside, hence the 1. On a screen spanning 0 to 1919 with a
    // width of 200 and a scroll bar of 16, a list starting beyond 1920 - 200 - 16 - 8 = 1696 is
    // moved back to 1696.
    const int screenRight = screen ? screen->geometry().right() + 1 : at.x() + width;
    if (at.x() + width + scrollWidth + 8 > screenRight)
      at.setX(screenRight - width - scrollWidth - 8);
  }
  else
  {
    if (at.x() > this->width() - width - scrollWidth - 8)
      at.setX(std::max(0, this->width() - width - scrollWidth - 8));
    // The pop-up is a window of its own, so it is placed in global coordinates.
    at = mapToGlobal(at);
  }
  const int rowHeight = std::max(1, FDropDown->sizeHintForRow(0));
  FDropDown->setVerticalScrollBarPolicy(items.size() > MaxVisibleRows ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  FDropDown->setGeometry(at.x(), at.y(), width + frame + (items.size() > MaxVisibleRows ? scrollWidth : 0),
                         rows * rowHeight + frame);
  // With the first row current, Enter accepts a completion without an arrow key being pressed
  // first.
  FDropDown->setCurrentRow(0);
  if (!FDropDown->isVisible())
    FDropDown->show();
  HookForm();
}

// Copies the choice out of the list, changes the text unless OnSelect is set, closes the list and
// calls OnSelect last. If no row is current or no list is open, OnSelect still gets the call, with
// index -1 and an empty text.
void TACEdit::HideAC(bool applySelection)
{
  if (FHiding)
    return;
  int index = -1;
  QString chosen;
  if (FDropDown && applySelection)
  {
    index = FDropDown->currentRow();
    if (index >= 0)
      chosen = FDropDown->item(index)->text();
    if (!OnSelect && index >= 0)
    {
      // FNewTextStart is 1-based, so one less is the length kept before the entry. "ab, cd" with
      // "cde" chosen keeps 4 characters and becomes "ab, cde, " with a comma as delimiter.
      QString text = toPlainText().left(FNewTextStart - 1) + chosen;
      if (FDelimiter.isNull() || FDelimiter == u' ')
        text += u' ';
      else
        text += FDelimiter + QStringLiteral(" ");
      // Keeps the textChanged handler from opening the list again for the entry just completed;
      // Change is then called directly to refit the control.
      FChanging = true;
      setPlainText(text);
      FChanging = false;
      moveCursor(QTextCursor::End);
      Change();
      ensureCursorVisible();
    }
  }
  if (FDropDown)
  {
    FHiding = true;
    QListWidget* list = FDropDown;
    // Cleared before hiding, so code that runs during the hide finds no open list. The filter goes
    // first as well, or this hide would look like a click outside.
    FDropDown = nullptr;
    list->removeEventFilter(this);
    list->hide();
    // Deletion waits for the event loop because the call may come from the list's own mouse
    // handler.
    list->deleteLater();
    FHiding = false;
  }
  UnhookForm();
  if (applySelection && OnSelect)
    OnSelect(this, index, chosen);
}

void TACEdit::HookForm()
{
  // ShowAC calls this on each refresh; a window already hooked is left as it is.
  if (FParentForm)
    return;
  FParentForm = window();
  if (FParentForm)
    FParentForm->installEventFilter(this);
  // The filter on the application sees presses on the other widgets of the window, which a filter
  // on the window alone would not.
  qApp->installEventFilter(this);
}

void TACEdit::UnhookForm()
{
  // FParentForm is a QPointer and turns null if the window is destroyed first.
  if (FParentForm)
    FParentForm->removeEventFilter(this);
  FParentForm = nullptr;
  qApp->removeEventFilter(this);
}

bool TACEdit::eventFilter(QObject* watched, QEvent* event)
{
  if (FDropDown && watched == FDropDown)
  {
    switch (event->type())
    {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
      // The pop-up receives the keyboard while it is open; the edit decides what each key does.
      if (FForwarding)
        return false;
      QApplication::sendEvent(this, event);
      return true;
    // The call is queued so that the list finishes its own hide before HideAC takes it down.
    case QEvent::Hide:
      // Closed by a click outside it.
      if (!FHiding)
        QMetaObject::invokeMethod(
          this, [this] { HideAC(false); }, Qt::QueuedConnection);
      return false;
    default: return false;
    }
  }
  if (FDropDown && watched == FParentForm)
  {
    switch (event->type())
    {
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::ActivationChange:
    case QEvent::Move:
    case QEvent::Resize: HideAC(false); break;
    default: break;
    }
    // The window still handles the event itself.
    return false;
  }
  if (FDropDown && event->type() == QEvent::MouseButtonPress)
  {
    // A press anywhere on the window but in the list closes it; the press goes on.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget && widget->window() == FParentForm && widget != FDropDown && !FDropDown->isAncestorOf(widget))
      HideAC(false);
  }
  return QPlainTextEdit::eventFilter(watched, event);
}

void TACEdit::keyPressEvent(QKeyEvent* event)
{
  const int key = event->key();
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  if (FDropDown)
  {
    switch (key)
    {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      HideAC(true);
      event->accept();
      return;
    case Qt::Key_Escape:
    case Qt::Key_Home:
    case Qt::Key_Left:
      HideAC(false);
      event->accept();
      return;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Up:
    case Qt::Key_Down:
    {
      // The filter on the list would send this key straight back here; the flag lets it through to
      // the list.
      FForwarding = true;
      QKeyEvent copy(event->type(), key, event->modifiers(), event->text());
      QApplication::sendEvent(FDropDown, &copy);
      FForwarding = false;
      event->accept();
      return;
    }
    default: break;
    }
    if (ctrl && key == Qt::Key_A)
    {
      HideAC(false);
      selectAll();
      event->accept();
      return;
    }
  }
  // The owner's handler comes after the list's keys but before the control's own handling, so it
  // can take Return or Escape while the list is closed.
  if (OnKeyDown && OnKeyDown(this, event))
  {
    event->accept();
    return;
  }
  if (ctrl && key == Qt::Key_A)
  {
    selectAll();
    event->accept();
    return;
  }
  // The control never takes a line break from the keyboard.
  if (key == Qt::Key_Return || key == Qt::Key_Enter)
  {
    event->accept();
    return;
  }
  if (key == Qt::Key_Escape)
  {
    // An ignored key goes on to the parent widget, so a dialog can still react to Escape.
    event->ignore();
    return;
  }
  const QString typed = event->text();
  // ShowAC returns without touching the list when the caret follows the delimiter, so a typed
  // comma has to close it here.
  if (FDropDown && (typed == QStringLiteral(" ") || typed == QStringLiteral(",")))
    HideAC(false);
  QPlainTextEdit::keyPressEvent(event);
}

void TACEdit::wheelEvent(QWheelEvent* event)
{
  if (FDropDown)
  {
    QApplication::sendEvent(FDropDown->viewport(), event);
    return;
  }
  QPlainTextEdit::wheelEvent(event);
}

void TACEdit::focusOutEvent(QFocusEvent* event)
{
  // The open list takes the keyboard but not the focus.
  if (event->reason() != Qt::PopupFocusReason)
    HideAC(false);
  QPlainTextEdit::focusOutEvent(event);
}

void TACEdit::resizeEvent(QResizeEvent* event)
{
  // The base class goes first, so the lines counted below are wrapped to the new width.
  QPlainTextEdit::resizeEvent(event);
  if (FChanging)
    return;
  // AdjustMemoHeight may resize the control again; the flag stops that nested event from starting
  // another round.
  FChanging = true;
  document()->documentLayout()->documentSize();
  AdjustMemoHeight();
  UpdateScrollBar();
  FChanging = false;
}
