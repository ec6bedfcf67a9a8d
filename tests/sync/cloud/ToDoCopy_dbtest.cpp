#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "ModelTestVault.h"
#include "ScopedTimeZone.h"
#include "TestClock.h"
#include "foundation/db/ScopedAccessState.h"
#include "model/items/SyncInfo.h"
#include "model/types/Reminder.h"
#include "model/types/TaskField.h"
#include "model/types/ToDoList.h"
#include "services/caldav/CDTask.h"
#include "sync/cloud/ToDoCopy.h"

using namespace ZelkTest;
using namespace CloudToDos;

// A to-do of the vault as a VTODO and back, and what another client's VTODO arrives as.
namespace
{
TDateTime March(int D, int H = 0, int Min = 0)
{
  return EncodeDateTime(2031, 3, D, H, Min, 0, 0);
}

// A VTODO another client wrote, with these lines inside it.
std::unique_ptr<TCDTask> PeerToDo(const QString& Lines)
{
  auto Task = std::make_unique<TCDTask>(nullptr);
  Task->SetiCal(QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//peer//EN\r\nBEGIN:VTODO\r\n"
                               "UID:peer-1\r\nDTSTAMP:20310101T000000Z\r\nSUMMARY:Peer\r\n") +
                Lines + QStringLiteral("END:VTODO\r\nEND:VCALENDAR\r\n"));
  return Task;
}

// The resource as the server hands it back: written out and read anew.
std::unique_ptr<TCDTask> Returned(TCDTask& Task)
{
  auto Back = std::make_unique<TCDTask>(nullptr);
  Back->SetiCal(Task.GetiCal());
  return Back;
}

class ToDoCopyTest : public ::testing::Test
{
protected:
  ToDoCopyTest() : Clock(QDateTime(QDate(2031, 3, 1), QTime(9, 41))), Fields(Vault.DB(), stOwnCloud) {}

  // A new to-do of a list made on first use: it knows the field definitions stored by then.
  TToDo* NewToDo()
  {
    if (!List)
      List = std::make_unique<TToDoList>(Vault.DB());
    TToDo* ToDo = List->AddNew();
    ToDo->SetTitle(QStringLiteral("Plan"));
    return ToDo;
  }
  QString Up(TToDo& ToDo, TCDTask* Into = nullptr)
  {
    TCDTask Scratch(nullptr);
    TCDTask& Task = Into ? *Into : Scratch;
    CopyToDo(ToDo, Task, Pairs);
    return Task.GetiCal();
  }
  TToDo* Down(TCDTask& Task)
  {
    TToDo* ToDo = NewToDo();
    CopyToDo(Task, *ToDo, Pairs);
    return ToDo;
  }

  TScopedAccessState Rights;
  TTestClock Clock;
  TModelTestVault Vault;
  std::unique_ptr<TToDoList> List;
  TSyncInfoList Fields;
  TToDoPairs Pairs;
};
}

TEST_F(ToDoCopyTest, AnotherClientsValuesArriveAsTheVaultReadsThem)
{
  const struct
  {
    const char* Name;
    QString Lines;
    std::function<void(const TToDo&)> Check;
  } Cases[] = {
    {"priority 4", "PRIORITY:4\r\n", [](const TToDo& T) { EXPECT_EQ(T.FPriority, 2); }},
    {"priority 9", "PRIORITY:9\r\n", [](const TToDo& T) { EXPECT_EQ(T.FPriority, -2); }},
    {"the vault's own priority wins", "PRIORITY:4\r\nX-ZELK-PRIORITY:-1\r\n",
     [](const TToDo& T) { EXPECT_EQ(T.FPriority, -1); }},
    {"percent without the vault's property", "PERCENT-COMPLETE:40\r\nSTATUS:IN-PROCESS\r\n",
     [](const TToDo& T) { EXPECT_EQ(T.FCompletion, 40); }},
    {"the vault's property over percent", "PERCENT-COMPLETE:40\r\nX-ZELK-COMPLETION:60\r\n",
     [](const TToDo& T) { EXPECT_EQ(T.FCompletion, 60); }},
    {"completed", "STATUS:COMPLETED\r\n", [](const TToDo& T) { EXPECT_EQ(T.FCompletion, 100); }},
    {"completed ignores the vault's property", "STATUS:COMPLETED\r\nX-ZELK-COMPLETION:30\r\n",
     [](const TToDo& T) { EXPECT_EQ(T.FCompletion, 100); }},
    {"no completion at all", "", [](const TToDo& T) { EXPECT_EQ(T.FCompletion, -1); }},
    {"collapsed", "X-ZELK-EXPANDED:0\r\n", [](const TToDo& T) { EXPECT_FALSE(T.GetExpanded()); }},
    {"expanded", "X-ZELK-EXPANDED:1\r\n", [](const TToDo& T) { EXPECT_TRUE(T.GetExpanded()); }},
    {"older versions leave expanded out", "", [](const TToDo& T) { EXPECT_TRUE(T.GetExpanded()); }},
    {"tags in any letter case", "X-Zelk-TAGS:home\r\n", [](const TToDo& T) { EXPECT_EQ(T.GetTags(), "home"); }},
    {"a whole day and a due time", "DTSTART;VALUE=DATE:20310304\r\nDUE:20310320T130000Z\r\n",
     [](const TToDo& T) {
       EXPECT_EQ(T.FStartTime.Value(), March(4).Value());
       EXPECT_NEAR(T.GetDueDate().Value(), March(20, 14).Value(), 1e-6);
     }},
    {"a due date alone", "DUE;VALUE=DATE:20310310\r\n",
     [](const TToDo& T) { EXPECT_EQ(T.GetDueDate().Value(), March(10).Value()); }},
    {"a relative alarm counts from the due without a start",
     "DUE:20310310T120000Z\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT30M\r\nEND:VALARM\r\n",
     [](const TToDo& T) {
       ASSERT_EQ(const_cast<TToDo&>(T).GetReminders().Count(), 1);
       EXPECT_NEAR(const_cast<TToDo&>(T).GetReminders().Items(0)->GetTime().Value(), March(10, 12, 30).Value(), 1e-6);
     }},
  };
  const ScopedTimeZone Zone("Europe/Berlin");
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    auto Task = PeerToDo(Case.Lines);
    Case.Check(*Down(*Task));
  }
}

