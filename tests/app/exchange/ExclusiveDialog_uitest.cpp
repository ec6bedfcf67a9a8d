/*
 * Checks the dialog that asks what to do with an imported event that overlaps busy ones, both by
 * what it returns and by what it shows. The fixture builds one imported and one busy task over a
 * test vault and never stores them, so the dialog works from the objects it is handed. Answers are
 * read from Result() only after the modal call has returned.
 */
#include "app/exchange/ExclusiveDialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include "ModelTestVault.h"
#include "SettingsSandbox.h"
#include "TestClock.h"
#include "TestSupport.h"
#include "foundation/db/ScopedAccessState.h"
#include "foundation/settings/LangStr.h"
#include "model/types/TaskList.h"
#include "model/types/TaskOperations.h"
#include "services/ical/ExclusiveCheck.h"

using namespace ZelkTest;

namespace
{
class ExclusiveDialogTest : public ::testing::Test
{
protected:
  ExclusiveDialogTest()
  {
    Imported = List.AddNew();
    Imported->SetTitle(QStringLiteral("Quarterly review"));
    Busy = List.AddNew();
    Busy->SetStartTime(EncodeDateTime(2025, 3, 14, 9, 0, 0, 0));
    Busy->SetEndTime(EncodeDateTime(2025, 3, 14, 10, 0, 0, 0));
    Busy->SetTitle(QStringLiteral("Dentist"));
  }

  TScopedAccessState AccessState;
  TTestClock Clock;
  TModelTestVault Vault;
  // Built on the vault's database, so it must stay declared after Vault, which is then also
  // destroyed later.
  TTaskList List{Vault.DB()};
  TTask* Imported;
  TTask* Busy;
};

TEST_F(ExclusiveDialogTest, EachButtonAnswersItsResultAndClosingCancels)
{
  const struct
  {
    QPushButton* TExclusiveDialog::* Button;
    int Result;
  } Cases[] = {
    {&TExclusiveDialog::SkipBtn, erSkip},
    {&TExclusiveDialog::SkipAllBtn, erSkipAll},
    {&TExclusiveDialog::ImportBtn, erImport},
    {&TExclusiveDialog::ImportAllBtn, erImportAll},
    {&TExclusiveDialog::CancelBtn, erCancel},
  };
  for (const auto& Case : Cases)
  {
    TExclusiveDialog Dialog(nullptr, *Imported, {Busy});
    // ShowParentModal returns only when the dialog is finished, so the click is queued first and
    // runs once the dialog's events are handled.
    QTimer::singleShot(0, &Dialog, [&] { (Dialog.*Case.Button)->click(); });
    Dialog.ShowParentModal();
    EXPECT_EQ(Dialog.Result(), Case.Result);
  }
  TExclusiveDialog Closed(nullptr, *Imported, {Busy});
  QTimer::singleShot(0, &Closed, [&] { Closed.reject(); });
  Closed.ShowParentModal();
  EXPECT_EQ(Closed.Result(), erCancel);
}

TEST_F(ExclusiveDialogTest, TheWindowNamesTheEventAndEachBusyEventItOverlaps)
{
  SettingsSandbox Sandbox;
  ASSERT_TRUE(InitLang());
  TExclusiveDialog Dialog(nullptr, *Imported, {Busy});
  Dialog.show();
  EXPECT_TRUE(Dialog.TitleLbl->text().contains("Quarterly review"));
  ASSERT_EQ(Dialog.EventsLB->count(), 1);
  // A row is the formatted time span, two spaces and the title.
  EXPECT_EQ(Dialog.EventsLB->item(0)->text(),
            FormatTaskTime(Busy->FStartTime, Busy->FEndTime) + QStringLiteral("  Dentist"));
  for (QPushButton* Button : {Dialog.SkipBtn, Dialog.SkipAllBtn, Dialog.ImportBtn, Dialog.ImportAllBtn, Dialog.CancelBtn})
    EXPECT_FALSE(Button->text().isEmpty());
  EXPECT_TRUE(Dialog.grab().save(ArtifactPath("exclusive-dialog.png")));
}
}
