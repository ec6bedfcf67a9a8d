/*
 * Lets contacts be added and changed right in the list's cells. A second tree, laid over the
 * list's placeholder row, edits a pending contact that lives in a list of its own; Enter, or
 * leaving the row, copies that contact into the view's list and stores it. Both trees ask
 * ContactsVTEditing whether a cell takes an editor and get it from ContactsVTCreateEditor, and the
 * editor hands its value to ContactsVTNewData by contact id and column. FAddNewEditColumn is the
 * pending row's column under edit, or -1. CreateAddNewRow has to run before ConnectEditing, which
 * uses the row's tree and delegate.
 */
#include "app/contacts/ContactsForm.h"

#include "app/contacts/ContactsRowDelegate.h"
#include "controls/VTEditors.h"
#include "foundation/core/LangTexts.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/TreeHeader.h"
#include "foundation/ui/TreeNodes.h"
#include "model/items/ItemAccess.h"
#include "model/items/UndoStack.h"
#include "model/types/ContactDate.h"
#include "model/types/ContactField.h"
#include "model/types/ContactGroup.h"
#include "model/types/ContactList.h"
#include "model/views/ContactView.h"
#include "model/views/GroupView.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTimer>

namespace
{
constexpr int CheckedText = /*lang*/ 27;
// The computed columns and those of their own: no cell of theirs is typed into.
bool FieldEditable(int32_t idField)
{
  // The 0 that ColumnField gives for the full name, and its -1 for a card, both fall to the
  // default and count as editable. ContactsVTEditing therefore settles card mode before it asks
  // here.
  switch (idField)
  {
  case TContactView::GroupsField:
  case TContactView::StatusField:
  case TContactView::AttachmentsField:
  case TContactView::CreatedField:
  case TContactView::LastChangedField:
  case TContactView::TagsField:
  case TContactView::PictureField: return false;
  default: return true;
  }
}

// Yes/no and check box values are flipped by a click in ContactsVTClick instead of being typed.
// Check lists are refused an editor as well.
bool KindEditable(int Kind)
{
  return Kind != ftYesNo && Kind != ftCheckBox && Kind != ftCheckList;
}

// An editor of the tree's cells has the keyboard.
bool CellEdited(const TNodeTree& Tree)
{
  // Focus on the tree itself does not count, as the tree is the viewport's parent and not its
  // child. A part of an editor that opens as a window of its own does not count either, because
  // isAncestorOf stops at the border of a window.
  const QWidget* Focused = QApplication::focusWidget();
  return Focused && Tree.viewport()->isAncestorOf(Focused);
}

int FirstVisibleColumn(const QHeaderView& Header)
{
  // Goes by visual position, since the user may have moved the columns, and returns a logical
  // index. With every column hidden the answer is logical column 0.
  for (int Visual = 0; Visual < Header.count(); ++Visual)
    if (!Header.isSectionHidden(Header.logicalIndex(Visual)))
      return Header.logicalIndex(Visual);
  return 0;
}

// The visible column after (or before) Column in the header's order, wrapping at either end.
int NextVisibleColumn(const QHeaderView& Header, int Column, bool Back)
{
  const int Count = Header.count();
  int Visual = Header.visualIndex(Column);
  for (int Step = 0; Step < Count; ++Step)
  {
    // Adding Count - 1 steps back without going below zero: with 5 columns, back from position 0
    // is (0 + 4) % 5 = 4. The last of the Count steps lands on the start again, so a lone visible
    // column returns itself.
    Visual = (Visual + (Back ? Count - 1 : 1)) % Count;
    if (!Header.isSectionHidden(Header.logicalIndex(Visual)))
      return Header.logicalIndex(Visual);
  }
  return Column;
}
}

// ---------------------------------------------------------------------------------------------
// The new-contact row

