#include <gtest/gtest.h>

#include <QUrl>

#include <map>

#include "CollectionProfiles.h"
#include "TestLanguage.h"
#include "foundation/db/ChangedItems.h"
#include "foundation/db/ScopedAccessState.h"
#include "model/items/SyncInfo.h"
#include "model/types/Calendar.h"
#include "model/types/Task.h"
#include "model/types/TaskList.h"
#include "services/caldav/CDCalendar.h"
#include "sync/cloud/CollectionFolders.h"
#include "sync/cloud/EventsSync.h"

using namespace ZelkTest;

// Profiles that map each calendar of their own account to a CalDAV collection of its own: the
// calendars and their events travel through an own server (apache in front of Radicale) between
// three vaults, with another client changing the collections.
namespace
{
class CalendarCollectionsTest : public TCollectionProfiles
{
protected:
  CalendarCollectionsTest() : TCollectionProfiles(ItemTypeBit(itTask)) {}

  TCalendar* Calendar(TCalendarList& List, TModelTestVault& In, const QString& Name)
  {
    List.LoadAccount(Account(In));
    return List.FindCalendar(Name);
  }
  void AddCalendar(TModelTestVault& In, const QString& Name)
  {
    TCalendarList List(In.DB());
    List.LoadAccount(Account(In));
    TCalendar* New = List.AddNew();
    New->SetidAccount(Account(In));
    New->SetName(Name);
    List.Store(false);
  }
  void AddEvent(TModelTestVault& In, const QString& CalendarName, const QString& Title)
  {
    TCalendarList Calendars(In.DB());
    const TCalendar* In_ = Calendar(Calendars, In, CalendarName);
    ASSERT_NE(In_, nullptr) << CalendarName.toStdString();
    TTaskList List(In.DB());
    TTask* Task = List.AddNew();
    Task->SetidCalendar(static_cast<int32_t>(In_->GetidItem()));
    Task->SetStartTime(EncodeDateTime(2031, 3, 4, 9, 30, 0, 0));
    Task->SetEndTime(EncodeDateTime(2031, 3, 4, 10, 0, 0, 0));
    Task->SetTitle(Title);
    Task->Store(false);
  }
  // Calendars of the vault's account with their events, by name.
  void Fill(TModelTestVault& In, const std::map<QString, QStringList>& Calendars)
  {
    for (const auto& [Name, Titles] : Calendars)
    {
      AddCalendar(In, Name);
      for (const QString& Title : Titles)
        AddEvent(In, Name, Title);
    }
  }
  // Moves the event of that title into the calendar of that name.
  void Move(TModelTestVault& In, const QString& Title, const QString& CalendarName)
  {
    TCalendarList Calendars(In.DB());
    const TCalendar* To = Calendar(Calendars, In, CalendarName);
    ASSERT_NE(To, nullptr);
    TTaskList List(In.DB());
    List.LoadAccount(Account(In), TDateTime(), TDateTime());
    for (int I = 0; I < List.Count(); ++I)
      if (List.Items(I)->GetTitle() == Title)
      {
        List.Items(I)->SetidCalendar(static_cast<int32_t>(To->GetidItem()));
        List.Items(I)->Store(false);
      }
  }
  // The account's calendars with their live events: "Home: Dentist, Gym | Work: Standup".
  QString Shown(TModelTestVault& In)
  {
    TCalendarList Calendars(In.DB());
    Calendars.LoadAccount(Account(In));
    TTaskList Events(In.DB());
    Events.LoadAccount(Account(In), TDateTime(), TDateTime());
    std::map<QString, QStringList> ByName;
    for (int I = 0; I < Calendars.Count(); ++I)
    {
      QStringList& Titles = ByName[Calendars.Items(I)->GetName()];
      for (int J = 0; J < Events.Count(); ++J)
        if (Events.Items(J)->FidCalendar == Calendars.Items(I)->GetidItem())
          Titles << Events.Items(J)->GetTitle();
      Titles.sort();
    }
    return Listing(ByName);
  }
  // The titles of the vault's events in the trash.
  static QStringList Trashed(TModelTestVault& In)
  {
    return TCollectionProfiles::Trashed(In, QStringLiteral("TaskEditView"));
  }
  // The server's collections with the titles of their events, as another client reads them:
  // "Home: Dentist | Work: Standup".
  QString InCloud()
  {
    TCDCalendar Root;
    Peer(Root);
    std::map<QString, QStringList> ByName;
    for (const auto& Collection : Root.Calendars())
    {
      TCDCalendar Client;
      Peer(Client);
      Client.SetBaseURL(Collection->FURL);
      Client.LoadEvents(TDateTime(), 1, 50);
      QStringList& Titles = ByName[Collection->FName];
      for (const auto& Event : Client.Events())
        Titles << Event->FTitle;
      Titles.sort();
    }
    return Listing(ByName);
  }
  // The URL of the server's collection of that name.
  QString CollectionURL(const QString& Name)
  {
    TCDCalendar Root;
    Peer(Root);
    for (const auto& Collection : Root.Calendars())
      if (Collection->FName == Name)
        return Collection->FURL;
    ADD_FAILURE() << "no collection " << Name.toStdString();
    return {};
  }
  int EventRecords(TModelTestVault& In)
  {
    TSyncInfoList Records(In.DB(), stOwnCloud);
    Records.Load(Account(In), CloudEvents::SyncInfoDatabase);
    return Records.Count();
  }
  // The requests to the CalDAV service since Mark that change something.
  QStringList Writes(qsizetype Mark)
  {
    QStringList Result;
    for (const QString& Request : DavRequests(Server, Mark))
      if (!Request.startsWith(QStringLiteral("PROPFIND ")) && !Request.startsWith(QStringLiteral("REPORT ")) &&
          !Request.startsWith(QStringLiteral("GET ")))
        Result << Request;
    return Result;
  }

