/*
 * Runs in-place edits of a tree's cells, one editor object around one control at a time. The view
 * calls createEditor, then updateEditorGeometry, whose first call places the control and begins
 * the edit, and at last destroyEditor. Keys and focus changes reach the editor through event
 * filters or a control's own hook and go back to the delegate as EndEditNode or CancelEditNode.
 * Both run through Close, which tells the editor, emits closeEditor and returns the focus to the
 * tree. FClosing keeps the focus moves of one end from starting another. A changed value leaves
 * through OnNewData.
 */
#include "controls/VTEditors.h"

#include "controls/AutoCapitalize.h"
#include "controls/DateTimeFrame.h"
#include "controls/TagEditFrame.h"
#include "foundation/text/StringUtils.h"
#include "foundation/ui/CellText.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QStyle>
#include <QTimeEdit>
#include <QTimer>
#include <algorithm>

namespace
{
constexpr int WantTabsTag = 999;
constexpr int MinEditWidth = 30;
// The floor counts before SetBounds moves the left edge out: a cell 20 pixels wide at x 100
// becomes 100 to 147, then 98 to 147, which is 50 pixels.
constexpr int MinCellEditWidth = 48;
}

// ---------------------------------------------------------------------------------------

TVTCustomEditor::~TVTCustomEditor()
{
  // The tree releases the control itself (later, as it may be delivering one of its events).
}

// Works from the next SetBounds on, so the host sets it before the tree places the control.
// Nothing here goes back to the cell's rectangle.
void TVTCustomEditor::SetCustomBounds(const QRect& rect)
{
  FCustomBoundsRect = rect;
  FCustomBoundsSet = true;
}

QAbstractItemView* TVTCustomEditor::Tree() const
{
  return FDelegate ? FDelegate->Tree() : nullptr;
}

// TVTEdit::Grow repeats this 4 as a literal; the two change together, or the edit would jump in
// width at the first typed letter.
int TVTCustomEditor::TextMargin()
{
  return 4;
}

// Overrides call this first: Tree() and KeyDown work through FDelegate. The index is kept as a
// persistent one, so it follows its row when rows are inserted or removed above it.
bool TVTCustomEditor::PrepareEdit(TVTEditDelegate* delegate, const QModelIndex& index, QWidget*)
{
  FDelegate = delegate;
  FIndex = index;
  return true;
}

void TVTCustomEditor::SetBounds(QRect rect)
{
  if (!FEdit)
    return;
  if (FCustomBoundsSet)
  {
    FEdit->setGeometry(FCustomBoundsRect);
    return;
  }
  rect.setRight(std::max(rect.right(), rect.left() + MinCellEditWidth - 1));
  rect.setLeft(rect.left() - 2);
  // The date frame sizes itself to its pickers.
  if (qobject_cast<TDateTimeFrame*>(FEdit.data()))
    rect.setWidth(std::max(rect.width(), FEdit->sizeHint().width()));
  FEdit->setGeometry(rect);
}

bool TVTCustomEditor::BeginEdit()
{
  if (FDelegate)
    FDelegate->EditDoneWithEnterKey = false;
  if (FEdit)
  {
    FEdit->show();
    FEdit->setFocus();
  }
  return true;
}

// Overrides report the value before they call this, because it hides the control and the text
// editors report from a visible control alone. After a cancel it does nothing.
bool TVTCustomEditor::EndEdit()
{
  if (!FCancel && FEdit)
  {
    FEdit->hide();
    if (QAbstractItemView* tree = Tree())
      tree->viewport()->update(tree->visualRect(FIndex));
  }
  return true;
}

// FCancel is set first, so whatever the focus change below sets off can no longer report a value.
// The tree takes the focus before the control hides; otherwise Qt would pick the next widget
// itself.
bool TVTCustomEditor::CancelEdit()
{
  FCancel = true;
  if (QAbstractItemView* tree = Tree(); tree && tree->focusPolicy() != Qt::NoFocus)
    tree->setFocus();
  if (FEdit)
    FEdit->hide();
  return true;
}