void TContactsForm::CreateAddNewRow()
{
  // Without header, scroll bars and frame the tree can pass for a row of the list. Its place,
  // column widths and horizontal offset come from the list in PlaceAddNewTree.
  ContactsAddNewVT = new TNodeTree(ContactsPan);
  ContactsAddNewVT->setObjectName("ContactsAddNewVT");
  ContactsAddNewVT->setHeaderHidden(true);
  ContactsAddNewVT->setRootIsDecorated(false);
  ContactsAddNewVT->setDragDropMode(QAbstractItemView::NoDragDrop);
  ContactsAddNewVT->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ContactsAddNewVT->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ContactsAddNewVT->setFrameShape(QFrame::NoFrame);
  ContactsAddNewVT->setUniformRowHeights(true);
  ContactsAddNewVT->setSelectionBehavior(QAbstractItemView::SelectItems);
  FAddNewDelegate = new TVTEditDelegate(ContactsAddNewVT);
  ContactsAddNewVT->setItemDelegate(FAddNewDelegate);
  ContactsAddNewVT->hide();
  // Started by a double click on the row. EditAddNewRow stops it on entry, so an edit begun within
  // the 100 ms takes the place of the delayed one.
  EditAddNewTimer = new QTimer(this);
  EditAddNewTimer->setSingleShot(true);
  EditAddNewTimer->setInterval(100);
  connect(EditAddNewTimer, &QTimer::timeout, this, [this] { EditAddNewRow(); });
}

void TContactsForm::NewAddNewContact()
{
  // Destroys the previous pending list, so a pointer got from AddNewContact before this call must
  // not be used after it.
  FAddNewList = std::make_unique<TContactList>(FDB);
  TContact* Contact = FAddNewList->AddNew();
  // CommitAddNew takes the modified state as the sign that something was typed. Left set here, an
  // untouched row would be stored as an empty contact.
  Contact->FModified = false;
  // The old nodes refer to the contact just replaced. With quick add off the model stays empty,
  // and EditAddNewRow then returns early although a pending contact exists.
  ContactsAddNewVT->Model().Clear();
  if (Params::Contacts.QuickAdd)
    ContactsAddNewVT->Model().AddNode(nullptr, Contact, AddNewKind);
}

TContact* TContactsForm::AddNewContact() const
{
  // Null until NewAddNewContact has run for the first time; the pending contact is the one at
  // index 0.
  return FAddNewList && FAddNewList->Count() > 0 ? FAddNewList->Items(0) : nullptr;
}

bool TContactsForm::NodeIsAddNew(const TTreeNode* Node) const
{
  // The row changes from AddNewKind to AddNewEditKind while it is edited, so both kinds mark it. A
  // null node is allowed and is not the row.
  return Node && (Node->Kind == AddNewKind || Node->Kind == AddNewEditKind);
}

void TContactsForm::PlaceAddNewTree()
{
  // The list decides: the overlay shows only while the list's first row is the placeholder, so
  // this has to run again after the list's rows change.
  const auto& Rows = ContactsVT->Model().Root().Children;
  const bool Visible = !Rows.empty() && NodeIsAddNew(Rows.front().get());
  ContactsAddNewVT->setVisible(Visible);
  if (!Visible)
    return;
  // Exactly over the list's placeholder row, which keeps the place free.
  const QRect Viewport = ContactsVT->viewport()->geometry();
  // An index that is not shown, for instance one in a hidden column, has an empty rectangle. The
  // height then comes from the font: 16 pixels of text give a row of 22.
  int Height = ContactsVT->visualRect(ContactsVT->Model().IndexOf(Rows.front().get())).height();
  if (Height <= 0)
    Height = ContactsVT->fontMetrics().height() + 6;
  // The viewport's geometry is relative to the list, but the overlay is a child of ContactsPan, so
  // the list's own position in the panel is added.
  const QPoint List = ContactsVT->mapTo(ContactsPan, QPoint(0, 0));
  ContactsAddNewVT->setGeometry(List.x() + Viewport.left(), List.y() + Viewport.top(), Viewport.width(),
                                Height);
  // Column widths come before the scroll value, because a scroll bar clamps its value to a range
  // that depends on those widths.
  VTCopyColumns(*ContactsVT->header(), *ContactsAddNewVT->header());
  ContactsAddNewVT->horizontalScrollBar()->setValue(ContactsVT->horizontalScrollBar()->value());
  ContactsAddNewVT->raise();
}

