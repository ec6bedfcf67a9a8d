#include "app/passwords/PasswordsForm.h"

#include "controls/LetterBar.h"
#include "app/passwords/PassEntryHints.h"
#include "app/passwords/PassFindFilters.h"
#include "controls/SearchEdit.h"
#include "controls/VTEditors.h"
#include "platform/desktop/KeysWaiting.h"
#include "foundation/core/Clipboard.h"
#include "foundation/core/StatusDisplay.h"
#include "foundation/db/DB.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/text/SearchQuery.h"
#include "foundation/ui/CustomDraw.h"
#include "foundation/ui/Scaling.h"
#include "foundation/ui/TreeNodes.h"
#include "model/items/ItemUtils.h"
#include "model/items/UndoStack.h"
#include "model/types/PassEntryList.h"
#include "model/types/PassGroupList.h"
#include "model/views/PassEntryView.h"
#include "model/views/PassGroupView.h"
#include "relations/columns/CustomizeDialog.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSplitter>
#include <QThread>
#include <QTimer>

#include <QToolButton>
#include <algorithm>
#include <numeric>
#include <optional>

// The passwords view's entry list: its layouts and panes, the entries shown and found, cells and
// in-place edits, the quick-add row and the columns.

namespace
{
constexpr int QuickAddText = /*lang*/ 1898;
constexpr int CopiedText = /*lang*/ 6829;
constexpr int32_t RetiredField = 804;
const QString MaskedText = QString(8, QChar(0x2022));
}  // namespace

// ---------------------------------------------------------------------------------------------
// Layout

TPasswordsForm::TLayout TPasswordsForm::Layout() const
{
  if (!Params::Passwords.VerticalSplit)
    return lyDetailsBelow;
  return Params::Passwords.VertEntryMode ? lyList : lyDetailsRight;
}

void TPasswordsForm::SetLayout(TLayout Value)
{
  SaveData();
  Params::Passwords.VerticalSplit = Value > 0;
  Params::Passwords.VertEntryMode = Value == lyList;
  UpdatePassSplit();
  FFieldsChanged = true;
  UpdatePassEntries({}, false);
}

void TPasswordsForm::UpdatePassSplit()
{
  const bool Right = Params::Passwords.VerticalSplit;
  Splitter1->setOrientation(Right ? Qt::Horizontal : Qt::Vertical);
  // The preview takes what the window gains or loses beside the lists in the right layouts, the
  // lists above the preview in the bottom one.
  Splitter1->setStretchFactor(0, Right ? 0 : 1);
  Splitter1->setStretchFactor(1, Right ? 1 : 0);
  GroupsVT->setVisible(!Params::Passwords.HideGroups);
  const int Groups = Params::Passwords.HideGroups ? 0 : SPix(this, Params::MainForm.PassGroupsWidth);
  const int Total = Right ? Splitter1->width() : Splitter1->height();
  // The width kept is the entry list's: a group tree beside it comes on top, so that the list
  // keeps its room whether the tree shows or not.
  const int ListSize = Right ? SPix(this, Params::MainForm.PassWidth) + Groups + Splitter2->handleWidth()
                             : Total - SPix(this, Params::MainForm.PassHeight);
  if (Total > 0)
  {
    Splitter1->setSizes({std::clamp(ListSize, 0, Total), std::max(Total - ListSize, 0)});
    FSplitPlaced = true;
  }
  Splitter2->setSizes({Groups, std::max(Splitter2->width() - Groups, SPix(this, 100))});
}

namespace
{
// A size on the screen back at 96 pixels per inch, as the settings keep it.
int UnSPix(const QWidget* Widget, int Pixels)
{
  const int Dpi = Widget->logicalDpiY();
  return Dpi > 0 ? (Pixels * 96 + Dpi / 2) / Dpi : Pixels;
}
}

void TPasswordsForm::StoreSplit()
{
  if (!FSplitPlaced)
    return;
  if (!Params::Passwords.HideGroups && GroupsVT->width() > 0)
    Params::MainForm.PassGroupsWidth = UnSPix(this, GroupsVT->width());
  if (Params::Passwords.VerticalSplit)
  {
    const int Groups = Params::Passwords.HideGroups ? 0 : GroupsVT->width() + Splitter2->handleWidth();
    Params::MainForm.PassWidth = UnSPix(this, std::max(ListsPan->width() - Groups, 0));
  }
  else
    Params::MainForm.PassHeight = UnSPix(this, PreviewPnl->height());
}

void TPasswordsForm::HideGrSBClick(bool Toggle)
{
  if (Toggle)
    Params::Passwords.HideGroups = !Params::Passwords.HideGroups;
  const bool Hidden = Params::Passwords.HideGroups;
  GroupsVT->setVisible(!Hidden);
  if (!Hidden)
    Splitter2->setSizes({SPix(this, Params::MainForm.PassGroupsWidth), std::max(Splitter2->width(), 400)});
  // The keyboard stays in the view: a tree that took the focus with it leaves it to the list.
  if (Hidden && GroupsVT->hasFocus())
    PassEntriesVT->setFocus();
  emit GroupsHiddenChanged(Hidden);
}

void TPasswordsForm::resizeEvent(QResizeEvent* event)
{
  TSyncForm::resizeEvent(event);
  // The layout's sizes need the splitter's real size: the first one it gets.
  if (!FSplitPlaced)
    UpdatePassSplit();
  PlaceAddNewTree();
}

