/*
 * Watches a vault for reminders that come due and keeps the list of those to show. A single-shot
 * timer runs Check, which reads the due rows, drops what is no longer due, lets Describe sort the
 * new ones into shown, skipped and outdated, calls the handlers and arms the timer for the next
 * moment. Vault events and clock jumps lead to the same Check by way of CheckLater. Snooze and
 * Dismiss write the user's rows first and then take the reminders off the list. Start must run
 * before any look happens, and the timer needs a running event loop.
 */
#include "model/types/ReminderQueue.h"

#include <QObject>
#include <QTimer>
#include <algorithm>
#include <map>

#include "foundation/core/Clock.h"
#include "foundation/core/ItemType.h"
#include "foundation/db/DB.h"
#include "foundation/db/Database.h"
#include "foundation/db/Logs.h"
#include "model/items/WriteTransaction.h"
#include "model/types/Calendar.h"
#include "model/types/Contact.h"
#include "model/types/ContactDate.h"
#include "model/types/ContactField.h"
#include "model/types/ContactList.h"
#include "model/types/Task.h"
#include "model/types/TaskList.h"
#include "model/types/ToDo.h"
#include "model/types/ToDoList.h"

namespace
{
// The longest the queue sleeps: a machine that slept through a moment is caught by then.
constexpr int LookAtLeastEveryMSecs = 30000;
// An event or a date that ended longer ago than this is not shown any more.
constexpr double StaleAfterDays = 1.0;
// The queries below spell this value out as U.Status=0, so the two must change together.
constexpr int StatusPending = 0;
constexpr int StatusDismissed = 2;
// Must stay the separator that TReminder::StoreToSQL writes between program and address.
constexpr char AddressSeparator = '\t';

// The item kinds whose reminders come due: events, to-dos, contacts' and groups' dates.
const QString ItemTypes = QStringLiteral("(3,4,0,1)");

// The reminder R and the user's row U (null in the first half).
const QString DueColumns =
  QStringLiteral("R.idReminder,R.idTask,R.ItemType,R.idField,R.ShowTime,%1,R.SoundType,R.SoundFile,R.MessageType,"
                 "R.MessageText,R.RunProgram");

// The live queues, so that the one handler of a vault's events reaches those of that vault.
std::map<TReminderQueue*, TDB*>& LiveQueues()
{
  static std::map<TReminderQueue*, TDB*> Queues;
  return Queues;
}
// Only its address matters, as the key under which the event handler is registered; all queues use
// the same one.
const int EventKey = 0;

// The ids 7 and 9 give "7,9". Describe calls it only for lists that are not empty.
QString IDList(const std::vector<int64_t>& IDs)
{
  QStringList Texts;
  for (int64_t ID : IDs)
    Texts << QString::number(ID);
  return Texts.join(u',');
}

// The anniversary of a contact's date on or after From (29 February falls on 28 February in
// other years).
TDateTime AnniversaryFrom(TDateTime Date, TDateTime From)
{
  const QDate Field = Date.ToQDate();
  const QDate Day = From.ToQDate();
  // Two years are enough: when this year's day lies before From, next year's cannot. 10 May seen
  // from 1 June 2024 gives 10 May 2025.
  for (int Year = Day.year(); Year <= Day.year() + 1; ++Year)
  {
    QDate Candidate(Year, Field.month(), Field.day());
    if (!Candidate.isValid())
      Candidate = QDate(Year, Field.month(), 28);
    if (Candidate >= Day)
      return TDateTime::FromQDate(Candidate);
  }
  // Reached only when no valid candidate could be formed, such as for an invalid field date.
  return TDateTime::FromQDate(Day);
}
}

namespace SnoozeIntervals
{
// An index outside the table gives the first interval, 5 minutes; index 8 gives 10080, a week.
int Minutes(int Index)
{
  static constexpr int Table[Count] = {5, 10, 15, 30, 60, 120, 240, 24 * 60, 7 * 24 * 60};
  return Index >= 0 && Index < Count ? Table[Index] : Table[0];
}
}