// Opens an editor in the given column. A negative Column means the row's current column, or the
// first visible one if the current column is hidden or not set.
void TContactsForm::EditAddNewRow(int Column)
{
  EditAddNewTimer->stop();
  if (FLoading || !ContactsAddNewVT->isVisible() || ContactsAddNewVT->Model().Root().Children.empty())
    return;
  TTreeNode* Node = ContactsAddNewVT->Model().Root().Children.front().get();
  // The node keeps this kind until CommitAddNew either finds the contact unmodified and sets it
  // back, or replaces the row with a new one.
  Node->Kind = AddNewEditKind;
  if (Column < 0)
  {
    const QModelIndex Focused = ContactsAddNewVT->currentIndex();
    Column = Focused.isValid() && !ContactsAddNewVT->header()->isSectionHidden(Focused.column())
               ? Focused.column()
               : FirstVisibleColumn(*ContactsAddNewVT->header());
  }
  // A column without an editor hands the edit on to the next one that has one.
  for (int Tried = 0; Tried < ContactsAddNewVT->Model().columnCount() && !ContactsVTEditing(*Node, Column); ++Tried)
    Column = NextVisibleColumn(*ContactsAddNewVT->header(), Column, false);
  // The search gives up after as many tries as there are columns, so Index can still name a cell
  // without an editor. The null test on Editor below covers that case.
  const QModelIndex Index = ContactsAddNewVT->Model().IndexOf(Node, Column);
  ContactsVT->clearSelection();
  ContactsAddNewVT->setFocus();
  ContactsAddNewVT->setCurrentIndex(Index);
  ContactsAddNewVT->scrollTo(Index);
  // Scrolling to the cell may have moved the overlay alone. Passing its offset on keeps the
  // columns aligned; the list's scroll signal then runs PlaceAddNewTree, which writes the same
  // value back to the overlay.
  ContactsVT->horizontalScrollBar()->setValue(ContactsAddNewVT->horizontalScrollBar()->value());
  ContactsAddNewVT->edit(Index);
  // The editor's Tab keys come here before the editor's own handling moves the focus away.
  if (TVTCustomEditor* Editor = FAddNewDelegate->Editor(); Editor && Editor->Edit())
  {
    // A composite editor, such as one for dates, has the focus in one of its child widgets, so the
    // filter goes on those too. An event filter sees only the events of the object it is installed
    // on.
    Editor->Edit()->installEventFilter(this);
    for (QWidget* Part : Editor->Edit()->findChildren<QWidget*>())
      Part->installEventFilter(this);
  }
  ContactsAddNewVT->viewport()->update();
}

void TContactsForm::LeaveCellEditors()
{
  // The row's tree counts even when it has the focus with no editor open, since values typed
  // earlier may still be pending and have to be stored before the keyboard moves away.
  const bool AddNewEdited = CellEdited(*ContactsAddNewVT) || ContactsAddNewVT->hasFocus();
  if (!AddNewEdited && !CellEdited(*ContactsVT))
    return;
  // A window opened next gives the keyboard back to the list when it closes, not to a cell's
  // editor, which would keep the window's keys (Ctrl+F among them) for itself.
  if (AddNewEdited)
  {
    // The edit ends before the commit, so that the last value can still reach the pending contact.
    // That report queues a commit of its own, which later finds a new, unmodified contact and
    // stores nothing twice.
    FAddNewDelegate->EndEditNode();
    FAddNewEditColumn = -1;
    CommitAddNew(false);
  }
  else
    static_cast<TContactsRowDelegate*>(ContactsVT->itemDelegate())->EndEditNode();
  ContactsVT->setFocus();
}

void TContactsForm::AddNewTab(bool Back)
{
  // Taken before the edit ends, because a commit rebuilds the row and its current index is lost
  // with it.
  const int From = FAddNewEditColumn >= 0 ? FAddNewEditColumn : ContactsAddNewVT->currentIndex().column();
  FAddNewDelegate->EndEditNode();
  // Ending the edit may have committed the row: nothing is left to move along then.
  if (!AddNewContact() || ContactsAddNewVT->Model().Root().Children.empty())
    return;
  EditAddNewRow(NextVisibleColumn(*ContactsAddNewVT->header(), From, Back));
}

