#include <gtest/gtest.h>

#include <QImage>

#include "FirebirdServer.h"
#include "ModelTestRows.h"
#include "ModelTestVault.h"
#include "SharedVault.h"
#include "TestClock.h"
#include "foundation/db/ScopedAccessState.h"
#include "model/exchange/DBSync.h"
#include "model/items/Template.h"
#include "model/items/ThreadParam.h"
#include "model/types/NoteIcon.h"
#include "model/types/PassEntryList.h"
#include "model/types/PassGroupList.h"

using namespace ZelkTest;

// Import of another vault file into a server vault by a user who is not its administrator:
// the users stay as the administrator keeps them, what needs a right the user lacks is left
// out, and everything else arrives.
namespace
{
class DBSyncServerTest : public TFirebirdServerSuite
{
protected:
  static TDBSyncCounts Run(TDB& Vault, TDB& File, uint8_t Direction, const QString& Selection = QString())
  {
    TDBSyncCounts Counts;
    Synchronization(Vault, File, Direction, ItemTypeBit(itPassEntry), false, Selection, QString(), stZELKSync, Counts);
    return Counts;
  }
  static TDBSyncCounts Import(TDB& Vault, TDB& File) { return Run(Vault, File, DBSyncDirection::ToLocal); }

  // The other file: a user BOB, a custom field PIN, a picture icon, two entries (one shared
  // with BOB) in a group, a sync profile and a template.
  void FillOther(TDB& DB)
  {
    // Every test vault is a copy of one file; a vault made by the program has an id of its own.
    DB.ExecWriteSQL(1, "update DBParams set ID=4711", false);
    AddUserRow(DB, "BOB", 0x40);
    TNoteIconList Icons(DB);
    TNoteIcon* Picture = Icons.AddNew();
    QImage Image(2, 2, QImage::Format_ARGB32);
    Image.fill(Qt::red);
    Picture->GetIcon().SetImage(Image);
    Icons.Store(false);

    TPassEntryList List(DB);
    const int Pin = List.GetFields().AddField("PIN", 0);
    ASSERT_GE(Pin, 0);
    List.GetFields().Store(false);
    const int32_t idPin = List.GetFields().Items(Pin)->GetidField();
    TPassEntry* Mail = List.AddNew();
    Mail->SetFieldByID(PassField::Title, "Mail");
    Mail->SetFieldByID(PassField::Password, "one");
    Mail->SetFieldByID(idPin, "1234");
    Mail->SetIconIndex(Picture->FidNoteIcon);
    TPassEntry* Shared = List.AddNew();
    Shared->SetFieldByID(PassField::Title, "Shared");
    Shared->SetFieldByID(PassField::Password, "two");
    const int64_t Admin = DB.ReadFieldAsInt64("select UserMask from Users where idUser=1 /*$NoCr*/");
    Shared->SetAccess(Admin | 0x40);
    List.Store(false);
    TPassGroupList Groups(DB);
    TPassGroup* Team = Groups.AddNew();
    Team->SetTitle("Team");
    Team->Store(false);
    Team->SetPassEntries({QString::number(Mail->GetidItem()), QString::number(Shared->GetidItem())});

    TThreadParamList Profiles(DB);
    TThreadParam* Cloud = Profiles.AddNew();
    Cloud->SetSyncType(stOwnCloud);
    Cloud->SetName("Cloud");
    Profiles.Store(false);
    TTemplateList Templates(DB);
    Templates.AddNew()->SetName("Weekly");
    Templates.Store(false);
    Clock.Advance(60000);
  }

  // The entries USER2 sees as "title/password/PIN" lines, sorted.
  static QStringList Entries(TDB& DB)
  {
    TPassEntryList List(DB);
    List.LoadAll();
    const int Pin = List.GetFields().IndexOfFieldByName("PIN");
    QStringList Lines;
    for (int I = 0; I < List.Count(); ++I)
    {
      TPassEntry* Entry = List.Items(I);
      Lines << Entry->GetFieldByID(PassField::Title) + "/" + Entry->GetFieldByID(PassField::Password) + "/" +
                 (Pin < 0 || Pin >= List.GetFields().EnabledCount() ? QString() : Entry->GetField(Pin));
    }
    Lines.sort();
    return Lines;
  }