void TPasswordsForm::PlaceAddNewTree()
{
  const bool Visible = Params::Passwords.QuickAdd && AddNewEntry();
  PassEntriesAddNewVT->setVisible(Visible);
  ListSortBtn->setVisible(Layout() == lyList);
  if (!Visible)
    return;
  const QRect Viewport = PassEntriesVT->viewport()->geometry();
  const int Top = Viewport.top();
  // Exactly over the list's placeholder row, which keeps the place free.
  int Height =
    PassEntriesVT->Model().Root().Children.empty()
      ? 0
      : PassEntriesVT->visualRect(PassEntriesVT->Model().IndexOf(PassEntriesVT->Model().Root().Children[0].get()))
          .height();
  if (Height <= 0)
    Height = PassEntriesVT->fontMetrics().height() + 6;
  int Width = Viewport.width();
  if (ListSortBtn->isVisible())
  {
    ListSortBtn->move(PassEntriesVT->width() - ListSortBtn->width() - SPix(this, 4), SPix(this, 6));
    Width -= ListSortBtn->width() + SPix(this, 4);
  }
  PassEntriesAddNewVT->setGeometry(PassEntriesVT->x() + Viewport.left(), PassEntriesVT->y() + Top, Width, Height);
  VTCopyColumns(*PassEntriesVT->header(), *PassEntriesAddNewVT->header());
  PassEntriesAddNewVT->horizontalScrollBar()->setValue(PassEntriesVT->horizontalScrollBar()->value());
  PassEntriesAddNewVT->raise();
  ListSortBtn->raise();
}

// ---------------------------------------------------------------------------------------------
// Entry list

void TPasswordsForm::UpdatePassEntryFields()
{
  TPassGroup* Group = GetSelectedGroup();
  FPassView->Load(Group ? Group->FidItem : 0);
  FPassView->PersistentWidths.clear();
  if (Layout() == lyList)
  {
    PassEntriesVT->SetColumnLayout(nullptr);
    PassEntriesVT->setHeaderHidden(true);
    PassEntriesAddNewVT->SetColumnLayout(nullptr);
    PassEntriesVT->setSelectionBehavior(QAbstractItemView::SelectRows);
    PassEntriesVT->setUniformRowHeights(false);  // two-line entries under a one-line placeholder
  }
  else
  {
    PassEntriesVT->SetColumnLayout(FPassView.get());
    PassEntriesVT->setHeaderHidden(false);
    PassEntriesAddNewVT->SetColumnLayout(FPassView.get());
    PassEntriesAddNewVT->setHeaderHidden(true);
    for (int I = 0; I < FPassView->GetColumnCount(); ++I)
      if (FPassView->GetFieldID(I) == RetiredField)
        PassEntriesVT->header()->setSectionHidden(I, true);
    PassEntriesVT->setSelectionBehavior(QAbstractItemView::SelectItems);
    PassEntriesVT->setUniformRowHeights(true);
    // The status and attachments columns show an image instead of a caption.
    TTreeModel& Model = PassEntriesVT->Model();
    QStringList Captions;
    for (int I = 0; I < Model.columnCount(); ++I)
    {
      const int32_t idField = FPassView->GetFieldID(I);
      Captions << (idField == TPassEntryView::StatusField || idField == TPassEntryView::AttachmentsField
                     ? QString()
                     : Model.headerData(I, Qt::Horizontal, Qt::DisplayRole).toString());
      if (idField == TPassEntryView::AttachmentsField)
        Model.SetColumnIcon(I, style()->standardIcon(QStyle::SP_FileIcon));
    }
    Model.SetColumns(Captions);
  }
  FFieldsChanged = false;
}

bool TPasswordsForm::EntryMatches(TPassEntry& Entry, const QStringList& Members, bool KeepSelected) const
{
  if (!Members.isEmpty() || GetSelectedGroup())
    if (!std::binary_search(Members.begin(), Members.end(), QString::number(Entry.FidItem)))
      return false;
  if (Params::Options.HidePrivate[Params::mPasswords] && Entry.GetStatus() == 1)
    return false;
  // Pasted entries stay in sight whatever the find text says.
  if (KeepSelected && FPassSelectedID.contains(QString::number(Entry.FidItem)))
    return true;
  return FFilter.Matches(Entry, *FPassView);
}

void TPasswordsForm::SetFindText(const QString& Text)
{
  if (FFilter.FindText() == Text.trimmed())
    return;
  FFilter.SetFindText(Text);
  FFindOnly = true;
  UpdatePassEntries(GetPassSelection(false), false);
  FFindOnly = false;
}

void TPasswordsForm::FlushFindText()
{
  if (FFindTimer->isActive())
  {
    FFindTimer->stop();
    SetFindText(FindCB->text());
  }
}

void TPasswordsForm::WatchKeys()
{
  // The window's native id, without making one for a window that has none.
  const quintptr Window = window()->internalWinId();
  if (Window == FKeysWaitingWindow)
    return;
  FKeysWaiting = Window ? std::make_unique<TKeysWaiting>(Window) : nullptr;
  FKeysWaitingWindow = Window;
}