void TContactsForm::CommitAddNew(bool Discard)
{
  TContact* Pending = AddNewContact();
  if (!ContactsAddNewVT->isVisible() || !Pending)
    return;
  // An untouched row is never stored, whether it is left or cancelled. It only goes back to its
  // resting kind, and the same pending contact stays in use.
  if (!Pending->GetModified())
  {
    if (!ContactsAddNewVT->Model().Root().Children.empty())
      ContactsAddNewVT->Model().Root().Children.front()->Kind = AddNewKind;
    ContactsAddNewVT->viewport()->update();
    return;
  }
  if (!Discard)
  {
    // Stored through the view's own list, so that the undo stack sees the addition.
    TContact* Stored = Contacts().AddNew();
    Stored->Assign(*Pending, true);
    // Follows the copy, so that the account chosen here is the one that lasts. With
    // IsCollAdrActive the contact keeps the account it already has.
    Stored->SetidAccount(IsCollAdrActive() ? Stored->GetidAccount() : GetSelectedidAccount());
    Stored->FModified = true;
    Stored->Store(false);
    // Read only after the store; the group below takes the new contact by its id.
    FJustCommitedID = Stored->GetidItem();
    if (TContactGroup* Group = GetSelectedGroup(); Group && !IsCollAdrActive())
    {
      // The undo stack has to receive the group before the contact joins it, or undoing would
      // bring back a state that already includes the addition.
      if (TUndoStack* Stack = GetUndoStack())
        Stack->AddItems(QString::number(Group->GetidItem()), FGrView->GetGroups(), iaModify);
      Group->GetLoadedContacts();
      Group->AddContact(QString::number(Stored->GetidItem()));
      Group->StoreContacts(false);
    }
    // The addition makes the remembered counts stale, so they are dropped before the groups are
    // painted again.
    FItemCounts.clear();
    GroupsVT->viewport()->update();
    // Pending is gone after this call. It is safe to drop by now only because Stored holds a copy
    // of its values.
    NewAddNewContact();
    // When the stored contact could be shown directly, the delayed refresh is skipped. Otherwise,
    // and after a discard, the timer below brings the list up to date.
    if (ShowCommitted(Stored))
      return;
  }
  else
    NewAddNewContact();
  ShowContactsTimer->start();
}

// ---------------------------------------------------------------------------------------------
// Editing in place

int32_t TContactsForm::ColumnField(bool AddNew, int Column) const
{
  // The new-contact row takes the full name in its first-name column (its one column in card
  // mode), split into the first and the last name.
  if (AddNew && (SplitMode() == ModeCards || FContView->GetFieldID(Column) == ContactField::FirstName))
    return 0;
  // A card shows a whole contact and stands for no single field, hence -1. The 0 above is the full
  // name, which the code that creates editors and takes their values tests for before any real
  // field.
  return SplitMode() == ModeCards ? -1 : FContView->GetFieldID(Column);
}

bool TContactsForm::ContactsVTEditing(const TTreeNode& Node, int Column) const
{
  const bool AddNew = NodeIsAddNew(&Node);
  if (SplitMode() == ModeCards)
    return AddNew;
  if (!AddNew)
  {
    // Rows that carry no contact are refused along with read-only contacts. The pending contact
    // skips this test.
    TContact* Contact = NodeContact(&Node);
    if (!Contact || Contact->GetReadOnly())
      return false;
  }
  // The new row's first-name column passes the first test with id 0, yet the second still judges
  // it by the type of the column's own field.
  return FieldEditable(ColumnField(AddNew, Column)) && KindEditable(GetFieldType(Column));
}

std::shared_ptr<TVTCustomEditor> TContactsForm::ContactsVTCreateEditor(TNodeTree& Tree, const QModelIndex& Index)
{
  TTreeNode* Node = Tree.Model().NodeOf(Index);
  if (FLoading || !Node || !ContactsVTEditing(*Node, Index.column()))
    return nullptr;
  const bool AddNew = &Tree == ContactsAddNewVT;
  TContact* Contact = AddNew ? AddNewContact() : NodeContact(Node);
  if (!Contact)
    return nullptr;
  const int Column = Index.column();
  const int64_t ID = Contact->GetidItem();
  auto* Delegate = static_cast<TVTEditDelegate*>(Tree.itemDelegate());
  // The report carries the contact's id and not its pointer, since a reload or a commit can
  // replace the contact while the editor is open. Whether Enter ended the edit is known only at
  // the end, so the delegate's flag is read when the report is made, not here.
  const auto Report = [this, AddNew, ID, Column, Delegate](QAbstractItemView*, const QVariant& Data) {
    ContactsVTNewData(AddNew, ID, Column, Data, Delegate->EditDoneWithEnterKey);
  };
  std::shared_ptr<TVTCustomEditor> Editor;
  const int32_t idField = ColumnField(AddNew, Column);
  const int Kind = SplitMode() == ModeCards ? ftText : GetFieldType(Column);
  if (idField == 0)
    Editor = std::make_shared<TVTTextEdit>(Contact->GetShortText(), Report, true, false, true);
  else if (Kind == ftDate)
    Editor = std::make_shared<TVTDateTimeEdit>(StrToContactDate(Contact->GetFieldByID(idField)), Report);
  else if (Kind == ftComboBox)
  {
    const TContactField* Field = Contacts().GetFields().FindField(idField);
    // A stored value that is no longer among the choices gives index -1, so no entry is chosen. A
    // field that is not found gives an empty list.
    const QStringList Values = Field ? Field->GetValues().Lines() : QStringList();
    // Outside the new-contact row a choice is all the edit is for.
    Editor = std::make_shared<TVTComboBoxEdit>(Values.join(u'\n'), Values.indexOf(Contact->GetFieldByID(idField)),
                                               Report, !AddNew, !AddNew);
  }
  else if (Kind == ftText || Kind == ftInternet)
  {
    const bool Capitalize = idField == ContactField::FirstName || idField == ContactField::LastName || idField == 21;
    // The text is read as HTML here and written back with SetFieldByIDHTML in ContactsVTNewData.
    // The two have to stay a pair, or markup would end up in a plain value.
    Editor = std::make_shared<TVTTagTextEdit>(Contact->GetFieldByIDHTML(idField), Report, false, true, Capitalize,
                                              AddNew, true);
  }
  else
    Editor = std::make_shared<TVTTextEdit>(Contact->GetFieldByID(idField), Report, false, false, AddNew);
  if (AddNew)
  {
    // Tab moves along the row; Up and Down stay in the cell.
    Editor->WantTabs = true;
    Editor->DontEndOnUpDown = true;
    // ContactsKey takes Tab for the row only while this is 0 or more, and AddNewTab starts from
    // it.
    FAddNewEditColumn = Column;
  }
  else
    FAddNewEditColumn = -1;
  return Editor;
}

