#include <gtest/gtest.h>

#include <QImage>
#include <map>
#include <utility>
#include <vector>

#include "ModelTestRows.h"
#include "ModelTestVault.h"
#include "TestClock.h"
#include "foundation/db/DB.h"
#include "foundation/db/ScopedAccessState.h"
#include "model/exchange/DBSync.h"
#include "model/items/Attachment.h"
#include "model/items/Template.h"
#include "model/items/ThreadParam.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailIdentity.h"
#include "model/mail/MailRule.h"
#include "model/mail/MailSMTPServer.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"
#include "model/types/Calendar.h"
#include "model/types/ContactList.h"
#include "model/types/Note.h"
#include "model/types/NoteIcon.h"
#include "model/types/PassEntryList.h"
#include "model/types/PassGroupList.h"
#include "model/types/Reminder.h"
#include "model/types/RepeatInfo.h"
#include "model/types/TaskField.h"
#include "model/types/TaskList.h"
#include "model/types/ToDo.h"
#include "model/types/ToDoList.h"
#include "model/types/TreeInfo.h"

using namespace ZelkTest;

// The times the merge of two vaults keeps in its pairs, over every kind it carries: a change on
// either side is later than the pair whenever it was made after the merge read the item, also in
// the millisecond the pair was stored, while the merge's own copies never look changed.
namespace
{
constexpr double HalfMillisecond = 0.5 / 86400000.0;

// A row of a kind of record the merge carries: its table, key column and id; the condition of
// the table's rows that are records of that kind, when not all are.
struct TRow
{
  const char* Table;
  const char* Key;
  int64_t id;
  const char* Only = "1=1";
};

// The plain occurrences of a series are written from its rule, not merged one by one.
constexpr const char* NoPlainOccurrence = "not (Repeating=1 and idParent<>idTask)";

class DBSyncStampsTest : public ::testing::Test
{
protected:
  DBSyncStampsTest()
  {
    // Every test vault is a copy of one file; a vault made by the program has an id of its own.
    Other.DB().ExecWriteSQL(1, "update DBParams set ID=4711", false);
  }

  // The merge of everything, both ways, at the clock's moment (which stays).
  TDBSyncCounts Merge()
  {
    TDBSyncCounts Counts;
    const TItemTypes All = ItemTypeBit(itPassEntry) | ItemTypeBit(itContact) | ItemTypeBit(itNote) |
                           ItemTypeBit(itTask) | ItemTypeBit(itToDo) | ItemTypeBit(itMessage);
    Synchronization(Open.DB(), Other.DB(), DBSyncDirection::BothWays, All, false, QString(), QString(), stZELKSync,
                    Counts);
    return Counts;
  }

