/*
 * Runs the options dialog over an open vault and checks what it does to the database, both to
 * previous versions of entries and to sync profiles. Each test stores its rows first, then opens a
 * dialog, clicks its widgets and reads the vault back. Opening the dialog already prunes versions,
 * so rows and limits must be in place before it is constructed. Profile edits and deletions are
 * held in the dialog and reach the vault on OK.
 */
#include "app/options/OptionsDialog.h"

#include "ModelTestRows.h"
#include "ModelTestVault.h"
#include "ScopedEnv.h"
#include "SettingsSandbox.h"
#include "TestPrompt.h"
#include "TestSupport.h"
#include "foundation/core/Prompt.h"
#include "foundation/settings/Params.h"
#include "model/items/ThreadParam.h"
#include "model/types/DeletedItem.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace
{
// The dialog over an open vault: its previous versions and its cloud sync profiles.
class OptionsDialogVaultTest : public ::testing::Test
{
protected:
  // Runs once the members are built, so the sandbox and the config folder are already in force
  // when the settings are initialised.
  void SetUp() override { Params::InitParam(); }

  TDatabase& DB() { return FVault.DB(); }
  // Adds one version row per number, dated that many days back: {200, 100} gives two rows, 200 and
  // 100 days old.
  void AddEntryVersions(int64_t idEntry, std::initializer_list<int> daysAgo)
  {
    for (const int days : daysAgo)
      ZelkTest::WriteRow(
        DB(),
        QString("insert into HistPassEntries (idPassEntry,ReadAccess,WriteAccess,LastChanged,idEditor,Subject) "
                "values(:P0,-1,-1,current_timestamp-%1,1,'v')")
          .arg(days),
        [&](TSQL& sql) { sql.Params(0).SetAsInt64(idEntry); });
  }
  // Stores a profile and returns its id. It starts with contacts and sdToZELK on purpose: for a
  // stZELKCloud profile the dialog is expected to replace these with itPassEntry and sd2Way.
  int32_t AddProfile(TSyncType type, const QString& name, const QString& login)
  {
    TThreadParamList list(DB());
    TThreadParam* param = list.AddNew();
    param->SetSyncType(type);
    param->SetName(name);
    param->SetLogin(login);
    param->SetPassword("pw");
    param->SetItemTypes(ItemTypeBit(itContact));
    param->SetDirection(sdToZELK);
    param->Store(false);
    return param->FidThreadParam;
  }
  QStringList ContentsTexts(const TOptionsDialog& dialog) const
  {
    QStringList texts;
    for (int i = 0; i < dialog.ContentsVT->topLevelItemCount(); ++i)
      texts << dialog.ContentsVT->topLevelItem(i)->text(0);
    return texts;
  }

  // The order matters: FConfigHome takes its path from FSandbox, so the sandbox must be declared
  // first.
  ZelkTest::SettingsSandbox FSandbox;
  ZelkTest::ScopedEnv FConfigHome{"XDG_CONFIG_HOME", FSandbox.Path("config")};
  ZelkTest::TModelTestVault FVault;
};
}

// Opening prunes the previous versions with the configured limits; without limits every version
// stays. The delete button then removes them all after asking.
TEST_F(OptionsDialogVaultTest, OpeningPrunesVersionsAndTheButtonDeletesThemAll)
{
  const int64_t entry = FVault.AddEntry("entry");
  struct TCase
  {
    int Days, Steps;
    int Left;
  };
  const TCase cases[] = {
    {90, 0, 3},  // 200 and 100 days old go
    {0, 2, 2},
    {0, 0, 5},  // no limit: nothing goes, never everything
  };
  for (const TCase& c : cases)
  {
    // The dialog of the case before has pruned the table, so each case starts again from the same
    // five rows.
    DB().ExecWriteSQL(1, "delete from HistPassEntries", false);
    AddEntryVersions(entry, {200, 100, 10, 5, 1});
    Params::Options.PrevVersionsDays = c.Days;
    Params::Options.PrevVersionsSteps = c.Steps;
    TOptionsDialog dialog(nullptr, &DB(), "PrevVersionsTS");
    EXPECT_EQ(GetHistoryCount(DB()), c.Left) << c.Days << "/" << c.Steps;
    EXPECT_FALSE(dialog.PrevVersions->PrevVerDelBtn->isHidden());
    EXPECT_TRUE(dialog.PrevVersions->PrevVerDelBtn->isEnabled());
  }

  ZelkTest::TTestPrompt prompt;
  // The last case left both limits at 0, so this opening prunes nothing and all five versions are
  // still there for the button.
  TOptionsDialog dialog(nullptr, &DB(), "PrevVersionsTS");
  // The answers are used up in order: the first click gets No and keeps the rows, the second gets
  // Yes.
  prompt.MessageAnswers = {IDNO, IDYES};
  dialog.PrevVersions->PrevVerDelBtn->click();
  EXPECT_EQ(GetHistoryCount(DB()), 5);
  EXPECT_TRUE(dialog.PrevVersions->PrevVerDelBtn->isEnabled());
  dialog.PrevVersions->PrevVerDelBtn->click();
  EXPECT_EQ(prompt.Messages.size(), 2);
  EXPECT_EQ(GetHistoryCount(DB()), 0);
  EXPECT_FALSE(dialog.PrevVersions->PrevVerDelBtn->isEnabled());

  // With a vault but no versions the button is disabled; with no vault at all it is hidden.
  TOptionsDialog empty(nullptr, &DB(), {});
  EXPECT_FALSE(empty.PrevVersions->PrevVerDelBtn->isEnabled());
  TOptionsDialog withoutVault(nullptr, nullptr, {});
  EXPECT_TRUE(withoutVault.PrevVersions->PrevVerDelBtn->isHidden());
}

