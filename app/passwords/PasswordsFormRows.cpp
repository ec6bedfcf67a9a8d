#include "app/passwords/PasswordsForm.h"

#include "app/passwords/PassFindFilters.h"
#include "foundation/ui/TreeHeader.h"
#include "model/types/PassEntryList.h"
#include "model/types/PassGroup.h"
#include "model/views/PassEntryView.h"

#include <QHash>
#include <algorithm>
#include <QItemSelectionModel>

// The rows of a few changed entries are brought up to date where they stand: a changed entry's
// row moves to the place the list's sort gives it, a new one that the view would show is
// inserted there, one the view no longer shows leaves. The rows between them, the selection and
// the scroll position stay as they are; a rebuild of every row would cost the whole list.
void TPasswordsForm::MergeEntryRows(const QStringList& Changed, bool RowsGone)
{
  TTreeModel& Model = PassEntriesVT->Model();
  TTreeNode& Root = Model.Root();
  QStringList Members;
  if (TPassGroup* Group = GetSelectedGroup())
    Members = Group->GetLoadedPassEntries();
  // The places and shown entries a keystroke reuses are those of the list before the change.
  FPlaces.clear();
  FShownEntries.clear();
  FLeftOutEntries.clear();
  FFoundBefore.clear();
  const TPassEntryFilter::TUpdate Matching(FFilter, *FPassView);

  // Equal rows stand in the list's order, as the stable sort of a rebuild leaves them; the
  // list's places are counted only when two rows compare equal.
  QHash<const TZELKItem*, int> ListPlaces;
  const auto ListPlace = [&](const TTreeNode& Node) {
    if (ListPlaces.isEmpty())
      for (int I = 0; I < PassEntries().Count(); ++I)
        ListPlaces.insert(PassEntries().Get(I), I);
    return ListPlaces.value(NodeEntry(&Node), -1);
  };
  const auto Before = [&](const TTreeNode& A, const TTreeNode& B) {
    const int Order = Model.OnCompareNodes(A, B);
    return Order != 0 ? Order < 0 : ListPlace(A) < ListPlace(B);
  };

  bool RowsCameOrWent = RowsGone;
  for (const QString& Text : Changed)
  {
    const int64_t ID = Text.toLongLong();
    auto* Entry = static_cast<TPassEntry*>(PassEntries().FindItem(ID));
    // A walk when the index of ids is not built: building it for a few rows costs more (a
    // hundred times more at 50,000 rows).
    TTreeNode* Node = Model.FindNodes({ID}).front();
    if (!Entry || !EntryMatches(*Entry, Members, false))
    {
      RowsCameOrWent = RowsCameOrWent || Node != nullptr;
      Model.DeleteNode(Node);
      continue;
    }
    TTreeNode* New = nullptr;
    if (!Node)
    {
      New = Node = Model.InsertNode(nullptr, static_cast<int>(Root.Children.size()), Entry);
      RowsCameOrWent = true;
    }
    // The rows other than this one, by their place among them.
    const int Own = Node->Row;
    const int Others = static_cast<int>(Root.Children.size()) - 1;
    const auto Other = [&](int I) { return Root.Children[I < Own ? I : I + 1].get(); };
    int Low = 0;
    int High = Others;
    while (Low < High)
    {
      const int Middle = (Low + High) / 2;
      if (Before(*Other(Middle), *Node))
        Low = Middle + 1;
      else
        High = Middle;
    }
    if (Low != Own)
    {
      if (Low < Others)
        Model.MoveNode(Node, Other(Low), dmAbove);
      else
        Model.MoveNode(Node, Other(Others - 1), dmBelow);
    }
    if (!New)
      Model.NodeChanged(Node);
  }

  if (!PassEntriesVT->FocusedNode() || PassEntriesVT->FocusedNode()->Kind != 0)
  {
    FocusFirstEntry();
    RowsCameOrWent = true;
  }
  if (Layout() != lyList)
    VTHeaderShrink(*PassEntriesVT, FPassView.get(), PassEntriesVT->width(), PassEntriesAddNewVT);
  // The counts in the status bar and beside the find box change only when rows came or went
  // (counting them walks every row).
  if (RowsCameOrWent)
  {
    UpdateStatusBar();
    if (FindFilters)
      FindFilters->ListUpdated();
  }
  UpdateCustomizedPnl();
}

void TPasswordsForm::FocusFirstEntry(const std::vector<TPassEntry*>* Shown, size_t FirstRow)
{
  TTreeModel& Model = PassEntriesVT->Model();
  const int64_t ID = FPassView->GetSelectedID();
  TTreeNode* Focus = nullptr;
  if (ID != 0 && !Shown)
    Focus = Model.FindNode(ID);
  else if (ID != 0)
  {
    const auto* Entry = static_cast<const TPassEntry*>(PassEntries().FindItem(ID));
    const auto It = Entry ? std::find(Shown->begin(), Shown->end(), Entry) : Shown->end();
    if (It != Shown->end())
      Focus = Model.Root().Children[FirstRow + static_cast<size_t>(It - Shown->begin())].get();
  }
  if (!Focus)
    for (const auto& Node : Model.Root().Children)
      if (Node->Kind == 0)
      {
        Focus = Node.get();
        break;
      }
  if (Focus)
    PassEntriesVT->selectionModel()->setCurrentIndex(Model.IndexOf(Focus),
                                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}
