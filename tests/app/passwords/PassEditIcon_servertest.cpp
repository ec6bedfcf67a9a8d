/*
 * Runs the password entry window against a local nginx and checks what its background icon fetch
 * leaves in the vault. The server is shared by the suite, while each test gets its own main form
 * and vault copy. One test saves while the fetch runs, the other cancels, and both then read the
 * result back from the database.
 */
#include "app/passwords/PassEditDialog.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "NginxServer.h"
#include "ServerSuite.h"
#include "SettingsSandbox.h"
#include "SiteIcons.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "DialogDriver.h"
#include "VaultTestSupport.h"
#include "app/passwords/FetchIconThread.h"
#include "app/passwords/PasswordsModule.h"
#include "app/passwords/SiteIconFetcher.h"
#include "app/shell/MainForm.h"
#include "foundation/db/Database.h"
#include "foundation/settings/Params.h"
#include "model/types/PassEntryField.h"
#include "model/types/PassEntryList.h"

using namespace ZelkTest;

// The entry window fetches the icon of a changed URL by itself: saved with the entry when it
// arrives in time, and nothing at all when the window is cancelled while the site is slow.
namespace
{
class PassEditIconTest : public TServerSuite<TNginxServer>
{
protected:
  static void SetUpTestSuite()
  {
    StartServer([] {
      auto server = std::make_unique<TNginxServer>("  location /slow/ { limit_rate 64; }\n");
      const QByteArray page = "<html><head><link rel=\"icon\" href=\"/img/site.ico\"></head></html>";
      server->AddFile("site/index.html", page);
      server->AddFile("img/site.ico", IcoFile(AlphaIcon()));
      // The icon link sits behind 65536 spaces; at 64 bytes per second it would take about 1024
      // seconds to reach, far beyond the waits below.
      server->AddFile("slow/index.html", QByteArray(64 * 1024, ' ') + page);
      return server;
    });
  }

  void SetUp() override
  {
    TServerSuite::SetUp();
    Params::InitParam();
    Params::Backup.FolderType = -1;
    Params::IsFirstRun = false;
    Params::Passwords.AutoGenerate = false;
    FForm = std::make_unique<TMainForm>(QStringList{"zelkvault"});
    InstallPasswordsModule(*FForm);
    FForm->AppIdle();
    // A failed open skips the test body but TearDown still runs, so FForm has to exist before this
    // line.
    ASSERT_TRUE(FForm->DBOpen(CopyOfNewVault(FSandbox.Path("data/icons.zelk"))));
  }

  void TearDown() override
  {
    // Windows go first, then their threads get up to ten seconds to end, and only then is the
    // database closed.
    DeleteWindowsOf<TPassEditDialog>();
    EXPECT_TRUE(QTest::qWaitFor([] { return TFetchIconThread::LiveCount() == 0; }, 10000));
    FForm->DBClose(true);
  }

  // A new entry whose URL the user typed, then moved on to the next row.
  TPassEditDialog* NewEntryAt(const QString& url)
  {
    TPassEditDialog* dialog = EditPassEntry(*FForm, 0, 0, false, nullptr, nullptr);
    QApplication::processEvents();
    const int row = dialog->FieldRow(PassField::URL);
    dialog->FieldsSetEditText(1, row, url);
    dialog->SelectRow(row + 1);
    // Both tests expect the fetch to be running already on return, with no further event
    // processing.
    return dialog;
  }

  int64_t IconRows() { return FForm->DB().ReadFieldAsInt64("select count(*) from NoteIcons"); }

  SettingsSandbox FSandbox;
  TTestPrompt FPrompt;
  TTestLanguage FLanguage{{2508, 2515, 2516, 2519, 6664}};
  // Declared last, so the form is destroyed before the language, prompt and sandbox.
  std::unique_ptr<TMainForm> FForm;
};

TEST_F(PassEditIconTest, TheSiteIconOfANewURLIsSavedWithTheEntry)
{
  TPassEditDialog* dialog = NewEntryAt(FServer->Url("/site/index.html"));
  ASSERT_NE(dialog->IconFetcher(), nullptr);
  EXPECT_TRUE(dialog->IconFetcher()->Fetching());
  // Read before the click, since the dialog may not outlive it.
  const int64_t id = dialog->PassEntryID();
  // Saving waits for the fetch.
  dialog->OKBtn->click();
  TPassEntryList entries(FForm->DB());
  entries.Load(QString::number(id));
  ASSERT_EQ(entries.Count(), 1);
  EXPECT_GE(entries.Items(0)->GetIconIndex(), 100);
}

TEST_F(PassEditIconTest, AnEntryCancelledDuringASlowFetchStoresNoIcon)
{
  const int64_t rows = IconRows();
  QPointer<TPassEditDialog> dialog = NewEntryAt(FServer->Url("/slow/index.html"));
  ASSERT_TRUE(dialog->IconFetcher()->Fetching());
  // Keeps the event loop turning so that the cancel meets a fetch under way.
  QTest::qWait(300);
  FPrompt.MessageAnswers = {IDNO};  // do not save the changes
  dialog->CancelBtn->click();
  EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 5000));
  // A thread may outlast its dialog, so counting rows earlier could miss a late store.
  ASSERT_TRUE(QTest::qWaitFor([] { return TFetchIconThread::LiveCount() == 0; }, 10000));
  EXPECT_EQ(IconRows(), rows);
  EXPECT_EQ(FForm->DB().ReadFieldAsInt64("select count(*) from PassEntries"), 0);
}
}
