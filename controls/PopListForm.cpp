/*
 * Shows a completion list beside the caret while the user types in another control. The host
 * passes typed characters or whole words to CheckAndShowList and other keys to CheckKeyDown;
 * UpdateList then gets the entries and ShowEntries filters, sizes and places them. The word typed
 * so far, FCurWord, drives this: once it is empty, the list closes unless it is set to show all
 * its entries. FSymbol decides whether closing hides the list or also frees it. Until then the
 * edit control is meant to keep the focus.
 */
#include "controls/PopListForm.h"

#include "controls/IconList.h"
#include "foundation/text/Colors.h"
#include "model/items/ItemSearch.h"
#include "model/items/ItemUtils.h"
#include "model/items/TagStore.h"

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSizeGrip>
#include <QTextEdit>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace
{
// Holds the number that came with an entry: paint uses it as the image index, and OnItemSelected
// hands it back to the host.
constexpr int ObjectRole = Qt::UserRole + 1;
constexpr int Margin = 3;
constexpr int MaxListWidth = 300;
constexpr int GripSize = 7;

// At most one list watches the mouse for presses outside it.
TPopListForm* ClickWatcher = nullptr;
}

// Draws an entry: a tag's own colour behind it, the image and the text.
class TPopListDelegate : public QStyledItemDelegate
{
public:
  explicit TPopListDelegate(TPopListForm* form) : QStyledItemDelegate(form), FForm(form) {}

  // ShowEntries computes the window's height from the same FEntryHeight, so the rows fill it
  // exactly.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
  {
    return QSize(option.rect.width(), FForm->FEntryHeight);
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
  {
    const bool selected = option.state & QStyle::State_Selected;
    const QString text = index.data(Qt::DisplayRole).toString();
    const QPalette& palette = option.palette;
    QColor back = selected ? palette.color(QPalette::Highlight) : palette.color(QPalette::Base);
    QColor fore = selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Text);
    // The selection's colours win over a tag's own, so the current row stays recognisable.
    if (!selected && FForm->CompletesTags())
    {
      const TColor color = static_cast<TColor>(GetTagColor(text));
      if (color != clNone)
      {
        back = ColorToQColor(color);
        // Black on light colours and white on dark ones keeps the text readable.
        fore = ColorBrightness(color) >= 0.5 ? Qt::black : Qt::white;
      }
    }
    QRect rect = option.rect;
    painter->fillRect(rect, back);
    const qintptr object = index.data(ObjectRole).value<qintptr>();
    // A negative number means an entry without an image; its text then starts at the left edge.
    if (FForm->FImageList && object >= 0)
    {
      FForm->FImageList->Draw(*painter, rect.topLeft() + QPoint(Margin, Margin), int(object), selected);
      rect.setLeft(rect.left() + FForm->FImageList->Width() + 6);
    }
    const QFontMetrics metrics(option.font);
    painter->setPen(fore);
    painter->setFont(option.font);
    // Centres the line by hand: a row of 19 with text 16 high leaves 1 pixel above.
    const int top = rect.top() + (rect.height() - metrics.height()) / 2;
    painter->drawText(QRect(rect.left() + Margin, top, rect.width() - Margin, metrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
  }

private:
  TPopListForm* FForm;
};

// The edit control's window becomes the parent, so the list goes with it at the latest.
TPopListForm::TPopListForm(QWidget* editControl)
  : QWidget(editControl ? editControl->window() : nullptr,
            Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
    FEditControl(editControl)
{
  // Shown beside the caret, the list must leave the keys where they are.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  setAutoFillBackground(false);
  resize(314, 279);

  ListLB = new QListWidget(this);
  ListLB->setFocusPolicy(Qt::NoFocus);
  ListLB->setFrameShape(QFrame::NoFrame);
  ListLB->setUniformItemSizes(true);
  // The view sends entered() just when the mouse is tracked. Hovering then moves the current row,
  // the one a click or Return picks.
  ListLB->setMouseTracking(true);
  ListLB->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ListLB->setSelectionMode(QAbstractItemView::SingleSelection);
  ListLB->setItemDelegate(new TPopListDelegate(this));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(Margin, Margin, Margin, Margin);
  layout->addWidget(ListLB);
  // The list decides its own size; the list box's usual minimum would stretch short lists.
  layout->setSizeConstraint(QLayout::SetNoConstraint);
  ListLB->setMinimumSize(1, 1);

  FGrip = new QSizeGrip(this);
  FGrip->resize(GripSize, GripSize);

  connect(ListLB, &QListWidget::entered, this,
          [this](const QModelIndex& index) { ListLB->setCurrentRow(index.row()); });
  connect(ListLB, &QListWidget::itemClicked, this, [this] { ListLBClick(); });
  // A press on the list gives the focus back to the edit control before the click is handled.
  connect(ListLB, &QListWidget::itemPressed, this, [this] {
    if (FEditControl)
      FEditControl->setFocus(Qt::OtherFocusReason);
  });
  // Clicks in other programs cannot be seen here; they take the activation from this program,
  // which ends the word just the same.
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state != Qt::ApplicationActive && isVisible())
    {
      FCurWord.clear();
      UpdateList();
    }
  });
}

