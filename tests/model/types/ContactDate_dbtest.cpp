#include <gtest/gtest.h>

#include <QRegularExpression>

#include "ModelTestVault.h"
#include "foundation/db/ScopedAccessState.h"
#include "TestClock.h"
#include "TestLanguage.h"
#include "foundation/db/DB.h"
#include "foundation/text/DateTexts.h"
#include "model/types/ContactDate.h"
#include "model/types/ContactList.h"
#include "model/types/RepeatInfo.h"
#include "model/types/Task.h"
#include "model/types/TaskList.h"

using namespace ZelkTest;

// Contact dates in the calendar: each dated field of a contact is one yearly all-day event in
// the birthdays calendar, kept in step when the contact is stored; and the list of all dates
// with the ages the birthdays panel shows.
namespace
{
QString DateText(int Year, int Month, int Day)
{
  return FormatContactDate(TDateTime::FromQDate(QDate(Year, Month, Day)));
}

class ContactDateTest : public ::testing::Test
{
protected:
  TDB& DB() { return Vault.DB(); }
  int64_t Number(const QString& SQL) { return DB().ReadFieldAsInteger(SQL); }
  TContact* Stored(TContactList& List, const QString& Name, const QString& Birthday)
  {
    TContact* Contact = List.AddNew();
    Contact->SetFieldByID(ContactField::FirstName, Name);
    Contact->SetFieldByID(ContactField::Birthday, Birthday);
    Contact->Store(false);
    return Contact;
  }
  // The event masters of the contact's birthday.
  std::vector<TTask*> Events(TTaskList& Events, int64_t idContact)
  {
    Events.LoadForContactField(ContactField::Birthday, idContact);
    std::vector<TTask*> Masters;
    for (int I = 0; I < Events.Count(); ++I)
      if (Events.Items(I)->FidParent == 0 || Events.Items(I)->FidParent == Events.Items(I)->GetidItem())
        Masters.push_back(Events.Items(I));
    return Masters;
  }

  TScopedAccessState AccessState;
  TTestClock Clock;  // 2021: a common year
  TTestLanguage Language{224};
  TModelTestVault Vault;
};
}

TEST_F(ContactDateTest, ABirthdayIsOneYearlyAllDayEventThatFollowsTheContact)
{
  TContactList List(DB());
  TContact* Anna = Stored(List, "Anna", DateText(1990, 3, 3));
  {
    TTaskList Loaded(DB());
    const std::vector<TTask*> Found = Events(Loaded, Anna->GetidItem());
    ASSERT_EQ(Found.size(), 1u);
    TTask* Event = Found[0];
    EXPECT_TRUE(Event->GetAllDay());
    EXPECT_EQ(Event->FStartTime.ToQDate(), QDate(2021, 3, 3));
    EXPECT_EQ(Event->FEndTime.ToQDate(), QDate(2021, 3, 4));
    EXPECT_EQ(Event->GetidCalendar(), List.GetBirthdaysCalendar(false));
    EXPECT_TRUE(Event->GetTitleHTML().contains(Anna->GetItemLink())) << Event->GetTitleHTML().toStdString();
    EXPECT_TRUE(Event->GetTitle().startsWith("Anna. ")) << Event->GetTitle().toStdString();
    Event->GetRepeatInfo().Load();
    EXPECT_EQ(Event->GetRepeatInfo().GetRepeatType(), rtYearly1);
    EXPECT_EQ(Event->GetRepeatInfo().GetRepeatEndType(), retNoEnd);
  }
  // A second store moves the same event.
  Anna->SetFieldByID(ContactField::Birthday, DateText(1990, 11, 12));
  Anna->Store(false);
  {
    TTaskList Loaded(DB());
    const std::vector<TTask*> Found = Events(Loaded, Anna->GetidItem());
    ASSERT_EQ(Found.size(), 1u);
    EXPECT_EQ(Found[0]->FStartTime.ToQDate(), QDate(2021, 11, 12));
  }
  // A new name renames it.
  Anna->SetFieldByID(ContactField::FirstName, "Annie");
  Anna->Store(false);
  {
    TTaskList Loaded(DB());
    const std::vector<TTask*> Found = Events(Loaded, Anna->GetidItem());
    ASSERT_EQ(Found.size(), 1u);
    EXPECT_TRUE(Found[0]->GetTitle().startsWith("Annie. ")) << Found[0]->GetTitle().toStdString();
  }
  // Clearing the date deletes it.
  Anna->SetFieldByID(ContactField::Birthday, QString());
  Anna->Store(false);
  EXPECT_EQ(Number(QString("select count(*) from Tasks where idContact=%1").arg(Anna->GetidItem())), 0);
}

