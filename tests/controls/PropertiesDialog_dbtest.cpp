/*
 * Checks the properties dialog in its two uses: for a stored item, with its dates, size and
 * earlier versions, and for a mail folder, with message counts, quota and clean-up settings. Both
 * fixtures hold a vault of their own, in which a test writes its rows before it constructs the
 * dialog that reads them. The tests then read the dialog's widgets directly or call its handlers;
 * where the dialog runs modally, a callback armed beforehand operates it. The version limits and
 * the counting hook are shared by all dialogs, so the tests that set them put them back.
 */
#include "controls/PropertiesDialog.h"

#include "DialogDriver.h"
#include "ModelTestRows.h"
#include "TestLanguage.h"
#include "TestSupport.h"
#include "controls/tabs/PageControl.h"
#include "foundation/core/FileUtils.h"
#include "foundation/core/ItemID.h"
#include "foundation/core/Prompt.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/text/DateTexts.h"
#include "model/ModelTestVault.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailFolder.h"

#include <QApplication>
#include <QHeaderView>
#include <QGroupBox>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace ZelkTest;

namespace
{
class PropertiesDialogTest : public ::testing::Test
{
protected:
  TDB& DB() { return Vault.DB(); }

  // An update through the view leaves the replaced row behind as a version. After "alpha" is
  // edited to "beta" and then "gamma", the versions are "alpha" and "beta", and "gamma" is the
  // entry itself.
  void EditEntry(int64_t id, const QString& subject)
  {
    WriteRow(DB(), "update PassEntryEditView set Subject=:P0,LastChanged=current_timestamp where idPassEntry=:P1",
             [&](TSQL& SQL) {
               SQL.Params(0).SetAsUTF8String(subject);
               SQL.Params(1).SetAsInt64(id);
             });
  }
  QString Subject(int64_t id)
  {
    return DB().ReadFieldAsUTF8String(QString("select Subject from PassEntryEditView where idPassEntry=%1").arg(id));
  }
  // The dates are fixed here, not read from the vault. They lie 0.1 day apart, which is 2 hours 24
  // minutes, so the item counts as changed.
  TItemProperties Item(int64_t id)
  {
    TItemProperties item;
    item.DB = &DB();
    item.idItem = id;
    item.Subject = "entry";
    item.Created = TDateTime(46000.5);
    item.LastChanged = TDateTime(46000.6);
    return item;
  }
  static QStringList Names(const QTreeWidget* tree)
  {
    QStringList names;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
      names << tree->topLevelItem(i)->text(0);
    return names;
  }

  // Made before the vault and destroyed after it. The texts listed here read as "T" and their
  // number, so a label's text tells which one was used.
  TTestLanguage Language{{189, 8598}};
  TModelTestVault Vault;
};
}

TEST_F(PropertiesDialogTest, AChangeWithinTenSecondsOfTheCreationCountsAsNone)
{
  struct Case
  {
    int seconds;
    bool never;
  };
  for (const Case& c : {Case{0, true}, Case{8, true}, Case{11, false}, Case{3600, false}})
  {
    TItemProperties item = Item(Vault.AddEntry("e"));
    // TDateTime counts in days, so the seconds are divided by 86400. 8 and 11 seconds lie on
    // either side of the limit of ten.
    item.LastChanged = item.Created + c.seconds / 86400.0;
    TPropertiesDialog dialog(nullptr, item);
    EXPECT_EQ(dialog.UpdatedLab->text(), c.never ? "T189" : DateTimeText(item.LastChanged)) << c.seconds;
    EXPECT_EQ(dialog.CreatedLab->text(), DateTimeText(item.Created));
  }
}