// Deleting a visible list does not reach this class's hideEvent from the base destructor, so the
// watch is ended here as well.
TPopListForm::~TPopListForm()
{
  if (ClickWatcher == this)
  {
    qApp->removeEventFilter(this);
    ClickWatcher = nullptr;
  }
}

bool TPopListForm::CompletesTags() const
{
  return FSymbol == QChar(psTag) || FSymbol == QChar(psHostList1) || FSymbol == QChar(psHostList2);
}

// Grows or shortens the word by one key; control characters add nothing. The place is taken at the
// first character, so the list stays at the word's start. With "ab" typed and a symbol set, two
// backspaces empty the word and hide the list, and a third resets the symbol, which lets CloseList
// free it.
void TPopListForm::CheckAndShowList(QChar key, QPoint topLeft, int textHeight)
{
  if (key >= QChar(u' '))
  {
    FCurWord += key;
    if (FCurWord.size() == 1)
      FTopLeft = topLeft;
  }
  FTextHeight = textHeight;
  if (key == QChar(u'\b'))
  {
    if (FCurWord.isEmpty())
      FSymbol = QChar(psNone);
    else
      FCurWord.chop(1);
  }
  UpdateList();
}

// For hosts that work out the word themselves. An open list keeps its place while the word
// changes.
void TPopListForm::CheckAndShowList(const QString& word, QPoint topLeft, int textHeight)
{
  FCurWord = word;
  if (!isVisible())
    FTopLeft = topLeft;
  FTextHeight = textHeight;
  UpdateList();
}

// Returns true when the key is used up and the edit control should not see it. With the list open
// these are Up, Down, Return, Enter and Escape; Tab, Left, Right, Delete and comma end the word
// but still reach the control. With the list closed no key is used up.
bool TPopListForm::CheckKeyDown(int key)
{
  // Everything below may close and free the list; the host's handlers run before that.
  if (isVisible())
  {
    switch (key)
    {
    case Qt::Key_Down:
      if (ListLB->currentRow() < ListLB->count() - 1)
        ListLB->setCurrentRow(ListLB->currentRow() + 1);
      return true;
    case Qt::Key_Up:
      if (ListLB->currentRow() > 0)
        ListLB->setCurrentRow(ListLB->currentRow() - 1);
      return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Alt:
    case Qt::Key_Escape:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Delete:
    case Qt::Key_Comma:
    {
      const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
      const int row = ListLB->currentRow();
      // The choice is reported before the word is cleared, since the handler needs what was typed.
      if (enter && row >= 0)
        emit OnItemSelected(this, row, FCurWord, ListLB->item(row)->data(ObjectRole).value<qintptr>());
      FCurWord.clear();
      // The two host-list symbols outlast a word, so the list is merely hidden and can serve the
      // next one. Other symbols are reset, and CloseList frees the list.
      if (FSymbol != QChar(psHostList1) && FSymbol != QChar(psHostList2))
        FSymbol = QChar(psNone);
      UpdateList();
      return enter || key == Qt::Key_Escape;
    }
    default: return false;
    }
  }
  switch (key)
  {
  case Qt::Key_Tab:
  case Qt::Key_Backtab:
  case Qt::Key_Return:
  case Qt::Key_Enter:
  case Qt::Key_Space:
  case Qt::Key_Left:
  case Qt::Key_Up:
  case Qt::Key_Right:
  case Qt::Key_Down:
  case Qt::Key_Delete:
  case Qt::Key_Comma:
    // No entry was picked, so the typed word is reported with row -1.
    if (FUnknownWords && !FCurWord.isEmpty())
      emit OnItemSelected(this, -1, FCurWord, 0);
    // Under psHostList2 a space does not end the word, so typing goes on with the same one.
    if (!(key == Qt::Key_Space && FSymbol == QChar(psHostList2)))
      FCurWord.clear();
    if (FSymbol != QChar(psHostList1) && FSymbol != QChar(psHostList2))
      FSymbol = QChar(psNone);
    UpdateList();
    break;
  default: break;
  }
  return false;
}

