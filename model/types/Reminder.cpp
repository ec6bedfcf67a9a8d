/*
 * Keeps reminders in memory and moves them between the vault's reminder rows and streams. Edits go
 * through setters that end in Changed, which raises the flag that Store looks at; loading from a
 * row writes the fields directly and leaves the flag down. A list writes its reminders within one
 * transaction, and once it is flagged itself it deletes the item's rows and writes them all again.
 * The reminder of a contact's date field has no parent item, so it brings its own database and
 * binds the contact's id itself, spreading one date over yearly rows.
 */
#include "model/types/Reminder.h"

#include <QIODevice>

#include "foundation/core/Clock.h"
#include "foundation/core/ItemID.h"
#include "foundation/db/DB.h"
#include "foundation/db/StatementCloser.h"
#include "model/items/StampedRecord.h"
#include "model/items/StreamString.h"
#include "model/items/StreamValue.h"
#include "model/items/WriteTransaction.h"
#include "model/items/ZELKItem.h"
#include "model/types/BaseTask.h"

namespace
{
// The stored program holds the address after a TAB.
constexpr QChar AddressSeparator = u'\t';
// LoadFromSQL counts this many columns back from the end of the row, so a query may select other
// columns before them.
constexpr int ReminderColumns = 7;
}

// ---------------------------------------------------------------------------------------------
// TReminder

TReminder::TReminder(TZELKItem* ParentItem) : FidReminder(GetRandInt64()), FParentItem(ParentItem)
{
  Reset();
}

TReminder::~TReminder() = default;

// Needs a parent item; TContFieldReminder, which is built without one, overrides it.
TDB& TReminder::GetDB() const
{
  return FParentItem->GetDB();
}

// Writes the fields directly, so a reset neither flags the reminder nor stamps its item. The id
// stays as well.
void TReminder::Reset()
{
  FTime = TDateTime();
  FSoundType = DefaultSoundType;
  FSoundFile = DefaultSoundFile;
  FMessageType = 1;
}

void TReminder::Changed()
{
  FModified = true;
  if (!FParentItem)
    return;
  FParentItem->SetChangeState(Clock::Now(), true);
  // A reminder of the list is copied to the item's own reminder without id and flag. The
  // comparison keeps the own reminder, whose setters come through here too, from being copied onto
  // itself.
  if (auto* Task = dynamic_cast<TBaseTask*>(FParentItem); Task && &Task->GetReminder() != this)
    Task->GetReminder().Assign(*this, false);
}

void TReminder::SetTime(TDateTime Value)
{
  if (AssignChanged(FTime, Value))
    Changed();
}

void TReminder::SetSoundType(int8_t Value)
{
  if (AssignChanged(FSoundType, Value))
    Changed();
}

void TReminder::SetSoundFile(const QString& Value)
{
  if (AssignChanged(FSoundFile, Value))
    Changed();
}

void TReminder::SetMessageType(int8_t Value)
{
  if (AssignChanged(FMessageType, Value))
    Changed();
}

void TReminder::SetMessageText(const QString& Value)
{
  if (AssignChanged(FMessageText, Value))
    Changed();
}

void TReminder::SetRunProgram(const QString& Value)
{
  if (AssignChanged(FRunProgram, Value))
    Changed();
}

void TReminder::SetEmail(const QString& Value)
{
  if (AssignChanged(FEmail, Value))
    Changed();
}

// Copies through the setters, so the target's item is stamped and the item's own reminder follows.
// Without FullCopy the target keeps its own id and is flagged by what differs.
void TReminder::Assign(const TReminder& Reminder, bool FullCopy)
{
  if (&Reminder == this)
    return;
  SetTime(Reminder.FTime);
  SetSoundType(Reminder.FSoundType);
  SetSoundFile(Reminder.FSoundFile);
  SetMessageType(Reminder.FMessageType);
  SetMessageText(Reminder.FMessageText);
  SetRunProgram(Reminder.FRunProgram);
  SetEmail(Reminder.FEmail);
  if (FullCopy)
  {
    // Comes after the setters because they may have raised FModified: a full copy ends with the
    // flag of its source, not with the one the copying caused.
    FidReminder = Reminder.FidReminder;
    FModified = Reminder.FModified;
  }
}

