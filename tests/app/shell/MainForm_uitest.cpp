#include "app/shell/MainForm.h"

#include "app/options/GeneralOptionsPage.h"
#include "app/options/OptionsDialog.h"

#include "DialogDriver.h"
#include "FirebirdTools.h"
#include "SettingsSandbox.h"
#include "TestClock.h"
#include "TestModule.h"
#include "TestPrompt.h"
#include "TestSupport.h"
#include "VaultTestSupport.h"
#include "ModelTestRows.h"
#include "app/shell/MainStatusBar.h"
#include "TestLanguage.h"
#include "foundation/text/DateTexts.h"
#include "app/shell/NewPassDialog.h"
#include "app/shell/StatusNotices.h"
#include "foundation/core/Clipboard.h"
#include "foundation/core/Shell.h"
#include "foundation/core/StatusDisplay.h"
#include "foundation/ui/AppWindowForm.h"
#include "foundation/ui/ItemEditors.h"
#include "foundation/ui/MainForm.h"
#include "foundation/ui/MenuItems.h"
#include "foundation/ui/ModalOwners.h"
#include "model/items/ThreadParam.h"
#include "model/types/PassGroupList.h"
#include "services/oauth/SchemeRedirect.h"
#include "sync/threads/SyncThreadList.h"
#include "foundation/core/FileUtils.h"
#include "foundation/db/AccessState.h"
#include "foundation/db/Database.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/settings/ShortCutKeys.h"
#include "foundation/ui/Edit.h"
#include "foundation/ui/PasswordDialog.h"
#include "foundation/ui/StatusForm.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QToolBar>
#include <QUrl>
#include <gtest/gtest.h>
#include <sys/stat.h>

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

