/*
 * Keeps a password group in three parts, each with its own modified flag: the group row, the
 * user's row (expanded state and position) and the set of member ids. Setters change the fields
 * and raise the flag of their part, and Store writes the first two while StorePassEntries writes
 * the members, so a caller that wants everything saved calls both, as the group list does.
 * Functions that change the membership in part first go through GetLoadedPassEntries, since a
 * store replaces the whole set.
 */
#include "model/types/PassGroup.h"

#include <QIODevice>
#include <algorithm>

#include "foundation/core/Clock.h"
#include "foundation/db/ChangedItems.h"
#include "foundation/db/DB.h"
#include "foundation/settings/LangStr.h"
#include "model/items/ItemUtils.h"
#include "model/items/StreamString.h"
#include "model/items/StreamValue.h"
#include "model/items/WriteTransaction.h"
#include "model/types/PassGroupList.h"

namespace
{
// The bytes of the SUBJECT column: a group's name lives only there, so a longer one is refused
// rather than cut.
constexpr qsizetype MaxNameBytes = 200;
constexpr int NameTooLongText = /*lang*/ 3338;
}

TPassGroup::TPassGroup(TPassGroupList* List) : TZELKItem(List, itPassGroup) {}

TPassGroup::TPassGroup(TPassGroupList* List, TFromRow Row) : TZELKItem(List, Row) {}

void TPassGroup::SetTitle(const QString& Value)
{
  // An equal title stops here too, so setting the same name again neither reports a change nor
  // causes a write.
  if (GetNetworkReadOnly() || Value == FSubject)
    return;
  DoBeforeChange();
  FSubject = Value;
  Changed();
}

void TPassGroup::SetIconIndex(int32_t Value)
{
  if (Value == FIconIndex)
    return;
  DoBeforeChange();
  FIconIndex = Value;
  Changed();
}

void TPassGroup::SetExpanded(bool Value)
{
  if (Value == FExpanded)
    return;
  // Only the user data flag is raised, so Store writes the user's row and this change alone gives
  // no reason to write the group row.
  FExpanded = Value;
  FUserDataModified = true;
}

// ---------------------------------------------------------------------------------------------
// Members

QStringList TPassGroup::MemberSet(const QStringList& IDs)
{
  QStringList Set;
  for (const QString& ID : IDs)
    if (!ID.isEmpty())
      Set << ID;
  // The order is that of texts, not numbers: "9", "", "10", "9" becomes "10", "9". The binary
  // searches in AddPassEntry and DeletePassEntry rely on this same order, and std::unique drops
  // only neighbours that are equal, so the sort has to come first.
  std::sort(Set.begin(), Set.end());
  Set.erase(std::unique(Set.begin(), Set.end()), Set.end());
  return Set;
}

void TPassGroup::PassEntriesChange()
{
  FLastChanged = Clock::Now();
  FPassEntriesModified = true;
}

const QStringList& TPassGroup::GetLoadedPassEntries()
{
  // The flag decides, not an empty list: a group without members is asked for once, not at every
  // call.
  if (!FPassEntriesRead)
    LoadPassEntries();
  return FPassEntries;
}

void TPassGroup::LoadPassEntries()
{
  // Replaces the members held, so changes not yet stored are lost.
  FPassEntries = MemberSet(ReadAssignees(GetDB(), FidItem));
  FPassEntriesRead = true;
  FPassEntriesModified = false;
}

void TPassGroup::SetPassEntries(const QStringList& List)
{
  if (GetNetworkReadOnly())
    return;
  FPassEntries = MemberSet(List);
  // Counts as read although the vault was not asked; otherwise the next GetLoadedPassEntries would
  // put the stored members over the new ones.
  FPassEntriesRead = true;
  PassEntriesChange();
  StorePassEntries(false);
}

void TPassGroup::AddPassEntry(const QString& ID)
{
  if (ID.isEmpty())
    return;
  // The stored members first: the membership is written whole, so a set made without them
  // would drop them at the next store.
  GetLoadedPassEntries();
  const auto Place = std::lower_bound(FPassEntries.begin(), FPassEntries.end(), ID);
  if (Place != FPassEntries.end() && *Place == ID)
    return;
  FPassEntries.insert(Place, ID);
  PassEntriesChange();
}

