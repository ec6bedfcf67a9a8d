#include "app/passwords/PassCommands.h"
#include "app/passwords/PassEditDialog.h"
#include "app/passwords/PassGroupDialog.h"
#include "app/passwords/PasswordsForm.h"
#include "app/passwords/PasswordsModule.h"

#include "DialogDriver.h"
#include "RowHolder.h"
#include "SettingsSandbox.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "VaultTestSupport.h"
#include "app/shell/MainForm.h"
#include "foundation/ui/Edit.h"
#include "foundation/core/Prompt.h"
#include "foundation/db/DB.h"
#include "foundation/db/ScopedAccessState.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/TreeNodes.h"
#include "model/types/PassEntryList.h"
#include "model/types/PassGroupList.h"
#include "model/views/PassGroupView.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <utility>

using namespace ZelkTest;

// The passwords window's stores meet a row another connection holds (a worker of the program, or
// another program on a served vault): each gives up within the window's lock time-out with the
// row-in-use error that the window edge shows as "in use, try again", leaves the vault as it was,
// keeps what the user typed or shows what the vault still holds, and goes through when tried
// again while the other connection commits.
namespace
{
// The main window on a new vault, its passwords view showing the entries Card and Bank (password
// old-pw, tag money), Bank in the group Work, and the empty group Other.
class PassRowInUseTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // Each store gives up within a second or two, not three or four.
    FBound = std::exchange(TDB::WindowLockTimeout, 1);
    Params::InitParam();
    Params::Backup.FolderType = -1;
    Params::IsFirstRun = false;
    Params::Passwords.VerticalSplit = true;
    Params::Passwords.VertEntryMode = false;
    FLanguage = std::make_unique<TTestLanguage>(std::initializer_list<int>{82, 215, 245, 3387, 6804, 16831, 16832});
    FForm = std::make_unique<TMainForm>(QStringList{"zelkvault"});
    InstallPasswordsModule(*FForm);
    FForm->AppIdle();
    ASSERT_TRUE(FForm->DBOpen(CopyOfNewVault(FSandbox.Path(QStringLiteral("data/inuse%1.zelk").arg(++FRound)))));