// A vault first in the recent files is marked open on the disk as well: a program killed during
// its second session leaves the mark, and the next start checks the vault, which opens without
// a question when it is sound.
TEST_F(MainFormTest, TheMarkOfAnOpenVaultReachesTheDiskAtOnceInEverySession)
{
  Started()->close();
  Params::InitParam();
  Params::Backup.FolderType = -1;
  auto second = Started();
  ASSERT_TRUE(second->Connected());
  ASSERT_EQ(Params::Files.RecentFiles.value(0), "test.zelk");
  EXPECT_EQ(IniValue("FileClosed"), "0");
  const QByteArray killedHere = ZelkTest::ReadFile(Params::IniFileName);
  second->close();
  ZelkTest::WriteFile(Params::IniFileName, killedHere);

  Params::InitParam();
  Params::Backup.FolderType = -1;
  ASSERT_FALSE(Params::Files.FileClosed);
  auto third = Started();
  EXPECT_TRUE(third->Connected());
  third->close();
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

// File > Open starts in the last folder a vault was opened from; before there is one, in the
// open vault's folder, or in the data folder when no vault is open or it is a temporary one;
// never in the folder the program was started from.
TEST_F(MainFormTest, TheOpenDialogStartsWhereTheVaultsAre)
{
  const QString elsewhere = FSandbox.Path("elsewhere/");
  ASSERT_TRUE(QDir().mkpath(elsewhere));
  const QString open = ZelkTest::CopyOfNewVault(elsewhere + "Open.zelk");
  Params::IsFirstRun = false;
  auto form = Started();
  QStringList folders;
  form->OnChooseOpenName = [&folders](const QString& folder) {
    folders << folder;
    return QString();  // cancelled
  };

  form->FileOpen();  // nothing open
  form->FileNew();   // a temporary vault
  form->FileOpen();
  FPrompt.MessageAnswers = {IDNO};  // the temporary vault is not kept
  ASSERT_TRUE(form->DBOpen(open)) << FPrompt.Messages.join("; ").toStdString();
  form->FileOpen();
  Params::Files.LastDir = FSandbox.Path("last/");
  form->FileOpen();
  EXPECT_EQ(folders, (QStringList{Data(""), Data(""), elsewhere, FSandbox.Path("last/")}));
  form->close();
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
  // A blank in its path, as the data folder has one.
  const QString vault = ZelkTest::CopyOfNewVault(Data("hand over.zelk"));
  auto form = Started();
  int newEntries = 0;
  TTestModule::AddTo(*form).OnEditEntry = [&newEntries](TUndoStack*, bool, int64_t id, bool) {
    newEntries += id == 0 ? 1 : 0;
    return true;
  };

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
    // As the desktop hands it on.
    {"zelk://" + QString::fromLatin1(QUrl::toPercentEncoding(vault, "/")) + "/passwords/123", true, 0},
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
  // A browser sign-in's redirect to the program's scheme reaches the sign-in waiting for it.
  QStringList redirects;
  SchemeRedirect::Expect("com.example.app", [&redirects](const QString& url) {
    redirects << url;
    return true;
  });
  EXPECT_TRUE(form->HandOff("com.example.app:/auth?code=C&state=S"));
  SchemeRedirect::Stop("com.example.app");
  EXPECT_FALSE(form->HandOff("com.example.app:/auth?code=C&state=S"));
  EXPECT_EQ(redirects, QStringList{"com.example.app:/auth?code=C&state=S"});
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
  // Without a master password the status bar warns and the command offers to set one.
  const auto Warned = [&form] {
    return form->StatusBar1->Caption(2) == GetLangStr(2102) && form->FilePasswordAction->text() == GetLangStr(2103);
  };
  EXPECT_TRUE(Warned());
  form->resize(900, 500);
  form->show();
  QApplication::processEvents();
  form->grab().save(ZelkTest::ArtifactPath("main-window-no-master-password.png"));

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
  // A vault without a password gets the hardened form: no offer, the connection keeps the key.
  EXPECT_EQ(form->DB().KeyForm(), kfHardened);
  EXPECT_TRUE(form->DB().PasswordMatches("n3w"));
  EXPECT_NE(form->DB().Password(), QByteArray("n3w"));
  EXPECT_EQ(form->StatusBar1->Caption(2), "");
  EXPECT_EQ(form->FilePasswordAction->text(), GetLangStr(106));

  // Now the current password is asked for first; a wrong one stops.
  ZelkTest::WhenShown<TPasswordDialog>([](TPasswordDialog* d) {
    d->PasswordEd->setText("wrong");
    d->OKBtn->click();
  });
  FPrompt.Messages.clear();
  form->FilePassword(true);
  EXPECT_EQ(FPrompt.Messages, QStringList{GetLangStr(93)});
  EXPECT_TRUE(form->DB().PasswordMatches("n3w"));

  // Every vault without a master password says so again.
  form->DBClose(false);
  EXPECT_EQ(form->StatusBar1->Caption(2), "");
  ASSERT_TRUE(form->DBOpen(ZelkTest::CopyOfNewVault(Data("open.zelk"))));
  EXPECT_TRUE(Warned());
  form->close();
}

// While the master password changes the vault is the change's alone: its status window shows
// and is served, another open does not start, and a close of the window waits for the change's
// end and then runs.
TEST_F(MainFormTest, AMasterPasswordChangeHoldsTheVaultUntilItEnds)
{
  Params::IsFirstRun = false;
  // A derivation long enough for the status window to open.
  Params::Security.KeyMemory = 65536;
  Params::Security.KeyIterations = 8;
  const QString vault = ZelkTest::CopyOfNewVault(Data("held.zelk"));
  const QString another = ZelkTest::CopyOfNewVault(Data("another.zelk"));
  auto form = Started({"zelkvault", vault});
  ASSERT_TRUE(form->Connected());
  form->show();
  TStatusWindow status;
  SetStatusDisplay(&status);
  const auto uninstall = qScopeGuard([] { SetStatusDisplay(nullptr); });

  ZelkTest::WhenShown<TNewPassDialog>([](TNewPassDialog* d) {
    d->PasswordEd->setText("n3w");
    d->ConfirmPassEd->setText("n3w");
    d->OKBtn->click();
  });
  bool shown = false, openedMeanwhile = false, closedMeanwhile = false;
  ZelkTest::WhenShown<TStatusForm>([&](TStatusForm* s) {
    shown = s->StatusLab->text() == GetLangStr(98);
    openedMeanwhile = form->DBOpen(another);
    form->close();
    closedMeanwhile = !form->isVisible();
  });
  form->FilePassword(true);
  EXPECT_TRUE(shown) << "no status window while the vault was rewritten";
  EXPECT_FALSE(openedMeanwhile);
  EXPECT_FALSE(closedMeanwhile);
  EXPECT_EQ(form->DB().DatabaseName(), vault);
  EXPECT_TRUE(form->DB().PasswordMatches("n3w"));
  EXPECT_TRUE(ZelkTest::WaitUntil([&] { return !form->isVisible(); }, 5000))
    << "the close asked for meanwhile never ran";
}

// The password command of a vault with a legacy password offers to harden it, ticked unless
// the settings ask for the compatible form; the dialog starts with the password just typed.
TEST_F(MainFormTest, ThePasswordCommandOffersToHardenALegacyVault)
{
  Params::IsFirstRun = false;
  for (const bool compatible : {true, false})
  {
    SCOPED_TRACE(compatible);
    Params::Security.CompatibleVaults = compatible;
    const QString vault = ZelkTest::CopyOfNewVault(Data(compatible ? "kept.zelk" : "hardened.zelk"));
    ZelkTest::SetMasterPassword(vault, "old", 0);
    FPrompt.PasswordAnswers = {"old"};
    auto form = Started({"zelkvault", vault});
    ASSERT_TRUE(form->Connected());
    ASSERT_EQ(form->DB().KeyForm(), kfLegacy);
    ZelkTest::WhenShown<TPasswordDialog>([](TPasswordDialog* d) {
      d->PasswordEd->setText("old");
      d->OKBtn->click();
    });
    ZelkTest::WhenShown<TNewPassDialog>([compatible](TNewPassDialog* d) {
      EXPECT_TRUE(d->HardenCB->isVisibleTo(d));
      EXPECT_EQ(d->HardenCB->isChecked(), !compatible);
      EXPECT_EQ(d->PasswordEd->text(), "old");
      d->OKBtn->click();
    });
    form->FilePassword(true);
    EXPECT_EQ(form->DB().KeyForm(), compatible ? kfLegacy : kfHardened);
    EXPECT_TRUE(form->DB().PasswordMatches("old"));
    form->close();
  }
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

namespace
{
// The passwords view as the main window sees it: a module menu, a find box, and a record of
// what the window asked of it.
class TFakeView : public TSyncForm
{
public:
  explicit TFakeView(QWidget* parent) : TSyncForm(parent)
  {
    setObjectName("FakeView");
    auto* bar = new QMenuBar(this);
    bar->hide();
    auto* entries = new QMenu("Entries", bar);
    entries->setObjectName("EntriesMI");
    SetActionGroupIndex(entries->menuAction(), (6 + 1) << 8 | 3);
    entries->addAction("Copy password")->setObjectName("CopyPassMI");
    bar->addMenu(entries);
    Find = new QLineEdit(this);
    Find->setObjectName("FindCB");
  }
  void SaveData() override { Calls << "save"; }
  void UpdateData() override { Calls << "update"; }
  void UpdateColors() override { Calls << "colours"; }
  QString GetSelection(bool) override { return Selection; }
  void SelectRecord(const QString&, int64_t id) override { Calls << QString("select %1").arg(id); }
  void AddTag(const QString& tag) override { Calls << "tag " + tag; }

  QStringList Calls;
  QString Selection;
  QLineEdit* Find;
};

class TFakeItemWindow : public TAppWindowForm
{
public:
  void UpdateColors() override { ++Recoloured; }
  void AddTag(const QString& tag) override { Tags << tag; }
  QStringList Tags;
  void LanguageChanged() override
  {
    TAppWindowForm::LanguageChanged();
    ++Translated;
  }
  int Recoloured = 0;
  int Translated = 0;
};

// A main window, past its first idle moment, with the vault open in a fake view of a test
// module (given back in module when asked for).
std::unique_ptr<TMainForm> OpenWithFakeView(const QString& vault, QPointer<TFakeView>& view,
                                            TTestModule** module = nullptr)
{
  Params::IsFirstRun = false;
  auto form = std::make_unique<TMainForm>(QStringList{"zelkvault"});
  form->AppIdle();
  TTestModule& added = TTestModule::AddTo(*form);
  added.OnCreateView = [&view](QWidget* parent) { return view = new TFakeView(parent); };
  if (module)
    *module = &added;
  form->DBOpen(vault);
  return form;
}

QStringList TopMenus(QMainWindow& form)
{
  QStringList names;
  for (QAction* action : form.menuBar()->actions())
    if (action->isVisible() && action->menu())
      names << action->menu()->objectName();
  return names;
}
}

// The view's menus join the main bar while a vault is open and go with it.
TEST_F(MainFormTest, TheViewsMenusComeAndGoWithTheVault)
{
  QPointer<TFakeView> view;
  auto form = OpenWithFakeView(ZelkTest::CopyOfNewVault(Data("menus.zelk")), view);
  ASSERT_TRUE(form->Connected());
  ASSERT_TRUE(view);
  EXPECT_EQ(form->ActiveForm(), view.data());
  EXPECT_EQ(form->ViewMode(), 6);
  EXPECT_EQ(TopMenus(*form), (QStringList{"FileMI", "ViewMI", "EntriesMI", "ToolsMI", "HelpMI"}));
  EXPECT_EQ(view->Calls, QStringList{"update"});
  form->DBClose(false);
  EXPECT_TRUE(view.isNull());
  EXPECT_EQ(form->ViewMode(), -1);
  EXPECT_EQ(TopMenus(*form), (QStringList{"FileMI", "ToolsMI", "HelpMI"}));
}

TEST_F(MainFormTest, CommandShortcutsFollowTheStoredCodes)
{
  Params::IsFirstRun = false;
  const QString vault = ZelkTest::CopyOfNewVault(Data("keys.zelk"));
  struct TCase
  {
    bool Enabled;
    uint16_t NewEntry;
    QKeySequence InsertPass;
    // The find box's keys: the stored one first; Ctrl+F finds in every view besides.
    QList<QKeySequence> FocusSearchBox;
  };
  const QKeySequence ctrlF(Qt::CTRL | Qt::Key_F);
  const TCase cases[] = {
    {true, 0, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P), {QKeySequence(Qt::CTRL | Qt::Key_Q), ctrlF}},
    {true, 0x402D, QKeySequence(Qt::CTRL | Qt::Key_Insert), {QKeySequence(Qt::CTRL | Qt::Key_Q), ctrlF}},
    {false, 0, QKeySequence(), {ctrlF}},
  };
  for (const TCase& c : cases)
  {
    Params::InitParam();
    Params::Backup.FolderType = -1;
    Params::IsFirstRun = false;
    Params::ShortCuts.Enabled = c.Enabled;
    if (c.NewEntry)
      Params::SetShortCut(106, c.NewEntry);
    auto form = Started({"zelkvault", vault});
    ASSERT_TRUE(form->Connected());
    TTestModule::AddTo(*form);
    EXPECT_EQ(form->findChild<QAction*>("InsertPass")->shortcut(), c.InsertPass) << c.Enabled << " " << c.NewEntry;
    EXPECT_EQ(form->findChild<QAction*>("FocusSearchBox")->shortcuts(), c.FocusSearchBox) << c.Enabled;
    form->close();
  }
}

// Ctrl+F is the find box's besides its own key, until a tag is given it.
TEST_F(MainFormTest, CtrlFGoesToTheFindBoxUnlessATagHoldsIt)
{
  Params::IsFirstRun = false;
  auto form = Started({"zelkvault", ZelkTest::CopyOfNewVault(Data("ctrlf.zelk"))});
  QAction* find = form->findChild<QAction*>("FocusSearchBox");
  const QKeySequence ctrlF(Qt::CTRL | Qt::Key_F);
  EXPECT_TRUE(find->shortcuts().contains(ctrlF));
  Params::Tags.TagShortcuts.SetValue("bank", QString::number(KeyToShortCut(QKeyCombination(Qt::CTRL, Qt::Key_F))));
  form->UpdateTagShortcuts();
  EXPECT_FALSE(find->shortcuts().contains(ctrlF));
  EXPECT_EQ(find->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
  Params::Tags.TagShortcuts.Clear();
  form->UpdateTagShortcuts();
  EXPECT_TRUE(find->shortcuts().contains(ctrlF));
  form->close();
}

TEST_F(MainFormTest, TheFindBoxShortcutSelectsTheViewsSearchText)
{
  QPointer<TFakeView> view;
  auto form = OpenWithFakeView(ZelkTest::CopyOfNewVault(Data("find.zelk")), view);
  ASSERT_TRUE(form->Connected());
  form->show();
  form->activateWindow();
  view->Find->setText("bank");
  form->findChild<QAction*>("FocusSearchBox")->trigger();
  EXPECT_EQ(view->Find->selectedText(), "bank");
  form->close();
}

// Items go through their module's editors; the main window only decides whether they may open.
TEST_F(MainFormTest, ItemsOpenInTheirEditorsUnlessHiddenOrRefused)
{
  Params::IsFirstRun = false;
  const QString vault = ZelkTest::CopyOfNewVault(Data("edit.zelk"));
  auto form = Started({"zelkvault", vault});
  ASSERT_TRUE(form->Connected());
  QStringList edited;
  TTestModule::AddTo(*form).OnEditEntry = [&edited](TUndoStack*, bool, int64_t id, bool modal) {
    edited << QString("%1%2").arg(modal ? "modal " : "").arg(id);
    return modal;
  };

  QAction* insertPass = form->findChild<QAction*>("InsertPass");
  ASSERT_TRUE(insertPass);
  insertPass->trigger();
  EXPECT_EQ(edited, QStringList{"0"});
  // A modal dialog has the window disabled: the new-entry command waits.
  form->setEnabled(false);
  insertPass->trigger();
  form->setEnabled(true);
  EXPECT_EQ(edited.size(), 1);
  EXPECT_TRUE(form->EditItemModal(itPassEntry, false, QString(), 0));

  // A private entry is not opened while private items are hidden.
  const int64_t secret = ZelkTest::AddEntryRow(form->DB(), {"hidden", {}, 0, 0});
  Params::Options.HidePrivate[6] = true;
  edited.clear();
  form->EditItem(-1, false, nullptr, QString(), secret);
  EXPECT_TRUE(edited.isEmpty());
  EXPECT_EQ(FPrompt.Messages, QStringList{GetLangStr(2610)});
  Params::Options.HidePrivate[6] = false;
  form->EditItem(-1, false, nullptr, QString(), secret);
  EXPECT_EQ(edited, QStringList{QString::number(secret)});
  // Lists of any kind of item open theirs the same way.
  edited.clear();
  OpenItem(secret);
  EXPECT_EQ(edited, QStringList{QString::number(secret)});
  // Items of types this edition does not offer are not opened.
  EXPECT_FALSE(form->EditItemModal(itContact, false, QString(), 0));
  // Lists of any kind of item ask the same question before they offer Open.
  EXPECT_TRUE(CanEditItemType(itPassEntry));
  EXPECT_FALSE(CanEditItemType(itContact)) << "an edition without contacts";
  EXPECT_FALSE(CanEditItemType(itNote)) << "no module edits notes";
  form->close();
  form.reset();
  EXPECT_FALSE(CanEditItemType(itPassEntry)) << "no editors without the main window";
}

TEST_F(MainFormTest, TheSelectionAndTheItemWindowsGoThroughTheMainWindow)
{
  Params::IsFirstRun = false;
  const QString vault = ZelkTest::CopyOfNewVault(Data("select.zelk"));
  auto form = Started();
  QPointer<TFakeView> view;
  TTestModule::AddTo(*form).OnCreateView = [&view](QWidget* parent) { return view = new TFakeView(parent); };
  EXPECT_EQ(form->GetSelected(itPassEntry), 0);
  ASSERT_TRUE(form->DBOpen(vault));
  const int64_t group = int64_t(itPassGroup) << 56 | 5, entry = int64_t(itPassEntry) << 56 | 9;
  view->Selection = QString("%1,%2").arg(group).arg(entry);
  EXPECT_EQ(form->GetSelected(itPassEntry), entry);
  EXPECT_EQ(form->GetSelected(itPassGroup), group);
  EXPECT_EQ(form->GetSelected(itContact), 0);
  form->SelectRecord(6, QString(), entry);
  EXPECT_EQ(view->Calls.last(), QString("select %1").arg(entry));

  auto* window = new TFakeItemWindow;
  form->AddItemWindow(window, entry);
  EXPECT_EQ(form->FindItemWindow(entry), window);
  // A prompt of the item window is open: the program does not close under it.
  {
    TModalOwnerEntry prompt(window);
    form->show();
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->Connected());
    EXPECT_EQ(form->FindItemWindow(entry), window);
  }
  EXPECT_TRUE(form->close());
  EXPECT_EQ(form->FindItemWindow(entry), nullptr);
}

// An item window with unsaved changes: its close asks whether to save them (Yes, No, Cancel),
// as an entry editor does. It notes whether the vault was open at every question and when it
// went away.
class TEditedItemWindow : public TAppWindowForm
{
public:
  TEditedItemWindow(TMainForm& form, bool& vaultOpenWhenDestroyed)
    : TAppWindowForm(&form), FForm(form), FVaultOpenWhenDestroyed(vaultOpenWhenDestroyed)
  {
  }
  ~TEditedItemWindow() override { FVaultOpenWhenDestroyed = FForm.Connected(); }
  QString Text = "a note not saved yet";
  QStringList Saved;
  int Questions = 0;
  bool VaultOpenAtEveryQuestion = true;

protected:
  void closeEvent(QCloseEvent* event) override
  {
    ++Questions;
    VaultOpenAtEveryQuestion = VaultOpenAtEveryQuestion && FForm.Connected();
    if (CloseAsked(event, Saved.isEmpty(), "Save the changes?", "Question", [this] {
          Saved << Text;
          return true;
        }))
      TAppWindowForm::closeEvent(event);
  }

private:
  TMainForm& FForm;
  bool& FVaultOpenWhenDestroyed;
};

// The session ends while an item window keeps unsaved changes: nobody answers its question, so
// it refuses every try. The vault is not closed under it; once the tries are over its question
// goes to the user, whose answer decides: Yes saves and ends the program, No ends it without
// the changes, Cancel keeps the program, the vault and the window's text.
TEST_F(MainFormTest, ASessionEndNeverClosesTheVaultUnderAnItemWindowThatKeepsItsChanges)
{
  const struct
  {
    const char* Name;
    int Answer;
    bool Ends;
    QStringList Saved;
  } cases[] = {
    {"Yes", IDYES, true, {"a note not saved yet"}},
    {"No", IDNO, true, {}},
    {"Cancel", IDCANCEL, false, {}},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.Name);
    QPointer<TFakeView> view;
    auto form = OpenWithFakeView(ZelkTest::CopyOfNewVault(Data(QString("session-%1.zelk").arg(c.Name))), view);
    ASSERT_TRUE(form->Connected());
    form->show();
    bool vaultOpenWhenDestroyed = false;
    QPointer<TEditedItemWindow> window = new TEditedItemWindow(*form, vaultOpenWhenDestroyed);
    form->AddItemWindow(window, 1);
    window->show();
    FPrompt.Messages.clear();
    FPrompt.MessageAnswers = {c.Answer};

    form->EndSession();
    EXPECT_TRUE(FPrompt.Messages.isEmpty()) << "asked before the tries were over";
    ASSERT_TRUE(ZelkTest::WaitUntil([&] { return !FPrompt.Messages.isEmpty(); })) << "never asked";
    EXPECT_EQ(FPrompt.Messages, QStringList{"Save the changes?"});
    EXPECT_EQ(GetPrompt(), &FPrompt) << "the prompt is given back";
    QTest::qWait(200);  // nothing more happens by itself
    EXPECT_EQ(form->Connected(), !c.Ends);
    EXPECT_EQ(window.isNull(), c.Ends);
    if (window)
    {
      EXPECT_TRUE(window->VaultOpenAtEveryQuestion);
      EXPECT_GT(window->Questions, 1) << "the session's end tried more than once";
      EXPECT_EQ(window->Saved, c.Saved);
      EXPECT_EQ(window->Text, "a note not saved yet");
      EXPECT_TRUE(form->isVisible());
      // The program runs on as before: the user's own close asks again and may end it.
      FPrompt.MessageAnswers = {IDYES};
      EXPECT_TRUE(form->close());
      EXPECT_TRUE(window.isNull());
      EXPECT_FALSE(form->Connected());
    }
    EXPECT_TRUE(vaultOpenWhenDestroyed) << "the vault was closed under the item window";
  }
}

