/*
 * Feeds invitations written by python3-icalendar, and small documents typed here, to ImportiCal
 * and checks both the vault and what the user was asked. A single item passes through the import
 * editor, replaced here by a callback that answers keep or cancel and records the title in Shown.
 * Documents with no item or with several go through message boxes, whose answers TTestPrompt
 * supplies. Each test must install the editor before it imports, and the fixture removes it at the
 * end.
 */
#include "services/ical/iCalFileImport.h"

#include <QBuffer>
#include <QProcess>
#include <gtest/gtest.h>

#include "FirebirdTools.h"
#include "ModelTestVault.h"
#include "TestClock.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "TestSupport.h"
#include "foundation/core/ConvertError.h"
#include "foundation/core/Prompt.h"
#include "foundation/db/ScopedAccessState.h"
#include "model/types/Participant.h"
#include "model/types/Task.h"
#include "model/types/TaskList.h"

using namespace ZelkTest;

namespace
{
// An invitation written by python3-icalendar.
QByteArray Invitation(const QString& Summary)
{
  QProcess Python;
  Python.start(QStringLiteral("/usr/bin/python3"),
               {FixturePath(QStringLiteral("services/fixtures/ical_exchange.py")), QStringLiteral("invite"), Summary});
  EXPECT_TRUE(Python.waitForFinished(60000)) << "/usr/bin/python3 is missing (scripts/install-deps installs it)";
  EXPECT_EQ(Python.exitCode(), 0) << Python.readAllStandardError().toStdString();
  return Python.readAllStandardOutput();
}

// The invitation with more lines in its event.
QByteArray WithLines(QByteArray Text, const QByteArray& Lines)
{
  // QByteArray::replace changes every match, so this expects a text with a single event. Lines
  // come without a final line break, since one is added here.
  return Text.replace("END:VEVENT", Lines + "\r\nEND:VEVENT");
}

class iCalFileImportTest : public ::testing::Test
{
protected:
  // The installed callback holds this fixture's pointer, so it must be gone before the fixture is.
  ~iCalFileImportTest() override { SetImportEditor(nullptr); }

  TDB& DB() { return Vault.DB(); }
  int64_t Number(const QString& SQLText) { return DB().ReadFieldAsInt64(SQLText); }
  int Import(const QByteArray& Text, const QString& EMail = QStringLiteral("me@example.com"))
  {
    QBuffer Stream;
    Stream.setData(Text);
    Stream.open(QIODevice::ReadOnly);
    Stream.seek(Stream.size());  // the import rewinds it
    return ImportiCal(DB(), Stream, true, EMail, QStringLiteral("Me"));
  }
  // The editor answers Keep and records the titles it was shown.
  void InstallEditor(bool Keep)
  {
    SetImportEditor([this, Keep](TBaseTask& Item, bool Invitation) {
      Shown << Item.GetTitle() + (Invitation ? " (invitation)" : "");
      return Keep;
    });
  }