QRect TVTCustomEditor::GetBounds() const
{
  return FEdit ? FEdit->geometry() : QRect();
}

void TVTCustomEditor::DoNewData(const QVariant& data)
{
  if (!FCancel && OnNewData)
    OnNewData(Tree(), data);
}

void TVTCustomEditor::Watch(QWidget* control)
{
  control->installEventFilter(this);
}

bool TVTCustomEditor::KeyDown(QKeyEvent* event)
{
  QAbstractItemView* tree = Tree();
  if (!tree || !FDelegate)
    return false;
  switch (event->key())
  {
  case Qt::Key_Return:
  case Qt::Key_Enter:
    // Set before the end, so that the host's OnNewData handler can already read it.
    FDelegate->EditDoneWithEnterKey = true;
    FDelegate->EndEditNode();
    return true;
  case Qt::Key_Escape: FDelegate->CancelEditNode(); return true;
  case Qt::Key_Up:
  case Qt::Key_Down:
  {
    const auto* combo = qobject_cast<const TVTComboBox*>(FEdit.data());
    if (event->modifiers() != Qt::NoModifier || QApplication::mouseButtons() != Qt::NoButton || DontEndOnUpDown ||
        (combo && combo->ListOpen()))
      return false;
    // The edit ends and the tree moves to the row above or below, as if the key had been
    // pressed there. The tree outlives this editor's end; this editor may not.
    QPointer<QAbstractItemView> keep(tree);
    QKeyEvent copy(QEvent::KeyPress, event->key(), event->modifiers());
    FDelegate->EndEditNode();
    if (keep)
      QApplication::sendEvent(keep, &copy);
    return true;
  }
  default: return false;
  }
}

bool TVTCustomEditor::eventFilter(QObject* watched, QEvent* event)
{
  if (FWatchKeys && event->type() == QEvent::KeyPress && KeyDown(static_cast<QKeyEvent*>(event)))
    return true;
  // A hidden control is being closed, or the window that holds it goes.
  if (event->type() == QEvent::FocusOut && FDelegate && FEdit && FEdit->isVisible())
  {
    // Leaving the editor ends the edit, unless the focus stays within it or a list of its own
    // (a drop-down, a calendar) opened.
    QWidget* now = QApplication::focusWidget();
    // No focus widget at all, as when another application comes to the front, counts as outside
    // and ends the edit. A move between the parts of a composed control, such as from the date to
    // the time, counts as inside.
    const bool inside = now && (now == FEdit || FEdit->isAncestorOf(now));
    if (!inside && !QApplication::activePopupWidget() &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
      FDelegate->EndEditNode();
  }
  return QObject::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------

TVTEdit::TVTEdit(QWidget* parent) : TEdit(parent)
{
  connect(this, &QLineEdit::textChanged, this, [this] { Grow(); });
}

// The width is the text, 4 pixels of margin on each side, 2 more and the frame. With a text of 50
// pixels and a style frame of 1 that is 50 + 8 + 2 + 6 = 66; a text of 5 would give 21 and gets
// the floor of 30.
void TVTEdit::Grow()
{
  if (!GrowWithText)
    return;
  const int frame = 2 * (style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this) + 2);
  const int textWidth = fontMetrics().horizontalAdvance(text());
  resize(std::max(MinEditWidth, textWidth + 2 * 4 + 2 + frame), height());
}

// Tab has to be caught here: QWidget::event would move the focus with it before keyPressEvent saw
// it, and the lost focus would end the edit.
bool TVTEdit::event(QEvent* event)
{
  if (event->type() == QEvent::KeyPress)
  {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
    {
      // The edit keeps Tab; with the tag the window gets it, as a key of its own.
      if (Tag == WantTabsTag)
      {
        QKeyEvent copy(QEvent::KeyPress, key->key(), key->modifiers(), key->text());
        QApplication::sendEvent(window(), &copy);
      }
      return true;
    }
  }
  return TEdit::event(event);
}

void TVTEdit::keyPressEvent(QKeyEvent* event)
{
  TEdit::keyPressEvent(event);
  // Arrows the editor leaves to the edit stay here: passed on, the tree would move its row.
  if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down || event->key() == Qt::Key_PageUp ||
      event->key() == Qt::Key_PageDown)
    event->accept();
}