TEST_F(ToDoCopyTest, TheVaultsValuesGoOutAsOtherClientsReadThem)
{
  TToDo* ToDo = NewToDo();
  ToDo->SetPriority(-2);
  ToDo->SetCompletion(40);
  ToDo->SetExpanded(false);
  ToDo->SetTags(QStringLiteral("home"));
  const QString Text = Up(*ToDo);
  for (const char* Line : {"PRIORITY:9", "PERCENT-COMPLETE:40", "STATUS:NEEDS-ACTION", "X-ZELK-EXPANDED:0",
                           "X-ZELK-Tags:home", "X-ZELK-COMPLETION:40"})
    EXPECT_TRUE(Text.contains(QLatin1String(Line))) << Line << "\n" << Text.toStdString();

  // Completed, and opened again: the resource follows, and back here the to-do is open again.
  ToDo->SetCompletion(100);
  TCDTask Task(nullptr);
  Up(*ToDo, &Task);
  EXPECT_TRUE(Task.GetiCal().contains(QLatin1String("STATUS:COMPLETED")));
  ToDo->SetCompletion(0);
  Up(*ToDo, &Task);
  EXPECT_FALSE(Task.GetiCal().contains(QLatin1String("STATUS:COMPLETED"))) << Task.GetiCal().toStdString();
  EXPECT_EQ(Down(*Returned(Task))->FCompletion, 0);
  // Collapsed and expanded both come back as they left.
  for (const bool Expanded : {false, true})
  {
    ToDo->SetExpanded(Expanded);
    EXPECT_EQ(Down(*Returned(*std::make_unique<TCDTask>(nullptr)))->GetExpanded(), true) << "absent reads expanded";
    TCDTask Out(nullptr);
    Up(*ToDo, &Out);
    EXPECT_EQ(Down(*Returned(Out))->GetExpanded(), Expanded);
  }
}

// Start and due are of one value type, and a day stays that day in zones on both sides of UTC.
TEST_F(ToDoCopyTest, StartAndDueAreOfOneValueTypeAndKeepTheirDaysInEveryZone)
{
  const struct
  {
    const char* Name;
    TDateTime Start;
    TDateTime Due;
    bool Dates;
  } Cases[] = {
    {"whole-day start, due at 14:00", March(4), March(20, 14), false},
    {"start at 9:30, whole-day due", March(4, 9, 30), March(20), false},
    {"both whole days", March(4), March(20), true},
    {"both with times", March(4, 9, 30), March(20, 14), false},
    {"due only", TDateTime(), March(20, 14), false},
    {"start only", March(4), TDateTime(), true},
  };
  for (const char* WriteZone : {"Europe/Berlin", "America/New_York"})
    for (const char* ReadZone : {"Europe/Berlin", "America/New_York"})
      for (const auto& Case : Cases)
      {
        SCOPED_TRACE(std::string(Case.Name) + ", written in " + WriteZone + ", read in " + ReadZone);
        std::unique_ptr<TCDTask> Back;
        {
          const ScopedTimeZone Zone(WriteZone);
          TToDo* ToDo = NewToDo();
          ToDo->SetStartTime(Case.Start);
          ToDo->SetDueDate(Case.Due);
          TCDTask Task(nullptr);
          Up(*ToDo, &Task);
          Back = Returned(Task);
          const QStringList Lines = Task.GetiCal().split(QStringLiteral("\r\n"));
          int Dates = 0, Times = 0;
          for (const QString& Line : Lines)
            if (Line.startsWith(QLatin1String("DTSTART")) || Line.startsWith(QLatin1String("DUE")))
              ++(Line.contains(QLatin1String("VALUE=DATE")) ? Dates : Times);
          EXPECT_EQ(Dates > 0, Case.Dates) << Task.GetiCal().toStdString();
          EXPECT_TRUE(Dates == 0 || Times == 0) << Task.GetiCal().toStdString();
        }
        const ScopedTimeZone Zone(ReadZone);
        TToDo* Read = Down(*Back);
        // Whole days stay those days; times are the same moments.
        const auto Same = [&](TDateTime Got, TDateTime Want) {
          if (Want.IsNone() || Want.Value() == std::trunc(Want.Value()) || std::string(WriteZone) == ReadZone)
          {
            EXPECT_NEAR(Got.Value(), Want.Value(), 1e-6);
          }
        };
        Same(Read->FStartTime, Case.Start);
        Same(Read->GetDueDate(), Case.Due);
      }
}

