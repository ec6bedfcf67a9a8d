/*
 * Runs the commands of the passwords view against a small vault and checks what they leave in the
 * database, in the shown rows, on the clipboard and in the recorded prompts. A test selects
 * entries or a group, sets the answer a question will get, calls the command and reads the results
 * back. Questions are told apart by number, since the test language shows them as T and the
 * number. The icon tests add download threads, which are held back or served from loopback, and
 * the fixture waits for the last of them before it takes the rest down.
 */
#include "app/passwords/PassCommands.h"
#include "app/passwords/PasswordsForm.h"

#include "DialogDriver.h"
#include "LoopbackHttpServer.h"
#include "ModelTestVault.h"
#include "foundation/db/ScopedAccessState.h"
#include "SettingsSandbox.h"
#include "SiteIcons.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "app/passwords/FetchIconThread.h"
#include "controls/PropertiesDialog.h"
#include "controls/SelIconDialog.h"
#include "foundation/core/Clipboard.h"
#include "foundation/core/StatusDisplay.h"
#include "foundation/db/DB.h"
#include "foundation/db/DBEvents.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/TreeNodes.h"
#include "model/items/StreamValue.h"
#include "model/items/UndoStack.h"
#include "model/types/NoteIcon.h"
#include "model/types/PassClipData.h"
#include "model/types/PassEntryList.h"
#include "model/types/PassGroupList.h"
#include "platform/desktop/AutoType.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <gtest/gtest.h>

using namespace ZelkTest;

namespace
{
// Records what auto-typing would do instead of doing it.
class TFakeTyper : public IAutoTyper
{
public:
  uint64_t FindTargetWindow(uint64_t OwnWindow) override
  {
    AskedFrom = OwnWindow;
    return Target;
  }
  void SendKeys(uint64_t Window, const std::vector<TTypedKey>& Keys) override
  {
    TypedInto = Window;
    Typed = Keys;
  }
  // 0 means that no window lies below, so a new fake has nothing to type into until a test sets
  // this.
  uint64_t Target = 0;
  uint64_t AskedFrom = 0;
  uint64_t TypedInto = 0;
  std::vector<TTypedKey> Typed;
};

// A vault of entries E, F and G and the groups Work > Inner; Work holds E and F, Inner G.
class PassCommandsTest : public ::testing::Test
{
protected:
  // One test calls this again in its own body, so the ids are kept by title, where a new round
  // replaces the old ones, and the form and its commands are looked up anew.
  void SetUp() override
  {
    Params::Passwords.VerticalSplit = true;
    Params::Passwords.VertEntryMode = false;
    TPassEntryList Entries(DB());
    for (const char* Title : {"E", "F", "G"})
    {
      TPassEntry* Entry = Entries.AddNew();
      Entry->SetFieldByID(PassField::Title, Title);
      Entry->SetFieldByID(PassField::UserName, QStringLiteral("user"));
      Entry->SetFieldByID(PassField::Password, QStringLiteral("pä$$wörd"));
      Entry->SetFieldByID(PassField::URL, QStringLiteral("https://example.com"));
      Entry->Store(false);
      Entry_[Title] = Entry->FidItem;
    }
    // Groups name their members and their parent by id, so the entries have to be stored before
    // Work, and Work before Inner.
    TPassGroupList Groups(DB());
    TPassGroup* Work = Groups.AddNew();
    Work->SetTitle("Work");
    Work->SetPassEntries({QString::number(Entry_["E"]), QString::number(Entry_["F"])});
    Work->Store(false);
    TPassGroup* Inner = Groups.AddNew();
    Inner->SetTitle("Inner");
    Inner->SetidParent(Work->FidItem);
    Inner->SetPassEntries({QString::number(Entry_["G"])});
    Inner->Store(false);
    Group_["Work"] = Work->FidItem;
    Group_["Inner"] = Inner->FidItem;
    Form = std::make_unique<TPasswordsForm>(DB());
    Form->OnStartClearClipboard = [this] { ++Countdowns; };
    Form->resize(900, 500);
    Form->show();
    Form->UpdateData();
    Commands = Form->findChild<TPassCommands*>();
    // The form may already have its commands object; one is made here only if the search finds
    // none.
    if (!Commands)
      Commands = new TPassCommands(*Form);
    // The clipboard outlives the fixture, so what an earlier test copied must not be there for a
    // paste.
    ClearClipboard();
  }
  void TearDown() override
  {
    // The form works on the vault's database and so goes first, while the vault is still open.
    Form.reset();
    // A test's fake typer is a local of its body and has ended by now, so the global pointer to it
    // is taken back.
    SetAutoTyper(nullptr);
    // As when the main window closes the vault: the views' shared undo stack goes with it.
    TDBEvents::DoEvent(dbeAfterClose);
  }

