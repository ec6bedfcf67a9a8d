#include <gtest/gtest.h>

#include "FirebirdTools.h"
#include "ModelTestRows.h"
#include "ModelTestVault.h"
#include "TestClock.h"
#include "VaultTestSupport.h"
#include "foundation/db/DB.h"
#include "foundation/db/ScopedAccessState.h"
#include "model/exchange/DBSync.h"
#include "model/types/ContactList.h"

using namespace ZelkTest;

// The module steps of the merge of two vaults: contacts with their field definitions and
// groups, as the driver runs them when its item types ask for them. The open vault is plain,
// so that isql reads its values; the other one has a master password.
namespace
{
constexpr uint8_t Export = DBSyncDirection::ToOther;
constexpr uint8_t Import = DBSyncDirection::ToLocal;
constexpr uint8_t BothWays = DBSyncDirection::BothWays;

class DBSyncModulesTest : public ::testing::Test
{
protected:
  DBSyncModulesTest()
  {
    // Every test vault is a copy of one file; a vault made by the program has an id of its own.
    Other.DB().ExecWriteSQL(1, "update DBParams set ID=4711", false);
  }

  TDBSyncCounts Run(uint8_t Direction, TItemType Type, bool Delete = false)
  {
    TDBSyncCounts Counts;
    Synchronization(Open.DB(), Other.DB(), Direction, ItemTypeBit(Type), Delete, QString(), QString(), stZELKSync,
                    Counts);
    Clock.Advance(60000);
    return Counts;
  }

  // A contact of that name in the account, with values of further fields by id.
  int64_t AddContact(TDB& DB, const QString& First, const QString& Last, int32_t idAccount = 1,
                     const std::map<int32_t, QString>& Values = {})
  {
    TContactList List(DB);
    TContact* Contact = List.AddNew();
    Contact->SetFieldByID(ContactField::FirstName, First);
    Contact->SetFieldByID(ContactField::LastName, Last);
    for (const auto& [idField, Value] : Values)
      Contact->SetFieldByID(idField, Value);
    Contact->SetidAccount(idAccount);
    Contact->Store(false);
    Clock.Advance(1000);
    return Contact->GetidItem();
  }
  // A custom contact field of that kind and name; its id.
  static int32_t AddField(TDB& DB, const QString& Name, TFieldType Type, bool Group = false)
  {
    TContactList List(DB, 0, false, Group);
    const int Index = List.GetFields().AddField(Name, Type);
    EXPECT_GE(Index, 0);
    List.GetFields().Store(false);
    return List.GetFields().Items(Index)->GetidField();
  }
  int64_t AddGroup(TDB& DB, const QString& Name, const QStringList& Members, int64_t Parent = 0)
  {
    TContactList List(DB, 0, false, true);
    auto* Group = static_cast<TContactGroup*>(List.AddNew());
    Group->SetFieldByID(ContactField::GroupName, Name);
    Group->SetidParent(Parent);
    Group->Store(false);
    Group->SetContacts(Members);
    Clock.Advance(1000);
    return Group->GetidItem();
  }
  // The contacts of a vault as "first last@account" (with "=value" of a field when asked),
  // sorted.
  static QStringList Contacts(TDB& DB, const QString& FieldName = QString())
  {
    TContactList List(DB);
    List.LoadAll();
    const int Field = FieldName.isEmpty() ? -1 : List.GetFields().IndexOfFieldByName(FieldName);
    QStringList Lines;
    for (int I = 0; I < List.Count(); ++I)
    {
      TContact* Contact = List.Items(I);
      QString Line = Contact->GetFieldByID(ContactField::FirstName) + " " +
                     Contact->GetFieldByID(ContactField::LastName) + "@" + QString::number(Contact->GetidAccount());
      if (Field >= 0)
        Line += "=" + Contact->GetField(Field);
      Lines << Line;
    }
    Lines.sort();
    return Lines;
  }
  void DeleteContact(TDB& DB, const QString& First)
  {
    TContactList List(DB);
    List.LoadAll();
    for (int I = 0; I < List.Count(); ++I)
      if (List.Items(I)->GetFieldByID(ContactField::FirstName) == First)
      {
        List.DeleteItem(List.Items(I), false, nullptr, false);
        break;
      }
    Clock.Advance(60000);
  }
  // The open vault's rows as the other program sees them.
  QStringList OpenRows(const QString& Query)
  {
    const QString File = Open.FileName();
    Open.DB().Close();
    QStringList Rows = IsqlRows(File, Query);
    OpenVault(Open.DB(), File);
    return Rows;
  }