  // One record of every kind the merge carries, made in the vault; their rows.
  std::vector<TRow> AddOneOfEach(TDB& DB)
  {
    std::vector<TRow> Rows;
    AddUserRow(DB, "CARL", 0x2);
    Rows.push_back({"Users", "idUser", DB.ReadFieldAsInt64("select idUser from Users where Name='CARL' /*$NoCr*/")});
    Rows.push_back({"Accounts", "idAccount", 1});

    TThreadParamList Profiles(DB);
    TThreadParam* Cloud = Profiles.AddNew();
    Cloud->SetSyncType(stOwnCloud);
    Cloud->SetName("Cloud");
    Profiles.Store(false);
    Rows.push_back({"Threads", "idThread", Cloud->FidThreadParam});

    TTemplateList Templates(DB);
    TTemplate* Template = Templates.AddNew();
    Template->SetType(ttToDo);
    Template->SetName("Weekly");
    Templates.Store(false);
    Rows.push_back({"Templates", "idTemplate", Template->FidTemplate});

    TNoteIconList Icons(DB);
    TNoteIcon* Icon = Icons.AddNew();
    QImage Image(2, 2, QImage::Format_ARGB32);
    Image.fill(Qt::red);
    Icon->GetIcon().SetImage(Image);
    Icons.Store(false);
    Rows.push_back({"NoteIcons", "idNoteIcon", Icon->FidNoteIcon});

    TPassEntryList Entries(DB);
    const int Pin = Entries.GetFields().AddField("PIN", 0);
    Entries.GetFields().Store(false);
    Rows.push_back({"PassEntryFields", "idField", Entries.GetFields().Items(Pin)->GetidField()});
    TPassEntry* Mail = Entries.AddNew();
    Mail->SetFieldByID(PassField::Title, "Mail");
    Mail->SetFieldByID(Entries.GetFields().Items(Pin)->GetidField(), "1234");
    Mail->SetIconIndex(Icon->FidNoteIcon);
    Mail->GetAttachments().AddNew()->SetFileName("/home/ann/scan.pdf");
    Mail->Store(false);
    Rows.push_back({"PassEntries", "idPassEntry", Mail->GetidItem()});
    Rows.push_back({"Attachments", "idAttachment", Mail->GetAttachments().Get(0)->FidAttachment});
    TPassGroupList Groups(DB);
    TPassGroup* Personal = Groups.AddNew();
    Personal->SetTitle("Personal");
    Personal->Store(false);
    Personal->SetPassEntries({QString::number(Mail->GetidItem())});
    Rows.push_back({"PassGroups", "idPassGroup", Personal->GetidItem()});

    TContactList Contacts(DB);
    const int Skype = Contacts.GetFields().AddField("Skype", ftText);
    Contacts.GetFields().Store(false);
    Rows.push_back({"ContactFields", "idField", Contacts.GetFields().Items(Skype)->GetidField()});
    TContact* Ann = Contacts.AddNew();
    Ann->SetFieldByID(ContactField::FirstName, "Ann");
    Ann->SetFieldByID(Contacts.GetFields().Items(Skype)->GetidField(), "ann.s");
    Ann->Store(false);
    Rows.push_back({"Contacts", "idContact", Ann->GetidItem()});
    TContactList ContactGroups(DB, 0, false, true);
    auto* Friends = static_cast<TContactGroup*>(ContactGroups.AddNew());
    Friends->SetFieldByID(ContactField::GroupName, "Friends");
    Friends->Store(false);
    Friends->SetContacts({QString::number(Ann->GetidItem())});
    Rows.push_back({"Groups", "idContact", Friends->GetidItem()});

    TNoteTreeInfoList Trees(DB);
    TTreeInfo* Work = Trees.AddNew();
    Work->SetName("Work");
    Work->Store(false);
    Rows.push_back({"NoteTrees", "idNoteTree", Work->GetidItem()});
    TNoteList Notes(DB);
    TNote* Diary = Notes.AddNew();
    Diary->SetTitle("Diary");
    Diary->SetidTree(int32_t(Work->GetidItem()));
    TNoteTab* Monday = Diary->GetTabs().AddNew();
    Monday->SetSubject("Monday");
    Monday->SetText("Monday text");
    Diary->Store(false);
    Monday->Store(false);
    Rows.push_back({"Notes", "idNote", Diary->GetidItem()});
    Rows.push_back({"NoteTabs", "idNoteTab", Monday->GetidItem()});

    TCalendarList Calendars(DB);
    TCalendar* Team = Calendars.AddNew();
    Team->SetName("Team");
    Team->Store(false);
    Rows.push_back({"Calendars", "idCalendar", Team->GetidItem()});
    TTaskList Events(DB);
    TTask* Dentist = Events.AddNew();
    Dentist->SetStartTime(EncodeDateTime(2021, 6, 22, 15, 0, 0, 0));
    Dentist->SetEndTime(EncodeDateTime(2021, 6, 22, 16, 0, 0, 0));
    Dentist->SetTitle("Dentist");
    Dentist->SetidCalendar(int32_t(Team->GetidItem()));
    Dentist->GetReminders().AddNew()->SetTime(EncodeDateTime(2021, 6, 22, 14, 45, 0, 0));
    Dentist->Store(false);
    Rows.push_back({"Tasks", "idTask", Dentist->GetidItem(), NoPlainOccurrence});
    // A series with a changed occurrence, whose rows the merge writes from the rule.
    TTask* Standup = Events.AddNew();
    Standup->SetStartTime(EncodeDateTime(2021, 6, 21, 9, 0, 0, 0));
    Standup->SetEndTime(EncodeDateTime(2021, 6, 21, 10, 0, 0, 0));
    Standup->SetTitle("Standup");
    Standup->SetidCalendar(int32_t(Team->GetidItem()));
    Standup->Store(false);
    TTaskRepeatInfo& Daily = Standup->GetRepeatInfo();
    Daily.SetStartDate(Standup->FStartTime);
    Daily.SetRepeatType(rtDaily);
    Daily.SetOccurCount(3);
    DB.StartTransaction(1);
    Daily.Store(true);
    Standup->Store(true);
    DB.CommitTransaction(1);
    TTaskList Serie(DB);
    Serie.LoadSerie(Standup->GetidItem());
    for (int I = 0; I < Serie.Count(); ++I)
      if (Serie.Items(I)->FStartTime == EncodeDateTime(2021, 6, 22, 9, 0, 0, 0))
      {
        Serie.Items(I)->SetTitle("Standup, long");
        Serie.Items(I)->Store(false);
      }

    TToDoListInfoList Lists(DB);
    TTreeInfo* Chores = Lists.AddNew();
    Chores->SetName("Chores");
    Chores->Store(false);
    Rows.push_back({"ToDoLists", "idToDoList", Chores->GetidItem()});
    TToDoList ToDos(DB);
    const int Budget = ToDos.GetFields().AddField("Budget", 0);
    ToDos.GetFields().Store(false);
    Rows.push_back({"TaskFields", "idField", ToDos.GetFields().Items(Budget)->GetidField()});
    TToDo* Report = ToDos.AddNew();
    Report->SetTitle("Report");
    Report->SetidList(int32_t(Chores->GetidItem()));
    Report->SetFieldByID(ToDos.GetFields().Items(Budget)->GetidField(), "1200");
    Report->GetAssignees().SetText(QString::number(Ann->GetidItem()));
    Report->Store(false);
    Rows.push_back({"ToDos", "idToDo", Report->GetidItem()});
    TToDo* Weekly = ToDos.AddNew();
    Weekly->SetTitle("Weekly report");
    Weekly->SetStartTime(EncodeDateTime(2021, 6, 21, 9, 0, 0, 0));
    TToDoRepeatInfo& Rule = Weekly->GetRepeatInfo();
    Rule.SetStartDate(EncodeDateTime(2021, 6, 21, 0, 0, 0, 0));
    Rule.SetRepeatType(rtWeekly);
    Rule.SetOccurCount(3);
    Weekly->Store(false);

    TMailIdentityList Identities(DB, 0);
    TMailIdentity* Identity = Identities.AddNew();
    Identity->SetUserName("Ann");
    Identity->SetEmail("ann@x.org");
    Identities.Store(false);
    TMailSMTPServerList Servers(DB);
    TMailSMTPServer* Smtp = Servers.AddNew();
    Smtp->SetServer("smtp.x.org");
    Servers.Store(false);
    Rows.push_back({"MailSMTPServers", "idServer", Smtp->GetidServer()});
    TMailAccountList Accounts(DB);
    Accounts.GetGlobalFolders();
    TMailAccount* Inbox = Accounts.AddNew();
    Inbox->SetName("Work");
    Inbox->SetInServer("imap.x.org");
    Inbox->SetidIdentity(Identity->GetidIdentity());
    Inbox->SetidOutServer(Smtp->GetidServer());
    Inbox->Store(false);
    Rows.push_back({"MailAccounts", "idAccount", Inbox->GetidAccount()});
    Identity->SetidAccount(Inbox->GetidAccount());
    Identities.Store(false);
    Rows.push_back({"MailIdentities", "idIdentity", Identity->GetidIdentity()});
    TMailFolder* Projects = Inbox->GetFolders().AddNew();
    Projects->SetName("Projects");
    Inbox->StoreFolders(false);
    Rows.push_back({"MailFolders", "idFolder", Projects->GetidItem()});
    TMailRuleList Rules(DB);
    TMailRule* Move = Rules.AddNew();
    Move->SetName("Reports");
    Move->AddNewAction()->idFolder = int32_t(Projects->GetidItem());
    Rules.Store(false);
    Rules.StoreCondActions(false);
    Rows.push_back({"MailRules", "idRule", Move->GetidRule()});
    TMessageList Messages(DB);
    TMessage* Hello = Messages.AddNew();
    Hello->SetSourceText("From: ann@x.org\r\nSubject: Hello\r\nMessage-ID: <hello@x.org>\r\n\r\nHi\r\n");
    Hello->SetidAccount(Inbox->GetidAccount());
    Hello->SetidFolder(int32_t(Projects->GetidItem()));
    Hello->Store(false, true, false);
    Rows.push_back({"Messages", "idMessage", Hello->GetidItem()});
    return Rows;
  }

