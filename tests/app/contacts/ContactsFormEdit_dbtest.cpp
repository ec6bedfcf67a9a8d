#include "ContactFieldSupport.h"
#include "ContactsFormFixture.h"

#include "model/items/ItemAccess.h"
#include "model/types/ContactField.h"
#include "model/views/ContactView.h"

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>

// The contacts list edited where it is: the new-contact row, the cells' editors, the clicks that
// toggle a value and the keys that find.
namespace
{
class ContactsFormEditTest : public ContactsFormTest
{
protected:
  TTreeNode* Row(const QString& Name)
  {
    for (const auto& Node : Form->ContactsVT->Model().Root().Children)
      if (Node->Kind == 0 && static_cast<TContact*>(static_cast<TZELKItem*>(Node->Item))->GetFieldByID(1) == Name)
        return Node.get();
    return nullptr;
  }
  TTreeNode* NewRow() { return Form->ContactsAddNewVT->Model().Root().Children.front().get(); }
  static void Click(TNodeTree& Tree, TTreeNode* Node, int Column)
  {
    const QModelIndex Index = Tree.Model().IndexOf(Node, Column);
    Tree.scrollTo(Index);
    QTest::mouseClick(Tree.viewport(), Qt::LeftButton, {}, Tree.visualRect(Index).center());
    QTest::qWait(20);
  }
  static void Type(const QString& Text)
  {
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClicks(QApplication::focusWidget(), Text);
  }
  static void Key(Qt::Key Key)
  {
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Key);
    QTest::qWait(20);
  }
  // The stored contacts as "first|last|account", sorted.
  QStringList StoredContacts()
  {
    TContactList Contacts(DB());
    Contacts.LoadAll();
    QStringList Rows;
    for (int I = 0; I < Contacts.Count(); ++I)
      Rows << QStringLiteral("%1|%2|%3")
                .arg(Contacts.Items(I)->GetFieldByID(1), Contacts.Items(I)->GetFieldByID(2))
                .arg(Contacts.Items(I)->GetidAccount());
    Rows.sort();
    return Rows;
  }
  std::unique_ptr<TContactList> Reloaded(int64_t ID)
  {
    auto Contacts = std::make_unique<TContactList>(DB());
    Contacts->Load(QString::number(ID));
    return Contacts;
  }
  // A contact no one may change.
  void AddReadOnlyContact(const QString& Name)
  {
    TContactList Contacts(DB());
    TContact* Locked = Contacts.AddNew();
    Locked->SetFieldByID(1, Name);
    Locked->Store(false);
    Locked->SetStatusReadOnly(true);
    Locked->Store(false);
    IDs[Name] = Locked->GetidItem();
  }
  // Shows the column of the field and gives it room.
  int ShowColumn(int32_t idField)
  {
    const int Column = Form->ContView().FindFieldColumn(idField);
    if (Column >= 0)
    {
      Form->ContactsVT->header()->setSectionHidden(Column, false);
      Form->ContactsVT->header()->resizeSection(Column, 80);
    }
    return Column;
  }
  bool CellEdited(const TNodeTree& Tree)
  {
    const QWidget* Focused = QApplication::focusWidget();
    return Focused && Tree.viewport()->isAncestorOf(Focused);
  }
};
}