  TDB& DB() { return Vault.DB(); }
  void SelectEntries(std::initializer_list<const char*> Titles)
  {
    // Copy, paste and the like act on the side that is active, entries or groups, so the side is
    // chosen along with the selection.
    Commands->SetGroupActive(false);
    auto* Selection = Form->PassEntriesVT->selectionModel();
    Selection->clearSelection();
    bool First = true;
    for (const char* Title : Titles)
    {
      const QModelIndex Index = Form->PassEntriesVT->Model().IndexOf(VTFindNode(*Form->PassEntriesVT, Entry_[Title]));
      // The first title becomes the current row and clears the rest, later ones are only added.
      // With E and F the focus is therefore on E.
      if (First)
        Selection->setCurrentIndex(Index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
      else
        Selection->select(Index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
      First = false;
    }
  }
  void SelectGroup(const char* Title)
  {
    Commands->SetGroupActive(true);
    Form->GroupsVT->selectionModel()->setCurrentIndex(
      Form->GroupsVT->Model().IndexOf(VTFindNode(*Form->GroupsVT, Group_[Title])), QItemSelectionModel::ClearAndSelect);
  }
  // Reads the rows of the view in their shown order and not the database, so a command that stored
  // its change but left the view as it was is noticed. Only rows of Kind 0 are read as entries.
  QStringList ShownTitles()
  {
    QStringList Titles;
    for (const auto& Node : Form->PassEntriesVT->Model().Root().Children)
      if (Node->Kind == 0)
        Titles << static_cast<TPassEntry*>(static_cast<TZELKItem*>(Node->Item))->GetFieldByID(PassField::Title);
    return Titles;
  }
  int Count(const char* Table) { return DB().ReadFieldAsInteger(QStringLiteral("select count(*) from %1").arg(Table)); }
  QStringList StoredTitles()
  {
    // A new list is loaded each time, so this sees what is stored and not what the form holds. The
    // titles are sorted, which makes the result independent of the order of loading.
    TPassEntryList List(DB());
    List.LoadAll();
    QStringList Titles;
    for (int I = 0; I < List.Count(); ++I)
      Titles << List.Items(I)->GetFieldByID(PassField::Title);
    Titles.sort();
    return Titles;
  }

  // Members are destroyed in reverse order, so the settings, the language and the vault outlast
  // the form even if the tear-down did not run to its end.
  SettingsSandbox Sandbox;
  // The texts in the first list come out as T and their number, such as T235; number 114 has a
  // text of its own instead.
  TTestLanguage Language{{82, 215, 235, 245, 2515, 6664, 6804}, {{114, "&Copy"}}};
  TScopedAccessState AccessState;
  TModelTestVault Vault;
  TTestPrompt Prompt;  // after the vault's own, so that it answers
  std::map<QString, int64_t> Entry_;
  std::map<QString, int64_t> Group_;
  std::unique_ptr<TPasswordsForm> Form;
  TPassCommands* Commands = nullptr;
  // Raised by the form's hook for clearing the clipboard, so a test can tell how many countdowns a
  // command asked for.
  int Countdowns = 0;
};
}

TEST_F(PassCommandsTest, CopyPutsTextAndTheViewsFormatOnTheClipboardAndStartsTheCountdown)
{
  SelectEntries({"E"});
  Commands->CopyMIClick();
  EXPECT_EQ(Countdowns, 1);
  EXPECT_TRUE(ClipboardAsString().contains("E")) << ClipboardAsString().toStdString();
  QByteArray Data;
  ASSERT_TRUE(LoadFromClipboard(Data, CF_PASSENTRY));
  // The bytes are read into new, empty lists: one entry and no group come out, and the entry still
  // has its password.
  TPassGroupList Groups(DB());
  TPassEntryList Entries(DB());
  LoadPassClipData(Data, Groups, Entries);
  EXPECT_EQ(Groups.Count(), 0);
  ASSERT_EQ(Entries.Count(), 1);
  EXPECT_EQ(Entries.Items(0)->GetFieldByID(PassField::Password), "pä$$wörd");
}

TEST_F(PassCommandsTest, PastingIntoTheSameVaultAddsNumberedCopiesWithNewIdsAndSelectsThem)
{
  SelectEntries({"E"});
  Commands->CopyMIClick();
  Commands->PasteMIClick();
  Commands->PasteMIClick();
  // The first paste finds E taken and becomes "E (Copy 1)"; the second finds both taken and
  // becomes "E (Copy 2)", which also gets the focus.
  EXPECT_EQ(StoredTitles(), (QStringList{"E", "E (Copy 1)", "E (Copy 2)", "F", "G"}));
  const TPassEntry* Focused = Form->GetSelected();
  ASSERT_NE(Focused, nullptr);
  EXPECT_EQ(const_cast<TPassEntry*>(Focused)->GetFieldByID(PassField::Title), "E (Copy 2)");
  EXPECT_NE(Focused->FidItem, Entry_["E"]);
  EXPECT_TRUE(ShownTitles().contains("E (Copy 1)"));
}

TEST_F(PassCommandsTest, PastingIntoAFocusedGroupMakesTheCopiesItsMembers)
{
  SelectEntries({"G"});
  Commands->CopyMIClick();
  SelectGroup("Work");
  // SelectGroup made the group tree the active side. The entries are made active again for the
  // paste, while Work stays the focused group and takes the copy in.
  Commands->SetGroupActive(false);
  Commands->PasteMIClick();
  // The copy is numbered although Work had no G: the title is already taken by the entry in Inner.
  EXPECT_EQ(ShownTitles(), (QStringList{"E", "F", "G (Copy 1)"}));
}

TEST_F(PassCommandsTest, CutDeletesOutrightAndPasteBringsTheEntriesBackUnchanged)
{
  SelectEntries({"E", "F"});
  // No answer is prepared for a question, since a cut does not ask.
  Commands->CutMIClick();
  EXPECT_EQ(StoredTitles(), (QStringList{"G"}));
  QByteArray Data;
  EXPECT_TRUE(LoadFromClipboard(Data, CF_PASSENTRY));

  Commands->PasteMIClick();
  EXPECT_EQ(StoredTitles(), (QStringList{"E", "F", "G"}));
  TPassEntryList Back(DB());
  // Both are found under their old ids, so the paste put the entries back as they were and did not
  // add numbered copies.
  Back.Load(QString::number(Entry_["E"]) + "," + QString::number(Entry_["F"]));
  EXPECT_EQ(Back.Count(), 2);
}

// A copy or a cut that holds a masked value (here the password) is marked secret for clipboard
// managers and counted down; one without any is neither.
TEST_F(PassCommandsTest, CopyAndCutOfAMaskedValueAreMarkedSecretAndCountedDown)
{
  {
    TPassEntryList Entries(DB());
    // This entry gets a title and a user name but no password, so it holds no masked value.
    TPassEntry* Entry = Entries.AddNew();
    Entry->SetFieldByID(PassField::Title, "Plain");
    Entry->SetFieldByID(PassField::UserName, "nobody");
    Entry->Store(false);
    Entry_["Plain"] = Entry->FidItem;
  }
  Form->UpdateData();
  // The order matters: Plain is copied before it is cut, since the cut takes it out of the vault.
  const struct
  {
    const char* Title;
    bool Cut;
    bool Secret;
  } Cases[] = {{"E", false, true}, {"Plain", false, false}, {"F", true, true}, {"Plain", true, false}};
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(std::string(Case.Title) + (Case.Cut ? " cut" : " copied"));
    ClearClipboard();
    Countdowns = 0;
    SelectEntries({Case.Title});
    Case.Cut ? Commands->CutMIClick() : Commands->CopyMIClick();
    const QMimeData* Data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(Data && Data->hasFormat(CF_PASSENTRY));
    // Without the hint format data() gives an empty array, so a missing hint counts as not secret.
    EXPECT_EQ(Data->data(CF_SECRET_HINT) == "secret", Case.Secret);
    EXPECT_EQ(Countdowns, Case.Secret ? 1 : 0);
  }
}

TEST_F(PassCommandsTest, CopiedGroupsCarryTheirSubTreesAndEntriesAndPasteAsANewSubTree)
{
  SelectGroup("Work");
  Commands->CopyMIClick();
  const QString Text = ClipboardAsString();
  // The text lists the groups first; a blank line ends that part.
  EXPECT_LT(Text.indexOf("Work"), Text.indexOf("\r\n\r\n")) << Text.toStdString();
  QByteArray Data;
  ASSERT_TRUE(LoadFromClipboard(Data, CF_PASSENTRY));
  TPassGroupList Groups(DB());
  TPassEntryList Entries(DB());
  LoadPassClipData(Data, Groups, Entries);
  // Work brings Inner along, and with the two groups come E and F of the one and G of the other.
  EXPECT_EQ(Groups.Count(), 2);
  EXPECT_EQ(Entries.Count(), 3);

  Commands->PasteMIClick();
  // The two groups there were and the two pasted ones make four; none is merged with its namesake.
  EXPECT_EQ(Count("PassGroups"), 4);
}

TEST_F(PassCommandsTest, PasteOfDataAnotherProgramPutUnderTheFormatChangesNothing)
{
  const int Before = Count("PassEntries");
  // Text, four bytes of 0xFF, which as a 32-bit count would be -1 or the largest value, and no
  // bytes at all: each has to end the paste quietly and without a new row.
  for (const QByteArray& Data : {QByteArray("junk"), QByteArray(4, '\xFF'), QByteArray()})
  {
    CopyToClipboard(Data, CF_PASSENTRY, true);
    SelectEntries({"E"});
    EXPECT_NO_THROW(Commands->PasteMIClick());
    EXPECT_EQ(Count("PassEntries"), Before);
  }
}

TEST_F(PassCommandsTest, DeleteAsksFirstAndSparesReadOnlyEntries)
{
  struct TCase
  {
    const char* Name;
    std::initializer_list<const char*> Selected;
    bool FReadOnly;
    int Answer;
    int Question;
    QStringList Left;
  };
  // The question depends on the selection. With F read-only, E and F together ask 245, and Yes
  // deletes E alone. F by itself brings message 215 and nothing goes.
  const TCase Cases[] = {
    {"all deletable, No", {"E"}, false, 7, 6804, {"E", "F", "G"}},
    {"all deletable, Yes", {"E"}, false, 6, 6804, {"F", "G"}},
    {"some read-only, Yes", {"E", "F"}, true, 6, 245, {"F", "G"}},
    {"only read-only", {"F"}, true, 1, 215, {"E", "F", "G"}},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    // Each case starts from a vault with just E, F and G. The vault itself stays open between the
    // cases, so its tables are emptied by hand, after the old form is gone and before the set-up
    // fills them again.
    TearDown();
    for (const char* Table : {"Assignees", "PassGroups", "PassEntries"})
      DB().ExecWriteSQL(1, QStringLiteral("delete from %1").arg(Table), false);
    SetUp();
    if (Case.FReadOnly)
    {
      // The flag is set on the object the form itself holds, so the command sees it without a
      // refresh of the view.
      auto* F = static_cast<TPassEntry*>(Form->PassEntries().FindItem(Entry_["F"]));
      F->SetStatusReadOnly(true);
      F->Store(false);
    }
    SelectEntries(Case.Selected);
    // Messages of the case before would spoil the count of exactly one below.
    Prompt.Messages.clear();
    Prompt.MessageAnswers = {Case.Answer};
    Commands->DeleteMIClick(true);
    ASSERT_EQ(Prompt.Messages.size(), 1);
    EXPECT_EQ(Prompt.Messages[0], "T" + QString::number(Case.Question));
    EXPECT_EQ(StoredTitles(), Case.Left);
  }
}

TEST_F(PassCommandsTest, DeletedEntriesComeBackWithUndoAndGoAgainWithRedo)
{
  SelectEntries({"F"});
  Prompt.MessageAnswers = {6};
  Commands->DeleteMIClick(true);
  EXPECT_EQ(ShownTitles(), (QStringList{"E", "G"}));
  EXPECT_EQ(Form->GetSelected()->FidItem, Entry_["G"]);  // the next one
  Commands->UndoExecute();
  EXPECT_EQ(StoredTitles(), (QStringList{"E", "F", "G"}));
  // F is shown again in its old place between E and G, without a refresh by the test.
  EXPECT_EQ(ShownTitles(), (QStringList{"E", "F", "G"}));
  Commands->RedoExecute();
  EXPECT_EQ(StoredTitles(), (QStringList{"E", "G"}));
}

TEST_F(PassCommandsTest, TheGroupCountsFollowADeleteItsUndoAndItsRedo)
{
  // The counts are switched on before the refresh, so that the refresh already takes them into
  // account.
  Params::Passwords.ShowCount = true;
  Form->UpdateData();
  // All entries, then Work; the rows are looked up each time, since a refresh may make them anew.
  const auto Counts = [&] {
    return QStringList{Form->GroupCountText(*Form->GroupsVT->Model().Root().Children[0]),
                       Form->GroupCountText(*VTFindNode(*Form->GroupsVT, Group_["Work"]))};
  };
  // Work counts its own members only: G belongs to the group Inner below it, so the count is 2 and
  // not 3.
  EXPECT_EQ(Counts(), (QStringList{"3", "2"}));
  SelectEntries({"F"});
  Prompt.MessageAnswers = {6};
  Commands->DeleteMIClick(true);
  EXPECT_EQ(Counts(), (QStringList{"2", "1"}));
  Commands->UndoExecute();
  EXPECT_EQ(Counts(), (QStringList{"3", "2"}));
  Commands->RedoExecute();
  EXPECT_EQ(Counts(), (QStringList{"2", "1"}));
}

TEST_F(PassCommandsTest, DeletingAGroupDeletesItsSubTreeAndKeepsTheEntries)
{
  SelectGroup("Work");
  Prompt.MessageAnswers = {6};
  Commands->GrDeleteMIClick(true);
  ASSERT_EQ(Prompt.Messages.size(), 1);
  EXPECT_EQ(Prompt.Messages[0], "T235");
  EXPECT_EQ(Count("PassGroups"), 0);
  // A group only refers to its entries, so they stay in the vault although both groups that listed
  // them are gone.
  EXPECT_EQ(StoredTitles(), (QStringList{"E", "F", "G"}));
}

TEST_F(PassCommandsTest, CopyingTheUserNameOrPasswordPutsItAloneOnTheClipboardWithTheCountdown)
{
  SelectEntries({"E"});
  Commands->CopyUserMIClick();
  EXPECT_EQ(ClipboardAsString(), "user");
  Commands->CopyPassMIClick();
  EXPECT_EQ(ClipboardAsString(), "pä$$wörd");
  // The user name starts a countdown as well, unlike a whole entry copied without a masked value.
  EXPECT_EQ(Countdowns, 2);
}

TEST_F(PassCommandsTest, AutoTypeSendsUserTabPasswordEnterToTheWindowBelowAndNothingWithoutOne)
{
  TFakeTyper Typer;
  SetAutoTyper(&Typer);
  SelectEntries({"E"});
  Commands->AutoTypeExecute();
  // The search starts from the top-level window around the view, as that is the one the target
  // lies below.
  EXPECT_EQ(Typer.AskedFrom, Form->window()->winId());
  // The fake still answers 0 for the target here, and then no key may be sent at all.
  EXPECT_TRUE(Typer.Typed.empty());

  Typer.Target = 4242;
  Commands->AutoTypeExecute();
  EXPECT_EQ(Typer.TypedInto, 4242u);
  // The list holds a press and a release for each character, with Tab between the two values and a
  // carriage return as the final Enter.
  EXPECT_EQ(Typer.Typed, TypedKeys(QStringLiteral("user\tpä$$wörd\r")));
}

// What is typed is the user name and the password: an entry without an address is typed too,
// one without a password is not.
TEST_F(PassCommandsTest, AutoTypeNeedsAUserNameAndAPasswordButNoAddress)
{
  {
    TPassEntryList Entries(DB());
    Entries.Load(QString::number(Entry_["F"]) + "," + QString::number(Entry_["G"]));
    // F loses its address and G its password, so each lacks one value that E has.
    for (int I = 0; I < Entries.Count(); ++I)
      Entries.Items(I)->SetFieldByID(Entries.Items(I)->FidItem == Entry_["F"] ? PassField::URL : PassField::Password,
                                     QString());
    Entries.Store(false);
  }
  // The changes were stored through a list of the test's own; the form has to read them before its
  // actions can follow.
  Form->UpdateData();
  const struct
  {
    const char* Title;
    bool Enabled;
  } Cases[] = {{"E", true}, {"F", true}, {"G", false}};
  for (const auto& Case : Cases)
  {
    SelectEntries({Case.Title});
    // The state of the actions is worked out in this call, so it has to follow each new selection.
    Commands->UpdateActions();
    EXPECT_EQ(Commands->AutoType->isEnabled(), Case.Enabled) << Case.Title;
  }
}

TEST(TypedKeys, EveryCharacterIsPressedThenReleasedSurrogatePairsAsOne)
{
  // The emoji takes two UTF-16 units, so four units make three characters and six key events, with
  // 0x1F600 sent as one.
  const std::vector<TTypedKey> Keys = TypedKeys(QStringLiteral("a\t\U0001F600"));
  const std::vector<TTypedKey> Expected = {{u'a', true},   {u'a', false},   {u'\t', true},
                                           {u'\t', false}, {0x1F600, true}, {0x1F600, false}};
  EXPECT_EQ(Keys, Expected);
}

TEST_F(PassCommandsTest, ThePrivateSwitchChangesTheSelectionAsOneUndoStep)
{
  SelectEntries({"E", "F"});
  Commands->StatusMIClick(1);
  EXPECT_EQ(DB().ReadFieldAsInteger("select count(*) from PassEntries where ReadAccess=0"), 2);
  // One undo takes both entries back, so the change of the whole selection was put on the stack as
  // a single step.
  Commands->UndoExecute();
  EXPECT_EQ(DB().ReadFieldAsInteger("select count(*) from PassEntries where ReadAccess=0"), 0);
}

// ---------------------------------------------------------------------------------------------
// Site icons and the icon gallery

namespace
{
// Acts on the icon gallery once it runs (in its own loop).
void WhenShownGallery(std::function<void(TSelIconDialog&)> Act)
{
  // Call this before the command that opens the gallery: the command blocks, and the dialog's own
  // loop is what runs the timer. If no gallery is active, the assertion leaves the lambda and Act
  // is not run.
  QTimer::singleShot(0, [Act] {
    auto* Gallery = qobject_cast<TSelIconDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(Gallery, nullptr);
    Act(*Gallery);
  });
}

// Site-icon downloads held until released, so that a test sees how many run at once; each
// then brings the same PNG icon. The loopback server answers one request at a time.
class THeldDownloads
{
public:
  THeldDownloads()
  {
    // Replaces the download function for all fetch threads. It runs on those threads, several at a
    // time, so the counting is done under the lock.
    TFetchIconThread::Download = [this](const QString&, const std::atomic<bool>& Cancel) {
      std::unique_lock<std::mutex> Lock(FLock);
      MostAtOnce = std::max(MostAtOnce.load(), ++AtOnce);
      // A cancel sets its flag without waking the condition variable, so the wait looks again
      // every 20 ms.
      while (!FRelease && !Cancel)
        FReleased.wait_for(Lock, std::chrono::milliseconds(20));
      --AtOnce;
      // A cancelled download brings no bytes, the others bring the same picture.
      return Cancel ? QByteArray() : PngFile(AlphaIcon());
    };
  }
  // The order matters: the threads use this object's lock and counters, so they are let go, then
  // waited for, and only then is the hook taken away.
  ~THeldDownloads()
  {
    Release();
    EXPECT_TRUE(QTest::qWaitFor([] { return TFetchIconThread::LiveCount() == 0; }, 15000));
    TFetchIconThread::Download = nullptr;
  }
  THeldDownloads(const THeldDownloads&) = delete;
  THeldDownloads& operator=(const THeldDownloads&) = delete;
  void Release()
  {
    {
      // The flag is set under the lock, so a thread cannot miss it between its check and its wait.
      const std::lock_guard<std::mutex> Lock(FLock);
      FRelease = true;
    }
    FReleased.notify_all();
  }