void TContactsForm::ContactsVTNewData(bool AddNew, int64_t idContact, int Column, const QVariant& Data, bool WithEnter)
{
  TContact* Contact = nullptr;
  if (AddNew)
  {
    Contact = AddNewContact();
    // A late report from an editor whose contact has been replaced carries another id and is
    // dropped, so its value cannot land in the next new contact.
    if (!Contact || Contact->GetidItem() != idContact)
      return;
  }
  else
  {
    Contact = NodeContact(ContactsVT->Model().FindNode(idContact));
    if (!Contact || Contact->GetReadOnly())
      return;
    // Comes before the setters below, so that the undo stack is given the old values.
    if (TUndoStack* Stack = GetUndoStack())
      Stack->AddItems(QString::number(idContact), *Contact->GetList(), iaModify);
  }
  if (!AddNew)
    FAddNewEditColumn = -1;
  const int32_t idField = ColumnField(AddNew, Column);
  const int Kind = SplitMode() == ModeCards ? ftText : GetFieldType(Column);
  // These tests must follow the same order as those in ContactsVTCreateEditor, because the editor
  // chosen there decides what Data holds: a number for a date, an index for a combo box, a string
  // for the others.
  if (idField == 0)
    Contact->SetFullName(Data.toString());
  else if (Kind == ftDate)
    Contact->SetFieldByID(idField, FormatContactDate(TDateTime(Data.toDouble())));
  else if (Kind == ftComboBox)
  {
    const TContactField* Field = Contacts().GetFields().FindField(idField);
    const QStringList Values = Field ? Field->GetValues().Lines() : QStringList();
    // The data is a position in the field's list of values. One outside it, such as -1 for no
    // choice, empties the field.
    const int Chosen = Data.toInt();
    Contact->SetFieldByID(idField, Chosen >= 0 && Chosen < Values.size() ? Values[Chosen] : QString());
  }
  else if (Kind == ftText || Kind == ftInternet)
    Contact->SetFieldByIDHTML(idField, Data.toString());
  else
    Contact->SetFieldByID(idField, Data.toString());
  if (AddNew)
  {
    // The value is the pending contact's at once, so that the next cell's editor along the row
    // starts from it; whether the row was left is known once this editor has closed and any
    // next one opened. Leaving one cell of the row for another keeps the contact pending.
    QTimer::singleShot(0, this, [this, WithEnter] {
      const bool RowEdited = CellEdited(*ContactsAddNewVT);
      if (!RowEdited)
        FAddNewEditColumn = -1;
      // A mouse over the row holds the commit back as well: the click that closed this editor may
      // be about to open the next cell. Enter commits in either case.
      if (WithEnter || (!RowEdited && !ContactsAddNewVT->underMouse()))
        CommitAddNew(false);
      else
        ContactsAddNewVT->viewport()->update();
    });
    return;
  }
  // An existing contact is stored after each cell, unlike the pending one, which waits until its
  // row is left.
  Contact->Store(false);
  ContactsVT->viewport()->update();
}

