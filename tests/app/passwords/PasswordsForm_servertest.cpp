#include <gtest/gtest.h>

#include "FirebirdServer.h"
#include "FirebirdTools.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "TestSupport.h"
#include "VaultTestSupport.h"
#include "app/passwords/PasswordsForm.h"
#include "foundation/db/Database.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/TreeNodes.h"
#include "model/items/PackedFields.h"
#include "foundation/db/DBEvents.h"
#include "model/items/UndoStack.h"
#include "model/types/PassEntryList.h"
#include "model/types/PassGroupList.h"
#include "model/views/PassEntryView.h"

#include <QApplication>
#include <QElapsedTimer>

using namespace ZelkTest;

// The passwords view on a vault shared through a Firebird server on 127.0.0.1, while another
// process changes entries.
namespace
{
class PasswordsFormServerTest : public TFirebirdServerSuite
{
protected:
  void SetUp() override
  {
    TFirebirdServerSuite::SetUp();
    // As the program does at start: the background refresh makes its lists through them.
    InstallPassItemListMakers();
    FRemote = ServedNewVault(FDir);
    Params::Logins.ServerUser = "SYSDBA";
    Params::Logins.ServerPassword = TFirebirdServer::SYSDBAPassword;
  }

  TTestLanguage FLanguage{244, 1725, 1898, 3970, 6801};
  TTestPrompt FPrompt;
  TempDir FDir;
  QString FRemote;
};
}

// Another process renames entry E and group Work and deletes entry F: within 3 seconds the
// list shows the new titles and no F, E stays selected, and nothing of it enters the undo stack.
// The comparison with every stored row runs on a connection of its own, off the main thread.
TEST_F(PasswordsFormServerTest, ChangesOfAnotherProcessReachTheListWithinThreeSeconds)
{
  TDatabase Database;
  QString Name = FRemote;
  ASSERT_TRUE(Database.Open(Name, "")) << FPrompt.Messages.join(" / ").toStdString();
  std::map<QString, int64_t> IDs;
  {
    TPassEntryList Entries(Database);
    for (const char* Title : {"E", "F", "G"})
    {
      TPassEntry* Entry = Entries.AddNew();
      Entry->SetFieldByID(PassField::Title, Title);
      Entry->Store(false);
      IDs[Title] = Entry->FidItem;
    }
  }
  const int64_t E = IDs["E"], F = IDs["F"];
  int64_t Work = 0;
  {
    TPassGroupList Groups(Database);
    TPassGroup* Group = Groups.AddNew();
    Group->SetTitle("Work");
    Group->Store(false);
    Work = Group->FidItem;
  }
  std::unique_ptr<TDB> Writer = CreateDB(Database);
  ArmEventAlerts(Database, *Writer);
  Writer.reset();

  Params::Passwords.VerticalSplit = true;
  Params::Passwords.VertEntryMode = false;
  // As the program closes a vault, after the view and before the connection: what the views
  // share of it (the undo stack hooked to its commits) goes with it. Without this the stack
  // outlives the connection and touches it at exit.
  struct TCloseVault
  {
    ~TCloseVault() { TDBEvents::DoEvent(dbeAfterClose); }
  } CloseVault;
  TPasswordsForm Form(Database);
  Form.resize(900, 400);
  Form.show();
  Form.UpdateData();
  Form.SelectRecord({}, E);
  ASSERT_NE(Form.GetSelected(), nullptr);
  ASSERT_EQ(Form.GetSelected()->FidItem, E);
  const int UndoGroups = Form.GetUndoStack()->UndoGroupCount();
  const bool CouldUndo = Form.GetUndoStack()->CanUndo();

  const QByteArray Packed = PackFields({{PassField::Title, QByteArray("E renamed")}});
  const TToolRun Run = Isql(FRemote,
                            QString("update PassEntries set Subject='E renamed', FieldsData=x'%1', FieldsData2=null, "
                                    "LastChanged=current_timestamp where idPassEntry=%2;\n"
                                    "delete from PassEntries where idPassEntry=%3;\n"
                                    "update PassGroups set Subject='Work renamed', LastChanged=current_timestamp "
                                    "where idPassGroup=%4;\ncommit;\n")
                              .arg(QString::fromLatin1(Packed.toHex()))
                              .arg(E)
                              .arg(F)
                              .arg(Work),
                            "SYSDBA", TFirebirdServer::SYSDBAPassword);
  ASSERT_EQ(Run.ExitCode, 0) << Run.Output.toStdString();

  const auto Titles = [&] {
    QStringList Result;
    for (const auto& Node : Form.PassEntriesVT->Model().Root().Children)
      if (Node->Kind == 0)
        Result << Form.CellText(*Node, Form.PassView().FindFieldColumn(PassField::Title));
    return Result;
  };
  QElapsedTimer Clock;
  Clock.start();
  const bool Merged = WaitUntil([&] { return Titles() == QStringList{"E renamed", "G"}; }, 3000);
  EXPECT_TRUE(Merged) << Titles().join(",").toStdString() << " after " << Clock.elapsed() << " ms";
  const auto GroupTitle = [&] {
    const TTreeNode* Node = VTFindNode(*Form.GroupsVT, Work);
    return Node ? Form.GroupsVT->Model().data(Form.GroupsVT->Model().IndexOf(Node), Qt::DisplayRole).toString()
                : QString();
  };
  EXPECT_TRUE(WaitUntil([&] { return GroupTitle() == "Work renamed"; }, 3000)) << GroupTitle().toStdString();
  ASSERT_NE(Form.GetSelected(), nullptr);
  EXPECT_EQ(Form.GetSelected()->FidItem, E);
  EXPECT_EQ(Form.GetUndoStack()->UndoGroupCount(), UndoGroups);
  EXPECT_EQ(Form.GetUndoStack()->CanUndo(), CouldUndo);
}