void TPassGroup::AddPassEntries(const QString& IDs)
{
  // Blanks around an id are cut, as in "12, 15", and an empty piece, as after a trailing comma, is
  // ignored by AddPassEntry.
  for (const QString& ID : IDs.split(u','))
    AddPassEntry(ID.trimmed());
}

void TPassGroup::AddPassEntryIDs(const QStringList& IDs)
{
  if (IDs.isEmpty())
    return;
  GetLoadedPassEntries();
  const qsizetype Before = FPassEntries.size();
  // The set can only grow here, so an unchanged size means that every id was empty or a member
  // already, and the group is not stamped.
  FPassEntries = MemberSet(FPassEntries + IDs);
  if (FPassEntries.size() != Before)
    PassEntriesChange();
}

void TPassGroup::DeletePassEntry(const QString& ID)
{
  GetLoadedPassEntries();
  const auto Place = std::lower_bound(FPassEntries.begin(), FPassEntries.end(), ID);
  // The search gives the first id not less than the wanted one, which may be another member or the
  // end; without the comparison a neighbour would be erased.
  if (Place == FPassEntries.end() || *Place != ID)
    return;
  FPassEntries.erase(Place);
  PassEntriesChange();
}

void TPassGroup::StorePassEntries(bool InTransaction)
{
  if (!FPassEntriesModified)
    return;
  TDB& DB = GetDB();
  TWriteTransaction Transaction(DB, InTransaction);
  StoreAssignees(DB, FPassEntries, true, FidItem);
  // The time is written here because a change of the members does not mark the group row as
  // modified, so Store may have nothing to write.
  TSQL& SQL =
    DB.PrepareWriteSQL(1, QStringLiteral("update PassGroupEditView set LastChanged=:P0 where idPassGroup=:P1"));
  SetAsDateTime(SQL.Params(0), FLastChanged);
  SQL.Params(1).SetAsInt64(FidItem);
  SQL.ExecQuery();
  TChangedItems::Note(DB, itPassGroup, FidItem, icChanged);
  Transaction.Commit();
  // Cleared only after the commit: if a statement throws, the flag stays and the next call writes
  // the members again.
  FPassEntriesModified = false;
}

// ---------------------------------------------------------------------------------------------
// Copies and rows

void TPassGroup::Assign(const TZELKItem& Item, bool FullCopy)
{
  const auto* Source = dynamic_cast<const TPassGroup*>(&Item);
  if (Source && Source != this && !(GetNetworkReadOnly() && !FullCopy))
  {
    // An item of another class, or the group itself, skips this block, as does a read-only group
    // unless it is a full copy; the base class is called in every case.
    FSubject = Source->FSubject;
    SetExpanded(Source->FExpanded);
    SetIconIndex(Source->FIconIndex);
  }
  TZELKItem::Assign(Item, FullCopy);
}

void TPassGroup::LoadFromSQL(TFbSQL& Row)
{
  // Columns are taken by position, so the field list of the select must keep this order.
  SetidItem(Row.Fields(0).AsInt64());
  FidParent = Row.Fields(1).AsInt64();
  FCreated = AsDateTime(Row.Fields(2));
  FLastChanged = AsDateTime(Row.Fields(3));
  FSubject = Row.Fields(4).AsUTF8String();
  FIconIndex = Row.Fields(5).AsInteger();
  FExpanded = Row.Fields(6).AsInteger() == 1;
  FIndex = Row.Fields(7).AsInteger();
  FidEditor = Row.Fields(8).AsInteger();
  FReadAccess = Row.Fields(9).AsInt64();
  FWriteAccess = Row.Fields(10).AsInt64();
  FModified = false;
  FUserDataModified = false;
  FIsStored = true;
  FSubjectOrig = FSubject;
}

