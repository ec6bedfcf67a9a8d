// Hostile peers against both phone engines on loopback: whatever a peer that has not proved
// itself as the paired phone sends, the vault stays as it was, no vault value leaves, and the
// connection is closed.
#include <gtest/gtest.h>

#include <QFile>
#include <memory>

#include "ModelTestVault.h"
#include "ScopedTimeZone.h"
#include "TestClock.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "TestSupport.h"
#include "android/SilentAnnouncer.h"
#include "foundation/crypto/ContentHash.h"
#include "mobile/android/AndroidSync.h"
#include "mobile/iphone/Bonjour.h"
#include "mobile/iphone/iPhoneSync.h"
#include "mobile/protocol/CommandMessage.h"
#include "mobile/protocol/PhoneCipher.h"
#include "mobile/protocol/PhoneProfile.h"
#include "model/items/SyncInfo.h"
#include "model/items/ThreadParam.h"
#include "model/types/PassEntry.h"
#include "model/types/PassEntryList.h"
#include "phone/ScriptedAndroid.h"
#include "phone/ScriptedPhone.h"

using namespace ZelkTest;

namespace
{
const QString PairedID = QStringLiteral("PAIRED-PHONE");
const QString Master = QStringLiteral("phone-pass");
constexpr int ClientID = 77;
const QStringList Titles{"Mail", "Bank", "Shop", "Club", "Work"};

enum class TEngine
{
  iPhone,
  Android
};

// What the peer does: announce itself (with an id, or not at all), send pages of its own right
// after, answer the engine's first request, or send a page once it was told to go.
struct TPeerCase
{
  std::string Name;
  TEngine Engine;
  bool Announce = true;
  QString ID = PairedID;
  QStringList Pages;
  // Pages from the fuzz corpus of the Android messages, by file name.
  QStringList Seeds;
  QString Answer;
  bool PageAfterDisconnect = false;
  // The profile's own paired id.
  QString ProfileID = PairedID;
  // The answer to a question about a mass deletion; -1: no question expected.
  int MassAnswer = -1;
  // The kinds the run syncs besides password entries.
  TItemTypes MoreKinds = 0;
  // Bytes the peer writes as they are instead of whole pages (half a message, one over the bound).
  QByteArray Raw;
  // The peer then stays silent while the clock moves on by this many seconds.
  int SilentSeconds = 0;
};

void PrintTo(const TPeerCase& test, std::ostream* out)
{
  *out << test.Name;
}

// A data page of a type with nothing in it: the last page, so that the engine would merge it.
QString EmptyPage(int type)
{
  return QStringLiteral("<command><type>%1</type><id>0</id><count>0</count></command>").arg(type);
}

QString CheckText(TEngine engine, const QString& password)
{
  return PhoneCipher::Encrypt(password, engine == TEngine::iPhone ? PhoneCipher::CheckText()
                                                                  : TAndroidServerExt::CheckText());
}

// The last password page of either engine, with its check text (none when empty) and no entry.
QString PasswordsPage(TEngine engine, const QString& check)
{
  if (engine == TEngine::Android)
    return AndroidPhone::PasswordsPage(0, check, {}, {});
  const QString checkText = check.isEmpty() ? QString() : "<checkText>" + check + "</checkText>";
  return "<command><type>11</type><id>0</id><count>0</count>" + checkText + "<passwords></passwords></command>";
}

class PhoneSessionTest : public ::testing::TestWithParam<TPeerCase>
{
protected:
  void SetUp() override
  {
    Bonjour::Unload();
    const TPeerCase& test = GetParam();
    Profiles = std::make_unique<TThreadParamList>(Vault.DB());
    Profile = Profiles->AddNew();
    Profile->SetSyncType(test.Engine == TEngine::iPhone ? stiPhone : stAndroid);
    Profile->SetName("Phone");
    Profile->SetItemTypes(ItemTypeBit(itPassEntry) | test.MoreKinds);
    Profile->FParams.SetValue(PhoneProfile::DeviceIDKey, test.ProfileID);
    Profile->FParams.SetValue(PhoneProfile::PortKey, "0");
    Profile->FParams.SetValue(PhoneProfile::ConfirmationKey, "1");
    Profile->FParams.SetValue("SyncAttachm", "0");
    Profiles->Store(false);
    PhoneProfile::StoreMasterPass(*Profile, Master);

    // Five entries paired with the phone in an earlier run: a page without them would delete them.
    TPassEntryList entries(Vault.DB());
    for (const QString& title : Titles)
    {
      TPassEntry* entry = entries.AddNew();
      entry->SetFieldByID(801, title);
      entry->SetFieldByID(803, "secret-" + title);
    }
    entries.Store(false);
    const bool iPhone = test.Engine == TEngine::iPhone;
    TSyncInfoList records(Vault.DB(), iPhone ? stiPhone : stAndroid);
    records.Load(iPhone ? TiPhoneSync::DeviceID(PairedID) : ClientID,
                 iPhone ? TiPhoneSync::PassEntriesKind : TAndroidSync::PassEntriesKind);
    for (int i = 0; i < entries.Count(); ++i)
      records.Add(iPhone ? GetStrHashInt64(QStringLiteral("p%1").arg(i)) : i + 1, entries.Items(i)->FidItem, 0,
                  QString());
    records.Store(false, false);
    Before = Counts();
  }

