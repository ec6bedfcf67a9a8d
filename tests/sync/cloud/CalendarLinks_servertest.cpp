/*
 * Sends events and to-dos with links between two vaults through a test server and checks that the
 * links name the receiving vault's own items. The tests build items in one vault, run its profile
 * to fill the cloud and then run the other vault's profile to read from it. Expected texts come
 * from the same Link helper, given the other vault and the ids found there by title. Changes then
 * go back the opposite way, so the order of the runs decides which vault sends and which receives.
 */
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <functional>
#include <memory>

#include "CloudServer.h"
#include "EventSeries.h"
#include "ModelTestVault.h"
#include "OwnServerRun.h"
#include "ScopedTempFolder.h"
#include "foundation/db/ScopedAccessState.h"
#include "model/items/ItemURL.h"
#include "model/items/Link.h"
#include "model/types/Task.h"
#include "model/types/TaskField.h"
#include "model/types/TaskList.h"
#include "model/types/ToDo.h"
#include "model/types/ToDoList.h"

using namespace ZelkTest;

// The links of events and to-dos travel through their links files (TaskLinks.csv, ToDoLinks.csv):
// the links in their formatted texts and their related items reach another vault naming that
// vault's items, whatever kind they point at.
namespace
{
// Members are destroyed in reverse order: the vaults go first, then the server they synced with.
class CalendarLinksTest : public ::testing::Test
{
protected:
  // One profile covers both kinds, because the links cross from to-dos to events and back; with
  // one kind alone, some targets would not exist in the other vault.
  int32_t CalendarProfile(TModelTestVault& In)
  {
    return OwnServerProfile(In, Server, ItemTypeBit(itTask) | ItemTypeBit(itToDo));
  }
  static int64_t NewEvent(TModelTestVault& In, const QString& Title)
  {
    TTaskList List(In.DB());
    TTask* Task = List.AddNew();
    Task->SetStartTime(EncodeDateTime(2031, 3, 4, 9, 30, 0, 0));
    Task->SetEndTime(EncodeDateTime(2031, 3, 4, 10, 0, 0, 0));
    Task->SetTitle(Title);
    Task->Store(false);
    return Task->FidItem;
  }
  static int64_t NewToDo(TModelTestVault& In, const QString& Title)
  {
    TToDoList List(In.DB());
    TToDo* ToDo = List.AddNew();
    ToDo->SetTitle(Title);
    ToDo->Store(false);
    return ToDo->GetidItem();
  }
  // The field belongs to the to-dos' fields, and its id is read after the store. That id is good
  // for this vault only, so the other one looks the field up by name.
  static int32_t NewTextField(TModelTestVault& In, const QString& Name)
  {
    TTaskFieldList Fields(In.DB(), itToDo);
    const int Index = Fields.AddNewField(Name);
    Fields.Items(Index)->SetType(ftText);
    Fields.Store(false);
    return Fields.Items(Index)->GetidField();
  }
  // Returns 0 when the vault has no field of that name, which one test uses to prove that the
  // field was not taken in.
  static int32_t TextFieldOf(TModelTestVault& In, const QString& Name)
  {
    TTaskFieldList Fields(In.DB(), itToDo);
    const int Index = Fields.IndexOfFieldByName(Name);
    return Index < 0 ? 0 : Fields.Items(Index)->GetidField();
  }
  // The item of that title, of the kind of List (an event or a to-do list), loaded whole.
  template <class TList>
  static auto Titled(TModelTestVault& In, const QString& Title)
  {
    // The item belongs to the list, so both are returned together and the caller has to keep the
    // list for as long as it uses the item.
    auto List = std::make_unique<TList>(In.DB());
    if constexpr (std::is_same_v<TList, TTaskList>)
      List->LoadAccount(1, TDateTime(), TDateTime());
    else
      List->LoadAccount(1);
    for (int I = 0; I < List->Count(); ++I)
      if (List->Items(I)->GetTitle() == Title)
      {
        // The pointer is taken before the list is moved into the pair; after the move List is null
        // and could not be asked for it.
        auto* Item = List->Items(I);
        return std::pair{std::move(List), Item};
      }
    ADD_FAILURE() << Title.toStdString();
    // The cast gives both returns the same deduced type. The failure is recorded, but the function
    // goes on and hands the caller a null item.
    return std::pair{std::move(List), static_cast<decltype(List->Items(0))>(nullptr)};
  }
  template <class TList>
  static int64_t IDOf(TModelTestVault& In, const QString& Title)
  {
    // The list ends with this function, so only the number leaves it. A missing item gives 0,
    // which the callers' ASSERT_TRUE on the ids catches.
    auto [List, Item] = Titled<TList>(In, Title);
    return Item ? Item->FidItem : 0;
  }
  // The member of the series of Master that starts on Day, with the list that holds it.
  static std::pair<std::unique_ptr<TTaskList>, TTask*> Occurrence(TModelTestVault& In, int64_t Master, QDate Day)
  {
    // Searches the members of one series and compares the date alone, so the time of day does not
    // matter. As in Titled, the list travels with the item that it owns.
    auto List = std::make_unique<TTaskList>(In.DB());
    List->LoadSerie(Master);
    for (int I = 0; I < List->Count(); ++I)
      if (List->Items(I)->FStartTime.ToQDate() == Day)
      {
        TTask* Item = List->Items(I);
        return {std::move(List), Item};
      }
    ADD_FAILURE() << Day.toString().toStdString();
    return {std::move(List), nullptr};
  }
  // The targets of the item's related items, as the vault holds them.
  static QStringList Related(TZELKItem& Item)
  {
    // The related items are loaded explicitly before they are counted. They are the links kept
    // beside the texts, not those inside them.
    TLinkList& Links = Item.GetNonTextLinks();
    Links.Load();
    QStringList Targets;
    for (int I = 0; I < Links.Count(); ++I)
      Targets << Links[I]->GetLink();
    return Targets;
  }
  static QString Link(TModelTestVault& In, const char* Word, int64_t ID, const QString& Caption)
  {
    // The address holds the database name as well as the id, so a text compares equal only when
    // both belong to the vault that reads it.
    return QStringLiteral("<a href=\"zelk://%1/%2/%3\">%4</a>").arg(In.DB().DatabaseName(), QLatin1String(Word)).arg(ID).arg(Caption);
  }
  QByteArray CloudFile(const QString& Name)
  {
    // Looks on the server's disk and not through a request, so the check adds nothing to the
    // access log. A missing or unreadable file gives an empty array.
    QDirIterator It(Server.Files().Root(), {Name}, QDir::Files, QDirIterator::Subdirectories);
    if (!It.hasNext())
      return {};
    QFile File(It.next());
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
  }