// The main window destroyed while an item window is still open (no close asked it): the item
// window goes before the vault closes.
TEST_F(MainFormTest, ADestroyedMainWindowTakesItsItemWindowsBeforeTheVault)
{
  QPointer<TFakeView> view;
  auto form = OpenWithFakeView(ZelkTest::CopyOfNewVault(Data("destroyed.zelk")), view);
  ASSERT_TRUE(form->Connected());
  bool vaultOpenWhenDestroyed = false;
  QPointer<TEditedItemWindow> window = new TEditedItemWindow(*form, vaultOpenWhenDestroyed);
  form->AddItemWindow(window, 1);
  form.reset();
  EXPECT_TRUE(window.isNull());
  EXPECT_TRUE(vaultOpenWhenDestroyed);
}

TEST_F(MainFormTest, TheViewMenuSwitchesAreSavedAroundAndShown)
{
  QPointer<TFakeView> view;
  TTestModule* module = nullptr;
  auto form = OpenWithFakeView(ZelkTest::CopyOfNewVault(Data("view.zelk")), view, &module);
  ASSERT_TRUE(form->Connected());
  view->Calls.clear();
  Params::Options.ShowGridLines[6] = false;
  form->findChild<QAction*>("GridLines")->trigger();
  EXPECT_TRUE(Params::Options.ShowGridLines[6]);
  EXPECT_TRUE(form->findChild<QAction*>("GridLines")->isChecked());
  EXPECT_EQ(view->Calls, (QStringList{"save", "update"}));

  // The vertical lines as far as the module's view has them now.
  for (const bool lines : {false, true})
  {
    module->VertGridLines = lines;
    form->UpdateActions();
    EXPECT_EQ(form->findChild<QAction*>("VGridLines")->isEnabled(), lines);
  }
  EXPECT_FALSE(form->findChild<QAction*>("ShowPrivate")->isVisible());
  form->close();
}