// With a callback the entries are fetched anew for the word. Without one FList stays as it was,
// and ShowEntries narrows it down.
void TPopListForm::UpdateList()
{
  // A list that shows all its entries opens without a word typed.
  if (FCurWord.isEmpty() && !FShowAll)
  {
    CloseList();
    return;
  }
  if (FOnUpdateList)
    FOnUpdateList(this, FCurWord, FList);
  ShowEntries();
}

// Takes entries found apart from UpdateList. If the word has ended in the meantime they are stored
// but not shown.
void TPopListForm::SetFoundList(const TPopListEntries& list)
{
  FList = list;
  if (FCurWord.isEmpty() && !FShowAll)
    return;
  ShowEntries();
}

void TPopListForm::ShowEntries()
{
  ListLB->setUpdatesEnabled(false);
  ListLB->clear();
  const QString word = FCurWord.toLower();
  // Entries from a callback count as matched already. Others have to begin with the word in any
  // case of letters: "wo" keeps "Work".
  for (const TPopListEntry& entry : FList)
    if (FOnUpdateList || FShowAll || entry.Text.toLower().startsWith(word))
    {
      auto* item = new QListWidgetItem(entry.Text, ListLB);
      item->setData(ObjectRole, QVariant::fromValue(entry.Object));
    }
  ListLB->setUpdatesEnabled(true);

  const int count = ListLB->count();
  const QFontMetrics metrics(ListLB->font());
  int width = 0;
  for (int i = 0; i < count; ++i)
    width = std::max(width, metrics.horizontalAdvance(ListLB->item(i)->text()));
  // The scroll bar takes room from the text just when there are more entries than fit.
  if (count > MaxVisibleEntries)
    width += style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ListLB);
  if (FImageList)
    width += FImageList->Width() + 6;
  width = std::min(width, MaxListWidth);

  // A hidden list is left alone here, so finding nothing does not free a list that was not open.
  if (count == 0)
  {
    if (isVisible())
      CloseList();
  }
  else
  {
    // Has to be set before the layout below, which asks the delegate for the row height.
    FEntryHeight = FImageList ? FImageList->Height() + 6 : metrics.height() + 3;
    ListLB->doItemsLayout();
    // The first entry is made current, so Return picks it at once.
    ListLB->setCurrentRow(0);
    // The 7 covers the margins of 3 above and below and one pixel more: three rows of 19 give 64.
    const int height = 7 + FEntryHeight * std::min(count, MaxVisibleEntries);
    resize(width + 12, height);
    // Above the caret's line when there is no room below it; placed again as the entries
    // change, so that a list grown above the line never covers it.
    int top = FTopLeft.y();
    // There is no screen at a point outside all of them, so the primary one is used.
    const QScreen* screen = QGuiApplication::screenAt(FTopLeft);
    if (!screen)
      screen = QGuiApplication::primaryScreen();
    // QRect::bottom() is the last row inside, hence the 1. With the edge at 1080, a list 100 high
    // at 1000 does not fit; for a text height of 20 it moves up to 880.
    if (screen && top + height > screen->virtualGeometry().bottom() + 1)
      top = FTopLeft.y() - FTextHeight - height;
    move(FTopLeft.x(), top);
    if (!isVisible())
    {
      show();
      raise();
    }
  }
  // The resize above set this flag too; clearing it leaves just the resizes made outside this
  // method to count in changeEvent.
  FAfterResize = false;
}

void TPopListForm::ListLBClick()
{
  if (ListLB->currentRow() >= 0)
    CheckKeyDown(Qt::Key_Return);
}

