/*
 * Keeps the layout, sort keys and selected item of a list on screen and sorts its rows. Load and
 * Store move the keys and the selection between memory and the ViewParamView row for this view id
 * and parent, and FModified decides whether that row is written. Sorting works on row indices
 * through virtual methods, which by default use the item list from GetDataList and can be replaced
 * where rows are no items. The tree functions at the end compare two items from their topmost
 * ancestors down, so that children stay with their parents.
 */
#include "model/views/View.h"

#include <algorithm>
#include <iterator>

#include "foundation/db/DB.h"
#include "foundation/db/StatementCloser.h"
#include "foundation/settings/LangStr.h"
#include "foundation/text/StringUtils.h"
#include "model/items/WriteTransaction.h"
#include "model/items/ZELKItemList.h"
#include "model/types/BaseFieldList.h"
#include "model/types/Note.h"
#include "platform/firebird/FbClient.h"

namespace
{
QString SortFieldsText(const QStringList& Keys)
{
  return StringsToCommaTextQuoted(Keys).trimmed();
}
}

// ---------------------------------------------------------------------------------------------
// TView
// ---------------------------------------------------------------------------------------------

TView::TView(TDB& DB, int32_t idView) : FDB(DB), FidView(idView), FFields(std::make_unique<TFieldList>(this)) {}

TView::~TView() = default;

QString TView::GetFieldText(TZELKItem& Item, int32_t idField, bool ExportFormat)
{
  (void)Item;
  (void)idField;
  (void)ExportFormat;
  return QString();
}

void TView::Load(int64_t idParent)
{
  // Set before the query, which looks up the row of this parent.
  FidParent = idParent;
  FFields->Load();
  TSQL& SQL = FDB.PrepareReadSQL(
    QStringLiteral("select SortFields,SelectedItem from ViewParamView where idView=:P0 and idParent=:P1"));
  SQL.Params(0).SetAsInteger(FidView);
  SQL.Params(1).SetAsInt64(FidParent);
  TStatementCloser Closer(SQL);
  SQL.ExecQuery();
  if (SQL.Eof())
  {
    // Without a stored row the keys and selection of a parent loaded earlier must not remain.
    FSortFields.clear();
    FSelectedID = 0;
  }
  else
  {
    FSortFields = CommaTextToStrings(SQL.Fields(0).IsNull() ? QString() : SQL.Fields(0).AsString());
    FSelectedID = SQL.Fields(1).IsNull() ? 0 : SQL.Fields(1).AsInt64();
  }
  FModified = false;
}

void TView::ShowOnlyInLinksPanel(std::initializer_list<int32_t> Shown)
{
  if (FidParent != LinksPanelParent && FidParent != FactoryLinksLayoutParent)
    return;
  for (int I = 0; I < FFields->Count(); ++I)
  {
    TField* Field = FFields->Get(I);
    // Columns stored for this very parent are the user's own choice and keep their visibility.
    if (Field->FidParent == 0)
      Field->SetVisible(std::find(Shown.begin(), Shown.end(), Field->FidField) != Shown.end());
  }
}

// Can be called again without making duplicates, since fields that have a column are skipped.
// Added runs last, when id and width are set, so it may change either; it may also be empty.
void TView::AddColumnsOfFieldsInUse(const TBaseFieldList& Definitions, int32_t NotesField, int32_t Width,
                                    const std::function<void(TField&)>& Added)
{
  for (int I = 0; I < Definitions.EnabledCount(); ++I)
  {
    const int32_t ID = Definitions.Get(I)->GetidField();
    if (ID == NotesField || FFields->IndexOfField(ID) >= 0)
      continue;
    TField* Field = FFields->AddNew();
    Field->FidField = ID;
    Field->FWidth = Width;
    if (Added)
      Added(*Field);
  }
}

