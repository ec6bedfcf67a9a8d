/*
 * Runs whole exchanges between a desktop database and a scripted phone that answers with pages of
 * calendars and events, then checks both sides: the tasks, categories and calendars stored here,
 * and the event and calendar elements pushed to the phone. Most tests store desktop data first,
 * call Exchange with a page, and reload from the database to see the result. The phone's calendars
 * pair with categories by default and with desktop calendars when the profile says so. Which side
 * has changed since the last exchange depends on time stamps, so the order of clock steps, stores
 * and exchanges matters.
 */
#include "PhoneKindsFixture.h"

#include <QTimeZone>

#include "TestLanguage.h"
#include "foundation/db/DB.h"
#include "model/types/Calendar.h"
#include "model/types/Category.h"
#include "model/types/Reminder.h"
#include "model/types/RepeatInfo.h"
#include "model/types/Task.h"
#include "model/types/TaskList.h"

using namespace ZelkTest;

namespace
{
// Builds the phone's pages from small element helpers and reads results back from the database or
// from the pushed messages.
class iPhoneSyncCalendarsTest : public TPhoneKindsFixture
{
protected:
  // A calendars page: the calendars' and the events' elements.
  static QString Page(const QString& Calendars, const QString& Events)
  {
    return "<command><type>5</type><id>0</id><calendars>" + Calendars + "</calendars><events>" + Events +
           "</events></command>";
  }

  // The default calendar is marked by an empty element, the others lack it. The calendar can
  // always be modified; a test that needs a read-only one writes its element itself.
  static QString Calendar(const QString& ID, const QString& Title, int R, int G, int B, bool Default = false)
  {
    // The first call fills the three texts at once, then each chained call fills the lowest marker
    // left, so the colour parts must follow in the order red, green, blue.
    return QStringLiteral("<calendar><recordId>%1</recordId>%2<title>%3</title>"
                          "<allowsContentModifications>1</allowsContentModifications>"
                          "<color><r>%4</r><g>%5</g><b>%6</b></color></calendar>")
      .arg(ID, Default ? "<default/>" : "", Title)
      .arg(R)
      .arg(G)
      .arg(B);
  }

  // An event of the phone; a timed one's times local here, sent in UTC.
  QString Event(const QString& ID, const QString& Calendar, const QString& Title, const QDateTime& Start,
                const QDateTime& End, bool AllDay, const QString& More = QString()) const
  {
    // An all-day event's date and time are relabelled as UTC without being moved, so its day stays
    // the same when sent. Converted from a zone one hour ahead, midnight of 12 March would leave
    // as 23:00 on 11 March.
    auto moment = [AllDay](const char* name, const QDateTime& local) {
      return AllDay ? Stamp(name, QDateTime(local.date(), local.time(), Qt::UTC), false) : Stamp(name, local, false);
    };
    // The modification time is fixed at Paired, so sending the same page again later brings no
    // newer change from the phone.
    return QStringLiteral("<event><recordId>%1</recordId><title>%2</title><calendarId>%3</calendarId>")
             .arg(ID, Title, Calendar) +
           (AllDay ? "<allDay>1</allDay>" : "<allDay>0</allDay>") + moment("starts", Start) + moment("ends", End) +
           More + Stamp("dateModified", Paired) + "</event>";
  }

  // Gives the first task with the title, or null. It is the list's own item, so a change to it is
  // saved by storing that list.
  TTask* FindTask(TTaskList& Tasks, const QString& Title)
  {
    for (int i = 0; i < Tasks.Count(); ++i)
      if (Tasks.Items(i)->GetTitle() == Title)
        return Tasks.Items(i);
    return nullptr;
  }

  // The events of the window, series as their masters.
  void LoadEvents(TTaskList& Tasks)
  {
    // Events of the tests must fall in 2024, or they are not found here.
    Tasks.LoadAccount(1, EncodeDate(2024, 1, 1), EncodeDate(2025, 1, 1));
    Tasks.LoadRepeating(true);
  }

  // The event elements the phone received, by title.
  static std::map<QString, QString> SentEvents(const QStringList& Messages)
  {
    // The title is the key, so of two events with one title the later push replaces the earlier;
    // tests need distinct titles. The part before the first event tag is skipped, and each piece
    // is cut at its closing tag.
    std::map<QString, QString> result;
    for (const QString& message : Pushes(Messages, 7))
      for (const QString& event : message.split("<event>").mid(1))
        result[ElementTexts(event, "title").value(0)] = event.section("</event>", 0, 0);
    return result;
  }

