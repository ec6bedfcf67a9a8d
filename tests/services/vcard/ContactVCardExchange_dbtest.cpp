#include "services/vcard/ContactVCardExchange.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <thread>

#include "ModelTestVault.h"
#include "TestClock.h"
#include "TestLanguage.h"
#include "TestPictures.h"
#include "VObject.h"
#include "foundation/core/Picture.h"
#include "foundation/core/StatusDisplay.h"
#include "foundation/db/DB.h"
#include "foundation/db/Database.h"
#include "foundation/db/ScopedAccessState.h"
#include "model/exchange/ImportFile.h"
#include "model/types/Contact.h"
#include "model/types/ContactDate.h"
#include "model/types/ContactField.h"
#include "model/types/ContactGroup.h"
#include "model/types/ContactList.h"

using namespace ZelkTest;

namespace
{
// The fields the exchange carries that these tests fill: names, mobile, home and work phones,
// two e-mails, the home address, birthday and notes.
const int32_t ExchangedFields[] = {1, 2, 3, 4, 24, 5, 25, 6, 7, 8, 9, 10, 15, 99};

TPicture PictureOf(const QByteArray& Bytes)
{
  QByteArray Data = Bytes;
  QBuffer Buffer(&Data);
  Buffer.open(QIODevice::ReadOnly);
  TPicture Picture;
  PictureLoadFromStream(Picture, Buffer);
  return Picture;
}

QByteArray Sha256(const QByteArray& Bytes)
{
  return QCryptographicHash::hash(Bytes, QCryptographicHash::Sha256).toHex();
}

// The progress window as an import drives it: Cancel is pressed once the bar reaches CancelAt.
class TCancelImportDisplay : public IStatusDisplay
{
public:
  void NextStep() override {}
  void Progress(int Position, int) override { Last = Position; }
  bool Cancelled() override { return CancelAt >= 0 && Last >= CancelAt; }
  int CancelAt = -1;
  int Last = -1;
};

class ContactVCardExchangeTest : public ::testing::Test
{
protected:
  TDB& DB() { return Vault.DB(); }
  TContact* NewContact(TContactList& List, const QString& First, const QString& Last)
  {
    TContact* Contact = List.AddNew();
    Contact->SetFieldByID(ContactField::FirstName, First);
    Contact->SetFieldByID(ContactField::LastName, Last);
    return Contact;
  }
  // Every contact of the vault, in the order they were made.
  std::unique_ptr<TContactList> Stored(TDB& From)
  {
    auto List = std::make_unique<TContactList>(From);
    List->LoadAll();
    return List;
  }
  TContact* ByName(TContactList& List, const QString& First)
  {
    for (int I = 0; I < List.Count(); ++I)
      if (List.Items(I)->GetFieldByID(ContactField::FirstName) == First)
        return List.Items(I);
    return nullptr;
  }
  QString File(const QString& Name, const QByteArray& Bytes)
  {
    const QString Path = Dir.File(Name);
    WriteFile(Path, Bytes);
    return Path;
  }