  TScopedTempFolder Temp;
  TScopedAccessState AccessState;
  TCloudServer Server;
  TModelTestVault A, B;
};
}

TEST_F(CalendarLinksTest, LinksInTextsAndRelatedItemsArriveNamingTheOtherVaultsEventsAndToDos)
{
  // The items are made first and linked in a second step, because Plan points at Meeting and
  // Meeting points back at Plan: both ids must exist before either text is written.
  const int64_t Meeting = NewEvent(A, "Meeting");
  const int64_t Pay = NewToDo(A, "Pay");
  const int64_t Plan = NewToDo(A, "Plan");
  const int32_t Room = NewTextField(A, "Room");
  // Builds the same text for whichever vault and ids it is given, so it serves as input for A and
  // as expectation for B. The ordinary web address has to come through unchanged; its semicolon is
  // also the separator of the links files.
  const auto PlanText = [](TModelTestVault& In, int64_t M, int64_t P) {
    return "Before " + Link(In, "tasks", M, "the meeting") + " " + Link(In, "todos", P, "pay") +
           ", see <a href=\"https://example.org/a;b\">the site</a>";
  };
  {
    auto [List, Item] = Titled<TToDoList>(A, "Plan");
    Item->SetTextHTML(PlanText(A, Meeting, Pay));
    // A related item is set by kind and id alone, without the database name that links in texts
    // carry. Plan thus holds links in three places: its text, its related items and its field
    // Room.
    Item->GetNonTextLinks().AddNew()->SetLink(QStringLiteral("/todos/%1").arg(Pay));
    Item->SetFieldByIDHTML(Room, "In " + Link(A, "tasks", Meeting, "its room"));
    Item->Store(false);
  }
  {
    auto [List, Item] = Titled<TTaskList>(A, "Meeting");
    Item->SetTextHTML("Agenda: " + Link(A, "todos", Plan, "the plan"));
    Item->GetNonTextLinks().AddNew()->SetLink(QStringLiteral("/todos/%1").arg(Plan));
    Item->Store(false);
  }
  // Both profiles exist before the first run. A runs first because its run fills the cloud that B
  // reads.
  const int32_t InA = CalendarProfile(A), InB = CalendarProfile(B);
  ASSERT_EQ(RunProfile(InA, A), "");
  ASSERT_EQ(RunProfile(InB, B), "");

  // The cloud names the items by their resources, never by an address of a vault.
  for (const char* File : {"TaskLinks.csv", "ToDoLinks.csv"})
  {
    SCOPED_TRACE(File);
    const QString Text = QString::fromUtf8(CloudFile(QString::fromLatin1(File)));
    // The header check also stops the test when the file was not found, since CloudFile then
    // returns nothing.
    ASSERT_TRUE(Text.startsWith("ID;idItem;Link;NonText;")) << Text.toStdString();
    EXPECT_FALSE(Text.contains("zelk://")) << Text.toStdString();
    // Looks for a to-do's resource name ending in .ics just before a column separator. Both files
    // must have one: Meeting links to Plan in the events' file, and Plan links to Pay in the
    // to-dos' file.
    EXPECT_TRUE(Text.contains(QRegularExpression("/todos/[^;/]+\\.ics;"))) << Text.toStdString();
  }

  // B has ids of its own for the items, so they are found by title before the expected links can
  // be built.
  const int64_t MeetingB = IDOf<TTaskList>(B, "Meeting"), PayB = IDOf<TToDoList>(B, "Pay"),
                PlanB = IDOf<TToDoList>(B, "Plan");
  ASSERT_TRUE(MeetingB && PayB && PlanB);
  {
    auto [List, Item] = Titled<TToDoList>(B, "Plan");
    EXPECT_EQ(Item->GetTextHTML(), PlanText(B, MeetingB, PayB));
    EXPECT_EQ(Related(*Item), QStringList{QStringLiteral("/todos/%1").arg(PayB)});
    // The field is looked up by name in B, while its value must name B's meeting.
    EXPECT_EQ(Item->GetFieldByIDHTML(TextFieldOf(B, "Room")), "In " + Link(B, "tasks", MeetingB, "its room"));
  }
  {
    auto [List, Item] = Titled<TTaskList>(B, "Meeting");
    EXPECT_EQ(Item->GetTextHTML(), "Agenda: " + Link(B, "todos", PlanB, "the plan"));
    EXPECT_EQ(Related(*Item), QStringList{QStringLiteral("/todos/%1").arg(PlanB)});
  }

  // B lets go of the plan's related item and retitles the meeting: A follows, and its texts
  // still name its own items.
  {
    auto [List, Item] = Titled<TToDoList>(B, "Plan");
    // Loaded before it is cleared, so that the list holds the stored link which is to go.
    Item->GetNonTextLinks().Load();
    Item->GetNonTextLinks().Clear();
    // A second change to the same to-do, its location, shows in A that the item itself arrived and
    // not just its links.
    Item->SetLocation("Office");
    Item->Store(false);
  }
  // Puts at least 20 ms between the store and the run, so the two do not share a millisecond.
  QThread::msleep(20);
  // B sends first and A receives second; in the reverse order A would not see the change yet.
  ASSERT_EQ(RunProfile(InB, B), "");
  ASSERT_EQ(RunProfile(InA, A), "");
  {
    auto [List, Item] = Titled<TToDoList>(A, "Plan");
    EXPECT_EQ(Item->FLocation, "Office");
    EXPECT_EQ(Related(*Item), QStringList{});
    EXPECT_EQ(Item->GetTextHTML(), PlanText(A, Meeting, Pay));
    // Neither A's text nor its field was edited, yet both came back from B with the to-do. They
    // must name A's items again and not keep B's addresses.
    EXPECT_EQ(Item->GetFieldByIDHTML(Room), "In " + Link(A, "tasks", Meeting, "its room"));
  }

  // Nothing changed: no run writes a links file.
  const qsizetype Mark = Server.Files().AccessLog().size();
  // Reading a links file is allowed in an idle run; the filter below looks for PUT requests that
  // name one.
  ASSERT_EQ(RunProfile(InA, A), "");
  ASSERT_EQ(RunProfile(InB, B), "");
  EXPECT_TRUE(DavRequests(Server, Mark).filter("Links.csv").filter("PUT").isEmpty());
}