void TView::DropColumnsOfFieldsNotInUse(const TBaseFieldList& Definitions, int32_t FirstKept, int32_t LastKept)
{
  // Backwards, because a deletion moves the later columns down by one. FirstKept and LastKept both
  // belong to the range that stays.
  for (int I = FFields->Count() - 1; I >= 0; --I)
  {
    const int32_t ID = FFields->Get(I)->FidField;
    if (ID >= FirstKept && ID <= LastKept)
      continue;
    const TBaseField* Definition = Definitions.FindField(ID);
    if (!Definition || !Definition->GetEnabled())
      FFields->Delete(I);
  }
}

// Pseudo-fields are known by their distance from FirstPseudo. If that is 100, then 100 is the
// groups caption, 101 to 105 come from the table, 109 is the notes, and any other id, such as 106,
// is looked up in the definitions. Entry 0 of the table only fills the place, as offset 0 has
// returned before.
QString TView::ItemFieldName(const TBaseFieldList& Definitions, int32_t idField, int32_t FirstPseudo, int GroupsText)
{
  // By the offset from the first pseudo-field.
  static const int PseudoTexts[] = {0, /*lang*/ 242, /*lang*/ 2304, /*lang*/ 2801, /*lang*/ 406, /*lang*/ 225};
  constexpr int32_t NotesOffset = 9;
  constexpr int NotesText = /*lang*/ 226;
  const int32_t Offset = idField - FirstPseudo;
  if (Offset == 0)
    return GetLangStr(GroupsText);
  if (Offset > 0 && Offset < static_cast<int32_t>(std::size(PseudoTexts)))
    return GetLangStr(PseudoTexts[Offset]);
  if (Offset == NotesOffset)
    return GetLangStr(NotesText);
  const TBaseField* Definition = Definitions.FindField(idField);
  return Definition ? Definition->GetName() : QString();
}

void TView::Store()
{
  // Comes before the check because FModified covers only the sort keys and the selection; the
  // columns are handed over for storing on each call.
  FFields->Store();
  if (!FModified)
    return;
  // A key text the column cannot hold would fail every store, and the view would stay
  // modified to fail again: the least significant keys give way until it fits.
  QString Keys = SortFieldsText(FSortFields);
  // Measured after the conversion to ANSI, as the length in QString characters may differ from it.
  // The keys are dropped from FSortFields too, so memory and database agree afterwards.
  while (Fb::ToAnsi(Keys).size() > MaxSortFieldsLength)
  {
    FSortFields.removeLast();
    Keys = SortFieldsText(FSortFields);
  }
  TWriteTransaction Transaction(FDB, false);
  // One function binds the values for both statements, so their parameters have to stand for the
  // same things in the same order.
  UpdateElseInsert(
    FDB, QStringLiteral("update ViewParamView set SortFields=:P0,SelectedItem=:P1 where idView=:P2 and idParent=:P3"),
    QStringLiteral("insert into ViewParamView (SortFields,SelectedItem,idView,idParent) "
                   "values(:P0,:P1,:P2,:P3)"),
    [&](TSQL& SQL) {
      SQL.Params(0).SetAsString(Keys);
      SQL.Params(1).SetAsInt64(FSelectedID);
      SQL.Params(2).SetAsInteger(FidView);
      SQL.Params(3).SetAsInt64(FidParent);
      SQL.ExecQuery();
    });
  Transaction.Commit();
  // Only after the commit: if the write throws, the view stays modified and the next Store tries
  // again.
  FModified = false;
}

// The first key, which weighs most. Without keys, or when it is not a number, the default field
// applies.
int32_t TView::GetSortField() const
{
  if (FSortFields.isEmpty())
    return FDefSortField;
  bool Ok = false;
  const int32_t Value = FSortFields.first().trimmed().toInt(&Ok, 10);
  return Ok ? Value : FDefSortField;
}