TEST_F(ContactsFormEditTest, TheNewContactRowStoresWhatWasTypedWhenLeftAndSelectsTheNewContact)
{
  AddAccount(7, "Work");
  // More contacts than the list shows at once: the last one is clicked with the list scrolled
  // to its end, and the new contact sorts first.
  for (int I = 0; I < 40; ++I)
    AddContact(QStringLiteral("Bob%1").arg(I, 2, 10, QChar(u'0')));
  for (int I = 0; I < 40; ++I)
    AddContact(QStringLiteral("Cid%1").arg(I, 2, 10, QChar(u'0')), 7);
  QStringList Members;
  for (int I = 0; I < 40; ++I)
    Members << QStringLiteral("Cid%1").arg(I, 2, 10, QChar(u'0'));
  AddGroup("G", 7, 0, Members);
  const struct
  {
    const char* Name;
    const char* Group;  // chosen before typing; empty: the first account
    const char* Typed;
    const char* Left;  // the contact clicked to leave the row
    QStringList Added;
    const char* Above;  // the contact listed above the new one; empty: the new-contact row
  } Cases[] = {
    {"a full name", "", "Ada Lovelace", "Bob39", {"Ada|Lovelace|1"}, ""},
    {"nothing typed", "", "", "Bob39", {}, ""},
    {"into a group of another account", "G", "Ada Lovelace", "Cid39", {"Ada|Lovelace|7"}, ""},
    // Listed where the order puts it, not at the top nor the end.
    {"between two contacts", "", "Bob20a", "Bob39", {"Bob20a||1"}, "Bob20"},
    {"at the end of a group", "G", "Cid395", "Cid00", {"Cid395||7"}, "Cid39"},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    const QStringList Before = StoredContacts();
    OpenActive();
    if (*Case.Group)
      FocusGroupRow(Case.Group);
    ASSERT_TRUE(Form->ContactsAddNewVT->isVisible());
    EXPECT_TRUE(Form->NodeIsAddNew(Form->ContactsVT->Model().Root().Children.front().get()));
    Click(*Form->ContactsAddNewVT, NewRow(), 0);
    EXPECT_EQ(NewRow()->Kind, TContactsForm::AddNewEditKind);
    ASSERT_TRUE(CellEdited(*Form->ContactsAddNewVT));
    Type(Case.Typed);
    // Another contact clicked: the row is left.
    Click(*Form->ContactsVT, Row(Case.Left), 0);
    QTest::qWait(150);
    WaitForFill();
    QStringList After = StoredContacts();
    for (const QString& Old : Before)
      After.removeOne(Old);
    EXPECT_EQ(After, Case.Added);
    EXPECT_EQ(NewRow()->Kind, TContactsForm::AddNewKind);
    if (Case.Added.isEmpty())
      continue;
    TContact* Focused = Form->GetSelectedContact();
    ASSERT_NE(Focused, nullptr);
    const QString Name = Case.Added.front().section(u'|', 0, 0);
    EXPECT_EQ(Focused->GetFieldByID(1), Name);
    const int64_t NewID = Focused->GetidItem();
    const QModelIndex Above = Form->ContactsVT->indexAbove(Form->ContactsVT->currentIndex());
    TTreeNode* AboveNode = Form->ContactsVT->Model().NodeOf(Above);
    ASSERT_NE(AboveNode, nullptr);
    if (*Case.Above)
    {
      EXPECT_EQ(AboveNode->Item, Row(Case.Above)->Item);
    }
    else
    {
      EXPECT_TRUE(Form->NodeIsAddNew(AboveNode));
    }
    // Shown below the row laid over the list's top.
    const QRect Shown = Form->ContactsVT->visualRect(Form->ContactsVT->currentIndex());
    EXPECT_GE(Shown.top(), Form->ContactsAddNewVT->height() - 1);
    EXPECT_LE(Shown.bottom(), Form->ContactsVT->viewport()->height());
    // Once the vault's change reached the view and it filled again, the contact is still
    // listed once and focused.
    TContactsForm::ContactsChanged = true;
    Form->UpdateContacts(Form->GetContactsSelection(false), false);
    WaitForFill();
    EXPECT_EQ(ShownNames().count(Name), 1);
    ASSERT_NE(Form->GetSelectedContact(), nullptr);
    EXPECT_EQ(Form->GetSelectedContact()->GetFieldByID(1), Name);
    if (*Case.Group)
    {
      TContactList Groups(DB(), 0, false, true);
      Groups.Load(QString::number(IDs["G"]));
      ASSERT_EQ(Groups.Count(), 1);
      EXPECT_TRUE(static_cast<TContactGroup*>(Groups.Items(0))
                    ->GetLoadedContacts()
                    .contains(QString::number(NewID)));
    }
  }
}

