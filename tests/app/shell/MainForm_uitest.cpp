#include "app/shell/MainForm.h"

#include "DialogDriver.h"
#include "FirebirdTools.h"
#include "SettingsSandbox.h"
#include "TestClock.h"
#include "TestPrompt.h"
#include "TestSupport.h"
#include "VaultTestSupport.h"
#include "app/shell/NewPassDialog.h"
#include "foundation/core/FileUtils.h"
#include "foundation/db/AccessState.h"
#include "foundation/db/Database.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/Edit.h"
#include "foundation/ui/PasswordDialog.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QPushButton>
#include <gtest/gtest.h>

namespace
{
class MainFormTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    Params::InitParam();
    // Scheduled backups have tests of their own.
    Params::Backup.FolderType = -1;
  }

  QString Data(const QString& name) const { return FSandbox.Path("data/" + name); }

  // The value of a key of the settings file as written.
  static QString IniValue(const QString& key)
  {
    for (QByteArray line : ZelkTest::ReadFile(Params::IniFileName).split('\n'))
      if (line = line.trimmed(); line.startsWith(key.toUtf8() + "="))
        return QString::fromUtf8(line.mid(key.size() + 1));
    return "<none>";
  }

  // Vaults copied from one template differ only in the id the test gives them.
  static void MarkVault(const QString& vault, int id)
  {
    ZelkTest::Isql(vault, QString("update DBParams set ID=%1; commit;").arg(id));
  }
  static QString VaultMark(const QString& vault) { return ZelkTest::IsqlValue(vault, "select ID from DBParams;"); }

  // A main window whose first idle moment has passed.
  std::unique_ptr<TMainForm> Started(const QStringList& arguments = {"zelkvault"})
  {
    auto form = std::make_unique<TMainForm>(arguments);
    form->AppIdle();
    return form;
  }

  ZelkTest::SettingsSandbox FSandbox;
  ZelkTest::TTestPrompt FPrompt;
};
}

// The very first start makes a vault named test in the data folder; the closing window
// records it as the one to open next, closed cleanly.
TEST_F(MainFormTest, TheFirstStartCreatesTheTestVaultAndTheCloseRecordsIt)
{
  ASSERT_TRUE(Params::IsFirstRun);
  Access::DefReadAccess = 0x10;
  auto form = Started();
  ASSERT_TRUE(form->Connected());
  EXPECT_EQ(form->DB().DatabaseName(), Data("test.zelk"));
  EXPECT_TRUE(Params::Files.FileNew);
  EXPECT_EQ(Access::DefReadAccess.load(), -1);
  EXPECT_TRUE(form->windowTitle().startsWith(Data("test.zelk") + " - "));
  EXPECT_FALSE(form->CenterPan->isVisible());
  form->close();
  EXPECT_FALSE(form->Connected());
  EXPECT_EQ(IniValue("OpenFile"), "test.zelk");
  EXPECT_EQ(IniValue("FileClosed"), "1");
  EXPECT_EQ(ZelkTest::IsqlValue(Data("test.zelk"), "select count(*) from PassEntries;"), "0");

  // The next start opens it again, and asks nothing: its name is no temporary one.
  Params::InitParam();
  Params::Backup.FolderType = -1;
  auto again = Started();
  EXPECT_EQ(again->DB().DatabaseName(), Data("test.zelk"));
  again->close();
  EXPECT_TRUE(FPrompt.Messages.isEmpty()) << FPrompt.Messages.join("; ").toStdString();
}