// Field values travel by the cloud's field ids: a field this vault does not know keeps its value,
// and only one this vault's records pair with a definition no longer in use is taken out.
TEST_F(ToDoCopyTest, FieldValuesOfOtherVaultsStayAndOnlyThoseOfFieldsNoLongerInUseGo)
{
  TTaskFieldList Defs(Vault.DB(), itToDo);
  const int Index = Defs.AddNewField(QStringLiteral("PIN"));
  Defs.Items(Index)->SetType(ftText);
  const int ListIndex = Defs.AddNewField(QStringLiteral("Steps"));
  Defs.Items(ListIndex)->SetType(ftCheckList);
  Defs.Items(ListIndex)->GetValues().SetText(QStringLiteral("one\r\ntwo\r\n"));
  Defs.Store(false);
  const int32_t Pin = Defs.Items(Index)->GetidField(), Steps = Defs.Items(ListIndex)->GetidField();
  Fields.Add(5001, Pin, 1, QString());
  Fields.Add(5002, Steps, 1, QString());
  Fields.Add(5003, 999999, 1, QString());  // a definition this vault deleted
  Pairs.Fields = &Fields;

  auto Task = PeerToDo(QStringLiteral("X-ZELK-HTML-5001:<b>1234</b>\r\nX-ZELK-5002:one\r\n"
                                      "X-ZELK-5003:old\r\nX-ZELK-7777:only in vault B\r\n"));
  TToDo* ToDo = Down(*Task);
  EXPECT_EQ(ToDo->GetFieldByID(Pin), "1234");
  EXPECT_EQ(ToDo->GetFieldByID(Steps), "one");

  ToDo->SetFieldByID(Steps, QStringLiteral("two"));
  CopyToDo(*ToDo, *Task, Pairs);
  const QString Text = Task->GetiCal();
  EXPECT_TRUE(Text.contains(QLatin1String("X-ZELK-7777:only in vault B"))) << Text.toStdString();
  EXPECT_TRUE(Text.contains(QLatin1String("X-ZELK-5002:two"))) << Text.toStdString();
  EXPECT_TRUE(Text.contains(QLatin1String("X-ZELK-HTML-5001:"))) << Text.toStdString();
  EXPECT_FALSE(Text.contains(QLatin1String("X-ZELK-5003"))) << Text.toStdString();
  // The values the merge compares read the same off the to-do and off its resource.
  EXPECT_EQ(LocalToDoValues(*ToDo, Pairs), ToDoValues(*Returned(*Task), Pairs));
}

// Another client's rule that the repeat engine only comes near: the to-do repeats by the
// nearest rule the engine has, and sending the to-do back leaves the client's rule as it was.
TEST_F(ToDoCopyTest, ARuleTheEngineCannotHoldStaysInTheResource)
{
  const QString Rule = QStringLiteral("FREQ=MONTHLY;BYSETPOS=-1;BYDAY=MO,TU,WE,TH,FR;COUNT=5");
  for (const QString& Start : {QStringLiteral("DTSTART:20310303T090000Z\r\n"), QString()})
  {
    SCOPED_TRACE(Start.isEmpty() ? "without a start" : "with a start");
    auto Task = PeerToDo(Start + QStringLiteral("DUE:20310303T100000Z\r\nRRULE:") + Rule + QStringLiteral("\r\n"));
    TToDo* ToDo = Down(*Task);
    ToDo->SetTitle(QStringLiteral("Report, monthly"));
    ASSERT_NO_THROW(CopyToDo(*ToDo, *Task, Pairs));
    EXPECT_TRUE(Task->GetiCal().contains(QStringLiteral("RRULE:") + Rule)) << Task->GetiCal().toStdString();
    EXPECT_EQ(Returned(*Task)->FTitle, "Report, monthly");
  }
}