TEST_F(PropertiesDialogTest, AMessageShowsItsSize)
{
  // No row is written for this ID: the size shown comes from MessageSize alone, and without one
  // its caption stays hidden.
  TItemProperties item = Item(CreateID(itMessage));
  TPropertiesDialog plain(nullptr, item);
  EXPECT_TRUE(plain.Label5->isHidden());
  item.MessageSize = 4400;
  TPropertiesDialog message(nullptr, item);
  EXPECT_FALSE(message.Label5->isHidden());
  // For a message this label carries the size.
  EXPECT_EQ(message.DeletedLab->text(), FileSizeToString(4400));
  EXPECT_EQ(message.HistoryTS, nullptr) << "messages keep no versions";
}

TEST_F(PropertiesDialogTest, VersionsAreListedNewestFirstAndSortByTheClickedColumn)
{
  const int64_t entry = Vault.AddEntry("alpha");
  EditEntry(entry, "beta");
  EditEntry(entry, "gamma");
  TPropertiesDialog dialog(nullptr, Item(entry));
  ASSERT_TRUE(dialog.HistoryTS);
  EXPECT_TRUE(dialog.HistoryVT->isColumnHidden(2)) << "no editors in an embedded vault";
  EXPECT_EQ(Names(dialog.HistoryVT), QStringList({"beta", "alpha"}));
  // Section 1 is the time column. Descending puts the newest version first, and "beta" was
  // replaced after "alpha".
  EXPECT_EQ(dialog.HistoryVT->header()->sortIndicatorSection(), 1);
  EXPECT_EQ(dialog.HistoryVT->header()->sortIndicatorOrder(), Qt::DescendingOrder);
  EXPECT_TRUE(dialog.NoHistLab->isHidden());

  struct Step
  {
    int column;
    Qt::MouseButton button;
    // The column counted from 1, negative when descending: 2 is the time ascending, -1 the name
    // descending. Counting from 0 would leave the first column without a sign.
    int sortBy;
    QStringList names;
  };
  const Step steps[] = {
    {1, Qt::LeftButton, 2, {"alpha", "beta"}},    // the time column again: oldest first
    {0, Qt::LeftButton, 1, {"alpha", "beta"}},    // the name: ascending
    {0, Qt::LeftButton, -1, {"beta", "alpha"}},   // and descending
    {1, Qt::RightButton, -1, {"beta", "alpha"}},  // a right click changes nothing
  };
  // The steps build on one another: a second click on a column reverses the order the click before
  // it left, so the rows of the table cannot be rearranged freely.
  for (const Step& s : steps)
  {
    dialog.HistoryVTHeaderClick(s.column, s.button);
    EXPECT_EQ(dialog.SortBy(), s.sortBy) << s.column;
    EXPECT_EQ(Names(dialog.HistoryVT), s.names) << s.column;
  }

  // Versions replaced within the clock's resolution keep the order they were made in.
  WriteRow(DB(),
           "update HistPassEntries H set LastChanged=(select max(O.LastChanged) from HistPassEntries O "
           "where O.idPassEntry=H.idPassEntry) where idPassEntry=:P0",
           [&](TSQL& SQL) { SQL.Params(0).SetAsInt64(entry); });
  // Both versions now carry the same time, so the time alone cannot order them. A new dialog reads
  // the changed rows and must still list "beta" first.
  TPropertiesDialog same(nullptr, Item(entry));
  EXPECT_EQ(Names(same.HistoryVT), QStringList({"beta", "alpha"}));
  // Turning the time column round has to turn the tied versions round as well.
  same.HistoryVTHeaderClick(1, Qt::LeftButton);
  EXPECT_EQ(Names(same.HistoryVT), QStringList({"alpha", "beta"}));
}