  TScopedAccessState AccessState;
  TModelTestVault A, B, H;
};
}

TEST_F(CalendarCollectionsTest, TwoCalendarsTravelThroughThreeVaultsAndRenamesGoBothWays)
{
  Profile(A);
  Fill(A, {{"Home", {"Dentist", "Gym"}}, {"Work", {"Standup"}}});
  ASSERT_EQ(Run(A), "");
  EXPECT_EQ(InCloud(), "Home: Dentist, Gym | Work: Standup");
  Profile(B);
  Profile(H);
  EXPECT_EQ(Shown(B), "Home: Dentist, Gym | Work: Standup");
  EXPECT_EQ(Shown(H), "Home: Dentist, Gym | Work: Standup");

  // Renamed here: the collection takes the name; renamed in the cloud: the calendar does.
  {
    TCalendarList List(B.DB());
    Calendar(List, B, QStringLiteral("Home"))->SetName(QStringLiteral("House"));
    List.Store(false);
  }
  {
    TCDCalendar Other;
    Peer(Other);
    Other.ChangeDisplayName(CollectionURL(QStringLiteral("Work")), QStringLiteral("Office"));
  }
  ASSERT_EQ(Run(B), "");
  uint64_t Mark = TChangedItems::Mark();
  ASSERT_EQ(Run(A), "");
  // The windows that show A's calendars hear of the renamed ones.
  const std::optional<QList<int64_t>> Told = TChangedItems::Since(Mark, A.DB().DatabaseName(), itCalendar);
  ASSERT_TRUE(Told.has_value());
  EXPECT_EQ(Told->size(), 2);
  ASSERT_EQ(Run(H), "");
  EXPECT_EQ(InCloud(), "House: Dentist, Gym | Office: Standup");
  for (TModelTestVault* Vault : {&A, &B, &H})
    EXPECT_EQ(Shown(*Vault), "House: Dentist, Gym | Office: Standup");
  EXPECT_TRUE(Answers->Asked.isEmpty()) << Answers->Asked.join('|').toStdString();

  // Nothing changed anywhere: a run lists the collections and nothing of them.
  ASSERT_EQ(Run(A), "");
  const QString House = QUrl(CollectionURL(QStringLiteral("House"))).path();
  const QString Office = QUrl(CollectionURL(QStringLiteral("Office"))).path();
  qsizetype Before = Server.Files().AccessLog().size();
  ASSERT_EQ(Run(A), "");
  EXPECT_EQ(DavRequests(Server, Before).filter(House) + DavRequests(Server, Before).filter(Office), QStringList());
  // An event changed in one calendar: only its collection is listed.
  {
    TTaskList List(A.DB());
    List.LoadAccount(Account(A), TDateTime(), TDateTime());
    for (int I = 0; I < List.Count(); ++I)
      if (List.Items(I)->GetTitle() == QLatin1String("Standup"))
      {
        List.Items(I)->SetLocation(QStringLiteral("Room 4"));
        List.Items(I)->Store(false);
      }
  }
  Before = Server.Files().AccessLog().size();
  ASSERT_EQ(Run(A), "");
  EXPECT_TRUE(DavRequests(Server, Before).filter(House).isEmpty());
  EXPECT_FALSE(DavRequests(Server, Before).filter(Office).filter(QStringLiteral("PUT ")).isEmpty());
  ASSERT_EQ(Run(B), "");
  EXPECT_EQ(Shown(B), "House: Dentist, Gym | Office: Standup");
}

