/*
 * Keeps the field definitions in one list with those in use at the front: positions 0 to
 * FEnabledCount - 1 are in use, the rest are not. Methods that switch, load or remove a definition
 * move it and adjust the count together, so an index held across such a call may point to another
 * definition. Changes stay in memory until Store, except that DeleteField can remove the row at
 * once. The table and column names must be set before Init, which builds the load statement from
 * them.
 */
#include "model/types/BaseFieldList.h"

#include <QIODevice>
#include <algorithm>
#include <QStringList>

#include "foundation/db/DB.h"
#include "foundation/db/StatementCloser.h"
#include "model/items/StreamValue.h"
#include "model/items/WriteTransaction.h"

namespace
{
constexpr int32_t FirstUserFieldID = 10000;
// The smallest stream form of a definition: id, enabled, two empty strings, kind, flags, time.
constexpr qint64 MinFieldStreamSize = 4 + 1 + 4 + 1 + 4 + 1 + 1 + 8;
}

TBaseFieldList::TBaseFieldList(TDB& DB) : FDB(DB) {}

TBaseFieldList::~TBaseFieldList() = default;

void TBaseFieldList::Init()
{
  // A statement set beforehand is kept. Otherwise the where clause appears only when FSelectStr
  // has a condition.
  if (FLoadSQL.isEmpty())
    FLoadSQL =
      QStringLiteral("select %1 from %2%3 order by FieldIndex,DefFieldIndex")
        .arg(FLoadFields, FLoadTable, FSelectStr.isEmpty() ? QString() : QStringLiteral(" where ") + FSelectStr);
  LoadAll();
}

void TBaseFieldList::Clear()
{
  TObjectList<TBaseField>::Clear();
  FEnabledCount = 0;
}

void TBaseFieldList::Delete(int Index)
{
  // The count has to be lowered while the definition still exists to be asked.
  if (Get(Index)->GetEnabled() && Index < FEnabledCount)
    --FEnabledCount;
  Erase(Index);
}

void TBaseFieldList::Move(int Index, int NewIndex)
{
  if (Index == NewIndex)
    return;
  // NewIndex counts in the list without the moved entry: moving 0 to 2 in A, B, C gives B, C, A.
  // FEnabledCount is left to the caller.
  std::unique_ptr<TBaseField> Field = Extract(Index);
  Insert(NewIndex, std::move(Field));
}

QString TBaseFieldList::GetEnabledID() const
{
  QStringList IDs;
  for (int I = 0; I < FEnabledCount && I < Count(); ++I)
    IDs << QString::number(Get(I)->FidField);
  return IDs.join(u',');
}

int TBaseFieldList::IndexOfField(int32_t idField, bool EnabledOnly) const
{
  // The search runs from the back, so of two equal ids the later wins. EnabledOnly just shortens
  // the range to the front group.
  for (int I = (EnabledOnly ? std::min(FEnabledCount, Count()) : Count()) - 1; I >= 0; --I)
    if (Get(I)->FidField == idField)
      return I;
  return -1;
}

TBaseField* TBaseFieldList::FindField(int32_t idField) const
{
  const int Index = IndexOfField(idField);
  return Index < 0 ? nullptr : Get(Index);
}

int TBaseFieldList::IndexOfFieldByName(const QString& Name) const
{
  // Compares the name shown, not the stored one, and takes the first match.
  for (int I = 0; I < Count(); ++I)
    if (Get(I)->GetName() == Name)
      return I;
  return -1;
}

int TBaseFieldList::PutInUse(int Index)
{
  TBaseField* Field = Get(Index);
  if (Field->GetEnabled())
    return Index;
  Field->FEnabled = 1;
  Field->Stamp();
  // The first place behind those in use. With A, B in use and C, D not, putting D in use gives A,
  // B, D, C and a count of 3.
  const int Position = FEnabledCount;
  Move(Index, Position);
  ++FEnabledCount;
  return Position;
}

void TBaseFieldList::TakeOutOfUse(int Index)
{
  TBaseField* Field = Get(Index);
  if (!Field->GetEnabled())
    return;
  Field->FEnabled = 0;
  Field->Stamp();
  // Lowered first, so that it names the last place of the old front group. Taking A out of A, B, C
  // with D unused gives B, C, A, D and a count of 2.
  --FEnabledCount;
  Move(Index, FEnabledCount);
}

int TBaseFieldList::AddField(const QString& Name, int32_t idField)
{
  if (!TBaseField::EditingAllowed())
    return -1;
  int Index = -1;
  // A given id decides alone; if it is not found, the name is not tried and a new definition takes
  // that id.
  if (idField != 0)
    Index = IndexOfField(idField);
  else if (!Name.isEmpty())
    Index = IndexOfFieldByName(Name);
  if (Index < 0)
  {
    TBaseField* Field = AddNew();
    if (idField != 0)
      Field->FidField = idField;
    Index = Count() - 1;
    Field->FIndex = Index;
  }
  if (!Name.isEmpty())
    Get(Index)->SetName(Name);
  return PutInUse(Index);
}

