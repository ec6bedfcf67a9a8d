/*
 * Keeps the people attached to an item and moves them between memory, ParticipantView and a binary
 * stream. Edits through the setters flag the single participant and stamp the item, while adding
 * and deleting flag the list; the two flags together decide what a store writes. A flagged list is
 * written anew as a whole, otherwise each participant decides by its own flag. The organizer is an
 * ordinary row in the table but lives in fields of the task in memory, so loading takes it out of
 * the list and storing puts it in for the duration of the write.
 */
#include "model/types/Participant.h"

#include <QIODevice>
#include <QLocale>

#include "foundation/core/Clock.h"
#include "foundation/core/ItemID.h"
#include "foundation/db/DB.h"
#include "foundation/db/StatementCloser.h"
#include "model/items/StampedRecord.h"
#include "model/items/StreamString.h"
#include "model/items/StreamValue.h"
#include "model/items/WriteTransaction.h"
#include "model/types/BaseTask.h"

TParticipant::TParticipant(TZELKItem* ParentItem) : FidParticipant(GetRandInt64()), FParentItem(ParentItem) {}

void TParticipant::Changed()
{
  FModified = true;
  if (FParentItem)
    FParentItem->SetChangeState(Clock::Now(), true);
}

// Like the other setters, calls Changed only when AssignChanged reports a difference, so setting
// an equal value again does not stamp the item.
void TParticipant::SetEmail(const QString& Value)
{
  if (AssignChanged(FEmail, Value))
    Changed();
}

void TParticipant::SetName(const QString& Value)
{
  if (AssignChanged(FName, Value))
    Changed();
}

void TParticipant::SetidContact(int64_t Value)
{
  if (AssignChanged(FidContact, Value))
    Changed();
}

void TParticipant::SetStatus(TParticipantStatus Value)
{
  if (AssignChanged(FStatus, Value))
    Changed();
}

void TParticipant::SetOptional(bool Value)
{
  if (AssignChanged(FOptional, Value))
    Changed();
}

void TParticipant::SetInviteAsked(bool Value)
{
  if (AssignChanged(FInviteAsked, Value))
    Changed();
}

void TParticipant::SetInviteSent(bool Value)
{
  if (AssignChanged(FInviteSent, Value))
    Changed();
}

// Without FullCopy the target keeps its own id, so the copy is stored as a row of its own.
void TParticipant::Assign(const TParticipant& Source, bool FullCopy)
{
  SetName(Source.FName);
  SetEmail(Source.FEmail);
  SetidContact(Source.FidContact);
  SetStatus(Source.FStatus);
  SetOptional(Source.FOptional);
  SetInviteAsked(Source.FInviteAsked);
  SetInviteSent(Source.FInviteSent);
  // Comes after the setters, because they raise FModified and the source's flag has to win.
  if (FullCopy)
  {
    FidParticipant = Source.FidParticipant;
    FModified = Source.FModified;
  }
}

// Fills the fields directly instead of through the setters, since reading a row must not stamp the
// item as changed. The column order is that of the select in TParticipantList::Load.
void TParticipant::LoadFromSQL(TFbSQL& Row)
{
  FidParticipant = Row.Fields(0).AsInt64();
  FName = Row.Fields(1).AsUTF8String();
  FEmail = Row.Fields(2).AsUTF8String();
  FidContact = Row.Fields(3).AsInt64();
  // Keeps the cast within the enum: a stored 9 becomes 5, a stored -1 becomes 0.
  FStatus = static_cast<TParticipantStatus>(std::clamp(Row.Fields(4).AsInteger(), 0, 5));
  FOptional = Row.Fields(5).AsInteger() == 1;
  FInviteAsked = Row.Fields(6).AsInteger() == 1;
  FInviteSent = Row.Fields(7).AsInteger() == 1;
  FModified = false;
}

