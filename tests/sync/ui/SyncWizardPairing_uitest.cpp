/*
 * Pairs scripted iPhones and Android devices with the sync wizard over real ports and checks its
 * questions, its pages and the profile it leaves in the vault. On the pairing page the wizard has
 * a listening server; a scripted phone connects to its port and sends its device information, and
 * the question this raises is answered from Prompt.MessageAnswers, which has to be filled before.
 * Profile starts reach a factory that notes the id and whether the pairing port was free at that
 * moment. The start comes only after the wizard is gone, so tests that look at it keep the wizard
 * in an inner scope. Further tests cover changing the port, late answers, phones that leave and
 * pairing an existing profile again.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QStackedWidget>
#include <QHostAddress>
#include <QTcpServer>
#include <QTimer>
#include <deque>
#include <optional>

#include "ModelTestVault.h"
#include "ScriptedAndroid.h"
#include "ScriptedPhone.h"
#include "TestClock.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "MachineLock.h"
#include "TestSupport.h"
#include "foundation/core/MainThreadCall.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/Edit.h"
#include "foundation/ui/InputTextDialog.h"
#include "mobile/android/AndroidServerExt.h"
#include "mobile/iphone/iPhoneServer.h"
#include "mobile/protocol/CommandMessage.h"
#include "mobile/protocol/ServerSupport.h"
#include "model/items/ThreadParam.h"
#include "model/types/Calendar.h"
#include "sync/threads/SyncThreadList.h"
#include "sync/ui/SyncWizardDialog.h"

using namespace ZelkTest;

// Pairing an iPhone in the sync wizard: the port search, the owner's answer to the phone that
// connects, the opt-in for password entries and what the stored profile holds.
namespace
{
// Stands in for a phone profile's own thread, so that a start can be noted without a second server
// taking the port.
class TStartedThread : public TBaseSynchrThread
{
public:
  using TBaseSynchrThread::TBaseSynchrThread;

protected:
  void ExecuteSync() override {}
};

// Serves the iPhone and the Android tests alike; SyncWizardAndroidTest is another name for it.
class SyncWizardPairingTest : public ::testing::Test
{
protected:
  // The phone servers take the program's fixed ports, as those of another run's tests would.
  TMachineLock PhonePorts{QStringLiteral("phone-ports")};

  SyncWizardPairingTest()
  {
    // Both types get the factory, as several tests loop over the two within one fixture.
    for (TSyncType Type : {stiPhone, stAndroid})
      SetThreadFactory(Type, [this](int32_t id, TDB* DB) {
        // Only the latest start decides StartedWhilePortFree, while Started keeps every id in
        // order.
        Started.push_back(id);
        // The wizard's server must be gone: the profile's own thread listens on the port.
        StartedWhilePortFree = PortFree(PairingPort);
        return std::make_unique<TStartedThread>(id, DB, true);
      });
  }
  ~SyncWizardPairingTest() override
  {
    // Runs before the members are destroyed, so the threads are dealt with while the vault is
    // still there; after that the factories that captured this are taken out.
    ThreadsDone();
    for (TSyncType Type : {stiPhone, stAndroid})
      SetThreadFactory(Type, {});
    MainThreadCall::CloseCalls(false);
  }

  // Tries to listen on the port and lets it go again when probe is destroyed. The answer holds for
  // that moment only, and false can mean the wizard as well as another program.
  static bool PortFree(uint16_t Port)
  {
    QTcpServer probe;
    return probe.listen(QHostAddress::Any, Port);
  }

  std::unique_ptr<TThreadParamList> Profiles()
  {
    // A new list read from the database at each call, so choices not yet stored do not show in it.
    auto List = std::make_unique<TThreadParamList>(Vault.DB());
    List->LoadAll();
    return List;
  }

  // Goes to the pairing page and lets the phone of the wizard's type (an iPhone "Anna's phone",
  // an Android device "Acme A1") connect and send its information.
  void ConnectPhone(TSyncWizardDialog& Wizard, TScriptedPhone& To)
  {
    // Expects a wizard on page 0 and Prompt.MessageAnswers already filled. An ASSERT that fails in
    // here ends this helper only, not the test that called it.
    Wizard.NextBtn->click();
    ASSERT_EQ(Wizard.PageIndex(), 1);
    ASSERT_TRUE(Wizard.iPhoneServer() || Wizard.AndroidServer());
    // Kept for the factory, which probes this port when the profile starts, and for the checks of
    // the stored port.
    PairingPort = Wizard.iPhoneServer() ? Wizard.iPhoneServer()->Port() : Wizard.AndroidServer()->Port();
    ASSERT_TRUE(To.Connect(PairingPort));
    To.Send(Wizard.iPhoneServer()
              ? TScriptedPhone::DeviceInfo("PHONE-UUID", QDateTime::currentDateTimeUtc(), "Anna's phone")
              : AndroidPhone::DeviceInfo("DROID-UUID", 7, QDateTime::currentDateTimeUtc()));
    // Ends with the first message in the prompt, so messages from before have to be cleared first;
    // otherwise the wait is over before the phone was asked about.
    ASSERT_TRUE(WaitUntil([&] { return !Prompt.Messages.isEmpty(); }));
  }
  // Uses the fixture's phone, which outlives a wizard made in a test.
  void ConnectPhone(TSyncWizardDialog& Wizard) { ConnectPhone(Wizard, Phone); }

  // Whether the desktop sent the phone the control message of that id (4 reconnect, 6 disconnect).
  static bool ControlSent(const TScriptedPhone& To, int Id)
  {
    // Looks at what has arrived so far, so callers wait for it. The closing tag is part of the
    // search, so id 4 is not found in a message with id 40.
    for (const QString& Message : To.Received())
      if (Message.contains("<type>4</type>") && Message.contains(QStringLiteral("<id>%1</id>").arg(Id)))
        return true;
    return false;
  }

  // Ticking password entries for a phone of the type, declined and accepted, and a profile stored
  // with them.
  void PasswordOptIn(TSyncType Type);

  // The checks see these texts as T and the number with any values after it, as in "T4222 %1" with
  // the port filled in.
  TTestLanguage Language{{4612, 4510, 4222, 4238, 4239, 4240, 4252, 4253, 4256, 4257, 4258, 4263, 4266, 1409}};
  TModelTestVault Vault;
  TTestPrompt Prompt;
  TScriptedPhone Phone;
  std::vector<int32_t> Started;
  // Must be set before a profile starts: listening on port 0 lets the system pick a free one, so
  // PortFree(0) would say nothing about the wizard's server.
  uint16_t PairingPort = 0;
  bool StartedWhilePortFree = false;
};
}  // namespace

TEST_F(SyncWizardPairingTest, WithTheFirstPortBusyTheAcceptedPhoneGetsAProfileOnTheNextPortStartedAfterTheWizard)
{
  // Holds the first port for the whole test, which forces the wizard's search on to the next one.
  QTcpServer Busy;
  ASSERT_TRUE(Busy.listen(QHostAddress::Any, iPhoneFirstPort));
  // Outside the wizard's scope, as the start it is compared with comes after that scope ends.
  int32_t id = 0;
  {
    TSyncWizardDialog Wizard(Vault.DB(), stiPhone);
    Wizard.show();
    EXPECT_TRUE(Wizard.URLEd->isHidden() && Wizard.LoginEd->isHidden()) << "a phone needs no server login";
    EXPECT_FALSE(Wizard.Kinds.PassCB->isChecked()) << "passwords to a phone are opt-in";
    // The kinds this build does not show are not exchanged behind the user's back.
    for (QCheckBox* Box : {Wizard.Kinds.TasksCB, Wizard.Kinds.ToDosCB, Wizard.Kinds.NotesCB, Wizard.Kinds.ContCB})
      EXPECT_FALSE(!Box->isHidden() || Box->isChecked()) << Box->objectName().toStdString();
    EXPECT_TRUE(Wizard.NextBtn->isEnabled()) << "a phone is paired before any kind is chosen";
    EXPECT_TRUE(Wizard.AndrPan->isHidden()) << "no Android addresses for an iPhone";
    // Filled before the phone connects, because the question comes up while ConnectPhone still
    // waits.
    Prompt.MessageAnswers = {IDYES};
    ConnectPhone(Wizard);
    EXPECT_EQ(PairingPort, iPhoneFirstPort + 1);
    EXPECT_TRUE(Wizard.TagText2->text().contains(QString::number(iPhoneFirstPort + 1)));
    ASSERT_TRUE(Wizard.iPhoneDevicePaired());
    ASSERT_EQ(Wizard.PageIndex(), 2) << "Yes moves on by itself";
    EXPECT_EQ(Wizard.NameEd->text(), "Anna's phone");
    EXPECT_TRUE(Wizard.RunPan->isHidden()) << "a phone runs when it connects, on no schedule";
    EXPECT_FALSE(Wizard.NothingLab->isHidden()) << "the profile says it exchanges nothing yet";
    EXPECT_TRUE(Wizard.AndrAttachmCB->isHidden());
    Wizard.NextBtn->click();
    id = Wizard.ThreadParamId();
    ASSERT_NE(id, 0);
    // The profile is stored by now but must not be started while the wizard's server still holds
    // the port.
    EXPECT_TRUE(Started.empty());
    EXPECT_TRUE(WaitUntil([&] { return ControlSent(Phone, 4); }, 5000)) << "Sync now sends the phone back";
  }
  // The wizard was destroyed at the brace above, and the start belongs to that moment.
  EXPECT_EQ(Started, std::vector<int32_t>{id});
  EXPECT_TRUE(StartedWhilePortFree) << "the wizard's server was freed before the profile started";

  auto List = Profiles();
  ASSERT_EQ(List->Count(), 1);
  TThreadParam* Profile = List->Get(0);
  EXPECT_EQ(Profile->FSyncType, stiPhone);
  // The port the search ended on is stored, not the first one, so the phone finds the profile's
  // server where it was paired.
  EXPECT_EQ(Profile->FParams.Value("Port"), QString::number(iPhoneFirstPort + 1));
  EXPECT_EQ(Profile->FParams.Value("DeviceID"), "PHONE-UUID");
  EXPECT_EQ(Profile->FParams.Value("CreateCal"), "1");
  EXPECT_EQ(Profile->FRun, TThreadRuns(ThreadRunBit(trOnStart)));
  // No kind was ticked, so the profile is stored with an empty set; pairing and choosing kinds do
  // not depend on each other.
  EXPECT_EQ(Profile->FItemTypes, 0u);
  EXPECT_EQ(Profile->FParams.Value("PhonePasswordsConfirmed"), "") << "nothing confirmed, nothing exchanged";
}

// After a No the wizard stays on the pairing page, and with Next disabled there is no way on to a
// profile without an accepted phone.
TEST_F(SyncWizardPairingTest, ADeclinedPhoneKeepsNextDisabledAndLosesItsConnection)
{
  TSyncWizardDialog Wizard(Vault.DB(), stiPhone);
  Wizard.show();
  Prompt.MessageAnswers = {IDNO};
  ConnectPhone(Wizard);
  EXPECT_EQ(Prompt.Messages, QStringList{"T4238 Anna's phone (PHONE-UUID)"}) << "the phone by its name and id";
  EXPECT_FALSE(Wizard.iPhoneDevicePaired());
  EXPECT_EQ(Wizard.PageIndex(), 1);
  EXPECT_FALSE(Wizard.NextBtn->isEnabled());
  EXPECT_TRUE(Phone.WaitForDisconnect()) << "the declined phone is sent away";
  EXPECT_EQ(Profiles()->Count(), 0);
}

TEST_F(SyncWizardPairingTest, PasswordEntriesForAPhoneNeedTheWarningConfirmedAndStoreTheConfirmation)
{
  // The two types go through the same steps in one vault, so PasswordOptIn loads its profile by id
  // and does not count on being the only one.
  for (TSyncType Type : {stiPhone, stAndroid})
  {
    SCOPED_TRACE(int(Type));
    PasswordOptIn(Type);
  }
}

// First ticks the box in two throwaway wizards, answering the warning with No and with Yes, then
// takes a third one through pairing to see what is stored.
void SyncWizardPairingTest::PasswordOptIn(TSyncType Type)
{
  const struct
  {
    int Answer;
    bool Ticked;
  } Cases[] = {{IDNO, false}, {IDYES, true}};
  for (const auto& Case : Cases)
  {
    // A new wizard for each answer, so the box starts unticked and the click is a request to tick
    // it.
    TSyncWizardDialog Wizard(Vault.DB(), Type);
    Wizard.show();
    Prompt.Messages.clear();
    Prompt.MessageAnswers = {Case.Answer};
    // click() emits clicked as a user's click does, which setChecked() would not.
    Wizard.Kinds.PassCB->click();
    EXPECT_EQ(Prompt.Messages, QStringList{"T4256"}) << "the warning of what a recorded sync reveals";
    EXPECT_EQ(Wizard.Kinds.PassCB->isChecked(), Case.Ticked);
    // 1024 is the bit that password entries have in a stored profile. Written as a number, it also
    // notices if the kind were renumbered, which ItemTypeBit() would hide.
    EXPECT_EQ((Wizard.GetItemTypes() & 1024u) != 0, Case.Ticked);
  }
  // Stored with the confirmation the engines read.
  int32_t id = 0;
  {
    TSyncWizardDialog Wizard(Vault.DB(), Type);
    Wizard.show();
    // The first Yes answers the password warning, the second the question about the phone.
    Prompt.MessageAnswers = {IDYES, IDYES};
    Wizard.Kinds.PassCB->click();
    // The warning has to go from the list, or ConnectPhone would take it for the question about
    // the phone and return too early.
    Prompt.Messages.clear();
    TScriptedPhone Device;
    ConnectPhone(Wizard, Device);
    ASSERT_EQ(Wizard.PageIndex(), 2);
    // Unticked, as this part looks at the stored profile and not at the phone being sent back.
    Wizard.SyncNowCB->setChecked(false);
    Wizard.NextBtn->click();
    id = Wizard.ThreadParamId();
  }
  TThreadParamList List(Vault.DB());
  List.Load(id);
  ASSERT_EQ(List.Count(), 1);
  EXPECT_EQ(List.Get(0)->FSyncType, Type);
  // Equality and not a test of the bit: no other kind may have come along.
  EXPECT_EQ(List.Get(0)->FItemTypes, 1024u);
  EXPECT_EQ(List.Get(0)->FParams.Value("PhonePasswordsConfirmed"), "1");
}

namespace
{
// Answers the port questions in turn: a text typed and OK, or none: Cancel. Notes what each
// question showed.
class TPortAnswers
{
public:
  // A timer is used because the question blocks its caller: the timer still fires in the dialog's
  // own event loop and works the dialog from inside. It is a member, so polling ends with this
  // object.
  explicit TPortAnswers(std::deque<std::optional<QString>> Answers) : FAnswers(std::move(Answers))
  {
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      for (QWidget* Window : QApplication::topLevelWidgets())
        if (auto* Dialog = qobject_cast<TInputTextDialog*>(Window); Dialog && Dialog->isVisible())
        {
          // Noted before the answer is typed, so it shows the text the user was offered.
          Shown << Dialog->windowTitle() + " | " + Dialog->SubTitleLab->text() + " | " + Dialog->TextEd->text();
          // With the answers used up the question is cancelled, so one question too many cannot
          // hang the test; it shows as an extra entry in Shown.
          const std::optional<QString> Answer = FAnswers.empty() ? std::nullopt : FAnswers.front();
          if (!FAnswers.empty())
            FAnswers.pop_front();
          if (Answer)
          {
            Dialog->TextEd->setText(*Answer);
            Dialog->OKBtn->click();
          }
          else
            Dialog->CancelBtn->click();
        }
    });
    // Every 5 ms all top-level windows are looked through, so a question asked again after a wrong
    // answer is met soon.
    FTimer.start(5);
  }
  // One entry for each question, made of title, subtitle and offered text, joined by " | ".
  QStringList Shown;

private:
  std::deque<std::optional<QString>> FAnswers;
  QTimer FTimer;
};
}

TEST_F(SyncWizardPairingTest, TheChangePortLinkMovesTheiPhoneServerToTheEnteredPortOrKeepsItsPort)
{
  // Well above the first port, so neither is the one the search would try next.
  constexpr uint16_t Free = iPhoneFirstPort + 20, Taken = iPhoneFirstPort + 21;
  const struct
  {
    const char* Name;
    // In the order they are typed; nullopt presses Cancel. Four wrong answers and a right one make
    // five questions.
    std::deque<std::optional<QString>> Answers;
    uint16_t Port;  // where the phone finds the server afterwards
    // The complaints in order. "port", "0", "65536" and "-5" each bring T4257, 65536 being one
    // above the highest port number; a port in use brings T4258 with its number.
    QStringList Messages;
  } Cases[] = {
    {"a free port", {QString::number(Free)}, Free, {}},
    {"blanks around it", {QString(" %1 ").arg(Free)}, Free, {}},
    {"no number, out of range, then right",
     {"port", "0", "65536", "-5", QString::number(Free)},
     Free,
     {"T4257", "T4257", "T4257", "T4257"}},
    {"a wrong answer, then cancelled", {"21x", std::nullopt}, iPhoneFirstPort, {"T4257"}},
    {"a port another program holds", {QString::number(Taken)}, iPhoneFirstPort, {QString("T4258 %1").arg(Taken)}},
    {"the same port", {QString::number(iPhoneFirstPort)}, iPhoneFirstPort, {}},
  };
  // Holds the Taken port through all cases.
  QTcpServer Busy;
  ASSERT_TRUE(Busy.listen(QHostAddress::Any, Taken));
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    // Prompt and Started belong to the fixture and would carry over from the case before.
    Prompt.Messages.clear();
    Started.clear();
    int32_t id = 0;
    {
      TSyncWizardDialog Wizard(Vault.DB(), stiPhone);
      Wizard.show();
      Wizard.NextBtn->click();
      ASSERT_EQ(Wizard.iPhoneServer()->Port(), iPhoneFirstPort);
      {
        // In a scope of its own, so the polling stops before the phone is paired.
        TPortAnswers Answers(Case.Answers);
        // Returns once the questions are over, so everything shown can be counted right after it.
        Wizard.TagText2URLClick("ChangePort");
        // An ASSERT, as the next check reads the first entry.
        ASSERT_FALSE(Answers.Shown.isEmpty());
        EXPECT_EQ(Answers.Shown[0], QString("T4252 | T4253 | %1").arg(iPhoneFirstPort)) << "asked with the port it has";
        // As many questions as answers: none was left over, and none was asked beyond the last.
        EXPECT_EQ(Answers.Shown.size(), qsizetype(Case.Answers.size()));
      }
      EXPECT_EQ(Prompt.Messages, Case.Messages);
      EXPECT_EQ(Wizard.iPhoneServer()->Port(), Case.Port);
      EXPECT_EQ(Wizard.TagText2->text(), QString("T4222 %1").arg(Case.Port));
      // Asked only after a move; where the port stayed, the wizard's own server holds it and the
      // probe would fail.
      if (Case.Port != iPhoneFirstPort)
      {
        EXPECT_TRUE(PortFree(iPhoneFirstPort)) << "the old port is let go";
      }
      // The phone finds the server where the text says, and its profile keeps that port.
      Prompt.MessageAnswers = {IDYES};
      // Goes to the port the table expects and not to the one the server reports, so the server is
      // really reached there.
      ASSERT_TRUE(Phone.Connect(Case.Port));
      Phone.Send(TScriptedPhone::DeviceInfo("PHONE-UUID", QDateTime::currentDateTimeUtc(), "Anna's phone"));
      // Waits for the pairing and not for a message, since the prompt may already hold complaints
      // about the port.
      ASSERT_TRUE(WaitUntil([&] { return Wizard.iPhoneDevicePaired(); }));
      Wizard.SyncNowCB->setChecked(false);
      Wizard.NextBtn->click();
      id = Wizard.ThreadParamId();
    }
    // The same phone serves every case, so its connection is closed before the next one connects.
    Phone.Disconnect();
    TThreadParamList List(Vault.DB());
    List.Load(id);
    ASSERT_EQ(List.Count(), 1);
    EXPECT_EQ(List.Get(0)->FParams.Value("Port"), QString::number(Case.Port));
  }
}

namespace
{
using SyncWizardAndroidTest = SyncWizardPairingTest;
}

// Covers the Android side of the port search, the addresses shown, and a refusal after which the
// server must go on taking other devices.
TEST_F(SyncWizardAndroidTest, TheDeviceSeesTheAddressesOnTheNextFreePortAndADeclinedOneIsAskedToGo)
{
  QTcpServer Busy;
  ASSERT_TRUE(Busy.listen(QHostAddress::Any, AndroidFirstPort));
  TSyncWizardDialog Wizard(Vault.DB(), stAndroid);
  Wizard.show();
  EXPECT_TRUE(Wizard.URLEd->isHidden() && Wizard.LoginEd->isHidden()) << "a phone needs no server login";
  EXPECT_FALSE(Wizard.Kinds.PassCB->isChecked()) << "passwords to a phone are opt-in";
  Prompt.MessageAnswers = {IDNO};
  ConnectPhone(Wizard);
  EXPECT_EQ(PairingPort, AndroidFirstPort + 1);
  EXPECT_EQ(Wizard.TagText2->text(), "T4263");
  EXPECT_FALSE(Wizard.AndrPan->isHidden());
  EXPECT_FALSE(Wizard.AndrCompNameEd->text().isEmpty());
  // The addresses the server listens on, loopback aside, and no other.
  QStringList Addresses;
  // Builds the expected entries from what the server listens on. An IPv6 address goes into
  // brackets, as its own colons would otherwise run into the one before the port.
  for (const QString& Address : Wizard.AndroidServer()->ListenAddresses())
    if (const QHostAddress Host(Address); !Host.isLoopback())
      Addresses << (Host.protocol() == QAbstractSocket::IPv6Protocol ? "[" + Address + "]" : Address) + ":21115";
  QStringList Shown = Wizard.AndrIPsEd->text().split(", ", Qt::SkipEmptyParts);
  // Both lists are sorted, so the order in the box does not matter, while a missing or an extra
  // address still fails.
  Shown.sort();
  Addresses.sort();
  EXPECT_EQ(Shown, Addresses);
  // Here all addresses of the list are gone through, not just those listened on. On a machine with
  // private ones alone the loop has nothing to check.
  for (const QString& Address : Wizard.AndroidServer()->GetIPList())
  {
    if (!PhoneServer::IsPrivateAddress(QHostAddress(Address)))
    {
      EXPECT_FALSE(Wizard.AndrIPsEd->text().contains(Address)) << "a public address is not listened on";
    }
  }

  EXPECT_EQ(Prompt.Messages, QStringList{"T4266 Acme A1 (DROID-UUID)"}) << "the device by its name and id";
  EXPECT_FALSE(Wizard.AndroidDevicePaired());
  EXPECT_EQ(Wizard.PageIndex(), 1);
  EXPECT_FALSE(Wizard.NextBtn->isEnabled());
  // The message travels over a socket, so it is waited for; on failure the whole conversation is
  // printed.
  EXPECT_TRUE(WaitUntil([&] { return ControlSent(Phone, 6); }, 5000)) << Phone.Received().join("\n").toStdString();
  EXPECT_TRUE(Phone.WaitForDisconnect()) << "a device that stays is not left holding the server";
  // The device heard the program's name and version, no edition.
  const QStringList Versions = ElementTexts(Phone.Received().join(""), "zelkWinVersion");
  // Exactly one version was sent, and the checks below may read the first entry.
  ASSERT_EQ(Versions.size(), 1);
  EXPECT_FALSE(Versions[0].isEmpty());
  EXPECT_FALSE(Versions[0].startsWith("Pro")) << Versions[0].toStdString();
  // The right device is asked next.
  TScriptedPhone Next;
  // The first No has been used, so the second question needs an answer of its own.
  Prompt.MessageAnswers = {IDNO};
  // The same port as before: refusing one device must not have closed the server.
  ASSERT_TRUE(Next.Connect(PairingPort));
  Next.Send(AndroidPhone::DeviceInfo("DROID-2", 8, QDateTime::currentDateTimeUtc()));
  // The messages were not cleared, so the second device's question makes two.
  EXPECT_TRUE(WaitUntil([&] { return Prompt.Messages.size() == 2; })) << Prompt.Messages.join(", ").toStdString();
  EXPECT_EQ(Profiles()->Count(), 0);
}

TEST_F(SyncWizardAndroidTest, TheAcceptedDeviceGetsAProfileWithItsAttachmentChoiceStartedAfterTheWizard)
{
  // Attachments and Sync now are switched together: the first case has both on, the second both
  // off.
  const struct
  {
    bool Attachments;
    bool SyncNow;
    const char* SyncAttachm;
  } Cases[] = {{true, true, "1"}, {false, false, "0"}};
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.SyncAttachm);
    Started.clear();
    Prompt.Messages.clear();
    // A new device for each case, so control messages received in the first cannot count in the
    // second.
    TScriptedPhone Device;
    int32_t id = 0;
    {
      TSyncWizardDialog Wizard(Vault.DB(), stAndroid);
      Wizard.show();
      Prompt.MessageAnswers = {IDYES};
      ConnectPhone(Wizard, Device);
      ASSERT_EQ(Wizard.PageIndex(), 2) << "Yes moves on by itself";
      EXPECT_TRUE(Wizard.AndroidDevicePaired());
      EXPECT_EQ(Wizard.NameEd->text(), "Acme A1");
      EXPECT_TRUE(Wizard.RunPan->isHidden()) << "a phone runs when it connects, on no schedule";
      // The label is searched by its text among all labels, and only a visible one is an error.
      for (const QLabel* Label : Wizard.findChildren<QLabel*>())
        EXPECT_FALSE(Label->isVisible() && Label->text() == "T1409") << "the schedule's minutes without the schedule";
      EXPECT_FALSE(Wizard.NothingLab->isHidden()) << "the profile says it exchanges nothing yet";
      for (QWidget* Widget : {static_cast<QWidget*>(Wizard.AndrAttachmCB), static_cast<QWidget*>(Wizard.AndrTextPan),
                              static_cast<QWidget*>(Wizard.AndrSyncLab)})
        EXPECT_FALSE(Widget->isHidden()) << Widget->objectName().toStdString();
      EXPECT_TRUE(Wizard.AndrAttachmCB->isChecked());
      // Set after pairing, on the last page, so the choice has to be read when Next stores the
      // profile.
      Wizard.AndrAttachmCB->setChecked(Case.Attachments);
      Wizard.SyncNowCB->setChecked(Case.SyncNow);
      Wizard.NextBtn->click();
      id = Wizard.ThreadParamId();
      ASSERT_NE(id, 0);
      // Without Sync now the wait has to run out to show that nothing was sent, so it is kept to
      // 300 ms; with it the wait ends as soon as the message is there, within 5 seconds.
      EXPECT_TRUE(Started.empty());
      // Sync now sends the device back to connect to the profile's own server.
      EXPECT_EQ(WaitUntil([&] { return ControlSent(Device, 4); }, Case.SyncNow ? 5000 : 300), Case.SyncNow);
    }
    // Checked in both cases: Sync now decides only about the message to the device, not about the
    // start.
    EXPECT_EQ(Started, std::vector<int32_t>{id}) << "a phone's profile always starts";
    EXPECT_TRUE(StartedWhilePortFree) << "the wizard's server was freed before the profile started";
    TThreadParamList List(Vault.DB());
    List.Load(id);
    ASSERT_EQ(List.Count(), 1);
    const TThreadParam* Profile = List.Get(0);
    EXPECT_EQ(Profile->FSyncType, stAndroid);
    EXPECT_EQ(Profile->FName, "Acme A1");
    EXPECT_EQ(Profile->FParams.Value("Port"), QString::number(PairingPort));
    EXPECT_EQ(Profile->FParams.Value("DeviceID"), "DROID-UUID");
    EXPECT_EQ(Profile->FParams.Value("SyncAttachm"), Case.SyncAttachm);
    EXPECT_EQ(Profile->FRun, TThreadRuns(ThreadRunBit(trOnStart)));
    EXPECT_EQ(Profile->FDirection, sd2Way);
    EXPECT_EQ(Profile->FItemTypes, 0u) << "the kinds this build does not show are not exchanged";
    EXPECT_EQ(Profile->FParams.Value("PhonePasswordsConfirmed"), "");
  }
}

TEST_F(SyncWizardAndroidTest, TheAcceptedDeviceKeepsTheChosenDateRangeAndCalendar)
{
  // In force before the wizard is built and until after it is destroyed.
  Params::TScopedAllItemsEnabled All;
  TCalendarList Calendars(Vault.DB());
  TCalendar* Family = Calendars.AddNew();
  Family->SetName("Family");
  // Stored before the wizard is built, so that its list of calendars can contain it.
  Calendars.Store(false);
  const int32_t idFamily = int32_t(Family->GetidItem());
  int32_t id = 0;
  {
    TSyncWizardDialog Wizard(Vault.DB(), stAndroid);
    Wizard.show();
    // These choices are made before pairing and must survive the change of pages: entry 1 is
    // stored as 90 for the start of the range, entry 2 as 730 for its end.
    Wizard.DateFromCB->setCurrentIndex(1);
    Wizard.DateToCB->setCurrentIndex(2);
    // The calendar is found by its id and not by its place in the list; findData() gives -1 if it
    // is not there, which the ASSERT catches.
    const int Chosen = Wizard.CalendarsCB->findData(qlonglong(idFamily));
    ASSERT_GE(Chosen, 0);
    Wizard.CalendarsCB->setCurrentIndex(Chosen);
    Prompt.MessageAnswers = {IDYES};
    ConnectPhone(Wizard);
    ASSERT_EQ(Wizard.PageIndex(), 2);
    Wizard.SyncNowCB->setChecked(false);
    Wizard.NextBtn->click();
    id = Wizard.ThreadParamId();
    ASSERT_NE(id, 0);
  }
  TThreadParamList List(Vault.DB());
  List.Load(id);
  ASSERT_EQ(List.Count(), 1);
  const TThreadParam* Profile = List.Get(0);
  EXPECT_EQ(Profile->FParams.Value("DateRangeFrom"), "90");
  EXPECT_EQ(Profile->FParams.Value("DateRangeTo"), "730");
  EXPECT_EQ(Profile->FParams.Value("idCalendar"), QString::number(idFamily));
}

namespace
{
// A prompt whose pairing answer comes only after the test let time pass (Before).
class TLatePrompt : public TTestPrompt
{
public:
  // Runs Before first and hands on to TTestPrompt afterwards, so whatever Before does happens
  // while the question is still open.
  int MessageBox(const QString& Text, const QString& Caption, int Flags) override
  {
    // Only Yes/No questions wait; the plain message that follows the late Yes must not let time
    // pass again. With no Before set it behaves as TTestPrompt.
    if (Before && (Flags & MB_YESNO))
      Before();
    return TTestPrompt::MessageBox(Text, Caption, Flags);
  }
  std::function<void()> Before;
};

// The message with which a phone of that type introduces itself; tests give different ids to tell
// phones apart.
QString Announcement(TSyncType Type, const QString& ID)
{
  return Type == stiPhone ? TScriptedPhone::DeviceInfo(ID, QDateTime::currentDateTimeUtc(), "Anna's phone")
                          : AndroidPhone::DeviceInfo(ID, 7, QDateTime::currentDateTimeUtc());
}

// To be called on the pairing page only: if there is no iPhone server, the Android one is used
// without a check.
uint16_t PairingPortOf(TSyncWizardDialog& Wizard)
{
  return Wizard.iPhoneServer() ? Wizard.iPhoneServer()->Port() : Wizard.AndroidServer()->Port();
}

// Asks both types, so the loops over types need no case of their own.
bool Paired(TSyncWizardDialog& Wizard)
{
  return Wizard.iPhoneDevicePaired() || Wizard.AndroidDevicePaired();
}
}

TEST_F(SyncWizardPairingTest, AYesGivenAfterThePhoneWasDroppedPairsNothingAndSaysSo)
{
  for (TSyncType Type : {stiPhone, stAndroid})
  {
    SCOPED_TRACE(int(Type));
    // A clock the test moves, so 31 seconds pass without being waited for.
    TTestClock Clock(QDateTime(QDate(2024, 3, 5), QTime(12, 0, 0)));
    // Created after the fixture's prompt and therefore the one that is asked; the messages are
    // looked for in Late and not in Prompt.
    TLatePrompt Late;
    TScriptedPhone Device;
    // The user answers 31 seconds later: the server has told the phone to go and closed it.
    Late.Before = [&] {
      // First the clock is moved, then the phone waits to be cut off, so the Yes surely comes
      // after the connection has ended.
      Clock.Advance(31000);
      EXPECT_TRUE(Device.WaitForDisconnect(3000));
    };
    Late.MessageAnswers = {IDYES};
    TSyncWizardDialog Wizard(Vault.DB(), Type);
    Wizard.show();
    Wizard.NextBtn->click();
    ASSERT_TRUE(Device.Connect(PairingPortOf(Wizard)));
    Device.Send(Announcement(Type, "LATE-PHONE"));
    // Two messages are expected: the question itself and the one that answers the late Yes.
    ASSERT_TRUE(WaitUntil([&] { return Late.Messages.size() == 2; }));
    EXPECT_EQ(Late.Messages.last(), "T4239") << "a clear message, and nothing paired";
    // Id 6 is the disconnect message: the phone was told to go before its connection was closed.
    EXPECT_TRUE(Device.Received().contains(TCommandMessage::ControlText(4, 6)));
    EXPECT_FALSE(Paired(Wizard));
    EXPECT_EQ(Wizard.PageIndex(), 1);
    EXPECT_FALSE(Wizard.NextBtn->isEnabled());
    EXPECT_EQ(Profiles()->Count(), 0);
  }
}

// An acceptance holds only as long as the phone stays connected: its leaving takes the wizard from
// page 2 back to the pairing page, with Next disabled until another phone is accepted.
TEST_F(SyncWizardPairingTest, ThePhoneThatLeavesAfterItsYesIsForgottenAndTheNextOneIsAskedAndStored)
{
  for (TSyncType Type : {stiPhone, stAndroid})
  {
    SCOPED_TRACE(int(Type));
    Prompt.Messages.clear();
    int32_t id = 0;
    {
      TSyncWizardDialog Wizard(Vault.DB(), Type);
      Wizard.show();
      Wizard.NextBtn->click();
      TScriptedPhone First, Second;
      // One Yes for each phone, both given beforehand.
      Prompt.MessageAnswers = {IDYES, IDYES};
      ASSERT_TRUE(First.Connect(PairingPortOf(Wizard)));
      First.Send(Announcement(Type, "FIRST-PHONE"));
      ASSERT_TRUE(WaitUntil([&] { return Paired(Wizard); }));
      ASSERT_EQ(Wizard.PageIndex(), 2);
      First.Disconnect();
      // The closed connection is noticed only when events are served, so this is waited for and
      // not checked at once.
      ASSERT_TRUE(WaitUntil([&] { return !Paired(Wizard); })) << "the phone that left is not kept";
      EXPECT_EQ(Wizard.PageIndex(), 1);
      EXPECT_FALSE(Wizard.NextBtn->isEnabled());
      ASSERT_TRUE(Second.Connect(PairingPortOf(Wizard)));
      Second.Send(Announcement(Type, "SECOND-PHONE"));
      ASSERT_TRUE(WaitUntil([&] { return Paired(Wizard); })) << "the next phone is asked again";
      // Exactly one question for each phone; the first was not asked about again.
      EXPECT_EQ(Prompt.Messages.size(), 2);
      EXPECT_TRUE(Prompt.Messages.last().contains("(SECOND-PHONE)")) << Prompt.Messages.last().toStdString();
      Wizard.SyncNowCB->setChecked(false);
      Wizard.NextBtn->click();
      id = Wizard.ThreadParamId();
    }
    TThreadParamList List(Vault.DB());
    List.Load(id);
    ASSERT_EQ(List.Count(), 1);
    EXPECT_EQ(List.Get(0)->FParams.Value("DeviceID"), "SECOND-PHONE") << "the id of the phone accepted";
  }
}

// Pairing a phone again for a profile that exists: the wizard opens on its pairing page, the
// accepted phone's id and the port it was found on go into the caller's copy of the profile,
// and nothing is stored or started (the options store the profile on OK); a declined phone
// leaves the copy as it was.
TEST_F(SyncWizardPairingTest, PairingAgainGivesTheProfileTheAcceptedPhoneAndStoresNothing)
{
  // Four rounds, each type with Yes and with No, every one with a profile of its own in the same
  // vault.
  for (const TSyncType Type : {stiPhone, stAndroid})
    for (const int Answer : {IDYES, IDNO})
    {
      SCOPED_TRACE(std::string(Type == stiPhone ? "iPhone" : "Android") + (Answer == IDYES ? " yes" : " no"));
      // Owns the copy the wizard writes to, so it is declared outside the wizard's scope and lives
      // longer.
      TThreadParamList List(Vault.DB());
      TThreadParam* Profile = List.AddNew();
      Profile->SetSyncType(Type);
      Profile->SetName("Old phone");
      // Values no pairing here would give, so a change shows, and so does a copy left alone.
      Profile->FParams.SetValue("DeviceID", "");
      Profile->FParams.SetValue("Port", "1");
      // The profile has to be in the database first: its stored state is compared at the end by
      // its id.
      List.Store(false);
      Prompt.Messages.clear();
      Prompt.MessageAnswers = {Answer};
      TScriptedPhone Device;
      {
        TSyncWizardDialog Wizard(Vault.DB(), *Profile);
        Wizard.show();
        ASSERT_EQ(Wizard.PageIndex(), 1) << "straight to the pairing page";
        EXPECT_FALSE(Wizard.PrevBtn->isVisible()) << "the profile's kinds stay as they are";
        // ConnectPhone cannot be used here, as it clicks Next from page 0 and this wizard opens on
        // page 1.
        PairingPort = Wizard.iPhoneServer() ? Wizard.iPhoneServer()->Port() : Wizard.AndroidServer()->Port();
        ASSERT_TRUE(Device.Connect(PairingPort));
        Device.Send(Type == stiPhone ? TScriptedPhone::DeviceInfo("NEW-UUID", QDateTime::currentDateTimeUtc(), "New phone")
                                     : AndroidPhone::DeviceInfo("NEW-UUID", 7, QDateTime::currentDateTimeUtc()));
        ASSERT_TRUE(WaitUntil([&] { return !Prompt.Messages.isEmpty(); }));
        EXPECT_TRUE(Prompt.Messages.first().contains("NEW-UUID")) << "the question names the phone's id";
        if (Answer == IDYES)
        {
          ASSERT_EQ(Wizard.PageIndex(), 2);
          // The profile keeps its own name; the name the iPhone sends, "New phone", is not taken
          // over.
          EXPECT_EQ(Wizard.NameEd->text(), "Old phone");
          Wizard.SyncNowCB->setChecked(false);
          Wizard.NextBtn->click();
          // The wizard reports the id of the given profile, so no second one was made.
          EXPECT_EQ(Wizard.ThreadParamId(), Profile->FidThreadParam);
        }
        else
          EXPECT_EQ(Wizard.PageIndex(), 1);
      }
      // Read from the caller's copy after the wizard is gone: a Yes has changed both the id and
      // the port, a No neither.
      EXPECT_EQ(Profile->FParams.Value("DeviceID"), Answer == IDYES ? "NEW-UUID" : "");
      EXPECT_EQ(Profile->FParams.Value("Port"), Answer == IDYES ? QString::number(PairingPort) : "1");
      EXPECT_TRUE(Started.empty()) << "the options restart the profile once they stored it";
      // A second list loaded from the database, as the first holds the copy in memory and could
      // not show what is stored.
      TThreadParamList Stored(Vault.DB());
      Stored.Load(Profile->FidThreadParam);
      ASSERT_EQ(Stored.Count(), 1);
      EXPECT_EQ(Stored.Get(0)->FParams.Value("DeviceID"), "") << "the wizard stores nothing itself";
    }
}