int TBaseFieldList::AddNewField(const QString& Name)
{
  if (!TBaseField::EditingAllowed())
    return -1;
  // No search by name here, so a second definition with the same name can arise.
  TBaseField* Field = AddNew();
  const int Index = Count() - 1;
  Field->FIndex = Index;
  Field->SetName(Name);
  return PutInUse(Index);
}

int TBaseFieldList::AddField(const TBaseField& Field)
{
  if (!TBaseField::EditingAllowed())
    return -1;
  // Ids from 10000 on are random, so the same user field can have another id in another list and
  // is matched by name. Lower ids are fixed and match directly.
  int Index = Field.FidField >= FirstUserFieldID ? IndexOfFieldByName(Field.GetName()) : IndexOfField(Field.FidField);
  if (Index < 0)
  {
    TBaseField* New = AddNew();
    Index = Count() - 1;
    New->FIndex = Index;
  }
  Get(Index)->Assign(Field);
  return PutInUse(Index);
}

void TBaseFieldList::DeleteField(int32_t idField, bool DeleteInDB, bool InTransaction)
{
  if (!TBaseField::EditingAllowed())
    return;
  int Index = IndexOfField(idField);
  if (Index < 0)
    return;
  if (Get(Index)->GetEnabled())
  {
    TakeOutOfUse(Index);
    // TakeOutOfUse has moved the definition, so the old index may now belong to another.
    Index = IndexOfField(idField);
  }
  // Stock definitions are only taken out of use; their rows and list entries remain.
  if (idField < FirstUserFieldID)
    return;
  if (DeleteInDB)
    FDB.ExecWriteSQL(1, QStringLiteral("delete from %1 where idField=:P0").arg(FDeleteTable), idField, InTransaction);
  Delete(Index);
}

void TBaseFieldList::LoadAll()
{
  TSQL& SQL = FDB.ExecReadSQL(FLoadSQL);
  TStatementCloser Closer(SQL);
  LoadFromSQL(SQL);
}

// Afterwards the list lacks the definitions not in use, so searches by id or name will not find
// those.
void TBaseFieldList::LoadEnabled()
{
  TSQL& SQL = FDB.ExecReadSQL(
    QStringLiteral("select %1 from %2 where Enabled>0%3 order by FieldIndex,DefFieldIndex")
      .arg(FLoadFields, FLoadTable, FSelectStr.isEmpty() ? QString() : QStringLiteral(" and ") + FSelectStr));
  TStatementCloser Closer(SQL);
  LoadFromSQL(SQL);
}

void TBaseFieldList::LoadFromSQL(TFbSQL& Statement)
{
  Clear();
  for (; !Statement.Eof(); Statement.Next())
  {
    TBaseField* Field = AddNew();
    Field->LoadFromSQL(Statement);
    // Moves each definition in use to the end of the front group, which keeps the row order within
    // both groups. Rows A (in use), B (not), C (in use) end as A, C, B.
    if (Field->GetEnabled())
      Move(Count() - 1, FEnabledCount++);
  }
  Statement.Close();
  if (FidNoteField != 0)
  {
    // The notes entry has no row behind it: it is made here as the last one in use, and Store
    // passes over it. The constructor's time stamp is cleared because nothing was changed.
    TBaseField* Notes = AddNew();
    Notes->FidField = FidNoteField;
    Notes->FEnabled = 1;
    Notes->FLastChanged = TDateTime();
    Notes->FModified = false;
    Move(Count() - 1, FEnabledCount++);
  }
}

void TBaseFieldList::Store(bool InTransaction)
{
  TWriteTransaction Transaction(FDB, InTransaction);
  for (int I = 0; I < Count(); ++I)
    if (FidNoteField == 0 || Get(I)->FidField != FidNoteField)
      Get(I)->Store(true);
  Transaction.Commit();
}

void TBaseFieldList::StoreToStream(QIODevice& Stream)
{
  // The count goes first and the definitions follow in list order, since loading relies on that
  // order to tell which are in use.
  StoreValueToStream<int32_t>(Stream, FEnabledCount);
  StoreValueToStream<int32_t>(Stream, Count());
  for (int I = 0; I < Count(); ++I)
    Get(I)->StoreToStream(Stream);
}

void TBaseFieldList::LoadFromStream(QIODevice& Stream)
{
  const int32_t Enabled = LoadValueFromStream<int32_t>(Stream);
  const int32_t Number = LoadCountFromStream(Stream, MinFieldStreamSize);
  // Checked before Clear, so an impossible count leaves the present list untouched.
  if (Enabled < 0 || Enabled > Number)
    throw EReadError(QStringLiteral("The number of field definitions in use does not fit the stream."));
  Clear();
  for (int32_t I = 0; I < Number; ++I)
    AddNew()->LoadFromStream(Stream);
  // Clear has set the count to zero, and it is taken from the stream rather than worked out from
  // the definitions.
  FEnabledCount = Enabled;
}