  TScopedAccessState AccessState;
  TTestClock Clock;
};

TEST_F(DBSyncServerTest, ANonAdministratorsImportCreatesNoUsersAndAddsFieldsOnlyWithTheRight)
{
  struct TCase
  {
    const char* Name;
    bool EditContField;
    bool VaultHasPin;  // the administrator made a PIN field before
    const char* Pin;   // the value that arrives
  };
  const TCase Cases[] = {{"without the right", false, false, ""},
                         {"without the right, the field exists", false, true, "1234"},
                         {"with the right", true, false, "1234"}};
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    const TScopedAccessState Rights;  // USER2's rights end with the case
    TModelTestVault Other;
    FillOther(Other.DB());
    TSharedVault Vault(Case.EditContField);
    if (Case.VaultHasPin)
      Vault.AddEntryField("PIN");
    const int IconsBefore = Vault.Admin().ReadFieldAsInteger("select count(*) from NoteIcons");
    TDB& User = Vault.OpenAsUser();
    ASSERT_TRUE(Access::NoEditNoteIcon);
    ASSERT_EQ(Access::NoEditContField, !Case.EditContField);

    const TDBSyncCounts Counts = Import(User, Other.DB());
    EXPECT_EQ(Counts.Copied[itPassEntry], 2);
    EXPECT_EQ(Counts.DroppedFields, *Case.Pin ? QStringList() : QStringList({"PIN"}));
    EXPECT_EQ(Entries(User), QStringList({"Mail/one/" + QString(Case.Pin), "Shared/two/"}));
    TPassGroupList Groups(User);
    Groups.LoadAll();
    ASSERT_EQ(Groups.Count(), 1);
    EXPECT_EQ(Groups.Items(0)->FSubject, "Team");
    EXPECT_EQ(Groups.Items(0)->GetLoadedPassEntries().size(), 2);
    // The user's own profile and template arrive; the picture needs a right the user lacks.
    EXPECT_EQ(User.ReadFieldAsInteger("select count(*) from ThreadView where Name='Cloud'"), 1);
    EXPECT_EQ(User.ReadFieldAsInteger("select count(*) from TemplateView where Name='Weekly'"), 1);
    EXPECT_EQ(Vault.Admin().ReadFieldAsInteger("select count(*) from NoteIcons"), IconsBefore);
    EXPECT_EQ(User.ReadFieldAsInteger("select IconIndex from PassEntryEditView where Subject='Mail'"), 0);

    // Only the administrator adds users: BOB is not one here, and no user pairs are kept, in
    // either file.
    TDB& Admin = Vault.Admin();
    EXPECT_EQ(Admin.ReadFieldAsString("select list(Name,',') from (select Name from Users order by idUser)"),
              "SYSDBA,USER2");
    for (TDB* DB : {&Admin, static_cast<TDB*>(&Other.DB())})
      EXPECT_EQ(DB->ReadFieldAsInteger("select count(*) from SyncInfo where idDatabase=19"), 0);
    EXPECT_EQ(Admin.ReadFieldAsInteger("select count(*) from PassEntryFields where Name='PIN'"),
              Case.EditContField || Case.VaultHasPin ? 1 : 0);

    // A second import finds everything paired.
    Clock.Advance(60000);
    const TDBSyncCounts Again = Import(User, Other.DB());
    EXPECT_EQ(Again.Copied[itPassEntry], 0);
    EXPECT_EQ(Again.NotCopied[itPassEntry], 2);
    EXPECT_EQ(Entries(User).size(), 2);
    EXPECT_EQ(Admin.ReadFieldAsInteger("select count(*) from Users"), 2);
  }
}

TEST_F(DBSyncServerTest, ANonAdministratorsExportGivesTheUsersItSeesNoRightButReading)
{
  TModelTestVault Other;  // the file exported into
  Other.DB().ExecWriteSQL(1, "update DBParams set ID=4711", false);
  TSharedVault Vault;
  Vault.AddEntryField("PIN");
  TDB& User = Vault.OpenAsUser();
  TPassEntryList List(User);
  const int Pin = List.GetFields().IndexOfFieldByName("PIN");
  ASSERT_GE(Pin, 0);
  TPassEntry* Mail = List.AddNew();
  Mail->SetFieldByID(PassField::Title, "Mail");
  Mail->SetFieldByID(PassField::Password, "one");
  Mail->SetFieldByID(List.GetFields().Items(Pin)->GetidField(), "1234");
  List.AddNew()->SetFieldByID(PassField::Title, "Bank");
  List.Store(false);
  Clock.Advance(60000);

  const TDBSyncCounts Counts = Run(User, Other.DB(), DBSyncDirection::ToOther, QString::number(Mail->GetidItem()));
  EXPECT_EQ(Counts.Copied[itPassEntry], 1);
  EXPECT_EQ(Counts.DroppedFields, QStringList({"PIN"}));
  TDB& File = Other.DB();
  EXPECT_EQ(Entries(File), QStringList({"Mail/one/"}));
  // The field needs the right to be made there too.
  EXPECT_EQ(File.ReadFieldAsInteger("select count(*) from PassEntryFields where Name='PIN'"), 0);
  // The users' rights are the administrator's to see: the copies may read, nothing more.
  EXPECT_EQ(File.ReadFieldAsString("select WriteAccessMask||'/'||EditCategory||EditContField||EditNoteIcon||FullAccess "
                                   "from Users where Name='USER2' /*$NoCr*/"),
            "0/0000");
  for (TDB* DB : {&Vault.Admin(), &File})
    EXPECT_EQ(DB->ReadFieldAsInteger("select count(*) from SyncInfo where idDatabase=19"), 0);
}

TEST_F(DBSyncServerTest, AnEntryTheUserMayOnlyReadIsLeftAsItIsAndCountedAsNotCopied)
{
  TModelTestVault Other;
  Other.DB().ExecWriteSQL(1, "update DBParams set ID=4711", false);
  const auto AddMail = [this](TDB& DB, const QString& Password) {
    TPassEntryList List(DB);
    TPassEntry* Mail = List.AddNew();
    Mail->SetFieldByID(PassField::Title, "Mail");
    Mail->SetFieldByID(PassField::UserName, "ann");
    Mail->SetFieldByID(PassField::Password, Password);
    List.Store(false);
    Clock.Advance(60000);
    return Mail->GetidItem();
  };
  AddMail(Other.DB(), "new");
  TSharedVault Vault;
  // The administrator's entry, which USER2 reads but may not change.
  const int64_t Mail = AddMail(Vault.Admin(), "old");
  Vault.Admin().ExecWriteSQL(1, "update PassEntries set ReadAccess=3,WriteAccess=1 where idPassEntry=:P0", Mail, false);
  TDB& User = Vault.OpenAsUser();

  const TDBSyncCounts Counts = Import(User, Other.DB());
  EXPECT_EQ(Counts.Copied[itPassEntry], 0);
  EXPECT_EQ(Counts.NotCopied[itPassEntry], 1);
  EXPECT_EQ(Entries(User), QStringList({"Mail/old/"}));
  EXPECT_EQ(Vault.Admin().ReadFieldAsInteger("select count(*) from PassEntries"), 1);
}
}
