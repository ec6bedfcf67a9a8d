/*
 * Keeps the tabs of a strip as collection items and copies them into the strip's own tab data when
 * something changes. An item setter given a new value reports to the collection, which rebuilds
 * the control at once, or at the closing EndUpdate if a bracket is open. Deleting, clearing and
 * moving the active tab also correct the selected index through StoreTabIndex. For a rename,
 * EditTab creates an edit, PlaceTabEdit lays it over the tab, typing goes straight into the
 * caption, and DoneEditTab or CancelEditTab settles the text.
 */
#include "controls/tabs/CollectionTabControl.h"

#include <QKeyEvent>

// --- Item ---

template <class T>
void TZELKTabCollectionItem::Store(T& field, const T& value)
{
  // An equal value has to stop here, because outside a bracket Changed() refills the whole strip.
  if (field == value)
    return;
  field = value;
  FCollection.Changed();
}

void TZELKTabCollectionItem::SetCaption(const QString& value)
{
  Store(FCaption, value);
}

void TZELKTabCollectionItem::SetColor(TColor value)
{
  Store(FColor, value);
}

void TZELKTabCollectionItem::SetDisabledIndex(int value)
{
  Store(FDisabledIndex, value);
}

void TZELKTabCollectionItem::SetEnabled(bool value)
{
  Store(FEnabled, value);
}

void TZELKTabCollectionItem::SetHint(const QString& value)
{
  Store(FHint, value);
}

void TZELKTabCollectionItem::SetImageIndex(int value)
{
  Store(FImageIndex, value);
}

void TZELKTabCollectionItem::SetVisible(bool value)
{
  Store(FVisible, value);
}

int TZELKTabCollectionItem::Index() const
{
  return FCollection.IndexOf(this);
}

TZELKCollectionTabControl& TZELKTabCollectionItem::TabControl() const
{
  return FCollection.TabControl();
}

void TZELKTabCollectionItem::Assign(const TZELKTabCollectionItem& source)
{
  // The bracket holds back the report of each setter. Tag and Data are not copied.
  FCollection.BeginUpdate();
  SetCaption(source.FCaption);
  SetColor(source.FColor);
  SetEnabled(source.FEnabled);
  SetVisible(source.FVisible);
  SetHint(source.FHint);
  SetImageIndex(source.FImageIndex);
  SetDisabledIndex(source.FDisabledIndex);
  FCollection.EndUpdate();
}

void TZELKTabCollectionItem::AssignTo(TZELKTabData& tab) const
{
  tab.Caption = FCaption;
  tab.Color = FColor;
  tab.Enabled = FEnabled;
  tab.Visible = FVisible;
  tab.Hint = FHint;
  tab.ImageIndex = FImageIndex;
  tab.DisabledIndex = FDisabledIndex;
}

// --- Collection ---

void TZELKTabCollection::Changed()
{
  if (!Updating())
    FTabControl.Rebuild();
}

void TZELKTabCollection::EndUpdate()
{
  // Brackets nest: the outermost EndUpdate reports, even if nothing changed inside, and a surplus
  // call is ignored, so the count stays at 0 or above.
  if (FUpdateCount > 0 && --FUpdateCount == 0)
    Changed();
}

TZELKTabCollectionItem& TZELKTabCollection::Add()
{
  return Insert(Count());
}

TZELKTabCollectionItem& TZELKTabCollection::Insert(int index)
{
  // An index out of range is moved to the nearest end: with 4 tabs, -3 becomes 0 and 9 becomes 4,
  // which appends.
  index = std::clamp(index, 0, Count());
  // insert() returns an iterator to the unique_ptr, hence the two dereferences. The item lives on
  // the heap, so the returned reference survives later growth and moves until the item is removed.
  auto& item = **FItems.insert(FItems.begin() + index, std::make_unique<TZELKTabCollectionItem>(*this));
  Changed();
  return item;
}

void TZELKTabCollection::Delete(int index)
{
  if (index < 0 || index >= Count())
    return;
  FItems.erase(FItems.begin() + index);
  // The index is corrected before Changed(), so the rebuild already meets the new number. With tab
  // 3 selected, deleting tab 1 stores 2 and deleting tab 5 stores nothing; with tab 0 selected,
  // deleting tab 0 leaves 0, now the next tab.
  const int selected = FTabControl.TabIndex();
  if (FItems.empty())
    FTabControl.StoreTabIndex(-1);
  else if (selected >= index && selected > 0)
    FTabControl.StoreTabIndex(selected - 1);
  Changed();
  FTabControl.Change();
}