TEST_F(ContactsFormEditTest, TheNewContactRowIsDrivenByKeysAloneAndEscapeDropsIt)
{
  AddContact("Bob");
  const int32_t City = 3;
  OpenActive();
  ShowColumn(City);
  Form->FitColumns();
  Form->ContactsVT->setFocus();
  // Up from the first contact reaches the row, which takes the keyboard.
  Form->ContactsVT->setCurrentIndex(Form->ContactsVT->Model().IndexOf(Row("Bob")));
  Key(Qt::Key_Up);
  QTest::qWait(50);
  ASSERT_TRUE(CellEdited(*Form->ContactsAddNewVT));
  Type("Cy Young");
  // Tab moves along the row until the city's column, without storing.
  for (int I = 0;
       I < Form->ContactsVT->header()->count() && Form->AddNewEditColumn() != Form->ContView().FindFieldColumn(City);
       ++I)
    Key(Qt::Key_Tab);
  ASSERT_EQ(Form->AddNewEditColumn(), Form->ContView().FindFieldColumn(City));
  EXPECT_EQ(StoredContacts().size(), 1);
  Type("Lima");
  Key(Qt::Key_Return);
  QTest::qWait(150);
  WaitForFill();
  EXPECT_TRUE(StoredContacts().contains("Cy|Young|1")) << StoredContacts().join(u' ').toStdString();
  TContact* Focused = Form->GetSelectedContact();
  ASSERT_NE(Focused, nullptr);
  EXPECT_EQ(Focused->GetFieldByID(City), "Lima");

  // Escape drops what was typed.
  Form->EditAddNewRow(0);
  Type("Dee");
  Key(Qt::Key_Escape);
  QTest::qWait(150);
  WaitForFill();
  EXPECT_EQ(StoredContacts().size(), 2);
  EXPECT_EQ(NewRow()->Kind, TContactsForm::AddNewKind);
  EXPECT_FALSE(Form->AddNewContact()->GetModified());
}

TEST_F(ContactsFormEditTest, AReadOnlyContactOpensNoCellEditorWhileTheNewContactRowStillDoes)
{
  AddContact("Ann");
  AddReadOnlyContact("Lou");
  OpenActive();
  const int Column = Form->ContView().FindFieldColumn(1);
  ASSERT_GE(Column, 0);
  for (const auto& [Name, Edits] : {std::pair{"Ann", true}, {"Lou", false}})
  {
    SCOPED_TRACE(Name);
    Form->ContactsVT->setFocus();
    Form->ContactsVT->setCurrentIndex(Form->ContactsVT->Model().IndexOf(Row(Name), Column));
    EXPECT_EQ(Form->ContactsVTEditing(*Row(Name), Column), Edits);
    Key(Qt::Key_F2);
    EXPECT_EQ(CellEdited(*Form->ContactsVT), Edits);
    if (Edits)
    {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
      Type("Anna");
      Key(Qt::Key_Return);
      QTest::qWait(20);
      EXPECT_EQ(Reloaded(IDs["Ann"])->Items(0)->GetFieldByID(1), "Anna");
    }
  }
  EXPECT_TRUE(Form->ContactsVTEditing(*NewRow(), Column));
  Form->EditAddNewRow(Column);
  EXPECT_TRUE(CellEdited(*Form->ContactsAddNewVT));
}

TEST_F(ContactsFormEditTest, ClicksToggleStatusCheckBoxAndYesNoOfWritableContactsOnly)
{
  const int32_t Paid = AddContactField(DB(), "Paid", ftCheckBox);
  const int32_t Member = AddContactField(DB(), "Member", ftYesNo, {"sure", "nope"});
  AddContact("Ann");
  AddReadOnlyContact("Lou");
  OpenActive();
  Form->resize(1600, 600);
  const auto Value = [this](const QString& Name, int32_t idField) {
    const auto List = Reloaded(IDs[Name]);
    TContact* Stored = List->Items(0);
    return idField == TContactView::StatusField ? QString::number(Stored->GetStatus()) : Stored->GetFieldByID(idField);
  };
  const struct
  {
    const char* Name;
    int32_t idField;
    QStringList Seen;  // before the first click, after it, after the second
  } Cases[] = {
    {"status", TContactView::StatusField, {"0", "1", "0"}},
    {"check box", Paid, {"", "T27", ""}},
    {"yes/no", Member, {"nope", "sure", "nope"}},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    const int Column = ShowColumn(Case.idField);
    ASSERT_GE(Column, 0);
    EXPECT_FALSE(Form->ContactsVTEditing(*Row("Ann"), Column));
    for (int Clicks = 0; Clicks < 3; ++Clicks)
    {
      EXPECT_EQ(Value("Ann", Case.idField), Case.Seen[Clicks]);
      EXPECT_EQ(Value("Lou", Case.idField), Case.Seen[0]);
      if (Clicks < 2)
      {
        this->Click(*Form->ContactsVT, Row("Ann"), Column);
        this->Click(*Form->ContactsVT, Row("Lou"), Column);
        // Two clicks in a row are no double click.
        QTest::qWait(QApplication::doubleClickInterval() + 20);
      }
    }
  }
}