TEST_F(ContactDateTest, AListStoredAtOnceWritesEachBirthdaySeriesOnceAndWhole)
{
  // A list stores its new contacts' series without looking for rows they cannot have yet; a
  // second store of the same list replaces each series, never adding a second one.
  TContactList List(DB());
  for (const char* Name : {"Anna", "Bert", "Cleo"})
  {
    TContact* Contact = List.AddNew();
    Contact->SetFieldByID(ContactField::FirstName, Name);
    Contact->SetFieldByID(ContactField::Birthday, DateText(1990, 3, 3));
  }
  for (int Round = 1; Round <= 2; ++Round)
  {
    List.Store(false);
    for (int I = 0; I < List.Count(); ++I)
    {
      const int64_t ID = List.Items(I)->GetidItem();
      const QString Tasks = QString("from Tasks where idContact=%1").arg(ID);
      const int64_t Master = DB().ReadFieldAsInt64(QString("select idTask %1 and idParent=idTask").arg(Tasks));
      ASSERT_NE(Master, -1) << "round " << Round << ", contact " << I;
      EXPECT_EQ(Number("select count(*) " + Tasks + " and idParent=idTask"), 1) << Round;
      EXPECT_EQ(Number(QString("select count(*) %1 and idParent<>%2").arg(Tasks).arg(Master)), 0) << Round;
      EXPECT_EQ(Number("select count(*) " + Tasks + " and Repeating<>1"), 0) << Round;
      // One row per date of the rule, the master's day first.
      EXPECT_EQ(Number("select count(*) " + Tasks),
                Number(QString("select OccurCount from RepeatInfo where idTask=%1").arg(Master)))
        << Round;
      EXPECT_GT(Number("select count(*) " + Tasks), 15) << Round;
      // Each event links to the contact once, through its title.
      EXPECT_EQ(Number("select count(*) from Links where idItem in(select idTask " + Tasks + ")"),
                Number("select count(*) " + Tasks))
        << Round;
    }
    List.Items(0)->SetFieldByID(ContactField::Birthday, DateText(1990, 4, 4));
  }
}

TEST_F(ContactDateTest, AListStoreMakesAMissingBirthdayCategoryOnceAndTheNextStoreLooksAgain)
{
  // The category is looked for once per store of the list: a category deleted between two stores
  // is made again by the second.
  TContactList List(DB());
  const int32_t Category = List.GetFields().FindField(ContactField::Birthday)->GetTaskCategory();
  ASSERT_GT(Category, 0);
  const QString CategoryRows = QString("select count(*) from Categories where idCategory=%1").arg(Category);
  for (int Round = 1; Round <= 2; ++Round)
  {
    DB().ExecWriteSQL(1, QString("delete from Categories where idCategory=%1").arg(Category), false);
    ASSERT_EQ(Number(CategoryRows), 0);
    for (const char* Name : {"Anna", "Bert", "Cleo"})
    {
      TContact* Contact = List.AddNew();
      Contact->SetFieldByID(ContactField::FirstName, QString("%1 %2").arg(Name).arg(Round));
      Contact->SetFieldByID(ContactField::Birthday, DateText(1990, 3, 3));
    }
    List.Store(false);
    EXPECT_EQ(Number(CategoryRows), 1) << Round;
    for (int I = List.Count() - 3; I < List.Count(); ++I)
      EXPECT_EQ(Number(QString("select count(*) from Tasks where idContact=%1 and Category<>%2")
                         .arg(List.Items(I)->GetidItem())
                         .arg(Category)),
                0)
        << Round << " " << I;
  }
}