// Binds by position for both statements in Store, which name P0 to P8 in the same order; a new
// column has to be placed alike in both and here.
void TParticipant::StoreToSQL(TFbSQL& Statement)
{
  if (FParentItem)
    Statement.Params(0).SetAsInt64(FParentItem->GetidItem());
  Statement.Params(1).SetAsUTF8String(FName);
  Statement.Params(2).SetAsUTF8String(FEmail);
  Statement.Params(3).SetAsInt64(FidContact);
  Statement.Params(4).SetAsInteger(FStatus);
  Statement.Params(5).SetAsInteger(FOptional ? 1 : 0);
  Statement.Params(6).SetAsInteger(FInviteAsked ? 1 : 0);
  Statement.Params(7).SetAsInteger(FInviteSent ? 1 : 0);
  Statement.Params(8).SetAsInt64(FidParticipant);
  Statement.ExecQuery();
  FModified = false;
}

// An unflagged participant costs no statement. A flagged one needs a parent item, because the
// connection comes from it.
void TParticipant::Store(bool InTransaction)
{
  if (!FModified)
    return;
  TDB& DB = FParentItem->GetDB();
  TWriteTransaction Transaction(DB, InTransaction);
  UpdateElseInsert(DB,
                   QStringLiteral("update ParticipantView set idItem=:P0,Name=:P1,EMail=:P2,idContact=:P3,status=:P4,"
                                  "optional=:P5,asked=:P6,sent=:P7 where idParticipant=:P8"),
                   QStringLiteral("insert into ParticipantView (idItem,Name,EMail,idContact,status,optional,asked,sent,"
                                  "idParticipant) values(:P0,:P1,:P2,:P3,:P4,:P5,:P6,:P7,:P8)"),
                   [this](TSQL& SQL) { StoreToSQL(SQL); });
  Transaction.Commit();
}

void TParticipant::StoreToStream(QIODevice& Stream) const
{
  StoreValueToStream<int64_t>(Stream, FidParticipant);
  StoreValueToStream<int64_t>(Stream, FidContact);
  StoreValueToStream<uint8_t>(Stream, FStatus);
  StoreValueToStream<uint8_t>(Stream, FOptional ? 1 : 0);
  StoreValueToStream<uint8_t>(Stream, FInviteAsked ? 1 : 0);
  StoreValueToStream<uint8_t>(Stream, FInviteSent ? 1 : 0);
  StoreStrToStream(Stream, FName);
  StoreStrToStream(Stream, FEmail);
}

void TParticipant::LoadFromStream(QIODevice& Stream)
{
  // Everything is read into locals first, in the order StoreToStream writes it, so a read that
  // throws halfway leaves the participant as it was.
  const auto ID = LoadValueFromStream<int64_t>(Stream);
  const auto Contact = LoadValueFromStream<int64_t>(Stream);
  const auto Status = LoadValueFromStream<uint8_t>(Stream);
  const auto Optional = LoadValueFromStream<uint8_t>(Stream);
  const auto Asked = LoadValueFromStream<uint8_t>(Stream);
  const auto Sent = LoadValueFromStream<uint8_t>(Stream);
  QString Name = LoadStrFromStream(Stream);
  QString Email = LoadStrFromStream(Stream);
  FidParticipant = ID;
  FidContact = Contact;
  // A byte above the last status is cut down to it: 200 becomes 5.
  FStatus = static_cast<TParticipantStatus>(std::min<uint8_t>(Status, tpsOrganizerCancelled));
  FOptional = Optional != 0;
  FInviteAsked = Asked != 0;
  FInviteSent = Sent != 0;
  FName = std::move(Name);
  FEmail = std::move(Email);
  // Unlike a row from the database, streamed values still have to be written, so the participant
  // is flagged and the item stamped.
  Changed();
}

// ---------------------------------------------------------------------------------------------
// TParticipantList