TEST_F(CalendarCollectionsTest, AnEventMovedToAnotherCalendarLeavesItsOldCollectionAndKeepsOneRecord)
{
  Profile(A);
  Fill(A, {{"Home", {"Dentist"}}, {"Work", {"Standup"}}});
  ASSERT_EQ(Run(A), "");
  Profile(B);

  Move(A, QStringLiteral("Dentist"), QStringLiteral("Work"));
  ASSERT_EQ(Run(A), "");
  EXPECT_EQ(InCloud(), "Home:  | Work: Dentist, Standup");
  EXPECT_EQ(EventRecords(A), 2);
  ASSERT_EQ(Run(B), "");
  EXPECT_EQ(Shown(B), "Home:  | Work: Dentist, Standup");
  EXPECT_TRUE(Trashed(B).isEmpty()) << "moved, not deleted: " << Trashed(B).join('|').toStdString();

  // And back, from the other vault: every side settles with the event once.
  Move(B, QStringLiteral("Dentist"), QStringLiteral("Home"));
  ASSERT_EQ(Run(B), "");
  ASSERT_EQ(Run(A), "");
  ASSERT_EQ(Run(A), "");
  EXPECT_EQ(InCloud(), "Home: Dentist | Work: Standup");
  EXPECT_EQ(Shown(A), "Home: Dentist | Work: Standup");
  EXPECT_EQ(EventRecords(A), 2);
  EXPECT_EQ(EventRecords(B), 2);
}

