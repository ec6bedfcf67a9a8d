/*
 * Keeps the column layout of a view: TFieldList reads the rows for the view's current parent, the
 * TField setters flag what changes, and Store writes the flagged columns back in one transaction.
 * The three selects in Load return their columns in one fixed order, so that TField::LoadFromSQL
 * can read a row from whichever ran. Writing goes to the view's current parent, even for a column
 * that was read from another one. The parent therefore has to be set on the view before a list is
 * loaded, stored or reset.
 */
#include "model/views/Field.h"

#include <limits>

#include "foundation/core/ConvertError.h"
#include "foundation/db/DB.h"
#include "foundation/db/StatementCloser.h"
#include "model/items/WriteTransaction.h"
#include "model/views/View.h"

namespace
{
// The width column is a SMALLINT: a wider value could never be stored.
constexpr int32_t MaxStoredWidth = std::numeric_limits<int16_t>::max();
}

int32_t StrToInt(const QString& Text)
{
  bool Ok = false;
  // Ok also turns false for empty text and for numbers beyond 32 bits, so "2147483648" raises just
  // as "abc" does.
  const int32_t Value = Text.trimmed().toInt(&Ok, 10);
  if (!Ok)
    throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(Text));
  return Value;
}

// ---------------------------------------------------------------------------------------------
// TField
// ---------------------------------------------------------------------------------------------

TField::TField(TFieldList* List) : FList(List) {}

QString TField::GetName() const
{
  return FName.isEmpty() ? FList->FView->GetFieldName(FidField) : FName;
}

void TField::SetVisible(bool Value)
{
  if (FVisible == Value)
    return;
  FVisible = Value;
  FModified = true;
}

void TField::SetWidth(int32_t Value)
{
  if (FWidth == Value)
    return;
  FWidth = Value;
  FModified = true;
}

void TField::SetIndex(int32_t Value)
{
  if (FIndex == Value)
    return;
  FIndex = Value;
  FModified = true;
}

void TField::LoadFromSQL(TFbSQL& Row)
{
  FidField = Row.Fields(0).AsInteger();
  // Each stored value has its own fallback. A row of 5, null, null, null, 1, 120, null becomes
  // field 5, visible, 120 wide, position -1, parent 0. Visible counts only when the number is
  // exactly 1.
  FVisible = (Row.Fields(1).IsNull() ? Row.Fields(4) : Row.Fields(1)).AsInteger() == 1;
  FWidth = (Row.Fields(2).IsNull() ? Row.Fields(5) : Row.Fields(2)).AsInteger();
  FIndex = Row.Fields(3).IsNull() ? -1 : Row.Fields(3).AsInteger();
  FidParent = Row.Fields(6).IsNull() ? 0 : Row.Fields(6).AsInt64();
  FModified = false;
}

void TField::StoreToSQL(TFbSQL& Statement)
{
  Statement.Params(0).SetAsInteger(FVisible ? 1 : 0);
  Statement.Params(1).SetAsInteger(FWidth);
  Statement.Params(2).SetAsInteger(FIndex);
  Statement.Params(3).SetAsInteger(FidField);
  Statement.Params(4).SetAsInt64(FList->FView->GetidParent());
  Statement.Params(5).SetAsInteger(FList->FidTable);
  Statement.ExecQuery();
  FModified = false;
}

void TField::Store()
{
  if (!FModified)
    return;
  // Update and insert name their parameters in the same order, P0 to P5, so StoreToSQL can bind
  // either one. A change to the order in one statement has to be made in the other and in
  // StoreToSQL too.
  UpdateElseInsert(FList->FView->GetDB(),
                   QStringLiteral("update FieldEditView set Visible=:P0,Width=:P1,FieldIndex=:P2 where idField=:P3 and "
                                  "idParent=:P4 and idTable=:P5"),
                   QStringLiteral("insert into FieldEditView (Visible,Width,FieldIndex,idField,idParent,idTable) "
                                  "values(:P0,:P1,:P2,:P3,:P4,:P5)"),
                   [this](TSQL& Statement) { StoreToSQL(Statement); });
}

// ---------------------------------------------------------------------------------------------
// TFieldList
// ---------------------------------------------------------------------------------------------

TFieldList::TFieldList(TView* View) : FView(View), FidTable(View->GetidView()) {}