    TPassEntryList Entries(DB());
    for (const char* Title : {"Card", "Bank"})
    {
      TPassEntry* Entry = Entries.AddNew();
      Entry->SetFieldByID(PassField::Title, Title);
      Entry->SetFieldByID(PassField::Password, "old-pw");
      Entry->SetTags("money");
      Entry->Store(false);
      (QLatin1String(Title) == QLatin1String("Bank") ? FEntry : FCard) = Entry->FidItem;
    }
    TPassGroupList Groups(DB());
    for (const char* Title : {"Work", "Other"})
    {
      TPassGroup* Group = Groups.AddNew();
      Group->SetTitle(Title);
      if (QLatin1String(Title) == QLatin1String("Work"))
        Group->SetPassEntries({QString::number(FEntry)});
      Group->Store(false);
      FGroup[Title] = Group->FidItem;
    }
    FView = qobject_cast<TPasswordsForm*>(FForm->ActiveForm());
    ASSERT_TRUE(FView);
    FView->UpdateData();
    FCommands = FView->findChild<TPassCommands*>();
    ASSERT_TRUE(FCommands);
  }

  void TearDown() override
  {
    FGroupDialog.reset();
    DeleteWindowsOf<TPassEditDialog>();
    FForm->DBClose(true);
    TDB::WindowLockTimeout = FBound;
  }

  TDB& DB() { return FForm->DB(); }

  QString StoredPassword()
  {
    TPassEntryList Entries(DB());
    Entries.Load(QString::number(FEntry));
    return Entries.Count() == 1 ? Entries.Items(0)->GetFieldByID(PassField::Password) : QString();
  }
  QString StoredTags(int64_t ID)
  {
    TPassEntryList Entries(DB());
    Entries.Load(QString::number(ID));
    return Entries.Count() == 1 ? Entries.Items(0)->GetTags() : QString();
  }
  QString StoredGroupTitle()
  {
    TPassGroupList Groups(DB());
    Groups.Load(QString::number(FGroup["Work"]));
    return Groups.Count() == 1 ? Groups.Items(0)->FSubject : QString();
  }
  int EntryRows() { return DB().ReadFieldAsInteger("select count(*) from PassEntries where idPassEntry=:P0", FEntry); }
  int MemberRows(const char* Group)
  {
    return DB().ReadFieldAsInteger(
      QStringLiteral("select count(*) from Assignees where idTask=%1 and idContact=:P0").arg(FGroup[Group]), FEntry);
  }

  int GroupRows(const char* Title)
  {
    return DB().ReadFieldAsInteger("select count(*) from PassGroups where idPassGroup=:P0", FGroup[Title]);
  }
  bool GroupShown(const char* Title) { return VTFindNode(*FView->GroupsVT, FGroup[Title]) != nullptr; }
  void SelectGroup(const char* Title)
  {
    FocusGroup(Title);
    FCommands->SetGroupActive(true);
  }
  void FocusGroup(const char* Title)
  {
    FCommands->SetGroupActive(true);
    FView->GroupsVT->selectionModel()->setCurrentIndex(
      FView->GroupsVT->Model().IndexOf(VTFindNode(*FView->GroupsVT, FGroup[Title])),
      QItemSelectionModel::ClearAndSelect);
  }
  void SelectEntries(std::initializer_list<int64_t> IDs)
  {
    FCommands->SetGroupActive(false);
    auto* Selection = FView->PassEntriesVT->selectionModel();
    Selection->clearSelection();
    bool First = true;
    for (const int64_t ID : IDs)
    {
      TTreeNode* Node = VTFindNode(*FView->PassEntriesVT, ID);
      ASSERT_TRUE(Node) << "the view does not list the entry";
      const QModelIndex Index = FView->PassEntriesVT->Model().IndexOf(Node);
      if (First)
        Selection->setCurrentIndex(Index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
      else
        Selection->select(Index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
      First = false;
    }
  }
  void SelectEntry() { SelectEntries({FEntry}); }
  bool EntryShown() { return VTFindNode(*FView->PassEntriesVT, FEntry) != nullptr; }
  // The tags of an entry as the view holds it.
  QString ShownTags(int64_t ID)
  {
    auto* Entry = static_cast<TPassEntry*>(FView->PassEntries().FindItem(ID));
    return Entry ? Entry->GetTags() : QString();
  }

  // The entry's editor with a new password typed.
  void EditPassword()
  {
    FEditor = EditPassEntry(*FForm, FEntry, 0, false, nullptr, nullptr);
    QApplication::processEvents();
    ASSERT_TRUE(FEditor);
    FEditor->FieldsSetEditText(1, FEditor->FieldRow(PassField::Password), "new-pw");
  }
  // The group's dialog with a new title typed.
  void EditGroupTitle()
  {
    FGroups = std::make_unique<TPassGroupList>(DB());
    FGroups->Load(QString::number(FGroup["Work"]));
    ASSERT_EQ(FGroups->Count(), 1);
    FGroupDialog = std::make_unique<TPassGroupDialog>(*FGroups->Items(0), nullptr, nullptr);
    FGroupDialog->show();
    FGroupDialog->TitleEd->setText("Home");
  }

  SettingsSandbox FSandbox;
  TTestPrompt FPrompt;
  TScopedAccessState FAccess;
  std::unique_ptr<TTestLanguage> FLanguage;
  std::unique_ptr<TMainForm> FForm;
  TPasswordsForm* FView = nullptr;
  TPassCommands* FCommands = nullptr;
  int64_t FEntry = 0;
  int64_t FCard = 0;
  std::map<QString, int64_t> FGroup;
  QPointer<TPassEditDialog> FEditor;
  std::unique_ptr<TPassGroupList> FGroups;
  std::unique_ptr<TPassGroupDialog> FGroupDialog;
  int FBound = 0;
  int FRound = 0;
};
}  // namespace

