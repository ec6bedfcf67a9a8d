/*
 * Checks how password entries are merged between a scripted phone and a test vault, with one entry
 * on each side. SetUp stores the profile and the entry, a first exchange pairs it with the
 * phone's, then a test changes either side and runs a second exchange. Within an exchange the
 * phone answers message type 12 with its page and confirms each type 13 push. The outcome is read
 * from the vault, from the returned pushes and from Records, which every exchange overwrites.
 * Three fixtures share this setup: one for the rule table, one for a reviewer's choices and one
 * for edits in the same millisecond as a record.
 */
#include <gtest/gtest.h>

#include "ModelTestVault.h"
#include "ScopedTimeZone.h"
#include "TestClock.h"
#include "TestPrompt.h"
#include "TestSupport.h"
#include "foundation/settings/Params.h"
#include "mobile/iphone/iPhoneSync.h"
#include "mobile/protocol/CommandMessage.h"
#include "mobile/protocol/PhoneCipher.h"
#include "sync/threads/SynchrThread.h"
#include "model/items/ThreadParam.h"
#include "model/types/PassEntry.h"
#include "model/types/PassEntryList.h"
#include "phone/ScriptedPhone.h"

using namespace ZelkTest;

namespace
{
// The profile stores this same pass that enciphers the phone's texts below; the two sides could
// not read each other otherwise.
const QString PhoneUUID = QStringLiteral("UUID-MERGE");
const QString Master = QStringLiteral("phone-pass");

// One line of the merge rules: the profile, what changed on each side since the pairing, and
// what the vault and the phone end with.
struct TMergeCase
{
  const char* Name;
  TSyncDirection Direction;
  // Goes into the profile, while ConflictReplace is a global setting that TearDown has to put
  // back.
  bool DeleteItems;
  bool ConflictReplace;
  int PhoneSeconds;       // the phone's change, seconds after the pairing; -1: deleted there
  int LocalSeconds;       // the desktop's change, seconds after the pairing; 0: none; -1: deleted
  const char* Password;   // the entry's password afterwards; nullptr: no entry
  const char* Operation;  // the operation the phone receives; nullptr: no push
  const char* Sent;       // the password sent with it, deciphered
  // The number of sync records expected for this device after the second exchange.
  int Records;
  int Choice = -1;  // the reviewer's choice of a conflict; -1: no reviewer
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TMergeCase. Without it a failure would print the struct's raw bytes.
void PrintTo(const TMergeCase& test, std::ostream* out)
{
  *out << test.Name;
}

class iPhoneSyncMergeTest : public ::testing::TestWithParam<TMergeCase>
{
protected:
  void SetUp() override
  {
    Params::Sync.ConflictReplace = GetParam().ConflictReplace;
    Profiles = std::make_unique<TThreadParamList>(Vault.DB());
    Profile = Profiles->AddNew();
    Profile->SetSyncType(stiPhone);
    Profile->SetItemTypes(ItemTypeBit(itPassEntry));
    Profile->SetDirection(GetParam().Direction);
    Profile->SetDeleteItems(GetParam().DeleteItems);
    Profile->FParams.SetValue(TiPhoneSync::DeviceIDKey, PhoneUUID);
    // With port 0 the system picks a free port, which is why Exchange asks the server for the
    // actual one.
    Profile->FParams.SetValue(TiPhoneSync::PortKey, "0");
    Profile->FParams.SetValue(TiPhoneSync::ConfirmationKey, "1");
    Profiles->Store(false);
    TiPhoneSync::StoreMasterPass(*Profile, Master);
    // Title and user name equal those Page sends, so the first exchange can pair the two entries.
    TPassEntryList entries(Vault.DB());
    TPassEntry* entry = entries.AddNew();
    entry->SetFieldByID(801, "Mail");
    entry->SetFieldByID(802, "alice");
    entry->SetFieldByID(803, "old");
    entries.Store(false);
  }

  // Both settings outlive the test object. A handler left behind would also hold references to the
  // locals of a finished test.
  void TearDown() override
  {
    Params::Sync.ConflictReplace = false;
    TSynchrThread::SetSynchrItemsHandler(nullptr);
  }

