#include "app/passwords/PassCommands.h"
#include "app/passwords/PasswordsForm.h"

#include "ModelTestVault.h"
#include "ScopedAccessState.h"
#include "SettingsSandbox.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "foundation/core/Clipboard.h"
#include "foundation/db/DB.h"
#include "foundation/db/DBEvents.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/TreeNodes.h"
#include "model/items/StreamValue.h"
#include "model/items/UndoStack.h"
#include "model/types/PassClipData.h"
#include "model/types/PassEntryList.h"
#include "model/types/PassGroupList.h"
#include "platform/desktop/AutoType.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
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
  uint64_t Target = 0;
  uint64_t AskedFrom = 0;
  uint64_t TypedInto = 0;
  std::vector<TTypedKey> Typed;
};

// A vault of entries E, F and G and the groups Work > Inner; Work holds E and F, Inner G.
class PassCommandsTest : public ::testing::Test
{
protected:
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
    if (!Commands)
      Commands = new TPassCommands(*Form);
    ClearClipboard();
  }
  void TearDown() override
  {
    Form.reset();
    SetAutoTyper(nullptr);
    // As when the main window closes the vault: the views' shared undo stack goes with it.
    TDBEvents::DoEvent(dbeAfterClose);
  }

  TDB& DB() { return Vault.DB(); }
  void SelectEntries(std::initializer_list<const char*> Titles)
  {
    Commands->SetGroupActive(false);
    auto* Selection = Form->PassEntriesVT->selectionModel();
    Selection->clearSelection();
    bool First = true;
    for (const char* Title : Titles)
    {
      const QModelIndex Index = Form->PassEntriesVT->Model().IndexOf(VTFindNode(*Form->PassEntriesVT, Entry_[Title]));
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
    TPassEntryList List(DB());
    List.LoadAll();
    QStringList Titles;
    for (int I = 0; I < List.Count(); ++I)
      Titles << List.Items(I)->GetFieldByID(PassField::Title);
    Titles.sort();
    return Titles;
  }

  SettingsSandbox Sandbox;
  TTestLanguage Language{{82, 215, 235, 245, 6804}, {{114, "&Copy"}}};
  TScopedAccessState AccessState;
  TModelTestVault Vault;
  TTestPrompt Prompt;  // after the vault's own, so that it answers
  std::map<QString, int64_t> Entry_;
  std::map<QString, int64_t> Group_;
  std::unique_ptr<TPasswordsForm> Form;
  TPassCommands* Commands = nullptr;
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
  Commands->SetGroupActive(false);
  Commands->PasteMIClick();
  EXPECT_EQ(ShownTitles(), (QStringList{"E", "F", "G (Copy 1)"}));
}

// What was cut lives only on the clipboard: it must not be emptied after a while.
TEST_F(PassCommandsTest, CutDeletesOutrightStartsNoCountdownAndPasteBringsTheEntriesBackUnchanged)
{
  SelectEntries({"E", "F"});
  Commands->CutMIClick();
  EXPECT_EQ(Countdowns, 0);
  EXPECT_EQ(StoredTitles(), (QStringList{"G"}));
  QByteArray Data;
  EXPECT_TRUE(LoadFromClipboard(Data, CF_PASSENTRY));

  Commands->PasteMIClick();
  EXPECT_EQ(StoredTitles(), (QStringList{"E", "F", "G"}));
  TPassEntryList Back(DB());
  Back.Load(QString::number(Entry_["E"]) + "," + QString::number(Entry_["F"]));
  EXPECT_EQ(Back.Count(), 2);
}

TEST_F(PassCommandsTest, CopiedGroupsCarryTheirSubTreesAndEntriesAndPasteAsANewSubTree)
{
  SelectGroup("Work");
  Commands->CopyMIClick();
  const QString Text = ClipboardAsString();
  EXPECT_LT(Text.indexOf("Work"), Text.indexOf("\r\n\r\n")) << Text.toStdString();
  QByteArray Data;
  ASSERT_TRUE(LoadFromClipboard(Data, CF_PASSENTRY));
  TPassGroupList Groups(DB());
  TPassEntryList Entries(DB());
  LoadPassClipData(Data, Groups, Entries);
  EXPECT_EQ(Groups.Count(), 2);
  EXPECT_EQ(Entries.Count(), 3);

  Commands->PasteMIClick();
  EXPECT_EQ(Count("PassGroups"), 4);
}

TEST_F(PassCommandsTest, PasteOfDataAnotherProgramPutUnderTheFormatChangesNothing)
{
  const int Before = Count("PassEntries");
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
  const TCase Cases[] = {
    {"all deletable, No", {"E"}, false, 7, 6804, {"E", "F", "G"}},
    {"all deletable, Yes", {"E"}, false, 6, 6804, {"F", "G"}},
    {"some read-only, Yes", {"E", "F"}, true, 6, 245, {"F", "G"}},
    {"only read-only", {"F"}, true, 1, 215, {"E", "F", "G"}},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    TearDown();
    for (const char* Table : {"Assignees", "PassGroups", "PassEntries"})
      DB().ExecWriteSQL(1, QStringLiteral("delete from %1").arg(Table), false);
    SetUp();
    if (Case.FReadOnly)
    {
      auto* F = static_cast<TPassEntry*>(Form->PassEntries().FindItem(Entry_["F"]));
      F->SetStatusReadOnly(true);
      F->Store(false);
    }
    SelectEntries(Case.Selected);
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
  EXPECT_EQ(ShownTitles(), (QStringList{"E", "F", "G"}));
  Commands->RedoExecute();
  EXPECT_EQ(StoredTitles(), (QStringList{"E", "G"}));
}

TEST_F(PassCommandsTest, DeletingAGroupDeletesItsSubTreeAndKeepsTheEntries)
{
  SelectGroup("Work");
  Prompt.MessageAnswers = {6};
  Commands->GrDeleteMIClick(true);
  ASSERT_EQ(Prompt.Messages.size(), 1);
  EXPECT_EQ(Prompt.Messages[0], "T235");
  EXPECT_EQ(Count("PassGroups"), 0);
  EXPECT_EQ(StoredTitles(), (QStringList{"E", "F", "G"}));
}

TEST_F(PassCommandsTest, CopyingTheUserNameOrPasswordPutsItAloneOnTheClipboardWithTheCountdown)
{
  SelectEntries({"E"});
  Commands->CopyUserMIClick();
  EXPECT_EQ(ClipboardAsString(), "user");
  Commands->CopyPassMIClick();
  EXPECT_EQ(ClipboardAsString(), "pä$$wörd");
  EXPECT_EQ(Countdowns, 2);
}

TEST_F(PassCommandsTest, AutoTypeSendsUserTabPasswordEnterToTheWindowBelowAndNothingWithoutOne)
{
  TFakeTyper Typer;
  SetAutoTyper(&Typer);
  SelectEntries({"E"});
  Commands->AutoTypeExecute();
  EXPECT_EQ(Typer.AskedFrom, Form->window()->winId());
  EXPECT_TRUE(Typer.Typed.empty());

  Typer.Target = 4242;
  Commands->AutoTypeExecute();
  EXPECT_EQ(Typer.TypedInto, 4242u);
  EXPECT_EQ(Typer.Typed, TypedKeys(QStringLiteral("user\tpä$$wörd\r")));
}

TEST(TypedKeys, EveryCharacterIsPressedThenReleasedSurrogatePairsAsOne)
{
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
  Commands->UndoExecute();
  EXPECT_EQ(DB().ReadFieldAsInteger("select count(*) from PassEntries where ReadAccess=0"), 0);
}