TEST_F(MainFormTest, HelpCommandsOpenTheSitesPagesAndASupportMail)
{
  QStringList opened;
  SetShellOpenHook([&opened](const QString& name) {
    opened << name;
    return true;
  });
  Params::IsFirstRun = false;
  auto form = Started();
  for (const char* name : {"HelpContentsMI", "HelpForumMI", "HelpNewsletterMI", "HelpMailMI"})
    form->findChild<QAction*>(name)->trigger();
  SetShellOpenHook(nullptr);
  const QString site = Params::ProductInfo[Params::piWebAddress];
  ASSERT_EQ(opened.size(), 4);
  EXPECT_EQ(opened[0], site + "help/index.html?working_with_passwords.htm");
  EXPECT_EQ(opened[1], site + "forum/");
  EXPECT_EQ(opened[2], site + "blog-and-news/newsletter");
  EXPECT_TRUE(opened[3].startsWith("mailto:"));
  EXPECT_TRUE(opened[3].contains("?subject=ZELK Vault  " + Params::ProductInfo[Params::piVersion] + " (Build "));
  EXPECT_TRUE(opened[3].endsWith("&body=Dear Support,%0A%0AProblem description:%0A%0A"));
  EXPECT_EQ(form->findChild<QAction*>("HelpContentsMI")->shortcut(), QKeySequence(Qt::Key_F1));
}