// Each cloud profile has its node after the previous versions; its settings are edited on the
// sync page and stored on OK.
TEST_F(OptionsDialogVaultTest, ACloudProfileIsEditedOnItsOwnNode)
{
  const int32_t cloud = AddProfile(stZELKCloud, "My cloud", "anna");
  // This profile gets no node in the contents: the eight texts below are seven fixed pages and "My
  // cloud".
  AddProfile(stOwnCloud, "Own server", "bob");
  {
    // A profile's id as text, given in place of a page name, opens the sync page on that profile.
    TOptionsDialog dialog(nullptr, &DB(), QString::number(cloud));
    const QStringList texts = ContentsTexts(dialog);
    ASSERT_EQ(texts.size(), 8);
    EXPECT_EQ(texts.last(), "My cloud");
    EXPECT_EQ(dialog.CurrentPage(), TOptionsDialog::pgSync);
    EXPECT_EQ(dialog.CurrentProfileId(), cloud);
    EXPECT_EQ(dialog.SyncProfile->SyncLoginEd->text(), "anna");
    dialog.SyncProfile->SyncLoginEd->setText("anna2");
    dialog.SyncProfile->OnExitCB->click();
    // The number beside this box is still 0, so ticking it proposes 60, which is what FRunEvery
    // holds after OK.
    dialog.SyncProfile->RunEveryCB->click();
    // The box works opposite to the stored setting: ticking it stores PassAttachments as "0".
    EXPECT_FALSE(dialog.SyncProfile->PassAttachCB->isChecked());
    dialog.SyncProfile->PassAttachCB->click();
    // Leaving the node keeps what was typed.
    dialog.ShowPage(TOptionsDialog::pgGeneral);
    dialog.ShowPage(TOptionsDialog::pgSync, cloud);
    EXPECT_EQ(dialog.SyncProfile->SyncLoginEd->text(), "anna2");
    dialog.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog.grab().save(ZelkTest::ArtifactPath("options-cloudprofile.png")));
    dialog.OKBtn->click();
    EXPECT_TRUE(dialog.FThreadsUpdate);
  }
  // For a profile's node the last page is remembered as the profile's id, the same form the
  // constructor accepts.
  EXPECT_EQ(LastOptionsPage, QString::number(cloud));
  // A fresh list loaded from the vault shows what was really stored, not what the dialog held.
  TThreadParamList list(DB());
  list.LoadAll();
  const TThreadParam* stored = list.FindParam(cloud);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->FLogin, "anna2");
  EXPECT_EQ(stored->FRun, ThreadRunBit(trOnExit));
  EXPECT_EQ(stored->FRunEvery, 60);
  EXPECT_EQ(stored->FItemTypes, ItemTypeBit(itPassEntry));
  EXPECT_EQ(stored->FDirection, sd2Way);
  EXPECT_EQ(stored->FParams.Value("PassAttachments"), "0") << "the attachments stay out of the cloud";
}

// Deleting a profile takes its node away at once and the profile on OK; Cancel keeps it.
TEST_F(OptionsDialogVaultTest, ADeletedProfileGoesOnOKOnly)
{
  const int32_t cloud = AddProfile(stZELKCloud, "My cloud", "anna");
  // Cancel has to go first: the OK pass removes the profile, and a later pass would find nothing
  // to delete.
  for (const bool ok : {false, true})
  {
    TOptionsDialog dialog(nullptr, &DB(), QString::number(cloud));
    dialog.SyncProfile->SyncDeleteBtn->click();
    EXPECT_EQ(ContentsTexts(dialog).size(), 7);
    // With its node gone the selection moves to the previous versions page, while the profile
    // itself still waits for OK or Cancel.
    EXPECT_EQ(dialog.CurrentPage(), TOptionsDialog::pgPrevVersions);
    EXPECT_TRUE(dialog.ApplyBtn->isEnabled());
    (ok ? dialog.OKBtn : dialog.CancelBtn)->click();
    TThreadParamList list(DB());
    list.LoadAll();
    EXPECT_EQ(list.FindParam(cloud) != nullptr, !ok);
  }
}