TEST_F(ContactDateTest, The29thOfFebruaryFallsOnThe28thInACommonYear)
{
  TContactList List(DB());
  const struct
  {
    int Year;  // of storing
    QDate Start;
  } cases[] = {{2021, QDate(2021, 2, 28)}, {2024, QDate(2024, 2, 29)}};
  for (const auto& c : cases)
  {
    Clock.Set(QDateTime(QDate(c.Year, 1, 10), QTime(9, 0)));
    TContact* Leap = Stored(List, QString("Leap %1").arg(c.Year), DateText(1996, 2, 29));
    TTaskList Loaded(DB());
    const std::vector<TTask*> Found = Events(Loaded, Leap->GetidItem());
    ASSERT_EQ(Found.size(), 1u) << c.Year;
    EXPECT_EQ(Found[0]->FStartTime.ToQDate(), c.Start) << c.Year;
  }
}

TEST_F(ContactDateTest, AFieldWithoutEventCategoryKeepsNoEvent)
{
  TContactList List(DB());
  TContact* Anna = Stored(List, "Anna", DateText(1990, 3, 3));
  List.GetFields().FindField(ContactField::Birthday)->SetTaskCategory(-1);
  Anna->SetFieldByID(ContactField::Birthday, DateText(1990, 3, 4));
  Anna->Store(false);
  EXPECT_EQ(Number(QString("select count(*) from Tasks where idContact=%1").arg(Anna->GetidItem())), 0);
}

TEST_F(ContactDateTest, TheDatesListShowsAgesOnlyForKnownYearsAndRecursOnTheDay)
{
  Clock.Set(QDateTime(QDate(2021, 6, 1), QTime(9, 0)));
  TContactList List(DB());
  Stored(List, "Born", DateText(1990, 3, 3));
  // Day and month alone, in the order of the short date format.
  const QString Format = DefaultFormatSettings().ShortDateFormat;
  Stored(List, "Yearless", Format.indexOf(u'd') < Format.indexOf(u'M') ? "8.7" : "7.8");
  Stored(List, "Baby", DateText(2021, 1, 2));
  TContactDateList Dates;
  Dates.Load(DB());
  ASSERT_EQ(Dates.Count(), 3);
  std::map<QString, const TContactDate*> ByName;
  for (int I = 0; I < Dates.Count(); ++I)
    ByName[Dates.Get(I)->FullName] = Dates.Get(I);
  const int Days = QDate(1990, 3, 3).daysTo(QDate(2021, 6, 1));
  EXPECT_EQ(ByName["Born"]->AgeText, QString("%1 T224").arg(qRound(Days / 365.0)));
  EXPECT_TRUE(ByName["Yearless"]->AgeText.isEmpty());
  EXPECT_TRUE(ByName["Baby"]->AgeText.isEmpty());  // not yet a year

  int Born = 0;
  while (Dates.Get(Born)->FullName != "Born")
    ++Born;
  const struct
  {
    QDate Day;
    bool Recurs;
  } days[] = {
    {QDate(1989, 3, 3), false}, {QDate(1990, 3, 3), true}, {QDate(2030, 3, 3), true}, {QDate(2030, 3, 4), false}};
  for (const auto& d : days)
    EXPECT_EQ(Dates.IsAnniversary(Born, TDateTime::FromQDate(d.Day)), d.Recurs) << d.Day.toString().toStdString();
}

TEST(ContactDateTextTest, EveryShownDateReadsBackWithOrWithoutItsYear)
{
  const QLocale Before;
  for (const char* Locale : {"C", "de_DE", "en_US", "fr_FR"})
  {
    QLocale::setDefault(QLocale(QString::fromLatin1(Locale)));
    for (const QDate Day :
         {QDate(1990, 3, 3), QDate(1975, 7, 28), QDate(1900, 7, 8), QDate(1900, 11, 12), QDate(1900, 6, 1)})
    {
      const QString Shown = FormatContactDate(TDateTime::FromQDate(Day));
      EXPECT_EQ(StrToContactDate(Shown).ToQDate().toString(Qt::ISODate).toStdString(),
                Day.toString(Qt::ISODate).toStdString())
        << Locale << " \"" << Shown.toStdString() << '"';
    }
    EXPECT_TRUE(StrToContactDate("not a date").IsNone()) << Locale;
  }
  QLocale::setDefault(Before);
}