// Installed on the application, so it sees presses meant for other widgets. One outside the list
// ends the word, and the event is passed on, so the click still does its work there.
bool TPopListForm::eventFilter(QObject* watched, QEvent* event)
{
  if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType() && isVisible())
  {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() & (Qt::LeftButton | Qt::RightButton | Qt::MiddleButton))
    {
      const QPoint point = mapFromGlobal(mouse->globalPosition().toPoint());
      if (point.x() < 0 || point.y() < 0 || point.x() >= width() || point.y() >= height())
      {
        FCurWord.clear();
        UpdateList();
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TPopListForm::keyPressEvent(QKeyEvent* event)
{
  if (!CheckKeyDown(event->key()))
    QWidget::keyPressEvent(event);
}

void TPopListForm::paintEvent(QPaintEvent*)
{
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Base));
  painter.setPen(palette().color(QPalette::Mid));
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// The grip is moved to the corner by hand, as it is not in the layout, and raised above the list
// box.
void TPopListForm::resizeEvent(QResizeEvent* event)
{
  QWidget::resizeEvent(event);
  FGrip->move(width() - GripSize, height() - GripSize);
  FGrip->raise();
  FAfterResize = true;
}

// A list shown while another one is watching does not take over the watch.
void TPopListForm::showEvent(QShowEvent* event)
{
  QWidget::showEvent(event);
  if (!ClickWatcher)
  {
    ClickWatcher = this;
    qApp->installEventFilter(this);
  }
}

void TPopListForm::hideEvent(QHideEvent* event)
{
  if (ClickWatcher == this)
  {
    qApp->removeEventFilter(this);
    ClickWatcher = nullptr;
  }
  QWidget::hideEvent(event);
}

// deleteLater waits for the event loop, since the callers are still running inside this object.
void TPopListForm::CloseList()
{
  hide();
  // A list of a host that keeps it between words only hides.
  if (FSymbol == QChar(psNone))
    deleteLater();
}

// Using the grip can make the list the active window; activation then goes back to the edit
// control's window. The flag is cleared first, so this happens once for a resize.
void TPopListForm::changeEvent(QEvent* event)
{
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && FAfterResize)
  {
    FAfterResize = false;
    if (FEditControl)
      FEditControl->window()->activateWindow();
  }
  QWidget::changeEvent(event);
}

// The old list is deleted at once, so this must not be called from one of its own handlers.
// Deleting it also clears the QPointer.
TPopListForm* TPopListForm::Replace(QPointer<TPopListForm>& open, QWidget* editControl, QChar symbol)
{
  if (open)
    delete open.data();
  auto* list = new TPopListForm(editControl);
  list->SetSymbol(symbol);
  open = list;
  return list;
}

// Five pixels below the caret: a caret 15 high gives 20, the distance also used when it has no
// height.
QPoint TPopListForm::AnchorBelowCaret(const QTextEdit& editor)
{
  const QRect caret = editor.cursorRect();
  const int height = caret.height() > 0 ? caret.height() + 5 : 20;
  return editor.viewport()->mapToGlobal(QPoint(caret.left(), caret.top() + height));
}

// Keeps hits and list row for row in step, so a row picked in the list is also the index of its
// hit.
void TPopListForm::FillItemList(TDB& db, const QString& word, TZELKSearchInfoList& hits, TPopListEntries& list,
                                const std::function<bool(TZELKSearchInfo& hit)>& keep)
{
  list.clear();
  SearchItems(db, word.toLower(), hits);
  for (int i = 0; i < hits.Count();)
  {
    TZELKSearchInfo* hit = hits.Get(i);
    if (keep && !keep(*hit))
    {
      // The next hit moves into this index, so i stays.
      hits.Delete(i);
      continue;
    }
    list.append({(hit->TimeStr + hit->Subject).trimmed(), GetItemTypeImageIndex(&db, hit->idItem)});
    ++i;
  }
}

// Loads the entries without showing them. Unknown words are allowed, so CheckKeyDown also reports
// a tag that is not in the list.
void TPopListForm::ListKnownTags()
{
  SetUnknownWords(true);
  FList.clear();
  for (const QString& tag : Params::Tags.TagNames)
    FList.append({tag, 0});
}