  // The number matches the title T899 that the first test gives to the phone's calendar for events
  // without a category.
  TTestLanguage Language{899};
  // The local moment from which the tests set their clocks and stamp the phone's changes.
  QDateTime Paired = QDateTime(QDate(2024, 3, 5), QTime(12, 0, 0));
};

// Takes the default mode through two exchanges: the first brings the phone's events here and sends
// the desktop's own, the second returns only what the desktop renamed in between.
TEST_F(iPhoneSyncCalendarsTest, CategoriesModePairsTheNoneCalendarAndCarriesRulesAndAllDayEnds)
{
  {
    TCategoryList categories(Vault.DB());
    categories.Load(CategoryTypeBit(ctCategory));
    TCategory* privat = categories.AddNew();
    privat->SetName("Private");
    categories.Store(false);
    TTaskList tasks(Vault.DB());
    TTask* dentist = tasks.AddNew();
    dentist->SetTitle("Dentist");
    dentist->SetStartTime(EncodeDateTime(2024, 3, 20, 9, 0, 0, 0));
    dentist->SetEndTime(EncodeDateTime(2024, 3, 20, 10, 0, 0, 0));
    // Private has no counterpart on the phone, which decides below into which calendar this event
    // goes.
    dentist->GetCategory().SetidCategory(privat->FidCategory);
    TTask* birthday = tasks.AddNew();
    birthday->SetTitle("Birthday of Ann");
    birthday->SetAllDay(true);
    birthday->SetStartTime(EncodeDate(2024, 3, 21));
    // On the desktop an all-day event ends at the midnight after its last day, so this one covers
    // 21 March only.
    birthday->SetEndTime(EncodeDate(2024, 3, 22));
    // The link to a contact is what keeps this event from being sent.
    birthday->FidContact = 77;
    tasks.Store(false, false);
  }
  // Lunch lies in the none calendar, Trip is an all-day event whose start and end are the same
  // midnight, and Run repeats on two week days. 10 March 2024, the first day of Run, is a Sunday.
  const QString page = Page(
    Calendar("C0", "T899", 255, 255, 255) + Calendar("C1", "Work", 255, 0, 0, true),
    Event("E1", "C0", "Lunch", QDateTime(QDate(2024, 3, 10), QTime(12, 0)), QDateTime(QDate(2024, 3, 10), QTime(13, 0)),
          false) +
      Event("E2", "C1", "Trip", QDateTime(QDate(2024, 3, 12), QTime(0, 0)), QDateTime(QDate(2024, 3, 12), QTime(0, 0)),
            true) +
      Event("E3", "C1", "Run", QDateTime(QDate(2024, 3, 10), QTime(7, 0)), QDateTime(QDate(2024, 3, 10), QTime(8, 0)),
            false,
            "<recurrenceRule><frequency>1</frequency><interval>1</interval><weekday>1</weekday><weekday>4</weekday>"
            "</recurrenceRule>"));
  const QStringList first = Exchange(ItemTypeBit(itTask), {{6, page}});

  // The white "none" calendar pairs with no category; Work becomes a category.
  EXPECT_EQ(Records(TiPhoneSync::CategoriesKind), 2);
  // The none calendar has no category to point to, so its record is found by the local id 0.
  EXPECT_EQ(Vault.DB().ReadFieldAsInteger(QStringLiteral(
              "select count(*) from SyncInfoView where SyncType=20 and idDatabase=-1 and idLocalRecord=0")),
            1);
  // Without "CreateCal" no category goes to the phone, though an event uses it.
  for (const QString& message : Pushes(first, 7))
    EXPECT_FALSE(message.contains("<calendar>")) << message.toStdString();
  const std::map<QString, QString> sent = SentEvents(first);
  EXPECT_EQ(sent.count("Dentist"), 1u);
  EXPECT_EQ(sent.count("Birthday of Ann"), 0u) << "a contact's date stays home";
  EXPECT_EQ(ElementTexts(sent.at("Dentist"), "calendarId"), QStringList{"C1"}) << "the phone's default calendar";

  TTaskList tasks(Vault.DB());
  LoadEvents(tasks);
  TTask* lunch = FindTask(tasks, "Lunch");
  ASSERT_NE(lunch, nullptr);
  EXPECT_EQ(lunch->GetCategory().FidCategory, 0);
  // The phone sent this time in UTC, so local noon here shows that it was converted back.
  EXPECT_EQ(lunch->FStartTime, EncodeDateTime(2024, 3, 10, 12, 0, 0, 0));
  TTask* trip = FindTask(tasks, "Trip");
  ASSERT_NE(trip, nullptr);
  EXPECT_TRUE(trip->GetAllDay());
  EXPECT_EQ(trip->FStartTime, EncodeDate(2024, 3, 12));
  EXPECT_EQ(trip->FEndTime, EncodeDate(2024, 3, 13)) << "a day later than the phone's end";
  EXPECT_NE(trip->GetCategory().FidCategory, 0);
  TTask* run = FindTask(tasks, "Run");
  ASSERT_NE(run, nullptr);
  ASSERT_NE(run->FidParent, 0);
  TTaskRepeatInfo& rule = run->GetRepeatInfo();
  // The rule may not have been read from the database yet; a missing start date tells so.
  if (rule.GetStartDate().IsNone())
    rule.Load();
  EXPECT_EQ(rule.GetRepeatType(), rtWeekly);
  // The phone counts week days from Sunday as 1, the mask from Monday as bit 0. So 1 becomes bit 6
  // and 4 becomes bit 2, giving 64 + 4 = 68.
  EXPECT_EQ(rule.GetWeekMask(), (1 << 6) | (1 << 2)) << "Sunday and Wednesday";
  // Lunch, Trip and Run came from the phone and Dentist went to it; the contact's birthday has no
  // record.
  EXPECT_EQ(Records(TiPhoneSync::EventsKind), 4);

  // The desktop renames the trip and the run: both go back, the trip's end a second earlier
  // (the minute the phone keeps) and the run with its week days.
  Clock.Set(Paired.addSecs(30));
  trip->SetTitle("Trip 2");
  run->SetTitle("Run 2");
  tasks.Store(false, false);
  // The renames were stored 30 seconds after Paired and this exchange runs at 60, while the page
  // still carries Paired as its modification time. So only the desktop's side is newer.
  Clock.Set(Paired.addSecs(60));
  const std::map<QString, QString> back = SentEvents(Exchange(ItemTypeBit(itTask), {{6, page}}));
  ASSERT_EQ(back.count("Trip 2"), 1u) << Log.join("\n").toStdString();
  const QString tripXML = back.at("Trip 2");
  EXPECT_EQ(ElementTexts(tripXML, "recordId"), QStringList{"E2"});
  // The end stored here is 13 March 00:00, and a second less is 23:59:59 on 12 March. The line
  // breaks and indents are part of the comparison, so a change in how the XML is laid out fails
  // here too.
  EXPECT_TRUE(
    tripXML.contains("<ends>\r\n        <year>2024</year>\r\n        <month>3</month>\r\n        <day>12</day>\r\n"
                     "        <hour>23</hour>\r\n        <minute>59</minute>"))
    << tripXML.toStdString();
  ASSERT_EQ(back.count("Run 2"), 1u);
  EXPECT_EQ(ElementTexts(back.at("Run 2"), "weekday"), (QStringList{"1", "4"}));
  // An event that neither side changed is not sent again.
  EXPECT_EQ(back.count("Lunch"), 0u);
  EXPECT_TRUE(Log.contains("Add none cal sync info"));
}

TEST_F(iPhoneSyncCalendarsTest, AReminderKeepsItsOffsetThroughARoundTrip)
{
  const TDateTime start = EncodeDateTime(2024, 3, 20, 9, 0, 0, 0);
  {
    TTaskList tasks(Vault.DB());
    TTask* dentist = tasks.AddNew();
    dentist->SetTitle("Dentist");
    dentist->SetStartTime(start);
    dentist->SetEndTime(start + 1.0 / 24);
    // Times count in days, so 15.0 / 1440 is 15 minutes. The phone takes seconds relative to the
    // start, and -15 * 60 gives the -900 expected below.
    dentist->GetReminder().SetTime(start - 15.0 / 1440);
    tasks.Store(false, false);
  }
  const QString calendars = Calendar("C1", "Work", 0, 0, 255, true);
  const QStringList first = Exchange(ItemTypeBit(itTask), {{6, Page(calendars, "")}});
  const std::map<QString, QString> sent = SentEvents(first);
  ASSERT_EQ(sent.count("Dentist"), 1u);
  EXPECT_EQ(ElementTexts(sent.at("Dentist"), "relativeOffset"), QStringList{"-900"});
  // The phone's id for the new event is made from the number of the push, with an n in front. The
  // event sent back must bear it to be matched with the task stored here.
  const QString id = ElementTexts(Pushes(first, 7).value(0), "opNum").value(0);

  // The phone changes the title and sends the alarm back as it got it.
  Clock.Set(Paired.addSecs(120));
  // Written out because Event always stamps Paired. The phone's change is at 90 seconds, after the
  // first exchange and before the second at 120, so it counts as new.
  const QString event =
    QStringLiteral("<event><recordId>n%1</recordId><title>Dentist 2</title><calendarId>C1</calendarId>"
                   "<allDay>0</allDay>")
      .arg(id) +
    Stamp("starts", QDateTime(QDate(2024, 3, 20), QTime(9, 0)), false) +
    Stamp("ends", QDateTime(QDate(2024, 3, 20), QTime(10, 0)), false) +
    "<alarm><relativeOffset>-900</relativeOffset></alarm>" + Stamp("dateModified", Paired.addSecs(90)) + "</event>";
  Exchange(ItemTypeBit(itTask), {{6, Page(calendars, event)}});
  TTaskList tasks(Vault.DB());
  LoadEvents(tasks);
  TTask* dentist = FindTask(tasks, "Dentist 2");
  ASSERT_NE(dentist, nullptr) << Log.join("\n").toStdString();
  // The reminder must again be at 08:45. The tolerance of 1e-7 days is under 9 milliseconds.
  EXPECT_NEAR(dentist->GetReminder().GetTime().Value(), (start - 15.0 / 1440).Value(), 1e-7);
}

TEST_F(iPhoneSyncCalendarsTest, CalendarsModePairsCalendarsAndLeavesReadOnlyOnesOut)
{
  // Must be set before the exchange, as it makes calendars pair with calendars and not with
  // categories.
  Profile->FParams.SetValue("SyncCalendars", "1");
  const QString page = Page(Calendar("C1", "Family", 0, 128, 0, true) +
                              "<calendar><recordId>C2</recordId><title>Holidays</title>"
                              "<allowsContentModifications>0</allowsContentModifications></calendar>",
                            Event("E1", "C1", "Picnic", QDateTime(QDate(2024, 6, 1), QTime(12, 0)),
                                  QDateTime(QDate(2024, 6, 1), QTime(15, 0)), false) +
                              Event("E2", "C2", "Easter", QDateTime(QDate(2024, 3, 31), QTime(0, 0)),
                                    QDateTime(QDate(2024, 3, 31), QTime(0, 0)), true));
  Exchange(ItemTypeBit(itTask), {{6, page}});
  TCalendarList calendars(Vault.DB());
  calendars.LoadAccount(1);
  TCalendar* family = calendars.FindCalendar("Family");
  ASSERT_NE(family, nullptr);
  // Green sits in the second byte of the colour: 0, 128, 0 becomes 128 * 256 = 32768.
  EXPECT_EQ(family->GetColor(), 128 * 256);
  EXPECT_EQ(calendars.FindCalendar("Holidays"), nullptr);
  TTaskList tasks(Vault.DB());
  LoadEvents(tasks);
  TTask* picnic = FindTask(tasks, "Picnic");
  ASSERT_NE(picnic, nullptr);
  EXPECT_EQ(picnic->GetidCalendar(), family->FidItem);
  // An event goes with its calendar: as the read-only one is left out, so is what it holds.
  EXPECT_EQ(FindTask(tasks, "Easter"), nullptr);
  EXPECT_EQ(Records(TiPhoneSync::CategoriesKind), 0);
  EXPECT_GE(Records(TiPhoneSync::CalendarsKind), 1);
}
}