TParticipant* TParticipantList::AddNew()
{
  // Flags the list, not the new participant: Store passes the list's flag on to every entry. The
  // item is not stamped here.
  FModified = true;
  return Append(std::make_unique<TParticipant>(FParentItem));
}

void TParticipantList::Clear()
{
  // Clearing an empty list changes nothing, so it causes no rewrite.
  if (Count() > 0)
    FModified = true;
  TObjectList<TParticipant>::Clear();
}

void TParticipantList::Delete(int Index)
{
  TObjectList<TParticipant>::Delete(Index);
  FModified = true;
}

// Looks for the object itself, not for equal values, and does nothing when it is not in the list.
// Unlike Delete, it also stamps the item.
void TParticipantList::Remove(TParticipant* Participant)
{
  const int Index = LastIndexOf([Participant](const TParticipant& P) { return &P == Participant; });
  if (Index < 0)
    return;
  Delete(Index);
  if (FParentItem)
    FParentItem->SetChangeState(Clock::Now(), true);
}

void TParticipantList::Assign(const TParticipantList& Source, bool FullCopy)
{
  // Clearing first would empty the source if a list were assigned to itself.
  if (&Source == this)
    return;
  Clear();
  for (int I = 0; I < Source.Count(); ++I)
    AddNew()->Assign(*Source.Items(I), FullCopy);
  // Clear and AddNew have raised the flag by now, so a full copy takes over the source's state
  // last.
  if (FullCopy)
    FModified = Source.FModified;
}

int TParticipantList::IndexOfParticipant(int64_t idParticipant) const
{
  return LastIndexOf([idParticipant](const TParticipant& P) { return P.FidParticipant == idParticipant; });
}

TParticipant* TParticipantList::FindParticipant(int64_t idParticipant) const
{
  const int Index = IndexOfParticipant(idParticipant);
  return Index < 0 ? nullptr : Items(Index);
}

// Ignores case by lowering both sides with the default locale. When several participants share the
// address the last one is returned, and nullptr when none has it.
TParticipant* TParticipantList::FindByAddress(const QString& Email) const
{
  const QLocale Locale;
  const QString Wanted = Locale.toLower(Email);
  const int Index = LastIndexOf([&](const TParticipant& P) { return Locale.toLower(P.FEmail) == Wanted; });
  return Index < 0 ? nullptr : Items(Index);
}

QString TParticipantList::AsText() const
{
  QStringList Parts;
  for (int I = 0; I < Count(); ++I)
  {
    const TParticipant* P = Items(I);
    // A name of blanks only counts as missing. Commas go because they separate the entries:
    // "Sales, North" becomes "Sales North".
    if (P->FName.trimmed().isEmpty())
      Parts << P->FEmail;
    else
      Parts << QString(P->FName).remove(u',') + QLatin1String(" <") + P->FEmail + u'>';
  }
  return Parts.join(u',');
}

QString TParticipantList::AsTextList(bool NamesOnly) const
{
  QStringList Lines;
  for (int I = 0; I < Count(); ++I)
  {
    const TParticipant* P = Items(I);
    // A participant without a name still gives an empty line here, so lines and participants keep
    // matching by position.
    if (NamesOnly)
      Lines << P->FName;
    else if (P->FName.trimmed().isEmpty())
      Lines << P->FEmail;
    else
      Lines << P->FName + QLatin1String(" <") + P->FEmail + u'>';
  }
  return Lines.join(QLatin1String("\r\n"));
}

void TParticipantList::Load()
{
  TSQL& SQL = FParentItem->GetDB().PrepareReadSQL(QStringLiteral(
    "select idParticipant,Name,EMail,idContact,status,optional,asked,sent from ParticipantView where idItem=:P0"));
  TStatementCloser Closer(SQL);
  SQL.Params(0).SetAsInt64(FParentItem->GetidItem());
  SQL.ExecQuery();
  LoadFromSQL(SQL);
}

