#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QStackedWidget>
#include <QTcpServer>

#include "ModelTestVault.h"
#include "ScriptedPhone.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "TestSupport.h"
#include "foundation/core/MainThreadCall.h"
#include "foundation/ui/Edit.h"
#include "mobile/iphone/iPhoneServer.h"
#include "model/items/ThreadParam.h"
#include "sync/threads/SyncThreadList.h"
#include "sync/ui/SyncWizardDialog.h"

using namespace ZelkTest;

// Pairing an iPhone in the sync wizard: the port search, the owner's answer to the phone that
// connects, the opt-in for password entries and what the stored profile holds.
namespace
{
class TStartedThread : public TBaseSynchrThread
{
public:
  using TBaseSynchrThread::TBaseSynchrThread;

protected:
  void ExecuteSync() override {}
};

class SyncWizardPairingTest : public ::testing::Test
{
protected:
  SyncWizardPairingTest()
  {
    SetThreadFactory(stiPhone, [this](int32_t id, TDB* DB) {
      Started.push_back(id);
      // The wizard's server must be gone: the profile's own thread listens on the port.
      StartedWhilePortFree = PortFree(PairingPort);
      return std::make_unique<TStartedThread>(id, DB, true);
    });
  }
  ~SyncWizardPairingTest() override
  {
    ThreadsDone();
    SetThreadFactory(stiPhone, {});
    MainThreadCall::CloseCalls(false);
  }

  static bool PortFree(uint16_t Port)
  {
    QTcpServer probe;
    return probe.listen(QHostAddress::Any, Port);
  }

  std::unique_ptr<TThreadParamList> Profiles()
  {
    auto List = std::make_unique<TThreadParamList>(Vault.DB());
    List->LoadAll();
    return List;
  }

  // Goes to the pairing page and lets the phone connect and send its information.
  void ConnectPhone(TSyncWizardDialog& Wizard)
  {
    Wizard.NextBtn->click();
    ASSERT_EQ(Wizard.PageIndex(), 1);
    ASSERT_NE(Wizard.iPhoneServer(), nullptr);
    PairingPort = Wizard.iPhoneServer()->Port();
    ASSERT_TRUE(Phone.Connect(PairingPort));
    Phone.Send(TScriptedPhone::DeviceInfo("PHONE-UUID", QDateTime::currentDateTimeUtc(), "Anna's phone"));
    ASSERT_TRUE(WaitUntil([&] { return !Prompt.Messages.isEmpty(); }));
  }

  TTestLanguage Language{{4612, 4510, 4222, 4238, 4256}};
  TModelTestVault Vault;
  TTestPrompt Prompt;
  TScriptedPhone Phone;
  std::vector<int32_t> Started;
  uint16_t PairingPort = 0;
  bool StartedWhilePortFree = false;
};
}  // namespace