  TScopedAccessState AccessState;
  TTestClock Clock;
  TModelTestVault Vault;
  // The listed texts come back as "T" and their number, such as T6699. Text 1103 keeps two %d
  // places so that a test can see the counts put into it.
  TTestLanguage Language{{1704, 1706, 6699}, {{1103, "T1103 %d %d"}}};
  TTestPrompt Prompt;
  QStringList Shown;
};

TEST_F(iCalFileImportTest, OpeningTheSameInvitationTwiceUpdatesTheEventOfTheFirst)
{
  InstallEditor(true);
  EXPECT_EQ(Import(Invitation("Budget")), 1);
  EXPECT_EQ(Import(Invitation("Budget, moved")), 1);
  EXPECT_EQ(Shown, (QStringList{"Budget (invitation)", "Budget, moved (invitation)"}));
  EXPECT_EQ(Number("select count(*) from Tasks"), 1);
  // One sync record for two imports shows that the second found the first event by it; a second
  // record would mean a second event.
  EXPECT_EQ(Number("select count(*) from SyncInfo where SyncType=4 and idDevice=1"), 1);
  TTaskList Events(DB());
  Events.Load(QString::number(Number("select idTask from Tasks")));
  ASSERT_EQ(Events.Count(), 1);
  TParticipant* Me = Events.Items(0)->GetParticipants().FindByAddress("me@example.com");
  ASSERT_NE(Me, nullptr);
  // Keeping an invitation also answers it: the address passed to Import is found among the
  // attendees and stands as accepted.
  EXPECT_EQ(Me->FStatus, tpsAccepted);
  EXPECT_TRUE(Prompt.Messages.isEmpty());
}

TEST_F(iCalFileImportTest, ACancelledEditorDeletesANewEventAndRestoresAnUpdatedOne)
{
  InstallEditor(false);
  EXPECT_EQ(Import(Invitation("Budget")), 0);
  EXPECT_EQ(Number("select count(*) from Tasks"), 0);

  // The same UID was imported and cancelled just before, so this also shows that a cancelled new
  // event does not hinder a later import.
  InstallEditor(true);
  EXPECT_EQ(Import(Invitation("Budget")), 1);
  InstallEditor(false);
  EXPECT_EQ(Import(Invitation("Budget, moved")), 0);
  EXPECT_EQ(Number("select count(*) from Tasks"), 1);
  TTaskList Events(DB());
  Events.Load(QString::number(Number("select idTask from Tasks")));
  ASSERT_EQ(Events.Count(), 1);
  EXPECT_EQ(Events.Items(0)->GetTitle(), "Budget");
}

// The second copy removes the event's attachment before its broken rule stops it: nothing of
// it may stay.
TEST_F(iCalFileImportTest, ACopyThatFailsHalfWayKeepsTheVaultAsItWas)
{
  InstallEditor(true);
  ASSERT_EQ(Import(WithLines(Invitation("Budget"),
                             "ATTACH;FMTTYPE=text/plain;FILENAME=agenda.txt;ENCODING=BASE64;VALUE=BINARY:aGVsbG8=")),
            1);
  // The end date names month 13, so the rule cannot be converted and the import throws. This copy
  // has no ATTACH line, unlike the stored one.
  EXPECT_THROW(Import(WithLines(Invitation("Budget"), "RRULE:FREQ=DAILY;UNTIL=20261301T000000Z")), EConvertError);
  EXPECT_FALSE(DB().InTransaction(1));
  const QString File = Vault.FileName();
  // The vault is closed and read by isql, so the counts show what was committed and not what an
  // open connection still holds.
  Vault.DB().Close();
  EXPECT_EQ(IsqlValue(File, "select count(*) from Tasks;"), "1");
  EXPECT_EQ(IsqlValue(File, "select count(*) from Attachments;"), "1");
  EXPECT_EQ(IsqlValue(File, "select count(*) from SyncInfo;"), "1");
}

TEST_F(iCalFileImportTest, FilesOfNoneOrSeveralItemsAskOrTellFirst)
{
  InstallEditor(true);
  EXPECT_EQ(Import("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n"), 0);
  ASSERT_EQ(Prompt.Messages.size(), 1);
  EXPECT_EQ(Prompt.Messages[0], "T6699");

  const QByteArray Two = Invitation("Budget").replace(
    "END:VCALENDAR",
    "BEGIN:VTODO\r\nUID:todo-1\r\nSUMMARY:Prepare\r\nDUE;VALUE=DATE:20261130\r\nEND:VTODO\r\nEND:VCALENDAR");
  // IDNO declines the question about several items; neither table may then hold a row.
  Prompt.MessageAnswers = {IDNO};
  EXPECT_EQ(Import(Two), 0);
  EXPECT_EQ(Prompt.Messages.last(), "T1103 1 1");
  EXPECT_EQ(Number("select count(*) from Tasks") + Number("select count(*) from ToDos"), 0);

  // Two boxes appear: the question, answered IDYES, and the closing message, answered IDOK. The
  // result is 1 although an event and a to-do are stored, so it is not a count of items.
  Prompt.MessageAnswers = {IDYES, IDOK};
  EXPECT_EQ(Import(Two), 1);
  EXPECT_EQ(Number("select count(*) from Tasks"), 1);
  EXPECT_EQ(Number("select count(*) from ToDos"), 1);
  EXPECT_TRUE(Prompt.Messages.last().startsWith("T1704\r\nT1706\r\n")) << Prompt.Messages.last().toStdString();
  EXPECT_TRUE(Shown.isEmpty()) << "several items open no editor";
}
}