TEST_F(MainFormTest, AutoSaveWaitsForAQuietMoment)
{
  Params::IsFirstRun = false;
  const QString vault = ZelkTest::CopyOfNewVault(Data("auto.zelk"));
  auto form = Started({"zelkvault", vault});
  ASSERT_TRUE(form->Connected());
  const auto savedTags = [&form] { return form->DB().ReadFieldAsString("select Text from Params2 where Name='Tags'"); };
  struct TCase
  {
    int Minutes;
    bool InTransaction;
    bool Saves;
  };
  const TCase cases[] = {{0, false, false}, {5, true, false}, {5, false, true}};
  int round = 0;
  for (const TCase& c : cases)
  {
    Params::Options.AutoSaveTime = c.Minutes;
    Params::Tags.TagNames = QStringList{QString("round%1").arg(++round)};
    if (c.InTransaction)
      form->DB().StartTransaction(1);
    form->AutoSaveTimerTimer();
    if (c.InTransaction)
      form->DB().CommitTransaction(1);
    EXPECT_EQ(savedTags() == Params::Tags.TagNames.first(), c.Saves) << c.Minutes << " " << c.InTransaction;
  }
  form->close();
}

// Closing prunes old versions of items and leaves no sync scheduler behind.
TEST_F(MainFormTest, ClosingPrunesOldVersionsAndStopsTheSyncScheduler)
{
  Params::IsFirstRun = false;
  const QString vault = ZelkTest::CopyOfNewVault(Data("history.zelk"));
  auto form = Started({"zelkvault", vault});
  ASSERT_TRUE(form->Connected());
  EXPECT_NE(ThreadManager(), nullptr);
  const int64_t entry = ZelkTest::AddEntryRow(form->DB(), {"entry"});
  for (int days : {200, 100, 10})
    form->DB().ExecWriteSQL(1,
                            QString("insert into HistPassEntries (idPassEntry,ReadAccess,WriteAccess,LastChanged,"
                                    "idEditor,Subject) values(%1,-1,-1,current_timestamp-%2,1,'v')")
                              .arg(entry)
                              .arg(days),
                            false);
  form->DBClose(false);
  EXPECT_EQ(ThreadManager(), nullptr);
  EXPECT_EQ(ZelkTest::IsqlValue(vault, "select count(*) from HistPassEntries;"), "1");
}

