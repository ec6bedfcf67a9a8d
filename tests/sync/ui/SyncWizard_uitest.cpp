/*
 * Drives the sync wizard through its own controls and compares the profile it leaves in the vault
 * with what was entered. What is typed on the pages reaches the vault when the last page is
 * finished, and the tests read it back through a newly loaded profile list. The fixture replaces
 * the thread factory for own servers, so a started profile leaves its id in Started and contacts
 * no server; one test builds the real thread itself and runs it against Apache. A profile starts
 * when its wizard is destroyed, which is why dialogs sit in inner blocks that close before the
 * start is checked.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>

#include "ApacheDavServer.h"
#include "ModelTestVault.h"
#include "TestLanguage.h"
#include "MachineLock.h"
#include "TestSupport.h"
#include "foundation/core/MainThreadCall.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/Edit.h"
#include "model/items/ThreadParam.h"
#include "model/types/Calendar.h"
#include "sync/cloud/OwnCloudSyncThread.h"
#include "sync/threads/SyncThreadList.h"
#include "sync/ui/SyncWizardDialog.h"

using namespace ZelkTest;

// The sync wizard for an own WebDAV server: the kinds it offers and counts, what it stores,
// when the new profile starts, and that the stored profile runs against apache2's mod_dav.
namespace
{
// A run with nothing to do: its empty ExecuteSync lets a test start a profile whose address, such
// as dav.example, leads nowhere.
class TStartedThread : public TBaseSynchrThread
{
public:
  using TBaseSynchrThread::TBaseSynchrThread;

protected:
  void ExecuteSync() override {}
};

// Member order matters here. PhonePorts is declared first, so the lock is taken before the vault
// opens and released after the other members are gone.
class SyncWizardTest : public ::testing::Test
{
protected:
  // The phone servers take the program's fixed ports, as those of another run's tests would.
  TMachineLock PhonePorts{QStringLiteral("phone-ports")};

  // From here until the destructor, starting an stOwnCloud profile calls this lambda. It captures
  // this, so it must not outlive the fixture.
  SyncWizardTest()
  {
    SetThreadFactory(stOwnCloud, [this](int32_t id, TDB* DB) {
      Started.push_back(id);
      return std::make_unique<TStartedThread>(id, DB, true);
    });
  }
  ~SyncWizardTest() override
  {
    // The threads are finished first, while the vault and Started still exist, since members are
    // destroyed after this body. Then the factory is emptied, because the next test would
    // otherwise call a lambda holding a dead fixture.
    ThreadsDone();
    SetThreadFactory(stOwnCloud, {});
    MainThreadCall::CloseCalls(false);
  }

  // Loads a new list on each call, so a check sees what is in the vault at that moment and not an
  // earlier copy. The caller owns the list, and the pointers from Get are used only while it
  // lives.
  std::unique_ptr<TThreadParamList> Profiles()
  {
    auto List = std::make_unique<TThreadParamList>(Vault.DB());
    List->LoadAll();
    return List;
  }

  // Fills page 0 with the server and goes on to the last page.
  static void EnterServer(TSyncWizardDialog& Wizard, const QString& URL, const QString& Login, const QString& Password)
  {
    // Address and login must be filled before the click: Qt ignores click() on a disabled button,
    // and the wizard would stay on page 0.
    Wizard.URLEd->setText(URL);
    Wizard.LoginEd->setText(Login);
    Wizard.PassEd->setText(Password);
    Wizard.NextBtn->click();
  }

  // A listed id yields "T" and its number as its text, so 4510 reads "T4510" on the button and the
  // checks depend on no translation.
  TTestLanguage Language{{4612, 4510}};
  TModelTestVault Vault;
  // Ids in the order the factory was asked for them; a profile started twice would appear twice.
  std::vector<int32_t> Started;
};

// Bits that are combined into one mask: an own server's five kinds give 1 + 4 + 8 + 16 + 1024 =
// 1053, and an iPhone, without notes, gives 1049.
constexpr TItemTypes Contacts = 1, Notes = 4, Events = 8, ToDos = 16, Passwords = 1024;
}  // namespace

// A type may carry no kind at all: stZELKSync and stIMAP yield an empty mask.
TEST(SyncTypeKinds, PhonesAndOwnServersCarryPasswordsOthersOnlyWhatTheyHold)
{
  const struct
  {
    TSyncType Type;
    TItemTypes Kinds;
  } Cases[] = {
    {stOwnCloud, Contacts | Notes | Events | ToDos | Passwords},
    {stAndroid, Contacts | Notes | Events | ToDos | Passwords},
    {stiPhone, Contacts | Events | ToDos | Passwords},
    {stMSToDo, ToDos},
    {stCardDav, Contacts},
    {stZELKSync, 0},
    {stIMAP, 0},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(SyncTypeKinds(Case.Type), Case.Kinds) << int(Case.Type);
}

TEST_F(SyncWizardTest, OnlyAnOwnServerAndThePhonesAreOfferedAndAnyOtherTypeIsRefusedWithoutAWindow)
{
  for (TSyncType Type : {stZELKSync, stZELKCloud, stGoogle, stIMAP, stiCalFeed, stOutlookCom})
  {
    // An offered type would open a modal wizard that nothing here answers.
    if (SyncWizardOffers(Type))
    {
      ADD_FAILURE() << "offered: " << int(Type);
      continue;
    }
    EXPECT_FALSE(SynchrWizard(Vault.DB(), Type)) << int(Type);
  }
  for (TSyncType Type : {stOwnCloud, stiPhone, stAndroid})
    EXPECT_TRUE(SyncWizardOffers(Type)) << int(Type);
  // Refusing a type must also leave no half-made profile behind.
  EXPECT_EQ(Profiles()->Count(), 0);
}

// Rows of the step list are not page indexes. An own server skips pairing and lists two steps, yet
// its second row stands for page 2, as PageIndex reports after Next.
TEST(SyncWizardSteps, TheStepListNamesThePagesTheTypeGoesThroughAndIsNeverFocused)
{
  TTestLanguage Language{{4612, 4510, 4232, 4233, 4234}};
  TModelTestVault Vault;
  const struct
  {
    TSyncType Type;
    QStringList Steps;
  } Cases[] = {
    {stOwnCloud, {"T4232", "T4234"}},
    {stiPhone, {"T4232", "T4233", "T4234"}},
    {stAndroid, {"T4232", "T4233", "T4234"}},
  };
  for (const auto& Case : Cases)
  {
    TSyncWizardDialog Wizard(Vault.DB(), Case.Type);
    QStringList Steps;
    for (int Row = 0; Row < Wizard.StepList->count(); ++Row)
      Steps << Wizard.StepList->item(Row)->text();
    EXPECT_EQ(Steps, Case.Steps) << int(Case.Type);
    EXPECT_EQ(Wizard.StepList->focusPolicy(), Qt::NoFocus);
  }
}

// One language string holds all three captions, split at the bars. In each, %s becomes the peer's
// name and the trailing " (later)" is dropped, so "From %s only (later)" ends as "From ", the
// name, " only".
TEST(SyncWizardDirection, BothWaysIsChosenAndTheOneWayDirectionsAreShownCutBeforeTheirNoteAndNotOffered)
{
  TTestLanguage Language{{4612, 4510}, {{4224, "Both %s|From %s only (later)|To %s only (later)"}}};
  TModelTestVault Vault;
  for (TSyncType Type : {stOwnCloud, stiPhone, stAndroid})
  {
    TSyncWizardDialog Wizard(Vault.DB(), Type);
    const QString Peer = GetSyncName(Type);
    const struct
    {
      QRadioButton* Button;
      QString Caption;
      // Serves as the expected enabled state and the expected checked state, which works as long
      // as the one direction offered is also the one chosen.
      bool Offered;
    } Cases[] = {{Wizard.Direction1RB, "Both " + Peer, true},
                 {Wizard.Direction2RB, "From " + Peer + " only", false},
                 {Wizard.Direction3RB, "To " + Peer + " only", false}};
    // The dialog is never shown here, so isVisible() would be false for every control; isHidden()
    // tells whether the panel itself was hidden.
    EXPECT_FALSE(Wizard.DirectionPan->isHidden()) << int(Type);
    for (const auto& Case : Cases)
    {
      EXPECT_EQ(Case.Button->text(), Case.Caption) << int(Type);
      EXPECT_EQ(Case.Button->isEnabled(), Case.Offered) << Case.Caption.toStdString();
      EXPECT_EQ(Case.Button->isChecked(), Case.Offered) << Case.Caption.toStdString();
    }
  }
}

TEST_F(SyncWizardTest, AnOwnServerOffersPasswordsNotesEventsToDosAndContactsAndAnOnlyTypeTicksThatKindAlone)
{
  // Every kind offered by the settings: an own server still offers only what its run carries.
  Params::TScopedAllItemsEnabled All;
  TSyncWizardDialog Wizard(Vault.DB(), stOwnCloud);
  Wizard.show();
  EXPECT_FALSE(Wizard.Kinds.PassCB->isHidden()) << "an own server offers password entries";
  EXPECT_FALSE(Wizard.Kinds.TasksCB->isHidden()) << "and events";
  EXPECT_FALSE(Wizard.Kinds.NotesCB->isHidden()) << "and notes";
  EXPECT_FALSE(Wizard.Kinds.ContCB->isHidden()) << "and contacts";
  EXPECT_FALSE(Wizard.Kinds.ToDosCB->isHidden()) << "and to-dos";
  EXPECT_FALSE(Wizard.Kinds.LocalAccCB->isHidden()) << "events may go to collections of their own";
  // Nothing has been clicked yet, so this also shows that every offered kind starts ticked.
  EXPECT_EQ(Wizard.GetItemTypes(), Passwords | Notes | Events | ToDos | Contacts);
  Wizard.URLEd->setText("https://dav.example/");
  Wizard.LoginEd->setText("me");
  EXPECT_TRUE(Wizard.NextBtn->isEnabled());
  // With address and login filled, Next depends on the kinds alone. Four are unticked, leaving
  // events, and Next stays enabled until the last one goes too.
  Wizard.Kinds.PassCB->setChecked(false);
  Wizard.Kinds.NotesCB->setChecked(false);
  Wizard.Kinds.ContCB->setChecked(false);
  Wizard.Kinds.ToDosCB->setChecked(false);
  EXPECT_TRUE(Wizard.NextBtn->isEnabled()) << "events alone";
  Wizard.Kinds.TasksCB->setChecked(false);
  EXPECT_FALSE(Wizard.NextBtn->isEnabled()) << "no kind ticked, nothing to store";

  // Opened for one kind, that kind alone, when the run carries it.
  TSyncWizardDialog OnlyToDos(Vault.DB(), stAndroid, 4);
  EXPECT_EQ(OnlyToDos.GetItemTypes(), ToDos);
  TSyncWizardDialog OnlyToDosOwn(Vault.DB(), stOwnCloud, 4);
  EXPECT_EQ(OnlyToDosOwn.GetItemTypes(), ToDos);
}

// With all items enabled in the settings, the wizard's masks equal those SyncTypeKinds gives for
// the same three types.
TEST(SyncWizardKinds, AnOwnServerOffersWhatTheCloudRunCarriesThePhonesWhatTheyHold)
{
  Params::TScopedAllItemsEnabled All;
  EXPECT_EQ(SyncWizardKinds(stOwnCloud), Passwords | Notes | Events | ToDos | Contacts);
  EXPECT_EQ(SyncWizardKinds(stAndroid), Contacts | Notes | Events | ToDos | Passwords);
  EXPECT_EQ(SyncWizardKinds(stiPhone), Contacts | Events | ToDos | Passwords);
}

TEST_F(SyncWizardTest, FinishStoresServerLoginPasswordAndScheduleAndStartsTheProfileOnceTheWizardIsGone)
{
  // Declared outside the block because it is read from the wizard but compared after the wizard is
  // gone.
  int32_t id = 0;
  {
    TSyncWizardDialog Wizard(Vault.DB(), stOwnCloud);
    Wizard.show();
    // Page 0 needs an address and a login.
    EXPECT_FALSE(Wizard.NextBtn->isEnabled());
    EXPECT_TRUE(Wizard.PrevBtn->isHidden());
    Wizard.URLEd->setText("https://dav.example/remote.php/webdav/");
    EXPECT_FALSE(Wizard.NextBtn->isEnabled());
    // The blanks around the address are deliberate: the stored FURL is expected without them.
    EnterServer(Wizard, " https://dav.example/remote.php/webdav/ ", "me", "pä|ss");
    ASSERT_EQ(Wizard.PageIndex(), 2) << "an own server needs no pairing";
    EXPECT_EQ(Wizard.NameEd->text(), "me") << "named after the login";
    EXPECT_EQ(Wizard.NextBtn->text(), "T4510");
    EXPECT_FALSE(Wizard.RunPan->isHidden()) << "an own server runs on a schedule";
    EXPECT_TRUE(Wizard.AndrAttachmCB->isHidden());
    EXPECT_TRUE(Wizard.RunEveryCB->isChecked());
    EXPECT_EQ(Wizard.RunEveryUD->value(), 10);
    // Cleared and ticked again, the interval comes back as one minute.
    Wizard.RunEveryCB->click();
    // Unticking sets the interval to 0 and the former 10 is not remembered, so ticking again
    // starts from 1.
    EXPECT_EQ(Wizard.RunEveryUD->value(), 0);
    Wizard.RunEveryCB->click();
    EXPECT_EQ(Wizard.RunEveryUD->value(), 1);
    // Back keeps what was typed; an empty name cannot finish.
    Wizard.PrevBtn->click();
    EXPECT_EQ(Wizard.PageIndex(), 0);
    EXPECT_EQ(Wizard.LoginEd->text(), "me");
    Wizard.NextBtn->click();
    // A name made of blanks counts as empty.
    Wizard.NameEd->setText("  ");
    EXPECT_FALSE(Wizard.NextBtn->isEnabled());
    Wizard.NameEd->setText("Home server");
    Wizard.OnExitCB->setChecked(false);
    Wizard.RunEveryUD->setValue(25);
    EXPECT_EQ(Profiles()->Count(), 0) << "nothing stored before Finish";
    // On the last page the same button finishes, and the profile is stored within this click: its
    // id is read on the next line.
    Wizard.NextBtn->click();
    id = Wizard.ThreadParamId();
    ASSERT_NE(id, 0);
    EXPECT_TRUE(Started.empty()) << "the profile waits for the wizard to go";
  }
  // The block's end destroyed the wizard and so started the profile, exactly once. Sync now was
  // not touched, so it is ticked by default.
  EXPECT_EQ(Started, std::vector<int32_t>{id});

  auto List = Profiles();
  ASSERT_EQ(List->Count(), 1);
  const TThreadParam* Profile = List->Get(0);
  EXPECT_EQ(Profile->FidThreadParam, id);
  EXPECT_EQ(Profile->FSyncType, stOwnCloud);
  EXPECT_EQ(Profile->FName, "Home server");
  EXPECT_EQ(Profile->FURL, "https://dav.example/remote.php/webdav/");
  EXPECT_EQ(Profile->FLogin, "me");
  EXPECT_EQ(Profile->FPassword, "pä|ss") << "a bar in the password survives the login column";
  // Unlike the tests on kinds, this one holds no TScopedAllItemsEnabled, and passwords are then
  // the one kind stored.
  EXPECT_EQ(Profile->FItemTypes, Passwords) << "the kinds the run carries";
  // FRun is a set of bits. With OnExitCB unticked above, only the start bit is left; the interval
  // is kept separately in FRunEvery.
  EXPECT_EQ(Profile->FRun, TThreadRuns(ThreadRunBit(trOnStart)));
  EXPECT_EQ(Profile->FRunEvery, 25);
  EXPECT_EQ(Profile->FDirection, sd2Way);
}

// Cancels on the last page, with everything filled in, and checks after the block so that a start
// made on destruction would be noticed.
TEST_F(SyncWizardTest, CancelStoresNothingAndStartsNothing)
{
  {
    TSyncWizardDialog Wizard(Vault.DB(), stOwnCloud);
    Wizard.show();
    EnterServer(Wizard, "https://dav.example/", "me", "pw");
    Wizard.CancelBtn->click();
    EXPECT_EQ(Wizard.ThreadParamId(), 0);
  }
  EXPECT_TRUE(Started.empty());
  EXPECT_EQ(Profiles()->Count(), 0);
}

TEST_F(SyncWizardTest, TheStoredProfilesFirstRunAgainstAWebDavServerSucceeds)
{
  TApacheDavServer Server;
  int32_t id = 0;
  {
    TSyncWizardDialog Wizard(Vault.DB(), stOwnCloud);
    Wizard.show();
    EnterServer(Wizard, Server.DavUrl(), TApacheDavServer::User(), TApacheDavServer::Password());
    // Otherwise leaving the block would start the profile through the fixture's factory as well,
    // and Started would not be empty.
    Wizard.SyncNowCB->setChecked(false);
    Wizard.NextBtn->click();
    id = Wizard.ThreadParamId();
  }
  ASSERT_NE(id, 0);
  EXPECT_TRUE(Started.empty()) << "Sync now was unticked";
  // Built directly, since the factory would hand out a TStartedThread, whose run does nothing.
  TOwnCloudSyncThread Thread(id, &Vault.DB(), false);
  Thread.Start();
  // Error() and the server's folder are read only once the run has ended; if the wait fails, the
  // test stops here.
  ASSERT_TRUE(MainThreadCall::WaitServingCalls(Thread.Ended(), 60000));
  EXPECT_EQ(Thread.Error(), "");
  EXPECT_FALSE(QDir(Server.Root()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty()) << "the run wrote its store";
}

namespace
{
// How the events box's own controls look for a type: the date range and the calendar box.
struct TEventsPanelCase
{
  TSyncType Type;
  bool Range;
  bool Calendars;
};
}

TEST_F(SyncWizardTest, TheDateRangeShowsUnderTheEventsBoxAndOnlyAnAndroidDeviceChoosesItsCalendar)
{
  Params::TScopedAllItemsEnabled All;
  const TEventsPanelCase Cases[] = {{stOwnCloud, true, false}, {stiPhone, true, false}, {stAndroid, true, true}};
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(int(Case.Type));
    TSyncWizardDialog Wizard(Vault.DB(), Case.Type);
    Wizard.show();
    // isVisible() is true only when the dialog and the page around the control are shown too,
    // hence the show() above.
    EXPECT_EQ(Wizard.TasksParamPan->isVisible(), Case.Range);
    EXPECT_EQ(Wizard.CalendarsCB->isVisible(), Case.Calendars);
    // A month back and every event ahead, one entry per choice of days.
    EXPECT_EQ(Wizard.DateFromCB->count(), 6);
    EXPECT_EQ(Wizard.DateToCB->count(), 4);
    // The first From entry and the last To entry are the defaults; the next test finds them stored
    // as 30 and 9125 days.
    EXPECT_EQ(Wizard.DateFromCB->currentIndex(), 0);
    EXPECT_EQ(Wizard.DateToCB->currentIndex(), 3);
    // Tab goes through them as they are laid out, under the events box.
    EXPECT_EQ(Wizard.Kinds.TasksCB->nextInFocusChain(), Wizard.DateFromCB);
    // Qt's focus chain includes hidden widgets, so this order can be checked for the types that do
    // not show the calendar box as well.
    EXPECT_EQ(Wizard.DateToCB->nextInFocusChain(), Wizard.CalendarsCB);
    EXPECT_EQ(Wizard.CalendarsCB->nextInFocusChain(), Wizard.Kinds.ToDosCB);
    // The calendar takes the phone's events only while events are exchanged.
    EXPECT_TRUE(Wizard.CalendarsCB->isEnabled());
    Wizard.Kinds.TasksCB->setChecked(false);
    EXPECT_FALSE(Wizard.CalendarsCB->isEnabled());
    EXPECT_EQ(Wizard.TasksParamPan->isVisible(), Case.Range) << "the range stays while the box is unticked";
  }
}

// The boxes give indexes, the profile stores days, and each box has its own scale: index 2 is 180
// in From but 730 in To. A case with -1 leaves both boxes alone and so checks the defaults.
TEST_F(SyncWizardTest, AnOwnServerKeepsTheDateRangeItShows)
{
  Params::TScopedAllItemsEnabled All;
  const struct
  {
    int From, To;
    const char *StoredFrom, *StoredTo;
  } Cases[] = {{-1, -1, "30", "9125"}, {2, 0, "180", "180"}, {5, 2, "9125", "730"}};
  for (const auto& Case : Cases)
  {
    TSyncWizardDialog Wizard(Vault.DB(), stOwnCloud);
    Wizard.show();
    if (Case.From >= 0)
    {
      Wizard.DateFromCB->setCurrentIndex(Case.From);
      Wizard.DateToCB->setCurrentIndex(Case.To);
    }
    // StoredFrom doubles as the password. All three profiles get the name "me" from the login, so
    // the password is what identifies them, and it must differ between cases.
    EnterServer(Wizard, "https://dav.example/", "me", Case.StoredFrom);
    Wizard.NextBtn->click();
  }
  // Each profile by its password, which tells the cases apart.
  auto List = Profiles();
  // Stops on a wrong count, because the loops below would pass over a case whose profile is absent
  // without failing.
  ASSERT_EQ(List->Count(), int(std::size(Cases)));
  for (const auto& Case : Cases)
    for (int i = 0; i < List->Count(); ++i)
      if (const TThreadParam* Profile = List->Get(i); Profile->FPassword == Case.StoredFrom)
      {
        EXPECT_EQ(Profile->FParams.Value("DateRangeFrom"), Case.StoredFrom);
        EXPECT_EQ(Profile->FParams.Value("DateRangeTo"), Case.StoredTo);
        EXPECT_EQ(Profile->FParams.Value("idCalendar"), "") << "an own server has no calendar box";
      }
}

TEST_F(SyncWizardTest, TheCalendarBoxOffersTheWritableCalendarsByAccountWithTheVaultsDefaultChosen)
{
  Params::TScopedAllItemsEnabled All;
  CreateAccount(Vault.DB(), 2, "Work account");
  TCalendarList Calendars(Vault.DB());
  const struct
  {
    const char* Name;
    int32_t Account;
    bool ReadOnly;
  } Made[] = {{"Home", 1, false}, {"Holidays", 1, true}, {"Office", 2, false}};
  for (const auto& Calendar : Made)
  {
    TCalendar* Item = Calendars.AddNew();
    Item->SetName(Calendar.Name);
    Item->SetidAccount(Calendar.Account);
    Item->SetReadOnly(Calendar.ReadOnly);
  }
  // Must come before the default is asked for and the wizard is built: both are given the database
  // and not this list, so unstored calendars would be unknown to them.
  Calendars.Store(false);
  const int32_t Default = GetDefaultCalendar(Vault.DB(), 1, false);

  TSyncWizardDialog Wizard(Vault.DB(), stAndroid);
  QStringList Names;
  for (int i = 0; i < Wizard.CalendarsCB->count(); ++i)
    Names << Wizard.CalendarsCB->itemText(i);
  EXPECT_TRUE(Names.contains("Home")) << Names.join(", ").toStdString();
  EXPECT_TRUE(Names.contains("Office"));
  EXPECT_FALSE(Names.contains("Holidays")) << "the phone's events cannot be written into a read-only calendar";
  const int Heading = Names.indexOf("Work account");
  ASSERT_GE(Heading, 0) << "each account's calendars under its name";
  // Headings are entries of the box themselves, so the account's first calendar sits one index
  // below its name.
  EXPECT_EQ(Names.indexOf("Office"), Heading + 1);
  // Each calendar entry carries its id as item data, which is compared here instead of the visible
  // name.
  EXPECT_EQ(Wizard.CalendarsCB->currentData().toInt(), Default);
  // A heading is no calendar: the one under it is chosen.
  Wizard.CalendarsCB->setCurrentIndex(Heading);
  // Qt emits activated only when a user picks an entry, not on setCurrentIndex, so the test emits
  // it by hand. The wizard then moves the choice from Heading to Heading + 1.
  emit Wizard.CalendarsCB->activated(Heading);
  EXPECT_EQ(Wizard.CalendarsCB->currentText(), "Office");
}