void TZELKTabCollection::Clear()
{
  FItems.clear();
  FTabControl.StoreTabIndex(-1);
  Changed();
}

void TZELKTabCollection::Move(int curIndex, int newIndex)
{
  if (curIndex < 0 || curIndex >= Count() || newIndex < 0 || newIndex >= Count() || curIndex == newIndex)
    return;
  // newIndex is the place in the finished order, so it needs no correction after the erase: moving
  // 1 to 3 in A B C D gives A C D, then A C D B.
  auto item = std::move(FItems[curIndex]);
  FItems.erase(FItems.begin() + curIndex);
  FItems.insert(FItems.begin() + newIndex, std::move(item));
  Changed();
  FTabControl.TabOrderChange(curIndex, newIndex);
}

void TZELKTabCollection::Assign(const TZELKTabCollection& source)
{
  // The old items are destroyed, so references to them end here. The brackets inside each item's
  // Assign nest in this one and cause no rebuild of their own.
  BeginUpdate();
  FItems.clear();
  for (const auto& item : source.FItems)
    Add().Assign(*item);
  EndUpdate();
}

int TZELKTabCollection::IndexOf(const TZELKTabCollectionItem* item) const
{
  for (int i = 0; i < Count(); ++i)
    if (FItems[i].get() == item)
      return i;
  return -1;
}

// --- Rename edit ---

TTabEdit::TTabEdit(QWidget* parent) : QLineEdit(parent)
{
  setFrame(false);
  hide();
}

void TTabEdit::keyPressEvent(QKeyEvent* event)
{
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape)
  {
    const auto& handler = event->key() == Qt::Key_Escape ? OnCancel : OnDone;
    if (handler)
      handler();
    // Return, Enter and Escape stop here: QLineEdit does not see them, and the accepted event does
    // not travel on to the parent.
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void TTabEdit::focusOutEvent(QFocusEvent* event)
{
  QLineEdit::focusOutEvent(event);
  // Leaving the edit (also a press on another control) keeps the typed name.
  if (OnDone)
    OnDone();
}

// --- Control ---

TZELKCollectionTabControl::TZELKCollectionTabControl(QWidget* parent) : TZELKCustomTabWidget(parent) {}

TZELKCollectionTabControl::~TZELKCollectionTabControl()
{
  // The edit is a child widget, which ~QWidget would delete after this class's members are gone,
  // so its handlers must be cut off first.
  ReleaseTabEdit();
}

void TZELKCollectionTabControl::SetTabs(const TZELKTabCollection& tabs)
{
  FTabCollection.Assign(tabs);
}

void TZELKCollectionTabControl::Rebuild()
{
  // The tab data is thrown away and derived again from the items, so a value written straight into
  // it lasts until the next rebuild.
  TZELKTabDataList& tabs = TabDataList();
  tabs.Clear();
  for (int i = 0; i < FTabCollection.Count(); ++i)
    FTabCollection.Items(i).AssignTo(tabs.Add());
  TZELKCustomTabWidget::Rebuild();
}

void TZELKCollectionTabControl::StoreTabIndex(int value)
{
  // While the flag is up UpdatingTabs() answers true, the state in which the engine's SetTabIndex
  // stores the number without checks or events.
  FStoringSelection = true;
  SetTabIndex(value);
  FStoringSelection = false;
  InvalidateControl();
}

void TZELKCollectionTabControl::Changing(int newIndex, bool& allowChange)
{
  // A running rename ends with its text kept before the selection moves.
  if (FTabEditControl)
    DoneEditTab();
  TZELKCustomTabWidget::Changing(newIndex, allowChange);
}

void TZELKCollectionTabControl::DestroyActiveTab()
{
  if (TabIndex() < 0)
    return;
  FTabCollection.Delete(TabIndex());
  Change();
}

void TZELKCollectionTabControl::ActiveTabMoved(int newIndex)
{
  if (TabIndex() < 0)
    return;
  // Move reorders the items but leaves the selected number alone, so it is set afterwards to
  // follow the tab.
  FTabCollection.Move(TabIndex(), newIndex);
  StoreTabIndex(newIndex);
}

void TZELKCollectionTabControl::HideAllTabs()
{
  FTabCollection.BeginUpdate();
  for (int i = 0; i < FTabCollection.Count(); ++i)
    FTabCollection.Items(i).SetVisible(false);
  FTabCollection.EndUpdate();
}

void TZELKCollectionTabControl::ShowAllTabs()
{
  FTabCollection.BeginUpdate();
  for (int i = 0; i < FTabCollection.Count(); ++i)
    FTabCollection.Items(i).SetVisible(true);
  FTabCollection.EndUpdate();
}

void TZELKCollectionTabControl::ReleaseTabEdit()
{
  // The members are reset before the edit is touched, so a call that comes back in during hide()
  // finds no running rename.
  TTabEdit* edit = std::exchange(FTabEditControl, nullptr);
  FEditingTab = -1;
  SetEditingTab(-1);
  if (!edit)
    return;
  // Hiding a focused edit sends it a focus-out, which would run OnDone; the handlers therefore go
  // first.
  edit->OnDone = nullptr;
  edit->OnCancel = nullptr;
  edit->hide();
  edit->deleteLater();
}

void TZELKCollectionTabControl::EditTab(int tabIndex)
{
  if (FTabEditControl)
  {
    // Asking again for the tab being renamed keeps the edit and its text. Any other index, -1
    // included, drops the edit without OnTabEditDone; what was typed is already in the caption.
    if (tabIndex == FEditingTab && tabIndex == TabIndex())
      return;
    ReleaseTabEdit();
  }
  if (tabIndex < 0 || tabIndex >= FTabCollection.Count() || !FTabCollection.Items(tabIndex).Enabled())
    return;
  SetTabIndex(tabIndex);
  // The selection can be refused, for instance by OnChanging or because the tab is hidden; then no
  // rename starts.
  if (TabIndex() != tabIndex)
    return;
  TZELKTabCollectionItem& item = FTabCollection.Items(tabIndex);
  auto* edit = new TTabEdit(this);
  // Typing overwrites the caption as it goes, so CancelEditTab needs this copy to bring the old
  // name back.
  FTabEditOriginalValue = item.Caption();
  QPalette palette = edit->palette();
  palette.setColor(QPalette::Base, ColorToQColor(clWindow));
  edit->setPalette(palette);
  edit->setText(item.Caption());
  edit->selectAll();
  edit->OnDone = [this] { DoneEditTab(); };
  edit->OnCancel = [this] { CancelEditTab(); };
  // Connected after setText(), so filling the edit does not count as typing.
  connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) {
    // An empty name still leaves the tab a face.
    if (FEditingTab >= 0 && FEditingTab < FTabCollection.Count())
      FTabCollection.Items(FEditingTab).SetCaption(text.isEmpty() ? QStringLiteral(" ") : text);
  });
  FTabEditControl = edit;
  FEditingTab = tabIndex;
  SetEditingTab(tabIndex);
  update();
}

