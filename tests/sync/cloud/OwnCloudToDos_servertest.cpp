/*
 * Tests that run sync profiles of up to three vaults against one server and compare what the
 * vaults then show. A test fills a vault through the fixture's helpers, which store to the vault's
 * database, and runs the profile; the data goes up to the server and comes down when another
 * vault's profile runs. Shown reads a vault back into rows keyed by title, which makes rows of
 * different vaults comparable. The order of runs matters throughout: a vault sees a change after
 * the vault that made it has run. Other tests read the server's access log, talk to the collection
 * as a second client, or damage the stored files on disk.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <functional>
#include <map>

#include "CloudServer.h"
#include "ModelTestVault.h"
#include "OwnServerRun.h"
#include "ScopedTempFolder.h"
#include "TestSupport.h"
#include "foundation/db/ScopedAccessState.h"
#include "foundation/settings/Params.h"
#include "model/items/ThreadParam.h"
#include "model/types/Contact.h"
#include "model/types/ContactList.h"
#include "model/exchange/iCalRepeatRule.h"
#include "model/types/Reminder.h"
#include "model/types/RepeatInfo.h"
#include "model/types/TaskField.h"
#include "model/types/ToDoList.h"

using namespace ZelkTest;

// A cloud run of an own server's profile carries the vault's to-dos, their lists and their field
// definitions to the CalDAV collection and the cloud files, and back into other vaults.
namespace
{
TDateTime At(int D, int H = 0, int Min = 0)
{
  // D is a day of March 2031, 1 to 31, so At(5, 9, 30) is 5 March 2031, 9:30, and At(4) is
  // midnight at the start of the 4th.
  return EncodeDateTime(2031, 3, D, H, Min, 0, 0);
}

// What a vault shows of a to-do, by title.
struct TShown
{
  // List and parent are held as names, not ids, so that rows read from two databases can be
  // compared.
  QString List;
  QString Parent;
  TDateTime Start;
  TDateTime Due;
  // -1 lies outside the percentages used here, so a row that was never filled in cannot pass for a
  // to-do at 0 percent.
  int Completion = -1;
  int Priority = 0;
  bool Expanded = true;
  QString Tags;
  QString PIN;
  int Reminders = 0;
  TDateTime FirstReminder;
  bool Repeating = false;
  QString Rule;
};

// Three vaults share one server, and GoogleTest builds a new fixture for each test, so no test
// sees what another one stored.
class OwnCloudToDosTest : public ::testing::Test
{
protected:
  // The item types are a bit mask; this profile carries to-dos and no contacts. The id returned is
  // what RunProfile takes, together with the same vault.
  int32_t ToDosProfile(TModelTestVault& In) { return OwnServerProfile(In, Server, ItemTypeBit(itToDo)); }
  static int32_t AddList(TModelTestVault& In, const QString& Name)
  {
    TToDoListInfoList Lists(In.DB());
    Lists.Load();
    TTreeInfo* List = Lists.AddNew();
    List->SetName(Name);
    Lists.Store(false);
    // The id is read after Store, so that the to-dos put into the list refer to a stored one.
    return static_cast<int32_t>(List->GetidItem());
  }
  static int32_t AddField(TModelTestVault& In, const QString& Name, TFieldType Type)
  {
    TTaskFieldList Fields(In.DB(), itToDo);
    const int Index = Fields.AddNewField(Name);
    Fields.Items(Index)->SetType(Type);
    Fields.Store(false);
    // The id belongs to this vault's definition. Code that looks at another vault has to find the
    // field by name, as Shown does.
    return Fields.Items(Index)->GetidField();
  }
  // An idParent of 0 leaves the to-do at the top level. More is applied before the one Store, so
  // its values are part of the first stored version and not a later edit.
  static int64_t AddToDo(TModelTestVault& In, const QString& Title, int32_t idList, int64_t idParent = 0,
                         const std::function<void(TToDo&)>& More = {})
  {
    TToDoList List(In.DB());
    TToDo* ToDo = List.AddNew();
    ToDo->SetTitle(Title);
    ToDo->SetidList(idList);
    if (idParent)
      ToDo->SetidParent(idParent);
    // An empty std::function tests false; calling it would throw.
    if (More)
      More(*ToDo);
    ToDo->Store(false);
    return ToDo->GetidItem();
  }
  // Changes and stores every to-do with this title, and does nothing, without a failure, when
  // there is none. The title is compared before Change runs, so Change may rename the to-do.
  static void Edit(TModelTestVault& In, const QString& Title, const std::function<void(TToDo&)>& Change)
  {
    TToDoList List(In.DB());
    List.LoadAccount(1);
    for (int I = 0; I < List.Count(); ++I)
      if (List.Items(I)->GetTitle() == Title)
      {
        Change(*List.Items(I));
        List.Items(I)->Store(false);
      }
  }
  // Rows are keyed by title, so titles have to be unique within a vault: two to-dos of one name
  // would share a row, the later overwriting the earlier, and the map would be smaller than the
  // list.
  static std::map<QString, TShown> Shown(TModelTestVault& In)
  {
    TToDoListInfoList Lists(In.DB());
    Lists.Load();
    TToDoList List(In.DB());
    List.LoadAccount(1);
    std::map<QString, TShown> Result;
    for (int I = 0; I < List.Count(); ++I)
    {
      TToDo& ToDo = *List.Items(I);
      TShown& Row = Result[ToDo.GetTitle()];
      // A list id that is not found leaves the name empty, which then differs from the name
      // expected.
      if (const TZELKItem* Tree = Lists.FindItem(ToDo.GetidList()))
        Row.List = static_cast<const TTreeInfo*>(Tree)->GetName();
      // The parent is looked for among the loaded to-dos. A top-level to-do and one whose parent
      // does not exist both end up with an empty Parent.
      if (const TZELKItem* Parent = List.FindItem(ToDo.FidParent))
        Row.Parent = static_cast<const TToDo*>(Parent)->GetTitle();
      Row.Start = ToDo.FStartTime;
      Row.Due = ToDo.GetDueDate();
      Row.Completion = ToDo.FCompletion;
      Row.Priority = ToDo.FPriority;
      Row.Expanded = ToDo.GetExpanded();
      Row.Tags = ToDo.GetTags();
      // A vault without a PIN definition gives an empty PIN, just as a to-do without a value does.
      TTaskFieldList& Fields = ToDo.GetFieldDefs();
      if (const int Index = Fields.IndexOfFieldByName(QStringLiteral("PIN")); Index >= 0)
        Row.PIN = ToDo.GetFieldByID(Fields.Items(Index)->GetidField());
      Row.Reminders = ToDo.GetReminders().Count();
      if (Row.Reminders > 0)
        Row.FirstReminder = ToDo.GetReminders().Items(0)->GetTime();
      Row.Repeating = ToDo.IsRepeating();
      if (Row.Repeating)
      {
        // The rule is loaded when it has no start date yet; one that already has its dates is used
        // as it is.
        TToDoRepeatInfo& Rule = ToDo.GetRepeatInfo();
        if (Rule.GetStartDate().IsNone())
          Rule.Load();
        // As text, two rules can be compared in one step, and a failure prints both.
        Row.Rule = EncodeiCalRepeatRule(Rule, TUntilForm::Date);
      }
    }
    return Result;
  }

  // Members are destroyed in reverse order: the vaults go first, then the server, and the
  // temporary folder last.
  TScopedTempFolder Temp;
  TScopedAccessState AccessState;
  TCloudServer Server;
  TModelTestVault A, B, C;
};
}

TEST_F(OwnCloudToDosTest, ATreeInTwoListsWithItsValuesArrivesWholeInTwoOtherVaults)
{
  // Three levels in one list (Move, Pack, Books) and a to-do in a second list, so that both the
  // chain of parents and the choice of list have to survive the transfer.
  const int32_t Home = AddList(A, "Home"), Work = AddList(A, "Work");
  AddField(A, "PIN", ftText);
  const int64_t Move = AddToDo(A, "Move", Home, 0, [](TToDo& T) {
    T.SetStartTime(At(4));
    T.SetDueDate(At(20, 14));
    T.SetPriority(-2);
    T.SetTags(QStringLiteral("family"));
  });
  const int64_t Pack = AddToDo(A, "Pack", Home, Move, [](TToDo& T) {
    T.SetCompletion(40);
    T.SetExpanded(false);
  });
  AddToDo(A, "Books", Home, Pack, [](TToDo& T) {
    T.SetDueDate(At(10));
    T.SetCompletion(100);
  });
  AddToDo(A, "Report", Work, 0, [](TToDo& T) {
    T.SetStartTime(At(5, 9, 30));
    T.SetDueDate(At(6, 17));
    T.GetReminders().AddNew()->SetTime(At(5, 9));
    T.SetPriority(3);
  });
  // Rent is due on the first of every month, a year long.
  AddToDo(A, "Rent", Home, 0, [](TToDo& T) {
    T.SetStartTime(At(1));
    T.SetDueDate(At(1));
    TToDoRepeatInfo& Rule = T.GetRepeatInfo();
    Rule.SetStartDate(At(1));
    // ASSERT_TRUE returns from this lambda alone, which is why the lambda must return void; the
    // test records the failure but goes on to store the to-do.
    ASSERT_TRUE(DecodeiCalRepeatRule(QStringLiteral("FREQ=MONTHLY;BYMONTHDAY=1;COUNT=12"), Rule));
  });
  Edit(A, "Report", [](TToDo& T) {
    TTaskFieldList& Fields = T.GetFieldDefs();
    T.SetFieldByID(Fields.Items(Fields.IndexOfFieldByName("PIN"))->GetidField(), QStringLiteral("4711"));
  });

  const int32_t InA = ToDosProfile(A), InB = ToDosProfile(B), InC = ToDosProfile(C);
  // A goes first because the data is in A; B and C start empty and can fetch it only once A's run
  // has stored it. RunProfile returns the error text, empty when the run succeeded.
  ASSERT_EQ(RunProfile(InA, A), "");
  ASSERT_EQ(RunProfile(InB, B), "");
  ASSERT_EQ(RunProfile(InC, C), "");

  const std::map<QString, TShown> Sent = Shown(A);
  for (TModelTestVault* Other : {&B, &C})
  {
    const std::map<QString, TShown> Got = Shown(*Other);
    // Equal sizes here and each sent title being found below together mean that the two sets of
    // titles are the same, with nothing extra in the other vault.
    ASSERT_EQ(Got.size(), Sent.size());
    for (const auto& [Title, Want] : Sent)
    {
      SCOPED_TRACE(Title.toStdString());
      ASSERT_TRUE(Got.contains(Title));
      const TShown& Row = Got.at(Title);
      EXPECT_EQ(Row.List, Want.List);
      EXPECT_EQ(Row.Parent, Want.Parent);
      EXPECT_EQ(Row.Start.Value(), Want.Start.Value());
      // TDateTime counts in days, so 1e-6 allows less than a tenth of a second, enough for
      // rounding when a time of day goes through text and back.
      EXPECT_NEAR(Row.Due.Value(), Want.Due.Value(), 1e-6);
      EXPECT_EQ(Row.Completion, Want.Completion);
      EXPECT_EQ(Row.Priority, Want.Priority);
      EXPECT_EQ(Row.Expanded, Want.Expanded);
      EXPECT_EQ(Row.Tags, Want.Tags);
      EXPECT_EQ(Row.PIN, Want.PIN);
      EXPECT_EQ(Row.Reminders, Want.Reminders);
      EXPECT_NEAR(Row.FirstReminder.Value(), Want.FirstReminder.Value(), 1e-6);
      EXPECT_EQ(Row.Repeating, Want.Repeating);
      EXPECT_EQ(Row.Rule, Want.Rule);
    }
  }
  // The loop above would also pass if a value were missing in every vault, so a few are checked
  // against fixed text. The rule reads back in the encoder's own order and with its interval
  // written out: FREQ=MONTHLY;BYMONTHDAY=1;COUNT=12 has become the text below.
  EXPECT_EQ(Sent.at("Rent").Rule, "FREQ=MONTHLY;COUNT=12;INTERVAL=1;BYMONTHDAY=1");
  EXPECT_EQ(Sent.at("Books").Parent, "Pack");
  EXPECT_EQ(Sent.at("Report").PIN, "4711");

  // Nothing changed anywhere: a further run of each stores no resource.
  const qsizetype Mark = Server.Files().AccessLog().size();
  ASSERT_EQ(RunProfile(InA, A), "");
  ASSERT_EQ(RunProfile(InB, B), "");
  EXPECT_TRUE(DavRequests(Server, Mark).filter(QStringLiteral("PUT")).isEmpty())
    << DavRequests(Server, Mark).join('|').toStdString();
  // Once a run saw the collection as its last one left it, a run lists nothing: the collection's
  // tag says nothing changed.
  const qsizetype Quiet = Server.Files().AccessLog().size();
  ASSERT_EQ(RunProfile(InA, A), "");
  // PROPFIND alone is let through: a REPORT or GET here would mean that the run listed or fetched
  // resources although the collection was unchanged.
  for (const QString& Request : DavRequests(Server, Quiet))
    EXPECT_TRUE(Request.startsWith(QLatin1String("PROPFIND "))) << Request.toStdString();

  // An edit in B reaches A and C, and is the one write of B's run to the collection.
  Edit(B, "Pack", [](TToDo& T) { T.SetCompletion(100); });
  const qsizetype BeforeEdit = Server.Files().AccessLog().size();
  ASSERT_EQ(RunProfile(InB, B), "");
  QStringList Writes;
  // PROPFIND, REPORT and GET only read. Whatever is left counts as a write, so an unexpected
  // DELETE would show up here as well as a second PUT.
  for (const QString& Request : DavRequests(Server, BeforeEdit))
    if (!Request.startsWith(QLatin1String("PROPFIND ")) && !Request.startsWith(QLatin1String("REPORT ")) &&
        !Request.startsWith(QLatin1String("GET ")))
      Writes << Request;
  // Has to be an ASSERT, since the next line reads Writes[0].
  ASSERT_EQ(Writes.size(), 1) << Writes.join('|').toStdString();
  EXPECT_TRUE(Writes[0].startsWith(QLatin1String("PUT ")) && Writes[0].endsWith(QLatin1String(".ics")));
  ASSERT_EQ(RunProfile(InA, A), "");
  ASSERT_EQ(RunProfile(InC, C), "");
  EXPECT_EQ(Shown(A).at("Pack").Completion, 100);
  EXPECT_EQ(Shown(C).at("Pack").Completion, 100);
}

namespace
{
// The to-dos of the vaults' collection seen by another client (fixtures/caldav_todo_peer.py).
class PeerToDosTest : public OwnCloudToDosTest
{
protected:
  // Runs the script on the vaults' collection with the given command and returns its output lines
  // without the empty ones. A profile must have run before, as that creates the collection. The
  // checks are EXPECTs because ASSERT cannot be used in a function that returns a value.
  QStringList Peer(const QStringList& Command)
  {
    const QString Path = Server.CollectionPath(TApacheDavServer::User(), QStringLiteral("Brackenfold"));
    EXPECT_FALSE(Path.isEmpty()) << "a run made the collection";
    QProcess Process;
    Process.start(QStringLiteral("/usr/bin/python3"),
                  QStringList{FixturePath("sync/cloud/fixtures/caldav_todo_peer.py"),
                              Server.Url(QStringLiteral("/remote.php/dav") + Path), TApacheDavServer::User(),
                              TApacheDavServer::Password()} +
                    Command);
    EXPECT_TRUE(Process.waitForStarted()) << "/usr/bin/python3 is missing (scripts/install-deps installs it)";
    // Waits up to 60 seconds; the exit code and the output below are complete only once the
    // process has ended.
    EXPECT_TRUE(Process.waitForFinished(60000));
    EXPECT_EQ(Process.exitCode(), 0) << Process.readAllStandardError().toStdString();
    return QString::fromUtf8(Process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
  }
};
}

TEST_F(PeerToDosTest, AnotherClientsToDosArriveAsTheVaultReadsThemAndTheVaultsAsItReadsThem)
{
  const int32_t InA = ToDosProfile(A);
  // This run has nothing to send; it makes the collection that Peer needs.
  ASSERT_EQ(RunProfile(InA, A), "");
  // The child first, so that a listing may well give it before its parent; a loop of two; a
  // parent nobody sent.
  const QStringList Adds[] = {
    {"p4", "Priority four", "PRIORITY:4"},
    {"p40", "Forty percent", "PERCENT-COMPLETE:40", "STATUS:IN-PROCESS"},
    {"done", "Completed", "STATUS:COMPLETED"},
    {"a-child", "Child", "RELATED-TO:b-parent"},
    {"b-parent", "Parent", "RELATED-TO:c-grandparent"},
    {"c-grandparent", "Grandparent"},
    {"x", "Loop x", "RELATED-TO:y"},
    {"y", "Loop y", "RELATED-TO:x"},
    {"o", "Orphan", "RELATED-TO:nowhere"},
  };
  // In an entry the first text is the name that RELATED-TO refers to, the second the title, and
  // the rest are property lines. Each entry is added by a script run of its own, in the order of
  // the array.
  for (const QStringList& Add : Adds)
    Peer(QStringList{"add"} + Add);
  ASSERT_EQ(RunProfile(InA, A), "");
  const std::map<QString, TShown> Got = Shown(A);
  // iCalendar counts from 1, the highest, to 9, the lowest, while the vault's numbers rise with
  // importance: 4 comes in as 2, and further down -2 goes out as 9.
  EXPECT_EQ(Got.at("Priority four").Priority, 2);
  EXPECT_EQ(Got.at("Forty percent").Completion, 40);
  // The resource gives a status and no percentage; completed alone has to count as 100.
  EXPECT_EQ(Got.at("Completed").Completion, 100);
  EXPECT_EQ(Got.at("Child").Parent, "Parent");
  EXPECT_EQ(Got.at("Parent").Parent, "Grandparent");
  EXPECT_EQ(Got.at("Orphan").Parent, "");
  // Which of the two links is dropped is left open. What matters is that the two do not remain
  // each other's parent, which would leave neither reachable from the top level.
  EXPECT_TRUE(Got.at("Loop x").Parent.isEmpty() || Got.at("Loop y").Parent.isEmpty())
    << "a loop is broken: " << Got.at("Loop x").Parent.toStdString() << ", " << Got.at("Loop y").Parent.toStdString();

  // The vault's own to-dos as the other client reads them.
  const int32_t List = GetDefaultToDoList(A.DB(), 0, false);
  AddToDo(A, "Low", List, 0, [](TToDo& T) { T.SetPriority(-2); });
  // The start is at midnight and the due date at 14:00. iCalendar wants DTSTART and DUE to be of
  // one value type, so the start has to go out as a date-time too and not as a plain date.
  AddToDo(A, "Mixed", List, 0, [](TToDo& T) {
    T.SetStartTime(At(4));
    T.SetDueDate(At(4, 14));
  });
  ASSERT_EQ(RunProfile(InA, A), "");
  EXPECT_TRUE(Peer({"show", "Low"}).contains("PRIORITY 9")) << Peer({"show", "Low"}).join('|').toStdString();
  const QStringList Mixed = Peer({"show", "Mixed"});
  EXPECT_TRUE(Mixed.contains("DTSTART date-time") && Mixed.contains("DUE date-time")) << Mixed.join('|').toStdString();
  // The nine to-dos added above plus Low and Mixed: the other client has to read 11.
  EXPECT_EQ(Peer({"check"}), QStringList{QStringLiteral("read %1").arg(Got.size() + 2)});
}

// Both vaults changed the same to-do between their runs: what each changed reaches the other,
// and where both changed one value the later change wins.
TEST_F(OwnCloudToDosTest, ChangesOfBothVaultsToOneToDoAreMergedValueByValue)
{
  const int32_t Home = AddList(A, "Home"), Work = AddList(A, "Work");
  const int32_t InA = ToDosProfile(A), InB = ToDosProfile(B);
  const struct
  {
    // Also the key by which Find gets the to-do back after the merge, so a renaming case has to
    // keep it as the beginning of the new title.
    const char* Title;
    std::function<void(TToDo&)> InA;
    std::function<void(TToDo&)> InB;
    std::function<void(const TShown&, const QString& Title)> Check;
  } Cases[] = {
    {"Shop", [](TToDo& T) { T.SetCompletion(100); }, [](TToDo& T) { T.SetTitle(QStringLiteral("Shop, bread")); },
     [](const TShown& Row, const QString& Title) {
       EXPECT_EQ(Title, "Shop, bread");
       EXPECT_EQ(Row.Completion, 100);
     }},
    {"Pay", [](TToDo& T) { T.SetDueDate(At(10, 9)); }, [](TToDo& T) { T.SetDueDate(At(12, 9)); },
     [](const TShown& Row, const QString&) { EXPECT_NEAR(Row.Due.Value(), At(12, 9).Value(), 1e-6) << "the later"; }},
    {"Call", [Work](TToDo& T) { T.SetidList(Work); }, [](TToDo& T) { T.SetTitle(QStringLiteral("Call Ann")); },
     [](const TShown& Row, const QString& Title) {
       EXPECT_EQ(Title, "Call Ann");
       EXPECT_EQ(Row.List, "Work");
     }},
  };
  // The common starting point: every to-do is in Home and due on the 8th at 9:00. In the Pay case
  // A moves that to the 10th and B, later, to the 12th, so the 12th has to win.
  for (const auto& Case : Cases)
    AddToDo(A, Case.Title, Home, 0, [](TToDo& T) { T.SetDueDate(At(8, 9)); });
  // B must have the to-dos after this, because Edit finds them by title and would otherwise change
  // nothing in B.
  Settle(InA, A, InB, B);
  // The cloud's version is as late as the run that stored it: B's edits come after it.
  for (const auto& Case : Cases)
    Edit(A, Case.Title, Case.InA);
  ASSERT_EQ(RunProfile(InA, A), "");
  // More than a whole second, so that B's edits are later than A's run even where times are kept
  // in full seconds.
  QThread::msleep(1100);
  for (const auto& Case : Cases)
    Edit(B, Case.Title, Case.InB);
  Settle(InA, A, InB, B);
  const std::map<QString, TShown> InVaultA = Shown(A), InVaultB = Shown(B);
  ASSERT_EQ(InVaultA.size(), std::size(Cases));
  // Both maps are sorted by title, so the two are walked in step, and a title that differs shows
  // in the first check.
  auto Other = InVaultB.begin();
  for (const auto& [Title, Row] : InVaultA)
  {
    SCOPED_TRACE(Title.toStdString());
    EXPECT_EQ(Other->first, Title);
    EXPECT_EQ(Other->second.List, Row.List);
    EXPECT_EQ(Other->second.Completion, Row.Completion);
    EXPECT_NEAR(Other->second.Due.Value(), Row.Due.Value(), 1e-6);
    ++Other;
  }
  // Looks by the beginning of the title because a case may have renamed its to-do: "Shop" finds
  // "Shop, bread". No case's title begins with another's, so the first match is the right one.
  const auto Find = [&](const char* Start) {
    for (const auto& [Title, Row] : InVaultA)
      if (Title.startsWith(QLatin1String(Start)))
        return std::make_pair(Title, Row);
    ADD_FAILURE() << Start;
    return std::make_pair(QString(), TShown());
  };
  // Reading A's rows is enough here, since the loop above compared title, list, completion and due
  // date with B's.
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Title);
    const auto [Title, Row] = Find(Case.Title);
    Case.Check(Row, Title);
  }
}

// A damaged cloud store (an index file missing, emptied or cut to its header, the collection
// emptied, a resource the server cannot parse) ends each vault's run with an error, and no to-do,
// list, field definition or field value is taken away; once the store is mended the next runs
// end without an error and everything is there.
TEST_F(OwnCloudToDosTest, ADamagedStoreEndsTheRunDeletesNothingAndTheRunAfterTheMendFindsEverything)
{
  const int32_t Home = AddList(A, "Home"), Work = AddList(A, "Work");
  AddField(A, "PIN", ftText);
  const auto WithPIN = [](TToDo& T) {
    TTaskFieldList& Fields = T.GetFieldDefs();
    T.SetFieldByID(Fields.Items(Fields.IndexOfFieldByName("PIN"))->GetidField(), QStringLiteral("1234"));
  };
  const int64_t Parent = AddToDo(A, "Parent", Home);
  AddToDo(A, "Child", Home, Parent);
  AddToDo(A, "Other", Work);
  Edit(A, "Parent", WithPIN);
  const int32_t InA = ToDosProfile(A), InB = ToDosProfile(B);
  Settle(InA, A, InB, B);
  // Sorted, so that the order in which a vault keeps its lists does not matter.
  const auto Lists = [](TModelTestVault& In) {
    TToDoListInfoList All(In.DB());
    All.Load();
    QStringList Names;
    for (int I = 0; I < All.Count(); ++I)
      Names << All.Items(I)->GetName();
    Names.sort();
    return Names;
  };
  const auto InUse = [](TModelTestVault& In) {
    TTaskFieldList Fields(In.DB(), itToDo);
    const int Index = Fields.IndexOfFieldByName("PIN");
    // The enabled definitions come first in the list, so an index below EnabledCount means that
    // the field is there and still in use. A field that was merely switched off fails this too.
    return Index >= 0 && Index < Fields.EnabledCount();
  };
  const auto Titles = [](const std::map<QString, TShown>& Rows) {
    QStringList Result;
    // One text per to-do: title, list, parent and PIN. "Parent/Home//1234" is a to-do in Home with
    // no parent.
    for (const auto& [Title, Row] : Rows)
      Result << Title + u'/' + Row.List + u'/' + Row.Parent + u'/' + Row.PIN;
    return Result;
  };
  const QStringList Before = Titles(Shown(A));
  ASSERT_EQ(Titles(Shown(B)), Before);
  ASSERT_TRUE(Before.contains("Parent/Home//1234")) << Before.join('|').toStdString();
  ASSERT_EQ(Lists(B), Lists(A));

  // The collection's folder on disk. The damage is done to the files directly, without a request
  // to the server.
  const QString Collection =
    Server.StorageFolder(Server.CollectionPath(TApacheDavServer::User(), QStringLiteral("Brackenfold")));
  // Searches below the server's root and takes the first file of that name; the path is empty when
  // there is none.
  const auto CloudFile = [this](const char* Name) {
    QDirIterator It(Server.Files().Root(), {QString::fromLatin1(Name)}, QDir::Files, QDirIterator::Subdirectories);
    return It.hasNext() ? It.next() : QString();
  };
  const auto Resources = [&] { return QDir(Collection).entryList({QStringLiteral("*.ics")}, QDir::Files); };
  // One resource for each of the three to-dos. The cases about the collection rely on finding them
  // here.
  ASSERT_EQ(Resources().size(), 3);
  const auto Write = [](const QString& Path, const QByteArray& Text) {
    QFile File(Path);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate)) << Path.toStdString();
    File.write(Text);
  };
  struct TCase
  {
    const char* Name;
    const char* File;  // an index file, else the collection's resources
    std::function<QByteArray(const QByteArray&)> Damage;  // null: the file or resources go
  };
  // Keeps the first line with its line break: "a,b\r\n1,2\r\n" has the break at 3, so 5 characters
  // stay, "a,b\r\n".
  const auto HeaderOnly = [](const QByteArray& Text) { return Text.left(Text.indexOf("\r\n") + 2); };
  const auto Emptied = [](const QByteArray&) { return QByteArray(); };
  const TCase Cases[] = {
    {"ToDoLists.csv missing", "ToDoLists.csv", nullptr},
    {"ToDoLists.csv emptied", "ToDoLists.csv", Emptied},
    {"ToDoLists.csv header only", "ToDoLists.csv", HeaderOnly},
    {"TaskFields.csv missing", "TaskFields.csv", nullptr},
    {"TaskFields.csv emptied", "TaskFields.csv", Emptied},
    {"TaskFields.csv header only", "TaskFields.csv", HeaderOnly},
    {"the collection emptied", nullptr, nullptr},
    {"one resource the server cannot parse", nullptr, [](const QByteArray& Text) { return Text.left(Text.size() / 3); }},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    // What is damaged, and its text, to mend it afterwards.
    std::map<QString, QByteArray> Kept;
    // Taken before anything is touched, since CloudFile could not find a file that is already
    // gone.
    if (Case.File)
      Kept[CloudFile(Case.File)] = ReadFile(CloudFile(Case.File));
    else
      for (const QString& Name : Resources())
      {
        Kept[QDir(Collection).filePath(Name)] = ReadFile(QDir(Collection).filePath(Name));
        // With a damage function one resource is enough; without one the loop goes on, and all
        // three are kept here and removed below.
        if (Case.Damage)
          break;
      }
    ASSERT_FALSE(Kept.empty());
    for (const auto& [Path, Text] : Kept)
      if (Case.Damage)
        Write(Path, Case.Damage(Text));
      else
        ASSERT_TRUE(QFile::remove(Path));
    // The store is still damaged when B runs, so B has to report an error as well, even after A's
    // run has been over the same files.
    for (const auto& [Id, Vault] : {std::pair{InA, &A}, std::pair{InB, &B}})
    {
      EXPECT_NE(RunProfile(Id, *Vault), "") << "the run ends with an error";
      EXPECT_EQ(Titles(Shown(*Vault)), Before);
      EXPECT_EQ(Lists(*Vault), Lists(A));
      EXPECT_TRUE(InUse(*Vault));
    }
    // Writing the kept bytes back also recreates files that were removed. The next case starts
    // from this store, so it has to be whole again.
    for (const auto& [Path, Text] : Kept)
      Write(Path, Text);
    for (const auto& [Id, Vault] : {std::pair{InA, &A}, std::pair{InB, &B}})
    {
      EXPECT_EQ(RunProfile(Id, *Vault), "") << "mended";
      EXPECT_EQ(Titles(Shown(*Vault)), Before);
      EXPECT_TRUE(InUse(*Vault));
    }
  }
}

// A field only vault B knows (vault A's user may not edit field definitions, so A never takes
// it in) keeps its value in the cloud and in B when A edits the to-do and sends it.
TEST_F(OwnCloudToDosTest, AFieldOnlyAnotherVaultKnowsKeepsItsValueWhenThisVaultSendsTheToDo)
{
  AddToDo(A, "Room booking", GetDefaultToDoList(A.DB(), 0, false));
  const int32_t InA = ToDosProfile(A), InB = ToDosProfile(B);
  Settle(InA, A, InB, B);
  // This id is valid in B alone; the edit below and the last check both work on B.
  const int32_t Room = AddField(B, "Room", ftText);
  Edit(B, "Room booking", [Room](TToDo& T) { T.SetFieldByID(Room, QStringLiteral("12")); });
  ASSERT_EQ(RunProfile(InB, B), "");
  {
    const TScopedAccessState NoFieldRight;
    // Holds for this block, so that B's run after it is not subject to the restriction.
    Access::NoEditContField = true;
    ASSERT_EQ(RunProfile(InA, A), "");
    // -1 means not found: A has the to-do but no definition for Room, and so no place of its own
    // for the value.
    EXPECT_EQ(TTaskFieldList(A.DB(), itToDo).IndexOfFieldByName("Room"), -1);
    // The new title makes A send the to-do, and with it a resource whose Room value A cannot
    // supply from its own fields.
    Edit(A, "Room booking", [](TToDo& T) { T.SetTitle(QStringLiteral("Room booking, Friday")); });
    ASSERT_EQ(RunProfile(InA, A), "");
  }
  ASSERT_EQ(RunProfile(InB, B), "");
  TToDoList List(B.DB());
  List.LoadAccount(1);
  // Exactly one: the renamed to-do must have come back as the same one and not as a second beside
  // the old.
  ASSERT_EQ(List.Count(), 1);
  EXPECT_EQ(List.Items(0)->GetTitle(), "Room booking, Friday");
  EXPECT_EQ(List.Items(0)->GetFieldByID(Room), "12");
}

// Assignees travel as the contacts' pairs: both of two reach the other vault. One assigned while
// the profile did not carry contacts (so that the resource could name nobody) goes up once the
// contacts are carried, although the to-do did not change.
TEST_F(OwnCloudToDosTest, AssigneesArriveAsTheOtherVaultsContactsAlsoOnesPairedAfterTheToDoWent)
{
  const Params::TScopedAllItemsEnabled Assignable;
  // Returns the id as text, the form in which a to-do's assignees are kept, one id per line.
  const auto NewContact = [](TModelTestVault& In, const QString& First) {
    TContactList List(In.DB());
    TContact* Contact = List.AddNew();
    Contact->SetFieldByID(ContactField::FirstName, First);
    Contact->Store(false);
    return QString::number(Contact->GetidItem());
  };
  const auto Assigned = [](TModelTestVault& In, const QString& Title) {
    TContactList Contacts(In.DB());
    Contacts.LoadAccount(1);
    TToDoList List(In.DB());
    List.LoadAccount(1);
    QStringList Names;
    for (int I = 0; I < List.Count(); ++I)
      if (List.Items(I)->GetTitle() == Title)
        for (const QString& ID : List.Items(I)->GetAssignees().Lines())
        {
          TZELKItem* Contact = Contacts.FindItem(ID.toLongLong());
          // An id without a contact shows as "?" and the id, so that it appears in the comparison
          // instead of silently dropping out. First names are compared because the ids are those
          // of one vault.
          Names << (Contact ? static_cast<TContact*>(Contact)->GetFieldByID(ContactField::FirstName) : "?" + ID);
        }
    Names.sort();
    return Names;
  };
  const int32_t Home = GetDefaultToDoList(A.DB(), 0, false);
  const QString Anna = NewContact(A, "Anna"), Ben = NewContact(A, "Ben"), Cara = NewContact(A, "Cara");
  AddToDo(A, "Write", Home, 0, [&](TToDo& T) { T.GetAssignees().SetText(Cara); });
  ASSERT_EQ(Assigned(A, "Write"), QStringList{"Cara"});
  const TItemTypes Both = ItemTypeBit(itToDo) | ItemTypeBit(itContact);
  const int32_t InB = OwnServerProfile(B, Server, Both);

  // A carries to-dos alone first: "Write" goes up naming nobody.
  const int32_t InA = ToDosProfile(A);
  ASSERT_EQ(RunProfile(InA, A), "");
  {
    // The existing profile is widened rather than a new one made, so the next run continues from
    // the one that sent "Write" without its assignee.
    TThreadParamList Profiles(A.DB());
    Profiles.Load(InA);
    Profiles.Get(0)->SetItemTypes(Both);
    Profiles.Store(false);
  }
  ASSERT_EQ(RunProfile(InA, A), "");
  ASSERT_EQ(RunProfile(InB, B), "");
  EXPECT_EQ(Assigned(B, "Write"), QStringList{"Cara"});

  AddToDo(A, "Call", Home, 0, [&](TToDo& T) { T.GetAssignees().SetText(Anna + "\r\n" + Ben); });
  ASSERT_EQ(RunProfile(InA, A), "");
  ASSERT_EQ(RunProfile(InB, B), "");
  EXPECT_EQ(Assigned(B, "Call"), (QStringList{"Anna", "Ben"}));

  // B takes Ben off the call and gives it Dan; A follows.
  const QString Dan = NewContact(B, "Dan");
  Edit(B, "Call", [&](TToDo& T) {
    const QStringList IDs = T.GetAssignees().Lines();
    TContactList Contacts(B.DB());
    Contacts.LoadAccount(1);
    QStringList Kept;
    // The ids are B's, so Ben is recognised by his name. Anna's id stays, Ben's is left out, and
    // Dan's is appended after the loop.
    for (const QString& ID : IDs)
      if (TZELKItem* Contact = Contacts.FindItem(ID.toLongLong());
          Contact && static_cast<TContact*>(Contact)->GetFieldByID(ContactField::FirstName) != "Ben")
        Kept << ID;
    T.GetAssignees().SetText((Kept << Dan).join("\r\n"));
  });
  QThread::msleep(20);
  // B first, to send the change, then A to fetch it. Dan was created in B, so his contact has to
  // reach A in the same run for his name to be found there.
  ASSERT_EQ(RunProfile(InB, B), "");
  ASSERT_EQ(RunProfile(InA, A), "");
  EXPECT_EQ(Assigned(A, "Call"), (QStringList{"Anna", "Dan"}));
}
