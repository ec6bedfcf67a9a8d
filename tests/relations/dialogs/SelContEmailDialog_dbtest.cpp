#include "relations/dialogs/SelContEmailDialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "ContactRows.h"
#include "DialogDriver.h"
#include "FirebirdTools.h"
#include "ModelTestVault.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "foundation/core/ItemType.h"
#include "foundation/core/Prompt.h"
#include "foundation/db/ScopedAccessState.h"
#include "foundation/ui/ItemEditors.h"
#include "model/types/ContactList.h"

using namespace ZelkTest;

// The contact e-mail picker: which rows each address book and find text lists, what the move
// buttons put into the lists, the texts it takes and gives back, and deleting from its menu.
namespace
{
TEST(MailboxTextTest, ARecipientListSplitsBackIntoTheRecipientsItWasMadeOf)
{
  EXPECT_EQ(MailboxText("Ann", "a@x.org"), "Ann <a@x.org>");
  EXPECT_EQ(MailboxText("", "a@x.org"), "a@x.org");
  EXPECT_EQ(MailboxText("Doe, John", "j@x.org"), "\"Doe, John\" <j@x.org>");
  EXPECT_EQ(MailboxText("Say \"hi\"", "h@x.org"), "\"Say \\\"hi\\\"\" <h@x.org>");
  const struct
  {
    const char* Text;
    QStringList Entries;
  } Cases[] = {
    {"", {}},
    {" , ,", {}},
    // An empty piece between two addresses loses neither.
    {"a@x.org, , b@y.org", {"a@x.org", "b@y.org"}},
    {"a@x.org,,b@y.org,", {"a@x.org", "b@y.org"}},
    {"Ann <a@x.org>,b@y.org", {"Ann <a@x.org>", "b@y.org"}},
    // A comma inside quotes belongs to the name.
    {"\"Doe, John\" <j@x.org>, b@y.org", {"\"Doe, John\" <j@x.org>", "b@y.org"}},
    {"\"Say \\\"hi\\\"\" <h@x.org>", {"\"Say \\\"hi\\\"\" <h@x.org>"}},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(SplitMailboxes(Case.Text), Case.Entries) << Case.Text;
}

class SelContEmailDialogTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    FAnn = AddContactRow(DB(), "Ann", {{5, "ann@x.org"}, {21, "ACME"}});
    FBob = AddContactRow(DB(), "Bob", {{5, "bob@x.org"}, {14, "bob@home.org"}});
    FCid = AddContactRow(DB(), "Cid", {{3, "+1 555 0100"}});
    FDoe = AddContactRow(DB(), "Doe, John", {{5, "j@x.org"}});
    // A collected address whose second address field repeats the first.
    FSender = AddContactRow(DB(), "Sender", {{5, "s@y.org"}, {14, "S@y.org"}}, true);
    FTeam = AddGroupRow(DB(), "Team", {FAnn, FCid});
  }
  void TearDown() override { SetEditItemModal(nullptr); }

  TDB& DB() { return FVault.DB(); }
  static QStringList Rows(const QTreeWidget& Tree)
  {
    QStringList Rows;
    for (int i = 0; i < Tree.topLevelItemCount(); ++i)
      Rows << Tree.topLevelItem(i)->text(0) + " | " + Tree.topLevelItem(i)->text(1);
    return Rows;
  }
  static QStringList Texts(const QListWidget& List, bool SelectedOnly = false)
  {
    QStringList Texts;
    for (int i = 0; i < List.count(); ++i)
      if (!SelectedOnly || List.item(i)->isSelected())
        Texts << List.item(i)->text();
    return Texts;
  }
  static void Choose(QTreeWidget& Tree, const QString& Row)
  {
    Tree.clearSelection();
    for (int i = 0; i < Tree.topLevelItemCount(); ++i)
      if (Tree.topLevelItem(i)->text(0) + " | " + Tree.topLevelItem(i)->text(1) == Row)
      {
        Tree.topLevelItem(i)->setSelected(true);
        Tree.setCurrentItem(Tree.topLevelItem(i));
        return;
      }
    ADD_FAILURE() << "no row " << Row.toStdString();
  }

  TScopedAccessState FAccess;
  TTestLanguage FLanguage{{81, 82, 124, 200, 202, 203, 205, 215, 235, 255, 405, 1080, 1082, 6002, 6006, 6007},
                          {{201, "All|Contacts and groups|Collected addresses"}}};
  TModelTestVault FVault;
  TTestPrompt FPrompt;
  int64_t FAnn = 0, FBob = 0, FCid = 0, FDoe = 0, FSender = 0, FTeam = 0;
};