// A due reminder as its row gives it, before Describe adds title, place and the item's times.
struct TReminderQueue::TRow
{
  TDueReminder Due;
};

TReminderQueue::TReminderQueue(TDB& DB) : FDB(DB), FContext(std::make_unique<QObject>())
{
  LiveQueues()[this] = &DB;
}

TReminderQueue::~TReminderQueue()
{
  // Stopping first takes away the timer, the clock listener and queued calls, which all refer to
  // this queue.
  Stop();
  LiveQueues().erase(this);
}

void TReminderQueue::Start()
{
  if (FRunning)
    return;
  FRunning = true;
  FTimer = new QTimer(FContext.get());
  // Fires once; each look sets the next wait itself through Arm.
  FTimer->setSingleShot(true);
  QObject::connect(FTimer, &QTimer::timeout, FContext.get(), [this] {
    // A look that fails (the connection lost a moment) is tried again at the next one.
    try
    {
      Check();
    }
    catch (const std::exception& e)
    {
      LogAdd(QStringLiteral("ReminderQueue: %1").arg(QString::fromUtf8(e.what())));
    }
  });
  // A clock that jumps (a test's, or the system's after a resume) is looked at from the event
  // loop: the listener runs on whichever thread moved the clock.
  QObject* Context = FContext.get();
  FClockListener = Clock::AddMovedListener([Context, this] {
    QMetaObject::invokeMethod(Context, [this] { CheckLater(); }, Qt::QueuedConnection);
  });
  // A database of another kind sends no events here, and its queue relies on the timer alone. The
  // handler holds no queue but looks them up when an event comes, so a queue destroyed since is
  // not reached.
  if (auto* Database = dynamic_cast<TDatabase*>(&FDB))
    Database->AddEventAlert(QStringLiteral("REMINDER,CALENDAR,TASK,TODO"), &EventKey, [Database](const QString&) {
      for (const auto& [Queue, QueueDB] : LiveQueues())
        if (QueueDB == Database)
          Queue->CheckLater();
    });
  // The first look comes from the event loop, so no handler is called from within Start.
  CheckLater();
}

void TReminderQueue::Stop()
{
  if (!FRunning)
    return;
  FRunning = false;
  // Goes before the context is replaced, since the listener holds a pointer to the old one.
  Clock::RemoveMovedListener(FClockListener);
  FClockListener = 0;
  // The timer is a child of the context, so it must be deleted before the context goes, or this
  // pointer would already be dangling.
  delete FTimer;
  FTimer = nullptr;
  // A look still queued is withdrawn with the context's calls.
  FContext = std::make_unique<QObject>();
}

void TReminderQueue::CheckLater()
{
  if (!FRunning || !FTimer)
    return;
  // An item or a calendar changed: what was skipped may be due now.
  FSkipped.clear();
  // Restarting a waiting timer makes several events in a row end in one look.
  FTimer->start(0);
}

// The pointer leads into the list itself and holds only until the list next changes.
const TDueReminder* TReminderQueue::FindDue(int64_t idReminder) const
{
  const auto Found = std::find_if(FDue.begin(), FDue.end(),
                                  [idReminder](const TDueReminder& Due) { return Due.idReminder == idReminder; });
  return Found == FDue.end() ? nullptr : &*Found;
}