  TScopedAccessState AccessState;
  TTestClock Clock;
  TTestLanguage Language;
  TempDir Dir;
  TModelTestVault Vault;
};

TEST_F(ContactVCardExchangeTest, ExportedContactsReadInAnotherProgramAndComeBackEqual)
{
  const QByteArray Png = PngBytes(6, 4, Qt::blue);
  {
    TContactList Contacts(DB());
    TContact* Anna = NewContact(Contacts, "Anna", "M\u00fcller");
    Anna->SetFieldByID(3, "+49 170 1");
    Anna->SetFieldByID(4, "+49 30 2");
    Anna->SetFieldByID(24, "+49 30 3");
    Anna->SetFieldByID(5, "anna@home.example");
    Anna->SetFieldByID(25, "anna@work.example");
    for (int32_t I = 0; I < 5; ++I)
      Anna->SetFieldByID(6 + I, QStringList{"Main St 1", "Berlin", "BE", "10115", "Germany"}[I]);
    Anna->SetFieldByID(15, FormatContactDate(TDateTime::FromQDate(QDate(1980, 5, 14))));
    Anna->SetFieldByID(99, "First line\nsecond; line, with \"quotes\"");
    const TPicture Picture = PictureOf(Png);
    Anna->SetPicture(&Picture);
    NewContact(Contacts, "Bo", "Lund")->SetFieldByID(3, "+46 70 5");
    NewContact(Contacts, "Cy", "")->SetFieldByID(5, "cy@example.org");
    Contacts.Store(false);
  }
  auto Contacts = Stored(DB());
  const QString Path = Dir.File("contacts.vcf");
  ASSERT_EQ(ExportContactsVCard(*Contacts, Path), 3);

  const QByteArray Bytes = ReadFile(Path);
  EXPECT_FALSE(Bytes.startsWith("\xEF\xBB\xBF"));
  EXPECT_FALSE(Bytes.contains("\n") && Bytes.count("\n") != Bytes.count("\r\n")) << "every line ends in CR LF";
  const QList<QJsonObject> Rows = VObject::ReadCards({QString::fromUtf8(Bytes)});
  ASSERT_EQ(Rows.size(), 3);
  const QJsonObject& A = Rows[0];
  EXPECT_EQ(A["fn"].toString(), "Anna M\u00fcller");
  EXPECT_EQ(A["n"].toArray()[0].toString(), "M\u00fcller");
  EXPECT_EQ(A["n"].toArray()[1].toString(), "Anna");
  QStringList Phones;
  for (const QJsonValue& Tel : A["tel"].toArray())
    Phones << Tel.toArray()[0].toString() + ' ' + Tel.toArray()[1].toArray()[0].toString();
  Phones.sort();
  EXPECT_EQ(Phones, (QStringList{"+49 170 1 CELL", "+49 30 2 HOME", "+49 30 3 WORK"}));
  QStringList Mails;
  for (const QJsonValue& Mail : A["email"].toArray())
    Mails << Mail.toArray()[0].toString();
  Mails.sort();
  EXPECT_EQ(Mails, (QStringList{"anna@home.example", "anna@work.example"}));
  EXPECT_EQ(A["adr"].toArray()[0].toArray()[0].toString(), "Main St 1");
  EXPECT_EQ(A["adr"].toArray()[0].toArray()[4].toString(), "Germany");
  EXPECT_TRUE(A["bday"].toString().startsWith("1980-05-14")) << A["bday"].toString().toStdString();
  EXPECT_EQ(A["note"].toString(), "First line\nsecond; line, with \"quotes\"");
  ASSERT_EQ(A["photo"].toArray().size(), 1);
  EXPECT_EQ(A["photo"].toArray()[0].toArray()[1].toString().toLatin1(), Sha256(Png));
  EXPECT_EQ(Rows[2]["email"].toArray()[0].toArray()[0].toString(), "cy@example.org");

  // Into an empty vault: the same values and picture, field by field.
  TModelTestVault Other;
  const TContactImportResult Result = ImportContactsVCard(Other.DB(), Path, {});
  EXPECT_EQ(Result.Stored, 3);
  EXPECT_EQ(Result.Broken, 0);
  auto Back = Stored(Other.DB());
  ASSERT_EQ(Back->Count(), 3);
  for (int I = 0; I < Contacts->Count(); ++I)
  {
    TContact& Was = *Contacts->Items(I);
    TContact* Now = ByName(*Back, Was.GetFieldByID(ContactField::FirstName));
    ASSERT_NE(Now, nullptr);
    for (const int32_t ID : ExchangedFields)
      EXPECT_EQ(Now->GetFieldByID(ID), Was.GetFieldByID(ID)) << "field " << ID << " of " << I;
    EXPECT_EQ(Now->HasPicture(), Was.HasPicture());
  }
  EXPECT_EQ(Sha256(ByName(*Back, "Anna")->GetPicture().SaveToBytes()), Sha256(Png));
}

TEST_F(ContactVCardExchangeTest, PeerFilesImportAndABrokenCardIsSkippedAndCounted)
{
  const QByteArray DataPng = PngBytes(3, 3, Qt::green);
  const QStringList Written = VObject::MakeCards(2);  // vCard 3.0 by python3-vobject
  const QByteArray V4 = "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Dora Vier\r\nN:Vier;Dora;;;\r\nBDAY:--0203\r\n"
                        "TEL;TYPE=\"work,voice\":+41 44 4\r\nEMAIL:dora@example.org\r\n"
                        "PHOTO:data:image/png;base64," +
                        DataPng.toBase64() + "\r\nEND:VCARD\r\n";
  const QByteArray V21 = "BEGIN:VCARD\r\nVERSION:2.1\r\nN;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:M=C3=BCller;J=C3=B6rg\r\n"
                         "TEL;CELL:+49 1\r\nEMAIL;INTERNET:joerg@example.org\r\nEND:VCARD\r\n";
  const QByteArray Broken = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Cut Off\r\n";
  const QString Path = File("peers.vcf", Written[0].toUtf8() + V4 + Broken + V21 + Written[1].toUtf8());

  TContactList Groups(DB(), 0, false, true);
  TContact* Family = Groups.AddNew();
  Family->SetFieldByID(ContactField::GroupName, "Family");
  Groups.Store(false);
  TContactImportOptions Options;
  Options.idGroup = Family->GetidItem();
  const TContactImportResult Result = ImportContactsVCard(DB(), Path, Options);
  EXPECT_EQ(Result.Stored, 4);
  EXPECT_EQ(Result.Broken, 1);
  EXPECT_TRUE(Result.DroppedPictures.isEmpty());

  auto Contacts = Stored(DB());
  ASSERT_EQ(Contacts->Count(), 4);
  TContact* Given0 = ByName(*Contacts, "Given0");
  ASSERT_NE(Given0, nullptr);
  EXPECT_EQ(Given0->GetFieldByID(2), "Family0");
  EXPECT_EQ(Given0->GetFieldByID(24), "+1 555 0000");  // TYPE=WORK
  // TYPE=INTERNET alone, and a grouped one: the free e-mail fields in card order.
  EXPECT_EQ(Given0->GetFieldByID(5), "person0@example.org");
  EXPECT_EQ(Given0->GetFieldByID(25), "other0@example.org");
  TContact* Dora = ByName(*Contacts, "Dora");
  ASSERT_NE(Dora, nullptr);
  EXPECT_EQ(Dora->GetFieldByID(24), "+41 44 4");
  EXPECT_EQ(Dora->GetFieldByID(5), "dora@example.org");
  EXPECT_EQ(Dora->GetFieldByID(15), FormatContactDate(TDateTime::FromQDate(QDate(1900, 2, 3))));
  ASSERT_TRUE(Dora->HasPicture());
  EXPECT_EQ(Dora->GetPicture().SaveToBytes(), DataPng);
  TContact* Joerg = ByName(*Contacts, "J\u00f6rg");
  ASSERT_NE(Joerg, nullptr);
  EXPECT_EQ(Joerg->GetFieldByID(2), "M\u00fcller");
  EXPECT_EQ(Joerg->GetFieldByID(3), "+49 1");
  EXPECT_EQ(Joerg->GetFieldByID(5), "joerg@example.org");

  TContactList Reread(DB(), 0, false, true);
  Reread.Load(QString::number(Family->GetidItem()));
  ASSERT_EQ(Reread.Count(), 1);
  EXPECT_EQ(static_cast<TContactGroup*>(Reread.Items(0))->GetLoadedContacts().size(), 4);
}

TEST_F(ContactVCardExchangeTest, TheDuplicatesChoiceSkipsImportsAllOrFillsOnlyEmptyFields)
{
  // The file: Anna with a phone and an e-mail, Carl as the vault holds him.
  {
    TContactList Contacts(DB());
    TContact* Anna = NewContact(Contacts, "Anna", "Berg");
    Anna->SetFieldByID(3, "+1 file");
    Anna->SetFieldByID(5, "anna@file.example");
    NewContact(Contacts, "Carl", "Dahl")->SetFieldByID(3, "+2");
    Contacts.Store(false);
  }
  const QString Path = Dir.File("dupes.vcf");
  ASSERT_EQ(ExportContactsVCard(*Stored(DB()), Path), 2);
  // The vault's Anna has another phone and no e-mail.
  {
    auto Contacts = Stored(DB());
    ByName(*Contacts, "Anna")->SetFieldByID(3, "+1 vault");
    ByName(*Contacts, "Anna")->SetFieldByID(5, QString());
    Contacts->Store(false);
  }
  struct
  {
    const char* Name;
    bool Answer;
    TDuplicateChoice Choice;
    int Stored, Left, Count;
    const char* AnnasPhone;
    const char* AnnasMail;
  } const Cases[] = {
    {"Skip", true, TDuplicateChoice::Skip, 0, 2, 2, "+1 vault", ""},
    {"Merge", true, TDuplicateChoice::Merge, 1, 1, 2, "+1 vault", "anna@file.example"},
    {"All", true, TDuplicateChoice::All, 2, 0, 4, "+1 vault", "anna@file.example"},
    {"Cancel", false, TDuplicateChoice::All, 0, 0, 4, "+1 vault", "anna@file.example"},
  };
  for (const auto& Case : Cases)
  {
    int Asked = 0;
    TContactImportOptions Options;
    Options.AskDuplicates = [&](int Pairs, TDuplicateChoice& Choice) {
      Asked = Pairs;
      Choice = Case.Choice;
      return Case.Answer;
    };
    const TContactImportResult Result = ImportContactsVCard(DB(), Path, Options);
    EXPECT_EQ(Asked, 2) << Case.Name;
    EXPECT_EQ(Result.Cancelled, !Case.Answer) << Case.Name;
    EXPECT_EQ(Result.Stored, Case.Stored) << Case.Name;
    EXPECT_EQ(Result.Left, Case.Left) << Case.Name;
    auto Contacts = Stored(DB());
    EXPECT_EQ(Contacts->Count(), Case.Count) << Case.Name;
    // The first Anna is the vault's own.
    EXPECT_EQ(ByName(*Contacts, "Anna")->GetFieldByID(3), Case.AnnasPhone) << Case.Name;
    EXPECT_EQ(ByName(*Contacts, "Anna")->GetFieldByID(5), Case.AnnasMail) << Case.Name;
  }
}

TEST_F(ContactVCardExchangeTest, BadInputIsRefusedOrLeftOutWithoutLosingTheRest)
{
  // A file beyond the import files' cap is refused before it is read.
  {
    QFile Huge(Dir.File("huge.vcf"));
    ASSERT_TRUE(Huge.open(QIODevice::WriteOnly));
    ASSERT_TRUE(Huge.resize(300LL * 1024 * 1024));
  }
  EXPECT_THROW(ImportContactsVCard(DB(), Dir.File("huge.vcf"), {}), EImportFileTooLarge);
  EXPECT_EQ(Stored(DB())->Count(), 0);

  // A picture claiming 30,000 by 30,000 pixels goes; its card stays, and the report names it.
  const QString Path = File("claim.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Big Pic\r\nN:Pic;Big;;;\r\nPHOTO;ENCODING=b;TYPE=PNG:" +
                                           PngClaiming(30000, 30000).toBase64() + "\r\nEND:VCARD\r\n");
  const TContactImportResult Result = ImportContactsVCard(DB(), Path, {});
  EXPECT_EQ(Result.Stored, 1);
  EXPECT_EQ(Result.DroppedPictures, QStringList{"Big Pic"});
  auto Contacts = Stored(DB());
  ASSERT_EQ(Contacts->Count(), 1);
  EXPECT_FALSE(Contacts->Items(0)->HasPicture());
}

TEST_F(ContactVCardExchangeTest, CancelInALargeImportStoresNothing)
{
  QByteArray Cards;
  for (int I = 0; I < 10000; ++I)
    Cards += QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:P %1\r\nN:%1;P;;;\r\nEND:VCARD\r\n").arg(I).toUtf8();
  const QString Path = File("many.vcf", Cards);
  // Cancel while the contacts are stored, and at the last moment before the commit.
  for (const int CancelAt : {5000, 10000})
  {
    TCancelImportDisplay Display;
    Display.CancelAt = CancelAt;
    SetStatusDisplay(&Display);
    const TContactImportResult Result = ImportContactsVCard(DB(), Path, {});
    SetStatusDisplay(nullptr);
    EXPECT_TRUE(Result.Cancelled) << CancelAt;
    EXPECT_EQ(Result.Stored, 0) << CancelAt;
    EXPECT_EQ(Stored(DB())->Count(), 0) << CancelAt;
  }
}

// A large import of dated cards ends with seconds of building what its store set aside, after
// the commit. Its window is served between those steps with the bar kept full, and a Cancel
// pressed then changes nothing: every card is stored and the import says so.
TEST_F(ContactVCardExchangeTest, AfterItsCommitALargeImportKeepsItsBarFullAndStoresEverything)
{
  class TLateCancelDisplay : public IStatusDisplay
  {
  public:
    void NextStep() override {}
    void Progress(int Position, int Maximum) override
    {
      Positions << Position;
      Full = Maximum;
    }
    // Pressed once the commit is behind: the bar is full first at the last moment a Cancel
    // undoes the store.
    bool Cancelled() override { return Positions.count(Full) > 1; }
    QList<int> Positions;
    int Full = -1;
  };
  QByteArray Cards;
  for (int I = 0; I < 200; ++I)
    Cards += QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:P %1\r\nN:%1;P;;;\r\nBDAY:19%2-03-04\r\nEND:VCARD\r\n")
               .arg(I)
               .arg(50 + I % 40)
               .toUtf8();
  const QString Path = File("dated.vcf", Cards);
  TLateCancelDisplay Display;
  SetStatusDisplay(&Display);
  const TContactImportResult Result = ImportContactsVCard(DB(), Path, {});
  SetStatusDisplay(nullptr);
  EXPECT_FALSE(Result.Cancelled);
  EXPECT_EQ(Result.Stored, 200);
  EXPECT_EQ(Stored(DB())->Count(), 200);
  ASSERT_EQ(Display.Full, 200);
  // Full before the commit, then once before each index built and before the file is made
  // durable: never back.
  const qsizetype FirstFull = Display.Positions.indexOf(200);
  EXPECT_GT(Display.Positions.size() - FirstFull, 4);
  for (qsizetype I = FirstFull; I < Display.Positions.size(); ++I)
    EXPECT_EQ(Display.Positions[I], 200) << I;
}

QByteArray DatedCards(int Count)
{
  QByteArray Cards;
  for (int I = 0; I < Count; ++I)
    Cards += QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:P %1\r\nN:%1;P;;;\r\nBDAY:19%2-03-04\r\nEND:VCARD\r\n")
               .arg(I)
               .arg(50 + I % 40)
               .toUtf8();
  return Cards;
}

// What a large write sets aside and must put back whatever became of the import.
int InactiveIndexes(TDB& DB)
{
  return DB.ReadFieldAsInteger(QStringLiteral(
    "select count(*) from rdb$indices where rdb$index_inactive=1 and rdb$relation_name in ('TASKS','LINKS')"));
}
int InactiveTriggers(TDB& DB)
{
  return DB.ReadFieldAsInteger(
    QStringLiteral("select count(*) from rdb$triggers where rdb$trigger_inactive=1 and rdb$relation_name='TASKS'"));
}

// The window's lists listen on the window's connection, which the import's large write reopens
// at its end, after the worker has committed and closed its connection; the reopen cancels the
// listeners, so an event posted before it may never reach them. Here the window starts
// listening at its last look at the import, once the worker's connection is gone: an event
// posted before then is never heard, as one lost in the reopen. A small import, whose events
// the triggers post at the worker's commit, and a large one, whose events' trigger the worker
// set aside.
TEST_F(ContactVCardExchangeTest, TheWindowHearsOfTheImportOnItsReopenedConnection)
{
  static QStringList Heard;
  class TListenLateDisplay : public IStatusDisplay
  {
  public:
    explicit TListenLateDisplay(TDatabase& DB) : FDB(DB) {}
    void NextStep() override {}
    void Progress(int Position, int Maximum) override
    {
      if (Listening || Maximum <= 0 || Position != Maximum || Attachments() > 1)
        return;
      Listening = true;
      FDB.AddEventAlert(QStringLiteral("CONTACT,TASK"), &Heard, [](const QString& Name) { Heard << Name; });
    }
    // The vault's connections but the one asking: the window's, and the worker's while it lives.
    int Attachments()
    {
      const std::unique_ptr<TDB> Asking = CreateDB(FDB);
      return Asking->ReadFieldAsInteger(QStringLiteral(
        "select count(*) from mon$attachments where mon$attachment_id<>current_connection and "
        "coalesce(mon$system_flag,0)=0"));
    }
    TDatabase& FDB;
    bool Listening = false;
  };
  for (const int Cards : {3, 200})
  {
    SCOPED_TRACE(Cards);
    TModelTestVault Window;
    Heard.clear();
    const QString Path = File(QStringLiteral("dated%1.vcf").arg(Cards), DatedCards(Cards));
    TListenLateDisplay Display(Window.DB());
    SetStatusDisplay(&Display);
    const TContactImportResult Result = ImportContactsVCard(Window.DB(), Path, {});
    SetStatusDisplay(nullptr);
    ASSERT_EQ(Result.Stored, Cards);
    ASSERT_TRUE(Display.Listening);
    EXPECT_TRUE(WaitUntil([] { return Heard.contains("CONTACT") && Heard.contains("TASK"); }))
      << Heard.join(u',').toStdString();
    EXPECT_TRUE(Window.DB().DB().ForcedWrites());
    EXPECT_EQ(InactiveTriggers(Window.DB()), 0);
  }
}

// The engine's work of an import runs beside the window: while the window's thread is inside one
// of its status calls after the commit, the worker goes on and builds the indexes the store set
// aside. An import whose engine steps ran on the window's thread would never get there.
TEST_F(ContactVCardExchangeTest, TheWindowIsServedWhileTheWorkerBuildsWhatTheStoreSetAside)
{
  class TWaitingDisplay : public IStatusDisplay
  {
  public:
    explicit TWaitingDisplay(TDB& DB) : FDB(DB) {}
    void NextStep() override {}
    void Progress(int Position, int Maximum) override
    {
      if (Maximum <= 0 || Position != Maximum || ++Full != 2)
        return;
      // The first look after the commit: connections of the window's own watch the worker.
      // Waiting ends, built or not, long after any build: an import that builds on this thread
      // fails here instead of hanging.
      QElapsedTimer Waited;
      Waited.start();
      AsideAtCommit = InactiveIndexes(*CreateDB(FDB));
      while (!BuiltMeanwhile && Waited.elapsed() < 120000)
        BuiltMeanwhile = InactiveIndexes(*CreateDB(FDB)) == 0;
    }
    TDB& FDB;
    int Full = 0;
    int AsideAtCommit = -1;
    bool BuiltMeanwhile = false;
  };
  const QString Path = File("dated.vcf", DatedCards(300));
  TWaitingDisplay Display(DB());
  SetStatusDisplay(&Display);
  const TContactImportResult Result = ImportContactsVCard(DB(), Path, {});
  SetStatusDisplay(nullptr);
  EXPECT_EQ(Result.Stored, 300);
  EXPECT_TRUE(Display.BuiltMeanwhile);
  EXPECT_GE(Display.AsideAtCommit, 0);
  EXPECT_EQ(InactiveIndexes(DB()), 0);
  EXPECT_EQ(InactiveTriggers(DB()), 0);
  EXPECT_EQ(Stored(DB())->Count(), 300);
}

// A failure of the engine on the worker reaches the caller as the engine's error once the
// worker has ended: nothing of the import is stored, what the vault held stays, and what the
// large write set aside is back in place, so that the next import works.
TEST_F(ContactVCardExchangeTest, AFailureOnTheWorkerRaisesAndLosesNothing)
{
  {
    TContactList List(DB());
    NewContact(List, "Kept", "Before");
    List.Store(false);
  }
  DB().ExecSQLStrings(1,
                      "create exception IMPORT_REFUSED 'refused by the test';\n"
                      "set term ^;\n"
                      "create trigger CONTACTS_REFUSE for CONTACTS before insert as begin "
                      "if ((select count(*) from CONTACTS) >= 150) then exception IMPORT_REFUSED; end^\n"
                      "set term ;^\n",
                      false);
  const QString Path = File("dated.vcf", DatedCards(200));
  try
  {
    ImportContactsVCard(DB(), Path, {});
    ADD_FAILURE() << "the refused import reported success";
  }
  catch (const Exception& Error)
  {
    EXPECT_TRUE(Error.Message().contains("refused by the test")) << Error.Message().toStdString();
  }
  auto After = Stored(DB());
  ASSERT_EQ(After->Count(), 1);
  EXPECT_EQ(After->Items(0)->GetFieldByID(ContactField::FirstName), "Kept");
  EXPECT_EQ(DB().ReadFieldAsInteger(QStringLiteral("select count(*) from TASKS")), 0);
  EXPECT_EQ(InactiveIndexes(DB()), 0);
  EXPECT_EQ(InactiveTriggers(DB()), 0);
  DB().ExecSQLStrings(1, "drop trigger CONTACTS_REFUSE;\n", false);
  EXPECT_EQ(ImportContactsVCard(DB(), Path, {}).Stored, 200);
  EXPECT_EQ(Stored(DB())->Count(), 201);
}

// The duplicates' question is the window's: it is asked on the calling thread while the worker
// waits for the answer.
TEST_F(ContactVCardExchangeTest, TheDuplicatesQuestionIsAskedOnTheCallingThread)
{
  {
    TContactList List(DB());
    NewContact(List, "Anna", "Berg");
    List.Store(false);
  }
  const QString Path = File("one.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Anna Berg\r\nN:Berg;Anna;;;\r\nEND:VCARD\r\n");
  TContactImportOptions Options;
  std::thread::id AskedOn;
  Options.AskDuplicates = [&AskedOn](int, TDuplicateChoice& Choice) {
    AskedOn = std::this_thread::get_id();
    Choice = TDuplicateChoice::Skip;
    return true;
  };
  const TContactImportResult Result = ImportContactsVCard(DB(), Path, Options);
  EXPECT_EQ(AskedOn, std::this_thread::get_id());
  EXPECT_EQ(Result.Left, 1);
  EXPECT_EQ(Stored(DB())->Count(), 1);
}
}