void TFieldList::Load()
{
  Clear();
  TDB& DB = FView->GetDB();
  const int64_t Parent = FView->GetidParent();
  TSQL* SQL;
  if (Parent == TView::FactoryLayoutParent || Parent == TView::FactoryLinksLayoutParent)
  {
    // The default columns are selected twice, once in the places of the user's own values, so that
    // LoadFromSQL finds the defaults where it looks first.
    SQL = &DB.PrepareReadSQL(
      QStringLiteral("select idField,DefVisible,DefWidth,DefFieldIndex,DefVisible,DefWidth,idParent from FieldFullView "
                     "where idTable=:P0 and idParent=0 order by DefFieldIndex"));
    SQL->Params(0).SetAsInteger(FidTable);
  }
  else if (Parent != 0)
  {
    // The second select fills the gaps of the first. If parent 7 has a row for field 1 and parent
    // 0 has rows for fields 1 and 2, the result is field 1 as stored for 7 and field 2 as stored
    // for 0. The closing "order by 4,5" counts result columns: position, then default visibility.
    SQL = &DB.PrepareReadSQL(QStringLiteral(
      "select idField,Visible,Width,FieldIndex,DefVisible,DefWidth,idParent from FieldFullView where idTable=:P0 and "
      "idParent=:P1 union select idField,Visible,Width,FieldIndex,DefVisible,DefWidth,idParent from FieldFullView "
      "where idTable=:P2 and (idParent is null or idParent=0) and idField not in(select idField from FieldFullView "
      "where idTable=:P3 and idParent=:P4) order by 4,5"));
    SQL->Params(0).SetAsInteger(FidTable);
    SQL->Params(1).SetAsInt64(Parent);
    SQL->Params(2).SetAsInteger(FidTable);
    SQL->Params(3).SetAsInteger(FidTable);
    SQL->Params(4).SetAsInt64(Parent);
  }
  else
  {
    SQL = &DB.PrepareReadSQL(
      QStringLiteral("select idField,Visible,Width,FieldIndex,DefVisible,DefWidth,idParent from FieldFullView where "
                     "idTable=:P0 and idParent=0 order by FieldIndex,DefFieldIndex"));
    SQL->Params(0).SetAsInteger(FidTable);
  }
  TStatementCloser Closer(*SQL);
  SQL->ExecQuery();
  for (; !SQL->Eof(); SQL->Next())
    AddNew()->LoadFromSQL(*SQL);
}

void TFieldList::Store()
{
  if (!GetModified())
    return;
  TWriteTransaction Transaction(FView->GetDB(), false);
  for (const auto& Field : FItems)
    Field->Store();
  Transaction.Commit();
}

void TFieldList::Reset()
{
  TDB& DB = FView->GetDB();
  TWriteTransaction Transaction(DB, false);
  TSQL& SQL = DB.PrepareWriteSQL(1, QStringLiteral("delete from FieldEditView where idTable=:P0 and idParent=:P1"));
  SQL.Params(0).SetAsInteger(FidTable);
  SQL.Params(1).SetAsInt64(FView->GetidParent());
  SQL.ExecQuery();
  Transaction.Commit();
  // Loading waits for the commit so that it reads the layout without the deleted rows. It also
  // clears the list first, so changes not yet stored are dropped.
  Load();
}

void TFieldList::DeleteField(int Index)
{
  TDB& DB = FView->GetDB();
  TWriteTransaction Transaction(DB, false);
  TSQL& SQL = DB.PrepareWriteSQL(
    1, QStringLiteral("delete from FieldEditView where idField=:P0 and idTable=:P1 and idParent=:P2"));
  // Index must name an existing column, as it is used unchecked.
  SQL.Params(0).SetAsInteger(Get(Index)->FidField);
  SQL.Params(1).SetAsInteger(FidTable);
  SQL.Params(2).SetAsInt64(FView->GetidParent());
  SQL.ExecQuery();
  const int64_t Deleted = SQL.RowsAffected();
  Transaction.Commit();
  // A column that came from the defaults or from parent 0 has no row under the current parent.
  // Nothing is deleted for it then, and it stays in the list.
  if (Deleted == 1)
    Delete(Index);
}

bool TFieldList::GetModified() const
{
  for (const auto& Field : FItems)
    if (Field->FModified)
      return true;
  return false;
}

int TFieldList::IndexOfField(int32_t ID) const
{
  return LastIndexOf([ID](const TField& Field) { return Field.FidField == ID; });
}

int TFieldList::IndexOfField(const QString& Caption) const
{
  // GetName falls back to the view's caption, so a column without a name of its own is found by
  // the caption the view gives its field id.
  return LastIndexOf([&Caption](const TField& Field) { return Field.GetName() == Caption; });
}

TField* TFieldList::FindField(int32_t ID) const
{
  const int Index = IndexOfField(ID);
  return Index < 0 ? nullptr : Get(Index);
}

TField* TFieldList::AddNew()
{
  return Append(std::make_unique<TField>(this));
}

TField* TFieldList::InsertNew(int Index)
{
  Insert(Index, std::make_unique<TField>(this));
  return Get(Index);
}

// With columns 5 and 7 present, "5=120,9=50,7=-80" makes 5 visible, 120 wide, at position 0, and 7
// hidden, 80 wide, at position 1; the pair for 9 is passed over.
void TFieldList::LoadFromStr(const QString& Text)
{
  int32_t Position = 0;
  for (const QString& Pair : Text.split(u',', Qt::SkipEmptyParts))
  {
    const int Equals = Pair.indexOf(u'=');
    const int32_t ID = StrToInt(Pair.left(Equals));
    // The value is read before the column is looked up, so a malformed pair raises even when its
    // id names no column. It is held in 64 bits because the absolute of -2147483648 does not fit
    // in 32.
    const int64_t Value = StrToInt(Equals < 0 ? QString() : Pair.mid(Equals + 1));
    TField* Field = FindField(ID);
    if (!Field)
      continue;
    Field->SetVisible(Value > 0);
    Field->SetWidth(static_cast<int32_t>(std::min<int64_t>(Value < 0 ? -Value : Value, MaxStoredWidth)));
    Field->SetIndex(Position++);
  }
}