  // Gives the row the moment as its last change, as an edit made then would.
  static void Stamp(TDB& DB, const TRow& Row, TDateTime Moment)
  {
    WriteRow(DB, QString("update %1 set LastChanged=:P0 where %2=:P1").arg(Row.Table, Row.Key), [&](TSQL& SQL) {
      SetAsDateTime(SQL.Params(0), Moment);
      SQL.Params(1).SetAsInt64(Row.id);
    });
  }
  // The rows of the table whose last change is in the moment's millisecond, by key.
  static std::vector<int64_t> StampedAt(TDB& DB, const TRow& Row, TDateTime Moment)
  {
    TSQL& SQL = DB.PrepareReadSQL(
      QString("select %2 from %1 where LastChanged between :P0 and :P1 and %3 order by 1")
        .arg(Row.Table, Row.Key, Row.Only));
    SetAsDateTime(SQL.Params(0), Moment - HalfMillisecond);
    SetAsDateTime(SQL.Params(1), Moment + HalfMillisecond);
    std::vector<int64_t> Keys;
    for (SQL.ExecQuery(); !SQL.Eof(); SQL.Next())
      Keys.push_back(SQL.Fields(0).AsInt64());
    SQL.Close();
    return Keys;
  }
  // The last-change times of every row of the tables, and of the vault's sync records.
  static std::map<QString, QStringList> Times(TDB& DB, const std::vector<TRow>& Rows)
  {
    std::map<QString, QStringList> Result;
    std::vector<QString> Tables{"SyncInfo"};
    for (const TRow& Row : Rows)
      Tables.push_back(Row.Table);
    for (const QString& Table : Tables)
    {
      TSQL& SQL = DB.ExecReadSQL(QString("select LastChanged from %1 order by 1").arg(Table));
      for (; !SQL.Eof(); SQL.Next())
        Result[Table] << AsDateTime(SQL.Fields(0)).ToQDateTime().toString(Qt::ISODateWithMs);
      SQL.Close();
    }
    return Result;
  }

