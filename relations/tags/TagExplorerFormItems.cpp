/*
 * Fills the item list from the selected tags and runs the commands on its rows. UpdateItems
 * gathers the ids into FItems, Search puts them through the module and text tests, and GetItem
 * finds each item in lists by kind that FLists loads on first use. The rows hold plain pointers
 * into those lists, so the model is cleared before the lists or their items go. Both long loops
 * let window messages run, so UpdateItems can be entered again while FLoading is set; that call
 * only raises FCancelSearch and FUpdatePending, and the outer run acts on them.
 */
#include "relations/tags/TagExplorerForm.h"

#include "controls/SearchEdit.h"
#include "foundation/core/ItemID.h"
#include "foundation/core/LangTexts.h"
#include "foundation/core/Prompt.h"
#include "foundation/settings/Params.h"
#include "foundation/text/DateTexts.h"
#include "foundation/ui/ItemEditors.h"
#include "foundation/ui/MenuItems.h"
#include "foundation/ui/NodeTree.h"
#include "foundation/ui/PickMenus.h"
#include "foundation/ui/Scaling.h"
#include "foundation/ui/TreeNodes.h"
#include "model/items/ItemUtils.h"
#include "model/items/WriteTransaction.h"
#include "model/items/ZELKItem.h"
#include "model/items/ZELKItemList.h"
#include "model/mail/MessageList.h"
#include "model/types/ContactList.h"
#include "model/types/Note.h"
#include "model/types/PassEntryList.h"
#include "model/types/TaskList.h"
#include "model/types/ToDoList.h"
#include "model/views/SearchView.h"
#include "relations/report/PreviewForm.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QStyledItemDelegate>
#include <QTimer>
#include <algorithm>
#include <set>
#include <utility>

// The explorer's item list: the items of the selected tags, searched and limited to a module, its
// columns, and the item commands (open, go to, delete, print).

namespace
{
constexpr int NothingFoundText = /*lang*/ 8840;
constexpr int DeleteItemsText = /*lang*/ 2807;
constexpr int ReadOnlyText = /*lang*/ 215;
constexpr int WarningCaption = /*lang*/ 81;
constexpr int QuestionCaption = /*lang*/ 82;

// A key of the explorer's own lists: the item type, or the collected addresses.
constexpr int CollectedKey = 100;

QString TimeText(TDateTime Value)
{
  return Value.IsNone() ? QString() : DateTimeText(Value);
}
}  // namespace

// Stays empty while a search runs, since the list may have no rows yet although matches are still
// to come.
QString TTagExplorerForm::ItemsEmptyText() const
{
  const QString Text = TagFilterEd->text().trimmed();
  if (!FSearchInItems || Text.isEmpty() || FLoading || ItemsVT->Model().rowCount() > 0)
    return {};
  return GetLangStr(NothingFoundText).arg(Text);
}

// Built on the first call and kept, so later calls return the same columns with the user's changes
// in them.
TSearchView& TTagExplorerForm::GetAllItemsView()
{
  if (FAllItemsView)
    return *FAllItemsView;
  FAllItemsView = std::make_unique<TSearchView>(FDB);
  TSearchView& View = *FAllItemsView;
  View.Load(ExplorerParent);
  TFieldList& Fields = View.GetFields();
  // One field with a nonzero parent is enough to count the layout as stored; the default widths
  // and visibility below are then left out, so they don't overwrite the user's.
  bool Stored = false;
  for (int I = 0; I < Fields.Count(); ++I)
    Stored = Stored || Fields[I]->FidParent != 0;
  // Width and visibility go only to a field created here; one that was already loaded keeps its
  // own.
  const auto Ensure = [&Fields](int32_t ID, int32_t Width, bool Visible) {
    TField* Field = Fields.FindField(ID);
    if (!Field)
    {
      Field = Fields.AddNew();
      Field->FidField = ID;
      Field->SetWidth(Width);
      Field->SetVisible(Visible);
    }
    return Field;
  };
  if (!Stored)
  {
    for (int I = 0; I < Fields.Count(); ++I)
    {
      TField* Field = Fields[I];
      const int32_t ID = Field->FidField;
      Field->SetVisible(ID == 1001 || ID == 1002 || ID == 1003);
      if (ID == 1001)
        Field->SetWidth(28);
      else if (ID == 1002 || ID == 1010 || ID == 1099)
        Field->SetWidth(220);
      else if (ID == 1003)
        Field->SetWidth(110);
    }
    // The loop above may just have hidden this field, and Ensure leaves an existing field as it
    // is, so it is made visible separately.
    Ensure(TSearchView::LastChangedField, 110, true)->SetVisible(true);
    for (int I = 0; I < Fields.Count(); ++I)
      Fields[I]->SetIndex(I);
  }
  // Runs for stored layouts too: one without these columns gets them hidden, so the header menu
  // can still offer them.
  Ensure(TSearchView::TagsField, 220, false);
  Ensure(TSearchView::NotesField, 220, false);
  // Runs backwards because deleting a field shifts the ones after it: going up, the field that
  // follows a deleted one would be skipped.
  for (int I = Fields.Count() - 1; I >= 0; --I)
  {
    const int32_t ID = Fields[I]->FidField;
    if (ID != 1001 && ID != 1002 && ID != 1003 && ID != 1008 && ID != 1010 && ID != 1099)
      Fields.DeleteField(I);
  }
  return View;
}