void TContactsForm::ScrollBelowAddNew(const QModelIndex& Index)
{
  ContactsVT->scrollTo(Index);
  if (!ContactsAddNewVT->isVisible())
    return;
  // The row laid over the list's top hides the row under it: the one above goes there instead.
  const QModelIndex Above = ContactsVT->indexAbove(Index);
  // Positions are valid only after the first scroll. With an overlay of 20 pixels, a row whose top
  // is at 0 would lie hidden; putting the row above it at the top moves it down by that row's
  // height.
  if (Above.isValid() && ContactsVT->visualRect(Index).top() < ContactsAddNewVT->height())
    ContactsVT->scrollTo(Above, QAbstractItemView::PositionAtTop);
}

void TContactsForm::EditFocusedCell()
{
  const QModelIndex Index = ContactsVT->currentIndex();
  TTreeNode* Node = ContactsVT->Model().NodeOf(Index);
  if (FLoading || !Node)
    return;
  // The placeholder in the list opens no editor of its own; the overlay is edited in its stead, in
  // the same column.
  if (NodeIsAddNew(Node))
    EditAddNewRow(Index.column());
  else if (ContactsVTEditing(*Node, Index.column()))
    ContactsVT->edit(Index);
}

// ---------------------------------------------------------------------------------------------
// Clicks and typed keys

void TContactsForm::ContactsVTClick(const QModelIndex& Index)
{
  if (FLoading)
    return;
  // A click in the list means that the new-contact row was left, so what was typed there is stored
  // first.
  CommitAddNew(false);
  TTreeNode* Node = ContactsVT->Model().NodeOf(Index);
  TContact* Contact = NodeContact(Node);
  if (!Contact || SplitMode() == ModeCards || Contact->GetReadOnly())
    return;
  const int32_t idField = FContView->GetFieldID(Index.column());
  const int Kind = GetFieldType(Index.column());
  // Only the status, check boxes and yes/no fields change on a click. A click on another cell ends
  // here, before anything reaches the undo stack.
  if (idField != TContactView::StatusField && Kind != ftCheckBox && Kind != ftYesNo)
    return;
  if (TUndoStack* Stack = GetUndoStack())
    Stack->AddItems(QString::number(Contact->GetidItem()), *Contact->GetList(), iaModify);
  if (idField == TContactView::StatusField)
    Contact->SetStatus(Contact->GetStatus() == isPrivate ? isPublic : isPrivate);
  else
  {
    const QString Now = Contact->GetFieldByID(idField);
    // An empty value is the unticked state and any text the ticked one, so ticking stores the
    // checked text and unticking clears the field.
    if (Kind == ftCheckBox)
      Contact->SetFieldByID(idField, Now.isEmpty() ? GetLangSubStr(CheckedText, 0) : QString());
    else
    {
      const TContactField* Field = Contacts().GetFields().FindField(idField);
      const QStringList Texts = Field ? Field->GetValues().Lines() : QStringList();
      // The first line of the field's values is the yes text and the second the no text; value()
      // gives an empty string for a missing line. An unset field is not equal to Yes, so clicks
      // take it to Yes, then No, then Yes again.
      const QString Yes = Texts.value(0), No = Texts.value(1);
      Contact->SetFieldByID(idField, Now != Yes ? Yes : No);
    }
  }
  Contact->Store(false);
  ContactsVT->update(Index);
}