TEST_F(PassRowInUseTest, AStoreMeetingAHeldRowEndsInUseWithTheVaultUnchangedAndGoesThroughOnceItIsLet)
{
  struct TCase
  {
    const char* Name;
    // The statement by which the other connection holds the row.
    std::function<QString()> Hold;
    // What the user does before the store, the store itself and, after it failed, again.
    std::function<void()> Prepare, Store, Retry;
    // The vault as it was; what the window holds after the failure; the vault after the retry.
    std::function<bool()> Unchanged, Kept, Stored;
  };
  const auto HoldEntry = [&] {
    return QStringLiteral("update PassEntries set Path=Path where idPassEntry=%1").arg(FEntry);
  };
  const auto HoldGroup = [&](const char* Title) {
    return [this, Title] {
      return QStringLiteral("update PassGroups set Path=Path where idPassGroup=%1").arg(FGroup[Title]);
    };
  };
  const TCase Cases[] = {
    {"an entry's save in its editor", HoldEntry, [&] { EditPassword(); }, [&] { FEditor->OKBtn->click(); },
     [&] { FEditor->OKBtn->click(); }, [&] { return StoredPassword() == "old-pw"; },
     [&] {
       // The editor is back with what was typed, for another OK.
       return FEditor && FEditor->isVisible() && FEditor->RowValue(FEditor->FieldRow(PassField::Password)) == "new-pw";
     },
     [&] { return StoredPassword() == "new-pw" && FForm->FindItemWindow(FEntry) == nullptr; }},
    {"a group's save in its dialog", HoldGroup("Work"), [&] { EditGroupTitle(); },
     [&] { FGroupDialog->OKBtn->click(); }, [&] { FGroupDialog->OKBtn->click(); },
     [&] { return StoredGroupTitle() == "Work"; },
     [&] {
       return FGroupDialog->isVisible() && FGroupDialog->result() != QDialog::Accepted &&
              FGroupDialog->TitleEd->text() == "Home";
     },
     [&] { return StoredGroupTitle() == "Home" && FGroupDialog->result() == QDialog::Accepted; }},
    {"an entry moved onto another group", HoldGroup("Other"),
     [&] {
       FocusGroup("Work");
       SelectEntry();
     },
     [&] { FView->GroupsDropEntries(VTFindNode(*FView->GroupsVT, FGroup["Other"]), false); },
     [&] {
       FocusGroup("Work");
       SelectEntry();
       FView->GroupsDropEntries(VTFindNode(*FView->GroupsVT, FGroup["Other"]), false);
     },
     [&] { return MemberRows("Work") == 1 && MemberRows("Other") == 0; },
     [&] {
       // Each group lists what the vault holds in it.
       FocusGroup("Other");
       QApplication::processEvents();
       const bool InOther = EntryShown();
       FocusGroup("Work");
       QApplication::processEvents();
       return EntryShown() && !InOther;
     },
     [&] { return MemberRows("Work") == 0 && MemberRows("Other") == 1; }},
    {"an entry deleted", HoldEntry,
     [&] {
       SelectEntry();
       FPrompt.MessageAnswers = {IDYES};
     },
     [&] { FCommands->DeleteMIClick(true); },
     [&] {
       SelectEntry();
       FPrompt.MessageAnswers = {IDYES};
       FCommands->DeleteMIClick(true);
     },
     [&] { return EntryRows() == 1; }, [&] { return EntryShown(); }, [&] { return EntryRows() == 0 && !EntryShown(); }},
    {"a group deleted", HoldGroup("Other"),
     [&] {
       SelectGroup("Other");
       FPrompt.MessageAnswers = {IDYES};
     },
     [&] { FCommands->GrDeleteMIClick(true); },
     [&] {
       SelectGroup("Other");
       FPrompt.MessageAnswers = {IDYES};
       FCommands->GrDeleteMIClick(true);
     },
     [&] { return GroupRows("Other") == 1; }, [&] { return GroupShown("Other"); },
     [&] { return GroupRows("Other") == 0 && !GroupShown("Other"); }},
    {"a tag added to the selected entries", HoldEntry,
     [&] {
       SelectEntries({FCard, FEntry});
     },
     [&] { FView->AddTag("work"); },
     [&] {
       SelectEntries({FCard, FEntry});
       FView->AddTag("work");
     },
     [&] { return !StoredTags(FCard).contains("work") && !StoredTags(FEntry).contains("work"); },
     [&] {
       // The view shows the tags the vault holds, not one it never stored.
       return ShownTags(FCard) == StoredTags(FCard) && ShownTags(FEntry) == StoredTags(FEntry);
     },
     [&] {
       return StoredTags(FCard).contains("work") && StoredTags(FEntry).contains("work") &&
              StoredTags(FEntry).contains("money");
     }},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    TearDown();
    SetUp();
    Case.Prepare();
    {
      TRowHolder Holder(DB(), Case.Hold());
      ASSERT_TRUE(Holder.Held()) << Holder.Error().toStdString();
      EXPECT_TRUE(Holder.FailsInUse(Case.Store));
      SettleWindows();
      EXPECT_FALSE(DB().InTransaction(1)) << "the failed store's transaction was rolled back";
      EXPECT_TRUE(Case.Unchanged());
      EXPECT_TRUE(Case.Kept());
    }
    // The other connection lets the row go while the store waits for it.
    TRowHolder Holder(DB(), Case.Hold());
    ASSERT_TRUE(Holder.Held()) << Holder.Error().toStdString();
    Holder.CommitWhenWaitedFor();
    EXPECT_NO_THROW(Case.Retry());
    Holder.Release();
    EXPECT_TRUE(Holder.Committed());
    SettleWindows();
    EXPECT_TRUE(Case.Stored());
  }
}