TEST(ContactDateTextTest, ADayWithItsMonthSpelledInTheLocaleReadsWithItsYearOrWithout)
{
  const QLocale Before;
  const struct
  {
    const char* Locale;
    const char* Text;
    QDate Day;
  } Cases[] = {
    {"en_US", "8 July", QDate(1900, 7, 8)},
    {"en_US", "Nov 12", QDate(1900, 11, 12)},
    {"de_DE", "28. Juli", QDate(1900, 7, 28)},
    {"fr_FR", "3 mars", QDate(1900, 3, 3)},
    // The year written out is kept, wherever it stands.
    {"de_DE", "28. Juli 1975", QDate(1975, 7, 28)},
    {"fr_FR", "3 mars 1990", QDate(1990, 3, 3)},
    {"en_US", "July 28, 1975", QDate(1975, 7, 28)},
    {"en_US", "1975 Jul 28", QDate(1975, 7, 28)},
    // No number that can be a year: the day alone; a year without a day: no date.
    {"en_US", "Jul 28 12", QDate(1900, 7, 28)},
    {"en_US", "July 1975", QDate()},
  };
  for (const auto& Case : Cases)
  {
    QLocale::setDefault(QLocale(QString::fromLatin1(Case.Locale)));
    const TDateTime Read = StrToContactDate(QString::fromUtf8(Case.Text));
    if (Case.Day.isNull())
      EXPECT_TRUE(Read.IsNone()) << Case.Locale << " " << Case.Text;
    else
      EXPECT_EQ(Read.ToQDate().toString(Qt::ISODate).toStdString(), Case.Day.toString(Qt::ISODate).toStdString())
        << Case.Locale << " " << Case.Text;
  }
  QLocale::setDefault(Before);
}

TEST(ContactDateTextTest, TheSameTextReadAgainFollowsTheLocale)
{
  // Read twice in each locale, back and forth: a date read before is never taken for another
  // locale's.
  const QLocale Before;
  const struct
  {
    const char* Locale;
    QDate Day;
  } Cases[] = {{"en_GB", QDate(1990, 4, 3)}, {"en_US", QDate(1990, 3, 4)}, {"en_GB", QDate(1990, 4, 3)}};
  for (const auto& Case : Cases)
  {
    QLocale::setDefault(QLocale(QString::fromLatin1(Case.Locale)));
    for (int Read = 1; Read <= 2; ++Read)
      EXPECT_EQ(StrToContactDate("03/04/1990").ToQDate(), Case.Day) << Case.Locale << " read " << Read;
  }
  QLocale::setDefault(Before);
}

TEST_F(ContactDateTest, ManyNewContactsStoredAtOnceLeaveEveryEventFoundThroughEachIndex)
{
  // Events already there, fewer than the list adds: a store of new contacts only, none of whose
  // ids has events, looks no event or link up, and builds every plain index of both tables once
  // at its end instead of at each row.
  TContactList Before(DB());
  Stored(Before, "Zoe", DateText(1980, 6, 6));
  TContactList List(DB());
  for (int I = 0; I < 100; ++I)
  {
    TContact* Contact = List.AddNew();
    Contact->SetFieldByID(ContactField::FirstName, QString("Anna %1").arg(I));
    Contact->SetFieldByID(ContactField::Birthday, DateText(1950 + I % 50, 1 + I % 12, 1 + I % 28));
  }
  List.Store(false);
  EXPECT_EQ(Number("select count(*) from rdb$indices where rdb$index_inactive=1"), 0);
  // An index built from the whole table has the engine's measure of its keys; one kept row by
  // row since the vault was made still has none.
  const auto Built = [this](const QString& Index) {
    return Number("select count(*) from rdb$indices where rdb$statistics>0 and rdb$index_name='" + Index + "'") == 1;
  };
  for (const char* Index : {"TASKS_IDX1", "TASKS_IDX5", "TASKS_IDX7", "LINKS_IDX1", "LINKS_IDX2", "LINKS_IDX3"})
    EXPECT_TRUE(Built(Index)) << Index;
  const int64_t Events = Number("select count(*) from Tasks");
  EXPECT_GT(Events, 101 * 15);
  EXPECT_EQ(Number("select count(*) from Links"), Events);
  // Every row read through each index: a row the rebuild missed would not be counted.
  struct TRead
  {
    const char* Table;
    const char* Index;
    const char* Condition;
  };
  const TRead Reads[] = {
    {"Tasks", "TASKS_IDX1", "StartTime>='1900-01-01'"},
    {"Tasks", "TASKS_IDX2", "EndTime>='1900-01-01'"},
    {"Tasks", "TASKS_IDX3", "Status>=0"},
    {"Tasks", "TASKS_IDX4", "idEditor>=0"},
    {"Tasks", "TASKS_IDX5", "idContact>-9223372036854775807"},
    {"Tasks", "TASKS_IDX6", "Calendar>=-2147483647"},
    {"Tasks", "TASKS_IDX7", "idParent>-9223372036854775807"},
    {"Links", "LINKS_IDX1", "idItem>-9223372036854775807"},
    {"Links", "LINKS_IDX2", "Link>=''"},
    {"Links", "LINKS_IDX3", "NonText=0"},
  };
  for (const TRead& Read : Reads)
    EXPECT_EQ(Number(QString("select count(*) from %1 where %2 plan (%1 index (%3))")
                       .arg(Read.Table, Read.Condition, Read.Index)),
              Events)
      << Read.Index;
  // Each new contact's birthday is one whole series.
  for (int I = 0; I < List.Count(); I += 33)
  {
    const QString Tasks = QString("from Tasks where idContact=%1").arg(List.Items(I)->GetidItem());
    EXPECT_EQ(Number("select count(*) " + Tasks + " and idParent=idTask"), 1) << I;
    EXPECT_EQ(Number("select count(*) " + Tasks),
              Number("select OccurCount from RepeatInfo where idTask in (select idTask " + Tasks + ")"))
      << I;
  }
}