TEST_F(MainFormTest, ANewVaultSavedUnderANameLeavesNoTemporaryFile)
{
  Params::IsFirstRun = false;
  auto form = Started();
  ASSERT_FALSE(form->Connected());
  form->FileNew();
  ASSERT_TRUE(form->Connected());
  const QString temp = form->DB().DatabaseName();
  EXPECT_TRUE(IsTempFileName(temp)) << temp.toStdString();
  EXPECT_TRUE(QFileInfo(temp).fileName().startsWith("temp."));
  EXPECT_TRUE(Params::Files.FileNew);
  EXPECT_TRUE(Params::Files.RecentFiles.isEmpty());

  form->OnChooseSaveName = [this](const QString&) { return Data("Chosen.zelk"); };
  ASSERT_TRUE(form->DBSaveAs());
  EXPECT_FALSE(QFileInfo::exists(temp));
  EXPECT_EQ(form->DB().DatabaseName(), Data("Chosen.zelk"));
  EXPECT_TRUE(form->Connected());
  EXPECT_FALSE(Params::Files.FileNew);
  EXPECT_EQ(Params::Files.RecentFiles, QStringList{"Chosen.zelk"});
  EXPECT_EQ(QFileInfo(Data("Chosen.zelk")).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
  form->close();
  EXPECT_EQ(ZelkTest::IsqlValue(Data("Chosen.zelk"), "select count(*) from PassEntries;"), "0");
  EXPECT_TRUE(FPrompt.Messages.isEmpty()) << FPrompt.Messages.join("; ").toStdString();
}

// Save as never writes over the open vault under another of its names, nor over a vault that
// is open elsewhere; names that differ in case alone are different files.
TEST_F(MainFormTest, SaveAsRefusesTheOpenVaultAndVaultsInUse)
{
  const QString open = ZelkTest::CopyOfNewVault(Data("Open.zelk"));
  const QString busy = ZelkTest::CopyOfNewVault(Data("busy.zelk"));
  ASSERT_TRUE(QFile::link(open, Data("link-to-open.zelk")));
  MarkVault(open, 1111);
  MarkVault(busy, 2222);
  TDB other;
  ZelkTest::OpenVault(other, busy);

  Params::IsFirstRun = false;
  auto form = Started({"zelkvault", open});
  ASSERT_TRUE(form->Connected());

  struct TCase
  {
    QString Target;
    bool Result;
    int Text;  // 0: no message
  };
  const TCase cases[] = {
    {open, true, 0},                           // its own name: nothing is copied
    {Data("link-to-open.zelk"), false, 3346},  // the open file by another name
    {busy, false, 3347},                       // another connection holds it
  };
  for (const TCase& c : cases)
  {
    FPrompt.Messages.clear();
    Params::Files.FileNew = true;
    form->OnChooseSaveName = [&c](const QString&) { return c.Target; };
    EXPECT_EQ(form->DBSaveAs(), c.Result) << c.Target.toStdString();
    EXPECT_EQ(form->DB().DatabaseName(), open) << c.Target.toStdString();
    EXPECT_TRUE(form->Connected());
    const QStringList expected = c.Text ? QStringList{FormatText(GetLangStr(c.Text), {c.Target})} : QStringList{};
    EXPECT_EQ(FPrompt.Messages, expected) << c.Target.toStdString();
    EXPECT_EQ(Params::Files.FileNew, c.Text != 0);
  }
  EXPECT_TRUE(QFileInfo(Data("link-to-open.zelk")).isSymLink());
  other.Close();
  EXPECT_EQ(VaultMark(busy), "2222");

  // "open.zelk" is not "Open.zelk": saving there makes a second vault and switches to it.
  form->OnChooseSaveName = [this](const QString&) { return Data("open.zelk"); };
  ASSERT_TRUE(form->DBSaveAs());
  EXPECT_EQ(form->DB().DatabaseName(), Data("open.zelk"));
  // Opening the first by its name is no "already open".
  FPrompt.Messages.clear();
  EXPECT_TRUE(form->DBOpen(open));
  EXPECT_EQ(form->DB().DatabaseName(), open);
  EXPECT_TRUE(FPrompt.Messages.isEmpty());
  EXPECT_TRUE(form->DBOpen(open));
  EXPECT_EQ(FPrompt.Messages, QStringList{GetLangStr(190)});
  form->close();
  EXPECT_EQ(VaultMark(open), "1111");
  EXPECT_EQ(VaultMark(Data("open.zelk")), "1111");
  EXPECT_EQ(Params::Files.RecentFiles, (QStringList{"Open.zelk", "open.zelk"}));
}

TEST_F(MainFormTest, AnUnsavedNewVaultIsAskedAboutBeforeTheWindowCloses)
{
  Params::IsFirstRun = false;
  auto form = Started();
  form->FileNew();
  const QString temp = form->DB().DatabaseName();
  form->show();

  FPrompt.MessageAnswers = {IDCANCEL};
  EXPECT_FALSE(form->close());
  EXPECT_TRUE(form->Connected());
  EXPECT_EQ(FPrompt.Messages, QStringList{GetLangStr(191)});

  FPrompt.MessageAnswers = {IDNO};
  EXPECT_TRUE(form->close());
  EXPECT_FALSE(form->Connected());
  EXPECT_FALSE(QFileInfo::exists(temp));
}

TEST_F(MainFormTest, HandedOverTextsActOnlyOnWhatTheyName)
{
  Params::IsFirstRun = false;
  const QString vault = ZelkTest::CopyOfNewVault(Data("hand.zelk"));
  auto form = Started();
  int newEntries = 0;
  form->OnInsertPass = [&newEntries] { ++newEntries; };

  // Without an open vault a new entry has nowhere to go.
  EXPECT_FALSE(form->HandOff("/jumplist newpassword"));
  QCoreApplication::processEvents();
  EXPECT_EQ(newEntries, 0);

  ASSERT_TRUE(form->DBOpen(vault));
  struct TCase
  {
    QString Text;
    bool Taken;
    int NewEntries;
  };
  const TCase cases[] = {
    {"/jumplist newpassword", true, 1},
    {"/JumpList NewPassword", true, 1},
    {"/jumplist", true, 0},
    {"zelk://" + vault + "/passwords/123", true, 0},
    {"zelk://" + Data("other.zelk") + "/passwords/123", false, 0},
    {"hello", false, 0},
    {QString(QChar(0xFFFF)) + "\x01\x02", false, 0},
    {"", true, 0},  // a plain start: the window comes forward
  };
  for (const TCase& c : cases)
  {
    newEntries = 0;
    EXPECT_EQ(form->HandOff(c.Text), c.Taken) << c.Text.toStdString();
    QCoreApplication::processEvents();
    EXPECT_EQ(newEntries, c.NewEntries) << c.Text.toStdString();
  }
  form->close();
}

TEST_F(MainFormTest, AMissingRecentFileMayBeDroppedFromTheList)
{
  Params::IsFirstRun = false;
  Params::Files.RecentFiles = {"gone.zelk", "/nowhere/else.zelk"};
  auto form = Started();
  FPrompt.MessageAnswers = {IDNO, IDYES};
  form->HistoryOpen(0);
  EXPECT_EQ(Params::Files.RecentFiles.size(), 2);
  form->HistoryOpen(0);
  EXPECT_EQ(Params::Files.RecentFiles, QStringList{"/nowhere/else.zelk"});
  EXPECT_FALSE(form->Connected());
  ASSERT_EQ(FPrompt.Messages.size(), 2);
  EXPECT_TRUE(FPrompt.Messages[0].contains("gone.zelk"));
}

// The owner sets a master password; while another connection is open nothing changes.
TEST_F(MainFormTest, ThePasswordCommandChangesTheMasterPasswordWhenAlone)
{
  Params::IsFirstRun = false;
  const QString vault = ZelkTest::CopyOfNewVault(Data("secret.zelk"));
  auto form = Started({"zelkvault", vault});
  ASSERT_TRUE(form->Connected());

  TDB other;
  ZelkTest::OpenVault(other, vault);
  ZelkTest::WhenShown<TNewPassDialog>([](TNewPassDialog* d) {
    EXPECT_FALSE(d->Label4->isVisible());
    d->PasswordEd->setText("n3w");
    d->ConfirmPassEd->setText("n3w");
    d->OKBtn->click();
  });
  form->FilePassword(true);
  EXPECT_TRUE(form->DB().Password().isEmpty());
  EXPECT_EQ(FPrompt.Messages.size(), 1);
  other.Close();

  ZelkTest::WhenShown<TNewPassDialog>([](TNewPassDialog* d) {
    d->PasswordEd->setText("n3w");
    d->ConfirmPassEd->setText("n3w");
    d->OKBtn->click();
  });
  form->FilePassword(true);
  EXPECT_EQ(form->DB().Password(), QByteArray("n3w"));

  // Now the current password is asked for first; a wrong one stops.
  ZelkTest::WhenShown<TPasswordDialog>([](TPasswordDialog* d) {
    d->PasswordEd->setText("wrong");
    d->OKBtn->click();
  });
  FPrompt.Messages.clear();
  form->FilePassword(true);
  EXPECT_EQ(FPrompt.Messages, QStringList{GetLangStr(93)});
  EXPECT_EQ(form->DB().Password(), QByteArray("n3w"));
  form->close();
}

TEST_F(MainFormTest, TheWindowWithAVaultOpenLooksFinished)
{
  Params::IsFirstRun = false;
  const QString vault = ZelkTest::CopyOfNewVault(Data("Personal.zelk"));
  auto form = Started({"zelkvault", vault});
  ASSERT_TRUE(form->Connected());
  form->resize(1000, 640);
  form->show();
  QCoreApplication::processEvents();
  EXPECT_TRUE(form->TBXToolbar2->isVisible());
  EXPECT_TRUE(form->ViewMI->menuAction()->isVisible());
  EXPECT_EQ(form->FileMI->title(), GetLangStr(100));
  form->grab().save(ZelkTest::ArtifactPath("main-window-" + QGuiApplication::platformName() + ".png"));
  form->close();
  Params::Files.OpenFile.clear();

  auto empty = Started();
  empty->resize(1000, 640);
  empty->show();
  QCoreApplication::processEvents();
  EXPECT_TRUE(empty->CenterPan->isVisible());
  EXPECT_FALSE(empty->ViewMI->menuAction()->isVisible());
  empty->grab().save(ZelkTest::ArtifactPath("main-window-empty-" + QGuiApplication::platformName() + ".png"));
}

// In the tray the window is out of sight with its vault saved; a click on the icon brings it
// back, and a second click within 2 seconds does nothing.
TEST_F(MainFormTest, MinimisedToTheTrayTheWindowHidesAndAClickBringsItBack)
{
  ZelkTest::TTestClock clock(QDateTime(QDate(2026, 6, 1), QTime(8, 0)));
  Params::IsFirstRun = false;
  Params::Options.MinimizeToTray = true;
  const QString vault = ZelkTest::CopyOfNewVault(Data("tray.zelk"));
  auto form = Started({"zelkvault", vault});
  form->TrayAvailable = true;
  form->show();
  Params::Tags.TagNames = QStringList{"saved-on-minimise"};
  form->showMinimized();
  QCoreApplication::processEvents();
  EXPECT_TRUE(form->Minimized());
  EXPECT_FALSE(form->isVisible());
  EXPECT_TRUE(form->Connected());
  {
    TDB reader;
    ZelkTest::OpenVault(reader, vault);
    EXPECT_EQ(reader.ReadFieldAsString("select Text from Params2 where Name='Tags'"), "saved-on-minimise");
  }
  QMetaObject::invokeMethod(form->TrayPM, "aboutToShow");
  EXPECT_TRUE(form->TrayPM->findChild<QAction*>("TrayRestoreMI")->isVisible());
  EXPECT_FALSE(form->TrayPM->findChild<QAction*>("TrayMinimizeMI")->isVisible());

  form->TrayIconClick();
  EXPECT_FALSE(form->Minimized());
  EXPECT_TRUE(form->isVisible());
  clock.Advance(1500);
  form->TrayIconClick();  // too soon: nothing happens
  QCoreApplication::processEvents();
  EXPECT_FALSE(form->Minimized());
  clock.Advance(600);
  form->TrayIconClick();
  QCoreApplication::processEvents();
  EXPECT_TRUE(form->Minimized());
  form->TrayIconClick();
  form->close();
}