  // Atomic, because the tests read these from the main thread without taking the lock.
  std::atomic<int> AtOnce{0};
  std::atomic<int> MostAtOnce{0};

private:
  std::mutex FLock;
  std::condition_variable FReleased;
  bool FRelease = false;
};

// A web site whose page links its PNG icon.
class TIconSite
{
public:
  TIconSite()
    : Server([](const QByteArray& Path, int Connection, const std::atomic<bool>&) {
        // Every path but the icon's answers the same page, and its link starts at the root, so
        // /site/0/ and /site/1/ lead to one icon.
        LoopbackHttpServer::Send(
          Connection, Path.startsWith("/icon.png")
                        ? LoopbackHttpServer::Response("200 OK", PngFile(AlphaIcon()), "Content-Type: image/png\r\n")
                        : LoopbackHttpServer::Response(
                            "200 OK", "<html><head><link rel=\"icon\" href=\"/icon.png\"></head><body></body></html>",
                            "Content-Type: text/html\r\n"));
      })
  {
  }
  LoopbackHttpServer Server;
};
}

class PassCommandsIconTest : public PassCommandsTest
{
protected:
  void TearDown() override
  {
    // The fetches have to end while the site, a member of this class, can still answer them; the
    // wait keeps the event loop running meanwhile.
    EXPECT_TRUE(QTest::qWaitFor([] { return TFetchIconThread::LiveCount() == 0; }, 15000));
    PassCommandsTest::TearDown();
  }
  // Entries of their own page of the sites each, besides E, F and G (whose site is no test's);
  // all selected.
  std::vector<int64_t> SelectNewSiteEntries(int Count)
  {
    TPassEntryList Entries(DB());
    QStringList Selection;
    std::vector<int64_t> IDs;
    for (int I = 0; I < Count; ++I)
    {
      TPassEntry* Entry = Entries.AddNew();
      Entry->SetFieldByID(PassField::Title, QString("Site %1").arg(I));
      Entry->SetFieldByID(PassField::URL, Site.Server.Url(QString("/site/%1/").arg(I)));
      Entry->Store(false);
      IDs.push_back(Entry->FidItem);
      Selection << QString::number(Entry->FidItem);
    }
    // The rows of the new entries exist only after this refresh, so the selection by id has to
    // come after it.
    Form->UpdateData();
    Commands->SetGroupActive(false);
    VTSelectNodes(*Form->PassEntriesVT, Selection);
    return IDs;
  }
  // The icons of the entries as stored; -1 for none, -2 for an entry gone.
  std::vector<int32_t> StoredIcons(const std::vector<int64_t>& IDs)
  {
    std::vector<int32_t> Icons;
    for (const int64_t ID : IDs)
    {
      // Each id is loaded into a new list, so the answer comes from the database and not from the
      // objects of the form.
      TPassEntryList Stored(DB());
      Stored.Load(QString::number(ID));
      Icons.push_back(Stored.Count() == 1 ? Stored.Items(0)->GetIconIndex() : -2);
    }
    return Icons;
  }
  int IconRows() { return Count("NoteIcons"); }