void TParticipantList::LoadFromSQL(TFbSQL& Statement)
{
  TObjectList<TParticipant>::Clear();
  for (; !Statement.Eof(); Statement.Next())
    Append(std::make_unique<TParticipant>(FParentItem))->LoadFromSQL(Statement);
  auto* Task = dynamic_cast<TBaseTask*>(FParentItem);
  // Runs backwards because deleting an entry shifts those behind it. If there are several
  // organizer rows, the first in the list is handled last and its values stay.
  for (int I = Count() - 1; I >= 0; --I)
  {
    const TParticipant* P = Items(I);
    if (P->FStatus != tpsOrganizer && P->FStatus != tpsOrganizerCancelled)
      continue;
    // For an item that is no task the organizer rows are dropped all the same.
    if (Task)
    {
      Task->FOrganizerName = P->FName;
      Task->FOrganizerEMail = P->FEmail;
      Task->FOrganizerCancelled = P->FStatus == tpsOrganizerCancelled;
    }
    TObjectList<TParticipant>::Delete(I);
  }
  // The list now equals the table, although organizer rows were taken out of it.
  FModified = false;
}

void TParticipantList::Store(bool InTransaction)
{
  if (Count() == 0 && !FModified)
    return;
  TDB& DB = FParentItem->GetDB();
  TWriteTransaction Transaction(DB, InTransaction);
  // Deleting all rows is what removes participants no longer in the list: with one of three
  // deleted, three rows go and two are inserted again.
  if (FModified)
    DB.ExecWriteSQL(1, QStringLiteral("delete from ParticipantView where idItem=:P0"), FParentItem->GetidItem(), true);
  auto* Task = dynamic_cast<TBaseTask*>(FParentItem);
  const bool HasOrganizer = Task && !Task->FOrganizerEMail.isEmpty();
  if (HasOrganizer)
  {
    // The organizer row gets a new id at every store: the rows of earlier stores go first, or
    // each store would leave one more behind.
    if (!FModified)
      DB.ExecWriteSQL(1, QStringLiteral("delete from ParticipantView where idItem=:P0 and status in (4,5)"),
                      FParentItem->GetidItem(), true);
    // AddNew also raises the list's flag, so with an organizer every participant is written below,
    // even if none was edited. The fields are set directly to keep the item from being stamped by
    // its own store.
    TParticipant* Organizer = AddNew();
    Organizer->FStatus = Task->FOrganizerCancelled ? tpsOrganizerCancelled : tpsOrganizer;
    Organizer->FName = Task->FOrganizerName;
    Organizer->FEmail = Task->FOrganizerEMail;
    Organizer->FModified = true;
  }
  try
  {
    for (int I = 0; I < Count(); ++I)
    {
      if (FModified)
        Items(I)->FModified = true;
      Items(I)->Store(true);
    }
  }
  catch (...)
  {
    // The organizer was appended last and must leave the list on failure too, or it would show up
    // as an attendee and be added twice by the next store.
    if (HasOrganizer)
      TObjectList<TParticipant>::Delete(Count() - 1);
    throw;
  }
  if (HasOrganizer)
    TObjectList<TParticipant>::Delete(Count() - 1);
  Transaction.Commit();
  // Cleared only after the commit, so a failed write of a flagged list is repeated in full by the
  // next store.
  FModified = false;
}

void TParticipantList::StoreToStream(QIODevice& Stream) const
{
  StoreValueToStream<int32_t>(Stream, Count());
  for (int I = 0; I < Count(); ++I)
    Items(I)->StoreToStream(Stream);
}

void TParticipantList::LoadFromStream(QIODevice& Stream)
{
  Clear();
  // 28 bytes is the smallest participant in the stream: two ids of 8, four single bytes, and 4 for
  // each of two empty strings. The count is read against that size.
  const int32_t Number = LoadCountFromStream(Stream, 28);
  for (int32_t I = 0; I < Number; ++I)
    AddNew()->LoadFromStream(Stream);
}