// Replaces the whole key list by one key. The default is stored as an empty list. Only the first
// key is compared, so with keys 3 and 4 a call with 3 changes nothing.
void TView::SetSortField(int32_t Value)
{
  if (Value == GetSortField())
    return;
  if (Value == FDefSortField)
    FSortFields.clear();
  else
    FSortFields = QStringList{QString::number(Value)};
  FModified = true;
}

// Adds a key of least weight, or reverses the direction of one already there without moving it.
// With keys 304 and -305, adding 305 gives 304 and 305; adding 306 then appends it.
void TView::AddSortFiled(int32_t idField)
{
  FModified = true;
  const auto Flip = [this](int Index) {
    // Widened to 64 bits before the sign changes, as the smallest 32-bit number has no positive
    // counterpart.
    FSortFields[Index] = QString::number(-static_cast<int64_t>(StrToInt(FSortFields[Index])));
  };
  int Index = FSortFields.indexOf(QString::number(idField));
  if (Index < 0)
    Index = FSortFields.indexOf(QString::number(-static_cast<int64_t>(idField)));
  if (Index >= 0)
    Flip(Index);
  else if (!FSortFields.isEmpty() &&
           std::abs(static_cast<int64_t>(StrToInt(FSortFields.last()))) == std::abs(static_cast<int64_t>(idField)))
    Flip(FSortFields.size() - 1);
  else
    FSortFields.append(QString::number(idField));
}

// Moves the layout in memory to another parent. All columns and the view are marked modified so
// that the next Store writes them in full for it.
void TView::SetidParent(int64_t Value)
{
  if (FidParent == Value)
    return;
  FidParent = Value;
  for (int I = 0; I < FFields->Count(); ++I)
    FFields->Get(I)->FModified = true;
  FModified = true;
}

void TView::SetSelectedID(int64_t Value)
{
  if (FSelectedID == Value)
    return;
  FSelectedID = Value;
  FModified = true;
}

// Returns 0 for an index outside the columns.
int32_t TView::GetFieldID(int Index) const
{
  if (Index < 0 || Index >= FFields->Count())
    return 0;
  return FFields->Get(Index)->FidField;
}

int TView::GetColumnCount() const
{
  return FFields->Count();
}

int TView::FindFieldColumn(int32_t idField) const
{
  return FFields->IndexOfField(idField);
}

bool TView::GetColumnVisible(int Index) const
{
  return FFields->Get(Index)->GetVisible();
}

int32_t TView::GetColumnWidth(int Index) const
{
  return FFields->Get(Index)->GetWidth();
}

// The position is a value of the column itself and need not equal its index in the field list,
// which all these methods take.
int32_t TView::GetColumnPosition(int Index) const
{
  return FFields->Get(Index)->GetIndex();
}

void TView::SetColumnVisible(int Index, bool Value)
{
  FFields->Get(Index)->SetVisible(Value);
}

void TView::SetColumnWidth(int Index, int32_t Value)
{
  FFields->Get(Index)->SetWidth(Value);
}

void TView::SetColumnPosition(int Index, int32_t Value)
{
  FFields->Get(Index)->SetIndex(Value);
}

void TView::Sort()
{
  // Nothing to order, and with no rows the range below would end at -1.
  if (RowCount() <= 1)
    return;
  QuickSort(
    0, RowCount() - 1, [this](int I, int J) { return CompareRows(I, J); },
    [this](int I, int J) { ExchangeRows(I, J); });
}

void TView::HideEmptyFields()
{
  const int Rows = RowCount();
  for (int F = 0; F < FFields->Count(); ++F)
  {
    TField* Field = FFields->Get(F);
    if (!Field->FVisible)
      continue;
    // One row with a text is enough to keep the column, and the search stops there. With no rows
    // every visible column counts as empty and is hidden.
    bool Empty = true;
    for (int I = 0; I < Rows && Empty; ++I)
      Empty = RowText(I, Field->FidField).isEmpty();
    if (Empty)
      Field->SetVisible(false);
  }
}

int TView::RowCount()
{
  return GetDataList().Count();
}