TEST_F(SelContEmailDialogTest, EachAddressBookAndFindTextListsItsRows)
{
  TSelContEmailDialog Dialog(nullptr, DB(), false);
  // The three fixed entries with the group between the second and the last.
  ASSERT_EQ(Dialog.AddrBookCB->count(), 4);
  EXPECT_EQ(Dialog.AddrBookCB->itemText(2), "    Team");
  // The e-mail field (stock field 5) and the column of addresses share their name.
  const QString Group = "Team | T255";
  const QStringList People = {"Ann | ann@x.org", "Bob | bob@x.org", "Bob | bob@home.org", "Doe, John | j@x.org"};
  const struct
  {
    int Book;
    const char* Find;
    QStringList Rows;
  } Cases[] = {
    // A group row per field in which a member holds an address; a collected address that
    // repeats itself in a second field once.
    {0, "", QStringList{Group} + People + QStringList{"Sender | s@y.org"}},
    {1, "", QStringList{Group} + People},
    // The group: its row and its members with an address, no collected address.
    {2, "", {Group, "Ann | ann@x.org"}},
    {3, "", {"Sender | s@y.org"}},
    // The find text: an address, a field that holds no address, a group's name; any case.
    {0, "BOB@H", {"Bob | bob@home.org"}},
    {0, "acme", {"Ann | ann@x.org"}},
    {0, "team", {Group}},
    {0, "sender", {"Sender | s@y.org"}},
    {1, "sender", {}},
    {0, "nobody", {}},
  };
  for (const auto& Case : Cases)
  {
    Dialog.AddrBookCB->setCurrentIndex(Case.Book);
    Dialog.FindEd->setText(Case.Find);
    EXPECT_EQ(Rows(*Dialog.ContactsVT), Case.Rows) << Case.Book << " " << Case.Find;
  }
  // The group's row is the e-mail field's, in bold.
  Dialog.FindEd->clear();
  Dialog.AddrBookCB->setCurrentIndex(0);
  EXPECT_EQ(Dialog.ContactsVT->headerItem()->text(1), "T255");
  EXPECT_TRUE(Dialog.ContactsVT->topLevelItem(0)->font(0).bold());
  EXPECT_EQ(Dialog.ContactsVT->currentItem(), Dialog.ContactsVT->topLevelItem(0));
}

TEST_F(SelContEmailDialogTest, TheMoveButtonsAddEachRecipientOnceAndSelectIt)
{
  TSelContEmailDialog Dialog(nullptr, DB(), false);
  // A group row of two members, one without an address there: one entry.
  Choose(*Dialog.ContactsVT, "Team | T255");
  Dialog.SelBtnClick(1);
  EXPECT_EQ(Texts(*Dialog.ToLB), QStringList{"Ann <ann@x.org>"});
  // The same contact again: still one entry, selected; the other lists lose their selection.
  Choose(*Dialog.ContactsVT, "Bob | bob@home.org");
  Dialog.SelBtnClick(2);
  EXPECT_EQ(Texts(*Dialog.CcLB, true), QStringList{"Bob <bob@home.org>"});
  Choose(*Dialog.ContactsVT, "Ann | ann@x.org");
  Dialog.SelBtnClick(1);
  EXPECT_EQ(Texts(*Dialog.ToLB), QStringList{"Ann <ann@x.org>"});
  EXPECT_EQ(Texts(*Dialog.ToLB, true), QStringList{"Ann <ann@x.org>"});
  EXPECT_TRUE(Texts(*Dialog.CcLB, true).isEmpty());
  // A name with a comma is quoted, so that the list splits back into one recipient.
  Choose(*Dialog.ContactsVT, "Doe, John | j@x.org");
  Dialog.SelBtnClick(3);
  EXPECT_EQ(Texts(*Dialog.BccLB), QStringList{"\"Doe, John\" <j@x.org>"});
  // "<-" takes the selected entries of its own list only.
  Dialog.ToLB->item(0)->setSelected(true);
  Dialog.CcLB->item(0)->setSelected(true);
  Dialog.UnselBtnClick(1);
  EXPECT_TRUE(Texts(*Dialog.ToLB).isEmpty());
  EXPECT_EQ(Dialog.CcLB->count(), 1);
}

TEST_F(SelContEmailDialogTest, OKGivesTheListsBackAndCancelLeavesTheTextsAsTheyWere)
{
  const struct
  {
    bool ForPartic;
    bool OK;
    const char* To;
    const char* ToAfter;
  } Cases[] = {
    // An empty piece loses nothing; a quoted comma stays inside its recipient.
    {false, true, "a@x.org, , b@y.org", "a@x.org, b@y.org, \"Doe, John\" <j@x.org>"},
    {false, false, "a@x.org, , b@y.org", "a@x.org, , b@y.org"},
    {true, true, "\"Doe, John\" <j@x.org>", "\"Doe, John\" <j@x.org>"},
    {true, true, "", "\"Doe, John\" <j@x.org>"},
  };
  for (const auto& Case : Cases)
  {
    QString To = Case.To, Cc = "c@x.org", Bcc = "d@x.org, , e@x.org";
    bool Hidden = false;
    QString Caption;
    WhenShown<TSelContEmailDialog>([&](TSelContEmailDialog* Shown) {
      Hidden = Shown->CcLB->isHidden() && Shown->BccLB->isHidden() && Shown->SelCcBtn->isHidden();
      Caption = Shown->windowTitle() + " / " + Shown->Label2->text();
      Choose(*Shown->ContactsVT, "Doe, John | j@x.org");
      Shown->SelBtnClick(1);
      (Case.OK ? Shown->OKBtn : Shown->CancelBtn)->click();
    });
    EXPECT_EQ(SelectContactEmails(nullptr, DB(), To, Cc, Bcc, Case.ForPartic), Case.OK) << Case.To;
    EXPECT_EQ(To, Case.ToAfter) << Case.To;
    EXPECT_EQ(Cc, "c@x.org");
    EXPECT_EQ(Bcc, Case.OK ? "d@x.org, e@x.org" : "d@x.org, , e@x.org");
    EXPECT_EQ(Hidden, Case.ForPartic);
    EXPECT_EQ(Caption, Case.ForPartic ? "T1082 / T1080" : "T205 / T6002") << Case.To;
  }
}