void TPasswordsForm::PlaceEntries()
{
  TPassEntryList& List = PassEntries();
  const size_t Count = static_cast<size_t>(List.Count());
  // Rows that show every entry the view can show with no find text stand in sorted order: their
  // order gives the places (the others never show while only the find text changes).
  if (FShownFindText.isEmpty() && FShownEntries.size() == Count)
  {
    QHash<const TPassEntry*, size_t> Index;
    Index.reserve(static_cast<qsizetype>(Count));
    for (size_t I = 0; I < Count; ++I)
      Index.insert(List.Items(static_cast<int>(I)), I);
    FPlaces.assign(Count, -1);
    int Place = 0;
    for (const auto& Node : PassEntriesVT->Model().Root().Children)
      if (const auto It = Index.constFind(NodeEntry(Node.get()));
          Node->Kind == 0 && It != Index.constEnd() && FPlaces[*It] < 0)
        FPlaces[*It] = Place++;
    for (int& Unshown : FPlaces)
      if (Unshown < 0)
        Unshown = Place++;
    return;
  }
  std::vector<int> Order(static_cast<size_t>(List.Count()));
  std::iota(Order.begin(), Order.end(), 0);
  // The comparison the list's own sort makes, stable from the list's order as that one is: the
  // entries a find keeps then stand in the order a sort of them alone would give.
  std::stable_sort(Order.begin(), Order.end(),
                   [&](int A, int B) { return FPassView->CompareItem(List.Items(A), List.Items(B)) < 0; });
  FPlaces.assign(Order.size(), 0);
  for (size_t I = 0; I < Order.size(); ++I)
    FPlaces[static_cast<size_t>(Order[I])] = static_cast<int>(I);
}

void TPasswordsForm::SortShownEntries(std::vector<TPassEntry*>& Shown)
{
  // The rows' own sort, made on the entries before they become rows: the model is not in the
  // middle of a change, so a waiting report's window may be kept painted meanwhile.
  FPassView->SortEntries(Shown, [] { StatusPulse(); });
}