// Keys that follow each other within FindTypedMs build one prefix: "a" and then "n" looks for
// "an". After a longer pause "n" starts a new search.
bool TContactsForm::FindTyped(const QString& Text)
{
  if (!FSinceTyped.isValid() || FSinceTyped.elapsed() > FindTypedMs)
    FTyped.clear();
  FTyped += Text;
  FSinceTyped.start();
  const int Column = FirstTextColumn();
  for (const auto& Row : ContactsVT->Model().Root().Children)
  {
    // Each search starts at the top and takes the first match, so typing the same letter twice
    // looks for the doubled letter and does not step to the next contact. Rows of a kind other
    // than 0 are passed over.
    if (Row->Kind != 0 || !CellText(*Row, Column).startsWith(FTyped, Qt::CaseInsensitive))
      continue;
    // The focused column is kept, so that F2 after a find edits the same column as before.
    const QModelIndex Found = ContactsVT->Model().IndexOf(
      Row.get(), ContactsVT->currentIndex().isValid() ? ContactsVT->currentIndex().column() : Column);
    ContactsVT->selectionModel()->setCurrentIndex(Found,
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ContactsVT->scrollTo(Found);
    return true;
  }
  // Without a match the selection stays as it was, and the typed text is kept, so further keys
  // within the time still extend it.
  return false;
}

int TContactsForm::FirstTextColumn() const
{
  if (SplitMode() == ModeCards)
    return 0;
  // The columns of images and of the attachments' count lead the default layout: a text is
  // found, and the new row's hint shown, in the first column that shows a value as text.
  const QHeaderView& Header = *ContactsVT->header();
  for (int Visual = 0; Visual < Header.count(); ++Visual)
  {
    const int Column = Header.logicalIndex(Visual);
    const int Kind = GetFieldType(Column);
    if (!Header.isSectionHidden(Column) &&
        (Kind == ftText || Kind == ftComboBox || Kind == ftPhone || Kind == ftInternet || Kind == ftAddress))
      return Column;
  }
  // No visible column shows text, so the first visible one has to do, whatever it holds.
  return FirstVisibleColumn(Header);
}

void TContactsForm::ConnectEditing()
{
  // The cast is unchecked: the list's item delegate has to be a TContactsRowDelegate by the time
  // this runs.
  auto* Rows = static_cast<TContactsRowDelegate*>(ContactsVT->itemDelegate());
  for (auto [Tree, Delegate] :
       {std::pair<TNodeTree*, TVTEditDelegate*>{ContactsVT, Rows}, {ContactsAddNewVT, FAddNewDelegate}})
  {
    // Lambdas cannot capture a structured binding before C++20, so the tree goes into a plain
    // variable first.
    TNodeTree* Owner = Tree;
    Tree->OnEditing = [this](TTreeNode& Node, int Column) { return ContactsVTEditing(Node, Column); };
    // The tree and its model ask separately. Both get the same answer, so that no cell is offered
    // for editing by one and refused by the other.
    Tree->Model().OnCanEdit = [this](const TTreeNode& Node, int Column) { return ContactsVTEditing(Node, Column); };
    Delegate->OnCreateEditor = [this, Owner](const QModelIndex& Index) {
      return ContactsVTCreateEditor(*Owner, Index);
    };
  }
  ContactsAddNewVT->Model().OnGetText = [this](const TTreeNode& Node, int Column) { return CellText(Node, Column); };
  // Escape in the new-contact row drops what was typed there.
  VTWhenEditCancelled(*FAddNewDelegate, *this, [this] {
    FAddNewEditColumn = -1;
    CommitAddNew(true);
    ContactsVT->setFocus();
  });
  connect(ContactsVT, &QAbstractItemView::clicked, this, [this](const QModelIndex& Index) { ContactsVTClick(Index); });
  connect(ContactsAddNewVT, &QAbstractItemView::clicked, this,
          [this](const QModelIndex& Index) { EditAddNewRow(Index.column()); });
  connect(ContactsAddNewVT, &QAbstractItemView::doubleClicked, this, [this] { EditAddNewTimer->start(); });
  // The list's new-contact row hands the keyboard to the row over it.
  connect(ContactsVT->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& Current) {
    if (FLoading)
      return;
    // Left to the event loop, because opening an editor moves the focus and the current cell,
    // which must not happen while the list is still reporting its own change.
    if (NodeIsAddNew(ContactsVT->Model().NodeOf(Current)))
      QTimer::singleShot(0, this, [this, Column = Current.column()] { EditAddNewRow(Column); });
    else if (Current.isValid())
      ScrollBelowAddNew(Current);
    ShowContactTimer->start();
  });
  // The overlay copies the list's columns and offset only when told to. Without these three
  // connections its cells would no longer line up after a resize, a move or a scroll.
  connect(ContactsVT->header(), &QHeaderView::sectionResized, this, [this] { PlaceAddNewTree(); });
  connect(ContactsVT->header(), &QHeaderView::sectionMoved, this, [this] { PlaceAddNewTree(); });
  connect(ContactsVT->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { PlaceAddNewTree(); });
  // Covers the keys pressed while the row itself has the focus; EditAddNewRow adds the filter to
  // each editor it opens.
  ContactsAddNewVT->installEventFilter(this);
}

