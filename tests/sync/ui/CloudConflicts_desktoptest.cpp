#include "sync/ui/CloudConflictsDialog.h"
#include "sync/ui/CloudSyncPrompts.h"

#include "ApacheDavServer.h"
#include "ModelTestVault.h"
#include "SettingsSandbox.h"
#include "SyncTestProfiles.h"
#include "XInput.h"
#include "foundation/core/MainThreadCall.h"
#include "foundation/core/Status.h"
#include "foundation/core/StatusDisplay.h"
#include "foundation/settings/LangStr.h"
#include "foundation/ui/MainForm.h"
#include "model/items/ThreadParam.h"
#include "model/types/PassEntry.h"
#include "model/types/PassEntryField.h"
#include "model/types/PassEntryList.h"
#include "sync/cloud/OwnCloudSyncThread.h"
#include "sync/threads/SyncThreadList.h"
#include "sync/ui/ThreadsStatForm.h"

#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>

using namespace ZelkTest;

// A cloud run against apache2's mod_dav on loopback that meets an entry changed in another vault
// too, under a window manager with the program's own dialogs: the run's counts stay in the threads
// window the user watches it in, the list of its conflicts opens over the main window with the keyboard, shows the entry and the
// version kept, keeps its rows readable when the user drags it smaller, and Tab and Enter close
// it. ZELK_DESKTOP_SCALE is for the program; QT_SCALE_FACTOR=1.5 runs this one at 150 %.
namespace
{
class CloudConflictsOnDesktop : public ::testing::Test
{
protected:
  void SetUp() override
  {
    if (QGuiApplication::platformName() != "xcb")
      ZELK_SKIP_OR_FAIL_IN_CI("needs an X display (Xvfb and openbox)");
    ASSERT_TRUE(InitLang());
    QDir(FServer.Root()).removeRecursively();
    QDir().mkpath(FServer.Root());
    QFile::setPermissions(FServer.Root(), QFile::Permissions(0x7777));
    Owner.setWindowTitle("Owner");
    Owner.setGeometry(60, 50, 720, 420);  // whole on the screen also at 150 %
    ASSERT_TRUE(ShowActive(&Owner));
    SetApplicationMainForm(&Owner);
    SetCloudSyncPrompts(std::make_shared<TCloudSyncDialogs>());
    SetStatusDisplay(&Display);  // as the main window does: the runs' rows get their names
  }
  void TearDown() override
  {
    SetCloudSyncPrompts(nullptr);
    SetApplicationMainForm(nullptr);
    ThreadsDone();
    SetStatusDisplay(nullptr);
    MainThreadCall::CloseCalls(false);
  }

  // A profile of Vault's password entries on the server's folder.
  int32_t Profile(TModelTestVault& Vault)
  {
    const int32_t id = AddSyncProfile(Vault.DB(), stOwnCloud, "Cloud");
    TThreadParamList List(Vault.DB());
    List.Load(id);
    List.Get(0)->SetURL(FServer.Url("/"));
    List.Get(0)->SetLogin(TApacheDavServer::User());
    List.Get(0)->SetPassword(TApacheDavServer::Password());
    List.Get(0)->SetItemTypes(ItemTypeBit(itPassEntry));
    List.Store(false);
    return id;
  }
  static void SetPassword(TModelTestVault& Vault, const QString& Password)
  {
    TPassEntryList List(Vault.DB());
    List.LoadAll();
    TPassEntry* Entry = List.Items(0);
    Entry->SetField(Entry->GetFieldDefs().IndexOfField(PassField::Password, true), Password);
    List.Store(false);
  }
  // Runs the profile to its end, serving its calls to the main thread; its counts.
  static QString Run(int32_t id, TModelTestVault& Vault)
  {
    TOwnCloudSyncThread Thread(id, &Vault.DB(), false);
    Thread.Start();
    EXPECT_TRUE(MainThreadCall::WaitServingCalls(Thread.Ended(), 60000));
    EXPECT_EQ(Thread.Error(), "");
    return Thread.FinishedText();
  }
  static TCloudConflictsDialog* OpenList()
  {
    for (QWidget* Window : QApplication::topLevelWidgets())
      if (auto* Dialog = qobject_cast<TCloudConflictsDialog*>(Window); Dialog && Dialog->isVisible())
        return Dialog;
    return nullptr;
  }
  static QString Counts(int Added, int Changed, int Deleted, int Conflicts)
  {
    return GetLangStr(4354)
      .replace("%a", QString::number(Added))
      .replace("%c", QString::number(Changed))
      .replace("%d", QString::number(Deleted))
      .replace("%k", QString::number(Conflicts));
  }

  SettingsSandbox Sandbox;
  TApacheDavServer FServer;
  QMainWindow Owner;
  TStatusDisplay Display;
};
}  // namespace