// ---------------------------------------------------------------------------------------

TVTTextEdit::TVTTextEdit(const QString& text, TOnNewDataEvent onNewData, bool capitalazeable, bool hideBorder,
                         bool forNew)
  : FText(text), FForNew(forNew), FCapitalazeable(capitalazeable), FHideBorder(hideBorder)
{
  OnNewData = std::move(onNewData);
}

bool TVTTextEdit::PrepareEdit(TVTEditDelegate* delegate, const QModelIndex& index, QWidget* parent)
{
  TVTCustomEditor::PrepareEdit(delegate, index, parent);
  auto* edit = new TVTEdit(parent);
  edit->hide();
  if (WantTabs)
    edit->Tag = WantTabsTag;
  if (FHideBorder)
    edit->setFrame(false);
  // Loaded while GrowWithText is still off, so textChanged does not resize the control before
  // SetBounds has placed it.
  edit->setText(FText);
  // In the add-new row any text typed counts, even the text the row showed.
  if (FForNew)
    FText.clear();
  FEdit = edit;
  Watch(edit);
  return true;
}

// A host rectangle goes to the base and leaves GrowWithText off, so its width holds. Otherwise the
// control is put on the cell, moved one pixel up and left, and then given the width of its text in
// place of the cell's.
void TVTTextEdit::SetBounds(QRect rect)
{
  auto* edit = static_cast<TVTEdit*>(FEdit.data());
  if (!edit || FCustomBoundsSet)
  {
    TVTCustomEditor::SetBounds(rect);
    return;
  }
  rect.translate(-1, -1);
  edit->setGeometry(rect);
  edit->GrowWithText = true;
  const int frame = 2 * (edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit) + 2);
  edit->resize(edit->fontMetrics().horizontalAdvance(edit->text()) + 2 * TextMargin() + 2 + frame, rect.height());
}

// Visibility is read first, as the base hides the control; the result tells whether this call
// ended a shown edit. With forNew the comparison is against an empty text: the row's own words
// left as they were are reported, an emptied field is not.
bool TVTTextEdit::EndEdit()
{
  auto* edit = static_cast<TVTEdit*>(FEdit.data());
  const bool visible = edit && edit->isVisible();
  if (visible && edit->text() != FText)
    DoNewData(edit->text());
  TVTCustomEditor::EndEdit();
  return visible;
}

// Capitalising comes before the shared keys. Backspace on its press and Delete on its release
// raise FDontCapitalize; the next printable key clears it, so after Backspace the first letter
// stays as typed and the second may be capitalised again.
bool TVTTextEdit::eventFilter(QObject* watched, QEvent* event)
{
  if (watched == FEdit && event->type() == QEvent::KeyRelease &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete)
    FDontCapitalize = true;
  if (watched == FEdit && event->type() == QEvent::KeyPress)
  {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Backspace)
      FDontCapitalize = true;
    else if (key->text().size() == 1 && key->text()[0].isPrint() && !(key->modifiers() & Qt::ControlModifier))
    {
      // The letter typed right after Backspace or Delete is left as it is: the user corrects.
      QChar typed = key->text()[0];
      const bool capitalize = FCapitalazeable && AutoCapitalize && !FDontCapitalize &&
                              CapitalizeWord(static_cast<QLineEdit*>(FEdit.data()), typed);
      FDontCapitalize = false;
      if (capitalize)
      {
        // insert replaces the selection as typing would, and returning true keeps the control from
        // adding the typed letter a second time.
        static_cast<QLineEdit*>(FEdit.data())->insert(QString(typed));
        return true;
      }
    }
  }
  return TVTCustomEditor::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------