// File > Compact vault gives back the room deleted attachments left, every row kept and the
// engine's check clean; a cancelled compaction keeps the very file.
TEST_F(MainFormTest, CompactingGivesBackTheRoomOfDeletedAttachmentsAndACancelKeepsTheFile)
{
  const QString vault = ZelkTest::CopyOfNewVault(Data("compact.zelk"));
  // 50 MB of attachments, deleted again: the file keeps their pages.
  const QString filled = ZelkTest::AddBigAttachments(vault, 50, true);
  ASSERT_TRUE(filled.isEmpty()) << filled.toStdString();
  const QString counts = "select (select count(*) from PassEntries)||'/'||(select count(*) from Fields)||'/'||"
                         "(select count(*) from Attachments) from DBParams;";
  const qint64 before = QFileInfo(vault).size();
  ASSERT_GT(before, 50LL * 1000 * 1000);

  Params::IsFirstRun = false;
  auto form = Started();
  // The first open gives the user the rows of his own settings: counted after it.
  ASSERT_TRUE(form->DBOpen(vault)) << FPrompt.Messages.join("; ").toStdString();
  form->DBClose(false);
  const QString rows = ZelkTest::IsqlValue(vault, counts);
  ASSERT_TRUE(form->DBOpen(vault)) << FPrompt.Messages.join("; ").toStdString();
  QAction* compact = form->findChild<QAction*>("FileCompact");
  ASSERT_TRUE(compact && compact->isEnabled());
  const auto inode = [&vault] {
    struct stat info;
    return ::stat(vault.toLocal8Bit().constData(), &info) == 0 ? info.st_ino : ino_t(0);
  };
  {
    // Cancelled as soon as the compaction shows its progress: the vault stays the same file.
    struct TCancelCompaction : IStatusDisplay
    {
      TCancelCompaction() { SetStatusDisplay(this); }
      ~TCancelCompaction() override { SetStatusDisplay(nullptr); }
      void ShowText(const QString&, const QString& Text, bool) override { Compacting = Text == GetLangStr(2417); }
      void NextStep() override {}
      void Progress(int, int) override {}
      bool Cancelled() override { return Compacting; }
      bool Compacting = false;
    } cancel;
    const ino_t original = inode();
    EXPECT_FALSE(form->DBOptimize());
    EXPECT_TRUE(form->Connected());
    EXPECT_EQ(inode(), original);
    EXPECT_TRUE(cancel.Compacting) << "the progress was shown";
  }
  compact->trigger();
  EXPECT_TRUE(form->Connected()) << FPrompt.Messages.join("; ").toStdString();
  form->DBClose(false);
  EXPECT_LT(QFileInfo(vault).size(), before / 4);
  EXPECT_EQ(ZelkTest::IsqlValue(vault, counts), rows);
  EXPECT_EQ(ZelkTest::ValidateWithGfix(vault).Output.trimmed(), "");
}

// A theme switch, a language switch and a change of the regional formats reach the view and
// every item window.
TEST_F(MainFormTest, ThemeLanguageAndLocaleChangesReachEveryWindow)
{
  QPointer<TFakeView> view;
  auto form = OpenWithFakeView(ZelkTest::CopyOfNewVault(Data("theme.zelk")), view);
  ASSERT_TRUE(form->Connected());
  form->show();
  auto* window = new TFakeItemWindow;
  form->AddItemWindow(window, 1);
  window->show();
  view->Calls.clear();

  Params::Options.Theme = 1;
  QCoreApplication::postEvent(form.get(), new QEvent(ThemeChangedEvent));
  QCoreApplication::processEvents();
  EXPECT_EQ(view->Calls, QStringList{"colours"});
  EXPECT_EQ(window->Recoloured, 1);
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(0x2B, 0x2B, 0x2B));
  Params::Options.Theme = 0;
  form->ThemeChanged();
  EXPECT_NE(QApplication::palette().color(QPalette::Window), QColor(0x2B, 0x2B, 0x2B));

  int before = window->Translated;
  form->LanguageChanged();
  QCoreApplication::processEvents();
  EXPECT_GT(window->Translated, before);

  // A change of the regional formats: dates follow the system's formats (here away from others
  // set before), and every window shows its texts again.
  const QLocale stale(QLocale::system().language() == QLocale::German ? "en_US" : "de_DE");
  QLocale::setDefault(stale);
  const TDateTime day = EncodeDateTime(2026, 3, 21, 14, 5, 0, 0);
  const QString staleText = DateTimeText(day);
  ASSERT_EQ(staleText, DateTimeText(day, TFormatSettings::FromLocale(stale)));
  before = window->Translated;

  QCoreApplication::postEvent(form.get(), new QEvent(QEvent::LocaleChange));
  QCoreApplication::processEvents();  // the change, which posts the windows' translation
  QCoreApplication::processEvents();
  EXPECT_EQ(QLocale(), QLocale::system());
  EXPECT_EQ(DateTimeText(day), DateTimeText(day, TFormatSettings::FromLocale(QLocale::system())));
  EXPECT_NE(DateTimeText(day), staleText);
  EXPECT_GT(window->Translated, before);
  form->close();
}

// The tool bar's icons stand out from the window's ground on the light theme and on the dark
// one: at 16 pixels a glyph has at least an outline (a few pixels) clearly lighter or darker
// than the ground.
TEST_F(MainFormTest, TheToolBarIconsStandOutOnBothThemes)
{
  const auto lightness = [](QColor colour) { return colour.toHsl().lightnessF(); };
  Params::IsFirstRun = false;
  auto form = Started();
  for (const int theme : {0, 1})
  {
    Params::Options.Theme = theme;
    form->ThemeChanged();
    const double ground = lightness(QApplication::palette().color(QPalette::Window));
    for (QAction* action : form->TBXToolbar2->actions())
    {
      if (action->isSeparator() || action->icon().isNull())
        continue;
      const QImage glyph = action->icon().pixmap(16, 16).toImage();
      int opaque = 0, distinct = 0;
      for (int y = 0; y < glyph.height(); ++y)
        for (int x = 0; x < glyph.width(); ++x)
          if (const QColor pixel = glyph.pixelColor(x, y); pixel.alphaF() > 0.5)
          {
            ++opaque;
            distinct += std::abs(lightness(pixel) - ground) > 0.2;
          }
      ASSERT_GT(opaque, 0) << action->objectName().toStdString();
      EXPECT_GE(distinct, 5) << action->objectName().toStdString() << " on theme " << theme << ": " << distinct
                             << " of " << opaque << " pixels stand out";
    }
  }
  Params::Options.Theme = 0;
  form->ThemeChanged();
  form->close();
}