  // A page with the one phone password (unless deleted there) changed at the given moment.
  QString Page(bool present, const QString& password, const QDateTime& updated) const
  {
    // The check text is sent even when the password list is empty; an empty list is how a page
    // shows that the entry was deleted on the phone.
    QString text = "<command><type>11</type><id>0</id><checkText>" +
                   PhoneCipher::Encrypt(Master, PhoneCipher::CheckText()) + "</checkText><passwords>";
    if (present)
    {
      // The page carries the date in parts without a zone, so it is sent in UTC: noon in Berlin on
      // 5 March goes out as hour 11.
      const QDateTime utc = updated.toUTC();
      // The enciphered texts are filled in by one arg call, so nothing inside them can be taken
      // for a placeholder. The later calls each fill the lowest number left, from %4 for the year
      // to %9 for the second, so their order matters.
      text += QStringLiteral("<password><recordId>p1</recordId><title>%1</title><username>%2</username>"
                             "<password>%3</password><updated><year>%4</year><month>%5</month><day>%6</day>"
                             "<hour>%7</hour><minute>%8</minute><second>%9</second></updated></password>")
                .arg(PhoneCipher::Encrypt(Master, "Mail"), PhoneCipher::Encrypt(Master, "alice"),
                     PhoneCipher::Encrypt(Master, password))
                .arg(utc.date().year())
                .arg(utc.date().month())
                .arg(utc.date().day())
                .arg(utc.time().hour())
                .arg(utc.time().minute())
                .arg(utc.time().second());
    }
    return text + "</passwords></command>";
  }

  // One connection of the phone: it sends the page and confirms what it is sent.
  QStringList Exchange(const QString& page)
  {
    // A new object for each connection: only the vault and the profile carry anything over from
    // one exchange to the next.
    TiPhoneSync sync(Vault.DB(), *Profile, nullptr);
    TScriptedPhone phone;
    phone.OnMessage = [&](const QString& message) {
      if (message.contains("<type>12</type>"))
        phone.Send(page);
      else if (message.contains("<type>13</type>"))
      {
        // One status for each operation of the push. The phone's id for it is made from the
        // operation number, so operation 1 gets "n1"; a test below rebuilds that id.
        std::vector<TScriptedPhone::TStatus> statuses;
        for (const QString& opNum : ElementTexts(message, "opNum"))
          statuses.push_back({opNum, "0", "n" + opNum});
        phone.Send(TScriptedPhone::Statuses(13, statuses));
      }
    };
    EXPECT_TRUE(phone.Connect(sync.Server().Port()));
    phone.Send(TScriptedPhone::DeviceInfo(PhoneUUID, Clock.CurrentDateTime().toUTC()));
    // Records may be counted only once the closing message has come. EXPECT is used because ASSERT
    // cannot stand in a function that returns a value.
    EXPECT_TRUE(WaitUntil([&] { return phone.Received().contains(TCommandMessage::ControlText(4, 2)); }));
    Records = Vault.DB().ReadFieldAsInteger(
      QStringLiteral("select count(*) from SyncInfoView where SyncType=20 and idDevice=%1 and idDatabase=-6")
        .arg(sync.idDevice()));
    // Gives whole messages, not single operations, so an empty list means that nothing was sent to
    // the phone.
    return phone.Received().filter("<type>13</type>");
  }