TVTTagTextEdit::TVTTagTextEdit(const QString& text, TOnNewDataEvent onNewData, bool liveSpelling, bool dontDetectURL,
                               bool capitalazeable, bool dontCheckChanges, bool hideBorder)
  : FText(text), FLiveSpelling(liveSpelling), FDontDetectURL(dontDetectURL), FCapitalazeable(capitalazeable),
    FDontCheckChanges(dontCheckChanges), FHideBorder(hideBorder)
{
  OnNewData = std::move(onNewData);
}

TTagEditFrame* TVTTagTextEdit::Frame() const
{
  return static_cast<TTagEditFrame*>(FEdit.data());
}

bool TVTTagTextEdit::PrepareEdit(TVTEditDelegate* delegate, const QModelIndex& index, QWidget* parent)
{
  TVTCustomEditor::PrepareEdit(delegate, index, parent);
  auto* frame = new TTagEditFrame(parent);
  frame->hide();
  // Loading the text must not turn addresses into links.
  frame->SetDontDetectURL(true);
  frame->SetCapitalizeable(FCapitalazeable);
  if (FHideBorder)
    frame->RichViewEdit->setFrameShape(QFrame::NoFrame);
  frame->RichViewEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  if (QAbstractItemView* tree = Tree())
    frame->resize(frame->width(), tree->visualRect(index).height());
  frame->SetText(FText);
  // The key comes by reference and is set to 0 once KeyDown has used it. The local event just
  // carries key and modifiers into the handler the filter uses for the other editors.
  frame->OnKeyDown = [this](QObject*, int& key, Qt::KeyboardModifiers shift) {
    QKeyEvent event(QEvent::KeyPress, key, shift);
    if (KeyDown(&event))
      key = 0;
  };
  frame->SetLiveSpelling(FLiveSpelling);
  frame->SetDontDetectURL(FDontDetectURL);
  FEdit = frame;
  // Keys come through the frame's own hook; only the focus is watched here.
  frame->RichViewEdit->installEventFilter(this);
  FWatchKeys = false;
  return true;
}

// The base gives the focus to the frame; it has to move on to the text field, the part whose focus
// is watched. With all the text selected, the first typed letter replaces it.
bool TVTTagTextEdit::BeginEdit()
{
  TVTCustomEditor::BeginEdit();
  if (TTagEditFrame* frame = Frame())
  {
    frame->RichViewEdit->setTabChangesFocus(!WantTabs);
    frame->RichViewEdit->setFocus();
    frame->RichViewEdit->selectAll();
  }
  return true;
}

bool TVTTagTextEdit::EndEdit()
{
  TTagEditFrame* frame = Frame();
  const bool visible = frame && frame->isVisible();
  if (visible)
  {
    const QString text = frame->GetText();
    if (FDontCheckChanges || text != FText)
      DoNewData(text);
  }
  TVTCustomEditor::EndEdit();
  return visible;
}

// ---------------------------------------------------------------------------------------

void TVTComboBox::showPopup()
{
  FListOpen = true;
  QComboBox::showPopup();
}

void TVTComboBox::hidePopup()
{
  QComboBox::hidePopup();
  FListOpen = false;
}

TVTComboBoxEdit::TVTComboBoxEdit(const QString& text, int itemIndex, TOnNewDataEvent onNewData, bool closeOnSelect,
                                 bool autoDropDown)
  : FText(text), FItemIndex(itemIndex), FCloseOnSelect(closeOnSelect), FAutoDropDown(autoDropDown)
{
  OnNewData = std::move(onNewData);
}