namespace
{
class iPhoneSyncAllDayTest : public iPhoneSyncCalendarsTest, public ::testing::WithParamInterface<const char*>
{
};

// The two zones lie on either side of UTC, so a wrong conversion shows at one end or the other.
// Midnight UTC on 12 March would be the evening of 11 March in New York, and 23:59 UTC would be
// 00:59 on 13 March in Berlin.
TEST_P(iPhoneSyncAllDayTest, APhoneAllDayEventStaysOnItsDaysWhereverItsFlagStands)
{
  // The zone must be in force before the exchange and until the tasks are loaded and compared.
  ScopedTimeZone zone(GetParam());
  // "allDay" after "starts" and "ends": the days are the element's as they stand.
  const QString event = "<event><recordId>E1</recordId><title>Fair</title><calendarId>C1</calendarId>" +
                        Stamp("starts", QDateTime(QDate(2024, 3, 12), QTime(0, 0), Qt::UTC), false) +
                        Stamp("ends", QDateTime(QDate(2024, 3, 12), QTime(23, 59), Qt::UTC), false) +
                        "<allDay>1</allDay>" + Stamp("dateModified", Paired) + "</event>";
  Exchange(ItemTypeBit(itTask), {{6, Page(Calendar("C1", "Work", 0, 0, 255, true), event)}});
  TTaskList tasks(Vault.DB());
  LoadEvents(tasks);
  TTask* fair = FindTask(tasks, "Fair");
  ASSERT_NE(fair, nullptr);
  EXPECT_TRUE(fair->GetAllDay());
  EXPECT_EQ(fair->FStartTime, EncodeDate(2024, 3, 12));
  EXPECT_EQ(fair->FEndTime, EncodeDate(2024, 3, 13)) << "the phone's last day, the desktop's next midnight";
}

// Zone names hold a slash, which a test name may not, so the names are chosen by index. Another
// zone needs a name of its own here, since names must be unique.
INSTANTIATE_TEST_SUITE_P(Zones, iPhoneSyncAllDayTest, ::testing::Values("Europe/Berlin", "America/New_York"),
                         [](const auto& info) { return std::string(info.index == 0 ? "Berlin" : "NewYork"); });

TEST_F(iPhoneSyncCalendarsTest, APhoneReminderIsTakenOnlyForAnEventAfterToday)
{
  // Today is 5 March 2024 (noon): of an event later today and one yesterday, only the first
  // takes the phone's alarm.
  const QString calendars = Calendar("C1", "Work", 0, 0, 255, true);
  const QString alarm = "<alarm><relativeOffset>-600</relativeOffset></alarm>";
  const QString page = Page(calendars, Event("E1", "C1", "Later", QDateTime(QDate(2024, 3, 5), QTime(18, 0)),
                                             QDateTime(QDate(2024, 3, 5), QTime(19, 0)), false, alarm) +
                                         Event("E2", "C1", "Before", QDateTime(QDate(2024, 3, 4), QTime(18, 0)),
                                               QDateTime(QDate(2024, 3, 4), QTime(19, 0)), false, alarm));
  Exchange(ItemTypeBit(itTask), {{6, page}});
  TTaskList tasks(Vault.DB());
  LoadEvents(tasks);
  ASSERT_NE(FindTask(tasks, "Later"), nullptr);
  ASSERT_NE(FindTask(tasks, "Before"), nullptr);
  // The offset of -600 seconds puts the reminder ten minutes before 18:00.
  EXPECT_NEAR(FindTask(tasks, "Later")->GetReminder().GetTime().Value(),
              EncodeDateTime(2024, 3, 5, 17, 50, 0, 0).Value(), 1e-7);
  EXPECT_TRUE(FindTask(tasks, "Before")->GetReminder().GetTime().IsNone());
}
}

