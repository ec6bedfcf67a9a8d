/*
 * Works a group's member list through its buttons against a real vault and compares what the page
 * shows with what the vault holds. The fixture stores three contacts and one group, loads the
 * group into a list and puts the frame on a tab sheet. A test scripts a dialog or editor first,
 * then calls the button's handler, then reads the Assignees rows, the list box and the sheet's
 * caption. The second argument of Load decides whether a change is written at once or waits for
 * the group's Store.
 */
#include "app/contacts/GroupMembFrame.h"

#include "ContEditFixture.h"
#include "ContactEditorStandIn.h"
#include "DialogDriver.h"
#include "controls/tabs/PageControl.h"
#include "foundation/core/ItemType.h"
#include "foundation/core/LangTexts.h"
#include "foundation/ui/ItemEditors.h"
#include "foundation/ui/LangControls.h"
#include "model/types/ContactGroup.h"
#include "relations/dialogs/SelContDialog.h"

#include <QListWidget>
#include <QPushButton>

using namespace ZelkTest;

// The members page of a contact group: choosing, adding, opening and removing members, stored
// at once or left to the host, the count in the page's caption, and a read-only or missing group.
namespace
{
class GroupMembFrameTest : public ContEditFixture
{
protected:
  void SetUp() override
  {
    ContEditFixture::SetUp();
    // The old language object goes first. A plain assignment would build the new one while the old
    // one still exists and destroy the old one afterwards.
    FLanguage.reset();
    FLanguage = std::make_unique<TTestLanguage>(std::initializer_list<int>{10, 11, 20, 82, 237, 630, 631, 632, 640});
    FA = NewContact("Ann");
    FB = NewContact("Bob");
    FC = NewContact("Cid");
    FGroups = std::make_unique<TContactList>(DB(), 0, false, true);
    FGroups->Load(QString::number(NewGroup("G")));
    FPages = std::make_unique<TZELKPageControl>(nullptr);
    FSheet = new TZELKTabSheet(FPages.get());
    // The tag is the negative of text number 640, and the tests expect the caption to be that
    // text, with the member count behind it.
    SetTag(FSheet, -640);
    FFrame = new TGroupMembFrame(FSheet, DB());
  }
  void TearDown() override
  {
    // The frame is finished while its sheet and the database still exist, so Done comes before
    // FPages is reset and the base teardown comes last.
    SetEditItemModal(nullptr);
    FFrame->Done();
    FPages.reset();
    ContEditFixture::TearDown();
  }
  TContactGroup* Group() { return static_cast<TContactGroup*>(FGroups->Items(0)); }
  // Reads the rows straight from the table, so it tells what is stored and not what the group
  // object holds in memory. The result has the form Sorted builds, and a group without members
  // gives an empty string.
  QString Members()
  {
    QStringList IDs;
    TSQL& SQL = DB().ExecReadSQL(
      QStringLiteral("select idContact from Assignees where idTask=%1 order by idContact").arg(Group()->GetidItem()));
    for (; !SQL.Eof(); SQL.Next())
      IDs << QString::number(SQL.Fields(0).AsInt64());
    SQL.Close();
    return IDs.join(u',');
  }
  QStringList Shown() const
  {
    QStringList Names;
    for (int i = 0; i < FFrame->ContactsLB->count(); ++i)
      Names << FFrame->ContactsLB->item(i)->text();
    return Names;
  }
  // Must run before the click that opens the dialog. The script first moves every chosen contact
  // back, so Names is the whole new selection and not an addition: after Ann and Cid,
  // Pick({"Bob"}) leaves Bob alone. Names is captured by value because the script runs after Pick
  // has returned.
  static void Pick(const QStringList& Names)
  {
    WhenShown<TSelContDialog>([Names](TSelContDialog* Dialog) {
      Dialog->SelContactsLB->selectAll();
      Dialog->UnselBtnClick();
      for (int i = 0; i < Dialog->AllContactsLB->count(); ++i)
        Dialog->AllContactsLB->item(i)->setSelected(Names.contains(Dialog->AllContactsLB->item(i)->text()));
      Dialog->SelectBtnClick();
      Dialog->OKBtn->click();
    });
  }
  // Sorts as numbers before making text, to match the order of the query in Members: 9 comes
  // before 10, while as text "10" would come first.
  QString Sorted(std::initializer_list<int64_t> IDs)
  {
    std::vector<int64_t> List(IDs);
    std::sort(List.begin(), List.end());
    QStringList Texts;
    for (const int64_t ID : List)
      Texts << QString::number(ID);
    return Texts.join(u',');
  }