// A field only vault B knows holds a link: A's store of the to-do keeps the link's row, so that
// B still reads the link to its own event.
TEST_F(CalendarLinksTest, ALinkInAFieldOnlyAnotherVaultKnowsKeepsItsRowWhenThisVaultSendsTheToDo)
{
  NewEvent(A, "Meeting");
  NewToDo(A, "Plan");
  const int32_t InA = CalendarProfile(A), InB = CalendarProfile(B);
  ASSERT_EQ(RunProfile(InA, A), "");
  ASSERT_EQ(RunProfile(InB, B), "");
  // Room is made only after both vaults have synced, so at this point A holds the to-do without
  // the field.
  const int32_t Room = NewTextField(B, "Room");
  const int64_t MeetingB = IDOf<TTaskList>(B, "Meeting");
  const QString Value = "In " + Link(B, "tasks", MeetingB, "its room");
  {
    auto [List, Item] = Titled<TToDoList>(B, "Plan");
    Item->SetFieldByIDHTML(Room, Value);
    Item->Store(false);
  }
  QThread::msleep(20);
  ASSERT_EQ(RunProfile(InB, B), "");
  // A user of A without the field-edit right: A never takes Room in.
  {
    const TScopedAccessState NoFieldRight;
    // The flag belongs to no vault, so it is set in a block that covers A's two runs and ends
    // before B runs again.
    Access::NoEditContField = true;
    ASSERT_EQ(RunProfile(InA, A), "");
    // Confirms the premise: had A taken the field in, it would send the link as its own and the
    // test would prove nothing about unknown fields.
    EXPECT_EQ(TextFieldOf(A, "Room"), 0);
    auto [List, Item] = Titled<TToDoList>(A, "Plan");
    // An edit of another property makes A send the to-do, which is when the row of a link it
    // cannot place could get lost.
    Item->SetLocation("Office");
    Item->Store(false);
    QThread::msleep(20);
    ASSERT_EQ(RunProfile(InA, A), "");
  }
  ASSERT_EQ(RunProfile(InB, B), "");
  auto [List, Item] = Titled<TToDoList>(B, "Plan");
  EXPECT_EQ(Item->FLocation, "Office");
  // The value must match to the letter, including the address of B's own meeting.
  EXPECT_EQ(Item->GetFieldByIDHTML(Room), Value);
}