void TPasswordsForm::OnLetterBtnClick(QChar Letter)
{
  const int32_t Sort = FPassView->GetSortFields().isEmpty() ? PassField::Title : FPassView->GetSortField();
  std::vector<TTreeNode*> Nodes;
  QStringList FirstChars;
  for (const auto& Node : PassEntriesVT->Model().Root().Children)
    if (Node->Kind == 0)
    {
      Nodes.push_back(Node.get());
      FirstChars << FPassView->GetFieldText(*NodeEntry(Node.get()), std::abs(Sort), false).left(1);
    }
  const int Index = TLetterBar::JumpIndex(FirstChars, Letter, Sort > 0);
  if (Index < 0)
    return;
  const QModelIndex Target = PassEntriesVT->Model().IndexOf(Nodes[Index]);
  PassEntriesVT->setFocus();
  PassEntriesVT->scrollTo(Target, QAbstractItemView::PositionAtCenter);
  PassEntriesVT->selectionModel()->setCurrentIndex(Target,
                                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TPasswordsForm::UpdatePassEntries(const QString& IDs, bool KeepSelected)
{
  if (FLoading)
    return;
  FLoading = true;
  const auto CountForgotten = qScopeGuard([this] { FPassCountKnown = -1; });
  const bool FindOnly = FFindOnly && !FFieldsChanged;
  if (!FindOnly)
    FPlaces.clear();
  // Searches made before this update no longer tell what its list shows.
  if (!FindOnly || KeepSelected)
    FFoundBefore.clear();
  if (FJustCommitedID != 0)
    FPassSelectedID = {QString::number(FJustCommitedID)};
  else if (!IDs.isEmpty())
    FPassSelectedID = SplitIDs(IDs);
  const int ScrollOffset = PassEntriesVT->verticalScrollBar()->value();
  // Held from the rows' refill until they, the selection and the scroll position stand.
  std::optional<TNodeTree::TRepaintHeld> Repaints;

  TTreeModel& Model = PassEntriesVT->Model();
  const auto ClearRows = [&] {
    // The rows go before the quick-add entry they may show.
    Model.Clear();
    PassEntriesAddNewVT->Model().Clear();
    NewAddNewEntry();
    if (FFieldsChanged)
    {
      StoreColumns();
      UpdatePassEntryFields();
    }
    if (Params::Passwords.QuickAdd)
    {
      Model.AddNode(nullptr, AddNewEntry(), AddNewKind);
      PassEntriesAddNewVT->Model().AddNode(nullptr, AddNewEntry(), AddNewKind);
    }
  };
  // A new find text is matched against the rows still shown, which also place the entries; the
  // fields may change the searched columns, so they are read again first.
  if (!FindOnly)
    ClearRows();

  QStringList Members;
  if (TPassGroup* Group = GetSelectedGroup())
    Members = Group->GetLoadedPassEntries();
  TPassEntryList& List = PassEntries();
  const TPassEntryFilter::TUpdate Matching(FFilter, *FPassView);
  const std::pair<uint64_t, uint64_t> Reading = FFilter.Reading();
  std::vector<TPassEntry*> Shown;
  const int Count = List.Count();
  const bool Searched = FindOnly && FShownEntries.size() == static_cast<size_t>(Count) &&
                        FLeftOutEntries.size() == FShownEntries.size();
  const bool Narrowing = Searched && QueryNarrows(FShownFindText, FFilter.FindText());
  // While the notes are parsed or the search's texts are still being kept, a key's search
  // leaves entries out and the whole search follows once they are ready: until then the list
  // needs no more than the rows in sight (ScreenRows), so the entries are looked at in the
  // list's order of rows and the search stops there, leaving the rest out as unread.
  const bool Screenful = FindOnly && !FFindAll && !KeepSelected && !FFilter.FindText().isEmpty() &&
                         (!List.PlainTextsMadeAhead() || FTextsKept < Count);
  const int ScreenRows = Screenful ? RowsInSight(ScrollOffset) : Count;
  // Taking keys back from the end of a plain find text, or all of it, can only widen the list:
  // the entries shown stay, and only the others are looked at.
  const bool Widening = Searched && !Narrowing && !Screenful &&
                        (FFilter.FindText().isEmpty() || QueryNarrows(FFilter.FindText(), FShownFindText));
  // An entry whose note the workers still parse, or whose texts a search has not read yet
  // once the keystroke's share of that reading is spent, is left out rather than read while a
  // key waits; the texts are read in idle slices and the list is searched again after them.
  FFilter.SetSkipWaiting(!FFindAll);
  // What the find text finds in the list, unless pasted entries stay in sight besides, and
  // what it left out unread.
  std::vector<bool> ShownEntries(static_cast<size_t>(Count), false);
  std::vector<bool> LeftOut(static_cast<size_t>(Count), false);
  // A text searched whole before over the list as it is (keys taken back) shows what it
  // showed then, without a search.
  const auto Before = std::find_if(FFoundBefore.begin(), FFoundBefore.end(), [&](const TFoundBefore& Found) {
    return Found.FindText == FFilter.FindText() && Found.Reading == Reading &&
           Found.Shown.size() == static_cast<size_t>(Count);
  });
  const bool Remembered = FindOnly && Before != FFoundBefore.end();
  if (FindOnly)
  {
    // An entry without a place is new to the list: the places are made again.
    if (FPlaces.size() != static_cast<size_t>(Count))
      PlaceEntries();
    // Typing on at the end of a plain find text can only narrow the list: the entries shown,
    // and those the last search left out unread, are the only ones to look at again. Each goes straight into its place; the list is
    // walked in its own order, which keeps the walk through memory short.
    std::vector<TPassEntry*> Places(static_cast<size_t>(Count), nullptr);
    std::vector<int> Looked;
    if (Remembered)
      ShownEntries = Before->Shown;
    else
      Looked.reserve(static_cast<size_t>(Count));
    for (int I = 0; I < Count; ++I)
      if (Remembered ? ShownEntries[static_cast<size_t>(I)] : Widening && FShownEntries[static_cast<size_t>(I)])
      {
        Places[static_cast<size_t>(FPlaces[static_cast<size_t>(I)])] = List.Items(I);
        ShownEntries[static_cast<size_t>(I)] = true;
      }
      else if (!Remembered &&
               (!Narrowing || FShownEntries[static_cast<size_t>(I)] || FLeftOutEntries[static_cast<size_t>(I)]))
        Looked.push_back(I);
    if (Screenful)
    {
      std::vector<int> AtPlace(static_cast<size_t>(Count), -1);
      for (const int I : Looked)
        AtPlace[static_cast<size_t>(FPlaces[static_cast<size_t>(I)])] = I;
      Looked.clear();
      std::copy_if(AtPlace.begin(), AtPlace.end(), std::back_inserter(Looked), [](int I) { return I >= 0; });
    }
    const int LookedCount = static_cast<int>(Looked.size());
    int Found = 0;
    bool StoppedAtScreen = false;
    for (int At = 0; At < LookedCount; ++At)
    {
      if (Found >= ScreenRows)
      {
        // The rest waits for the whole search; the selected entries among it keep their rows,
        // so that the selection the whole search starts from is still the user's.
        StoppedAtScreen = true;
        QSet<const TZELKItem*> Selected;
        for (const QString& ID : std::as_const(FPassSelectedID))
          if (const TZELKItem* Item = List.FindItem(ID.toLongLong()))
            Selected.insert(Item);
        for (; At < LookedCount; ++At)
        {
          const int I = Looked[static_cast<size_t>(At)];
          TPassEntry* Entry = List.Items(I);
          if (!Selected.contains(Entry))
          {
            LeftOut[static_cast<size_t>(I)] = true;
            continue;
          }
          const int LeftBefore = FFilter.LeftOut();
          if (EntryMatches(*Entry, Members, KeepSelected))
          {
            Places[static_cast<size_t>(FPlaces[static_cast<size_t>(I)])] = Entry;
            ShownEntries[static_cast<size_t>(I)] = true;
          }
          else
            LeftOut[static_cast<size_t>(I)] = FFilter.LeftOut() != LeftBefore;
        }
        break;
      }
      // A key typed after the one searched for makes this search stale: it stops before the
      // list changes, and the text the newer keys leave is searched once they are taken.
      if (FSearchMayStop && At % 256 == 0 && NewerKeyWaiting && NewerKeyWaiting())
      {
        FFilter.SetFindText(FShownFindText);
        FLoading = false;
        FPassSelectedID.clear();
        FFindTimer->start();
        // The whole search after a partial one is tried again should no key's search do it.
        if (FFindAll)
          FPlainTextsTimer->start();
        return;
      }
      TPassEntryFilter::ReadAhead([&](int Ahead) { return List.Items(Looked[static_cast<size_t>(Ahead)]); }, At,
                                  LookedCount);
      const int I = Looked[static_cast<size_t>(At)];
      const int LeftBefore = FFilter.LeftOut();
      if (EntryMatches(*List.Items(I), Members, KeepSelected))
      {
        Places[static_cast<size_t>(FPlaces[static_cast<size_t>(I)])] = List.Items(I);
        ShownEntries[static_cast<size_t>(I)] = true;
        ++Found;
      }
      else
        LeftOut[static_cast<size_t>(I)] = FFilter.LeftOut() != LeftBefore;
    }
    std::copy_if(Places.begin(), Places.end(), std::back_inserter(Shown), [](TPassEntry* Entry) { return Entry; });
    NoteShownPartly(StoppedAtScreen);
    // The same entries stay: the rows and the selection stand, only the marked find text in
    // the cells and the counts change.
    if (!KeepSelected && ShownEntries == FShownEntries)
    {
      FLeftOutEntries = std::move(LeftOut);
      FShownFindText = FFilter.FindText();
      PassEntriesVT->viewport()->update();
      FPassCountKnown = GetPassCount();
      UpdateStatusBar();
      if (FindFilters)
        FindFilters->ListUpdated();
      FLoading = false;
      FPassSelectedID.clear();
      RememberFound(Reading);
      return;
    }
    Repaints.emplace(*PassEntriesVT);
    ClearRows();
  }
  else
  {
    for (int I = 0; I < Count; ++I)
    {
      const int LeftBefore = FFilter.LeftOut();
      if (EntryMatches(*List.Items(I), Members, KeepSelected))
      {
        Shown.push_back(List.Items(I));
        ShownEntries[static_cast<size_t>(I)] = true;
      }
      else
        LeftOut[static_cast<size_t>(I)] = FFilter.LeftOut() != LeftBefore;
    }
    NoteShownPartly(false);
  }
  if (!FindOnly)
    SortShownEntries(Shown);
  FShownFindText = FFilter.FindText();
  FShownEntries = KeepSelected ? std::vector<bool>() : std::move(ShownEntries);
  FLeftOutEntries = KeepSelected ? std::vector<bool>() : std::move(LeftOut);
  if (!Repaints)
    Repaints.emplace(*PassEntriesVT);
  const size_t FirstRow = Model.Root().Children.size();
  Model.AddNodes(nullptr, Shown);
  FPassCountKnown = static_cast<int>(Shown.size());
  if (Layout() != lyList)
    VTHeaderShrink(*PassEntriesVT, FPassView.get(), PassEntriesVT->width(), PassEntriesAddNewVT);
  if (!FPassSelectedID.isEmpty())
    SelectShownRows(Shown, FirstRow);
  if (!PassEntriesVT->FocusedNode() || PassEntriesVT->FocusedNode()->Kind != 0)
    FocusFirstEntry(&Shown, FirstRow);
  if (FJustCommitedID == 0)
    PassEntriesVT->verticalScrollBar()->setValue(ScrollOffset);
  else if (const TTreeNode* Focused = PassEntriesVT->FocusedNode())
    PassEntriesVT->scrollTo(Model.IndexOf(Focused));
  FJustCommitedID = 0;
  Repaints.reset();
  PlaceAddNewTree();
  UpdateStatusBar();
  if (FindFilters)
    FindFilters->ListUpdated();
  UpdateCustomizedPnl();
  FLoading = false;
  FPassSelectedID.clear();
  if (TPassEntry* Entry = GetSelected())
    FPassView->SetSelectedID(Entry->FidItem);
  if (!KeepSelected)
    RememberFound(Reading);
  // A list read anew has entries of its own, whose texts a search has not seen yet.
  if (!FindOnly)
  {
    FTextsKept = 0;
    FKeepTextsTimer->start();
  }
}

void TPasswordsForm::SelectShownRows(const std::vector<TPassEntry*>& Shown, size_t FirstRow)
{
  // The rows of the selected entries by their places among the rows just added: finding them by
  // their ids would read the entry of every row above them, thousands after a key that widens
  // the list.
  TPassEntryList& List = PassEntries();
  QHash<const TPassEntry*, int> Rows;
  for (const QString& ID : std::as_const(FPassSelectedID))
    if (const TZELKItem* Item = List.FindItem(ID.toLongLong()))
      Rows.insert(static_cast<const TPassEntry*>(Item), -1);
  qsizetype Found = 0;
  for (size_t I = 0; I < Shown.size() && Found < Rows.size(); ++I)
    if (const auto It = Rows.find(Shown[I]); It != Rows.end() && *It < 0)
    {
      *It = static_cast<int>(FirstRow + I);
      ++Found;
    }
  TTreeModel& Model = PassEntriesVT->Model();
  QItemSelection Selection;
  QModelIndex First;
  for (const QString& ID : std::as_const(FPassSelectedID))
  {
    const int Row = Rows.value(static_cast<const TPassEntry*>(List.FindItem(ID.toLongLong())), -1);
    if (Row < 0)
      continue;
    const QModelIndex Index = Model.IndexOf(Model.Root().Children[static_cast<size_t>(Row)].get());
    Selection.select(Index, Index.siblingAtColumn(Model.columnCount() - 1));
    if (!First.isValid())
      First = Index;
  }
  QItemSelectionModel& Selected = *PassEntriesVT->selectionModel();
  Selected.clear();
  Selected.select(Selection, QItemSelectionModel::ClearAndSelect);
  if (First.isValid())
    Selected.setCurrentIndex(First, QItemSelectionModel::NoUpdate);
}

void TPasswordsForm::RememberFound(std::pair<uint64_t, uint64_t> Reading)
{
  // A few texts: keys taken back one by one find the texts typed just before.
  constexpr size_t Kept = 32;
  if (FShownEntries.empty() || std::find(FLeftOutEntries.begin(), FLeftOutEntries.end(), true) != FLeftOutEntries.end())
    return;
  std::erase_if(FFoundBefore, [&](const TFoundBefore& Found) { return Found.FindText == FShownFindText; });
  if (FFoundBefore.size() >= Kept)
    FFoundBefore.erase(FFoundBefore.begin());
  FFoundBefore.push_back({FShownFindText, Reading, FShownEntries});
}

QString TPasswordsForm::CellText(const TTreeNode& Node, int Column) const
{
  TPassEntry* Entry = NodeEntry(&Node);
  if (!Entry)
    return {};
  if (Layout() == lyList)
  {
    if (Node.Kind != 0)
      return Entry->GetFieldByID(PassField::Title).isEmpty() && Column == 0 ? GetLangStr(QuickAddText)
                                                                            : Entry->GetFieldByID(PassField::Title);
    return Entry->GetFieldByID(PassField::Title);
  }
  const int32_t idField = FPassView->GetFieldID(Column);
  if (idField == 0)
    return {};
  const QString Value = FPassView->GetFieldText(*Entry, idField, false);
  if (Node.Kind != 0 && Value.isEmpty() && idField == PassField::Title)
    return GetLangStr(QuickAddText);
  if (const TPassEntryField* Field = PassEntries().GetFields().FindField(idField);
      Field && Field->GetMasked() && !Value.isEmpty() && !Params::Passwords.ShowPassField)
    return MaskedText;
  if (idField == PassField::Notes)
    return QString(Value).replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\n', u' ');
  return Value;
}

bool TPasswordsForm::CellEditable(const TTreeNode& Node, int Column) const
{
  TPassEntry* Entry = NodeEntry(&Node);
  if (!Entry)
    return false;
  if (Node.Kind != 0)
  {
    if (Layout() == lyList)
      return true;
    const int32_t idField = FPassView->GetFieldID(Column);
    return idField != 0 && !IsPassPseudoField(idField) && idField != PassField::Notes;
  }
  if (Layout() == lyList || Entry->GetReadOnly())
    return false;
  const int32_t idField = FPassView->GetFieldID(Column);
  return idField != 0 && idField != PassField::Password && !IsPassPseudoField(idField) && idField != PassField::Notes;
}

void TPasswordsForm::PassEntriesVTNewData(TNodeTree& Tree, const TTreeNode& Node, int Column, const QString& Text,
                                          bool WithEnter)
{
  TPassEntry* Entry = NodeEntry(&Node);
  if (!Entry)
    return;
  const int32_t idField = Layout() == lyList ? PassField::Title : FPassView->GetFieldID(Column);
  if (idField == TPassEntryView::TagsField)
    Entry->SetTags(Text);
  else
    Entry->SetFieldByID(idField, Text);
  if (&Tree == PassEntriesAddNewVT)
  {
    FAddNewEditColumn = -1;
    if (WithEnter || !Tree.underMouse())
      CommitAddNew(false);
    return;
  }
  Entry->Store(false);
  Tree.viewport()->update();
}

void TPasswordsForm::EditAddNewRow(int Column)
{
  if (!PassEntriesAddNewVT->isVisible() || PassEntriesAddNewVT->Model().Root().Children.empty())
    return;
  TTreeNode* Node = PassEntriesAddNewVT->Model().Root().Children[0].get();
  Node->Kind = AddNewEditKind;
  if (Column < 0)
  {
    Column = 0;
    if (Layout() != lyList)
    {
      const int Title = FPassView->FindFieldColumn(PassField::Title);
      Column = Title >= 0 ? Title : 0;
    }
  }
  const QModelIndex Index = PassEntriesAddNewVT->Model().IndexOf(Node, Column);
  PassEntriesAddNewVT->setFocus();
  PassEntriesAddNewVT->setCurrentIndex(Index);
  PassEntriesAddNewVT->edit(Index);
}

void TPasswordsForm::CommitAddNew(bool Cancel)
{
  TPassEntry* Entry = AddNewEntry();
  if (!Params::Passwords.QuickAdd || !Entry)
    return;
  if (!Entry->GetModified())
  {
    if (!PassEntriesAddNewVT->Model().Root().Children.empty())
      PassEntriesAddNewVT->Model().Root().Children[0]->Kind = AddNewKind;
    return;
  }
  if (!Cancel)
  {
    // Stored through the view's own list, so that the undo stack sees the addition.
    TPassEntry* Stored = PassEntries().AddNew();
    Stored->Assign(*Entry, true);
    Stored->FModified = true;
    Stored->Store(false);
    FJustCommitedID = Stored->FidItem;
    if (TPassGroup* Group = GetSelectedGroup())
    {
      if (TUndoStack* Stack = GetUndoStack())
        Stack->AddItems(QString::number(Group->FidItem), FGrView->GetGroups(), iaModify);
      Group->GetLoadedPassEntries();
      Group->AddPassEntry(QString::number(Stored->FidItem));
      Group->StorePassEntries(false);
      Stored->UpdateGroupNames();
    }
    FItemCounts.clear();
    GroupsVT->viewport()->update();
  }
  FAddNewList->Clear();
  UpdatePassEntries({}, false);
  if (!Cancel)
    PassEntriesVT->setFocus();
}

void TPasswordsForm::PassEntriesVTDblClick(const QModelIndex& Index)
{
  const TTreeNode* Node = PassEntriesVT->Model().NodeOf(Index);
  if (!Node)
    return;
  if (Node->Kind != 0)
  {
    QTimer::singleShot(100, this, [this] { EditAddNewRow(); });
    return;
  }
  TPassEntry* Entry = NodeEntry(Node);
  const int32_t idField = Layout() == lyList ? PassField::Title : FPassView->GetFieldID(Index.column());
  const QString Value = idField == PassField::UserName || idField == PassField::Password || idField == RetiredField
                          ? Entry->GetFieldByID(idField)
                          : QString();
  if (Value.isEmpty())
  {
    if (OnEditEntry)
      OnEditEntry(*Entry);
    return;
  }
  CopySecretToClipboard(Value);
  if (Params::Passwords.ClearCBSecondsAfter <= 0)
  {
    if (OnStatusText)
      OnStatusText(3, GetLangStr(CopiedText));
    QTimer::singleShot(3000, this, [this] { UpdateStatusBar(); });
  }
  else if (OnStartClearClipboard)
    OnStartClearClipboard();
}

void TPasswordsForm::PassEntriesDrop(TDropMode Mode, TTreeNode* Target)
{
  if (!Target || Target->Kind != 0 || Mode == dmOnNode || Mode == dmNowhere)
    return;  // only above or below an entry
  VTDragDrop(*PassEntriesVT, Mode, Target, false);
  FPassView->SetSortField(0);
  VTHeaderUpdateSort(*PassEntriesVT->header(), *FPassView);
  VTStoreIndex(*PassEntriesVT);
  for (int I = 0; I < PassEntries().Count(); ++I)
    PassEntries().Items(I)->Store(false);
  FPassView->Store();
}

void TPasswordsForm::SetColumnShown(int32_t idField, bool Shown)
{
  const int Column = FPassView->FindFieldColumn(idField);
  if (Column < 0 || Layout() == lyList)
    return;
  FPassView->SetColumnVisible(Column, Shown);
  PassEntriesVT->header()->setSectionHidden(Column, !Shown);
  StoreColumns();
  PlaceAddNewTree();
}

void TPasswordsForm::ResetColumns()
{
  TPassGroup* Group = GetSelectedGroup();
  FPassView->Load(TView::FactoryLayoutParent);
  FPassView->SetidParent(Group ? Group->FidItem : 0);
  FPassView->Store();
  ColumnsChanged();
}

void TPasswordsForm::CustomizeColumns()
{
  StoreColumns();
  if (!CustomizeFields(this, FPassView->GetFields(), FPassView.get()))
    return;
  FPassView->Store();
  ColumnsChanged();
}

void TPasswordsForm::ApplyColumnsTo(int64_t idGroup)
{
  if (Layout() == lyList)
    return;
  StoreColumns();
  TPassGroup* Focused = GetSelectedGroup();
  const int64_t Own = Focused ? Focused->FidItem : 0;
  std::vector<int64_t> Targets;
  if (idGroup >= 0)
    Targets.push_back(idGroup);
  else
  {
    Targets.push_back(0);
    for (int I = 0; I < FGrView->GetGroups().Count(); ++I)
      Targets.push_back(FGrView->GetGroups().Items(I)->FidItem);
  }
  for (int64_t Target : Targets)
  {
    if (Target == Own)
      continue;
    TPassEntryView View(FDB);
    View.Load(Target);
    for (int I = 0; I < FPassView->GetColumnCount(); ++I)
    {
      const int Column = View.FindFieldColumn(FPassView->GetFieldID(I));
      if (Column < 0)
        continue;
      View.SetColumnVisible(Column, FPassView->GetColumnVisible(I));
      View.SetColumnWidth(Column, FPassView->GetColumnWidth(I));
      View.SetColumnPosition(Column, FPassView->GetColumnPosition(I));
    }
    View.SetSortField(FPassView->GetSortFields().isEmpty() ? 0 : FPassView->GetSortField());
    View.Store();
  }
}

void TPasswordsForm::ColumnsChanged()
{
  FFieldsChanged = true;
  UpdatePassEntries({}, false);
}

void TPasswordsForm::ShowNumberExecute()
{
  Params::Passwords.ShowCount = !Params::Passwords.ShowCount;
  FItemCounts.clear();
  GroupsVT->viewport()->update();
}

int TPasswordsForm::RowsInSight(int ScrollOffset) const
{
  // The rows above the scroll position and twice the viewport's, at the least height a row
  // can have: whatever the rows' real height, the list scrolls and paints as it would with all
  // of them.
  const int RowHeight = std::max(PassEntriesVT->fontMetrics().height(), 1);
  const int Above = PassEntriesVT->verticalScrollMode() == QAbstractItemView::ScrollPerItem
                      ? ScrollOffset
                      : ScrollOffset / RowHeight;
  return Above + 2 * (PassEntriesVT->viewport()->height() / RowHeight + 1);
}

void TPasswordsForm::NoteShownPartly(bool StoppedAtScreen)
{
  FShownPartly = FFilter.SetSkipWaiting(false) || StoppedAtScreen;
  if (FShownPartly)
    FPlainTextsTimer->start();
}

void TPasswordsForm::PlainTextsTick()
{
  TPassEntryList& List = PassEntries();
  if (FPlainTextsToMake && !FLoading)
  {
    FPlainTextsToMake = false;
    List.MakePlainTextsAhead(std::clamp(QThread::idealThreadCount() - 1, 1, 3));
  }
  if (FLoading || !List.PlainTextsMadeAhead())
  {
    // The texts of the entries the workers are done with are kept meanwhile, a slice at a time.
    if (!FLoading && !FKeepTextsTimer->isActive())
      FKeepTextsTimer->start();
    FPlainTextsTimer->start();
    return;
  }
  // A list shown partly: the texts left are read a slice at a time, then it is searched whole.
  if (FShownPartly && FTextsKept < List.Count())
  {
    KeepFindTexts();
    FPlainTextsTimer->start();
    return;
  }
  if (FShownPartly)
  {
    // A key typed meanwhile stops it: that key's search finds every entry now.
    FFindOnly = true;
    FFindAll = true;
    FSearchMayStop = true;
    UpdatePassEntries(GetPassSelection(false), false);
    FSearchMayStop = false;
    FFindAll = false;
    FFindOnly = false;
  }
  FKeepTextsTimer->start();
}

void TPasswordsForm::KeepFindTexts()
{
  // About 3 ms of work at a time, however long an entry takes: a key typed meanwhile waits no
  // longer. The entries follow the workers, which parse the notes in the list's order: a
  // slice ends at the first entry whose note is still being parsed, and the workers' timer
  // (PlainTextsTick) starts the next one.
  constexpr int Step = 32;
  constexpr qint64 Slice = 3;
  TPassEntryList& List = PassEntries();
  // The workers start first: before them, keeping an entry's texts would parse its note here.
  if (FLoading || FPlainTextsToMake || FTextsKept >= List.Count())
    return;
  QElapsedTimer Spent;
  Spent.start();
  std::vector<TPassEntry*> Entries;
  bool Waiting = false;
  while (FTextsKept < List.Count() && !Waiting && Spent.elapsed() < Slice)
  {
    Entries.clear();
    const int End = std::min(FTextsKept + Step, List.Count());
    int Next = FTextsKept;
    for (; Next < End && !(Waiting = List.Items(Next)->PlainTextsWaiting()); ++Next)
      Entries.push_back(List.Items(Next));
    FFilter.KeepTexts(Entries, *FPassView);
    FTextsKept = Next;
  }
  if (FTextsKept < List.Count() && !Waiting)
    FKeepTextsTimer->start();
}

bool TPasswordsForm::eventFilter(QObject* watched, QEvent* event)
{
  if (watched == FindCB && event->type() == QEvent::FocusIn)
  {
    FPlainTextsTimer->start();
    FKeepTextsTimer->start();
    WatchKeys();
  }
  // A key that acts on what the find found, or leaving the box, finds the typed text searched.
  if (watched == FindCB && event->type() == QEvent::FocusOut)
    FlushFindText();
  if (watched == FindCB && event->type() == QEvent::KeyPress)
    FLastFindKey = static_cast<QKeyEvent*>(event)->timestamp();
  if (watched == FindCB && event->type() == QEvent::KeyPress)
    switch (static_cast<QKeyEvent*>(event)->key())
    {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: FlushFindText(); break;
    default: break;
    }
  if (watched == PassEntriesVT && event->type() == QEvent::Resize && !FLoading)
  {
    // The columns follow the list's width, once the layout has settled.
    QTimer::singleShot(0, this, [this] {
      if (Layout() != lyList && PassEntriesVT->GetColumnLayout() && !FLoading)
        VTHeaderShrink(*PassEntriesVT, FPassView.get(), PassEntriesVT->width(), PassEntriesAddNewVT);
      PlaceAddNewTree();
    });
  }
  // Enter on an entry opens it; while a cell is edited its editor has the keys.
  if (watched == PassEntriesVT && event->type() == QEvent::KeyPress)
  {
    const auto* Key = static_cast<QKeyEvent*>(event);
    TTreeNode* Node = PassEntriesVT->Model().NodeOf(PassEntriesVT->currentIndex());
    if ((Key->key() == Qt::Key_Return || Key->key() == Qt::Key_Enter) && Key->modifiers() == Qt::NoModifier && Node &&
        Node->Kind == 0 && NodeEntry(Node) && OnEditEntry)
    {
      OnEditEntry(*NodeEntry(Node));
      return true;
    }
  }
  if (watched == PassEntriesAddNewVT->viewport() && event->type() == QEvent::MouseButtonRelease)
  {
    const QModelIndex Index = PassEntriesAddNewVT->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
    if (Index.isValid() && !FAddNewDelegate->Editor())
    {
      EditAddNewRow(Index.column());
      return true;
    }
  }
  return TSyncForm::eventFilter(watched, event);
}