TEST_F(PropertiesDialogTest, RestoringPutsTheVersionBackAndClosesTheDialog)
{
  const int64_t entry = Vault.AddEntry("alpha");
  EditEntry(entry, "beta");
  EditEntry(entry, "gamma");
  {
    TPropertiesDialog dialog(nullptr, Item(entry));
    EXPECT_FALSE(dialog.RestoreBtn->isEnabled());
    // The list runs newest first, so row 1 is the older of the two versions. Until a row is
    // current there is nothing to restore and the button is disabled.
    dialog.HistoryVT->setCurrentItem(dialog.HistoryVT->topLevelItem(1));  // "alpha"
    EXPECT_TRUE(dialog.RestoreBtn->isEnabled());
    EXPECT_FALSE(dialog.PreviewBtn->isEnabled()) << "an entry has no preview";
    // Calls the handler itself, without showing the dialog; the result then tells that the handler
    // closed it as OK would.
    dialog.RestoreBtnClick();
    EXPECT_EQ(dialog.result(), IDOK);
  }
  // Read from the vault, so this shows that the restored text was stored.
  EXPECT_EQ(Subject(entry), "alpha");
  TPropertiesDialog again(nullptr, Item(entry));
  EXPECT_FALSE(Names(again.HistoryVT).contains("alpha")) << "the restored version is gone";
}

TEST_F(PropertiesDialogTest, AGroupHasNoVersionsPageAndAnEntryWithoutVersionsSaysSo)
{
  // A password group has no versions, so the page is not even created: its pointer is null and one
  // page remains.
  TPropertiesDialog group(nullptr, Item(CreateID(itPassGroup)));
  EXPECT_EQ(group.HistoryTS, nullptr);
  EXPECT_EQ(group.PageControl1->PageCount(), 1);

  TPropertiesDialog entry(nullptr, Item(Vault.AddEntry("fresh")));
  ASSERT_TRUE(entry.HistoryTS);
  EXPECT_EQ(entry.HistoryVT->topLevelItemCount(), 0);
  EXPECT_FALSE(entry.NoHistLab->isHidden());
  EXPECT_EQ(entry.NoHistLab->text(), "T8598");
  EXPECT_FALSE(entry.RestoreBtn->isEnabled());
  EXPECT_FALSE(entry.PreviewBtn->isEnabled());
  // The text spans the list once the page is shown, whatever width the list had when it was made.
  entry.show();
  // The label gets its width when the page is laid out, so the page has to be active and the
  // pending events handled before it is measured.
  entry.PageControl1->SetActivePage(entry.HistoryTS);
  QApplication::processEvents();
  // The label keeps its left distance on the right side too: at x = 8 in a list 200 wide it would
  // be 184 wide.
  EXPECT_EQ(entry.NoHistLab->width(), entry.HistoryVT->viewport()->width() - 2 * entry.NoHistLab->x());
  EXPECT_GE(entry.NoHistLab->contentsRect().width(), entry.NoHistLab->fontMetrics().horizontalAdvance("T8598"));
}

TEST_F(PropertiesDialogTest, NoLimitsMeansNoPruningWhenTheDialogOpens)
{
  const int64_t entry = Vault.AddEntry("alpha");
  EditEntry(entry, "beta");
  EditEntry(entry, "gamma");
  // Moves both versions 400 days back, far beyond the limit of 90 days that is set further down.
  DB().ExecWriteSQL(1, "update HistPassEntries set LastChanged=current_timestamp-400", false);
  // The options outlive this test, so their values are kept and put back at its end. The checks in
  // between are EXPECTs, which do not leave the function, so a failed one cannot skip that.
  const auto days = Params::Options.PrevVersionsDays;
  const auto steps = Params::Options.PrevVersionsSteps;
  // Zero stands for no limit. Read as a limit of no days, it would remove both versions when the
  // dialog opens.
  Params::Options.PrevVersionsDays = 0;
  Params::Options.PrevVersionsSteps = 0;
  {
    TPropertiesDialog dialog(nullptr, Item(entry));
    EXPECT_EQ(dialog.HistoryVT->topLevelItemCount(), 2);
  }
  // Opening a dialog is what prunes: the same two versions are gone from the next one, by the day
  // limit alone, as the steps are still 0.
  Params::Options.PrevVersionsDays = 90;
  {
    TPropertiesDialog dialog(nullptr, Item(entry));
    EXPECT_EQ(dialog.HistoryVT->topLevelItemCount(), 0) << "older than 90 days";
  }
  Params::Options.PrevVersionsDays = days;
  Params::Options.PrevVersionsSteps = steps;
}