  TStatusRecorder Status;
  TIconSite Site;
};

TEST_F(PassCommandsIconTest, FetchingRunsAtMost25SitesAtOnceAndGivesEveryEntryTheOneIconFound)
{
  THeldDownloads Downloads;
  // Five more than the 25 places, so that some entries have to wait.
  const std::vector<int64_t> IDs = SelectNewSiteEntries(30);
  const int RowsBefore = IconRows();
  Commands->UpdateActions();
  ASSERT_TRUE(Commands->FetchFavicon->isEnabled());
  Commands->FetchFaviconExecute();
  EXPECT_EQ(Status.Shows, QStringList{GetLangStr(2515) + "|" + GetLangStr(6664) + "|cancel"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return Downloads.AtOnce == TPassCommands::MaxIconFetches; }, 10000));
  // The last five wait for a place: none of them is asked before one of the first ends.
  QTest::qWait(200);
  EXPECT_EQ(Downloads.MostAtOnce, TPassCommands::MaxIconFetches);
  Downloads.Release();
  // Both conditions are needed: the threads have to be gone and the status taken down, which shows
  // that the last results were dealt with.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Status.Shown && TFetchIconThread::LiveCount() == 0; }, 20000));
  // The waiting five have run by now, and they too did not push the number above the limit.
  EXPECT_EQ(Downloads.MostAtOnce, TPassCommands::MaxIconFetches);
  const std::vector<int32_t> Icons = StoredIcons(IDs);
  ASSERT_GE(Icons[0], 0);
  EXPECT_EQ(Icons, std::vector<int32_t>(IDs.size(), Icons[0])) << "one picture, one icon";
  // All 30 downloads bring the same picture, so one new row serves every entry instead of 30 equal
  // ones.
  EXPECT_EQ(IconRows(), RowsBefore + 1);
  EXPECT_FALSE(Commands->FetchIconTimer->isActive());
}

