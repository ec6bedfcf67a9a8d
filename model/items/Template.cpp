/*
 * Keeps templates in memory as a list of records and moves them to and from TemplateView. A load
 * clears the list, then appends one record per row; setters only change memory, and a record is
 * written when it is stored while its modified flag is set. Each record points back to its list,
 * which supplies the database and the siblings that SetDefault must reach, so a record must not
 * outlive its list. Deletions go to the database at once instead of waiting for a store.
 */
#include "model/items/Template.h"

#include "foundation/core/Clock.h"
#include "foundation/core/ItemID.h"
#include "foundation/db/StatementCloser.h"
#include "model/items/WriteTransaction.h"

// ---------------------------------------------------------------------------------------------
// TTemplate

TTemplate::TTemplate(TTemplateList* List)
  : TStampedRecord(Clock::Now()), FList(List), FidTemplate(CreateID(int32_t(100)))
{
  // The callback holds this object's address, so a template must stay where it was created; the
  // list therefore keeps it behind a unique_ptr.
  FText.OnChange = [this] { Changed(); };
}

void TTemplate::SetType(TTemplateType Value) { SetField(FType, Value); }
void TTemplate::SetName(const QString& Value) { SetField(FName, Value); }
void TTemplate::SetIndex(int32_t Value) { SetField(FIndex, Value); }

void TTemplate::SetDefault(bool Value)
{
  if (FDefault == Value)
    return;
  // Keeps one default per type among the loaded templates. The nested call passes false and so
  // skips this loop, which ends the recursion after one level.
  if (Value)
    for (int I = 0; I < FList->Count(); ++I)
    {
      TTemplate* Other = FList->Get(I);
      if (Other != this && Other->FType == FType)
        Other->SetDefault(false);
    }
  FDefault = Value;
  Changed();
}

void TTemplate::SetLastChanged(TDateTime Value)
{
  if (FLastChanged == Value)
    return;
  FLastChanged = Value;
  // Sets the flag directly instead of calling Changed(), so the given time stays as the stamp.
  FModified = true;
}

// Reads columns by position, so the numbers must follow the order of LoadFields: 0 is idTemplate,
// 1 LastChanged, 6 TemplateDefault. A null number reads as 0 and a null text as empty.
void TTemplate::LoadFromSQL(TSQL& Row)
{
  auto Int = [&](int Column) { return Row.Fields(Column).IsNull() ? 0 : Row.Fields(Column).AsInteger(); };
  FidTemplate = Int(0);
  FType = TTemplateType(Int(2));
  FName = Row.Fields(3).IsNull() ? QString() : Row.Fields(3).AsUTF8String();
  FText.LoadText(Row.Fields(4).IsNull() ? QString() : Row.Fields(4).AsUTF8String());
  FIndex = Int(5);
  FDefault = Int(6) == 1;
  FLastChanged = AsDateTime(Row.Fields(1));
  // Cleared last, so that filling the fields does not leave a freshly loaded template marked for
  // writing.
  FModified = false;
}

// Serves both the update and the insert in Store, which works because both number their parameters
// alike, with idTemplate last as :P6.
void TTemplate::StoreToSQL(TSQL& Statement)
{
  SetAsDateTime(Statement.Params(0), FLastChanged);
  Statement.Params(1).SetAsInteger(FType);
  Statement.Params(2).SetAsUTF8String(FName);
  Statement.Params(3).SetAsUTF8String(FText.Text());
  Statement.Params(4).SetAsInteger(FIndex);
  Statement.Params(5).SetAsInteger(FDefault ? 1 : 0);
  Statement.Params(6).SetAsInteger(FidTemplate);
  Statement.ExecQuery();
  FModified = false;
}