  QStringList Counts()
  {
    QStringList counts;
    for (const char* table : {"PassEntries", "SyncInfo", "Contacts", "ToDos"})
      counts << QString::number(
        Vault.DB().ReadFieldAsInteger(QStringLiteral("select count(*) from %1").arg(QString::fromLatin1(table))));
    TPassEntryList entries(Vault.DB());
    entries.LoadAll();
    counts << QString::number(entries.Count());
    for (const char* table : {"Tasks", "Notes", "NoteTrees", "Attachments", "Categories", "TaskFields"})
      counts << QString::number(
        Vault.DB().ReadFieldAsInteger(QStringLiteral("select count(*) from %1").arg(QString::fromLatin1(table))));
    return counts;
  }

  // Runs the peer against the engine; true once the desktop closed the connection.
  bool Run(uint16_t port, TEngine engine)
  {
    const TPeerCase& test = GetParam();
    TScriptedPhone phone;
    bool answered = false, paged = false;
    // Pages of its own go once the desktop took the announcement and spoke.
    auto sendPages = [&] {
      paged = true;
      for (const QString& page : test.Pages)
        phone.Send(page);
      for (const QString& seed : test.Seeds)
      {
        QFile file(SourcePath("tests/fuzz/corpus/AndroidMessages/" + seed));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << seed.toStdString();
        const QByteArray bytes = file.readAll();
        phone.SendBytes(bytes.mid(bytes.indexOf("<command>")));
      }
    };
    phone.OnMessage = [&](const QString& message) {
      if (!paged)
        sendPages();
      if (!answered && !test.Answer.isEmpty() && !message.contains("<type>4</type>"))
      {
        answered = true;
        phone.Send(test.Answer);
      }
    };
    if (!phone.Connect(port))
      return false;
    if (test.Announce)
      phone.Send(engine == TEngine::iPhone
                   ? TScriptedPhone::DeviceInfo(test.ID, Clock.CurrentDateTime().toUTC())
                   : AndroidPhone::DeviceInfo(test.ID, ClientID, Clock.CurrentDateTime().toUTC()));
    if (!test.Announce)
      sendPages();
    if (!test.Raw.isEmpty())
      phone.SendBytes(test.Raw);
    if (test.SilentSeconds > 0)
    {
      // An announced phone is silent once the desktop asked it for something.
      if (test.Announce)
        WaitUntil([&] { return !phone.Received().isEmpty(); });
      phone.Settle();
      Clock.Advance(test.SilentSeconds * 1000LL);
    }
    if (test.PageAfterDisconnect)
    {
      WaitUntil([&] { return phone.Received().contains(TCommandMessage::ControlText(4, 6)); });
      phone.Send(PasswordsPage(engine, CheckText(engine, Master)));
    }
    // The paired phone's run ends with the desktop's "done"; a stranger's with the closed socket.
    if (test.MassAnswer >= 0)
      WaitUntil([&] { return phone.Received().contains(TCommandMessage::ControlText(4, 2)); }, 5000);
    const bool closed = test.MassAnswer < 0 && phone.WaitForDisconnect(5000);
    Received = phone.Received();
    return closed;
  }