QString TTagExplorerForm::GetAllItemsFieldName(int32_t id)
{
  return id >= 1000 && id <= 1099 ? GetAllItemsView().GetName(id) : QString();
}

QString TTagExplorerForm::GetAllItemsFieldText(TZELKItem& Item, int32_t id)
{
  switch (id)
  {
  case TSearchView::TitleField:
  {
    // Contacts and groups may have a blank subject; their short text then stands in, so the row
    // still has a title.
    const TItemType Type = GetItemType(Item.GetidItem());
    if ((Type == itContact || Type == itContGroup) && Item.FSubject.trimmed().isEmpty())
      return Item.GetShortText();
    return ItemSubj(Item);
  }
  case TSearchView::CreatedField: return TimeText(Item.FCreated);
  case TSearchView::LastChangedField: return TimeText(Item.FLastChanged);
  case TSearchView::TagsField: return Item.GetTags();
  case TSearchView::NotesField: return ItemNotes(Item);
  default: return {};
  }
}

// Only nodes of kind 0 with an item pass; the cast relies on such nodes carrying a TZELKItem, as
// Search adds them.
TZELKItem* TTagExplorerForm::NodeItem(const TTreeNode* Node) const
{
  return Node && Node->Kind == 0 && Node->Item ? static_cast<TZELKItem*>(Node->Item) : nullptr;
}

// The lists come back unloaded; GetItem loads them with the ids in FItems. An unknown key gives
// null.
std::unique_ptr<TZELKItemList> TTagExplorerForm::MakeList(int Key)
{
  switch (Key)
  {
  case itContact: return std::make_unique<TContactList>(FDB);
  case CollectedKey: return std::make_unique<TContactList>(FDB, 0, true);
  case itContGroup: return std::make_unique<TContactList>(FDB, 0, false, true);
  case itNote: return std::make_unique<TNoteList>(FDB);
  case itTask: return std::make_unique<TTaskList>(FDB);
  case itToDo: return std::make_unique<TToDoList>(FDB);
  case itMessage: return std::make_unique<TMessageList>(FDB);
  case itPassEntry: return std::make_unique<TPassEntryList>(FDB);
  default: return nullptr;
  }
}

// The first request for a kind loads its list with all of FItems, for example "12,40,7", and later
// requests only look the id up. The pointer belongs to the list in FLists and ends with it.
TZELKItem* TTagExplorerForm::GetItem(int64_t ID)
{
  const TItemType Type = GetItemType(ID);
  const auto List = [this](int Key) -> TZELKItemList* {
    auto& Slot = FLists[Key];
    if (!Slot)
    {
      Slot = MakeList(Key);
      if (!Slot)
        return nullptr;
      Slot->Load(FItems.join(u','));
    }
    return Slot.get();
  };
  TZELKItem* Item = nullptr;
  switch (Type)
  {
  case itContact:
    // A contact id doesn't tell whether the address was collected, so the ordinary contacts are
    // tried first and the collected ones, loaded only on a miss, second.
    Item = List(itContact)->FindItem(ID);
    if (!Item)
      Item = List(CollectedKey)->FindItem(ID);
    break;
  case itContGroup:
  case itNote:
  case itTask:
  case itToDo:
  case itMessage:
  case itPassEntry: Item = List(Type)->FindItem(ID); break;
  default: break;
  }
  return Item;
}

