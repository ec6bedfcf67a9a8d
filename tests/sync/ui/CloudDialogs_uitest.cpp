/*
 * Drives the cloud sign-in, the options and the wizard through their own widgets and then reads
 * the vault to see what was stored. Starts of stZELKCloud profiles go to a factory that notes the
 * id and returns a thread with nothing to do, so a test can compare the started ids with the
 * stored ones. Message boxes are collected by the fixture's prompt. A dialog opened by a blocking
 * call is worked by a WhenShown callback, which has to be set before that call; the others are
 * shown and clicked directly. The server address is a setting shared by the whole process, so the
 * fixture saves it and puts it back.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QSpinBox>
#include <QStackedWidget>

#include "ApacheDavServer.h"
#include "DialogDriver.h"
#include "LoopbackDavServer.h"
#include "ModelTestVault.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "TestSupport.h"
#include "foundation/core/MainThreadCall.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/Edit.h"
#include "foundation/ui/StatusForm.h"
#include "model/items/ThreadParam.h"
#include "sync/cloud/CloudAccount.h"
#include "sync/threads/SyncThreadList.h"
#include "sync/ui/CloudLoginDialog.h"
#include "sync/ui/CloudOptionsDialog.h"
#include "sync/ui/CloudWizardDialog.h"

using namespace ZelkTest;

// Signing in to the maker's service (apache2's mod_dav on loopback stands in for it), the
// options of the kinds and the wizard: what each stores and starts.
namespace
{
// The run a profile gets: nothing, but the test sees which profiles were started.
class TStartedThread : public TBaseSynchrThread
{
public:
  using TBaseSynchrThread::TBaseSynchrThread;

protected:
  // Left empty, so a started profile contacts no server and the checks rest on the stored profile
  // and the noted id.
  void ExecuteSync() override {}
};

// googletest builds a new fixture for each test, so the vault, the prompt and Started begin fresh;
// the thread factory and the server address outlive it and are reset by the destructor.
class CloudDialogsTest : public ::testing::Test
{
protected:
  CloudDialogsTest()
  {
    // Taken before a test points the setting at its own server.
    FSavedServer = Params::Backup.ZCServer;
    // The factory captures this, so it must not stay registered longer than the fixture lives.
    SetThreadFactory(stZELKCloud, [this](int32_t id, TDB* DB) {
      Started.push_back(id);
      return std::make_unique<TStartedThread>(id, DB, true);
    });
  }
  ~CloudDialogsTest() override
  {
    // The destructor's body runs before the members are destroyed, so the threads are dealt with
    // while the vault whose DB they were given still exists.
    ThreadsDone();
    // The empty factory replaces the one holding this; otherwise a later start would write into a
    // destroyed Started.
    SetThreadFactory(stZELKCloud, {});
    MainThreadCall::CloseCalls(false);
    Params::Backup.ZCServer = FSavedServer;
  }

  // The one cloud profile of the vault.
  std::unique_ptr<TThreadParamList> Profiles()
  {
    // Read from the database at each call, so it shows what was stored and not what a dialog
    // merely holds.
    auto List = std::make_unique<TThreadParamList>(Vault.DB());
    List->LoadAll();
    return List;
  }

  // The checks see these texts as T and the number, such as T1037 for a refused login, and so do
  // not hang on a translation.
  TTestLanguage Language{{1037, 4654, 4655, 4510, 4612}};
  TModelTestVault Vault;
  // After the vault's own, so that it answers.
  TTestPrompt Prompt;
  // In order of starting; a profile started twice would stand here twice and fail the comparisons
  // with a single id.
  std::vector<int32_t> Started;
  QString FSavedServer;
};
}  // namespace

// Both attempts happen inside CloudLogin: the callback is refused once, types the right password
// and is accepted, and then the call returns true. A single T1037 shows that only the first
// attempt was refused.
TEST_F(CloudDialogsTest, ARefusedLoginKeepsTheDialogAndTheRightOneMakesAndStartsTheProfile)
{
  TApacheDavServer Server;
  Params::Backup.ZCServer = Server.Url("/");
  // Noted in the callback and checked later, as CloudLogin hands out no dialog to ask once it has
  // returned.
  bool StayedOpen = false;
  QString TypedName;
  WhenShown<TCloudLoginDialog>([&](TCloudLoginDialog* Dialog) {
    EXPECT_TRUE(Dialog->OptionsBtn->isHidden()) << "the sign-in offers no options";
    Dialog->UserNameEd->setText(TApacheDavServer::User());
    Dialog->PasswordEd->setText("wrong");
    Dialog->LoginBtn->click();
    // click() returns after its handlers have run, so the refused attempt is over here and the
    // dialog can be asked at once.
    StayedOpen = Dialog->isVisible();
    TypedName = Dialog->UserNameEd->text();
    // Ready for the password to be typed again.
    EXPECT_EQ(Dialog->PasswordEd->selectedText(), "wrong");
    Dialog->PasswordEd->setText(TApacheDavServer::Password());
    Dialog->LoginBtn->click();
  });
  ASSERT_TRUE(CloudLogin(Vault.DB()));
  EXPECT_TRUE(StayedOpen);
  EXPECT_EQ(TypedName, TApacheDavServer::User());
  EXPECT_EQ(Prompt.Messages, QStringList{"T1037"});

  auto List = Profiles();
  ASSERT_EQ(List->Count(), 1);
  const TThreadParam* Profile = List->Get(0);
  EXPECT_EQ(Profile->FSyncType, stZELKCloud);
  EXPECT_EQ(Profile->FName, "ZELK Cloud");
  EXPECT_EQ(Profile->FLogin, TApacheDavServer::User());
  EXPECT_EQ(Profile->FPassword, TApacheDavServer::Password());
  EXPECT_EQ(Profile->FRun, TThreadRuns(ThreadRunBit(trOnStart) | ThreadRunBit(trOnExit)));
  EXPECT_EQ(Profile->FRunEvery, 60);
  EXPECT_EQ(Profile->FItemTypes, CloudItemTypes());
  EXPECT_NE(Profile->FItemTypes, 0u) << "a profile of no kinds would sync its templates alone";
  // The expected id comes from the profile read back, which ties the one start to the one stored
  // profile.
  EXPECT_EQ(Started, std::vector<int32_t>{Profile->FidThreadParam});
}

TEST_F(CloudDialogsTest, EmptyFieldsShowTheirNotesAndAskNothing)
{
  // The server runs although no request is expected: its access log is what proves that none came.
  TApacheDavServer Server;
  Params::Backup.ZCServer = Server.Url("/");
  const struct
  {
    const char* Name;
    const char* User;
    const char* Password;
    // Which of the two notes is to be visible; the middle case, a name without a password, shows
    // the password's note alone.
    bool NameNote, PassNote;
  } Cases[] = {
    {"both empty", "", "", true, true},
    {"no password", "me", "", false, true},
    {"no user name", "", "pw", true, false},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    TCloudLoginDialog Dialog;
    // isVisible() of a label is false as long as its window is hidden, so without this the
    // expected notes could not be seen.
    Dialog.show();
    Dialog.UserNameEd->setText(Case.User);
    Dialog.PasswordEd->setText(Case.Password);
    Dialog.LoginBtn->click();
    EXPECT_TRUE(Dialog.isVisible());
    EXPECT_EQ(Dialog.NameErrLab->isVisible(), Case.NameNote);
    EXPECT_EQ(Dialog.PassErrLab->isVisible(), Case.PassNote);
  }
  // The server lives through the whole loop, so an empty log speaks for all three cases.
  EXPECT_TRUE(Server.AccessLog().isEmpty()) << "nothing was tested";
  EXPECT_TRUE(Prompt.Messages.isEmpty());
}

TEST_F(CloudDialogsTest, CancellingTheTestKeepsTheDialogAndItsFields)
{
  // Atomic, as the answer may wait on another thread than the test's; declared before the server
  // so that it outlives the lambda that reads it.
  std::atomic<bool> Release{false};
  LoopbackDavServer Silent(
    [&](const LoopbackDavServer::TRequest&) -> LoopbackDavServer::TAnswer {
      // The answer is held for up to 30 seconds, three times the 10 allowed for the click below,
      // so a click that returns in time was ended by the cancel and not by the answer.
      WaitUntil([&] { return Release.load(); }, 30000);
      return {"401 Unauthorized"};
    },
    true);
  Params::Backup.ZCServer = Silent.Url("/");
  TCloudLoginDialog Dialog;
  Dialog.show();
  Dialog.UserNameEd->setText("me");
  Dialog.PasswordEd->setText("pw");
  WhenShown<TStatusForm>([&](TStatusForm* Status) {
    // Cancel waits until the request has arrived, so it meets a test that is really under way.
    WaitUntil([&] { return !Silent.Requests().isEmpty(); });
    Status->CancelBtn->click();
  });
  QElapsedTimer Clock;
  Clock.start();
  Dialog.LoginBtn->click();
  EXPECT_LT(Clock.elapsed(), 10000);
  EXPECT_FALSE(Release.load()) << "the service never answered";
  EXPECT_TRUE(Dialog.isVisible());
  EXPECT_EQ(Dialog.result(), 0);
  EXPECT_EQ(Dialog.UserNameEd->text(), "me");
  EXPECT_EQ(Dialog.PasswordEd->text(), "pw");
  EXPECT_TRUE(Prompt.Messages.isEmpty()) << "a cancel is no refusal";
  // Lets the held answer finish before the server is destroyed at the end of the test.
  Release = true;
}

TEST_F(CloudDialogsTest, OptionsShowOnlyWhenKindsAreGivenAndWriteBackTheTickedKinds)
{
  {
    TCloudLoginDialog Dialog;
    Dialog.UpdateButtons();
    // The dialog is never shown here, so isHidden() is asked: it tells whether the button itself
    // was hidden, where isVisible() would be false in any case.
    EXPECT_TRUE(Dialog.OptionsBtn->isHidden());
    EXPECT_TRUE(Dialog.CreateAccBtn->isHidden()) << "no vault to store a wizard's profile in";
    Dialog.FItemTypes = ItemTypeBit(itPassEntry);
    Dialog.FDB = &Vault.DB();
    // The two members do nothing to the buttons by themselves in this test; UpdateButtons() is
    // called again to bring them up to date.
    Dialog.UpdateButtons();
    EXPECT_FALSE(Dialog.OptionsBtn->isHidden());
    EXPECT_FALSE(Dialog.CreateAccBtn->isHidden());
  }
  // A kind this build does not offer has no box, and keeps the bit it came with.
  const TItemTypes Hidden = ItemTypeBit(itContact);
  // The table holds only with contacts off and password entries on, so another set of enabled
  // kinds stops the test here.
  ASSERT_FALSE(Params::IsItemEnabled(itContact));
  ASSERT_TRUE(Params::IsItemEnabled(itPassEntry));
  const struct
  {
    const char* Name;
    TItemTypes Given;
    bool TickPasswords;
    bool Ok;
    // The whole set afterwards. Given contacts alone, ticking passwords and OK gives both bits;
    // the same tick with Cancel leaves contacts alone.
    TItemTypes Expected;
  } Cases[] = {
    {"ticked", Hidden, true, true, Hidden | ItemTypeBit(itPassEntry)},
    {"unticked", Hidden | ItemTypeBit(itPassEntry), false, true, Hidden},
    {"cancelled", Hidden, true, false, Hidden},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    TItemTypes Types = Case.Given;
    bool Local = true;
    // Set before ShowCloudOptions, which returns only when one of the two buttons has closed the
    // dialog.
    WhenShown<TCloudOptionsDialog>([&](TCloudOptionsDialog* Dialog) {
      EXPECT_TRUE(Dialog->Kinds.ContCB->isHidden());
      EXPECT_FALSE(Dialog->Kinds.PassCB->isHidden());
      Dialog->Kinds.PassCB->setChecked(Case.TickPasswords);
      (Case.Ok ? Dialog->OKBtn : Dialog->CancelBtn)->click();
    });
    EXPECT_EQ(ShowCloudOptions(Types, Local), Case.Ok);
    EXPECT_EQ(Types, Case.Expected);
  }
}

// The wizard is shown without blocking, so the test clicks through it in a straight line. A wrong
// password gets as far as the last page, because the login is tested at Finish.
TEST_F(CloudDialogsTest, TheWizardStoresTheScheduleItWasGivenAndNothingBeforeFinish)
{
  TApacheDavServer Server;
  Params::Backup.ZCServer = Server.Url("/");
  TCloudWizardDialog Wizard(Vault.DB());
  Wizard.show();
  // Page 0: Next needs a login; no Back.
  EXPECT_EQ(Wizard.PageIndex(), 0);
  EXPECT_FALSE(Wizard.NextBtn->isEnabled());
  EXPECT_TRUE(Wizard.PrevBtn->isHidden());
  Wizard.LoginEd->setText(TApacheDavServer::User());
  Wizard.PasswordEd->setText("wrong");
  EXPECT_TRUE(Wizard.NextBtn->isEnabled());
  Wizard.NextBtn->click();
  // Page 1: everything ticked, every 60 minutes; Back goes to page 0 and returns.
  EXPECT_EQ(Wizard.PageIndex(), 1);
  EXPECT_FALSE(Wizard.PrevBtn->isHidden());
  EXPECT_TRUE(Wizard.OnStartCB->isChecked() && Wizard.OnExitCB->isChecked() && Wizard.RunEveryCB->isChecked());
  EXPECT_TRUE(Wizard.Kinds.PassCB->isChecked());
  EXPECT_EQ(Wizard.RunEveryUD->value(), 60);
  Wizard.PrevBtn->click();
  EXPECT_EQ(Wizard.PageIndex(), 0);
  Wizard.NextBtn->click();
  // The run-every box and its interval follow each other.
  Wizard.RunEveryCB->click();
  // Unticking the box sets the interval to 0 and ticking it brings back 60; setting the interval
  // to 0 by hand unticks the box in turn.
  EXPECT_EQ(Wizard.RunEveryUD->value(), 0);
  EXPECT_TRUE(Wizard.RunEveryUD->text().trimmed().isEmpty()) << "an interval of 0 shows an empty box";
  Wizard.RunEveryCB->click();
  EXPECT_EQ(Wizard.RunEveryUD->value(), 60);
  Wizard.RunEveryUD->setValue(0);
  EXPECT_FALSE(Wizard.RunEveryCB->isChecked());
  // With start unticked and the interval left at 0, only the run on exit remains, which is what
  // the stored FRun and FRunEvery must show.
  Wizard.OnStartCB->setChecked(false);
  Wizard.NextBtn->click();
  // Page 2: Finish, no Cancel, and nothing stored yet.
  EXPECT_EQ(Wizard.PageIndex(), 2);
  EXPECT_TRUE(Wizard.CancelBtn->isHidden());
  EXPECT_EQ(Wizard.NextBtn->text(), "T4510");
  EXPECT_EQ(Profiles()->Count(), 0);
  // Finish tests the login first: a refused one is said and typed again on page 0, the choices
  // of page 1 kept.
  Wizard.NextBtn->click();
  EXPECT_EQ(Prompt.Messages, QStringList{"T1037"});
  EXPECT_EQ(Wizard.PageIndex(), 0);
  EXPECT_EQ(Wizard.PasswordEd->selectedText(), "wrong");
  EXPECT_EQ(Profiles()->Count(), 0);
  EXPECT_TRUE(Started.empty());
  Wizard.PasswordEd->setText(TApacheDavServer::Password());
  // Three clicks from page 0: to page 1, where the unticked start box is checked, to page 2, and
  // then Finish.
  Wizard.NextBtn->click();
  EXPECT_FALSE(Wizard.OnStartCB->isChecked());
  Wizard.NextBtn->click();
  Wizard.NextBtn->click();

  auto List = Profiles();
  ASSERT_EQ(List->Count(), 1);
  const TThreadParam* Profile = List->Get(0);
  EXPECT_EQ(Profile->FSyncType, stZELKCloud);
  EXPECT_EQ(Profile->FName, "ZELK Cloud");
  EXPECT_EQ(Profile->FLogin, TApacheDavServer::User());
  EXPECT_EQ(Profile->FPassword, TApacheDavServer::Password());
  EXPECT_EQ(Profile->FRun, ThreadRunBit(trOnExit));
  EXPECT_EQ(Profile->FRunEvery, 0);
  // Only the kinds shown in this build are stored, though the wizard came with its boxes ticked.
  EXPECT_EQ(Profile->FItemTypes, ItemTypeBit(itPassEntry));
  EXPECT_EQ(Profile->FParams.Value("SyncCalendars"), "0");
  EXPECT_EQ(Started, std::vector<int32_t>{Profile->FidThreadParam});
  EXPECT_EQ(Wizard.result(), IDOK);
}

// No server is started, as none is needed before Finish.
TEST_F(CloudDialogsTest, ACancelledWizardStoresNothing)
{
  TCloudWizardDialog Wizard(Vault.DB());
  Wizard.show();
  Wizard.LoginEd->setText("me");
  Wizard.NextBtn->click();
  Wizard.CancelBtn->click();
  EXPECT_EQ(Wizard.result(), IDCANCEL);
  EXPECT_EQ(Profiles()->Count(), 0);
  EXPECT_TRUE(Started.empty());
}

TEST_F(CloudDialogsTest, TheCloudOffersOnlyTheKindsItsRunCarriesWhateverTheSettingsOffer)
{
  // Every kind offered: the cloud run carries password entries, notes, events, to-dos and
  // contacts, and a box of another kind would sync nothing while the run reported success.
  // Without the program's own calendar account calendars and to-do lists go to collections of
  // their own: both boxes stay offered then.
  Params::TScopedAllItemsEnabled All;
  // Written out and not taken from CloudItemTypes(), so a kind added there or dropped is noticed.
  const TItemTypes Carried = ItemTypeBit(itPassEntry) | ItemTypeBit(itNote) | ItemTypeBit(itTask) |
                             ItemTypeBit(itToDo) | ItemTypeBit(itContact);
  EXPECT_EQ(CloudItemTypes(), Carried);
  // Both dialogs are built while every kind is enabled, and being declared later they are
  // destroyed before that setting ends.
  TCloudOptionsDialog Options;
  TCloudWizardDialog Wizard(Vault.DB());
  for (const TCloudKindBoxes* Kinds : {&Options.Kinds, &Wizard.Kinds})
  {
    EXPECT_FALSE(Kinds->LocalAccCB->isHidden());
    for (QCheckBox* Box : {Kinds->PassCB, Kinds->NotesCB, Kinds->TasksCB, Kinds->ToDosCB, Kinds->ContCB})
      EXPECT_FALSE(Box->isHidden()) << Box->objectName().toStdString();
  }
  EXPECT_EQ(Wizard.Kinds.ItemTypes(), Carried);
  EXPECT_TRUE(Wizard.Kinds.LocalAccount()) << "the one collection of the program's own account";
  // Giving up the own account must not disable to-dos or events, nor take their bits out of the
  // result.
  Wizard.Kinds.LocalAccCB->setChecked(false);
  EXPECT_TRUE(Wizard.Kinds.ToDosCB->isEnabled());
  EXPECT_TRUE(Wizard.Kinds.TasksCB->isEnabled());
  EXPECT_EQ(Wizard.Kinds.ItemTypes(), Carried);
  EXPECT_FALSE(Wizard.Kinds.LocalAccount());
  // The same state reached by Set(), as for a stored profile, and not by a click on the box.
  Options.Kinds.Set(Carried, false);
  EXPECT_TRUE(Options.Kinds.ToDosCB->isEnabled()) << "a profile without the own account";
  EXPECT_EQ(Options.Kinds.ItemTypes(), Carried);
}