void TReminder::LoadFromSQL(TFbSQL& Statement)
{
  // With exactly seven columns First is 0, with ten it is 3; with fewer than seven it is negative,
  // which the next test catches before any field is read.
  const int First = Statement.FieldCount() - ReminderColumns;
  // A null id is what an outer join gives for an item without a reminder. Only the id column is
  // checked by name, so the time column may be called ShowTime or RemShowTime.
  if (Statement.Eof() || First < 0 || Statement.Fields(First).IsNull() ||
      Statement.Fields(First).Name().compare(QLatin1String("idReminder"), Qt::CaseInsensitive) != 0)
  {
    Reset();
    FModified = false;
    return;
  }
  FidReminder = Statement.Fields(First).AsInt64();
  FTime = AsDateTime(Statement.Fields(First + 1));
  FSoundType = Statement.Fields(First + 2).IsNull() ? DefaultSoundType
                                                    : static_cast<int8_t>(Statement.Fields(First + 2).AsInteger());
  FSoundFile = Statement.Fields(First + 3).IsNull() ? DefaultSoundFile : Statement.Fields(First + 3).AsString();
  FMessageType = static_cast<int8_t>(Statement.Fields(First + 4).AsInteger());
  FMessageText = Statement.Fields(First + 5).AsUTF8String();
  const QString Program = Statement.Fields(First + 6).AsString();
  // Text before the first TAB is the program, text after it the address; without a TAB all of it
  // is the program and the address is empty.
  const qsizetype Tab = Program.indexOf(AddressSeparator);
  FRunProgram = Tab < 0 ? Program : Program.left(Tab);
  FEmail = Tab < 0 ? QString() : Program.mid(Tab + 1);
  FModified = false;
}

// The update and the insert of Store, and the insert of TContFieldReminder, number their
// parameters alike, so one binding serves all three. A changed order here must be changed in each
// of those texts.
void TReminder::StoreToSQL(TFbSQL& Statement)
{
  // Without a parent the first parameter is left alone; TContFieldReminder::Store has bound it to
  // the contact by then.
  if (FParentItem)
    Statement.Params(0).SetAsInt64(FParentItem->GetidItem());
  SetAsDateTime(Statement.Params(1), FTime);
  Statement.Params(2).SetAsInteger(FSoundType);
  Statement.Params(3).SetAsString(FSoundFile);
  Statement.Params(4).SetAsInteger(FMessageType);
  Statement.Params(5).SetAsUTF8String(FMessageText);
  // The TAB is written only when there is an address, so a plain program is stored unchanged.
  Statement.Params(6).SetAsString(FEmail.isEmpty() ? FRunProgram : FRunProgram + AddressSeparator + FEmail);
  Statement.Params(7).SetAsInt64(FidReminder);
  Statement.ExecQuery();
  FModified = false;
}

void TReminder::Store(bool InTransaction)
{
  if (!FModified)
    return;
  TDB& DB = GetDB();
  TWriteTransaction Transaction(DB, InTransaction);
  if (!FTime.IsNone())
  {
    TSQL& Update = DB.PrepareWriteSQL(
      1, QStringLiteral("update ReminderEditView set idTask=:P0,ShowTime=:P1,SoundType=:P2,SoundFile=:P3,"
                        "MessageType=:P4,MessageText=:P5,RunProgram=:P6 where idReminder=:P7"));
    StoreToSQL(Update);
    // No row with this id yet, so the same values are bound again for an insert.
    if (Update.RowsAffected() == 0)
      StoreToSQL(DB.PrepareWriteSQL(
        1, QStringLiteral("insert into ReminderEditView (idTask,ShowTime,SoundType,SoundFile,MessageType,MessageText,"
                          "RunProgram,idReminder) values(:P0,:P1,:P2,:P3,:P4,:P5,:P6,:P7)")));
  }
  else if (FParentItem)
  {
    DB.ExecWriteSQL(1, QStringLiteral("delete from ReminderEditView where idTask=:P0"), FParentItem->GetidItem(), true);
    FModified = false;
  }
  Transaction.Commit();
}

void TReminder::StoreToStream(QIODevice& Stream) const
{
  StoreValueToStream<int64_t>(Stream, FidReminder);
  StoreDateTimeToStream(Stream, FTime.Value());
  // A reminder without a time ends after its id and time; LoadFromStream must stop at the same
  // place or the next record would be read from the wrong position.
  if (FTime.IsNone())
    return;
  StoreValueToStream<int8_t>(Stream, FSoundType);
  StoreStrToStream(Stream, FSoundFile);
  StoreValueToStream<int8_t>(Stream, FMessageType);
  StoreStrToStream(Stream, FMessageText);
  StoreStrToStream(Stream, FRunProgram);
  StoreStrToStream(Stream, FEmail);
}

void TReminder::LoadFromStream(QIODevice& Stream)
{
  const int64_t ID = LoadValueFromStream<int64_t>(Stream);
  const TDateTime Time(LoadDateTimeFromStream(Stream));
  if (!Time.IsNone())
  {
    const auto SoundType = LoadValueFromStream<int8_t>(Stream);
    QString SoundFile = LoadStrFromStream(Stream);
    const auto MessageType = LoadValueFromStream<int8_t>(Stream);
    QString MessageText = LoadStrFromStream(Stream);
    QString RunProgram = LoadStrFromStream(Stream);
    QString Email = LoadStrFromStream(Stream);
    // The fields are set only after the last read, so an exception from a read leaves the reminder
    // as it was.
    FSoundType = SoundType;
    FSoundFile = std::move(SoundFile);
    FMessageType = MessageType;
    FMessageText = std::move(MessageText);
    FRunProgram = std::move(RunProgram);
    FEmail = std::move(Email);
  }
  FidReminder = ID;
  FTime = Time;
  // The values did not come from a row of this vault, so the next Store has to write them.
  FModified = true;
}