namespace
{
// A vault with one mail account and its default folders. Folders and messages are added by each
// test as it needs them.
class MailPropertiesTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    Account = Accounts.AddNew();
    Account->CreateDefaultFolders();
    Account->Store(false);
    Account->StoreFolders(false);
  }
  TDB& DB() { return Vault.DB(); }
  // A parent of 0 leaves the folder at the top level.
  int64_t AddFolder(const QString& name, int64_t parent = 0)
  {
    TMailFolder* folder = Account->GetFolders().AddNew();
    folder->SetName(name);
    if (parent)
      folder->SetidParent(parent);
    folder->Store(false);
    return folder->GetidItem();
  }
  // Headers and body stay empty, so messages differ in size only by the length of their text.
  void AddMessage(int64_t folder, int textLength)
  {
    WriteRow(DB(),
             "insert into MessageView (idMessage,idParent,idFolder,idAccount,Unread,Headers,Body,BodyText) "
             "values(:P0,0,:P1,:P2,0,'','',:P3)",
             [&](TSQL& SQL) {
               SQL.Params(0).SetAsInt64(CreateID(itMessage));
               SQL.Params(1).SetAsInt64(folder);
               SQL.Params(2).SetAsInteger(Account->GetidAccount());
               SQL.Params(3).SetAsUTF8String(QString(textLength, 'x'));
             });
  }
  // Fills in just the ID and the name. A test that wants subfolders, a quota or the settings pages
  // sets them on the result.
  static TMailStatistics Folder(int64_t id, const QString& name)
  {
    TMailStatistics mail;
    mail.id = id;
    mail.Name = name;
    return mail;
  }

  // Each %s takes the next value, and the last % of the quota text is a plain sign: "50" becomes
  // "(50%)".
  TTestLanguage Language{{}, {{6149, "(%s with subfolders)"}, {6164, "%s of %s used (%s%)"}}};
  TModelTestVault Vault;
  // Built from the vault's database, so the vault has to be declared before it.
  TMailAccountList Accounts{DB()};
  // Set by SetUp before each test body runs. The account comes from the list above, and the
  // fixture does not delete it.
  TMailAccount* Account = nullptr;
};
}

TEST_F(MailPropertiesTest, AFolderCountsItsMessagesAndTheirSize)
{
  const int64_t inbox = AddFolder("INBOX");
  AddMessage(inbox, 100);
  AddMessage(inbox, 300);
  TPropertiesDialog dialog(nullptr, DB(), Folder(inbox, "INBOX"));
  EXPECT_EQ(dialog.CreatedLab->text(), "Inbox");
  dialog.CountMessages();
  EXPECT_EQ(dialog.UpdatedLab->text(), "2");
  // Each message counts 2000 on top of its text: 2 x 2000 + 100 + 300 = 4400.
  EXPECT_EQ(dialog.DeletedLab->text(), FileSizeToString(4400));
  // 4400 / 1024 is about 4.297, shown with one decimal and the locale's own sign.
  EXPECT_EQ(FileSizeToString(4400), "4" + QLocale().decimalPoint() + "3 KB");
  EXPECT_TRUE(dialog.QuotaGB->isHidden());

  // Names other than exactly "INBOX" stay.
  for (const char* name : {"Inbox", "inbox", "Archive"})
    EXPECT_EQ(TPropertiesDialog(nullptr, DB(), Folder(inbox, name)).CreatedLab->text(), name);
}