void TZELKCollectionTabControl::PlaceTabEdit()
{
  if (!FTabEditControl || FEditingTab < 0 || FEditingTab >= TabCount())
    return;
  const QRect tab = CalcMappedTabRect(FEditingTab);
  // QRect's right() and bottom() are inclusive: a tab from x 10 to 89 gives an edit from 13 to 86,
  // 74 wide.
  const QRect r(QPoint(tab.left() + 3, tab.top() + 2), QPoint(tab.right() - 3, tab.bottom() - 2));
  FTabEditControl->setFont(TabTextFont(FEditingTab));
  if (FTabEditControl->geometry() != r)
    FTabEditControl->setGeometry(r);
  // Focus is taken when the edit is first shown, not at each later placement; it has to be visible
  // to receive it.
  if (!FTabEditControl->isVisible())
  {
    FTabEditControl->show();
    FTabEditControl->setFocus(Qt::OtherFocusReason);
  }
}

void TZELKCollectionTabControl::DoneEditTab()
{
  if (!FTabEditControl)
    return;
  // Text and index are read first, since ReleaseTabEdit clears both members.
  const QString text = FTabEditControl->text();
  const int index = FEditingTab;
  ReleaseTabEdit();
  if (index >= 0 && index < FTabCollection.Count())
    FTabCollection.Items(index).SetCaption(text.isEmpty() ? QStringLiteral(" ") : text);
  if (OnTabEditDone)
    OnTabEditDone(*this);
  // The caption usually holds the text already, so SetCaption may find nothing new; the strip is
  // rebuilt here regardless.
  Rebuild();
}

void TZELKCollectionTabControl::CancelEditTab()
{
  if (!FTabEditControl)
    return;
  const int index = FEditingTab;
  ReleaseTabEdit();
  if (index >= 0 && index < FTabCollection.Count())
    FTabCollection.Items(index).SetCaption(FTabEditOriginalValue);
  Rebuild();
}