TEST_F(SelContEmailDialogTest, TheWindowKeepsItsSizeForTheRun)
{
  for (const int Width : {700, 760})
  {
    QSize Seen;
    WhenShown<TSelContEmailDialog>([&](TSelContEmailDialog* Shown) {
      Seen = Shown->size();
      Shown->resize(Width, 600);
      Shown->CancelBtn->click();
    });
    QString To, Cc, Bcc;
    SelectContactEmails(nullptr, DB(), To, Cc, Bcc, false);
    if (Width == 760)
    {
      EXPECT_EQ(Seen, QSize(700, 600));
    }
  }
}

TEST_F(SelContEmailDialogTest, DeleteAsksAndLeavesReadOnlyItemsAlone)
{
  {
    TContactList Contacts(DB());
    Contacts.Load(QString::number(FBob));
    Contacts.Items(0)->SetStatusReadOnly(true);
    Contacts.Items(0)->Store(false);
  }
  TSelContEmailDialog Dialog(nullptr, DB(), false);
  Choose(*Dialog.ContactsVT, "Bob | bob@x.org");
  Dialog.DeleteMIClick();
  EXPECT_EQ(FPrompt.Messages, QStringList{"T215"});
  EXPECT_EQ(Dialog.ContactsVT->topLevelItemCount(), 6);
  // No keeps the contact; Yes deletes it and its row.
  for (const int Answer : {IDNO, IDYES})
  {
    FPrompt.Messages.clear();
    FPrompt.MessageAnswers = {Answer};
    Choose(*Dialog.ContactsVT, "Doe, John | j@x.org");
    Dialog.DeleteMIClick();
    EXPECT_EQ(FPrompt.Messages, QStringList{"T203"});
  }
  EXPECT_FALSE(Rows(*Dialog.ContactsVT).contains("Doe, John | j@x.org"));
  // A group asks its own question.
  FPrompt.Messages.clear();
  FPrompt.MessageAnswers = {IDNO};
  Choose(*Dialog.ContactsVT, "Team | T255");
  Dialog.DeleteMIClick();
  EXPECT_EQ(FPrompt.Messages, QStringList{"T235"});
  const QString File = FVault.FileName();
  DB().Close();
  EXPECT_EQ(
    IsqlValue(File, QStringLiteral("select count(*) from Contacts where idContact in (%1,%2);").arg(FDoe).arg(FBob)),
    "1");
  EXPECT_EQ(IsqlValue(File, QStringLiteral("select count(*) from Groups where idContact=%1;").arg(FTeam)), "1");
}

TEST_F(SelContEmailDialogTest, EditOpensTheItemOfTheRowAlsoPastTheSixteenBitRows)
{
  // More contacts than 16 bits of row index count.
  {
    TContactList Contacts(DB());
    for (int i = 0; i < 70000; ++i)
    {
      TContact* Contact = Contacts.AddNew();
      Contact->SetFieldByID(1, QStringLiteral("P%1").arg(i, 5, 10, QChar(u'0')));
      Contact->SetFieldByID(5, QStringLiteral("p%1@x.org").arg(i));
    }
    Contacts.Store(false);
  }
  std::vector<std::pair<int, int64_t>> Asked;
  SetEditItemModal([&Asked](int Type, int64_t ID) {
    Asked.push_back({Type, ID});
    return false;
  });
  TSelContEmailDialog Dialog(nullptr, DB(), false);
  Dialog.AddrBookCB->setCurrentIndex(1);
  ASSERT_GT(Dialog.ContactsVT->topLevelItemCount(), 65540);
  QTreeWidgetItem* Row = Dialog.ContactsVT->topLevelItem(65540);
  Dialog.ContactsVT->setCurrentItem(Row);
  const TContact* Item = Dialog.ItemOfRow(Row);
  ASSERT_NE(Item, nullptr);
  EXPECT_EQ(Item->FSubject, Row->text(0));
  Dialog.EditMIClick();
  ASSERT_EQ(Asked.size(), 1u);
  EXPECT_EQ(Asked[0], (std::pair<int, int64_t>{itContact, Item->GetidItem()}));
  // A group row opens the group.
  Dialog.ContactsVT->setCurrentItem(Dialog.ContactsVT->topLevelItem(0));
  Dialog.EditMIClick();
  ASSERT_EQ(Asked.size(), 2u);
  EXPECT_EQ(Asked[1], (std::pair<int, int64_t>{itContGroup, FTeam}));
}
}  // namespace