bool TVTComboBoxEdit::PrepareEdit(TVTEditDelegate* delegate, const QModelIndex& index, QWidget* parent)
{
  TVTCustomEditor::PrepareEdit(delegate, index, parent);
  auto* combo = new TVTComboBox(parent);
  combo->hide();
  combo->addItems(TextToLines(FText));
  combo->setCurrentIndex(FItemIndex);
  FEdit = combo;
  Watch(combo);
  if (FCloseOnSelect)
    connect(combo, &QComboBox::activated, this, [this] {
      if (FDelegate)
        FDelegate->EndEditNode();
    });
  return true;
}

void TVTComboBoxEdit::SetBounds(QRect rect)
{
  TVTCustomEditor::SetBounds(rect);
}

bool TVTComboBoxEdit::BeginEdit()
{
  TVTCustomEditor::BeginEdit();
  if (FAutoDropDown && FEdit)
    static_cast<TVTComboBox*>(FEdit.data())->showPopup();
  return true;
}

// With entry 2 current, Delete sets -1 and EndEdit reports -1; with no choice to begin with, the
// index is unchanged and nothing is reported.
bool TVTComboBoxEdit::KeyDown(QKeyEvent* event)
{
  if (event->key() == Qt::Key_Delete && FDelegate)
  {
    // Delete takes the choice away and ends the edit at once.
    if (auto* combo = static_cast<TVTComboBox*>(FEdit.data()))
      combo->setCurrentIndex(-1);
    FDelegate->EndEditNode();
    return true;
  }
  return TVTCustomEditor::KeyDown(event);
}

bool TVTComboBoxEdit::EndEdit()
{
  if (auto* combo = static_cast<TVTComboBox*>(FEdit.data()); combo && combo->currentIndex() != FItemIndex)
  {
    if (FDelegate)
      FDelegate->EditDoneWithEnterKey = true;
    DoNewData(combo->currentIndex());
  }
  return TVTCustomEditor::EndEdit();
}

// ---------------------------------------------------------------------------------------

TVTDateTimeEdit::TVTDateTimeEdit(TDateTime dateTime, TOnNewDataEvent onNewData, bool showCheckBox, bool showTime,
                                 TDateTime minDate, bool setTime)
  : FDateTime(dateTime), FShowCheckBox(showCheckBox), FShowTime(showTime), FMinDate(minDate), FSetTime(setTime)
{
  OnNewData = std::move(onNewData);
}

TDateTimeFrame* TVTDateTimeEdit::Frame() const
{
  return static_cast<TDateTimeFrame*>(FEdit.data());
}

bool TVTDateTimeEdit::PrepareEdit(TVTEditDelegate* delegate, const QModelIndex& index, QWidget* parent)
{
  TVTCustomEditor::PrepareEdit(delegate, index, parent);
  auto* frame = new TDateTimeFrame(parent);
  frame->hide();
  frame->SetWantTabs(WantTabs);
  frame->SetShowTime(FShowTime);
  frame->SetShowCheckBox(FShowCheckBox);
  frame->SetSetTime(FSetTime);
  frame->SetMinDate(FMinDate);
  frame->SetDateTime(FDateTime);
  FEdit = frame;
  for (QWidget* part : {static_cast<QWidget*>(frame), static_cast<QWidget*>(frame->EnableCB),
                        static_cast<QWidget*>(frame->DateDTP), static_cast<QWidget*>(frame->TimeDTP)})
    Watch(part);
  return true;
}

bool TVTDateTimeEdit::EndEdit()
{
  if (TDateTimeFrame* frame = Frame())
  {
    const TDateTime value = frame->GetDateTime();
    if (value != FDateTime)
    {
      // Stored before the report, so a handler that asks DateTime() gets the new value and a
      // second end finds no change. The variant holds the plain number of Value().
      FDateTime = value;
      DoNewData(value.Value());
    }
  }
  return TVTCustomEditor::EndEdit();
}

// ---------------------------------------------------------------------------------------