void TReminderQueue::Check()
{
  // A handler called below may run an event loop in which the timer fires again; the flag keeps a
  // second look from starting inside the first.
  if (FChecking || !FDB.Connected())
    return;
  FChecking = true;
  // Runs on each way out from here, an exception included, so the next look is armed even after a
  // failure. The flag falls first because Arm does nothing while it is set.
  struct TDone
  {
    TReminderQueue& Queue;
    ~TDone()
    {
      Queue.FChecking = false;
      Queue.Arm();
    }
  } Done{*this};

  const TDateTime Now = Clock::Now();
  // The vault's own answer to "what comes next": when that lies ahead, nothing is due now.
  TSQL& Next = FDB.PrepareReadSQL(QStringLiteral("select IDREMINDER,SHOWTIME from NEXTREMINDER(3,4,0,1)"));
  Next.ExecQuery();
  const TDateTime First = Next.Eof() ? TDateTime() : AsDateTime(Next.Fields(1));
  Next.Close();

  std::vector<TRow> Rows;
  if (!First.IsNone() && First <= Now)
  {
    Rows = ReadDueRows(Now);
    // The procedure named a moment that has already come, so the next one ahead has to be asked
    // for separately.
    FNextTime = ReadNextTime(Now);
  }
  else
    FNextTime = First;

  // What is no longer due (snoozed or dismissed elsewhere, its item gone) is dropped.
  std::set<int64_t> StillDue;
  for (const TRow& Row : Rows)
    StillDue.insert(Row.Due.idReminder);
  const auto Gone = std::remove_if(FDue.begin(), FDue.end(),
                                   [&](const TDueReminder& Due) { return !StillDue.count(Due.idReminder); });
  // Has to be worked out before the erase, after which Gone no longer marks the dropped part.
  bool Changed = Gone != FDue.end();
  FDue.erase(Gone, FDue.end());
  // An id that is no longer due is forgotten, so it is looked at afresh should it come due again.
  for (auto It = FSkipped.begin(); It != FSkipped.end();)
    It = StillDue.count(*It) ? std::next(It) : FSkipped.erase(It);

  // Only rows neither shown nor skipped go on, so items are loaded for new reminders alone and
  // OnDue announces each once while it stays due.
  std::vector<TRow> Fresh;
  for (TRow& Row : Rows)
    if (!FindDue(Row.Due.idReminder) && !FSkipped.count(Row.Due.idReminder))
      Fresh.push_back(std::move(Row));
  std::vector<int64_t> Unseen;
  std::vector<TDueReminder> Added = Describe(Fresh, Now, Unseen);
  // Outdated reminders are stored as dismissed, or each later look would read them again.
  if (!Unseen.empty())
    WriteUserRows(Unseen, StatusDismissed, TDateTime(), 0);
  // Done before OnDue is called, so the handler already finds the new reminders through FindDue.
  for (const TDueReminder& Due : Added)
    FDue.push_back(Due);
  Changed = Changed || !Added.empty();
  if (!Added.empty() && OnDue)
    OnDue(Added);
  if (Changed)
  {
    LogAdd(QStringLiteral("Reminders due %1").arg(FDue.size()));
    if (OnChanged)
      OnChanged();
  }
}

std::vector<TReminderQueue::TRow> TReminderQueue::ReadDueRows(TDateTime Now)
{
  // Those without a row of the user from their own time, and those the user snoozed from the
  // snoozed time: the two halves of the vault's own question, each along the index of its show
  // time, so that a large vault reads only what is due.
  std::vector<TRow> Rows;
  const QString Texts[] = {
    QStringLiteral("select %1 from ReminderEditView R where R.ShowTime<=:P0 and R.ItemType in %2 and not exists("
                   "select 1 from ReminderUserDataView U where U.idReminder=R.idReminder) order by R.ShowTime")
      .arg(DueColumns.arg(QStringLiteral("cast(null as timestamp)")), ItemTypes),
    QStringLiteral("select %1 from ReminderUserDataView U join ReminderEditView R on R.idReminder=U.idReminder "
                   "where U.Status=0 and U.ShowTime<=:P0 and R.ItemType in %2 order by U.ShowTime")
      .arg(DueColumns.arg(QStringLiteral("U.ShowTime")), ItemTypes),
  };
  // The first query excludes reminders with a row of the user and the second requires one, so none
  // is read twice.
  for (const QString& Text : Texts)
  {
    TSQL& SQL = FDB.PrepareReadSQL(Text);
    SetAsDateTime(SQL.Params(0), Now);
    SQL.ExecQuery();
    while (!SQL.Eof())
    {
      TRow Row;
      TDueReminder& Due = Row.Due;
      Due.idReminder = SQL.Fields(0).AsInt64();
      Due.idItem = SQL.Fields(1).AsInt64();
      Due.ItemType = SQL.Fields(2).AsInteger();
      Due.idField = SQL.Fields(3).IsNull() ? 0 : SQL.Fields(3).AsInteger();
      const TDateTime Own = AsDateTime(SQL.Fields(4));
      const TDateTime User = AsDateTime(SQL.Fields(5));
      Due.ShowTime = User.IsNone() ? Own : User;
      // Holds the reminder's own show time for now; Describe replaces it, and for a contact's date
      // first uses it to find the anniversary meant.
      Due.Start = Own;
      Due.SoundType = static_cast<int8_t>(SQL.Fields(6).AsInteger());
      Due.SoundFile = SQL.Fields(7).AsString();
      Due.MessageType = SQL.Fields(8).IsNull() ? 1 : static_cast<int8_t>(SQL.Fields(8).AsInteger());
      Due.MessageText = SQL.Fields(9).AsUTF8String();
      const QString Program = SQL.Fields(10).AsString();
      const qsizetype Tab = Program.indexOf(QLatin1Char(AddressSeparator));
      Due.RunProgram = Tab < 0 ? Program : Program.left(Tab);
      Due.Email = Tab < 0 ? QString() : Program.mid(Tab + 1);
      Rows.push_back(std::move(Row));
      SQL.Next();
    }
    SQL.Close();
  }
  return Rows;
}