// ---------------------------------------------------------------------------------------------
// TContFieldReminder

TContFieldReminder::TContFieldReminder(TDB& DB, int32_t idField, int64_t idContact)
  : TReminder(nullptr), FidContact(idContact), FidField(idField), FDB(DB)
{
}

// Reads one row, the earliest. FTime then holds that row's show time, with the days before already
// taken off, whereas Store expects the field's date there.
void TContFieldReminder::Load()
{
  TSQL& SQL = FDB.PrepareReadSQL(
    QStringLiteral("select idReminder,ShowTime,SoundType,SoundFile,MessageType,MessageText,RunProgram from "
                   "ReminderEditView where idTask=:P0 and idField=:P1 order by ShowTime+0"));
  TStatementCloser Closer(SQL);
  SQL.Params(0).SetAsInt64(FidContact);
  SQL.Params(1).SetAsInteger(FidField);
  SQL.ExecQuery();
  LoadFromSQL(SQL);
  if (FMessageText.startsWith(u'!'))
    FMessageText.clear();
}

void TContFieldReminder::Store(int DaysBefore, bool CheckModified, bool InTransaction)
{
  if (CheckModified && !FModified)
    return;
  TWriteTransaction Transaction(FDB, InTransaction);
  // The yearly rows are replaced as a whole, so a reminder without a time simply ends up with no
  // rows.
  TSQL& Delete =
    FDB.PrepareWriteSQL(1, QStringLiteral("delete from ReminderEditView where idTask=:P0 and idField=:P1"));
  Delete.Params(0).SetAsInt64(FidContact);
  Delete.Params(1).SetAsInteger(FidField);
  Delete.ExecQuery();
  if (!FTime.IsNone())
  {
    const TDateTime FieldDate = FTime;
    const TDateTime Today = TDateTime::FromQDate(Clock::Today());
    int Y = 0;
    // Finds the first anniversary that is today or later; the time of day is cut off so that
    // today's still counts. For 10 May 1990 and a today of 1 June 2024, 34 years give 10 May 2024,
    // which is past, and 35 give 10 May 2025, so the rows run from 2025 to 2044.
    while (TDateTime(std::trunc(IncMonth(FieldDate, 12 * Y).Value())) < Today)
      ++Y;
    // A leading '!' marks a generated message, which is made anew for each year; a text of the
    // user is repeated in all rows.
    const bool Generated = FMessageText.isEmpty() || FMessageText.startsWith(u'!');
    const QString UserText = FMessageText;
    // The field's id is put into the text because StoreToSQL binds P0 to P7 in its fixed order and
    // has no place for it.
    TSQL& Insert = FDB.PrepareWriteSQL(
      1, QStringLiteral("insert into ReminderEditView (idTask,idField,ShowTime,SoundType,SoundFile,MessageType,"
                        "MessageText,RunProgram,idReminder) values(:P0,%1,:P1,:P2,:P3,:P4,:P5,:P6,:P7)")
           .arg(FidField));
    for (int I = 0; I < 20; ++I)
    {
      const TDateTime Anniversary = IncMonth(FieldDate, 12 * (Y + I));
      // The days before are taken off only now, so the first row may already lie in the past when
      // the anniversary is near.
      FTime = Anniversary - DaysBefore;
      FidReminder = GetRandInt64();
      // The number of years is padded to four places: 35 years on 10 May 2025 give "!
      // 3520250510".
      FMessageText =
        Generated ? QStringLiteral("!%1").arg(Y + I, 4) + Anniversary.ToQDate().toString(u"yyyyMMdd") : UserText;
      Insert.Params(0).SetAsInt64(FidContact);
      StoreToSQL(Insert);
    }
    // The loop used these two fields to carry each row's values; they are put back so that a later
    // Store starts from the field's date again.
    FTime = FieldDate;
    FMessageText = UserText;
  }
  Transaction.Commit();
}

// ---------------------------------------------------------------------------------------------
// TReminderList

TReminderList::TReminderList(TZELKItem* ParentItem) : FParentItem(ParentItem) {}

TReminderList::~TReminderList()
{
  // Freeing the reminders is no change of the item.
  FParentItem = nullptr;
  TObjectList<TReminder>::Clear();
}