  ScopedTimeZone Zone{"Europe/Berlin"};
  TTestClock Clock{QDateTime(QDate(2024, 3, 5), QTime(12, 0, 0))};
  TSilentAnnouncer Announcer;
  TTestLanguage Language{{4241}};
  TModelTestVault Vault;
  TTestPrompt Prompt;
  std::unique_ptr<TThreadParamList> Profiles;
  TThreadParam* Profile = nullptr;
  QStringList Before;
  QStringList Received;
  QStringList Log;
};

TEST_P(PhoneSessionTest, AStrangerChangesNothingLearnsNothingAndIsDisconnected)
{
  const TPeerCase& test = GetParam();
  bool closed = false;
  // A profile that paired no phone has no server to reach.
  const bool listens = !test.ProfileID.isEmpty();
  if (test.Engine == TEngine::iPhone)
  {
    TiPhoneSync sync(Vault.DB(), *Profile, nullptr);
    sync.OnLog = [this](const QString& line) { Log << line; };
    if (test.MoreKinds)
      sync.SetSyncItems(ItemTypeBit(itPassEntry) | test.MoreKinds);
    EXPECT_EQ(sync.Server().Active(), listens);
    closed = !listens || Run(sync.Server().Port(), test.Engine);
  }
  else
  {
    TAndroidSync sync(Vault.DB(), *Profile, nullptr);
    sync.OnLog = [this](const QString& line) { Log << line; };
    if (test.MoreKinds)
      sync.SetKinds(ItemTypeBit(itPassEntry) | test.MoreKinds);
    EXPECT_EQ(sync.Server().Active(), listens);
    closed = !listens || Run(sync.Server().Port(), test.Engine);
  }
  EXPECT_TRUE(closed) << Received.join("\n").toStdString() << "\n" << Log.join("\n").toStdString();
  EXPECT_EQ(Counts(), Before);
  for (const QString& message : Received)
  {
    // Requests and control messages only: no push, and no title of the vault.
    EXPECT_FALSE(message.contains("<type>13</type>") || message.contains("<type>10</type>") ||
                 message.contains("<type>3</type>") || message.contains("<type>7</type>"))
      << message.toStdString();
    for (const QString& title : Titles)
      EXPECT_FALSE(message.contains(title)) << message.toStdString();
  }
}

using PhoneDeletionTest = PhoneSessionTest;

TEST_P(PhoneDeletionTest, ThePairedPhoneDeletingMostOfTheEntriesIsAskedAboutFirst)
{
  const TPeerCase& test = GetParam();
  Prompt.MessageAnswers = {test.MassAnswer};
  if (test.Engine == TEngine::iPhone)
  {
    TiPhoneSync sync(Vault.DB(), *Profile, nullptr);
    sync.OnLog = [this](const QString& line) { Log << line; };
    Run(sync.Server().Port(), test.Engine);
  }
  else
  {
    TAndroidSync sync(Vault.DB(), *Profile, nullptr);
    sync.OnLog = [this](const QString& line) { Log << line; };
    Run(sync.Server().Port(), test.Engine);
  }
  ASSERT_EQ(Prompt.Messages, QStringList{"T4241"}) << Log.join("\n").toStdString();
  const QStringList after = Counts();
  EXPECT_EQ(after[4], test.MassAnswer == IDYES ? "0" : "5") << "the live entries";
  if (test.MassAnswer != IDYES)
  {
    EXPECT_EQ(after, Before);
  }
  else
  {
    // A deletion that is kept goes to the trash, from where the entries can be put back.
    TPassEntryList trash(Vault.DB(), true);
    trash.LoadAll();
    EXPECT_EQ(trash.Count(), Titles.size());
    UndeletePassEntries(Vault.DB(), trash.GetID());
    EXPECT_EQ(Counts()[4], "5");
  }
  for (const QString& message : Received)
    EXPECT_FALSE(message.contains("<type>13</type>")) << "nothing is pushed to the phone";
}

INSTANTIATE_TEST_SUITE_P(Phones, PhoneDeletionTest, ::testing::ValuesIn([] {
                           std::vector<TPeerCase> cases;
                           for (const TEngine engine : {TEngine::iPhone, TEngine::Android})
                             for (const int answer : {IDNO, IDYES})
                             {
                               TPeerCase test;
                               test.Engine = engine;
                               test.Name = std::string(engine == TEngine::iPhone ? "iPhone" : "Android") +
                                           (answer == IDYES ? "Yes" : "No");
                               // The phone proves itself and has no entry left.
                               test.Answer = PasswordsPage(engine, CheckText(engine, Master));
                               test.MassAnswer = answer;
                               cases.push_back(test);
                             }
                           return cases;
                         }()),
                         [](const auto& info) { return info.param.Name; });

std::vector<TPeerCase> PeerCases()
{
  std::vector<TPeerCase> cases;
  for (const TEngine engine : {TEngine::iPhone, TEngine::Android})
  {
    const std::string prefix = engine == TEngine::iPhone ? "iPhone" : "Android";
    const QString rightPage = PasswordsPage(engine, CheckText(engine, Master));
    auto add = [&](const std::string& name, auto setUp) {
      TPeerCase test;
      test.Name = prefix + name;
      test.Engine = engine;
      setUp(test);
      cases.push_back(test);
    };
    add("NoDeviceInfo", [&](TPeerCase& test) {
      test.Announce = false;
      test.Pages = {rightPage};
    });
    add("WrongID", [&](TPeerCase& test) {
      test.ID = "ANOTHER-PHONE";
      test.Pages = {rightPage};
    });
    add("EmptyID", [&](TPeerCase& test) {
      test.ID = "";
      test.Pages = {rightPage};
    });
    add("EmptyIDOnBothSides", [&](TPeerCase& test) {
      test.ID = "";
      test.ProfileID = "";
      test.Pages = {rightPage};
    });
    add("RightIDWithoutCheckText", [&](TPeerCase& test) { test.Answer = PasswordsPage(engine, ""); });
    add("RightIDWithAWrongCheckText",
        [&](TPeerCase& test) { test.Answer = PasswordsPage(engine, CheckText(engine, "guessed")); });
    add("PageForAKindTheProfileDoesNotSync", [&](TPeerCase& test) { test.Answer = EmptyPage(8); });
    if (engine == TEngine::iPhone)
      // The paired phone answers the desktop's first request with contacts, before it proved
      // its master password.
      add("ContactsBeforeTheCheckText", [&](TPeerCase& test) {
        test.MoreKinds = ItemTypeBit(itContact) | ItemTypeBit(itTask) | ItemTypeBit(itToDo);
        test.Answer = "<command><type>1</type><id>0</id><count>1</count><contacts><contact><recordId>1</recordId>"
                      "<firstName>Eve</firstName></contact></contacts></command>";
      });
    add("SecondDeviceInfo", [&](TPeerCase& test) {
      test.Pages = {engine == TEngine::iPhone
                      ? TScriptedPhone::DeviceInfo(PairedID, QDateTime(QDate(2024, 3, 5), QTime(11, 0)))
                      : AndroidPhone::DeviceInfo(PairedID, ClientID, QDateTime(QDate(2024, 3, 5), QTime(11, 0))),
                    rightPage};
    });
    // A page over the bound of a phone not yet accepted (64 KiB) is cut off there.
    add("OversizedPageFromAStranger", [&](TPeerCase& test) {
      test.Announce = false;
      test.Raw = "<command><type>11</type><id>0</id><passwords><password><title>" + QByteArray(70 * 1024, 'A');
    });
    add("HalfMessageFromAStrangerHeld30Seconds", [&](TPeerCase& test) {
      test.Announce = false;
      test.Raw = "<command><type>4</type><id>3</id><UUID>" + PairedID.toUtf8();
      test.SilentSeconds = 30;
    });
    // The paired phone is asked to prove itself and says nothing more.
    add("SilentAfterTheFirstRequestFor120Seconds", [&](TPeerCase& test) { test.SilentSeconds = 120; });
    add("PageAfterTheDisconnect", [&](TPeerCase& test) {
      test.ID = "ANOTHER-PHONE";
      test.PageAfterDisconnect = true;
    });
    const std::vector<int> kinds = engine == TEngine::iPhone
                                     ? std::vector<int>{1, 3, 5, 7, 8, 10, 13}
                                     : std::vector<int>{1, 3, 5, 7, 8, 10, 13, 14, 16, 17, 19, 20, 22, 24, 25};
    if (engine == TEngine::Android)
    {
      // The seeds that once crashed the engine: a contacts page, then a to-do page.
      add("FuzzSeedsFromAStranger", [&](TPeerCase& test) {
        test.Announce = false;
        test.Seeds = {"contacts-page", "tasks-page"};
      });
      add("FuzzSeedsFromThePairedPhone", [&](TPeerCase& test) { test.Seeds = {"contacts-page", "tasks-page"}; });
      // The paired phone answers the desktop's first request with a page of another kind, each
      // holding an item, before it proved its master password.
      const std::vector<std::pair<std::string, QString>> kindPages = {
        {"Contacts", "<command><type>20</type><id>0</id><count>1</count><contacts><contact><id>1</id>"
                     "<lastChanged>2024-03-05 10:00:00</lastChanged><firstName>Eve</firstName></contact></contacts>"
                     "</command>"},
        {"AddressBook", "<command><type>1</type><id>0</id><count>1</count><contact><id>1</id>"
                        "<displayName>Eve</displayName></contact></command>"},
        {"ToDos", "<command><type>8</type><id>0</id><taskLists><taskList><id>1</id><title>Evil</title></taskList>"
                  "</taskLists><tasks><task><id>1</id><lastChanged>2024-03-05 10:00:00</lastChanged>"
                  "<title>Evil</title><listId>1</listId></task></tasks></command>"},
        {"Calendar", "<command><type>17</type><id>0</id><categories><category><id>1</id><name>Evil</name>"
                     "</category></categories><zelkEvents><zelkEvent><id>1</id><title>Evil</title>"
                     "</zelkEvent></zelkEvents></command>"},
        {"Notes", "<command><type>14</type><id>0</id><noteTrees><noteTree><id>1</id><title>Evil</title></noteTree>"
                  "</noteTrees><notes><note><id>1</id><title>Evil</title></note></notes></command>"},
        {"Attachments", AndroidPhone::AttachmentsPage({{"1", {"evil.txt", "evil"}}}, false, {"1"})}};
      for (const auto& [kind, page] : kindPages)
        add(kind + "BeforeTheCheckText", [&](TPeerCase& test) {
          test.MoreKinds = ItemTypeBit(itContact) | ItemTypeBit(itTask) | ItemTypeBit(itToDo) | ItemTypeBit(itNote);
          test.Answer = page;
        });
    }
    for (const int type : kinds)
      add("UnsolicitedPageOfType" + std::to_string(type), [&](TPeerCase& test) { test.Pages = {EmptyPage(type)}; });
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Peers, PhoneSessionTest, ::testing::ValuesIn(PeerCases()),
                         [](const auto& info) { return info.param.Name; });
}