int TView::CompareRows(int Index1, int Index2)
{
  TZELKItemList& List = GetDataList();
  return CompareItem(List.Get(Index1), List.Get(Index2));
}

void TView::ExchangeRows(int Index1, int Index2)
{
  GetDataList().Exchange(Index1, Index2);
}

QString TView::RowText(int Index, int32_t idField)
{
  return GetFieldText(*GetDataList().Get(Index), idField, false);
}

// ---------------------------------------------------------------------------------------------
// Trees
// ---------------------------------------------------------------------------------------------

int TTreeView::CompareItem(TZELKItem* Item1, TZELKItem* Item2)
{
  if (!Item1 || !Item2)
    return 0;
  // A tree is ordered by the first key alone.
  const int32_t SortField = FSortFields.isEmpty() ? FDefSortField : StrToInt(FSortFields.first());
  return CompareTreeItem(Item1, Item2, SortField);
}

// The ancestor of Item at the given level, 0 being the top. From level 3 to level 1 takes two
// steps; its own level gives the item itself. Null when Level is deeper than the item or the chain
// of parents ends early.
TZELKItem* GetParentItem(TZELKItem* Item, int Level)
{
  int Steps = Item->GetLevel() - Level;
  if (Steps < 0)
    return nullptr;
  for (; Item && Steps > 0; --Steps)
    Item = Item->GetParent();
  return Item;
}

int CompareItem(TZELKItem* Node1, TZELKItem* Node2, int32_t SortField)
{
  if (Node1 == Node2)
    return 0;
  // Notes order by their subtrees' times, so a note with recent children sorts as recent.
  const bool Notes = Node1->GetListItemType() == itNote;
  int Result;
  switch (std::abs(SortField))
  {
  // Field 2 leaves the decision to the last change below, newest first.
  case 2: Result = 0; break;
  case 3: Result = AnsiCompareText(Node1->FSubject, Node2->FSubject); break;
  case 4:
    // The operands are swapped, so a positive field puts the newest first.
    Result = Notes ? CompareDateTime(Node2->CreatedForTree(), Node1->CreatedForTree())
                   : CompareDateTime(Node2->FCreated, Node1->FCreated);
    break;
  default: Result = Node1->FIndex - Node2->FIndex;
  }
  // Notes of several trees shown together stay grouped by tree before the subtrees' times.
  const auto* Note1 = Notes ? dynamic_cast<const TNote*>(Node1) : nullptr;
  const auto* Note2 = Notes ? dynamic_cast<const TNote*>(Node2) : nullptr;
  if (Result == 0 && Note1 && Note2 && Note1->GetidTree() != Note2->GetidTree())
    Result = Note1->GetidTree() < Note2->GetidTree() ? -1 : 1;
  if (Result == 0)
    Result = Notes ? CompareDateTime(Node2->LastChangedForTree(), Node1->LastChangedForTree())
                   : CompareDateTime(Node2->FLastChanged, Node1->FLastChanged);
  if (Result == 0)
    Result = static_cast<int32_t>(static_cast<uint32_t>(Node1->FidItem) - static_cast<uint32_t>(Node2->FidItem));
  // In 32-bit two's complement, as the id difference was made.
  return SortField < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(Result)) : Result;
}

// The first level at which the ancestors differ decides. If one item is an ancestor of the other,
// all shared levels tie and the level difference puts the ancestor first. That difference does not
// depend on the sign of SortField, so parents stay above their children in descending order too.
int CompareTreeItem(TZELKItem* Item1, TZELKItem* Item2, int32_t SortField)
{
  const int Level1 = Item1->GetLevel();
  const int Level2 = Item2->GetLevel();
  for (int Level = 0; Level <= std::min(Level1, Level2); ++Level)
  {
    const int Result = CompareItem(GetParentItem(Item1, Level), GetParentItem(Item2, Level), SortField);
    if (Result != 0)
      return Result;
  }
  return Level1 - Level2;
}