// A change with the same time stamp as the pair's record must count as a change, or the rename
// would be lost. The third exchange shows that it is then settled and not sent each time.
TEST_F(iPhoneSyncCalendarsTest, ACategoryRenamedInTheMillisecondItWasPairedGoesToThePhoneAndThenRests)
{
  // Collects the titles of the calendar elements in the pushes, in the order sent.
  const auto calendarsSent = [](const QStringList& messages) {
    QStringList titles;
    for (const QString& message : Pushes(messages, 7))
      for (const QString& calendar : message.split("<calendar>").mid(1))
        titles << ElementTexts(calendar.section("</calendar>", 0, 0), "title");
    return titles;
  };
  {
    TCategoryList categories(Vault.DB());
    categories.Load(CategoryTypeBit(ctCategory));
    categories.AddNew()->SetName("Work");
    categories.Store(false);
  }
  // Puts the pairing a second after the category was created, so that only the later rename shares
  // its moment with the record.
  Clock.Advance(1000);
  Exchange(ItemTypeBit(itTask), {{6, Page(Calendar("C1", "Work", 255, 0, 0, true), "")}});
  {
    // The clock has not moved: the rename has the moment the pair's record was stored.
    TCategoryList categories(Vault.DB());
    categories.Load(CategoryTypeBit(ctCategory));
    TCategory* work = categories.FindCategory(categories.FindCategory("Work", false));
    ASSERT_NE(work, nullptr);
    work->SetName("Work 2");
    categories.Store(false);
  }
  Clock.Advance(60 * 1000);
  // The phone's page still has the old title, yet the desktop's name must win and be sent.
  EXPECT_EQ(calendarsSent(Exchange(ItemTypeBit(itTask), {{6, Page(Calendar("C1", "Work", 255, 0, 0, true), "")}})),
            QStringList{"Work 2"});
  Clock.Advance(60 * 1000);
  // The phone now has the new title, so both sides agree and no calendar may be pushed.
  EXPECT_EQ(calendarsSent(Exchange(ItemTypeBit(itTask), {{6, Page(Calendar("C1", "Work 2", 255, 0, 0, true), "")}})),
            QStringList{});
}
