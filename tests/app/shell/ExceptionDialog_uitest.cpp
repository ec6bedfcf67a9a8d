#include "app/shell/ExceptionDialog.h"

#include "SettingsSandbox.h"
#include "TestClock.h"
#include "TestPrompt.h"
#include "TestSupport.h"
#include "UsageRecorder.h"
#include "VaultTestSupport.h"
#include "foundation/core/FileUtils.h"
#include "foundation/db/Database.h"
#include "foundation/db/Logs.h"
#include "foundation/db/RowInUse.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "platform/firebird/FbError.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <ibase.h>

namespace
{
// What the dialog showed, and the error log files written.
struct TShown
{
  int Dialogs = 0;
  QString Intro;
  QString Details;
};

class ExceptionDialogTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(InitLang());
    ExceptionReport::PrevExceptions.clear();
    ExceptionReport::InitializeHandler();
  }
  void TearDown() override { ExceptionReport::UnInitializeHandler(); }

  // Runs the action as the event loop runs a handler, answering the dialog it may open.
  TShown Run(const std::function<void()>& action)
  {
    TShown shown;
    // The dialog waits in its own loop; this answers it from there, and goes with the run.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&shown] {
      for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<TExceptionDialog*>(window); d && d->isVisible())
        {
          ++shown.Dialogs;
          shown.Intro = d->TextMemo->toPlainText();
          shown.Details = d->DetailsMemo->toPlainText();
          d->OkBtn->click();
        }
    });
    answer.start(5);
    try
    {
      action();
    }
    catch (...)
    {
      ExceptionReport::ExceptionHandler(std::current_exception());
    }
    return shown;
  }

  QStringList ErrorLogs() const { return FindFiles(Params::LogsFolder, "Error_*.log"); }

  ZelkTest::SettingsSandbox FSandbox;
  ZelkTest::TTestPrompt FPrompt;
};

[[gnu::noinline]] void ThrowFromDeepInside(const QString& message)
{
  throw Exception(message);
}

[[gnu::noinline]] void ActionOfTheTest(const QString& message)
{
  ThrowFromDeepInside(message);
}
}

// The report carries the stack of the throw, the recent log and SQL lines, and not the master
// password that was typed to open the vault those lines came from.
TEST_F(ExceptionDialogTest, TheReportHoldsStackLogsAndSQLButNoSecret)
{
  const QString canary = "Canary-5f1e-Password";
  const QString vault = ZelkTest::CopyOfNewVault(FSandbox.Path("data/report.zelk"));
  ZelkTest::SetMasterPassword(vault, canary, 1);
  {
    TDatabase database;
    FPrompt.PasswordAnswers.push_back(canary);
    QString name = vault;
    ASSERT_TRUE(database.Open(name, QString()));
    database.ReadFieldAsInteger("select count(*) from PassEntries");
    database.Close();
  }
  LogAdd("Opened the report vault");

  const TShown shown = Run([] { ActionOfTheTest("The test action failed"); });
  ASSERT_EQ(shown.Dialogs, 1);
  EXPECT_TRUE(shown.Intro.endsWith("The test action failed."));
  const QStringList logs = ErrorLogs();
  ASSERT_EQ(logs.size(), 1);
  const QString report = QString::fromUtf8(ZelkTest::ReadFile(logs[0]));
  QFile::copy(logs[0], ZelkTest::ArtifactPath("error-report.log"));
  EXPECT_TRUE(report.contains("Exception class: Exception\r\n")) << report.toStdString();
  EXPECT_TRUE(report.contains("Exception message: The test action failed.\r\n"));
  EXPECT_TRUE(report.contains("Exception stack\r\n"));
  EXPECT_TRUE(report.contains("ThrowFromDeepInside")) << report.toStdString();
  EXPECT_TRUE(report.contains("ActionOfTheTest"));
  EXPECT_TRUE(report.contains("ExceptionDialog_uitest.cpp:"));
  EXPECT_TRUE(report.contains("Object Logs:\r\n"));
  EXPECT_TRUE(report.contains("Opened the report vault"));
  EXPECT_TRUE(report.contains("SQL Log:\r\n"));
  EXPECT_TRUE(report.contains("from PassEntries"));
  EXPECT_TRUE(report.contains("\r\nUpdates: 0"));
  EXPECT_FALSE(report.contains(canary, Qt::CaseInsensitive));
  EXPECT_FALSE(report.toUtf8().toHex().contains(canary.toUtf8().toHex()));
  EXPECT_EQ(QString(shown.Details).replace("\n", "\r\n"), report);
}

// The statistics hear of a failure by its kind alone: neither its message nor the report, which
// quotes the vault's SQL and logs, leaves the computer; and nothing at all while they are off.
TEST_F(ExceptionDialogTest, TheStatisticsLearnTheKindOfAFailureAndNothingOfTheVault)
{
  LogAdd("Opened Canary-Vault");
  for (const bool on : {false, true})
  {
    SCOPED_TRACE(on);
    ZelkTest::TUsageRecorder usage(on);
    Run([] { ActionOfTheTest("Entry Canary-Title failed"); });
    EXPECT_EQ(usage.Events(), on ? QStringList{"Error=Exception"} : QStringList{});
    for (const QByteArray& body : usage.Bodies())
      EXPECT_FALSE(body.contains("Canary")) << body.toStdString();
  }
}