  TScopedAccessState AccessState;
  TTestClock Clock;
  TModelTestVault Open;
  TModelTestVault Other;
};

TEST_F(DBSyncStampsTest, EveryKindChangedInTheMillisecondOfItsPairGoesWithTheNextMergeFromEitherSide)
{
  const std::vector<TRow> Rows = AddOneOfEach(Open.DB());
  Clock.Advance(60000);
  Merge();
  // The first merge copied every record into the other vault and stored the pairs now. The
  // copies carry their sources' times, none this moment; a change of each record is made in it.
  TDateTime Moment = Clock.Now();
  for (const TRow& Row : Rows)
  {
    SCOPED_TRACE(Row.Table);
    EXPECT_TRUE(StampedAt(Other.DB(), Row, Moment).empty());
    Stamp(Open.DB(), Row, Moment);
  }
  Clock.Advance(60000);
  Merge();
  // Each change reached the other vault's copy, which carries its time. There it changes again,
  // in the millisecond the pairs were stored this time.
  std::vector<std::pair<TRow, TRow>> Copies;  // the open vault's row, its copy
  for (const TRow& Row : Rows)
  {
    SCOPED_TRACE(Row.Table);
    const std::vector<int64_t> Keys = StampedAt(Other.DB(), Row, Moment);
    EXPECT_EQ(Keys.size(), 1u);
    if (Keys.size() == 1)
      Copies.push_back({Row, {Row.Table, Row.Key, Keys[0], Row.Only}});
  }
  Moment = Clock.Now();
  for (const auto& [Row, Copy] : Copies)
    Stamp(Other.DB(), Copy, Moment);
  Clock.Advance(60000);
  Merge();
  for (const auto& [Row, Copy] : Copies)
  {
    SCOPED_TRACE(Row.Table);
    EXPECT_EQ(StampedAt(Open.DB(), Row, Moment), std::vector<int64_t>{Row.id});
  }

  // Nothing changed since: the next merge copies nothing and writes no pair.
  Clock.Advance(60000);
  const auto OpenTimes = Times(Open.DB(), Rows), OtherTimes = Times(Other.DB(), Rows);
  const TDBSyncCounts Counts = Merge();
  EXPECT_EQ(Counts.Copied, decltype(Counts.Copied){});
  EXPECT_EQ(Times(Open.DB(), Rows), OpenTimes);
  EXPECT_EQ(Times(Other.DB(), Rows), OtherTimes);
}
}
