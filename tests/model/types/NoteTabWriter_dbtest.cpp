#include <gtest/gtest.h>

#include <QStringList>

#include "ModelTestRows.h"
#include "ModelTestVault.h"
#include "TestLanguage.h"
#include "foundation/db/DB.h"
#include "model/items/Anchor.h"
#include "model/types/Note.h"
#include "model/types/NoteTabWriter.h"

using namespace ZelkTest;

// Note tabs written on the writer's worker, on a connection of its own: what lands in the vault,
// in which order, and what a failed write leaves.
namespace
{
class NoteTabWriterTest : public ::testing::TestWithParam<TVaultKind>
{
protected:
  NoteTabWriterTest() : Vault(GetParam()) {}

  TDB& DB() { return Vault.DB(); }

  // A stored note "Trip" with two stored tabs.
  TNote* AddNote()
  {
    TNote* Note = Notes.AddNew();
    Note->SetidTree(AddNoteTree(DB()));
    Note->Store(false);
    for (const char* Text : {"first tab", "second tab"})
    {
      TNoteTab* Tab = Note->GetTabs().AddNew();
      Tab->SetText(Text);
      Tab->Store(false);
    }
    return Note;
  }
  // The tab as a new list reads it.
  TNoteTab* Reload(const TNote* Note, int Index)
  {
    Loaded = std::make_unique<TNoteList>(DB());
    Loaded->Load(QString::number(Note->GetidItem()));
    Loaded->Items(0)->LoadTabs(true);
    return Loaded->Items(0)->GetTabs().Items(Index);
  }
  // Writes the record on the worker and waits: the error the write gave.
  QString Write(const TNoteTabRecord& Record)
  {
    QString Error = QStringLiteral("no answer");
    Writer.Add(DB(), Record, [&Error](const QString& Failure, TDateTime) { Error = Failure; });
    Writer.WaitAll();
    return Error;
  }
  void RefuseAnchorRows()
  {
    DB().ExecSQLStrings(1,
                        "create exception AnchorRefused 'refused';\n"
                        "SET TERM ^ ;\n"
                        "create trigger AnchorsRefuse for Anchors before insert as\n"
                        "begin\n"
                        "  exception AnchorRefused;\n"
                        "end^\n"
                        "SET TERM ; ^\n",
                        false);
  }