bool TTagExplorerForm::ItemOfModule(int64_t ID) const
{
  const int Type = GetItemType(ID);
  // The range is tested before the type is used as an index into ItemTypeModule below.
  if (Type < 0 || Type > 31 || std::find(std::begin(ListedTypes), std::end(ListedTypes), Type) == std::end(ListedTypes))
    return false;
  // Module 0 lets every listed kind through; it is also what counts when the box has no current
  // entry.
  const int Module = ModulesCB->currentIndex() >= 0 ? static_cast<int>(ModulesCB->currentData().toLongLong()) : 0;
  return Module == 0 || Params::ItemTypeModule[Type] == Module;
}

TTreeNode* TTagExplorerForm::FocusedItemNode() const
{
  TTreeNode* Node = ItemsVT->FocusedNode();
  return NodeItem(Node) ? Node : nullptr;
}

void TTagExplorerForm::StoreItemColumns()
{
  // Saves only while the header shows this view's columns; otherwise widths and order would be
  // written to the wrong fields.
  if (FAllItemsView && ItemsVT->Model().columnCount() == FAllItemsView->GetColumnCount() &&
      ItemsVT->GetColumnLayout() == FAllItemsView.get())
    VTHeaderStoreColumns(*ItemsVT->header(), *FAllItemsView);
}

void TTagExplorerForm::UpdateAllItemsViewColumns()
{
  TSearchView& View = GetAllItemsView();
  ItemsVT->SetColumnLayout(&View);
  // The kind column shows an icon, the others their captions in capitals.
  QStringList Captions;
  int KindColumn = -1;
  for (int I = 0; I < View.GetColumnCount(); ++I)
  {
    const int32_t ID = View.GetFieldID(I);
    if (ID == TSearchView::KindField)
      KindColumn = I;
    Captions << (ID == TSearchView::KindField ? QString() : View.GetFieldName(ID).toUpper());
  }
  ItemsVT->Model().SetColumns(Captions);
  // The tags column may have moved or gone with the new layout, so its delegate is taken off the
  // old position before the new one is looked up.
  if (FTagsColumn >= 0)
    ItemsVT->setItemDelegateForColumn(FTagsColumn, nullptr);
  FTagsColumn = View.FindFieldColumn(TSearchView::TagsField);
  if (FTagsColumn >= 0)
    ItemsVT->setItemDelegateForColumn(FTagsColumn, FTagsDelegate);
  // Rows hang under no parent: the title column is the tree's, without an indent before it.
  ItemsVT->setRootIsDecorated(false);
  ItemsVT->setTreePosition(std::max(0, View.FindFieldColumn(TSearchView::TitleField)));
  if (KindColumn >= 0)
    ItemsVT->Model().SetColumnIcon(KindColumn, style()->standardIcon(QStyle::SP_FileIcon));
}