TEST_F(MailPropertiesTest, SubfoldersAreCountedApartAndTheQuotaShowsItsShare)
{
  const int64_t work = AddFolder("Work");
  const int64_t sub = AddFolder("Sub", work);
  const int64_t subSub = AddFolder("SubSub", sub);
  AddMessage(work, 100);
  AddMessage(sub, 100);
  AddMessage(subSub, 100);
  TMailStatistics mail = Folder(work, "Work");
  // Names the folders of every level below "Work", not just its direct children; "SubSub" lies
  // under "Sub".
  mail.Subfolders = {sub, subSub};
  mail.QuotaUsage = 512;
  mail.QuotaLimit = 1024;
  TPropertiesDialog dialog(nullptr, DB(), mail);
  dialog.CountMessages();
  EXPECT_EQ(dialog.UpdatedLab->text(), "1 (3 with subfolders)");
  // One message of 100 characters counts 2100, and the three of the whole branch 6300.
  EXPECT_EQ(dialog.DeletedLab->text(), FileSizeToString(2100) + " (" + FileSizeToString(6300) + " with subfolders)");
  EXPECT_FALSE(dialog.QuotaGB->isHidden());
  // The bar runs in thousandths: 512 of 1024 is 500 out of 1000.
  EXPECT_EQ(dialog.QuotaPB->maximum(), 1000);
  EXPECT_EQ(dialog.QuotaPB->value(), 500);
  // The quota is given in kilobytes, so both numbers are multiplied by 1024 before they are
  // written as sizes.
  EXPECT_EQ(dialog.QuotaLab->text(),
            FileSizeToString(512 * 1024) + " of " + FileSizeToString(1024 * 1024) + " used (50%)");
}

TEST_F(MailPropertiesTest, ClosingTheDialogEndsTheCountAtTheNextRow)
{
  const int64_t big = AddFolder("Big");
  for (int i = 0; i < 6; ++i)
    AddMessage(big, 10);
  TPropertiesDialog dialog(nullptr, DB(), Folder(big, "Big"));
  // Runs during the count, once for a counted row. Clicking OK at the second one closes the dialog
  // while CountMessages is still at work, and the count must notice that before it takes the third
  // of the six messages.
  TPropertiesDialog::OnCountedRow = [](TPropertiesDialog& counting) {
    if (counting.MessageCount() == 2)
      counting.OKBtn->click();
  };
  dialog.CountMessages();
  // The hook is static and would otherwise go on acting on the dialogs of later tests.
  TPropertiesDialog::OnCountedRow = nullptr;
  EXPECT_EQ(dialog.MessageCount(), 2);
}

// Both pages in English, for a look.
TEST(PropertiesDialogLook, AnEntrysPropertiesBothPages)
{
  const int index = AddLanguageFile(SourcePath("resources/Languages/English.lng"));
  // A negative index means that the language file was not added, and there would be nothing to
  // switch to.
  ASSERT_GE(index, 0);
  SetLanguage(index);
  TModelTestVault vault;
  const int64_t entry = vault.AddEntry("Bank");
  WriteRow(vault.DB(),
           "update PassEntryEditView set Subject='Bank login',LastChanged=current_timestamp "
           "where idPassEntry=:P0",
           [&](TSQL& SQL) { SQL.Params(0).SetAsInt64(entry); });
  TItemProperties item;
  item.DB = &vault.DB();
  item.idItem = entry;
  item.Subject = "Bank login";
  item.Created = TDateTime(46000.5);
  item.LastChanged = TDateTime(46001.25);
  TPropertiesDialog dialog(nullptr, item);
  dialog.show();
  // The screen scale goes into the file names, so pictures taken at different scales do not
  // overwrite each other: a factor of 1.5 gives "properties-general-x1.5.png".
  const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR");
  const QString suffix = scale.isEmpty() ? QString() : "-x" + scale;
  EXPECT_TRUE(dialog.grab().save(ArtifactPath("properties-general" + suffix + ".png")));
  dialog.PageControl1->SetActivePage(dialog.HistoryTS);
  EXPECT_TRUE(dialog.grab().save(ArtifactPath("properties-history" + suffix + ".png")));
  // Only the ID changes. The new entry was never edited, so its versions page shows the text for
  // an empty list.
  item.idItem = vault.AddEntry("Fresh");
  TPropertiesDialog fresh(nullptr, item);
  fresh.show();
  fresh.PageControl1->SetActivePage(fresh.HistoryTS);
  EXPECT_TRUE(fresh.grab().save(ArtifactPath("properties-no-versions" + suffix + ".png")));
}