TEST_F(CalendarCollectionsTest, ACalendarDeletedOnEitherSideIsAskedAndTakesItsEventsToTheTrash)
{
  const TTestLanguage Language({}, {{4367, "T4367 %s"}, {4341, "T4341 %s %d"}});
  Profile(A);
  Fill(A, {{"Home", {"Dentist"}}, {"Work", {"Standup", "Review"}}, {"Trips", {"Flight"}}});
  ASSERT_EQ(Run(A), "");
  Profile(B);

  // Deleted in the cloud: No keeps everything and asks again; Yes takes the events to the trash.
  {
    TCDCalendar Other;
    Peer(Other);
    Other.SetBaseURL(CollectionURL(QStringLiteral("Work")));
    Other.DeleteCalendar();
  }
  Answers->Yes = false;
  QStringList Counts;
  TOwnCloudSyncThread::SetLogHandler([&Counts](const QString& Line) {
    if (Line.startsWith(QStringLiteral("Added ")))
      Counts << Line;
  });
  EXPECT_EQ(Run(B), "T4367 Work");
  TOwnCloudSyncThread::SetLogHandler({});
  EXPECT_EQ(Counts, QStringList{"Added 0, changed 0, deleted 0, conflicts 0"}) << "nothing was deleted";
  EXPECT_EQ(Shown(B), "Home: Dentist | Trips: Flight | Work: Review, Standup");
  EXPECT_EQ(Run(B), "T4367 Work");
  EXPECT_EQ(Answers->Asked, (QStringList{"Work 2 here", "Work 2 here"}));
  Answers->Yes = true;
  ASSERT_EQ(Run(B), "");
  EXPECT_EQ(Shown(B), "Home: Dentist | Trips: Flight");
  EXPECT_EQ(Trashed(B), (QStringList{"Review", "Standup"}));
  ASSERT_EQ(Run(A), "");
  EXPECT_EQ(Shown(A), "Home: Dentist | Trips: Flight");

  // Deleted here: the collection goes with its resources once the user agrees.
  Answers->Asked.clear();
  Answers->Yes = false;
  {
    TCalendarList List(A.DB());
    List.LoadAccount(Account(A));
    List.DeleteItems(QString::number(List.FindCalendar(QStringLiteral("Home"))->GetidItem()), true, false);
  }
  EXPECT_EQ(Run(A), "T4367 Home");
  EXPECT_EQ(InCloud(), "Home: Dentist | Trips: Flight");
  Answers->Yes = true;
  ASSERT_EQ(Run(A), "");
  EXPECT_EQ(InCloud(), "Trips: Flight");
  ASSERT_EQ(Run(B), "");
  EXPECT_EQ(Shown(B), "Trips: Flight");
  EXPECT_EQ(Trashed(B), (QStringList{"Dentist", "Review", "Standup"}));
  EXPECT_EQ(Answers->Asked, (QStringList{"Home 1 cloud", "Home 1 cloud", "Home 1 here"}));

  // No collection listed at all (another user's empty principal, a server wiped): no evidence.
  {
    TCDCalendar Other;
    Peer(Other);
    Other.SetBaseURL(CollectionURL(QStringLiteral("Trips")));
    Other.DeleteCalendar();
  }
  EXPECT_TRUE(Run(B).startsWith(QStringLiteral("T4341 "))) << "an empty listing deletes nothing";
  EXPECT_EQ(Shown(B), "Trips: Flight");
}

TEST_F(CalendarCollectionsTest, TheServersBirthdaysComeDownReadOnlyAndAreNeverWritten)
{
  Profile(A);
  {
    TCDCalendar Other;
    Peer(Other);
    const QString URL = Other.GetCalendarHomeSet() + QStringLiteral("contact_birthdays/");
    Other.CreateCalendar(QStringLiteral("Birthdays"), 1, clNone, QUrl(Other.GetBaseURL()).resolved(QUrl(URL)).toString());
    Other.SetBaseURL(QUrl(Other.GetBaseURL()).resolved(QUrl(URL)).toString());
    TCDEvent* Event = Other.NewEvent();
    Event->SetTitle(QStringLiteral("Ada's birthday"));
    Event->SetStartTime(EncodeDateTime(2031, 12, 10, 0, 0, 0, 0));
    Event->SetEndTime(EncodeDateTime(2031, 12, 10, 1, 0, 0, 0));
    Event->Store(false);
  }
  ASSERT_EQ(Run(A), "");
  EXPECT_EQ(Shown(A), "Birthdays: Ada's birthday");
  {
    TCalendarList List(A.DB());
    EXPECT_TRUE(Calendar(List, A, QStringLiteral("Birthdays"))->GetReadOnly());
  }

  // Changed here all the same (by another program): nothing goes up, the cloud's version stays.
  const qsizetype Mark = Server.Files().AccessLog().size();
  A.DB().ExecWriteSQL(1, QStringLiteral("update TaskEditView set Title='Ada', LastChanged=current_timestamp"), false);
  A.DB().ExecWriteSQL(1, QStringLiteral("update CalendarEditView set Name='Dates', LastChanged=current_timestamp where idAccount=%1").arg(Account(A)), false);
  ASSERT_EQ(Run(A), "");
  for (const QString& Request : Writes(Mark))
    EXPECT_FALSE(Request.contains(QStringLiteral("/contact_birthdays/"))) << Request.toStdString();
  EXPECT_EQ(InCloud(), "Birthdays: Ada's birthday");
}