// A tag's shortcut tags what the active window shows: the view's selection or the item window's
// item. Changing the shortcuts keeps, changes and drops the actions to match.
TEST_F(MainFormTest, TagShortcutsTagTheActiveWindowsItems)
{
  QPointer<TFakeView> view;
  auto form = OpenWithFakeView(ZelkTest::CopyOfNewVault(Data("tags.zelk")), view);
  ASSERT_TRUE(form->Connected());
  const auto shortcuts = [&form] {
    QStringList lines;
    for (QAction* action : form->TagsAL->findChildren<QAction*>())
      lines << action->text() + "=" + action->shortcut().toString();
    lines.sort();
    return lines;
  };
  const QChar separator(1);
  Params::Tags.TagShortcuts.SetText(QString("bank%1%2\nwork%1%3").arg(separator).arg(0x4042).arg(0x4057));
  form->UpdateTagShortcuts();
  EXPECT_EQ(shortcuts(), (QStringList{"bank=Ctrl+B", "work=Ctrl+W"}));
  Params::Tags.TagShortcuts.SetText(QString("home%1%2\nwork%1%3").arg(separator).arg(0x4048).arg(0x4031));
  form->UpdateTagShortcuts();
  EXPECT_EQ(shortcuts(), (QStringList{"home=Ctrl+H", "work=Ctrl+1"}));

  form->show();
  QApplication::setActiveWindow(form.get());
  form->TagActionExecute("home");
  EXPECT_TRUE(view->Calls.contains("tag home"));
  auto* window = new TFakeItemWindow;
  form->AddItemWindow(window, 1);
  window->show();
  QApplication::setActiveWindow(window);
  form->TagActionExecute("work");
  EXPECT_EQ(window->Tags, QStringList{"work"});
  EXPECT_FALSE(view->Calls.contains("tag work"));
  form->close();
}

TEST_F(MainFormTest, TheStatusBarShowsTheClipboardCountdown)
{
  ZelkTest::TTestClock clock;
  Params::IsFirstRun = false;
  Params::Passwords.ClearCBSecondsAfter = 30;
  const QString vault = ZelkTest::CopyOfNewVault(Data("Personal.zelk"));
  auto form = Started({"zelkvault", vault});
  form->resize(1000, 640);
  form->show();
  form->StatusBar1->SetCaption(1, "12 entries, 1 selected");
  CopySecretToClipboard("pa55");
  form->StartClearCBTimer();
  clock.Advance(4000);
  form->Notices().OnClearCBTimer();
  QCoreApplication::processEvents();
  EXPECT_EQ(form->StatusBar1->Caption(3), FormatText(GetLangStr(6829) + ". " + GetLangStr(6816), {"26"}));
  form->grab().save(ZelkTest::ArtifactPath("main-window-countdown-offscreen.png"));
  form->StatusBar1->grab().save(ZelkTest::ArtifactPath("status-bar-countdown-offscreen.png"));
  form->close();
  // The window closed while counting down: the secret does not stay behind.
  EXPECT_EQ(ClipboardAsString(), "");
}

// The cloud entries of the File menu follow the vault's cloud profile: sign in without one; sync,
// options and sign out with one, and signing out turns the profile into a plain record.
TEST_F(MainFormTest, TheCloudEntriesFollowTheVaultsCloudProfile)
{
  Params::IsFirstRun = false;
  const QString vault = ZelkTest::CopyOfNewVault(Data("cloud.zelk"));
  auto form = Started({"zelkvault", vault});
  ASSERT_TRUE(form->Connected());
  const auto menuState = [&form] {
    QMetaObject::invokeMethod(form->FileMI, "aboutToShow");
    QMetaObject::invokeMethod(form->CloudSMI, "aboutToShow");
    return QString("%1%2 %3%4%5")
      .arg(form->CloudMI->isVisible())
      .arg(form->CloudSMI->menuAction()->isVisible())
      .arg(form->CloudSignInMI->isVisible())
      .arg(form->CloudSignOutMI->isVisible())
      .arg(form->CloudSyncMI->isVisible());
  };
  EXPECT_EQ(menuState(), "10 100");

  TThreadParamList profiles(form->DB());
  TThreadParam* cloud = profiles.AddNew();
  cloud->SetName("Cloud");
  cloud->SetSyncType(stZELKCloud);
  profiles.Store(false);
  EXPECT_EQ(menuState(), "01 011");
  EXPECT_EQ(ActionTag(form->CloudOptionsMI), cloud->FidThreadParam);
  int32_t optionsPage = 0;
  form->OnRunOptions = [&optionsPage](const QString& page, bool&) {
    optionsPage = page.toInt();
    return false;
  };
  form->CloudOptionsMI->trigger();
  EXPECT_EQ(optionsPage, cloud->FidThreadParam);

  form->CloudSignOutMI->trigger();
  EXPECT_EQ(menuState(), "10 100");
  form->close();
}