void TTemplate::Store(bool InTransaction)
{
  if (!FModified)
    return;
  TDB& DB = FList->DB();
  TWriteTransaction Transaction(DB, InTransaction);
  UpdateElseInsert(DB,
                   QStringLiteral("update TemplateView set LastChanged=:P0,TemplateType=:P1,Name=:P2,Text=:P3,"
                                  "TemplateIndex=:P4,TemplateDefault=:P5 where idTemplate=:P6"),
                   QStringLiteral("insert into TemplateView (LastChanged,TemplateType,Name,Text,TemplateIndex,"
                                  "TemplateDefault,idTemplate) values(:P0,:P1,:P2,:P3,:P4,:P5,:P6)"),
                   [this](TSQL& Statement) { StoreToSQL(Statement); });
  Transaction.Commit();
}

// ---------------------------------------------------------------------------------------------
// TTemplateList

const QString TTemplateList::LoadFields =
  QStringLiteral("idTemplate,LastChanged,TemplateType,Name,Text,TemplateIndex,TemplateDefault");

TTemplateList::TTemplateList(TDB& DB) : FDB(DB) {}

void TTemplateList::LoadRows(TSQL& SQL)
{
  TStatementCloser Closer(SQL);
  for (SQL.ExecQuery(); !SQL.Eof(); SQL.Next())
    Append(std::make_unique<TTemplate>(this))->LoadFromSQL(SQL);
}

void TTemplateList::LoadAll()
{
  Clear();
  LoadRows(FDB.PrepareReadSQL(QStringLiteral("select %1 from TemplateView").arg(LoadFields)));
}

// Only this load sorts by TemplateIndex; LoadAll takes the rows as the database returns them.
void TTemplateList::Load(TTemplateType Type)
{
  Clear();
  TSQL& SQL =
    FDB.PrepareReadSQL(QStringLiteral("select %1 from TemplateView where TemplateType=:P0 order by TemplateIndex").arg(LoadFields));
  SQL.Params(0).SetAsInteger(Type);
  LoadRows(SQL);
}

void TTemplateList::Store(bool InTransaction)
{
  StoreAll(FDB, InTransaction);
}

TTemplate* TTemplateList::AddNew()
{
  auto Template = std::make_unique<TTemplate>(this);
  // Counted before the append, so with three templates loaded the new one gets index 3, the next
  // position from zero.
  Template->FIndex = Count();
  return Append(std::move(Template));
}

int TTemplateList::IndexOfTemplate(int32_t id) const
{
  return LastIndexOf([&](const TTemplate& Template) { return Template.FidTemplate == id; });
}

int TTemplateList::IndexOfTemplate(const QString& Name) const
{
  return LastIndexOf([&](const TTemplate& Template) { return Template.FName == Name; });
}

TTemplate* TTemplateList::FindTemplate(int32_t id) const
{
  const int Index = IndexOfTemplate(id);
  return Index < 0 ? nullptr : Get(Index);
}

TTemplate* TTemplateList::FindTemplate(const QString& Name, bool AllowAdd)
{
  // An empty name never matches and never creates a template, even with AllowAdd.
  if (Name.isEmpty())
    return nullptr;
  const int Index = IndexOfTemplate(Name);
  if (Index >= 0)
    return Get(Index);
  if (!AllowAdd)
    return nullptr;
  TTemplate* Template = AddNew();
  Template->SetName(Name);
  return Template;
}

// Needs a write transaction opened by the caller. An id that was never stored simply matches no
// row.
void TTemplateList::DeleteStored(int32_t id)
{
  FDB.ExecWriteSQL(1, QStringLiteral("delete from TemplateView where idTemplate=:P0"), id, true);
}

void TTemplateList::DeleteTemplate(int32_t id, bool InTransaction)
{
  const int Index = IndexOfTemplate(id);
  if (Index < 0)
    return;
  TWriteTransaction Transaction(FDB, InTransaction);
  DeleteStored(id);
  Transaction.Commit();
  // The list entry goes only after the commit, so a failed delete leaves it in place.
  Erase(Index);
}

// Deletes the rows of the loaded templates only: after Load of one type, rows of other types stay.
void TTemplateList::DeleteAllTemplates()
{
  if (FItems.empty())
    return;
  TWriteTransaction Transaction(FDB, false);
  for (const auto& Template : FItems)
    DeleteStored(Template->FidTemplate);
  Transaction.Commit();
  Clear();
}
