/*
 * Runs TAndroidSync against a scripted phone and checks what an exchange of categories and events
 * leaves in the vault, in the pair records and in the batches sent out. A test adds events to the
 * vault and fills Categories, Events and Attachments for the phone; Exchange then runs one
 * connection, in which the phone answers from those members. Exchange returns the batches of type
 * 19 and leaves the outcome in Done, Log and AttachmentBatches, so a test looks at Done before it
 * relies on the rest. The clock and the time zone are fixed, since the date window and the UTC
 * times in the messages depend on both.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QRegularExpression>

#include "ModelTestVault.h"
#include "ScopedTimeZone.h"
#include "TestClock.h"
#include "TestSupport.h"
#include "mobile/android/AndroidSync.h"
#include "mobile/protocol/CommandMessage.h"
#include "mobile/protocol/PhoneProfile.h"
#include "model/items/Attachment.h"
#include "model/items/SyncInfo.h"
#include "model/items/ThreadParam.h"
#include "model/types/Calendar.h"
#include "model/types/Category.h"
#include "model/types/Reminder.h"
#include "model/types/RepeatInfo.h"
#include "model/types/Task.h"
#include "model/types/TaskList.h"
#include "android/ProvingPage.h"
#include "phone/ScriptedAndroid.h"
#include "android/SilentAnnouncer.h"
#include "phone/ScriptedPhone.h"

using namespace ZelkTest;

// The calendar of an Android phone: its categories whole, then the events of the date window
// of the profile's calendar in two phases.
namespace
{
const QString PhoneUUID = QStringLiteral("ANDROID-EVENTS");
constexpr int ClientID = 99;
const QString Master = QStringLiteral("phone-pass");

// A test starts with its own vault, profile and phone data. Runs within one test share them, and
// Log and AttachmentBatches grow from run to run unless the test clears them.
class AndroidSyncEventsTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    Profiles = std::make_unique<TThreadParamList>(Vault.DB());
    Profile = Profiles->AddNew();
    Profile->SetSyncType(stAndroid);
    Profile->SetName("Android");
    Profile->FParams.SetValue(PhoneProfile::DeviceIDKey, PhoneUUID);
    // Port 0 leaves the choice of a free port to the system; Exchange asks the running server
    // which one it got.
    Profile->FParams.SetValue(PhoneProfile::PortKey, "0");
    Profile->FParams.SetValue("SyncAttachm", "0");
    // Days before and after the clock's date. The tests pick their dates around the resulting
    // window, so a change here moves which events count as inside.
    Profile->FParams.SetValue("DateRangeFrom", "1");
    Profile->FParams.SetValue("DateRangeTo", "1");
    Profiles->Store(false);
    // The phone's proving page is built from the same constant; the two have to agree for a run to
    // get as far as the events.
    PhoneProfile::StoreMasterPass(*Profile, Master);
  }

  // Writes the time as it stands, without a zone, so the caller turns it into UTC first: noon on 5
  // March in Berlin goes out as 2024-03-05 11:00:00.
  static QString Time(const QDateTime& time) { return time.toString("yyyy-MM-dd hh:mm:ss"); }

  // Answers for the phone in both phases. The first lists the events by id and change time, with
  // the categories in full; the second gives the bodies of the asked ids. An asked id that the
  // phone does not hold is left out silently, as the loop walks Events and not the ids.
  QString Page(bool infoOnly, const QStringList& ids) const
  {
    QString text = "<command><type>17</type><id>0</id>";
    if (infoOnly)
      text += "<categories>" + Categories + "</categories>";
    text += "<zelkEvents>";
    for (const auto& [id, element] : Events)
    {
      if (!infoOnly && !ids.contains(QString::number(id)))
        continue;
      // The change time is a minute before the test clock, 10:59:00 UTC at noon in Berlin. It
      // moves with the clock, so the same event carries a new change time once a test has advanced
      // it.
      text += QStringLiteral("<zelkEvent><id>%1</id><lastModified>%2</lastModified>")
                .arg(id)
                .arg(Time(Clock.CurrentDateTime().addSecs(-60).toUTC()));
      if (!infoOnly)
        text += element;
      text += "</zelkEvent>";
    }
    return text + "</zelkEvents></command>";
  }

  // One connection exchanging the calendar; the batches the desktop sent.
  QStringList Exchange()
  {
    // Holds the server the phone connects to. Declared before the phone, it also outlives it.
    TAndroidSync sync(Vault.DB(), *Profile, nullptr);
    sync.SetKinds(ItemTypeBit(itTask));
    sync.OnLog = [this](const QString& line) { Log << line; };
    TScriptedPhone phone;
    QStringList batches;
    // The phone's half of the protocol, told apart by message type. In a request for a page the
    // first id is the command's own, where 2 asks for the listing; the ids after it name the
    // wanted items.
    phone.OnMessage = [&](const QString& message) {
      // The phone proves its master password before any kind.
      if (ElementTexts(message, "type").value(0) == "12")
        phone.Send(AndroidPhone::ProvingPage(Master));
      else if (message.contains("<type>23</type>"))
        phone.Send(AndroidPhone::AttachmentsPage(Attachments, ElementTexts(message, "id").value(0) == "2",
                                                 ElementTexts(message, "id").mid(1)));
      else if (message.contains("<type>24</type>"))
      {
        AttachmentBatches << message;
        phone.Send(AndroidPhone::Statuses(ElementTexts(message, "opNum"), "0", 24));
      }
      else if (message.contains("<type>18</type>"))
        phone.Send(Page(ElementTexts(message, "id").value(0) == "2", ElementTexts(message, "id").mid(1)));
      else if (message.contains("<type>19</type>"))
      {
        batches << message;
        // Categories go out in type 19 messages too, so the phone waits for the first batch that
        // holds an event, and leaves without answering it.
        if (LeaveDuringBatch && message.contains("<zelkEvent>"))
          phone.Disconnect();
        else
          phone.Send(AndroidPhone::Statuses(ElementTexts(message, "opNum"), "0", 19));
      }
    };
    EXPECT_TRUE(phone.Connect(sync.Server().Port()));
    phone.Send(AndroidPhone::DeviceInfo(PhoneUUID, ClientID, Clock.CurrentDateTime().toUTC()));
    // The wait ends on the closing control message or on a lost connection, so a phone that leaves
    // does not cost the full timeout. The second look at the messages tells the two apart: Done is
    // true just for a run that came to its end.
    Done = WaitUntil([&] { return phone.Received().contains(TCommandMessage::ControlText(4, 2)) || !phone.Connected(); },
                     10000) &&
           phone.Received().contains(TCommandMessage::ControlText(4, 2));
    phone.Settle(50);
    return batches;
  }

  // Uses the default calendar, which a run falls back to when the profile names none, as is the
  // case after SetUp.
  void AddEvent(const QString& title, const QDateTime& start, const QDateTime& end)
  {
    TTaskList events(Vault.DB());
    TTask* event = events.AddNew();
    event->SetidCalendar(GetDefaultCalendar(Vault.DB(), 1, false));
    event->SetTitle(title);
    event->SetStartTime(TDateTime::FromQDateTime(start));
    event->SetEndTime(TDateTime::FromQDateTime(end));
    events.Store(false, false);
  }

  // A daily series of three from 4 March 10:00 (the master inside the window, the third
  // occurrence outside) whose second occurrence was moved: an exception. The master's id.
  int64_t AddSeriesWithException()
  {
    TTaskList events(Vault.DB());
    TTask* master = events.AddNew();
    master->SetidCalendar(GetDefaultCalendar(Vault.DB(), 1, false));
    master->SetTitle("Stand-up");
    master->SetStartTime(TDateTime::FromQDateTime(QDateTime(QDate(2024, 3, 4), QTime(10, 0))));
    master->SetEndTime(TDateTime::FromQDateTime(QDateTime(QDate(2024, 3, 4), QTime(10, 15))));
    TTaskRepeatInfo& rule = master->GetRepeatInfo();
    rule.SetStartDate(master->FStartTime);
    rule.SetRepeatType(rtDaily);
    rule.SetOccurCount(3);
    // Rule and master are stored in one transaction, so the series is written as a whole or not at
    // all.
    Vault.DB().StartTransaction(1);
    rule.Store(true);
    master->Store(true);
    Vault.DB().CommitTransaction(1);
    TTaskList series(Vault.DB());
    series.LoadSerie(master->FidItem);
    // The three rows stand on 4, 5 and 6 March. The one of the 5th is stored alone with a new
    // title, which sets it apart from the rule; ExceptionOf then finds it by Repeating=2.
    for (int i = 0; i < series.Count(); ++i)
      if (series.Items(i)->FStartTime.ToQDateTime().date() == QDate(2024, 3, 5))
      {
        series.Items(i)->SetTitle("Stand-up, later");
        series.Items(i)->Store(false);
      }
    return master->FidItem;
  }

  // Gives 0 when the series has no live exception, as after a run in which the phone had deleted
  // it.
  int64_t ExceptionOf(int64_t master)
  {
    return Vault.DB().ReadFieldAsInt64(
      QStringLiteral("select idTask from TaskEditView where idParent=%1 and Repeating=2 and Status=0").arg(master));
  }

  // The live rows: an occurrence deleted alone stays in the trash, keeping its date empty.
  int SeriesRows(int64_t master)
  {
    // The master is one of the rows counted, and once only even where it meets both conditions, so
    // the untouched series of three gives 3.
    return Vault.DB().ReadFieldAsInteger(
      QStringLiteral("select count(*) from TaskEditView where (idParent=%1 or idTask=%1) and Status=0").arg(master));
  }

  // Makes a record as an earlier run would have left it. The phone's id goes first and the vault's
  // second; swapped, a run would look for the event under the wrong number on both sides.
  void Pair(int64_t phone, int64_t local)
  {
    TSyncInfoList records(Vault.DB(), stAndroid);
    records.Load(ClientID, TAndroidSync::EventsKind);
    records.Add(phone, local, QString());
    records.Store(false, false);
  }

  int Records(int kind)
  {
    return Vault.DB().ReadFieldAsInteger(
      QStringLiteral("select count(*) from SyncInfoView where SyncType=21 and idDevice=%1 and idDatabase=%2")
        .arg(ClientID)
        .arg(kind));
  }

  // Members are built from top to bottom and destroyed in reverse. The zone comes first, so that
  // the clock's noon is Berlin time, 11:00 UTC, and Profiles, which works on the vault's database,
  // goes before the vault does.
  ScopedTimeZone Zone{"Europe/Berlin"};
  TTestClock Clock{QDateTime(QDate(2024, 3, 5), QTime(12, 0, 0))};
  // Before any server starts: no announcement leaves the machine.
  TSilentAnnouncer Announcer;
  TModelTestVault Vault;
  std::unique_ptr<TThreadParamList> Profiles;
  // Belongs to the Profiles list. Exchange hands it to the sync, so what a test changes here takes
  // effect in its next run.
  TThreadParam* Profile = nullptr;
  QString Categories;
  // The phone's id of an event and the inner XML that Page adds in the second phase. Its times are
  // UTC, an hour behind the Berlin times the vault holds.
  std::vector<std::pair<qint64, QString>> Events;
  QStringList Log;
  bool Done = false;
  bool LeaveDuringBatch = false;
  AndroidPhone::TAttachments Attachments;
  QStringList AttachmentBatches;
};

// The window is a day either side of today: from 4 March 00:00 to 6 March 00:00.
TEST_F(AndroidSyncEventsTest, OnlyEventsOfTheDateWindowGoToThePhone)
{
  // Both bounds are tried. An event from 23:00 to 00:00 that ends at From stays out, while one of
  // no length at From goes; an event that starts at To stays out. The window holds its start but
  // not its end.
  const QDateTime from(QDate(2024, 3, 4), QTime(0, 0)), to(QDate(2024, 3, 6), QTime(0, 0));
  AddEvent("Zero length at From", from, from);
  AddEvent("Ends at From", from.addSecs(-3600), from);
  AddEvent("Inside", from.addSecs(3600 * 10), from.addSecs(3600 * 11));
  AddEvent("Starts at To", to, to.addSecs(3600));
  const QStringList batches = Exchange();
  ASSERT_TRUE(Done) << Log.join("\n").toStdString();
  QStringList sent;
  for (const QString& batch : batches)
    sent << ElementTexts(batch, "subject");
  // The order in which the events go is not under test.
  sent.sort();
  EXPECT_EQ(sent, (QStringList{"Inside", "Zero length at From"}));
  EXPECT_EQ(Records(TAndroidSync::EventsKind), 2);
}

// The phone's category 1 has a new name, so a match by name would add a category. Instead id 1 has
// to be paired with id 1, the phone's name has to reach the built-in category, and the count taken
// before the run must stay.
TEST_F(AndroidSyncEventsTest, ABuiltInCategoryPairsByIdWhateverItsName)
{
  Categories = QStringLiteral("<category><id>1</id><text>Renamed on the phone</text><lastModified>%1</lastModified>"
                              "</category>")
                 .arg(Time(Clock.CurrentDateTime().addSecs(-60).toUTC()));
  TCategoryList before(Vault.DB());
  before.Load(1 << ctCategory);
  Exchange();
  ASSERT_TRUE(Done) << Log.join("\n").toStdString();
  EXPECT_EQ(Vault.DB().ReadFieldAsInteger(QStringLiteral("select idLocalRecord from SyncInfoView where SyncType=21 "
                                                         "and idDevice=%1 and idDatabase=-11 and idRecord=1")
                                            .arg(ClientID)),
            1);
  TCategoryList categories(Vault.DB());
  categories.Load(1 << ctCategory);
  EXPECT_EQ(categories.IndexOfCategory(QStringLiteral("Renamed on the phone")),
            categories.IndexOfCategory(1))
    << "the phone's name is the built-in one's";
  EXPECT_EQ(categories.Count(), before.Count()) << "no new category";
}

// With deletion switched on, a pair whose vault event is missing looks like an event deleted on
// the desktop, and the run would delete event 5 on the phone. The pair of 5 and 4242 sets up just
// that, so the old pairs have to go together with the lost calendar.
TEST_F(AndroidSyncEventsTest, ASwitchedCalendarLeavesNoStaleRowsToDeleteThePhonesEvent)
{
  // The profile's calendar is gone; a pair of its event with the phone's event 5 is still there.
  Profile->FParams.SetValue(TAndroidSync::CalendarKey, "987654");
  Profile->SetDeleteItems(true);
  Profiles->Store(false);
  {
    TSyncInfoList stale(Vault.DB(), stAndroid);
    stale.Load(ClientID, TAndroidSync::EventsKind);
    stale.Add(5, 4242, QString());
    stale.Store(false, false);
  }
  Events = {{5, "<subject>Gym</subject><starts>2024-03-05 18:00:00</starts><ends>2024-03-05 19:00:00</ends>"}};
  const QStringList batches = Exchange();
  ASSERT_TRUE(Done) << Log.join("\n").toStdString();
  // No batches at all would pass this loop as well; the checks below show that the event really
  // came over.
  for (const QString& batch : batches)
    EXPECT_FALSE(ElementTexts(batch, "operation").contains("2")) << "the phone's event is not deleted";
  // The run puts the default calendar into the same profile object, in place of 987654.
  EXPECT_EQ(Profile->FParams.Value(TAndroidSync::CalendarKey).toInt(), GetDefaultCalendar(Vault.DB(), 1, false));
  // The phone's event is paired afresh with a new event of the default calendar.
  TTaskList events(Vault.DB());
  events.LoadCalendar(GetDefaultCalendar(Vault.DB(), 1, false));
  ASSERT_EQ(events.Count(), 1);
  EXPECT_EQ(events.Items(0)->GetTitle(), "Gym");
  EXPECT_EQ(Vault.DB().ReadFieldAsInteger(QStringLiteral("select count(*) from SyncInfoView where SyncType=21 and "
                                                         "idDatabase=-12 and idLocalRecord=4242")),
            0);
  EXPECT_EQ(Records(TAndroidSync::EventsKind), 1);
}

// Seven reminders come in, from 13:01 to 13:07 UTC. The first five stay, 14:01 to 14:05 in Berlin,
// and the last two are dropped.
TEST_F(AndroidSyncEventsTest, SevenPhoneRemindersKeepFive)
{
  QString element = "<subject>Dentist</subject><starts>2024-03-05 15:00:00</starts><ends>2024-03-05 16:00:00</ends>";
  // The minute is padded to two digits, so 1 gives 13:01:00.
  for (int minute = 1; minute <= 7; ++minute)
    element += QStringLiteral("<reminderTime>2024-03-05 13:%1:00</reminderTime>").arg(minute, 2, 10, QChar('0'));
  Events = {{1, element}};
  Exchange();
  ASSERT_TRUE(Done) << Log.join("\n").toStdString();
  TTaskList events(Vault.DB());
  events.LoadCalendar(GetDefaultCalendar(Vault.DB(), 1, false));
  ASSERT_EQ(events.Count(), 1);
  TReminderList& reminders = events.Items(0)->GetReminders();
  ASSERT_EQ(reminders.Count(), 5);
  // The first five, in local time (the phone's are UTC).
  EXPECT_EQ(reminders.Items(0)->GetTime().ToQDateTime(), QDateTime(QDate(2024, 3, 5), QTime(14, 1)));
  EXPECT_EQ(reminders.Items(4)->GetTime().ToQDateTime(), QDateTime(QDate(2024, 3, 5), QTime(14, 5)));
}

// Each side has an event of its own. Desk has to go out, or there would be no event batch for the
// phone to leave in. The second run starts from the same phone data and must end with one Desk and
// one Phone.
TEST_F(AndroidSyncEventsTest, ThePhoneLeavingDuringTheEventsKeepsNoPairAndTheNextRunMakesNoDuplicates)
{
  AddEvent("Desk", QDateTime(QDate(2024, 3, 5), QTime(9, 0)), QDateTime(QDate(2024, 3, 5), QTime(10, 0)));
  Events = {{1, "<subject>Phone</subject><starts>2024-03-05 15:00:00</starts><ends>2024-03-05 16:00:00</ends>"}};
  LeaveDuringBatch = true;
  Exchange();
  EXPECT_FALSE(Done);
  EXPECT_EQ(Records(TAndroidSync::EventsKind), 0);

  LeaveDuringBatch = false;
  Exchange();
  ASSERT_TRUE(Done) << Log.join("\n").toStdString();
  TTaskList events(Vault.DB());
  events.LoadCalendar(GetDefaultCalendar(Vault.DB(), 1, false));
  // Titles are gathered in a list, so a second Phone would show in the comparison.
  QStringList titles;
  for (int i = 0; i < events.Count(); ++i)
    titles << events.Items(i)->GetTitle();
  titles.sort();
  EXPECT_EQ(titles, (QStringList{"Desk", "Phone"}));
  EXPECT_EQ(Records(TAndroidSync::EventsKind), 2);
}

// A series travels as its master holding the rule and its changed occurrences under it; the
// unchanged occurrences are the rule's on either side.
TEST_F(AndroidSyncEventsTest, ALocalSeriesGoesAsItsMasterWithTheRule)
{
  const int64_t master = AddSeriesWithException();
  const QStringList batches = Exchange();
  ASSERT_TRUE(Done) << Log.join("\n").toStdString();
  // The batches are joined, as master and exception may go in separate messages; the lists below
  // then cover the whole run.
  QString events;
  for (const QString& batch : batches)
    events += batch;
  // The master (4 March) and the exception (5 March); the third occurrence is outside the
  // window and would not go anyway.
  EXPECT_EQ(ElementTexts(events, "subject"), (QStringList{"Stand-up", "Stand-up, later"}));
  // An exception that carried a rule would add a second recType. Daily goes out as 0, and an end
  // after a number of occurrences as range 0 with the count, here 3.
  EXPECT_EQ(ElementTexts(events, "recType"), QStringList{"0"}) << "the master alone holds the rule";
  EXPECT_EQ(ElementTexts(events, "recRange"), QStringList{"0"});
  EXPECT_EQ(ElementTexts(events, "recOcurrences"), QStringList{"3"});
  EXPECT_EQ(ElementTexts(events, "recStartDate").value(0).left(10), "2024-03-04");
  EXPECT_EQ(SeriesRows(master), 3) << "nothing of the series changed";
}

// The phone's master names itself as its parent and the exception names the master, both by the
// phone's id 7. In the vault both links have to lead to the id the master got there.
TEST_F(AndroidSyncEventsTest, APhoneSeriesBecomesAMasterWithItsRuleAndTheExceptionHangsUnderIt)
{
  // Weekly with mask 3, Monday 1 plus Tuesday 2, and an end after four gives 4, 5, 11 and 12
  // March. The last two lie outside the window, yet the series is written in full.
  Events = {{7, "<repeating>1</repeating><idParent>7</idParent><subject>Yoga</subject>"
                "<starts>2024-03-04 17:00:00</starts><ends>2024-03-04 18:00:00</ends>"
                "<recurrence><recType>1</recType><recStartDate>2024-03-04</recStartDate><recNumber>1</recNumber>"
                "<recWeekMask>3</recWeekMask><recRange>0</recRange><recOcurrences>4</recOcurrences></recurrence>"},
            {8, "<repeating>2</repeating><idParent>7</idParent><subject>Yoga, outside</subject>"
                "<starts>2024-03-05 16:00:00</starts><ends>2024-03-05 17:00:00</ends>"}};
  Exchange();
  ASSERT_TRUE(Done) << Log.join("\n").toStdString();
  // Occurrences can bear the master's title; idTask=idParent picks the master among them, and 0
  // means none was found.
  const int64_t master =
    Vault.DB().ReadFieldAsInt64("select idTask from TaskEditView where Title='Yoga' and idTask=idParent");
  ASSERT_NE(master, 0) << "the phone's master is a master here";
  TTaskList loaded(Vault.DB());
  loaded.Load(QString::number(master));
  ASSERT_EQ(loaded.Count(), 1);
  TTaskRepeatInfo& rule = loaded.Items(0)->GetRepeatInfo();
  rule.Load();
  EXPECT_EQ(rule.GetRepeatType(), rtWeekly);
  EXPECT_EQ(rule.GetRepeatEndType(), retOccurrence);
  EXPECT_EQ(rule.GetOccurCount(), 4);
  EXPECT_EQ(rule.GetWeekMask(), 3) << "Monday and Tuesday";
  EXPECT_EQ(rule.GetStartDate().ToQDateTime().date(), QDate(2024, 3, 4));
  // The exception has Repeating=2, so it is not in this count and is looked up by its title below.
  EXPECT_EQ(Vault.DB().ReadFieldAsInteger(
              QStringLiteral("select count(*) from TaskEditView where idParent=%1 and Repeating=1").arg(master)),
            4)
    << "the series is written out";
  EXPECT_EQ(Vault.DB().ReadFieldAsInt64("select idParent from TaskEditView where Title='Yoga, outside'"), master);
  EXPECT_EQ(Vault.DB().ReadFieldAsInteger("select Repeating from TaskEditView where Title='Yoga, outside'"), 2);
}

// The phone's master stands for its series there, so the phone deleting it deleted the series;
// the phone deleting an exception deleted one occurrence. An unpaired series sent away by a
// one-way run from the phone goes whole.
TEST_F(AndroidSyncEventsTest, ADeleteTakesTheSeriesOrTheOccurrenceTheOtherSideLost)
{
  // Says which part of the series is paired with the phone and how many of its three rows stay
  // alive. The phone's event list is empty throughout, so a paired event counts as deleted there.
  struct Case
  {
    const char* Name;
    TSyncDirection Direction;
    bool PairMaster;
    bool PairException;
    int RowsLeft;
  };
  // When the exception alone goes, 2 rows stay: the master and the occurrence of 6 March. In the
  // last case nothing is paired, and a run toward the vault removes what the phone does not have.
  const Case cases[] = {
    {"the phone deleted the master", sd2Way, true, false, 0},
    {"the phone deleted the exception", sd2Way, false, true, 2},
    {"an unpaired series under a run from the phone", sdToZELK, false, false, 0},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.Name);
    // The cases share one vault, so the events and records of the case before are cleared; a pair
    // left over could be taken for one more delete.
    Vault.DB().ExecWriteSQL(1, "delete from TaskEditView", false);
    Vault.DB().ExecWriteSQL(1, "delete from SyncInfoView", false);
    Profile->SetDirection(c.Direction);
    Profile->SetDeleteItems(true);
    // A run that finds no calendar in the profile pairs afresh.
    Profile->FParams.SetValue(TAndroidSync::CalendarKey,
                              QString::number(GetDefaultCalendar(Vault.DB(), 1, false)));
    Profiles->Store(false);
    const int64_t master = AddSeriesWithException();
    if (c.PairMaster)
      Pair(7, master);
    if (c.PairException)
      Pair(8, ExceptionOf(master));
    Exchange();
    ASSERT_TRUE(Done) << Log.join("\n").toStdString();
    EXPECT_EQ(SeriesRows(master), c.RowsLeft) << Log.join("\n").toStdString();
    if (c.RowsLeft > 0)
    {
      // Two rows remain, and the missing one has to be the exception rather than a plain
      // occurrence.
      EXPECT_EQ(ExceptionOf(master), 0);
    }
  }
}

// Events carry their attachments as entries do: the phone's come with their data at the end of
// the kind, the vault's go before the event that names them.
TEST_F(AndroidSyncEventsTest, AttachmentsTravelWithTheirEventsBothWays)
{
  Profile->FParams.SetValue("SyncAttachm", "1");
  Profiles->Store(false);
  AddEvent("Desk", QDateTime(QDate(2024, 3, 5), QTime(9, 0)), QDateTime(QDate(2024, 3, 5), QTime(10, 0)));
  {
    TTaskList events(Vault.DB());
    events.LoadCalendar(GetDefaultCalendar(Vault.DB(), 1, false));
    const int64_t desk = events.Items(0)->FidItem;
    TAttachmentList attachments(Vault.DB(), desk);
    TAttachment* attachment = attachments.AddNew();
    attachment->FidParent = desk;
    attachment->SetFileName("agenda.txt");
    attachments.Store(false, false);
    // The attachment's row is stored first and its data after it. The buffer is filled before it
    // is opened, as QBuffer takes no setData while open.
    QBuffer data;
    data.setData("items");
    data.open(QIODevice::ReadOnly);
    attachment->StoreDataFromStream(data, false);
  }
  // The phone's attachment by its id, with file name and contents. Event 1 names it by that id.
  Attachments["700"] = {"plan.txt", "floor 3"};
  Events = {{1, "<subject>Phone</subject><starts>2024-03-05 15:00:00</starts><ends>2024-03-05 16:00:00</ends>"
                "<attachmentIDs>700</attachmentIDs>"}};
  const QStringList batches = Exchange();
  ASSERT_TRUE(Done) << Log.join("\n").toStdString();

  TTaskList events(Vault.DB());
  events.LoadCalendar(GetDefaultCalendar(Vault.DB(), 1, false));
  // Leads from title to vault id; at() throws if Phone did not arrive, which fails the test at
  // once.
  std::map<QString, int64_t> byTitle;
  for (int i = 0; i < events.Count(); ++i)
    byTitle[events.Items(i)->GetTitle()] = events.Items(i)->FidItem;
  TAttachmentList phones(Vault.DB(), byTitle.at("Phone"));
  phones.Load(true);
  ASSERT_EQ(phones.Count(), 1);
  EXPECT_EQ(phones.Get(0)->GetFileName(), "plan.txt");
  QBuffer data;
  data.open(QIODevice::ReadWrite);
  phones.Get(0)->LoadDataToStream(data);
  EXPECT_EQ(data.data(), QByteArray("floor 3"));

  ASSERT_EQ(AttachmentBatches.size(), 1) << Log.join("\n").toStdString();
  EXPECT_EQ(ElementTexts(AttachmentBatches[0], "filename"), QStringList{"agenda.txt"});
  // The first id in the message is the command's own, so the attachment's is the second.
  const QString sentID = ElementTexts(AttachmentBatches[0], "id").value(1);
  // The events sent name this id and no other, so 700, which came from the phone, does not travel
  // back.
  EXPECT_EQ(ElementTexts(batches.join(""), "attachmentIDs"), QStringList{sentID});
  EXPECT_EQ(Vault.DB().ReadFieldAsInteger("select count(*) from SyncInfoView where SyncType=21 and idDatabase=103"), 2);
}
}

// The first run pairs the phone's category 70000 with the vault's Garden. The rename follows with
// the clock standing still, so its change time equals that of the pairing; a comparison for
// strictly later changes would miss it and the phone would keep the old name.
TEST_F(AndroidSyncEventsTest, ACategoryRenamedInTheMillisecondOfThePairingGoesToThePhone)
{
  // An empty first name adds a category, otherwise the named one is renamed. A failed ASSERT
  // leaves this lambda but not the test, which goes on after it.
  const auto rename = [this](const QString& from, const QString& to) {
    TCategoryList categories(Vault.DB());
    categories.Load(1 << ctCategory);
    if (from.isEmpty())
      categories.AddNew()->SetName(to);
    else
    {
      const int index = categories.IndexOfCategory(from);
      ASSERT_GE(index, 0);
      categories.Items(index)->SetName(to);
    }
    categories.Store(false);
  };
  rename({}, "Garden");
  Clock.Advance(1000);
  Categories = QStringLiteral("<category><id>70000</id><text>Garden</text><lastModified>%1</lastModified></category>")
                 .arg(Time(Clock.CurrentDateTime().addSecs(-60).toUTC()));
  Exchange();
  ASSERT_TRUE(Done) << Log.join("\n").toStdString();
  // The clock has not moved: the rename has the moment the pair's record was stored.
  rename("Garden", "Orchard");
  // Categories is not rebuilt, so in the second run the phone still reports Garden with its old
  // change time, and the desktop's name is the newer one.
  Clock.Advance(60 * 1000);
  Log.clear();
  const QStringList batches = Exchange();
  ASSERT_TRUE(Done);
  EXPECT_TRUE(batches.join("").contains("<text>Orchard</text>")) << Log.join("\n").toStdString();
}