TEST_F(CloudConflictsOnDesktop, TheRunsConflictsOpenInAListThatTheKeyboardCloses)
{
  TModelTestVault A, B;
  {
    TPassEntryList List(A.DB());
    TPassEntry* Entry = List.AddNew();
    Entry->SetField(Entry->GetFieldDefs().IndexOfField(PassField::Title, true), "Bank");
    List.Store(false);
  }
  const int32_t InA = Profile(A), InB = Profile(B);
  Run(InA, A);
  Run(InB, B);
  SetPassword(A, "from A");
  SetPassword(B, "from B");
  Run(InA, A);
  EXPECT_EQ(OpenList(), nullptr) << "runs without conflicts open no list";
  QThread::msleep(1100);  // past the second in which apache2 tags the file weakly

  // B's run goes as the program starts it, watched in the threads window the user opened. The
  // entry counts as changed, as its other values went up, and as a conflict; the counts stay in
  // the window after the run has left the thread list, for the user to read.
  TOwnCloudSyncThread::Register();
  TThreadsStatForm::Install();
  RunThread(B.DB(), InB);
  TThreadsStatForm* Threads = TThreadsStatForm::Instance();
  ASSERT_NE(Threads, nullptr);
  Threads->setGeometry(120, 300, 600, 190);  // below the conflict list, whole at 150 % too
  Threads->show();
  ASSERT_TRUE(SpinUntil([] { return SyncThreadList()->Count() == 0; }, 60000)) << "the run did not end";
  QTest::qWait(1000);  // a few ticks of the window's timer
  ASSERT_TRUE(Threads->isVisible()) << "the window closed over the run's counts";
  ASSERT_GE(Threads->ThreadsVT->topLevelItemCount(), 1);
  const QTreeWidgetItem* CountsRow = Threads->ThreadsVT->topLevelItem(0);
  EXPECT_EQ(CountsRow->text(0), "Cloud");
  EXPECT_EQ(CountsRow->text(1), Counts(0, 1, 0, 1));
  const QRect CountsCell = Threads->ThreadsVT->visualItemRect(CountsRow);
  EXPECT_TRUE(Threads->ThreadsVT->viewport()->rect().contains(CountsCell)) << "the counts are out of sight";
  EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(Threads->frameGeometry()));
  ShootWidget(Threads, "cloud-threads-counts");

  TCloudConflictsDialog* List = nullptr;
  ASSERT_TRUE(SpinUntil([&] { return (List = OpenList()) != nullptr && List->isActiveWindow(); }, 10000))
    << "the list of conflicts did not open with the keyboard";
  QTest::qWait(400);
  ShootWidget(List, "cloud-conflicts-after-run");
  EXPECT_EQ(List->parentWidget(), &Owner);
  EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(List->frameGeometry()));
  ASSERT_EQ(List->ConflictsVT->topLevelItemCount(), 1);
  const QTreeWidgetItem* Row = List->ConflictsVT->topLevelItem(0);
  EXPECT_EQ(Row->text(0), GetLangStr(128));
  EXPECT_EQ(Row->text(1), "Bank");
  {
    // The row says which version the entry holds and why: the newer edit's, or the cloud's
    // when both fell in one second (as they mostly do here), as a tie.
    TPassEntryList Entries(B.DB());
    Entries.LoadAll();
    TPassEntry* Entry = Entries.Items(0);
    const int Field = Entry->GetFieldDefs().IndexOfField(PassField::Password, true);
    const QString Kept = Entry->GetField(Field);
    ASSERT_TRUE(Kept == "from A" || Kept == "from B") << Kept.toStdString();
    const auto Text = [&](int id) {
      return GetLangStr(id).replace("%s", Entry->GetFieldDefs().Items(Field)->GetName());
    };
    const QStringList Expected = Kept == "from A" ? QStringList{Text(4357), Text(4361)} : QStringList{Text(4358)};
    EXPECT_TRUE(Expected.contains(Row->text(2))) << Row->text(2).toStdString();
  }

  // Dragged smaller by the window manager, it keeps what its layout needs.
  const QString Window = QString::number(List->winId());
  const QSize Opened = List->size() * List->devicePixelRatioF();
  RunTool("xdotool", {"windowsize", Window, "60", "60"});
  QTest::qWait(500);
  const QSize Needed = List->layout()->totalMinimumSize();
  EXPECT_GE(List->width() + 1, Needed.width());
  EXPECT_GE(List->height() + 1, Needed.height());
  ShootWidget(List, "cloud-conflicts-dragged-small");
  RunTool("xdotool", {"windowsize", Window, QString::number(Opened.width()), QString::number(Opened.height())});
  QTest::qWait(300);

  // The keyboard starts in the rows; Tab reaches Close, Enter presses it.
  RunTool("xdotool", {"key", "--delay", "50", "Tab"});
  QTest::qWait(200);
  EXPECT_TRUE(List->CloseBtn->hasFocus());
  QPointer<TCloudConflictsDialog> Closing(List);
  RunTool("xdotool", {"key", "Return"});
  EXPECT_TRUE(SpinUntil([&] { return Closing.isNull() || !Closing->isVisible(); }, 5000)) << "Enter left it open";
}