// Asks for times strictly after Now, while ReadDueRows takes those up to and including it, so no
// moment falls between the two. With an untouched reminder at 10:00 and one snoozed to 9:30 the
// answer is 9:30; with neither it is no time.
TDateTime TReminderQueue::ReadNextTime(TDateTime Now)
{
  const QString Texts[] = {
    QStringLiteral("select first 1 R.ShowTime from ReminderEditView R where R.ItemType in %1 and R.ShowTime>:P0 "
                   "and not exists(select 1 from ReminderUserDataView U where U.idReminder=R.idReminder) "
                   "order by R.ShowTime")
      .arg(ItemTypes),
    QStringLiteral("select first 1 U.ShowTime from ReminderUserDataView U join ReminderEditView R on "
                   "R.idReminder=U.idReminder where U.Status=0 and U.ShowTime>:P0 and R.ItemType in %1 "
                   "order by U.ShowTime")
      .arg(ItemTypes),
  };
  TDateTime Next;
  for (const QString& Text : Texts)
  {
    TSQL& SQL = FDB.PrepareReadSQL(Text);
    SetAsDateTime(SQL.Params(0), Now);
    SQL.ExecQuery();
    const TDateTime Time = SQL.Eof() ? TDateTime() : AsDateTime(SQL.Fields(0));
    SQL.Close();
    if (!Time.IsNone() && (Next.IsNone() || Time < Next))
      Next = Time;
  }
  return Next;
}