void TPassGroup::StoreToSQL(TFbSQL& Statement)
{
  // Measured in UTF-8 bytes, not characters: 101 letters "ü" make 202 bytes and are refused. The
  // test comes before any parameter is set, so nothing of the row is written.
  if (FSubject.toUtf8().size() > MaxNameBytes)
    throw EGroupNameTooLong(FormatText(GetLangStr(NameTooLongText),
                                       {FSubject.left(60) + QStringLiteral("…"), QString::number(MaxNameBytes)}));
  // The update and the insert in Store share these positions, which is why the id comes last in
  // both.
  Statement.Params(0).SetAsInt64(FidParent);
  SetAsDateTime(Statement.Params(1), FCreated);
  SetAsDateTime(Statement.Params(2), FLastChanged);
  Statement.Params(3).SetAsUTF8String(FSubject);
  Statement.Params(4).SetAsInteger(FIconIndex);
  Statement.Params(5).SetAsInt64(FReadAccess);
  Statement.Params(6).SetAsInt64(FWriteAccess);
  Statement.Params(7).SetAsInt64(FidItem);
  Statement.ExecQuery();
  FModified = false;
}

void TPassGroup::StoreUserDataToSQL(TFbSQL& Statement)
{
  Statement.Params(0).SetAsInteger(FExpanded ? 1 : 0);
  Statement.Params(1).SetAsInteger(FIndex);
  Statement.Params(2).SetAsInt64(FidItem);
  Statement.ExecQuery();
  FUserDataModified = false;
}

void TPassGroup::Store(bool InTransaction)
{
  StoreItem(
    InTransaction,
    [this](bool) {
      TDB& DB = GetDB();
      TSQL& Update = DB.PrepareWriteSQL(
        1, QStringLiteral("update PassGroupEditView set idParent=:P0,Created=:P1,LastChanged=:P2,Subject=:P3,"
                          "IconIndex=:P4,ReadAccess=:P5,WriteAccess=:P6 where idPassGroup=:P7"));
      StoreToSQL(Update);
      // No row was touched, so the group is not stored yet and the same values are inserted. The
      // user's row below is handled alike, as it can be absent on its own.
      if (Update.RowsAffected() == 0)
        StoreToSQL(DB.PrepareWriteSQL(
          1, QStringLiteral("insert into PassGroupEditView (idParent,Created,LastChanged,Subject,IconIndex,ReadAccess,"
                            "WriteAccess,idPassGroup) values(:P0,:P1,:P2,:P3,:P4,:P5,:P6,:P7)")));
    },
    [this] {
      TDB& DB = GetDB();
      TSQL& Update = DB.PrepareWriteSQL(
        1, QStringLiteral("update PassGroupUserDataView set Expanded=:P0,GroupIndex=:P1 where idPassGroup=:P2"));
      StoreUserDataToSQL(Update);
      if (Update.RowsAffected() == 0)
        StoreUserDataToSQL(DB.PrepareWriteSQL(
          1,
          QStringLiteral("insert into PassGroupUserDataView (Expanded,GroupIndex,idPassGroup) values(:P0,:P1,:P2)")));
    });
}

// ---------------------------------------------------------------------------------------------
// Stream form

void TPassGroup::StoreToStream(QIODevice& Stream)
{
  TZELKItem::StoreToStream(Stream);
  StoreValueToStream<uint8_t>(Stream, FExpanded ? 1 : 0);
  StoreValueToStream<int32_t>(Stream, FIconIndex);
  StoreStrToStream(Stream, GetLoadedPassEntries().join(u','));
}

void TPassGroup::LoadFromStream(QIODevice& Stream)
{
  TStreamRows Rows = ReadStreamRows(Stream);
  // The values are read in the order StoreToStream wrote them and held in locals until the last is
  // in, so a read that throws leaves the icon, expanded state and members as they were.
  const bool Expanded = LoadValueFromStream<uint8_t>(Stream) != 0;
  const int32_t Icon = LoadValueFromStream<int32_t>(Stream);
  const QString Members = LoadStrFromStream(Stream);
  TakeStreamRows(Rows);
  FExpanded = Expanded;
  FIconIndex = Icon;
  FPassEntries = MemberSet(SplitIDs(Members));
  FPassEntriesRead = true;
  // Flags the members so that StorePassEntries writes them, under the id the group has by then:
  // the list may give it a new one after loading.
  PassEntriesChange();
}
