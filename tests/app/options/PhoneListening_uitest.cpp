// The phone profile's options against a running iPhone engine on loopback: the line names the
// port the server really listens on, the pause closes that socket and lifting it opens it again
// (also after a restart, from the settings), and unpairing turns the paired phone away.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QHostAddress>
#include <QLabel>
#include <QNetworkInterface>
#include <QPushButton>
#include <QTcpSocket>
#include <QTimer>
#include <QApplication>
#include <memory>

#include "ModelTestVault.h"
#include "SettingsSandbox.h"
#include "ScriptedPhone.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "MachineLock.h"
#include "TestSupport.h"
#include "app/options/OptionsDialog.h"
#include "app/options/SyncProfileOptionsPage.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/LangControls.h"
#include "mobile/iphone/Bonjour.h"
#include "mobile/iphone/iPhoneSync.h"
#include "mobile/protocol/PhoneListeners.h"
#include "mobile/protocol/PhoneProfile.h"
#include "mobile/protocol/ServerSupport.h"
#include "model/items/ThreadParam.h"
#include "sync/ui/SyncWizardDialog.h"

using namespace ZelkTest;

namespace
{
constexpr int ListeningText = 16930;
constexpr int NotListeningText = 16931;
const QString PairedID = QStringLiteral("PAIRED-PHONE");

// Whether a connection to the port on loopback is taken. The server runs on this thread, so the
// wait serves it.
bool Accepts(uint16_t port)
{
  QTcpSocket socket;
  socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
  WaitUntil([&] {
    return socket.state() == QAbstractSocket::ConnectedState || socket.state() == QAbstractSocket::UnconnectedState;
  }, 5000);
  const bool connected = socket.state() == QAbstractSocket::ConnectedState;
  socket.abort();
  return connected;
}

class PhoneListeningTest : public ::testing::Test
{
protected:
  // The phone servers take the program's fixed ports, as those of another run's tests would.
  TMachineLock PhonePorts{QStringLiteral("phone-ports")};

  void SetUp() override
  {
    Bonjour::Unload();
    ReadSettings();
    State.Loading = false;
    TPhoneListeners::Instance().SetPaused(false);
    Profiles = std::make_unique<TThreadParamList>(Vault.DB());
    Profile = Profiles->AddNew();
    Profile->SetSyncType(stiPhone);
    Profile->SetName("Phone");
    Profile->SetItemTypes(ItemTypeBit(itPassEntry));
    Profile->FParams.SetValue(PhoneProfile::DeviceIDKey, PairedID);
    Profile->FParams.SetValue(PhoneProfile::PortKey, "0");
    Profiles->Store(false);
  }
  void TearDown() override { TPhoneListeners::Instance().SetPaused(false); }

  // Reads the settings file as a start does; the test texts replace the interface language.
  void ReadSettings()
  {
    Language.reset();
    Params::ResetParams();
    Params::InitParam();
    Language = std::make_unique<TTestLanguage>(std::initializer_list<int>{NotListeningText},
                                               std::initializer_list<std::pair<int, const char*>>{
                                                 {ListeningText, "T16930 %1:%2"}});
  }

  // The line as the page shows it once the servers' own thread has done what was asked.
  QString ShownAfterEvents()
  {
    WaitUntil([] { return false; }, 300);
    Page.UpdateListening();
    return Page.ListenLbl->text();
  }

  SettingsSandbox Sandbox;
  std::unique_ptr<TTestLanguage> Language;
  TModelTestVault Vault;
  std::unique_ptr<TThreadParamList> Profiles;
  TThreadParam* Profile = nullptr;
  TOptionsState State;
  TSyncProfileOptionsPage Page{State};
};
}  // namespace