TEST_F(MailPropertiesTest, TheCleanUpDaysFollowTheChoice)
{
  TMailStatistics mail = Folder(AddFolder("Work"), "Work");
  mail.FolderSettings = true;
  mail.CleanUpPage = true;
  TPropertiesDialog dialog(nullptr, DB(), mail);
  // The pointer is null when the page is left out, so it is checked before the page's controls are
  // touched.
  ASSERT_TRUE(dialog.AutoArchiveTS);
  // Reads the box as the user sees it. The value alone would not do, because a value of 0 is shown
  // as no text at all.
  auto shown = [&] { return dialog.AutoDelUD->findChild<QLineEdit*>()->text().trimmed(); };
  EXPECT_TRUE(dialog.NotAtchiveRB->isChecked());
  EXPECT_FALSE(dialog.MoveArchiveRB->isEnabled());
  // Choosing a clean-up while no days are set proposes 30 and enables the choice between moving
  // and deleting.
  dialog.ArchiveRB->click();
  EXPECT_EQ(dialog.AutoDelUD->value(), 30);
  EXPECT_TRUE(dialog.DeleteRB->isEnabled());
  dialog.NotAtchiveRB->click();
  EXPECT_EQ(dialog.AutoDelUD->value(), 0);
  EXPECT_TRUE(shown().isEmpty()) << "no days: an empty box";
  // The link works both ways: a number of days chooses the clean-up, and going back to 0 switches
  // it off.
  dialog.AutoDelUD->setValue(7);
  EXPECT_TRUE(dialog.ArchiveRB->isChecked());
  dialog.AutoDelUD->setValue(0);
  EXPECT_TRUE(dialog.NotAtchiveRB->isChecked());
}

TEST_F(MailPropertiesTest, OKStoresTheFolderSettingsAndTemplatesHaveNoCleanUp)
{
  const int64_t work = AddFolder("Work");
  const int64_t sub = AddFolder("Sub", work);
  TMailFolderList& folders = Account->GetFolders();
  // "Work" and "Sub" now differ in this setting, which the dialog has to show as a half-checked
  // box.
  folders.FindFolder(sub)->SetShowUnread(false);
  folders.Store(false);
  WhenShown<TPropertiesDialog>([](TPropertiesDialog* dialog) {
    EXPECT_EQ(dialog->ShowUnreadCB->checkState(), Qt::PartiallyChecked) << "the subfolder differs";
    dialog->ShowUnreadCB->setCheckState(Qt::Checked);
    // This comes before DeleteRB, which is disabled until a clean-up is chosen; a disabled button
    // ignores click().
    dialog->ArchiveRB->click();
    dialog->AutoDelUD->setValue(14);
    dialog->DeleteRB->click();
    dialog->OKBtn->click();
  });
  ShowMailFolderProperties(nullptr, *folders.FindFolder(work));
  // The dialog was opened for "Work", but the checked box was applied to its subfolder as well.
  EXPECT_TRUE(folders.FindFolder(sub)->GetShowUnread());
  EXPECT_EQ(folders.FindFolder(work)->GetDeleteDays(), 14);
  EXPECT_FALSE(folders.FindFolder(work)->GetAutoArchive());
  // The checks above read the folder objects in memory; this one shows that the days also reached
  // the database.
  EXPECT_EQ(DB().ReadFieldAsInteger(QString("select DeleteDays from MailFolderView where idFolder=%1").arg(work)), 14);

  Account->CreateTemplatesFolder();
  TMailFolder* templates = Account->FindFolder(Account->GetSpecialFolders(mftTemplates));
  ASSERT_TRUE(templates);
  // Starts as true, so the test fails if the dialog never opens and the callback does not run.
  bool offered = true;
  WhenShown<TPropertiesDialog>([&offered](TPropertiesDialog* dialog) {
    offered = dialog->AutoArchiveTS != nullptr;
    dialog->reject();  // Escape: closes as OK does
  });
  ShowMailFolderProperties(nullptr, *templates);
  EXPECT_FALSE(offered);
}