TVTEditDelegate::TVTEditDelegate(QAbstractItemView* tree) : QStyledItemDelegate(tree), FTree(tree) {}

TVTEditDelegate::~TVTEditDelegate() = default;

void TVTEditDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
  QStyleOptionViewItem cell = option;
  initStyleOption(&cell, index);
  DrawItemCell(*painter, cell);
}

QWidget* TVTEditDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
  if (!OnCreateEditor)
    return nullptr;
  std::shared_ptr<TVTCustomEditor> editor = OnCreateEditor(index);
  if (!editor)
    return nullptr;
  auto* self = const_cast<TVTEditDelegate*>(this);
  if (!editor->PrepareEdit(self, index, parent) || !editor->Edit())
    return nullptr;
  FEditor = std::move(editor);
  FBegun = false;
  return FEditor->Edit();
}

// Empty because the default would copy the model's value into the control whenever the data
// changes and wipe out what the user typed.
void TVTEditDelegate::setEditorData(QWidget*, const QModelIndex&) const {}

void TVTEditDelegate::setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const {}

void TVTEditDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                           const QModelIndex&) const
{
  if (!FEditor || FEditor->Edit() != editor)
    return;
  FEditor->SetBounds(option.rect);
  if (!FBegun)
  {
    // Set first, so that a geometry call caused by showing the control does not begin the edit
    // again.
    FBegun = true;
    FEditor->BeginEdit();
  }
}

void TVTEditDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const
{
  if (FEditor && FEditor->Edit() == editor)
  {
    // Released without an end of ours (the rows were reset): nothing is reported. The editor
    // may be the one whose key ended it, so it goes once that key is handled.
    if (!FClosing)
    {
      FClosing = true;
      FEditor->CancelEdit();
      FClosing = false;
    }
    // Moving the pointer out empties FEditor at once, so Editor() is null from here, while the
    // object lives until the event loop runs.
    QTimer::singleShot(0, FTree, [old = std::move(FEditor)] {});
  }
  QStyledItemDelegate::destroyEditor(editor, index);
}

// The local shared pointer keeps the editor alive while closeEditor leads the view to
// destroyEditor, which empties FEditor. The hint tells listeners how the edit ended:
// RevertModelCache for a cancel, NoHint for an end.
void TVTEditDelegate::Close(bool cancel)
{
  if (!FEditor || FClosing)
    return;
  // Hiding the control moves the focus, which would end the edit a second time.
  FClosing = true;
  std::shared_ptr<TVTCustomEditor> editor = FEditor;
  if (cancel)
    editor->CancelEdit();
  else
    editor->EndEdit();
  if (QWidget* control = editor->Edit())
    emit closeEditor(control, cancel ? QAbstractItemDelegate::RevertModelCache : QAbstractItemDelegate::NoHint);
  FClosing = false;
  if (FTree->focusPolicy() != Qt::NoFocus)
    FTree->setFocus();
}

void TVTEditDelegate::EndEditNode()
{
  Close(false);
}

void TVTEditDelegate::CancelEditNode()
{
  Close(true);
}

// The default filter would commit and close on Enter, Tab, Escape and lost focus, beside the
// editor's own handling of them.
bool TVTEditDelegate::eventFilter(QObject*, QEvent*)
{
  return false;
}

// Waiting for the event loop lets Close finish before the host changes rows. An edit dropped by
// destroyEditor emits no closeEditor and does not run Cancelled. Both the connection and the timer
// end with Context.
void VTWhenEditCancelled(TVTEditDelegate& Delegate, QObject& Context, std::function<void()> Cancelled)
{
  QObject::connect(&Delegate, &QAbstractItemDelegate::closeEditor, &Context,
                   [&Context, Cancelled](QWidget*, QAbstractItemDelegate::EndEditHint Hint) {
                     if (Hint == QAbstractItemDelegate::RevertModelCache)
                       QTimer::singleShot(0, &Context, Cancelled);
                   });
}
