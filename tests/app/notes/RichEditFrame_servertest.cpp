/*
 * Opens a note of a served database in a TRichEditFrame, changes the same rows from outside with
 * isql, and waits for the frame to follow. The fixture creates the vault and puts the server login
 * in the settings; the test then stores three tabs and shows the second. Alerts have to be armed
 * before the first outside change, since the waits rely on the frame hearing of it. Run bypasses
 * the program's own objects, so whatever the frame shows afterwards has come back through the
 * database.
 */
#include <gtest/gtest.h>

#include "FirebirdServer.h"
#include "FirebirdTools.h"
#include "SettingsSandbox.h"
#include "TestPrompt.h"
#include "TestSupport.h"
#include "VaultTestSupport.h"
#include "app/notes/RichEditFrame.h"
#include "controls/tabs/CollectionTabControl.h"
#include "foundation/core/ItemID.h"
#include "foundation/db/Database.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "model/types/Note.h"
#include "model/types/NoteTab.h"
#include "model/types/TreeInfo.h"

#include <QTextEdit>

using namespace ZelkTest;

// A note's page on a vault shared through a Firebird server on 127.0.0.1, while another process
// changes the note's tabs.
namespace
{
class RichEditFrameServerTest : public TFirebirdServerSuite
{
protected:
  void SetUp() override
  {
    TFirebirdServerSuite::SetUp();
    ASSERT_TRUE(InitLang());
    FRemote = ServedNewVault(FDir);
    // The test's Open call passes no user name, so the login has to be in the settings before it.
    Params::Logins.ServerUser = "SYSDBA";
    Params::Logins.ServerPassword = TFirebirdServer::SYSDBAPassword;
  }
  // A failed script ends only Run, as ASSERT returns from the function it stands in. The test
  // itself goes on to its next wait.
  void Run(const QString& Statements)
  {
    const TToolRun Done = IsqlAsSYSDBA(FRemote, Statements);
    ASSERT_EQ(Done.ExitCode, 0) << Done.Output.toStdString();
  }

  SettingsSandbox FSandbox;
  TTestPrompt FPrompt;
  TempDir FDir;
  QString FRemote;
};

QStringList Captions(TRichEditFrame& Frame)
{
  QStringList Result;
  for (int I = 0; I < Frame.TabsTC->Tabs().Count(); ++I)
    Result << Frame.TabsTC->Tabs().Items(I).Caption();
  return Result;
}
}

// isql renames a tab, adds one and deletes one: the strip follows. The tab shown changed a
// millisecond after the copy shown is not read again; two milliseconds after, it is.
TEST_F(RichEditFrameServerTest, TheStripAndThePageFollowTabsChangedByAnotherProcess)
{
  TDatabase Database;
  QString Name = FRemote;
  ASSERT_TRUE(Database.Open(Name, "")) << FPrompt.Messages.join(" / ").toStdString();
  TNoteList Notes(Database);
  TNote* Note = Notes.AddNew();
  Note->SetidTree(GetDefaultNoteTree(Database, 0, false));
  Note->Store(false);
  for (const char* Text : {"one", "two", "three"})
  {
    TNoteTab* Tab = Note->GetTabs().AddNew();
    Tab->SetSubject(Text);
    Tab->SetText(Text);
    Tab->Store(false);
  }
  // The ids are taken now because positions shift later: once the first tab is deleted, the second
  // moves from index 1 to 0.
  const int64_t One = Note->GetTabs().Items(0)->GetidItem();
  const int64_t Two = Note->GetTabs().Items(1)->GetidItem();
  const int64_t Three = Note->GetTabs().Items(2)->GetidItem();

  TRichEditFrame Frame;
  Frame.resize(600, 400);
  Frame.show();
  Frame.Load(Note);
  Frame.SelectTab(1);
  ASSERT_EQ(Frame.Editor->toPlainText(), "two");
  std::unique_ptr<TDB> Writer = CreateDB(Database);
  ArmEventAlerts(Database, *Writer);
  Writer.reset();

  // The insert copies idNote and the access columns from the first tab's row, so it has to run
  // before the delete of that row. From one, two, three the strip becomes Renamed, three, Added.
  Run(QString("update NoteTabs set Name='Renamed' where idNoteTab=%1;\n"
              "insert into NoteTabs (idNoteTab, idNote, ReadAccess, WriteAccess, Created, LastChanged, Status, Name, Text)"
              " select %2, idNote, ReadAccess, WriteAccess, current_timestamp, current_timestamp, 0, 'Added', 'added'"
              " from NoteTabs where idNoteTab=%3;\n"
              "delete from NoteTabs where idNoteTab=%3;")
        .arg(Two)
        .arg(CreateID(itNoteTab))
        .arg(One));
  const QStringList Expected{"Renamed", "three", "Added"};
  EXPECT_TRUE(WaitUntil([&] { return Captions(Frame) == Expected; }, 5000)) << Captions(Frame).join(",").toStdString();
  ASSERT_NE(Frame.CurrentTab(), nullptr);
  EXPECT_EQ(Frame.CurrentTab()->GetidItem(), Two);
  EXPECT_EQ(Frame.Editor->toPlainText(), "two");

  // The tab shown a millisecond newer, and another tab renamed to tell when the change arrived.
  Run(QString("update NoteTabs set Text='theirs', FormatedText=null, LastChanged=dateadd(millisecond, 1, LastChanged)"
              " where idNoteTab=%1;\n"
              "update NoteTabs set Name='Arrived' where idNoteTab=%2;")
        .arg(Two)
        .arg(Three));
  // value(1) gives an empty string when the strip has fewer than two tabs, so polling is harmless
  // while it changes.
  EXPECT_TRUE(WaitUntil([&] { return Captions(Frame).value(1) == "Arrived"; }, 5000));
  EXPECT_EQ(Frame.Editor->toPlainText(), "two");

  // The addition starts from the stored time, which the previous script already moved by one, so
  // the row ends three milliseconds past its first LastChanged.
  Run(QString("update NoteTabs set Text='theirs again', FormatedText=null,"
              " LastChanged=dateadd(millisecond, 2, LastChanged) where idNoteTab=%1;")
        .arg(Two));
  EXPECT_TRUE(WaitUntil([&] { return Frame.Editor->toPlainText() == "theirs again"; }, 5000))
    << Frame.Editor->toPlainText().toStdString();
  Frame.Done();
}