TEST_F(ContactDateTest, AStoreOfManyWritesTheEventRowsAStoreInTheCallersTransactionWrites)
{
  // A large store sets the events' insert trigger aside and does its work itself; a store
  // inside the caller's transaction leaves it at work. Both write the same rows but for the ids
  // they make, and afterwards the trigger is at work again.
  const auto Rows = [](TDB& Vault) {
    // Read as the columns' own types: a text read back is decrypted. The calendar, made for each
    // vault, by its name.
    const QStringList Columns{"StartTime",  "EndTime",   "Title",   "Location",   "Text",      "Priority",
                              "Category",   "Completion", "Exclusive", "Repeating", "AllDay",    "Completed",
                              "idField",    "ReadAccess", "WriteAccess", "Text2",   "Tags",
                              "(select Name from Calendars C where C.idCalendar=Tasks.Calendar)",
                              "GoogleMeeting", "FieldsData", "FieldsData2", "RepeatRule", "Status", "idCreator",
                              "idEditor",   "Created",   "LastChanged", "iif(idParent=idTask,1,0)"};
    const QList<int> Times{0, 1, 11, 25, 26};
    QStringList Found;
    TSQL& SQL = Vault.ExecReadSQL("select " + Columns.join(u',') + " from Tasks");
    for (; !SQL.Eof(); SQL.Next())
    {
      QStringList Values;
      for (int I = 0; I < SQL.FieldCount(); ++I)
        Values << (SQL.Fields(I).IsNull()  ? QStringLiteral("null")
                   : Times.contains(I)      ? QString::number(AsDateTime(SQL.Fields(I)).Value(), 'f', 6)
                                            : SQL.Fields(I).AsString());
      // The title links to its contact by the link's own id.
      Values[2].remove(QRegularExpression("[0-9]{6,}"));
      Found << Values.join(u'|');
    }
    SQL.Close();
    Found.sort();
    return Found;
  };
  const auto TriggerOff = [](TDB& Vault) {
    return Vault.ReadFieldAsInteger(
      "select rdb$trigger_inactive from rdb$triggers where rdb$trigger_name='TASKS_BI0'");
  };
  // Encrypted, the inserts that name the creator must still encrypt the values they bind.
  for (const TVaultKind Kind : {TVaultKind::Plain, TVaultKind::Encrypted})
  {
    SCOPED_TRACE(Kind == TVaultKind::Plain ? "plain" : "encrypted");
    QStringList Stored[2];
    for (const bool CallersTransaction : {false, true})
    {
      SCOPED_TRACE(CallersTransaction ? "in the caller's transaction" : "at once");
      TModelTestVault Own(Kind);
      TContactList List(Own.DB());
      for (int I = 0; I < 100; ++I)
      {
        TContact* Contact = List.AddNew();
        Contact->SetFieldByID(ContactField::FirstName, QString("Anna %1").arg(I));
        Contact->SetFieldByID(ContactField::Birthday, DateText(1950 + I % 50, 1 + I % 12, 1 + I % 28));
        if (I % 10 == 0)
          Contact->SetFieldByID(ContactField::Anniversary, DateText(1990, 1 + I % 12, 2));
      }
      int OffBeforeCommit = -1;
      if (CallersTransaction)
        Own.DB().StartTransaction(1);
      List.Store(CallersTransaction, {}, [&] { OffBeforeCommit = TriggerOff(Own.DB()); });
      if (CallersTransaction)
        Own.DB().CommitTransaction(1);
      EXPECT_EQ(OffBeforeCommit, CallersTransaction ? 0 : 1);
      EXPECT_EQ(TriggerOff(Own.DB()), 0);
      Stored[CallersTransaction] = Rows(Own.DB());
      EXPECT_GT(Stored[CallersTransaction].size(), 110 * 20);
    }
    ASSERT_EQ(Stored[0].size(), Stored[1].size());
    for (qsizetype I = 0; I < Stored[0].size(); ++I)
      ASSERT_EQ(Stored[0][I], Stored[1][I]) << "row " << I;
  }
}