// A changed occurrence of a series holds texts of its own: their links travel with the series
// both ways, as the master's do, and name the other vault's items there.
TEST_F(CalendarLinksTest, LinksInAChangedOccurrencesOwnTextsTravelWithItsSeriesBothWays)
{
  const int64_t Pay = NewToDo(A, "Pay");
  const int64_t Plan = NewToDo(A, "Plan");
  // 21 June and 19 July 2021 are Mondays four weeks apart, while 13 July is a Tuesday: Moved lies
  // off the weekly beat and Plain on it.
  const QDate Moved(2021, 7, 13), Plain(2021, 7, 19);
  int64_t Master = 0;
  {
    TTaskList List(A.DB());
    Master = StoreWeeklySeries(A.DB(), List, QStringLiteral("Weekly"), "Weekly: " + Link(A, "todos", Plan, "the plan"));
  }
  {
    auto [List, Item] = Occurrence(A, Master, Moved);
    ASSERT_TRUE(Item);
    // The title and the text point at different to-dos, Plan and Pay, so a mix-up of the two links
    // would show.
    Item->SetTitleHTML("Review " + Link(A, "todos", Plan, "the plan"));
    Item->SetTextHTML("Bring " + Link(A, "todos", Pay, "the bill"));
    Item->Store(false);
  }
  const int32_t InA = CalendarProfile(A), InB = CalendarProfile(B);
  ASSERT_EQ(RunProfile(InA, A), "");
  ASSERT_EQ(RunProfile(InB, B), "");
  const QString Cloud = QString::fromUtf8(CloudFile(QStringLiteral("TaskLinks.csv")));
  EXPECT_FALSE(Cloud.contains("zelk://")) << Cloud.toStdString();

  const int64_t PayB = IDOf<TToDoList>(B, "Pay"), PlanB = IDOf<TToDoList>(B, "Plan");
  int64_t MasterB = 0;
  {
    auto [List, Item] = Titled<TTaskList>(B, "Weekly");
    // The parent id of a found member leads to the series in B. It stays 0 when nothing titled
    // Weekly arrived, and the assertion below stops the test.
    MasterB = Item ? Item->FidParent : 0;
  }
  ASSERT_TRUE(PayB && PlanB && MasterB);
  {
    auto [List, Item] = Occurrence(B, MasterB, Moved);
    ASSERT_TRUE(Item);
    EXPECT_EQ(Item->GetSubjectHTML(), "Review " + Link(B, "todos", PlanB, "the plan"));
    EXPECT_EQ(Item->GetTextHTML(), "Bring " + Link(B, "todos", PayB, "the bill"));
  }
  // The first day of the series and a later plain one must keep the series' text, which shows that
  // the changed occurrence's text did not spread to them.
  for (const QDate Day : {QDate(2021, 6, 21), Plain})
  {
    SCOPED_TRACE(Day.toString(Qt::ISODate).toStdString());
    auto [List, Item] = Occurrence(B, MasterB, Day);
    ASSERT_TRUE(Item);
    EXPECT_EQ(Item->GetTextHTML(), "Weekly: " + Link(B, "todos", PlanB, "the plan"));
  }

  // B changes the occurrence's text: A's occurrence names A's own items.
  {
    auto [List, Item] = Occurrence(B, MasterB, Moved);
    // Only the text changes. The title is left alone, so A's later check of it shows that an
    // untouched link also survives the way back.
    Item->SetTextHTML("Pay " + Link(B, "todos", PayB, "the bill") + " at once");
    Item->Store(false);
  }
  QThread::msleep(20);
  ASSERT_EQ(RunProfile(InB, B), "");
  ASSERT_EQ(RunProfile(InA, A), "");
  {
    auto [List, Item] = Occurrence(A, Master, Moved);
    ASSERT_TRUE(Item);
    EXPECT_EQ(Item->GetTextHTML(), "Pay " + Link(A, "todos", Pay, "the bill") + " at once");
    EXPECT_EQ(Item->GetSubjectHTML(), "Review " + Link(A, "todos", Plan, "the plan"));
  }
  // The file is read again because B's run has sent the series anew, and addresses of B must not
  // have got into it.
  const QString After = QString::fromUtf8(CloudFile(QStringLiteral("TaskLinks.csv")));
  EXPECT_FALSE(After.contains("zelk://")) << After.toStdString();
}