void TTagExplorerForm::UpdateItems(bool ReloadLists, bool KeepSelected, bool RebuildColumns)
{
  if (FLoading)
  {
    // The running search starts again; a new id list waits for the timer once it has ended.
    FCancelSearch = true;
    FUpdatePending = true;
    return;
  }
  FCancelSearch = false;
  FLoading = true;
  FHintID = 0;  // the items may have changed
  QElapsedTimer Clock;
  Clock.start();
  // The ids of the selected tags' items, each once; every tagged item without a selection.
  const QStringList Tags = SelectedTags();
  std::set<QString> IDs;
  for (const QString& Tag : Tags.isEmpty() ? QStringList{QStringLiteral("\r")} : Tags)
  {
    for (const QString& ID : SplitIDs(LoadItemsOfTag(FDB, Tag)))
      IDs.insert(ID);
    // Messages run at most about every FProcessEvery milliseconds. If one of them asks for another
    // update, this run ends before FItems or the rows change, and the timer starts a fresh one.
    if (Clock.elapsed() >= FProcessEvery)
    {
      ProcessMessages();
      Clock.restart();
      LoadingLbl->show();
      if (FCancelSearch)
      {
        FLoading = false;
        LoadingLbl->hide();
        if (std::exchange(FUpdatePending, false))
          UpdateTimer->start();
        return;
      }
    }
  }
  // The set orders ids as text, so "10" comes before "9"; the comparison below only needs the
  // order to be the same each time.
  const QStringList Found(IDs.begin(), IDs.end());
  // Lists loaded for other ids would not hold the new ones.
  ReloadLists = ReloadLists || Found != FItems;
  FItems = Found;
  // Remembered before the rows are cleared. With no focused row SelectedID keeps its value, which
  // is how DeleteMIClick hands over the row to select next.
  if (TTreeNode* Focused = FocusedItemNode())
    SelectedID = Focused->NodeID();
  if (RebuildColumns)
    UpdateAllItemsViewColumns();
  if (ReloadLists)
  {
    // Rows first, lists second: the nodes point to items that the lists own.
    ItemsVT->Model().Clear();
    FLists.clear();
  }
  // A cancelled pass leaves part of its rows behind, so each pass starts from an empty model.
  // FItems stays the same between passes; only the text and module are read anew.
  while (!FCancelSearch)
  {
    ItemsVT->Model().Clear();
    Search(KeepSelected);
    if (FClosing)
    {
      FLoading = false;
      return;
    }
    if (!FCancelSearch)
      break;
    FCancelSearch = false;  // asked to start again: the module or the text changed
  }
  // Rows arrive in batches in the text order of their ids, so they are sorted once after the last
  // batch.
  ItemsVT->Model().Sort();
  if (TTreeNode* Node = SelectedID ? ItemsVT->Model().FindNode(SelectedID) : nullptr)
  {
    const QModelIndex Index = ItemsVT->Model().IndexOf(Node);
    ItemsVT->selectionModel()->setCurrentIndex(Index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ItemsVT->scrollTo(Index);
  }
  LoadingLbl->hide();
  FLoading = false;
  ItemsVT->viewport()->update();
  if (FUpdatePending)
  {
    FUpdatePending = false;
    UpdateTimer->start();
  }
}

// Adds the matching items in batches, so rows appear while a long search is still running. It
// returns early on a cancel or on closing, and UpdateItems decides what follows.
void TTagExplorerForm::Search(bool KeepSelected)
{
  FCancelSearch = false;
  const QString Text = FSearchInItems ? TagFilterEd->text().trimmed().toUpper() : QString();
  QElapsedTimer Clock;
  Clock.start();
  std::vector<TZELKItem*> Found;
  for (const QString& Text64 : FItems)
  {
    if (Clock.elapsed() >= FProcessEvery)
    {
      // The batch is emptied after it is added, or the next flush would add the same items again.
      ItemsVT->Model().AddNodes(nullptr, Found);
      Found.clear();
      ProcessMessages();
      Clock.restart();
      if (FCancelSearch || FClosing)
        return;
      LoadingLbl->setGeometry(SPix(this, 10), SPix(this, 30), LoadingLbl->sizeHint().width(),
                              LoadingLbl->sizeHint().height());
      LoadingLbl->show();
    }
    const int64_t ID = Text64.toLongLong();
    // Tested before GetItem, so kinds outside the chosen module don't get their lists loaded.
    if (!ItemOfModule(ID))
      continue;
    TZELKItem* Item = GetItem(ID);
    if (!Item)
      continue;
    // With KeepSelected the selected item stays listed even if it no longer matches the text,
    // though the module test above still applies. The space keeps the text and tags apart: "plan"
    // followed by the tag "et" must not match "planet".
    if (!Text.isEmpty() && !(KeepSelected && ID == SelectedID) &&
        !(Item->GetFullText() + u' ' + Item->GetTags()).toUpper().contains(Text))
      continue;
    Found.push_back(Item);
  }
  ItemsVT->Model().AddNodes(nullptr, Found);
}

void TTagExplorerForm::FieldsPMPopup()
{
  TSearchView& View = GetAllItemsView();
  QList<TColumnPick> Columns;
  for (int I = 0; I < View.GetColumnCount(); ++I)
    Columns.push_back({View.GetFieldName(View.GetFieldID(I)), !ItemsVT->header()->isSectionHidden(I)});
  UpdateFieldsMenu(FieldsPM, Columns, [this](QAction* Item) { FieldsPMClick(ActionTag(Item)); });
}

void TTagExplorerForm::FieldsPMClick(int Column)
{
  TSearchView& View = GetAllItemsView();
  if (Column < 0 || Column >= View.GetColumnCount())
    return;
  // The new state, not the present one: a hidden column becomes visible and the other way round.
  // View and header are both changed so that they agree.
  const bool Visible = ItemsVT->header()->isSectionHidden(Column);
  View.SetColumnVisible(Column, Visible);
  ItemsVT->header()->setSectionHidden(Column, !Visible);
  // A column shown at width 0 would still be invisible, so it gets its stored width, but at least
  // 60 scaled pixels.
  if (Visible && ItemsVT->header()->sectionSize(Column) == 0)
    ItemsVT->header()->resizeSection(Column, std::max(View.GetColumnWidth(Column), SPix(this, 60)));
}

// Also called by PrintMIClick to bring the print action's state up to date. Opening, going to and
// deleting need a focused row in a focused list; printing needs only some row.
void TTagExplorerForm::ItemsPMPopup()
{
  TTreeNode* Node = FocusedItemNode();
  const bool Focused = ItemsVT->hasFocus() && Node;
  const bool Editable = Focused && CanEditItemType(GetItemType(Node->NodeID()) & 0x7F);
  DetailsMI->setEnabled(Editable);
  GoToItemMI->setEnabled(Editable);
  DeleteMI->setEnabled(Focused);
  PrintMI->setEnabled(ItemsVT->Model().rowCount() > 0);
}

void TTagExplorerForm::DetailsMIClick()
{
  // The row and its type are tested again here, so the command doesn't depend on the menu having
  // been opened first.
  TTreeNode* Node = FocusedItemNode();
  if (Node && CanEditItemType(GetItemType(Node->NodeID()) & 0x7F))
    OpenItem(Node->NodeID());
}

void TTagExplorerForm::GoToItemMIClick()
{
  TTreeNode* Node = FocusedItemNode();
  if (Node && CanEditItemType(GetItemType(Node->NodeID()) & 0x7F))
    GoToItem(Node->NodeID());
}

void TTagExplorerForm::DeleteMIClick()
{
  TTreeNode* Focused = FocusedItemNode();
  if (!Focused)
    return;
  // The focused row joins the selection, so the command acts on at least that one.
  ItemsVT->selectionModel()->select(ItemsVT->Model().IndexOf(Focused),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
  std::vector<TZELKItem*> Items;
  for (TTreeNode* Node : ItemsVT->SelectedNodes())
    if (TZELKItem* Item = NodeItem(Node))
      Items.push_back(Item);
  // A single read-only item stops the whole deletion, before the question is asked.
  if (std::any_of(Items.begin(), Items.end(), [](const TZELKItem* Item) { return Item->GetStatusReadOnly(); }))
  {
    PromptMessageBox(GetLangStr(ReadOnlyText), GetLangStr(WarningCaption), MB_OK | MB_ICONWARNING);
    return;
  }
  if (PromptMessageBox(GetLangStr(DeleteItemsText), GetLangStr(QuestionCaption), MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  // Read once the question is answered: holding Shift at that moment bypasses the trash.
  const bool ToTrash = !(QApplication::keyboardModifiers() & Qt::ShiftModifier);
  // The focus goes to the next row that stays; the rows go before their items do.
  SelectedID = VTGetNextNotSelectedID(*ItemsVT);
  ItemsVT->Model().Clear();
  {
    // The inner block ends the transaction before UpdateItems reads the lists again.
    TWriteTransaction Transaction(FDB, false);
    for (TZELKItem* Item : Items)
    {
      const TItemType Type = GetItemType(Item->GetidItem());
      // Contact groups, and collected addresses, are not deleted from here.
      if (Type == itContGroup || (Type == itContact && !FLists[itContact]->FindItem(Item->GetidItem())))
        continue;
      if (auto It = FLists.find(Type); It != FLists.end() && It->second)
        It->second->DeleteItem(Item, ToTrash, nullptr, true);
    }
    Transaction.Commit();
  }
  UpdateItems(true, true, false);
}

TReportCell TTagExplorerForm::GetTableItemText(const QModelIndex& Row, int Column)
{
  TZELKItem* Item = NodeItem(ItemsVT->Model().NodeOf(Row));
  if (!Item)
    return {};
  const int32_t ID = GetAllItemsView().GetFieldID(Column);
  // The kind column has no text, so its icon goes into the report as a small image.
  if (ID == TSearchView::KindField)
    return {QString(), ItemsVT->Model().OnGetIcon(*ItemsVT->Model().NodeOf(Row), Column).pixmap(12, 12).toImage()};
  return {GetAllItemsFieldText(*Item, ID), {}};
}

void TTagExplorerForm::PrintMIClick()
{
  ItemsPMPopup();
  if (!PrintMI->isEnabled())
    return;
  TTableReport Report;
  TableReport(Report, ItemsVT, [this](const QModelIndex& Row, int Column) { return GetTableItemText(Row, Column); });
  if (ShowReport)
    ShowReport(this, Report);
  else
    ShowPreviewReport(this, Report);
}