// Does not flag the list: a reminder edited afterwards carries its own flag, and Store writes it
// by that.
TReminder* TReminderList::AddNew()
{
  return Append(std::make_unique<TReminder>(FParentItem));
}

void TReminderList::Assign(const TReminderList& Reminders, bool FullCopy)
{
  // Without this test Clear would empty the source before it is copied.
  if (&Reminders == this)
    return;
  Clear();
  for (int I = 0; I < Reminders.Count(); ++I)
    AddNew()->Assign(*Reminders.Items(I), FullCopy);
  if (FullCopy)
    FModified = Reminders.FModified;
}

int TReminderList::IndexOfReminder(int64_t ID) const
{
  return LastIndexOf([ID](const TReminder& Reminder) { return Reminder.FidReminder == ID; });
}

TReminder* TReminderList::FindReminder(int64_t ID) const
{
  const int Index = IndexOfReminder(ID);
  return Index < 0 ? nullptr : Items(Index);
}

void TReminderList::Clear()
{
  if (Count() > 0)
  {
    FModified = true;
    if (auto* Task = dynamic_cast<TBaseTask*>(FParentItem))
      Task->GetReminder().SetTime(TDateTime());
  }
  TObjectList<TReminder>::Clear();
}

void TReminderList::Delete(int Index)
{
  TObjectList<TReminder>::Delete(Index);
  // The flag makes Store delete the item's rows and write the remaining reminders again, which is
  // how the removed one leaves the vault.
  FModified = true;
}

int TReminderList::Remove(TReminder* Reminder)
{
  const int Index = LastIndexOf([Reminder](const TReminder& R) { return &R == Reminder; });
  if (Index >= 0)
    Delete(Index);
  return Index;
}

void TReminderList::ChangeTime(double Delta)
{
  for (int I = 0; I < Count(); ++I)
    Items(I)->SetTime(IncDays(Items(I)->GetTime(), Delta));
}

void TReminderList::LoadFromSQL(TFbSQL& Statement)
{
  Clear();
  for (; !Statement.Eof(); Statement.Next())
    AddNew()->LoadFromSQL(Statement);
  Statement.Close();
  // Clear may have raised the flag, but the list now matches the rows just read.
  FModified = false;
}

void TReminderList::Load(bool IncludeViewed)
{
  // An item's few reminders are sorted after they are found by the item: ordered by the show
  // time's index, the engine would walk every reminder of the vault for each item.
  TSQL& SQL = FParentItem->GetDB().PrepareReadSQL(
    IncludeViewed ? QStringLiteral("select idReminder,RemShowTime,SoundType,SoundFile,MessageType,MessageText,"
                                   "RunProgram from ReminderFullView where idTask=:P0 order by RemShowTime+0")
                  : QStringLiteral("select idReminder,ShowTime,SoundType,SoundFile,MessageType,MessageText,"
                                   "RunProgram from ReminderActiveView where idTask=:P0 order by ShowTime+0"));
  TStatementCloser Closer(SQL);
  SQL.Params(0).SetAsInt64(FParentItem->GetidItem());
  SQL.ExecQuery();
  LoadFromSQL(SQL);
}

void TReminderList::Store(bool InTransaction)
{
  // An emptied list still goes on when it is flagged, since its old rows have to be deleted.
  if (Count() == 0 && !FModified)
    return;
  TDB& DB = FParentItem->GetDB();
  TWriteTransaction Transaction(DB, InTransaction);
  // Reminders without a time must go before the loop that stores, because storing one deletes the
  // rows of the whole item, its siblings' included. Going backwards keeps the indexes still to
  // visit valid, and Delete raises the flag that the next step tests.
  for (int I = Count() - 1; I >= 0; --I)
    if (Items(I)->GetTime().IsNone())
      Delete(I);
  if (FModified)
    DB.ExecWriteSQL(1, QStringLiteral("delete from ReminderEditView where idTask=:P0"), FParentItem->GetidItem(), true);
  for (int I = 0; I < Count(); ++I)
  {
    // The rows were just deleted, so an unmodified reminder must be written too or it would be
    // lost.
    if (FModified)
      Items(I)->FModified = true;
    Items(I)->Store(true);
  }
  Transaction.Commit();
  FModified = false;
}

void TReminderList::StoreToStream(QIODevice& Stream) const
{
  StoreValueToStream<int32_t>(Stream, Count());
  for (int I = 0; I < Count(); ++I)
    Items(I)->StoreToStream(Stream);
}

void TReminderList::LoadFromStream(QIODevice& Stream)
{
  Clear();
  // An id and a time at least per reminder.
  const int32_t Number = LoadCountFromStream(Stream, 16);
  // The loaded reminders are flagged one by one, so Store writes them even when the list itself is
  // not flagged.
  for (int32_t I = 0; I < Number; ++I)
    AddNew()->LoadFromStream(Stream);
}