  TTestLanguage Language{{410, 419}};
  TModelTestVault Vault;
  TNoteList Notes{Vault.DB()};
  std::unique_ptr<TNoteList> Loaded;
  TNoteTabWriter Writer;
};

TEST_P(NoteTabWriterTest, ARecordIsWrittenAsTheWindowsOwnStoreWritesIt)
{
  TNote* Note = AddNote();
  TNoteTab* Tab = Note->GetTabs().Items(1);
  const QString Link = "zelk://" + DB().DatabaseName() + "/passwords/5";
  const QByteArray RTF = "{\\rtf1\\ansi Milk\\par Eggs {\\field{\\*\\fldinst HYPERLINK \"" + Link.toUtf8() +
                         "\"}{\\fldrslt \\plain Bank}}\\par }";
  Tab->SetContent("Milk\nEggs Bank", RTF);
  Tab->SetCarPos(4);
  Tab->SetMargin(nsLeft, 30);
  Tab->SetBackColor(0x00FF00);
  TAnchor* Anchor = Tab->GetAnchors().AddNew();
  Anchor->SetName("top");
  Anchor->FItemNo = 2;
  Note->SetSelectedTab(Tab->GetidItem());

  TDateTime Written;
  QString Error = "no answer";
  Writer.Add(DB(), TNoteTabRecord::Of(*Tab, Note), [&](const QString& Failure, TDateTime LastChanged) {
    Error = Failure;
    Written = LastChanged;
  });
  Writer.WaitAll();
  ASSERT_EQ(Error, "");

  // Read back through the window's connection: encrypted with the vault's key, links as ids.
  TNoteTab* Read = Reload(Note, 1);
  EXPECT_EQ(Read->GetText(), "Milk\nEggs Bank");
  EXPECT_EQ(Read->GetFormatedText().data(), RTF);
  EXPECT_EQ(Read->FCarPos, 4);
  EXPECT_EQ(Read->GetMargin(nsLeft), 30);
  EXPECT_EQ(Read->FBackColor, 0x00FF00u);
  EXPECT_NEAR(Read->GetLastChanged() - Written, 0, 1.0 / TDateTime::MSecsPerDay);
  Read->GetAnchors().Load();
  ASSERT_EQ(Read->GetAnchors().Count(), 1);
  EXPECT_EQ(Read->GetAnchors().Get(0)->FName, "top");
  EXPECT_EQ(Read->GetAnchors().Get(0)->FidAnchor, Anchor->FidAnchor);
  EXPECT_EQ(Loaded->Items(0)->GetSelectedTab(), Tab->GetidItem());
  // The other tab is left as it was.
  EXPECT_EQ(Reload(Note, 0)->GetText(), "first tab");
}

TEST_P(NoteTabWriterTest, WritesLandInTheOrderTheyWereAddedAndReportInThatOrder)
{
  TNote* Note = AddNote();
  TNoteTab* Tab = Note->GetTabs().Items(0);
  QStringList Reported;
  for (const char* Text : {"Milk", "Milk and eggs", "Milk, eggs and bread"})
  {
    Tab->SetContent(Text, QByteArray());
    Writer.Add(DB(), TNoteTabRecord::Of(*Tab), [&Reported, Text](const QString& Error, TDateTime) {
      Reported << QString(Text) + (Error.isEmpty() ? "" : " failed");
    });
  }
  EXPECT_TRUE(Writer.Pending());
  Writer.WaitAll();
  EXPECT_FALSE(Writer.Pending());
  EXPECT_EQ(Reported, QStringList({"Milk", "Milk and eggs", "Milk, eggs and bread"}));
  EXPECT_EQ(Reload(Note, 0)->GetText(), "Milk, eggs and bread");
  // Each write kept the one before it as the tab's earlier version.
  QStringList Earlier;
  TSQL& SQL = DB().ExecReadSQL(
    "select Text from HistNoteTabView where idNoteTab=" + QString::number(Tab->GetidItem()) + " order by idHistory");
  for (; !SQL.Eof(); SQL.Next())
    Earlier << QString::fromUtf8(SQL.Fields(0).AsBytes());
  SQL.Close();
  EXPECT_EQ(Earlier, QStringList({"first tab", "Milk", "Milk and eggs"}));
}

TEST_P(NoteTabWriterTest, AFailedWriteLeavesNothingHalfWrittenAndTheNextOneWrites)
{
  TNote* Note = AddNote();
  TNoteTab* Tab = Note->GetTabs().Items(0);
  Tab->SetContent("Milk", QByteArray());
  Tab->GetAnchors().AddNew()->SetName("here");
  // The tab's row is written before its anchors, which fail.
  RefuseAnchorRows();
  EXPECT_NE(Write(TNoteTabRecord::Of(*Tab)), "");
  EXPECT_EQ(Reload(Note, 0)->GetText(), "first tab");

  DB().ExecSQLStrings(1, "drop trigger AnchorsRefuse;\n", false);
  EXPECT_EQ(Write(TNoteTabRecord::Of(*Tab)), "");
  EXPECT_EQ(Reload(Note, 0)->GetText(), "Milk");
}

TEST_P(NoteTabWriterTest, NoConnectionOfTheWorkerOutlivesItsWrites)
{
  TNote* Note = AddNote();
  TNoteTab* Tab = Note->GetTabs().Items(0);
  Tab->SetContent("Milk", QByteArray());
  ASSERT_EQ(Write(TNoteTabRecord::Of(*Tab)), "");
  // Once the writes are reported the vault can be closed, copied or restored.
  EXPECT_EQ(DB().ReadFieldAsInteger("select count(*) from mon$attachments where mon$system_flag=0 and "
                                    "mon$attachment_id<>current_connection"),
            0);
}

INSTANTIATE_TEST_SUITE_P(Vaults, NoteTabWriterTest, BothVaultKinds(), VaultKindName);
}