  // Members are built in this order and destroyed in reverse: the zone is set before the clock
  // takes its local noon, and the profiles go before the vault they were opened on.
  ScopedTimeZone Zone{"Europe/Berlin"};
  TTestClock Clock{QDateTime(QDate(2024, 3, 5), QTime(12, 0, 0))};
  TModelTestVault Vault;
  std::unique_ptr<TThreadParamList> Profiles;
  // Points into Profiles and is valid only as long as that list.
  TThreadParam* Profile = nullptr;
  int Records = 0;
};

TEST_P(iPhoneSyncMergeTest, TheRulesDecideWhichSideWins)
{
  const TMergeCase& test = GetParam();
  const QDateTime paired = Clock.CurrentDateTime();
  // The first exchange pairs the equal entries (title and user name) without copying.
  ASSERT_TRUE(Exchange(Page(true, "old", paired)).isEmpty());
  ASSERT_EQ(Records, 1);

  TPassEntryList entries(Vault.DB());
  entries.LoadAll();
  ASSERT_EQ(entries.Count(), 1);
  // The clock is moved before the edit so that the edit is stamped with that moment. A deletion
  // happens at the pairing moment, and 0 leaves the desktop alone.
  if (test.LocalSeconds > 0)
  {
    Clock.Set(paired.addSecs(test.LocalSeconds));
    entries.Items(0)->SetFieldByID(803, "desk");
    entries.Store(false);
  }
  else if (test.LocalSeconds < 0)
    entries.DeleteItem(entries.Items(0), true, nullptr, false);
  // Later than every change in the table, the latest of which is at 30 seconds, so the second
  // exchange sees them all as past.
  Clock.Set(paired.addSecs(60));

  // The one entry of the vault is the whole kind: its deletion by the phone is asked about.
  TTestPrompt prompt;
  prompt.MessageAnswers = {IDYES};
  // The phone's password reads "phone" even where its date is not to count as a change, so a wrong
  // copy would show. For a deleted entry the date goes unused, and max only keeps -1 out of it.
  const QStringList pushes =
    Exchange(Page(test.PhoneSeconds >= 0, "phone", paired.addSecs(std::max(test.PhoneSeconds, 0))));

  entries.LoadAll();
  if (test.Password)
  {
    ASSERT_EQ(entries.Count(), 1);
    EXPECT_EQ(entries.Items(0)->GetFieldByID(803), test.Password);
  }
  else
  {
    EXPECT_EQ(entries.Count(), 0);
  }
  if (test.Operation)
  {
    ASSERT_EQ(pushes.size(), 1);
    EXPECT_EQ(ElementTexts(pushes[0], "operation"), QStringList{test.Operation});
    // A deletion carries no password to compare.
    if (test.Sent)
    {
      EXPECT_EQ(PhoneCipher::Decrypt(Master, ElementTexts(pushes[0], "password").value(0)), test.Sent);
    }
  }
  else
  {
    EXPECT_TRUE(pushes.isEmpty()) << pushes.join("\n").toStdString();
  }
  EXPECT_EQ(Records, test.Records);
}

// A phone change counts only when it is more than ten seconds after the pairing: at 10 the vault
// keeps "old", at 11 it takes "phone". If both sides changed and replacing is on, the newer one
// wins and a tie goes to the phone: 20 against 20 gives "phone", 20 against 30 gives "desk" and a
// push. The pushed operations are "0" for a new entry, "1" for a changed one and "2" for a deleted
// one.
INSTANTIATE_TEST_SUITE_P(
  Cases, iPhoneSyncMergeTest,
  ::testing::Values(
    TMergeCase{"PhoneTenSecondsLaterIsUnchanged", sd2Way, true, false, 10, 0, "old", nullptr, nullptr, 1},
    TMergeCase{"PhoneElevenSecondsLaterWins", sd2Way, true, false, 11, 0, "phone", nullptr, nullptr, 1},
    TMergeCase{"DesktopChangeGoesToThePhone", sd2Way, true, false, 10, 5, "desk", "1", "desk", 1},
    TMergeCase{"BothChangedWithoutReplaceStayApart", sd2Way, true, false, 30, 5, "desk", nullptr, nullptr, 1},
    TMergeCase{"BothChangedAtOnceThePhoneWins", sd2Way, true, true, 20, 20, "phone", nullptr, nullptr, 1},
    TMergeCase{"BothChangedTheNewerDesktopWins", sd2Way, true, true, 20, 30, "desk", "1", "desk", 1},
    TMergeCase{"FromTheDesktopOverridesThePhone", sdFromZELK, true, false, 30, 0, "old", "1", "old", 1},
    TMergeCase{"ToTheDesktopOverridesTheDesktop", sdToZELK, true, false, 0, 5, "phone", nullptr, nullptr, 1},
    TMergeCase{"DeletedOnThePhoneIsDeletedHere", sd2Way, true, false, -1, 0, nullptr, nullptr, nullptr, 0},
    TMergeCase{"DeletedOnThePhoneStaysWithoutTheFlag", sd2Way, false, false, -1, 0, "old", nullptr, nullptr, 1},
    TMergeCase{"DeletedOnThePhoneIsSentAgainFromTheDesktop", sdFromZELK, false, false, -1, 0, "old", "0", "old", 1},
    TMergeCase{"DeletedHereIsDeletedOnThePhone", sd2Way, true, false, 0, -1, nullptr, "2", nullptr, 0},
    TMergeCase{"DeletedHereComesBackToTheDesktop", sdToZELK, false, false, 0, -1, "phone", nullptr, nullptr, 1}),
  [](const auto& info) { return std::string(info.param.Name); });
}

namespace
{
// Both sides changed, without "ConflictReplace": the reviewer decides.
class iPhoneSyncConflictTest : public iPhoneSyncMergeTest
{
};

// Phone and desktop both change the password after the pairing, at 30 and 5 seconds, and the
// handler stands in for the person who decides.
TEST_P(iPhoneSyncConflictTest, TheReviewerSeesThePhoneVersionAndItsChoiceIsApplied)
{
  const TMergeCase& test = GetParam();
  const QDateTime paired = Clock.CurrentDateTime();
  ASSERT_TRUE(Exchange(Page(true, "old", paired)).isEmpty());
  TPassEntryList entries(Vault.DB());
  entries.LoadAll();
  Clock.Set(paired.addSecs(test.LocalSeconds));
  entries.Items(0)->SetFieldByID(803, "desk");
  entries.Store(false);
  Clock.Set(paired.addSecs(60));
  // Joins the record's moment, phone id and hash into one string, so a single comparison shows
  // whether any of them changed.
  const QString recordBefore = Vault.DB().ReadFieldAsString(
    "select LastChanged || '/' || idRecord || '/' || Hash from SyncInfoView where SyncType=20 and idDatabase=-6");

  QStringList seen;
  // Must be set before the exchange that meets the conflict. It notes the phone's side of each
  // item and writes the case's choice into it.
  TSynchrThread::SetSynchrItemsHandler([&](std::vector<TSyncItems>& items, const QString&, const QString&) {
    for (TSyncItems& item : items)
    {
      seen << item.Title2 << item.Text2;
      item.Direction = test.Choice;
    }
    return true;
  });
  const QStringList pushes = Exchange(Page(true, "phone", paired.addSecs(test.PhoneSeconds)));

  // Exactly one item was shown, once. Its text has the title and user name but not the password.
  EXPECT_EQ(seen, (QStringList{"Mail", "Mail\r\nalice\r\n\r\n"}));
  entries.LoadAll();
  ASSERT_EQ(entries.Count(), 1);
  EXPECT_EQ(entries.Items(0)->GetFieldByID(803), test.Password);
  EXPECT_EQ(pushes.size(), test.Operation ? 1 : 0);
  const QString recordAfter = Vault.DB().ReadFieldAsString(
    "select LastChanged || '/' || idRecord || '/' || Hash from SyncInfoView where SyncType=20 and idDatabase=-6");
  // Skipping must leave the record untouched, while taking either version must change it.
  EXPECT_EQ(recordAfter == recordBefore, test.Choice == 2)
    << recordBefore.toStdString() << " " << recordAfter.toStdString();
}

// The last number is the choice: 0 keeps the desktop's version and pushes it, 1 takes the phone's,
// and 2 leaves both sides as they are.
INSTANTIATE_TEST_SUITE_P(
  Cases, iPhoneSyncConflictTest,
  ::testing::Values(TMergeCase{"TheDesktopVersion", sd2Way, true, false, 30, 5, "desk", "1", "desk", 1, 0},
                    TMergeCase{"ThePhoneVersion", sd2Way, true, false, 30, 5, "phone", nullptr, nullptr, 1, 1},
                    TMergeCase{"Skipped", sd2Way, true, false, 30, 5, "desk", nullptr, nullptr, 1, 2}),
  [](const auto& info) { return std::string(info.param.Name); });
}

namespace
{
// The records of a connection against the desktop's edits right after it.
class iPhoneSyncStampTest : public iPhoneSyncMergeTest
{
};

TEST_P(iPhoneSyncStampTest, AnEditInTheMillisecondOfTheRecordsGoesToThePhoneAndWhatWasSentDoesNotComeBack)
{
  // Sets the pairing a second after the entry was created in SetUp, so only the later edit shares
  // its moment with the record.
  Clock.Advance(1000);
  const QDateTime paired = Clock.CurrentDateTime();
  ASSERT_TRUE(Exchange(Page(true, "old", paired)).isEmpty());
  // The clock has not moved: the edit has the moment the pair's record was stored.
  TPassEntryList entries(Vault.DB());
  entries.LoadAll();
  entries.Items(0)->SetFieldByID(803, "desk");
  entries.Store(false);

  Clock.Advance(60 * 1000);
  // The phone's page is unchanged, so the push can come only from the desktop's edit. That edit is
  // no later than the record, so equal moments must count as changed.
  const QStringList pushes = Exchange(Page(true, "old", paired));
  ASSERT_EQ(pushes.size(), 1);
  EXPECT_EQ(PhoneCipher::Decrypt(Master, ElementTexts(pushes[0], "password").value(0)), "desk");

  // The phone stored what it was sent at that moment: neither side changed since.
  const QDateTime sent = Clock.CurrentDateTime();
  Clock.Advance(60 * 1000);
  // The phone's date equals the moment of the last exchange and must not be taken as a change of
  // its own.
  EXPECT_TRUE(Exchange(Page(true, "desk", sent)).isEmpty());
  entries.LoadAll();
  EXPECT_EQ(entries.Items(0)->GetFieldByID(803), "desk");
}

TEST_P(iPhoneSyncStampTest, AnEntryEditedInTheMillisecondItWasSentAsNewGoesToThePhoneAgain)
{
  Clock.Advance(1000);
  const QDateTime sent = Clock.CurrentDateTime();
  // The phone has no entry yet, so the desktop's goes out as new instead of being paired.
  const QStringList first = Exchange(Page(false, {}, sent));
  ASSERT_EQ(first.size(), 1);
  ASSERT_EQ(ElementTexts(first[0], "operation"), QStringList{"0"});
  ASSERT_EQ(Records, 1);
  // The phone took it under the id its status gave; the clock has not moved for the edit.
  const QString id = "n" + ElementTexts(first[0], "opNum").value(0);
  TPassEntryList entries(Vault.DB());
  entries.LoadAll();
  entries.Items(0)->SetFieldByID(803, "desk");
  entries.Store(false);

  Clock.Advance(60 * 1000);
  // Page writes the id p1, so it is swapped for the one the phone gave in its status. With p1 the
  // recorded entry would look deleted on the phone and another one added.
  const QStringList pushes =
    Exchange(Page(true, "old", sent).replace("<recordId>p1</recordId>", "<recordId>" + id + "</recordId>"));
  ASSERT_EQ(pushes.size(), 1);
  // The entry goes as a change to the one already there, not as a second new entry.
  EXPECT_EQ(ElementTexts(pushes[0], "operation"), QStringList{"1"});
  EXPECT_EQ(PhoneCipher::Decrypt(Master, ElementTexts(pushes[0], "password").value(0)), "desk");
}

// These tests read only the direction and the two flags, through SetUp; the other values just fill
// the struct.
INSTANTIATE_TEST_SUITE_P(Cases, iPhoneSyncStampTest,
                         ::testing::Values(TMergeCase{"TwoWay", sd2Way, true, false, 0, 0, nullptr, nullptr, nullptr, 1}),
                         [](const auto& info) { return std::string(info.param.Name); });
}