bool TContactsForm::ContactsKey(QObject* Watched, QKeyEvent* Key)
{
  // Keys on the number pad carry KeypadModifier, which would make the comparisons with NoModifier
  // below fail.
  const Qt::KeyboardModifiers Mods = Key->modifiers() & ~Qt::KeypadModifier;
  auto* Widget = qobject_cast<QWidget*>(Watched);
  // Tab in an editor of the new-contact row moves along the row; a date editor first moves
  // among its own parts.
  if ((Key->key() == Qt::Key_Tab || Key->key() == Qt::Key_Backtab) && FAddNewEditColumn >= 0 && Widget &&
      Widget != ContactsAddNewVT && ContactsAddNewVT->isAncestorOf(Widget) && SplitMode() != ModeCards)
  {
    const bool Back = Key->key() == Qt::Key_Backtab || (Mods & Qt::ShiftModifier);
    if (TVTCustomEditor* Editor = FAddNewDelegate->Editor();
        Editor && qobject_cast<TVTDateTimeEdit*>(Editor) && Editor->Edit())
    {
      QList<QWidget*> Parts;
      for (QWidget* Part : Editor->Edit()->findChildren<QWidget*>())
        if (Part->focusPolicy() & Qt::TabFocus && Part->isVisible() && Part->isEnabled())
          Parts << Part;
      // With three parts, Tab in part 0 goes to part 1, while Tab in part 2 leaves the cell. A
      // widget that is not among the parts gives -1 and leaves the cell too.
      const qsizetype At = Parts.indexOf(Widget);
      if (At >= 0 && (Back ? At > 0 : At + 1 < Parts.size()))
      {
        Parts[Back ? At - 1 : At + 1]->setFocus(Back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
        return true;
      }
    }
    AddNewTab(Back);
    return true;
  }
  if (FLoading)
    return false;
  if (Watched == ContactsAddNewVT && !CellEdited(*ContactsAddNewVT))
  {
    if (Key->key() == Qt::Key_Down && Mods == Qt::NoModifier)
    {
      // Down leaves the row for the first contact under it.
      CommitAddNew(false);
      // Looked up after the commit, which can change the list's rows.
      const auto& Rows = ContactsVT->Model().Root().Children;
      for (const auto& Row : Rows)
        if (!NodeIsAddNew(Row.get()))
        {
          ContactsVT->setFocus();
          ContactsVT->selectionModel()->setCurrentIndex(
            ContactsVT->Model().IndexOf(Row.get()), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
          break;
        }
      return true;
    }
    if ((Key->key() == Qt::Key_F2 || Key->key() == Qt::Key_Return || Key->key() == Qt::Key_Enter) &&
        Mods == Qt::NoModifier)
    {
      EditAddNewRow();
      return true;
    }
    return false;
  }
  // While a cell of the list is edited, its editor gets the keys untouched.
  if (Watched != ContactsVT || CellEdited(*ContactsVT))
    return false;
  if (Key->key() == Qt::Key_F2 && Mods == Qt::NoModifier)
  {
    EditFocusedCell();
    return true;
  }
  if ((Key->key() == Qt::Key_Left || Key->key() == Qt::Key_Right) && Mods == Qt::NoModifier &&
      SplitMode() != ModeCards && ContactsVT->currentIndex().isValid())
  {
    // Rows are selected whole, yet the focused cell moves along the row: F2 edits it.
    const QModelIndex Now = ContactsVT->currentIndex();
    const QHeaderView& Header = *ContactsVT->header();
    int Visual = Header.visualIndex(Now.column());
    // Steps over hidden columns without wrapping. At either edge Visual ends at -1 or Count and
    // the focus stays put, but the key still counts as handled.
    do
      Visual += Key->key() == Qt::Key_Left ? -1 : 1;
    while (Visual >= 0 && Visual < Header.count() && Header.isSectionHidden(Header.logicalIndex(Visual)));
    if (Visual >= 0 && Visual < Header.count())
    {
      const QModelIndex Next = Now.sibling(Now.row(), Header.logicalIndex(Visual));
      // NoUpdate moves the current cell and leaves the selected row alone.
      ContactsVT->selectionModel()->setCurrentIndex(Next, QItemSelectionModel::NoUpdate);
      ContactsVT->scrollTo(Next);
      ContactsVT->viewport()->update();
    }
    return true;
  }
  // A typed key finds: a stray key in a list being browsed never replaces a stored value.
  const QString Text = Key->text();
  // A space only continues a search under way, as in "van d"; otherwise it is left to the list.
  // Delete can arrive with 0x7F as its text, which sorts above the space and has to be excluded by
  // itself.
  const bool Typing = FSinceTyped.isValid() && FSinceTyped.elapsed() <= FindTypedMs && !FTyped.isEmpty();
  if (!Text.isEmpty() && (Mods & ~Qt::ShiftModifier) == Qt::NoModifier &&
      (Text[0] > QChar(u' ') || (Text[0] == QChar(u' ') && Typing)) && Text[0] != QChar(0x7F))
  {
    FindTyped(Text);
    return true;
  }
  return false;
}