// Expected failures of networks, files and database I/O are plain messages; they still leave
// a report file.
TEST_F(ExceptionDialogTest, ExpectedFailuresArePlainMessages)
{
  struct TCase
  {
    const char* Message;
    bool Plain;
  };
  const TCase cases[] = {
    {"DNS resolve error for host example.invalid", true},
    {"I/O error during \"open\" operation for file", true},
    {"Unable to complete network request to host \"db\".", true},
    {"Authorization failed", true},
    {"The lookup said: DNS resolve error", false},  // the phrase counts only at the start
    {"Division by zero", false},
  };
  for (const TCase& c : cases)
  {
    FPrompt.Messages.clear();
    const TShown shown = Run([&] { throw Exception(c.Message); });
    EXPECT_EQ(shown.Dialogs, c.Plain ? 0 : 1) << c.Message;
    EXPECT_EQ(FPrompt.Messages, c.Plain ? QStringList{c.Message} : QStringList{}) << c.Message;
  }
  EXPECT_FALSE(ErrorLogs().isEmpty());
}

// A store refused because another connection holds its row is no fault: it was rolled back and
// may simply be tried again, which the user reads in the program's words, without a report.
TEST_F(ExceptionDialogTest, ARowInUseIsToldAsAPlainMessageToTryAgain)
{
  struct TCase
  {
    const char* Name;
    intptr_t Code;
    bool InUse;
  };
  const TCase cases[] = {
    {"the lock time-out ran out", isc_lock_timeout, true},
    {"no wait met a lock", isc_lock_conflict, true},
    {"a read or update conflict", isc_deadlock, true},
    {"a concurrent update", isc_update_conflict, true},
    {"no rights", isc_no_priv, false},
  };
  for (const TCase& c : cases)
  {
    SCOPED_TRACE(c.Name);
    FPrompt.Messages.clear();
    const TShown shown = Run([&] { throw EFbError("the engine's words", c.Code); });
    EXPECT_EQ(shown.Dialogs, c.InUse ? 0 : 1);
    EXPECT_EQ(FPrompt.Messages, c.InUse ? QStringList{RowInUseMessage()} : QStringList{});
  }
}

TEST_F(ExceptionDialogTest, MessagesEndWithOneFullStopAndLaterReportsListEarlierOnes)
{
  ZelkTest::TTestClock clock(QDateTime(QDate(2026, 3, 1), QTime(9, 15, 30, 250)));
  const TShown first = Run([] { throw Exception("Already ends with a stop."); });
  EXPECT_TRUE(first.Intro.endsWith("Already ends with a stop.")) << first.Intro.toStdString();
  EXPECT_FALSE(first.Intro.endsWith("stop.."));
  EXPECT_FALSE(first.Details.contains("PrevExceptions:"));

  const TShown second = Run([] { throw std::runtime_error("second failure"); });
  EXPECT_TRUE(second.Details.contains("Exception class: std::runtime_error\n"));
  EXPECT_TRUE(second.Details.contains("PrevExceptions:\n09:15:30.250  Already ends with a stop.\n"))
    << second.Details.toStdString();

  // A failure while another is shown is not shown again.
  ExceptionReport::ShowingException = true;
  const TShown nested = Run([] { throw Exception("nested"); });
  ExceptionReport::ShowingException = false;
  EXPECT_EQ(nested.Dialogs, 0);
}

TEST_F(ExceptionDialogTest, DetailsKeepTheHeightTheUserGaveThemAndCtrlCCopiesAll)
{
  TExceptionDialog dialog;
  dialog.TextMemo->setPlainText("There was an error.\n\nBroken.");
  dialog.DetailsMemo->setPlainText("line one\nline two");
  dialog.show();
  const int small = dialog.height();
  EXPECT_FALSE(dialog.DetailsMemo->isVisible());
  EXPECT_TRUE(dialog.DetailsBtn->text().endsWith(">>"));

  dialog.DetailsBtn->click();
  EXPECT_TRUE(dialog.DetailsMemo->isVisible());
  EXPECT_TRUE(dialog.DetailsBtn->text().startsWith("<<"));
  EXPECT_GT(dialog.height(), small);
  dialog.resize(dialog.width(), small + 300);
  dialog.grab().save(ZelkTest::ArtifactPath("error-dialog.png"));
  const int enlarged = dialog.height();

  dialog.DetailsBtn->click();
  EXPECT_EQ(dialog.height(), small);
  EXPECT_FALSE(dialog.DetailsMemo->isEnabled());
  dialog.DetailsBtn->click();
  EXPECT_EQ(dialog.height(), enlarged);
  EXPECT_EQ(dialog.DetailsBtn->text().count(u'<'), 2);

  QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
  QApplication::sendEvent(&dialog, &copy);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "There was an error.\r\n\r\nBroken.\r\n\r\nline one\r\nline two");
}