// A module of another number plugs in through the module interface alone: while the settings
// enable it, the View menu lists it before the list commands, in module-number order beside
// passwords, each with its key; switching saves the view on screen and shows the other, the
// module's command runs, and the vault shows the module again at its next opening. Once the
// settings no longer enable it, the vault opens in passwords and the switcher is gone.
TEST_F(MainFormTest, AnEnabledModuleIsSwitchedToByItsKeyAndTheVaultShowsItAgain)
{
  Params::IsFirstRun = false;
  Params::Options.EnabledModules[Params::mContacts] = true;
  const QString vault = ZelkTest::CopyOfNewVault(Data("modules.zelk"));
  auto form = Started();
  QPointer<TFakeView> passwords;
  TTestModule::AddTo(*form).OnCreateView = [&passwords](QWidget* parent) { return passwords = new TFakeView(parent); };
  TTestModule& stub = TTestModule::AddStubTo(*form, Params::mContacts);
  ASSERT_TRUE(form->DBOpen(vault));
  // A vault that never switched opens in the edition's module.
  EXPECT_EQ(form->ViewMode(), Params::mPasswords);
  ASSERT_TRUE(passwords);

  QAction* toContacts = form->findChild<QAction*>("ModuleSwitch4");
  QAction* toPasswords = form->findChild<QAction*>("ModuleSwitch6");
  ASSERT_TRUE(toContacts && toPasswords);
  EXPECT_EQ(toContacts->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_4));
  EXPECT_EQ(toPasswords->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_6));
  const QList<QAction*> viewMenu = form->ViewMI->actions();
  EXPECT_LT(viewMenu.indexOf(toContacts), viewMenu.indexOf(toPasswords));
  EXPECT_LT(viewMenu.indexOf(toPasswords), viewMenu.indexOf(form->GridLinesAction));
  EXPECT_TRUE(toPasswords->isChecked());
  EXPECT_EQ(toContacts->text(), GetLangStr(124));

  passwords->Calls.clear();
  toContacts->trigger();
  EXPECT_EQ(form->ViewMode(), Params::mContacts);
  ASSERT_TRUE(form->ActiveForm());
  EXPECT_EQ(form->ActiveForm()->objectName(), "StubView4");
  EXPECT_EQ(passwords->Calls, QStringList{"save"});
  EXPECT_TRUE(passwords->isHidden());
  EXPECT_TRUE(toContacts->isChecked());
  form->findChild<QAction*>("StubCommand4")->trigger();
  EXPECT_EQ(stub.CommandRuns, 1);
  // The passwords view made once comes back as it was.
  toPasswords->trigger();
  EXPECT_EQ(form->ActiveForm(), passwords.data());
  toContacts->trigger();

  form->DBClose(false);
  EXPECT_EQ(ZelkTest::IsqlValue(vault, "select ViewMode from Params;"), "4");
  ASSERT_TRUE(form->DBOpen(vault));
  EXPECT_EQ(form->ViewMode(), Params::mContacts);
  form->DBClose(false);

  Params::Options.EnabledModules[Params::mContacts] = false;
  ASSERT_TRUE(form->DBOpen(vault));
  EXPECT_EQ(form->ViewMode(), Params::mPasswords);
  EXPECT_EQ(form->findChild<QAction*>("ModuleSwitch4"), nullptr);
  EXPECT_EQ(form->findChild<QAction*>("ModuleSwitch6"), nullptr);
  form->close();
}

// The View menu's list commands act on the module on screen and ask it whether its view has
// vertical lines to show.
TEST_F(MainFormTest, TheListCommandsOfTheViewMenuActOnTheModuleOnScreen)
{
  Params::IsFirstRun = false;
  Params::Options.EnabledModules[Params::mContacts] = true;
  auto form = Started();
  TTestModule::AddTo(*form).OnCreateView = [](QWidget* parent) { return new TFakeView(parent); };
  TTestModule& stub = TTestModule::AddStubTo(*form, Params::mContacts);
  stub.VertGridLines = false;
  ASSERT_TRUE(form->DBOpen(ZelkTest::CopyOfNewVault(Data("lines.zelk"))));
  form->findChild<QAction*>("ModuleSwitch4")->trigger();
  form->UpdateActions();
  EXPECT_FALSE(form->VGridLinesAction->isEnabled());
  form->GridLinesAction->trigger();
  EXPECT_TRUE(Params::Options.ShowGridLines[Params::mContacts]);
  EXPECT_FALSE(Params::Options.ShowGridLines[Params::mPasswords]);
  form->findChild<QAction*>("ModuleSwitch6")->trigger();
  form->UpdateActions();
  EXPECT_TRUE(form->VGridLinesAction->isEnabled());
  EXPECT_FALSE(form->GridLinesAction->isChecked());
  form->close();
}

// The Options' Modules box lists the modules that have windows, by their names; ticking one
// brings the switcher, clearing the module on screen shows another one, and the last module
// ticked cannot be cleared.
TEST_F(MainFormTest, TheOptionsModulesBoxSwitchesModulesOnAndOff)
{
  Params::IsFirstRun = false;
  auto form = Started();
  TTestModule::AddTo(*form).OnCreateView = [](QWidget* parent) { return new TFakeView(parent); };
  TTestModule::AddStubTo(*form, Params::mContacts);
  ASSERT_TRUE(form->DBOpen(ZelkTest::CopyOfNewVault(Data("box.zelk"))));
  EXPECT_EQ(form->findChild<QAction*>("ModuleSwitch4"), nullptr);

  std::function<void(TGeneralOptionsPage&)> edit;
  form->OnRunOptions = [&form, &edit](const QString& page, bool&) {
    TOptionsDialog dialog(form.get(), &form->DB(), page);
    EXPECT_TRUE(dialog.General->ModulesGB);
    edit(*dialog.General);
    dialog.OKBtn->click();
    return dialog.FChanged;
  };
  QStringList listed;
  edit = [&listed](TGeneralOptionsPage& page) {
    for (const auto& [module, box] : page.ModuleCBs)
      listed << QString("%1 %2 %3").arg(module).arg(box->text()).arg(box->isChecked());
    page.ModuleCBs[0].second->click();
  };
  form->ToolsOptions(QString());
  EXPECT_EQ(listed, (QStringList{"4 " + GetLangStr(124) + " 0", "6 " + GetLangStr(128) + " 1"}));
  EXPECT_TRUE(Params::Options.EnabledModules[Params::mContacts]);
  QAction* toContacts = form->findChild<QAction*>("ModuleSwitch4");
  ASSERT_TRUE(toContacts);
  toContacts->trigger();
  EXPECT_EQ(form->ViewMode(), Params::mContacts);

  // Contacts off again: passwords come on screen; passwords alone cannot be cleared.
  edit = [](TGeneralOptionsPage& page) {
    page.ModuleCBs[0].second->click();
    page.ModuleCBs[1].second->click();
    EXPECT_TRUE(page.ModuleCBs[1].second->isChecked());
  };
  form->ToolsOptions(QString());
  EXPECT_FALSE(Params::Options.EnabledModules[Params::mContacts]);
  EXPECT_TRUE(Params::Options.EnabledModules[Params::mPasswords]);
  EXPECT_EQ(form->ViewMode(), Params::mPasswords);
  EXPECT_EQ(form->findChild<QAction*>("ModuleSwitch4"), nullptr);
  form->close();
}
