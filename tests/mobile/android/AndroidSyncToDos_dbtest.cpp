/*
 * Runs TAndroidSync against a scripted phone connected to its server and checks both ends of the
 * exchange. A test fills the fixture's lists, types and to-dos for the phone side and the vault
 * for the desktop side, then calls Exchange, which plays one whole connection. What the phone
 * offers is built by Page from the fixture's fields, and what the desktop sent comes back as raw
 * batches. Results are read from the vault's to-dos, from the pairing rows in SyncInfoView and
 * from the task elements in those batches. Fixture fields must be set before Exchange, since its
 * handlers read them while the connection runs.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "ModelTestVault.h"
#include "ScopedTimeZone.h"
#include "TestClock.h"
#include "TestSupport.h"
#include "mobile/android/AndroidSync.h"
#include "mobile/protocol/CommandMessage.h"
#include "mobile/protocol/PhoneProfile.h"
#include "model/items/SyncInfo.h"
#include "model/items/ThreadParam.h"
#include "model/types/Category.h"
#include "model/types/Contact.h"
#include "model/types/ContactList.h"
#include "model/types/Reminder.h"
#include "model/types/RepeatInfo.h"
#include "model/types/TaskField.h"
#include "model/types/ToDo.h"
#include "model/types/ToDoList.h"
#include "model/types/TreeInfo.h"
#include "android/ProvingPage.h"
#include "phone/ScriptedAndroid.h"
#include "android/SilentAnnouncer.h"
#include "phone/ScriptedPhone.h"

using namespace ZelkTest;

// The to-dos of an Android phone: its lists whole, then its to-dos in two phases, with their
// parents, repeat rules and assignees.
namespace
{
// SetUp writes this ID into the profile and Exchange announces the same one in the device
// information, so the connecting phone matches the profile.
const QString PhoneUUID = QStringLiteral("ANDROID-TODOS");
// The phone announces itself with this number, and the pairing rows are then read and written
// under it as idDevice.
constexpr int ClientID = 88;
const QString Master = QStringLiteral("phone-pass");

// A phone to-do: the information list gives its id and change time, the full data the rest.
struct TPhoneToDo
{
  qint64 ID;
  QString Title;
  // 0 means a top-level to-do: Page then writes no parentId element. A List of 0, by contrast, is
  // still sent, as a listId of 0.
  qint64 Parent = 0;
  qint64 List = 0;
  QString Extra = QString();  // more of the full element, as the phone writes it
};

class AndroidSyncToDosTest : public ::testing::Test
{
protected:
  // Stores the one Android profile the tests connect under. The profile's port is 0, so Exchange
  // asks the running server for its actual port instead of reading it from here.
  void SetUp() override
  {
    Profiles = std::make_unique<TThreadParamList>(Vault.DB());
    Profile = Profiles->AddNew();
    Profile->SetSyncType(stAndroid);
    Profile->SetName("Android");
    Profile->FParams.SetValue(PhoneProfile::DeviceIDKey, PhoneUUID);
    Profile->FParams.SetValue(PhoneProfile::PortKey, "0");
    Profile->FParams.SetValue("SyncAttachm", "0");
    Profiles->Store(false);
    PhoneProfile::StoreMasterPass(*Profile, Master);
  }

  QString Page(bool infoOnly, const QStringList& ids) const
  {
    // The phone's times are UTC: 11:00 in Berlin on 5 March goes out as 10:00:00.
    const QString changed = Changed.toUTC().toString("yyyy-MM-dd hh:mm:ss");
    QString text = "<command><type>8</type><id>0</id>";
    if (infoOnly)
    {
      text += "<taskLists>";
      for (const auto& [id, title] : Lists)
        text += QStringLiteral("<taskList><id>%1</id><title>%2</title><lastChanged>%3</lastChanged></taskList>")
                  .arg(id)
                  .arg(title, changed);
      text += "</taskLists><types>";
      for (const auto& [id, name] : Types)
        text += QStringLiteral("<type><id>%1</id><name>%2</name><lastChanged>%3</lastChanged></type>")
                  .arg(id)
                  .arg(name, changed);
      text += "</types>";
    }
    text += "<tasks>";
    for (const TPhoneToDo& todo : ToDos)
    {
      if (!infoOnly && !ids.contains(QString::number(todo.ID)))
        continue;
      text += QStringLiteral("<task><id>%1</id><lastChanged>%2</lastChanged>").arg(todo.ID).arg(changed);
      if (!infoOnly)
      {
        // Extra is appended after the arg calls, so a percent sign in it is not taken for a
        // placeholder.
        text += QStringLiteral("<title>%1</title><listId>%2</listId>").arg(todo.Title).arg(todo.List) + todo.Extra;
        if (todo.Parent != 0)
          text += QStringLiteral("<parentId>%1</parentId>").arg(todo.Parent);
      }
      text += "</task>";
    }
    return text + "</tasks></command>";
  }

  // One connection exchanging the to-dos; the batches the desktop sent.
  QStringList Exchange(bool leaveDuringToDos = false)
  {
    // A new sync object serves each connection, so a second Exchange in the same test knows of the
    // first only through the vault, the profile and what the fixture kept in Lists.
    TAndroidSync sync(Vault.DB(), *Profile, nullptr);
    sync.SetKinds(Kinds);
    sync.OnLog = [this](const QString& line) { Log << line; };
    TScriptedPhone phone;
    QStringList batches;
    // Plays the phone by the command type of each message. In a request of type 9 the first id
    // element tells the phase: 2 asks for the information page, and otherwise the ids after the
    // first name the to-dos wanted in full.
    phone.OnMessage = [&](const QString& message) {
      // The phone proves its master password before any kind.
      if (ElementTexts(message, "type").value(0) == "12")
        phone.Send(AndroidPhone::ProvingPage(Master));
      else if (message.contains("<type>9</type>"))
        phone.Send(Page(ElementTexts(message, "id").value(0) == "2", ElementTexts(message, "id").mid(1)));
      else if (message.contains("<type>10</type>"))
      {
        // Recorded before the phone may leave, so a batch that was never acknowledged is also
        // returned.
        batches << message;
        // The closing bracket in the search text matters: a batch holding only taskList elements
        // does not match, so the phone still acknowledges lists and drops out at the first batch
        // with a to-do.
        if (leaveDuringToDos && message.contains("<task>"))
          phone.Disconnect();
        else
        {
          // The phone keeps the lists it acknowledged.
          const QRegularExpression list("<taskList>.*?</taskList>", QRegularExpression::DotMatchesEverythingOption);
          for (auto it = list.globalMatch(message); it.hasNext();)
          {
            const QString element = it.next().captured(0);
            // Lists added here appear in the information page of the next Exchange, as they would
            // on a real phone.
            Lists.emplace_back(ElementTexts(element, "id").value(0).toLongLong(), ElementTexts(element, "title").value(0));
          }
          phone.Send(AndroidPhone::Statuses(ElementTexts(message, "opNum"), "0", 10));
        }
      }
    };
    EXPECT_TRUE(phone.Connect(sync.Server().Port()));
    phone.Send(AndroidPhone::DeviceInfo(PhoneUUID, ClientID, Clock.CurrentDateTime().toUTC()));
    // A phone that has left ends the wait early instead of running into the timeout. The text is
    // therefore looked for once more afterwards, so that Done means the closing control message
    // arrived and not merely that the connection ended.
    Done = WaitUntil([&] { return phone.Received().contains(TCommandMessage::ControlText(4, 2)) || !phone.Connected(); },
                     10000) &&
           phone.Received().contains(TCommandMessage::ControlText(4, 2));
    phone.Settle(50);
    return batches;
  }

  // Writes a pairing as an earlier synchronisation would have left it. It has to run before
  // Exchange, which then finds the phone's ID already translated to the local one.
  void Pair(int kind, qint64 phone, qint64 local)
  {
    TSyncInfoList records(Vault.DB(), stAndroid);
    records.Load(ClientID, kind);
    records.Add(phone, local, QString());
    records.Store(false, false);
  }

  // Gives the local ID paired with a phone ID; idDatabase holds the kind of the record.
  int64_t RecordOf(int kind, qint64 phone)
  {
    return Vault.DB().ReadFieldAsInt64(QStringLiteral("select idLocalRecord from SyncInfoView where SyncType=21 and "
                                                      "idDevice=%1 and idDatabase=%2 and idRecord=%3")
                                         .arg(ClientID)
                                         .arg(kind)
                                         .arg(phone));
  }

  int Records(int kind)
  {
    return Vault.DB().ReadFieldAsInteger(
      QStringLiteral("select count(*) from SyncInfoView where SyncType=21 and idDevice=%1 and idDatabase=%2")
        .arg(ClientID)
        .arg(kind));
  }

  // The vault's to-dos by title.
  std::map<QString, TToDo*> LocalToDos(TToDoList& todos)
  {
    // The map points into the caller's list, so that list must outlive it. Of two to-dos with the
    // same title only the last is kept, so a test looking for duplicates must count the list
    // itself.
    todos.LoadAccount(1);
    std::map<QString, TToDo*> byTitle;
    for (int i = 0; i < todos.Count(); ++i)
      byTitle[todos.Items(i)->GetTitle()] = todos.Items(i);
    return byTitle;
  }

  // A task element of the batches, by its title.
  static QString SentTask(const QStringList& batches, const QString& title)
  {
    // Returns the first match, or an empty string if no batch holds the title, which callers use
    // as the sign that the to-do was not sent.
    for (const QString& batch : batches)
    {
      const QRegularExpression task("<task>.*?</task>", QRegularExpression::DotMatchesEverythingOption);
      for (auto it = task.globalMatch(batch); it.hasNext();)
      {
        const QString element = it.next().captured(0);
        // The tags are part of the comparison, so "Call" does not find "Call back".
        if (element.contains("<title>" + title + "</title>"))
          return element;
      }
    }
    return QString();
  }

  // Has to stay the first member: the date-times below are local times, and their UTC forms in the
  // pages and checks count on Berlin being set.
  ScopedTimeZone Zone{"Europe/Berlin"};
  TTestClock Clock{QDateTime(QDate(2024, 3, 5), QTime(12, 0, 0))};
  // Before any server starts: no announcement leaves the machine.
  TSilentAnnouncer Announcer;
  // Declared before Profiles so that it is destroyed after it, since the profile list works on
  // this database.
  TModelTestVault Vault;
  std::unique_ptr<TThreadParamList> Profiles;
  TThreadParam* Profile = nullptr;
  std::vector<std::pair<qint64, QString>> Lists;
  std::vector<std::pair<qint64, QString>> Types;
  std::vector<TPhoneToDo> ToDos;
  // One hour before the test clock, so the phone's changes lie in the past when the exchange runs.
  QDateTime Changed = QDateTime(QDate(2024, 3, 5), QTime(11, 0, 0));
  QStringList Log;
  // Set anew by each Exchange, whereas Log keeps growing over the exchanges of a test.
  bool Done = false;
  TItemTypes Kinds = ItemTypeBit(itToDo);
};

TEST_F(AndroidSyncToDosTest, AChildBeforeItsNewParentGetsTheNewLocalParentInThePairedList)
{
  Lists = {{500, "Errands"}};
  // The child, ID 2, comes ahead of its parent, ID 1, so at the time the child is read its parent
  // may have no local ID yet.
  ToDos = {{2, "Buy stamps", 1, 500}, {1, "Post office", 0, 500}};
  Exchange();
  ASSERT_TRUE(Done) << Log.join("\n").toStdString();

  TToDoList todos(Vault.DB());
  const auto local = LocalToDos(todos);
  ASSERT_EQ(local.count("Buy stamps"), 1);
  ASSERT_EQ(local.count("Post office"), 1);
  TToDo& child = *local.at("Buy stamps");
  TToDo& parent = *local.at("Post office");
  EXPECT_EQ(child.GetidParent(), parent.FidItem);
  EXPECT_EQ(parent.GetidParent(), 0);

  TToDoListInfoList lists(Vault.DB());
  lists.LoadAccount(1);
  int32_t errands = 0;
  for (int i = 0; i < lists.Count(); ++i)
    if (lists.Items(i)->GetName() == "Errands")
      errands = static_cast<int32_t>(lists.Items(i)->FidItem);
  ASSERT_NE(errands, 0);
  EXPECT_EQ(child.GetidList(), errands);
  EXPECT_EQ(parent.GetidList(), errands);
  // The list itself must be paired too: phone list 500 has to lead to the local list found by name
  // above.
  EXPECT_EQ(Vault.DB().ReadFieldAsInteger(QStringLiteral("select idLocalRecord from SyncInfoView where SyncType=21 "
                                                         "and idDevice=%1 and idDatabase=-5 and idRecord=500")
                                            .arg(ClientID)),
            errands);
  EXPECT_EQ(Records(TAndroidSync::ToDosKind), 2);
}

TEST_F(AndroidSyncToDosTest, ALocalSubToDoReachesThePhoneWithItsParentsPhoneID)
{
  TToDoList todos(Vault.DB());
  TToDo* parent = todos.AddNew();
  parent->SetTitle("Trip");
  TToDo* child = todos.AddNew();
  child->SetTitle("Pack");
  // The parent's ID is used before anything is stored, so it must already be assigned by AddNew.
  child->SetidParent(parent->FidItem);
  todos.Store(false);

  const QStringList batches = Exchange();
  ASSERT_TRUE(Done) << Log.join("\n").toStdString();
  const QString sentParent = SentTask(batches, "Trip"), sentChild = SentTask(batches, "Pack");
  ASSERT_FALSE(sentParent.isEmpty());
  ASSERT_FALSE(sentChild.isEmpty());
  // Whole lists are compared, so the child must carry exactly one parentId, equal to the first id
  // in the parent's element.
  EXPECT_EQ(ElementTexts(sentChild, "parentId"), ElementTexts(sentParent, "id").mid(0, 1));
  EXPECT_EQ(Records(TAndroidSync::ToDosKind), 2);
}

// A repeat rule goes to the phone only when it starts on a real date: one before 18 May 1927
// counts as none and removes the phone's.
struct TRepeatCase
{
  // Becomes the suffix of the test's name, where GoogleTest accepts only letters, digits and
  // underscores.
  const char* Name;
  QDate Start;
  bool Sent;
};

class AndroidSyncRepeatTest : public AndroidSyncToDosTest, public ::testing::WithParamInterface<TRepeatCase>
{
};

// The first exchange brings the phone's rule and pairs the to-do. The stored start date is then
// replaced and the to-do edited locally, so that the second exchange has a change to send; whether
// that element holds a repeatInfo shows how the date was judged.
TEST_P(AndroidSyncRepeatTest, ALocalRuleBeforeTheFirstRealDateRemovesThePhones)
{
  ToDos = {{1, "Water plants", 0, 0,
            "<startTime>2024-03-01</startTime><repeatInfo><repeatType>1</repeatType><repeatEndType>2</repeatEndType>"
            "<number>1</number><weekMask>1</weekMask></repeatInfo>"}};
  Exchange();
  ASSERT_TRUE(Done) << Log.join("\n").toStdString();
  {
    TToDoList todos(Vault.DB());
    TToDo& todo = *LocalToDos(todos).at("Water plants");
    ASSERT_TRUE(todo.IsRepeating()) << "the phone's rule came";
    // The vault keeps no new rule starting that early: the row is written as an older one was.
    Vault.DB().ExecWriteSQL(1,
                            QStringLiteral("update RepeatInfo set StartDate='%1' where idTask=%2")
                              .arg(GetParam().Start.toString("yyyy-MM-dd"))
                              .arg(todo.FidItem),
                            false);
    // The edit falls a minute after the first exchange, and the second exchange a minute after the
    // edit: 12:00, 12:01 and 12:02 on the test clock. With equal times the edit could not be told
    // from the state already exchanged.
    Clock.Set(Clock.CurrentDateTime().addSecs(60));
    todo.SetLocation("Balcony");
    todos.Store(false);
  }
  Clock.Set(Clock.CurrentDateTime().addSecs(60));
  const QStringList batches = Exchange();
  ASSERT_TRUE(Done);
  const QString sent = SentTask(batches, "Water plants");
  ASSERT_FALSE(sent.isEmpty()) << "the desktop's change goes to the phone";
  EXPECT_EQ(sent.contains("<repeatInfo>"), GetParam().Sent) << sent.toStdString();
}

// The second case sits exactly on the limit, which pins down that 18 May 1927 itself still counts
// as a real date.
INSTANTIATE_TEST_SUITE_P(Cases, AndroidSyncRepeatTest,
                         ::testing::Values(TRepeatCase{"BeforeTheFirstRealDate", QDate(1920, 1, 1), false},
                                           TRepeatCase{"OnTheFirstRealDate", QDate(1927, 5, 18), true}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(AndroidSyncToDosTest, AssigneesThatAreNotPairedContactsAreDropped)
{
  // The phone's contact 900 is paired with the vault's contact; 901 is paired with nothing.
  TContactList people(Vault.DB());
  TContact* paired = people.AddNew();
  people.Store(false);
  {
    TSyncInfoList contacts(Vault.DB(), stAndroid);
    contacts.Load(ClientID, TAndroidSync::ContactsKind);
    contacts.Add(900, paired->FidItem, QString());
    contacts.Store(false, false);
  }
  ToDos = {{1, "Call back", 0, 0, "<assigneeIDs>900,901</assigneeIDs>"}};
  Exchange();
  ASSERT_TRUE(Done) << Log.join("\n").toStdString();
  TToDoList todos(Vault.DB());
  const int64_t todo = LocalToDos(todos).at("Call back")->FidItem;
  // Read from the table: this build shows no contacts, so a to-do loads no assignees.
  EXPECT_EQ(Vault.DB().ReadFieldAsString(QStringLiteral("select list(idContact) from Assignees where idTask=%1").arg(todo)),
            QString::number(paired->FidItem));
}

// The phone drops out before acknowledging the batch with "Desk", so no pair may be recorded. The
// second run must then send "Desk" again and still end with one to-do of each title and two pairs.
TEST_F(AndroidSyncToDosTest, ThePhoneLeavingDuringTheToDosKeepsNoPairAndTheNextRunMakesNoDuplicates)
{
  TToDoList todos(Vault.DB());
  todos.AddNew()->SetTitle("Desk");
  todos.Store(false);
  ToDos = {{1, "Phone", 0, 0}};
  Exchange(true);
  EXPECT_FALSE(Done);
  EXPECT_EQ(Records(TAndroidSync::ToDosKind), 0);

  ToDos = {{1, "Phone", 0, 0}};
  Exchange();
  ASSERT_TRUE(Done) << Log.join("\n").toStdString();
  TToDoList after(Vault.DB());
  after.LoadAccount(1);
  QStringList titles;
  for (int i = 0; i < after.Count(); ++i)
    titles << after.Items(i)->GetTitle();
  titles.sort();
  EXPECT_EQ(titles, (QStringList{"Desk", "Phone"})) << Log.join("\n").toStdString();
  EXPECT_EQ(Records(TAndroidSync::ToDosKind), 2);
}

TEST_F(AndroidSyncToDosTest, PhoneToDosWithoutAPairedListShareOneNewDefaultList)
{
  // With no list in the vault and a listId of 0 from both to-dos, the exchange has to create one;
  // a count of 1 afterwards shows it was not created per to-do.
  Vault.DB().ExecWriteSQL(1, "delete from ToDoListEditView", false);
  ToDos = {{1, "First", 0, 0}, {2, "Second", 0, 0}};
  Exchange();
  ASSERT_TRUE(Done) << Log.join("\n").toStdString();
  EXPECT_EQ(Vault.DB().ReadFieldAsInteger("select count(*) from ToDoListEditView"), 1);
  TToDoList todos(Vault.DB());
  const auto local = LocalToDos(todos);
  ASSERT_EQ(local.size(), 2u);
  EXPECT_EQ(local.at("First")->GetidList(), local.at("Second")->GetidList());
}

// Notes need a converter of their sheets' formatted text, which this build does not install.
TEST_F(AndroidSyncToDosTest, WithoutASheetConverterTheNotesAreLeftOut)
{
  Kinds = ItemTypeBit(itNote) | ItemTypeBit(itToDo);
  ToDos = {{1, "Call", 0, 0}};
  Exchange();
  ASSERT_TRUE(Done) << Log.join("\n").toStdString();
  EXPECT_EQ(Log.filter("Notes skipped: no converter").size(), 1);
  EXPECT_EQ(Vault.DB().ReadFieldAsInteger("select count(*) from SyncInfoView where idDatabase in (-8,-9,-10)"), 0);
  EXPECT_EQ(Records(TAndroidSync::ToDosKind), 1) << "the other kinds still run";
}

// The to-dos' custom fields: the phone's field types become the vault's definitions, and the
// values travel under the paired types.
TEST_F(AndroidSyncToDosTest, APhoneFieldTypeBecomesADefinitionAndTheToDosValueComesUnderIt)
{
  Types = {{70, "Room"}};
  // Type 71 is absent from Types, so the information page never announces it and its value has no
  // definition to go under.
  ToDos = {{1, "Meeting", 0, 0,
            "<additionalFields><additionalField><type>70</type><value>B12</value></additionalField>"
            "<additionalField><type>71</type><value>unpaired</value></additionalField></additionalFields>"}};
  Exchange();
  ASSERT_TRUE(Done) << Log.join("\n").toStdString();
  TTaskFieldList fields(Vault.DB(), itToDo);
  const int index = fields.IndexOfFieldByName("Room");
  // Stops the test if the name is not found, before the index is used to read the list.
  ASSERT_GE(index, 0);
  const int32_t room = fields.Items(index)->GetidField();
  EXPECT_GE(room, TAndroidSync::FirstUserField);
  EXPECT_EQ(RecordOf(TAndroidSync::ToDoFieldsKind, 70), room);
  TToDoList todos(Vault.DB());
  EXPECT_EQ(LocalToDos(todos).at("Meeting")->GetFieldByID(room), "B12");
}

TEST_F(AndroidSyncToDosTest, ALocalDefinitionGoesToThePhoneAndTheValueUnderItsType)
{
  int32_t cost = 0;
  {
    TTaskFieldList fields(Vault.DB(), itToDo);
    cost = fields.Items(fields.AddNewField("Cost"))->GetidField();
    // The definition is stored before any to-do takes a value under its ID.
    fields.Store(false);
  }
  TToDoList todos(Vault.DB());
  TToDo* todo = todos.AddNew();
  todo->SetTitle("Repair");
  todo->SetFieldByID(cost, "120");
  TToDo* empty = todos.AddNew();
  empty->SetTitle("Nothing to pay");
  todos.Store(false);

  const QStringList batches = Exchange();
  ASSERT_TRUE(Done) << Log.join("\n").toStdString();
  const QString all = batches.join("");
  EXPECT_EQ(ElementTexts(all, "name"), QStringList{"Cost"});
  // The phone-side ID of the new definition is not known in advance, so it is read back from the
  // pairing and then expected in the to-do's element.
  const qint64 type = Vault.DB().ReadFieldAsInt64(
    QStringLiteral("select idRecord from SyncInfoView where SyncType=21 and idDatabase=-17 and idLocalRecord=%1")
      .arg(cost));
  const QString sent = SentTask(batches, "Repair");
  EXPECT_EQ(ElementTexts(sent, "type"), QStringList{QString::number(type)});
  EXPECT_EQ(ElementTexts(sent, "value"), QStringList{"120"});
  EXPECT_FALSE(SentTask(batches, "Nothing to pay").contains("<additionalFields>")) << "an empty value is no field";
}

// Categories and reminders as the calendar's: the category through its records, at most five
// reminders.
TEST_F(AndroidSyncToDosTest, CategoriesTranslateThroughTheirRecordsAndFiveRemindersAreKept)
{
  Pair(TAndroidSync::CategoriesKind, 40, 3);
  QString element = "<categoryId>40</categoryId>";
  // Seven reminders, 13:01 to 13:07 UTC; the width of 2 with a zero fill turns 1 into 01.
  for (int minute = 1; minute <= 7; ++minute)
    element += QStringLiteral("<alertTime>2024-03-05 13:%1:00</alertTime>").arg(minute, 2, 10, QChar('0'));
  ToDos = {{1, "From the phone", 0, 0, element}, {2, "Unknown category", 0, 0, "<categoryId>41</categoryId>"}};
  TToDoList mine(Vault.DB());
  TToDo* local = mine.AddNew();
  local->SetTitle("From the desk");
  local->GetCategory().SetidCategory(3);
  local->GetReminders().AddNew()->SetTime(TDateTime::FromQDateTime(QDateTime(QDate(2024, 3, 6), QTime(8, 0))));
  mine.Store(false);

  const QStringList batches = Exchange();
  ASSERT_TRUE(Done) << Log.join("\n").toStdString();
  TToDoList todos(Vault.DB());
  const auto byTitle = LocalToDos(todos);
  TToDo& phone = *byTitle.at("From the phone");
  EXPECT_EQ(phone.GetCategory().FidCategory, 3);
  ASSERT_EQ(phone.GetReminders().Count(), 5);
  // The first five are the ones kept: the fifth is 13:05 UTC, which is 14:05 in Berlin's winter
  // time.
  EXPECT_EQ(phone.GetReminders().Items(4)->GetTime().ToQDateTime(), QDateTime(QDate(2024, 3, 5), QTime(14, 5)));
  // Category 41 has no pairing, so the to-do arrives without a category instead of taking the
  // phone's number.
  EXPECT_EQ(byTitle.at("Unknown category")->GetCategory().FidCategory, 0);
  const QString sent = SentTask(batches, "From the desk");
  EXPECT_EQ(ElementTexts(sent, "categoryId"), QStringList{"40"});
  // The way back converts too: 08:00 in Berlin on 6 March is sent as 07:00 UTC.
  EXPECT_EQ(ElementTexts(sent, "alertTime"), QStringList{"2024-03-06 07:00:00"});
}
}