// What happens to the fetches under way, and what they still bring.
TEST_F(PassCommandsIconTest, CancelOrAClosedViewEndEveryFetchAndAnEntryGoneMeanwhileGetsNothing)
{
  enum TMeanwhile
  {
    mwCancel,
    mwEntryDeleted,
    mwViewClosed
  };
  // The closed view has to stay the last case: the form is not made again in this loop, and each
  // round begins by refreshing it.
  for (const TMeanwhile Meanwhile : {mwCancel, mwEntryDeleted, mwViewClosed})
  {
    SCOPED_TRACE(Meanwhile == mwCancel         ? "Cancel pressed"
                 : Meanwhile == mwEntryDeleted ? "entry deleted"
                                               : "view closed");
    THeldDownloads Downloads;
    const std::vector<int64_t> IDs = SelectNewSiteEntries(2);
    const int RowsBefore = IconRows();
    Commands->FetchFaviconExecute();
    // Both fetches have to be under way before anything happens to them, or the case would test a
    // start and not an interruption.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Downloads.AtOnce == 2; }, 10000));
    switch (Meanwhile)
    {
    case mwCancel:
      Status.Cancel = true;
      ASSERT_TRUE(QTest::qWaitFor([&] { return !Status.Shown; }, 5000));
      // The recorder serves all three cases, so its cancel is taken back, or the next round would
      // be cancelled as well.
      Status.Cancel = false;
      EXPECT_FALSE(Commands->FetchIconTimer->isActive());
      break;
    case mwEntryDeleted:
      // As the delete command does: the row first, then the entry.
      VTDeleteNodes(*Form->PassEntriesVT, QString::number(IDs[0]));
      Form->PassEntries().DeleteItems(QString::number(IDs[0]), false, false);
      break;
    case mwViewClosed:
      Form.reset();
      EXPECT_FALSE(Status.Shown);
      break;
    }
    // Only now may a download that was not cancelled bring its icon, well after the entry or the
    // view has gone.
    Downloads.Release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Status.Shown && TFetchIconThread::LiveCount() == 0; }, 15000));
    if (Meanwhile == mwEntryDeleted)
    {
      const std::vector<int32_t> Icons = StoredIcons(IDs);
      EXPECT_EQ(Icons[0], -2);
      // The entry that is left still gets its icon: the loss of one entry does not stop the fetch
      // for the other.
      EXPECT_GE(Icons[1], 0);
      EXPECT_FALSE(Commands->FetchIconTimer->isActive());
    }
    else
    {
      // Neither an icon on an entry nor a new row in the icon table may remain from a fetch that
      // was ended.
      EXPECT_EQ(StoredIcons(IDs), std::vector<int32_t>(2, -1));
      EXPECT_EQ(IconRows(), RowsBefore);
    }
  }
}