  TScopedAccessState AccessState;
  TTestClock Clock;
  TModelTestVault Open;
  TModelTestVault Other{TModelTestVault::EncryptedPassword};
};

TEST_F(DBSyncModulesTest, ContactsOfTheLocalAccountJoinButNamesakesInUnpairedAccountsStayTwo)
{
  const int32_t OpenSkype = AddField(Open.DB(), "Skype", ftText);
  const int32_t OtherSkype = AddField(Other.DB(), "Skype", ftText);
  ASSERT_NE(OpenSkype, OtherSkype);
  AddField(Other.DB(), "Pager", ftPhone);
  AddContact(Open.DB(), "Ann", "Smith", 1, {{OpenSkype, "ann.s"}});
  AddContact(Open.DB(), "Bob", "Jones", 7);
  AddContact(Other.DB(), "Ann", "Smith", 1, {{OtherSkype, "ann.smith"}});
  AddContact(Other.DB(), "Bob", "Jones", 9);
  // A block of address fields of its own: its parts follow the head's id.
  const int32_t Cottage = AddField(Other.DB(), "Cottage", ftAddress);
  AddContact(Other.DB(), "Cy", "Young", 1, {{ContactField::Company, "Acme"}, {Cottage + 1, "1 Lake Rd"}});

  TDBSyncCounts Counts = Run(BothWays, itContact);
  // Ann joined (the other's version is newer), Bob of each account copied, Cy copied.
  EXPECT_EQ(Counts.Copied[itContact], 4);
  const QStringList Expected = {"Ann Smith@1=ann.smith", "Bob Jones@7=", "Bob Jones@9=", "Cy Young@1="};
  EXPECT_EQ(Contacts(Other.DB(), "Skype"), Expected);
  EXPECT_EQ(Contacts(Open.DB(), "Skype"), Expected);
  // One Skype field in each vault; the Pager field arrived with its kind.
  EXPECT_EQ(OpenRows("select count(*) from ContactFields where Name='Skype';"), QStringList({"1"}));
  EXPECT_EQ(OpenRows("select FieldType from ContactFields where Name='Pager';"), QStringList({"5"}));
  EXPECT_EQ(OpenRows("select count(*) from Contacts where Status=0;"), QStringList({"4"}));
  EXPECT_EQ(OpenRows("select FieldsData from Contacts where Subject like 'Cy%';").join("").contains("Acme"), true);
  {
    TContactList List(Open.DB());
    const int Block = List.GetFields().IndexOfField("Cottage", ftAddress, true);
    ASSERT_GE(Block, 0);
    // Any field of the block: they all show its name.
    const int32_t OpenCottage = List.GetFields().Items(Block)->GetidParent();
    List.LoadAll();
    const int Cy = List.IndexOfItem("Cy Young");
    ASSERT_GE(Cy, 0);
    EXPECT_EQ(List.Items(Cy)->GetFieldByID(OpenCottage + 1), "1 Lake Rd");
  }
  const QString Blocks = "select count(*) from ContactFields where FieldType=7 and Enabled>0;";
  const QStringList OpenBlocks = OpenRows(Blocks);

  Counts = Run(BothWays, itContact);
  EXPECT_EQ(Counts.Copied[itContact], 0);
  EXPECT_EQ(Counts.NotCopied[itContact], 4);
  EXPECT_EQ(OpenRows("select count(*) from Contacts;"), QStringList({"4"}));
  EXPECT_EQ(OpenRows(Blocks), OpenBlocks);
  EXPECT_EQ(OpenRows("select count(*) from SyncInfo where idDatabase=3;").join("").toInt() +
              Other.DB().ReadFieldAsInteger("select count(*) from SyncInfoView where idDatabase=3"),
            4);
}

TEST_F(DBSyncModulesTest, ContactsTravelOnlyTheWayTheDirectionAllows)
{
  struct TCase
  {
    uint8_t Direction;
    int Copied;
    QStringList Open, Other;
  };
  const QStringList Both = {"Ann Smith@1", "Bob Jones@1"};
  for (const TCase& Case : {TCase{Export, 1, {"Ann Smith@1"}, Both}, TCase{Import, 1, Both, {"Bob Jones@1"}},
                            TCase{BothWays, 2, Both, Both}})
  {
    SCOPED_TRACE(int(Case.Direction));
    TModelTestVault A, B(TModelTestVault::EncryptedPassword);
    B.DB().ExecWriteSQL(1, "update DBParams set ID=815", false);
    AddContact(A.DB(), "Ann", "Smith");
    AddContact(B.DB(), "Bob", "Jones");
    TDBSyncCounts Counts;
    Synchronization(A.DB(), B.DB(), Case.Direction, ItemTypeBit(itContact), false, QString(), QString(), stZELKSync,
                    Counts);
    EXPECT_EQ(Counts.Copied[itContact], Case.Copied);
    EXPECT_EQ(Contacts(A.DB()), Case.Open);
    EXPECT_EQ(Contacts(B.DB()), Case.Other);
  }
}

TEST_F(DBSyncModulesTest, AContactDeletedOnOneSideIsDeletedOnTheOtherOnlyWithTheDeleteFlag)
{
  AddContact(Open.DB(), "Ann", "Smith");
  AddContact(Open.DB(), "Bob", "Jones");
  Run(Export, itContact);
  DeleteContact(Other.DB(), "Ann");

  // Without the flag an export brings Ann back.
  Run(Export, itContact);
  EXPECT_EQ(Contacts(Other.DB()), QStringList({"Ann Smith@1", "Bob Jones@1"}));
  DeleteContact(Other.DB(), "Ann");
  Run(BothWays, itContact, true);
  EXPECT_EQ(Contacts(Open.DB()), QStringList({"Bob Jones@1"}));
  EXPECT_EQ(OpenRows("select count(*) from Contacts where Subject like 'Ann%';"), QStringList({"0"}));
}

TEST_F(DBSyncModulesTest, GroupsArriveWithTheirParentsAndTheMembersThatArrived)
{
  const int64_t Ann = AddContact(Other.DB(), "Ann", "Smith");
  const int64_t Bob = AddContact(Other.DB(), "Bob", "Jones");
  const int64_t Friends = AddGroup(Other.DB(), "Friends", {QString::number(Ann), QString::number(Bob)});
  AddGroup(Other.DB(), "Close", {QString::number(Ann)}, Friends);
  // A member the merge does not know: no contact of the other vault.
  AddGroup(Other.DB(), "Ghosts", {"123456"});
  AddField(Other.DB(), "Team", ftText, true);

  Run(Import, itContact);
  EXPECT_EQ(OpenRows("select count(*) from ContactFields where Name='Team';"), QStringList({"1"}));
  EXPECT_EQ(OpenRows("select G.Subject, P.Subject from Groups G left join Groups P on P.idContact=G.idParent "
                     "order by G.Subject;"),
            QStringList({"Close Friends", "Friends <null>", "Ghosts <null>"}));
  EXPECT_EQ(OpenRows("select count(*) from Assignees A join Groups G on G.idContact=A.idTask "
                     "where G.Subject='Friends';"),
            QStringList({"2"}));
  EXPECT_EQ(OpenRows("select count(*) from Assignees A join Groups G on G.idContact=A.idTask "
                     "where G.Subject='Ghosts';"),
            QStringList({"0"}));
}
}