TEST_F(PhoneListeningTest, TheLineNamesTheListeningPortAndThePauseClosesAndReopensIt)
{
  TiPhoneSync sync(Vault.DB(), *Profile, nullptr);
  const uint16_t port = sync.Server().Port();
  ASSERT_TRUE(sync.Server().Active());
  ASSERT_NE(port, 0);
  Page.LoadProfile(Profile);
  EXPECT_TRUE(Page.ListenLbl->isVisibleTo(&Page));
  EXPECT_TRUE(Page.ListenLbl->text().startsWith("T16930 ")) << Page.ListenLbl->text().toStdString();
  EXPECT_TRUE(Page.ListenLbl->text().endsWith(":" + QString::number(port))) << Page.ListenLbl->text().toStdString();
  // The addresses listened on: loopback and private ones, none of this computer's public ones.
  EXPECT_TRUE(Page.ListenLbl->text().contains("127.0.0.1")) << Page.ListenLbl->text().toStdString();
  for (const QHostAddress& address : QNetworkInterface::allAddresses())
  {
    if (!PhoneServer::IsPrivateAddress(address))
    {
      EXPECT_FALSE(Page.ListenLbl->text().contains(address.toString())) << address.toString().toStdString();
    }
  }
  EXPECT_TRUE(Accepts(port));

  Page.PhonePauseCB->click();
  EXPECT_EQ(ShownAfterEvents(), "T16931");
  EXPECT_FALSE(Accepts(port));

  // The pause is a setting: a restart finds it and the server stays closed.
  ReadSettings();
  TPhoneListeners::Instance().SetPaused(false);
  TPhoneListeners::Instance().LoadPaused();
  EXPECT_TRUE(TPhoneListeners::Instance().Paused());
  EXPECT_EQ(ShownAfterEvents(), "T16931");
  EXPECT_FALSE(Accepts(port));
  Page.LoadProfile(Profile);
  EXPECT_TRUE(Page.PhonePauseCB->isChecked());

  Page.PhonePauseCB->click();
  EXPECT_TRUE(ShownAfterEvents().endsWith(":" + QString::number(port)));
  EXPECT_TRUE(Accepts(port));
}

TEST_F(PhoneListeningTest, AServerStartedWhilePausedStaysClosed)
{
  TPhoneListeners::Instance().SetPaused(true);
  TiPhoneSync sync(Vault.DB(), *Profile, nullptr);
  Page.LoadProfile(Profile);
  EXPECT_EQ(ShownAfterEvents(), "T16931");
  EXPECT_FALSE(Accepts(sync.Server().Port()));
  TPhoneListeners::Instance().SetPaused(false);
  EXPECT_TRUE(ShownAfterEvents().endsWith(":" + QString::number(sync.Server().Port())));
  EXPECT_TRUE(Accepts(sync.Server().Port()));
}

TEST_F(PhoneListeningTest, UnpairingForgetsThePhoneAndTurnsItAway)
{
  TiPhoneSync sync(Vault.DB(), *Profile, nullptr);
  const uint16_t port = sync.Server().Port();
  Page.LoadProfile(Profile);
  ASSERT_TRUE(Page.UnpairBtn->isEnabled());
  Page.UnpairBtn->click();
  EXPECT_EQ(ShownAfterEvents(), "T16931");
  EXPECT_TRUE(Profile->FParams.Value(PhoneProfile::DeviceIDKey).isEmpty());
  EXPECT_FALSE(Page.UnpairBtn->isEnabled());
  EXPECT_FALSE(sync.Server().Active());
  EXPECT_FALSE(Accepts(port));
  // The engine no longer holds the id either: a fresh start for the profile opens nothing.
  TiPhoneSync again(Vault.DB(), *Profile, nullptr);
  EXPECT_FALSE(again.Server().Active());
}