// Loads the items of all rows with one list per kind, then moves each row to one of three places:
// FSkipped, Unseen or the result. Rows that reach the result are moved from, so the caller must
// not use Rows afterwards.
std::vector<TDueReminder> TReminderQueue::Describe(std::vector<TRow>& Rows, TDateTime Now,
                                                   std::vector<int64_t>& Unseen)
{
  std::vector<TDueReminder> Result;
  if (Rows.empty())
    return Result;
  std::vector<int64_t> Events, ToDos, Contacts, Groups;
  for (const TRow& Row : Rows)
  {
    switch (Row.Due.ItemType)
    {
      case itTask:
        Events.push_back(Row.Due.idItem);
        break;
      case itToDo:
        ToDos.push_back(Row.Due.idItem);
        break;
      case itContGroup:
        Groups.push_back(Row.Due.idItem);
        break;
      // The queries let through only four item types, so what remains here is a contact.
      default:
        Contacts.push_back(Row.Due.idItem);
        break;
    }
  }
  TTaskList EventList(FDB);
  TToDoList ToDoList(FDB);
  TContactList ContactList(FDB);
  TContactList GroupList(FDB, 0, false, true);
  if (!Events.empty())
    EventList.Load(IDList(Events));
  if (!ToDos.empty())
    ToDoList.Load(IDList(ToDos));
  if (!Contacts.empty())
    ContactList.Load(IDList(Contacts));
  if (!Groups.empty())
    GroupList.Load(IDList(Groups));

  // The calendars whose reminders the user switched off.
  std::set<int32_t> Quiet;
  // Contacts' dates are not checked against calendars, so without events and to-dos the calendars
  // are not read.
  if (!Events.empty() || !ToDos.empty())
  {
    TCalendarList Calendars(FDB);
    Calendars.LoadAll();
    for (int I = 0; I < Calendars.Count(); ++I)
      if (Calendars.Items(I)->FDisableReminders)
        Quiet.insert(static_cast<int32_t>(Calendars.Items(I)->GetidItem()));
  }
  const auto RemindersOff = [&Quiet](TBaseTask& Item) { return Quiet.count(Item.GetidCalendar()) > 0; };
  for (TRow& Row : Rows)
  {
    TDueReminder& Due = Row.Due;
    bool Skip = false;
    bool Stale = false;
    if (Due.ItemType == itTask || Due.ItemType == itToDo)
    {
      TZELKItem* Found = Due.ItemType == itTask ? EventList.FindItem(Due.idItem) : ToDoList.FindItem(Due.idItem);
      auto* Item = static_cast<TBaseTask*>(Found);
      if (!Item)
        Skip = true;
      else
      {
        Due.Title = Item->GetTitle();
        Due.Location = Item->FLocation;
        if (auto* ToDo = dynamic_cast<TToDo*>(Item))
        {
          Due.Start = ToDo->GetDueDate().IsNone() ? ToDo->FStartTime : ToDo->FEndTime;
          // A to-do gets no end and is not tested for age, so an open one is shown however long
          // ago it was due.
          Due.End = TDateTime();
          Skip = ToDo->FCompletion == 100 || RemindersOff(*ToDo);
        }
        else
        {
          Due.Start = Item->FStartTime;
          // An event without an end counts as ended at its start. Times count in days, so one that
          // ended Monday at 10:00 goes stale after Tuesday 10:00.
          Due.End = Item->FEndTime.IsNone() ? Item->FStartTime : Item->FEndTime;
          Skip = RemindersOff(*Item);
          Stale = Now - Due.End > StaleAfterDays;
        }
      }
    }
    else
    {
      TContactList& List = Due.ItemType == itContGroup ? GroupList : ContactList;
      auto* Contact = static_cast<TContact*>(List.FindItem(Due.idItem));
      const TContactField* Field = List.GetFields().FindField(Due.idField);
      if (!Contact)
        Skip = true;
      else
      {
        const TDateTime Date = Field ? StrToContactDate(Contact->GetFieldByID(Due.idField)) : TDateTime();
        // Searching from the show time's day, not from today, keeps the year right when the look
        // comes late: a reminder shown on 7 May for 10 May gives that 10 May. A field without a
        // readable date falls back to the show day.
        Due.Start = Date.IsNone() ? TDateTime::FromQDate(Due.Start.ToQDate()) : AnniversaryFrom(Date, Due.Start);
        Due.Title = Field ? QStringLiteral("%1, %2").arg(Contact->FSubject, Field->GetName()) : Contact->FSubject;
        // The date lasts the whole day, hence the added 1: 10 May ends at midnight to 11 May and
        // goes stale after midnight to 12 May.
        Stale = Now - (Due.Start + 1) > StaleAfterDays;
      }
    }
    // Skipping wins over staleness because it writes nothing: the reminder can return once its
    // calendar is switched on or the to-do reopened, whereas a stale one is dismissed in the
    // vault.
    if (Skip)
      FSkipped.insert(Due.idReminder);
    else if (Stale)
      Unseen.push_back(Due.idReminder);
    else
      Result.push_back(std::move(Due));
  }
  return Result;
}