TEST_F(ContactsFormEditTest, SortingByAnyColumnKeepsTheNewContactRowOnTop)
{
  AddContact("Ann", 1, "Oslo");
  AddContact("Bob", 1, "Lima");
  OpenActive();
  QHeaderView& Header = *Form->ContactsVT->header();
  for (int Column = 0; Column < Header.count(); ++Column)
  {
    if (Header.isSectionHidden(Column))
      continue;
    for (int Twice = 0; Twice < 2; ++Twice)
    {
      QTest::mouseClick(Header.viewport(), Qt::LeftButton, {},
                        QPoint(Header.sectionViewportPosition(Column) + 5, Header.height() / 2));
      QTest::qWait(QApplication::doubleClickInterval() + 20);
      WaitForFill();
      EXPECT_TRUE(Form->NodeIsAddNew(Form->ContactsVT->Model().Root().Children.front().get())) << Column;
    }
  }
}

TEST_F(ContactsFormEditTest, KeysTypedOnTheListFindTheFirstContactAndOpenNoEditor)
{
  for (const char* Name : {"Albert", "Bert", "Berta", "Bernd", "Zoe"})
    AddContact(Name);
  for (const int Mode : {TContactsForm::ModeBelow, TContactsForm::ModeCards})
  {
    SCOPED_TRACE(Mode);
    Params::Contacts.SplitMode = Mode;
    Form.reset();
    OpenActive();
    Form->ContactsVT->setFocus();
    Form->ContactsVT->setCurrentIndex(Form->ContactsVT->Model().IndexOf(Row("Zoe")));
    const auto Focused = [this] { return Form->GetSelectedContact()->GetFieldByID(1); };
    Type("ber");
    EXPECT_EQ(Focused(), "Bernd");
    EXPECT_FALSE(CellEdited(*Form->ContactsVT));
    Type("ta");
    EXPECT_EQ(Focused(), "Berta");
    // After a pause the keys start a new text.
    QTest::qWait(TContactsForm::FindTypedMs + 100);
    Type("al");
    EXPECT_EQ(Focused(), "Albert");
    Type("x");
    EXPECT_EQ(Focused(), "Albert");
    EXPECT_EQ(StoredContacts().size(), 5);
  }
}

// The add command opens a window of its own; a cell being edited when it is given (the new-contact
// row takes the keyboard as soon as the list's focus reaches it) is left first, its text stored as
// leaving it does, so that the window hands the keyboard back to the list and not to the cell's
// editor, which keeps Ctrl+F for itself.
TEST_F(ContactsFormEditTest, TheAddCommandLeavesTheCellBeingEditedAndTheListKeepsTheKeyboard)
{
  AddContact("Bob");
  const struct
  {
    const char* Name;
    bool NewRow;  // else Bob's first name
    const char* Typed;
    QStringList Stored;
  } Cases[] = {
    {"the new-contact row untouched", true, "", {"Bob||1"}},
    {"a name typed into the new-contact row", true, "Ada Lovelace", {"Ada|Lovelace|1", "Bob||1"}},
    {"a contact's cell", false, "Bobby", {"Ada|Lovelace|1", "Bobby||1"}},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    OpenActive();
    const int Column = Form->ContView().FindFieldColumn(1);
    ASSERT_GE(Column, 0);
    int Opened = 0;
    Form->OnAddContact = [&] {
      ++Opened;
      EXPECT_EQ(QApplication::focusWidget(), Form->ContactsVT);
    };
    if (Case.NewRow)
    {
      Form->EditAddNewRow(Column);
      ASSERT_TRUE(CellEdited(*Form->ContactsAddNewVT));
    }
    else
    {
      Form->ContactsVT->setFocus();
      Form->ContactsVT->setCurrentIndex(Form->ContactsVT->Model().IndexOf(Row("Bob"), Column));
      Key(Qt::Key_F2);
      ASSERT_TRUE(CellEdited(*Form->ContactsVT));
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    }
    Type(Case.Typed);
    Form->AddAction->trigger();
    EXPECT_EQ(Opened, 1);
    QTest::qWait(150);
    WaitForFill();
    EXPECT_FALSE(CellEdited(*Form->ContactsAddNewVT));
    EXPECT_FALSE(CellEdited(*Form->ContactsVT));
    EXPECT_EQ(QApplication::focusWidget(), Form->ContactsVT);
    EXPECT_EQ(NewRow()->Kind, TContactsForm::AddNewKind);
    EXPECT_EQ(StoredContacts(), Case.Stored);
  }
}