  int64_t FA = 0, FB = 0, FC = 0;
  std::unique_ptr<TContactList> FGroups;
  std::unique_ptr<TZELKPageControl> FPages;
  TZELKTabSheet* FSheet = nullptr;
  TGroupMembFrame* FFrame = nullptr;
};

TEST_F(GroupMembFrameTest, StoredAtOnceSelectRewritesTheRowsAndRemoveDeletesNoContact)
{
  FFrame->Load(Group(), true);
  int Changes = 0;
  FFrame->OnDataChange = [&] { ++Changes; };
  // An empty text would let the caption checks pass without a caption.
  ASSERT_FALSE(GetLangStr(640).isEmpty());
  EXPECT_EQ(FSheet->Caption(), GetLangStr(640));
  Pick({"Ann", "Cid"});
  FFrame->SelectBtnClick();
  Settle();
  EXPECT_EQ(Members(), Sorted({FA, FC}));
  EXPECT_EQ(Shown(), (QStringList{"Ann", "Cid"}));
  EXPECT_EQ(FSheet->Caption(), GetLangStr(640) + " (2)");
  EXPECT_EQ(Changes, 1);
  Pick({"Bob"});
  FFrame->SelectBtnClick();
  Settle();
  EXPECT_EQ(Members(), Sorted({FB}));
  // Remove takes the member out of the group only.
  FFrame->ContactsLB->selectAll();
  EXPECT_TRUE(FFrame->RemoveBtn->isEnabled());
  FFrame->RemoveBtnClick();
  EXPECT_EQ(Members(), "");
  EXPECT_EQ(Stored(FB, 1), "Bob");
  EXPECT_EQ(FSheet->Caption(), GetLangStr(640));
  // Two selections and one removal, with one notification each.
  EXPECT_EQ(Changes, 3);
}

TEST_F(GroupMembFrameTest, LeftToTheHostTheChangesStayInTheGroupUntilItIsStored)
{
  FFrame->Load(Group(), false);
  Pick({"Ann", "Bob"});
  FFrame->SelectBtnClick();
  Settle();
  EXPECT_EQ(Shown(), (QStringList{"Ann", "Bob"}));
  EXPECT_EQ(Members(), "");
  Group()->Store(false);
  EXPECT_EQ(Members(), Sorted({FA, FB}));
}

TEST_F(GroupMembFrameTest, AddMakesAMemberOnlyWhenTheEditorStoredTheContact)
{
  FFrame->Load(Group(), true);
  bool Stores = false;
  int64_t Asked = 0;
  InstallContactEditorStandIn(DB(), Stores, Asked, "Dee");
  FFrame->AddBtnClick();
  EXPECT_NE(Asked, 0);
  EXPECT_EQ(Members(), "");
  EXPECT_EQ(Stored(Asked, 1), "<none>");
  Stores = true;
  FFrame->AddBtnClick();
  EXPECT_EQ(Members(), QString::number(Asked));
  ASSERT_EQ(FFrame->ContactsLB->selectedItems().size(), 1);
  EXPECT_EQ(FFrame->ContactsLB->selectedItems()[0]->text(), "Dee");
}

TEST_F(GroupMembFrameTest, WithoutAGroupOrWithAReadOnlyOneNoButtonActs)
{
  FFrame->Load(nullptr, true);
  EXPECT_FALSE(FFrame->isEnabled());
  EXPECT_EQ(FFrame->ContactsLB->count(), 0);
  Group()->AddContact(QString::number(FA));
  Group()->Store(false);
  Group()->SetStatusReadOnly(true);
  ASSERT_TRUE(Group()->GetReadOnly());
  FFrame->Load(Group(), true);
  EXPECT_TRUE(FFrame->isEnabled());
  EXPECT_EQ(Shown(), QStringList{"Ann"});
  // With a member selected, an empty selection cannot be the reason why the buttons are disabled.
  FFrame->ContactsLB->selectAll();
  for (QPushButton* Button : {FFrame->SelectBtn, FFrame->AddBtn, FFrame->EditBtn, FFrame->RemoveBtn})
    EXPECT_FALSE(Button->isEnabled()) << Button->objectName().toStdString();
  // Calls the handler directly, past the disabled button, so the handler itself has to refuse.
  FFrame->RemoveBtnClick();
  EXPECT_EQ(Members(), QString::number(FA));
}
}  // namespace