// Writes all ids in one transaction. A pending row moves the reminder to its new time; a dismissed
// row has no time and keeps it out of both halves of ReadDueRows.
void TReminderQueue::WriteUserRows(const std::vector<int64_t>& IDs, int Status, TDateTime ShowTime, int RemindIn)
{
  if (IDs.empty())
    return;
  TWriteTransaction Transaction(FDB, false);
  for (int64_t ID : IDs)
  {
    TSQL& Update = FDB.PrepareWriteSQL(
      1, QStringLiteral("update ReminderUserDataView set ShowTime=:P0,Status=:P1,RemindIn=:P2 where idReminder=:P3"));
    // Serves the update and the insert alike, which is why both texts number their parameters in
    // the same order.
    const auto Bind = [&](TSQL& SQL) {
      if (ShowTime.IsNone())
        SQL.Params(0).Clear();
      else
        SetAsDateTime(SQL.Params(0), ShowTime);
      SQL.Params(1).SetAsInteger(Status);
      if (Status == StatusPending)
        SQL.Params(2).SetAsInteger(RemindIn);
      else
        SQL.Params(2).Clear();
      SQL.Params(3).SetAsInt64(ID);
      SQL.ExecQuery();
    };
    Bind(Update);
    if (Update.RowsAffected() == 0)
      Bind(FDB.PrepareWriteSQL(1, QStringLiteral("insert into ReminderUserDataView (ShowTime,Status,RemindIn,"
                                                 "idReminder) values(:P0,:P1,:P2,:P3)")));
  }
  Transaction.Commit();
}

void TReminderQueue::Drop(const std::vector<int64_t>& IDs)
{
  const std::set<int64_t> Dropped(IDs.begin(), IDs.end());
  const auto Gone = std::remove_if(FDue.begin(), FDue.end(),
                                   [&](const TDueReminder& Due) { return Dropped.count(Due.idReminder) > 0; });
  // Nothing was on the list, so OnChanged is not called.
  if (Gone == FDue.end())
    return;
  FDue.erase(Gone, FDue.end());
  LogAdd(QStringLiteral("Reminders due %1").arg(FDue.size()));
  if (OnChanged)
    OnChanged();
}

void TReminderQueue::Snooze(const std::vector<int64_t>& IDs, int IntervalIndex)
{
  // Corrected before use because the index is also stored with the row as RemindIn.
  const int Index = IntervalIndex >= 0 && IntervalIndex < SnoozeIntervals::Count ? IntervalIndex : 0;
  const TDateTime Time =
    TDateTime::FromMSecs(Clock::Now().ToMSecs() + int64_t(SnoozeIntervals::Minutes(Index)) * 60000);
  // Written before the list is touched, so reminders stay listed when the write throws.
  WriteUserRows(IDs, StatusPending, Time, Index);
  Drop(IDs);
  // The wait is only ever shortened here; a later snooze is found by the look that comes first.
  // Index 2 at 9:00 gives 9:15, which replaces a next time of 10:00.
  if (FNextTime.IsNone() || Time < FNextTime)
    FNextTime = Time;
  Arm();
}

// Needs no new timer, as dismissing adds no moment to wait for.
void TReminderQueue::Dismiss(const std::vector<int64_t>& IDs)
{
  WriteUserRows(IDs, StatusDismissed, TDateTime(), 0);
  Drop(IDs);
}

void TReminderQueue::Arm()
{
  // During a look the timer is left alone, since the look arms it at its end with the FNextTime a
  // handler may have changed.
  if (!FRunning || !FTimer || FChecking)
    return;
  int64_t Wait = LookAtLeastEveryMSecs;
  // A moment 12 seconds ahead waits 12000, one ten minutes ahead 30000, and one already past 0,
  // which looks again at once from the event loop.
  if (!FNextTime.IsNone())
    Wait = std::clamp<int64_t>(FNextTime.ToMSecs() - Clock::Now().ToMSecs(), 0, LookAtLeastEveryMSecs);
  FTimer->start(static_cast<int>(Wait));
}