TEST_F(ContactDateTest, AStoreOfManyReplacesTheEventsAContactOfTheListHadBefore)
{
  // Among 100 new contacts, one whose id still has events (its contact row deleted without
  // them, or a contact pasted back with its id), or one stored before and changed: its birthday
  // series is replaced, not doubled, and its cleared anniversary loses its events.
  struct TCase
  {
    const char* Name;
    bool StoredBefore;
  };
  const TCase Cases[] = {{"a new contact whose id has events left", false}, {"a stored contact changed", true}};
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    TModelTestVault Own;
    TContactList Earlier(Own.DB());
    TContact* Old = Earlier.AddNew();
    Old->SetFieldByID(ContactField::FirstName, "Old");
    Old->SetFieldByID(ContactField::Birthday, DateText(1970, 2, 2));
    Old->SetFieldByID(ContactField::Anniversary, DateText(1995, 7, 7));
    Old->Store(false);
    const int64_t ID = Old->GetidItem();
    const QString Tasks = QString("from Tasks where idContact=%1").arg(ID);
    ASSERT_EQ(Own.DB().ReadFieldAsInteger("select count(*) " + Tasks + " and idParent=idTask"), 2);
    if (!Case.StoredBefore)
      Own.DB().ExecWriteSQL(1, "delete from Contacts where idContact=:P0", ID, false);

    TContactList List(Own.DB());
    TContact* Again = nullptr;
    if (Case.StoredBefore)
    {
      List.Load(QString::number(ID));
      ASSERT_EQ(List.Count(), 1);
      Again = List.Items(0);
    }
    else
    {
      Again = List.AddNew();
      Again->FidItem = ID;
      Again->SetFieldByID(ContactField::FirstName, "Old");
    }
    Again->SetFieldByID(ContactField::Birthday, DateText(1970, 5, 5));
    Again->SetFieldByID(ContactField::Anniversary, QString());
    for (int I = 0; I < 100; ++I)
    {
      TContact* Contact = List.AddNew();
      Contact->SetFieldByID(ContactField::FirstName, QString("New %1").arg(I));
      Contact->SetFieldByID(ContactField::Birthday, DateText(1960, 1 + I % 12, 1 + I % 28));
    }
    List.Store(false);

    EXPECT_EQ(Own.DB().ReadFieldAsInteger("select count(*) " + Tasks + " and idParent=idTask"), 1);
    EXPECT_EQ(Own.DB().ReadFieldAsInteger("select count(*) " + Tasks),
              Own.DB().ReadFieldAsInteger("select OccurCount from RepeatInfo where idTask in (select idTask " + Tasks +
                                          ")"));
    EXPECT_EQ(Own.DB().ReadFieldAsInteger(QString("select count(*) %1 and idField=%2").arg(Tasks).arg(
                ContactField::Anniversary)),
              0);
    EXPECT_EQ(Own.DB().ReadFieldAsInteger("select count(*) " + Tasks + " and extract(month from StartTime)<>5"), 0);
    // Every event's title links to its contact once, and no link is left without its event.
    EXPECT_EQ(Own.DB().ReadFieldAsInteger("select count(*) from Links where idItem in (select idTask from Tasks)"),
              Own.DB().ReadFieldAsInteger("select count(*) from Tasks"));
    EXPECT_EQ(Own.DB().ReadFieldAsInteger("select count(*) from rdb$indices where rdb$index_inactive=1"), 0);
  }
}