// The whole way over HTTP: the gallery's site-icon button fetches the page, then its icon.
TEST_F(PassCommandsIconTest, TheGalleryGivesItsIconToEverySelectedEntryOrFetchesTheirSiteIcons)
{
  TNoteIconList Icons(DB());
  Icons.LoadAll();
  TNoteIcon* Icon = Icons.AddNew();
  QImage Picture(16, 16, QImage::Format_ARGB32);
  Picture.fill(qRgb(10, 200, 30));
  Icon->GetIcon().SetImage(Picture);
  Icons.Store(false);
  // The id is read after the list was stored, as it is what the entries' icons are compared with
  // below.
  const int32_t idIcon = Icon->FidNoteIcon;

  const std::vector<int64_t> IDs = SelectNewSiteEntries(2);
  bool SiteButtonEnabled = false;
  WhenShownGallery([&](TSelIconDialog& Gallery) {
    // Only noted here and checked after the command has returned, since the gallery is gone by
    // then.
    SiteButtonEnabled = Gallery.FavIconBtn->isEnabled();
    const std::vector<TNoteIcon*> Shown = Gallery.ShownIcons();
    const auto It = std::find_if(Shown.begin(), Shown.end(), [&](TNoteIcon* I) { return I->FidNoteIcon == idIcon; });
    ASSERT_NE(It, Shown.end());
    // The position among the shown icons is looked up by id, as the gallery may show others before
    // the new one.
    Gallery.SelectIconAt(1, int(It - Shown.begin()));
    Gallery.OKBtn->click();
  });
  Commands->PickIconExecute();
  EXPECT_TRUE(SiteButtonEnabled);
  EXPECT_EQ(StoredIcons(IDs), std::vector<int32_t>(2, idIcon));

  WhenShownGallery([](TSelIconDialog& Gallery) { Gallery.FavIconBtn->click(); });
  Commands->PickIconExecute();
  // The click closed the gallery and began the fetch, so the status is already up when the command
  // returns.
  EXPECT_TRUE(Status.Shown);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Status.Shown && TFetchIconThread::LiveCount() == 0; }, 15000));
  const std::vector<int32_t> Fetched = StoredIcons(IDs);
  // The fetched icon replaces the one picked before, and both entries share it.
  EXPECT_NE(Fetched[0], idIcon);
  EXPECT_GE(Fetched[0], 0);
  EXPECT_EQ(Fetched[1], Fetched[0]);
}