// Pairing again forgets the old phone at once, then the wizard's pairing page takes the phone
// the user accepts: the profile the options store on OK names it.
TEST_F(PhoneListeningTest, PairingAgainTurnsTheOldPhoneAwayAndKeepsTheAcceptedOne)
{
  State.DB = &Vault.DB();
  TTestPrompt Prompt;
  Prompt.MessageAnswers = {IDYES};
  TiPhoneSync sync(Vault.DB(), *Profile, nullptr);
  const uint16_t oldPort = sync.Server().Port();
  Page.LoadProfile(Profile);
  ASSERT_TRUE(Page.PairAgainBtn->isVisibleTo(&Page));
  TScriptedPhone phone;
  bool oldServerStopped = false;
  uint16_t pairingPort = 0;
  // The wizard is modal: the phone connects once it shows, and Finish closes it.
  QTimer::singleShot(50, [&] {
    TSyncWizardDialog* wizard = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
      for (QWidget* window : QApplication::topLevelWidgets())
        if ((wizard = qobject_cast<TSyncWizardDialog*>(window)) && wizard->isVisible())
          return true;
      return false;
    }));
    oldServerStopped = WaitUntil([&] { return !sync.Server().Active(); }, 2000);
    pairingPort = wizard->iPhoneServer()->Port();
    ASSERT_TRUE(phone.Connect(pairingPort));
    phone.Send(TScriptedPhone::DeviceInfo("NEW-PHONE", QDateTime::currentDateTimeUtc(), "New phone"));
    ASSERT_TRUE(WaitUntil([&] { return wizard->PageIndex() == 2; }));
    wizard->NextBtn->click();
  });
  Page.PairAgainBtn->click();
  EXPECT_TRUE(oldServerStopped) << "the old phone is turned away while the new one is asked for";
  EXPECT_FALSE(Accepts(oldPort));
  EXPECT_EQ(Profile->FParams.Value(PhoneProfile::DeviceIDKey), "NEW-PHONE");
  EXPECT_EQ(Profile->FParams.Value(PhoneProfile::PortKey), QString::number(pairingPort));
  EXPECT_TRUE(Page.UnpairBtn->isEnabled());
}

// A phone profile has its node in the options, whose page unpairs or pairs its phone again.
TEST_F(PhoneListeningTest, TheOptionsListThePhoneProfileWithItsPairingButtons)
{
  for (const TSyncType type : {stiPhone, stAndroid})
  {
    Profile->SetSyncType(type);
    Profiles->Store(false);
    TOptionsDialog dialog(nullptr, &Vault.DB(), QString::number(Profile->FidThreadParam));
    EXPECT_EQ(dialog.CurrentPage(), TOptionsDialog::pgSync);
    EXPECT_EQ(dialog.CurrentProfileId(), Profile->FidThreadParam);
    EXPECT_TRUE(dialog.SyncProfile->PairAgainBtn->isVisibleTo(dialog.SyncProfile));
    EXPECT_TRUE(dialog.SyncProfile->UnpairBtn->isEnabled());
  }
}

// The page of a listening phone profile in the interface language, for a look at its layout.
TEST_F(PhoneListeningTest, APhoneProfilePageHasAScreenshot)
{
  Language.reset();
  Params::ResetParams();
  Params::InitParam();
  TiPhoneSync sync(Vault.DB(), *Profile, nullptr);
  TSyncProfileOptionsPage page(State);
  // The dialog gives its controls their texts once made.
  SetLangStr(&page);
  page.LoadProfile(Profile);
  page.resize(520, 360);
  page.show();
  QCoreApplication::processEvents();
  EXPECT_TRUE(page.ListenLbl->text().endsWith(":" + QString::number(sync.Server().Port())));
  EXPECT_TRUE(page.grab().save(ArtifactPath("options-phone-profile.png")));
}

TEST_F(PhoneListeningTest, ACloudProfileShowsNoPhoneControls)
{
  Profile->SetSyncType(stOwnCloud);
  Page.LoadProfile(Profile);
  for (QWidget* widget : {static_cast<QWidget*>(Page.ListenLbl), static_cast<QWidget*>(Page.PhonePauseCB),
                          static_cast<QWidget*>(Page.UnpairBtn), static_cast<QWidget*>(Page.PairAgainBtn)})
    EXPECT_FALSE(widget->isVisibleTo(&Page));
}