TEST_F(SyncWizardPairingTest, WithTheFirstPortBusyTheAcceptedPhoneGetsAProfileOnTheNextPortStartedAfterTheWizard)
{
  QTcpServer Busy;
  ASSERT_TRUE(Busy.listen(QHostAddress::Any, iPhoneFirstPort));
  int32_t id = 0;
  {
    TSyncWizardDialog Wizard(Vault.DB(), stiPhone);
    Wizard.show();
    EXPECT_TRUE(Wizard.URLEd->isHidden() && Wizard.LoginEd->isHidden()) << "a phone needs no server login";
    EXPECT_FALSE(Wizard.Kinds.PassCB->isChecked()) << "passwords to a phone are opt-in";
    for (QCheckBox* Box : {Wizard.Kinds.TasksCB, Wizard.Kinds.ToDosCB, Wizard.Kinds.NotesCB, Wizard.Kinds.ContCB})
      Box->setChecked(false);
    EXPECT_TRUE(Wizard.NextBtn->isEnabled()) << "a phone is paired before any kind is chosen";
    Prompt.MessageAnswers = {IDYES};
    ConnectPhone(Wizard);
    EXPECT_EQ(PairingPort, iPhoneFirstPort + 1);
    EXPECT_TRUE(Wizard.TagText2->text().contains(QString::number(iPhoneFirstPort + 1)));
    ASSERT_TRUE(Wizard.iPhoneDevicePaired());
    ASSERT_EQ(Wizard.PageIndex(), 2) << "Yes moves on by itself";
    EXPECT_EQ(Wizard.NameEd->text(), "Anna's phone");
    EXPECT_TRUE(Wizard.RunEveryCB->isHidden()) << "a phone runs when it connects";
    EXPECT_FALSE(Wizard.NothingLab->isHidden()) << "the profile says it exchanges nothing yet";
    Wizard.NextBtn->click();
    id = Wizard.ThreadParamId();
    ASSERT_NE(id, 0);
    EXPECT_TRUE(Started.empty());
  }
  EXPECT_EQ(Started, std::vector<int32_t>{id});
  EXPECT_TRUE(StartedWhilePortFree) << "the wizard's server was freed before the profile started";

  auto List = Profiles();
  ASSERT_EQ(List->Count(), 1);
  TThreadParam* Profile = List->Get(0);
  EXPECT_EQ(Profile->FSyncType, stiPhone);
  EXPECT_EQ(Profile->FParams.Value("Port"), QString::number(iPhoneFirstPort + 1));
  EXPECT_EQ(Profile->FParams.Value("DeviceID"), "PHONE-UUID");
  EXPECT_EQ(Profile->FParams.Value("CreateCal"), "1");
  EXPECT_EQ(Profile->FRun, TThreadRuns(ThreadRunBit(trOnStart)));
  EXPECT_EQ(Profile->FItemTypes, 0u);
  EXPECT_EQ(Profile->FParams.Value("PhonePasswordsConfirmed"), "") << "nothing confirmed, nothing exchanged";
}

TEST_F(SyncWizardPairingTest, ADeclinedPhoneKeepsNextDisabledAndLosesItsConnection)
{
  TSyncWizardDialog Wizard(Vault.DB(), stiPhone);
  Wizard.show();
  Prompt.MessageAnswers = {IDNO};
  ConnectPhone(Wizard);
  EXPECT_EQ(Prompt.Messages, QStringList{"T4238 Anna's phone"});
  EXPECT_FALSE(Wizard.iPhoneDevicePaired());
  EXPECT_EQ(Wizard.PageIndex(), 1);
  EXPECT_FALSE(Wizard.NextBtn->isEnabled());
  EXPECT_TRUE(Phone.WaitForDisconnect()) << "the declined phone is sent away";
  EXPECT_EQ(Profiles()->Count(), 0);
}

TEST_F(SyncWizardPairingTest, PasswordEntriesForAPhoneNeedTheWarningConfirmedAndStoreTheConfirmation)
{
  const struct
  {
    int Answer;
    bool Ticked;
  } Cases[] = {{IDNO, false}, {IDYES, true}};
  for (const auto& Case : Cases)
  {
    TSyncWizardDialog Wizard(Vault.DB(), stiPhone);
    Wizard.show();
    Prompt.Messages.clear();
    Prompt.MessageAnswers = {Case.Answer};
    Wizard.Kinds.PassCB->click();
    EXPECT_EQ(Prompt.Messages, QStringList{"T4256"}) << "the warning of what a recorded sync reveals";
    EXPECT_EQ(Wizard.Kinds.PassCB->isChecked(), Case.Ticked);
    EXPECT_EQ((Wizard.GetItemTypes() & 1024u) != 0, Case.Ticked);
  }
  // Stored with the confirmation the engines read.
  {
    TSyncWizardDialog Wizard(Vault.DB(), stiPhone);
    Wizard.show();
    Prompt.MessageAnswers = {IDYES, IDYES};
    Wizard.Kinds.PassCB->click();
    Prompt.Messages.clear();
    ConnectPhone(Wizard);
    ASSERT_EQ(Wizard.PageIndex(), 2);
    Wizard.SyncNowCB->setChecked(false);
    Wizard.NextBtn->click();
  }
  auto List = Profiles();
  ASSERT_EQ(List->Count(), 1);
  EXPECT_NE(List->Get(0)->FItemTypes & 1024u, 0u);
  EXPECT_EQ(List->Get(0)->FParams.Value("PhonePasswordsConfirmed"), "1");
}