// The properties command: the focused group while the group tree is active, else the focused
// entry, and only with one entry selected.
TEST_F(PassCommandsTest, PropertiesShowTheFocusedGroupOrTheOneSelectedEntry)
{
  QStringList Shown;
  // Prepares the answer to one dialog, so it has to be called again before each properties
  // command.
  auto Answer = [&Shown] {
    WhenShown<TPropertiesDialog>([&Shown](TPropertiesDialog* Dialog) {
      // Notes the first word of the caption, and 1 or 0 for whether the dialog has a history page:
      // "F 1" for the entry, "Inner 0" for the group.
      Shown << QString("%1 %2").arg(Dialog->windowTitle().section(' ', 0, 0)).arg(Dialog->HistoryTS != nullptr);
      Dialog->OKBtn->click();
    });
  };
  SelectEntries({"E", "F"});
  Commands->UpdateActions();
  EXPECT_FALSE(Commands->Prop->isEnabled());
  SelectEntries({"F"});
  Answer();
  Commands->PropMIClick();
  // F is still selected among the entries, but the group tree is now the active side, so the
  // command shows Inner.
  SelectGroup("Inner");
  Answer();
  Commands->PropMIClick();
  EXPECT_EQ(Shown, QStringList({"F 1", "Inner 0"})) << "an entry keeps versions, a group none";
}
