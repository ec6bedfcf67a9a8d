/*
 * Drives the contacts form's preview pane against the test database and checks both the widgets
 * and what was stored. A test writes its contacts, opens the form, focuses a contact, then clicks
 * or calls a handler. Stored results are read back through fresh lists, so they don't depend on
 * objects the form holds. Changes made behind the form's back show only after an explicit refresh
 * with UpdateContVertTable, preceded by a reload when the contact itself changed. Modal steps are
 * answered by replaceable hooks or by a handler set up before the click.
 */
#include "ContactsFormFixture.h"
#include "DialogDriver.h"

#include "app/contacts/ContTagBar.h"
#include "app/contacts/ContactPhoto.h"
#include "app/contacts/PicImpDialog.h"
#include "controls/AttachmentsFrame.h"
#include "controls/SearchEdit.h"
#include "foundation/ui/TagText.h"
#include "foundation/core/Picture.h"
#include "foundation/core/Prompt.h"
#include "model/items/Attachment.h"
#include "model/items/TagStore.h"
#include "relations/attachments/AttachmFilesFrame.h"
#include "relations/attachments/AttachmFrame2.h"
#include "relations/attachments/AttachmentFrames.h"
#include "relations/dialogs/MembershDialog.h"
#include "relations/links/LinksFrame.h"

#include <QAction>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QMenu>
#include <QStackedWidget>
#include <QToolButton>

// The preview pane's tab buttons and pages, the shown contact's tag buttons and its photo menu.

namespace
{
class ContactsFormPaneTabsTest : public ContactsFormTest
{
protected:
  // The two hooks outlive a test, while the lambda put into ChoosePictureToOpen refers to locals
  // of the test body. They are emptied here, before the base class tears down, so that no later
  // test calls into a finished one.
  void TearDown() override
  {
    ChoosePictureToOpen = nullptr;
    RunPicImpDialog = nullptr;
    ContactsFormTest::TearDown();
  }
  // Stores a contact with comma-separated tags and enters its ID in IDs under the name; a second
  // contact of the same name would replace that entry. A read-only contact is stored twice: first
  // writable with its name and tags, then again with the status set.
  int64_t AddTagged(const QString& Name, const QString& Tags, bool ReadOnly = false)
  {
    TContactList Contacts(DB());
    TContact* Contact = Contacts.AddNew();
    Contact->SetFieldByID(ContactField::FirstName, Name);
    Contact->SetTags(Tags);
    Contact->Store(false);
    if (ReadOnly)
    {
      Contact->SetStatusReadOnly(true);
      Contact->Store(false);
    }
    return IDs[Name] = Contact->GetidItem();
  }
  // Loads the contact anew, so a check sees what reached the database. The caller owns the list;
  // in a chain such as Reloaded(Ann)->Items(0)->GetTags() it lives only to the end of the full
  // expression, so keep the list itself if an item is needed for longer.
  std::unique_ptr<TContactList> Reloaded(int64_t ID)
  {
    auto Contacts = std::make_unique<TContactList>(DB());
    Contacts->Load(QString::number(ID));
    return Contacts;
  }
  // Keeps the order of the buttons, so comparisons with it check the order of the tags too.
  QStringList TagTexts() const
  {
    QStringList Texts;
    for (QToolButton* Button : Form->TagsBar->TagButtons())
      Texts << Button->text();
    return Texts;
  }
  ZelkTest::TempDir Dir;
};
}

TEST_F(ContactsFormPaneTabsTest, TagButtonsShowTheShownContactsTagsWithDeleteAndAddButtonsOnlyWhenWritable)
{
  AddTagged("Ann", "red, blue");
  AddTagged("Bo", "green", true);
  AddTagged("Cy", "", true);
  AddTagged("Di", "");
  OpenActive();
  const struct
  {
    const char* Name;
    QStringList Tags;
    // Deletable is looked at once per tag, so it has no effect in the rows without tags, such as
    // Di's.
    bool Deletable, Add, Shown;
  } Cases[] = {
    {"Ann", {"red", "blue"}, true, true, true},
    {"Bo", {"green"}, false, false, true},
    // Read-only without tags: nothing at all.
    {"Cy", {}, false, false, false},
    // Writable without tags: the add button alone.
    {"Di", {}, false, true, true},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    FocusContact(IDs.at(Case.Name));
    EXPECT_EQ(TagTexts(), Case.Tags);
    // isVisibleTo asks only about the widgets up to the given ancestor, so the result doesn't
    // depend on whether the pane itself is on screen.
    EXPECT_EQ(Form->TagsPnl->isVisibleTo(Form->PreviewPnl), Case.Shown);
    EXPECT_EQ(Form->TagsAddBtn->isVisibleTo(Form->TagsPnl), Case.Add);
    for (const QString& Tag : Case.Tags)
      EXPECT_EQ(Form->TagsBar->DeleteButton(Tag) != nullptr, Case.Deletable) << Tag.toStdString();
    if (Case.Shown)
    {
      // QRect::right() is left + width - 1: a panel at 100 that is 50 wide gives 149.
      EXPECT_LE(Form->TagsPnl->geometry().right(), Form->ContTabBtnsPnl->width());
    }
  }
}

TEST_F(ContactsFormPaneTabsTest, ADeleteButtonTakesItsTagFromTheShownContactAndSortedTagsFollowTheSetting)
{
  const int64_t Ann = AddTagged("Ann", "red, blue");
  OpenActive();
  FocusContact(Ann);
  ASSERT_NE(Form->TagsBar->DeleteButton("red"), nullptr);
  Form->TagsBar->DeleteButton("red")->click();
  // Runs the event loop briefly, so that work queued by the click is done before the database is
  // read.
  QTest::qWait(10);
  EXPECT_EQ(ReadTagsText(Reloaded(Ann)->Items(0)->GetTags()), QStringList{"blue"});
  EXPECT_EQ(TagTexts(), QStringList{"blue"});

  Params::Tags.Sort = true;
  {
    // Written through a separate list, so the form still holds the old tags until it is told to
    // reload.
    TContactList Contacts(DB());
    Contacts.Load(QString::number(Ann));
    Contacts.Items(0)->SetTags("zeta, Alpha, mid");
    Contacts.Items(0)->Store(false);
  }
  // The flag is set before UpdateData, and the fill is awaited before the pane is redrawn; redrawn
  // earlier, the pane could still show the tag left by the deletion.
  TContactsForm::ContactsChanged = true;
  Form->UpdateData();
  WaitForFill();
  Form->UpdateContVertTable(true);
  EXPECT_EQ(TagTexts(), (QStringList{"Alpha", "mid", "zeta"}));
}

TEST_F(ContactsFormPaneTabsTest, TheTabButtonsChooseThePagesAndTheAttachmentListShowsOnlyWhileTheModuleListsAttachments)
{
  const int64_t Ann = AddContact("Ann");
  OpenActive();
  FocusContact(Ann);
  EXPECT_TRUE(Form->ContTabBtnsPnl->isVisibleTo(Form->PreviewPnl));
  EXPECT_TRUE(Form->MainTabBtn->isChecked());
  EXPECT_EQ(Form->ContactEditPC->currentWidget(), Form->AllTS);
  // The strip by default: no list page to choose, the strip under the grid once a file is
  // there.
  EXPECT_FALSE(Form->AttachmTabBtn->isVisibleTo(Form->ContTabBtnsPnl));
  EXPECT_FALSE(Form->AttachmFrame2->isVisibleTo(Form->AllTS));
  const QString File = Dir.File("plan.txt");
  {
    // The block closes the file, which flushes its text to disk before StoreFromFile reads it.
    QFile Plan(File);
    ASSERT_TRUE(Plan.open(QIODevice::WriteOnly));
    Plan.write("plan");
  }
  TAttachmentList Files(DB(), Ann);
  Files.AddNew()->StoreFromFile(File);
  // The file was added outside the form, so the pane has to be refreshed before the strip can
  // appear.
  Form->UpdateContVertTable(true);
  EXPECT_TRUE(Form->AttachmFrame2->isVisibleTo(Form->AllTS));
  ASSERT_NE(Form->AttachmFrame2->GetAttachments(), nullptr);
  EXPECT_EQ(Form->AttachmFrame2->GetAttachments()->Count(), 1);

  Form->ReferencesTabBtn->click();
  EXPECT_EQ(Form->ContactEditPC->currentWidget(), Form->ReferencesTS);
  EXPECT_TRUE(Form->ReferencesTabBtn->isChecked());
  EXPECT_FALSE(Form->MainTabBtn->isChecked());
  Form->MainTabBtn->click();
  EXPECT_EQ(Form->ContactEditPC->currentWidget(), Form->AllTS);

  // The module switched to the list: its page and button come, the strip goes.
  SwitchAttachmentsFrame(Form->AttachmFrame2, Params::mContacts, true);
  // The switch is made on the frame; this refresh is what the checks of the button and the strip
  // rely on.
  Form->UpdateContVertTable(true);
  EXPECT_TRUE(Form->AttachmTabBtn->isVisibleTo(Form->ContTabBtnsPnl));
  EXPECT_FALSE(Form->AttachmFrame2->isVisibleTo(Form->AllTS));
  Form->AttachmTabBtn->click();
  EXPECT_EQ(Form->ContactEditPC->currentWidget(), Form->AttachmTS);
  // Back to the strip while the list shows: the pane goes back to the grid.
  SwitchAttachmentsFrame(GetAttachmentsFrame1(Form->AttachmTS), Params::mContacts, false);
  Form->UpdateContVertTable(true);
  EXPECT_FALSE(Form->AttachmTabBtn->isVisibleTo(Form->ContTabBtnsPnl));
  EXPECT_EQ(Form->ContactEditPC->currentWidget(), Form->AllTS);

  // No contact: no tab buttons.
  Form->FindCB->setText("nobody at all");
  // The search text matches no contact, so once the fill is done the refresh has none to show.
  WaitForFill();
  Form->UpdateContVertTable(true);
  EXPECT_FALSE(Form->ContTabBtnsPnl->isVisibleTo(Form->PreviewPnl));
}

TEST_F(ContactsFormPaneTabsTest, TheAvatarLoadsAPhotoWhenThereIsNoneAndItsMenuClearsItForWritableContactsOnly)
{
  const int64_t Ann = AddContact("Ann");
  const int64_t Bo = AddTagged("Bo", "", true);
  const QString File = Dir.File("face.png");
  QImage Face(40, 40, QImage::Format_RGB32);
  Face.fill(Qt::darkCyan);
  ASSERT_TRUE(Face.save(File));
  int Asked = 0;
  // Stands in for the file dialog and counts its calls, so the test can tell a click that never
  // asked from one whose picture was not stored.
  ChoosePictureToOpen = [&](QWidget*, const QString&) {
    ++Asked;
    return File;
  };
  // Accepts the import dialog at once; shown for real, it would wait for a user.
  RunPicImpDialog = [](TPicImpDialog&) { return IDOK; };
  OpenActive();
  FocusContact(Ann);
  // No photo yet: a left click on the avatar loads one, stored at once.
  QTest::mouseClick(Form->ContAva2PB, Qt::LeftButton);
  EXPECT_EQ(Asked, 1);
  EXPECT_TRUE(Reloaded(Ann)->Items(0)->HasPicture());
  // The popup handler is called directly to bring the items up to date with the contact, and again
  // after clearing, before their state is read.
  Form->PhotoPMPopup();
  EXPECT_TRUE(Form->PhotoSaveMI->isEnabled());
  EXPECT_TRUE(Form->PhotoClearMI->isEnabled());
  Form->PhotoClearMI->trigger();
  EXPECT_FALSE(Reloaded(Ann)->Items(0)->HasPicture());
  Form->PhotoPMPopup();
  EXPECT_FALSE(Form->PhotoSaveMI->isEnabled());

  // A read-only contact loads nothing.
  FocusContact(Bo);
  QTest::mouseClick(Form->ContAva2PB, Qt::LeftButton);
  // Still 1 from Ann's click: for a read-only contact the picker isn't even opened.
  EXPECT_EQ(Asked, 1);
  EXPECT_FALSE(Reloaded(Bo)->Items(0)->HasPicture());
}

TEST_F(ContactsFormPaneTabsTest, InCardModeThePhotoMenuHidesSaveAndTheTagsStandBesideTheNameLine)
{
  // Set before the form opens, so that it starts in card mode.
  Params::Contacts.SplitMode = TContactsForm::ModeCards;
  const int64_t Ann = AddTagged("Ann", "red");
  OpenActive();
  FocusContact(Ann);
  Form->PhotoPMPopup();
  EXPECT_FALSE(Form->PhotoSaveMI->isVisible());
  EXPECT_EQ(Form->TagsPnl->parentWidget(), Form->ContNewPnl);
  EXPECT_TRUE(Form->TagsPnl->isVisibleTo(Form->ContNewPnl));
  // The name line ends where the tags begin.
  EXPECT_LE(Form->ContNewNameLbl->geometry().right(), Form->TagsPnl->x());
}

// The main window's tag shortcuts: the selected groups while the tree is active, else the
// selected contacts or collected addresses shown, read-only ones left alone.
TEST_F(ContactsFormPaneTabsTest, ATagShortcutTagsTheWritableSelectionOfTheActiveSide)
{
  Params::Options.EnabledModules[Params::mMail] = true;
  AddTagged("Ann", "");
  AddTagged("Bo", "", true);
  AddTagged("Cy", "");
  AddGroup("Team");
  {
    // The third constructor argument selects the collected addresses and the fourth, used for the
    // groups below, the groups. Reading an entry back needs the same kind of list.
    TContactList Collected(DB(), 0, true);
    TContact* Address = Collected.AddNew();
    Address->SetFieldByID(ContactField::FirstName, "from@mail.test");
    Address->Store(false);
    IDs["from@mail.test"] = Address->GetidItem();
  }
  const auto Tags = [this](const QString& Name) { return Reloaded(IDs.at(Name))->Items(0)->GetTags(); };
  const auto GroupTags = [this](const QString& Name) {
    TContactList Groups(DB(), 0, false, true);
    Groups.Load(QString::number(IDs.at(Name)));
    return Groups.Items(0)->GetTags();
  };
  OpenActive();
  ContactsActive();
  // Covers three outcomes at once: Ann is selected and writable, Bo is selected but read-only, Cy
  // is writable but not selected.
  SelectNames({"Ann", "Bo"});
  Form->AddTag("red");
  EXPECT_EQ(Tags("Ann"), "red");
  EXPECT_EQ(Tags("Bo"), "");
  EXPECT_EQ(Tags("Cy"), "");

  FocusGroupRow("Team");
  Form->GroupsVT->setFocus();
  // The enter handler is called by hand as well as setting the focus, since AddTag goes by which
  // side is active.
  Form->GroupsVTEnter(true);
  Form->AddTag("blue");
  EXPECT_EQ(GroupTags("Team"), "blue");
  // Ann keeps just "red", which shows that "blue" went to the group alone.
  EXPECT_EQ(Tags("Ann"), "red");

  // The collected addresses shown: the tag goes to the address selected there.
  FocusGroupRow("T207");
  ContactsActive();
  SelectNames({"from@mail.test"});
  Form->AddTag("green");
  TContactList Collected(DB(), 0, true);
  Collected.Load(QString::number(IDs.at("from@mail.test")));
  ASSERT_EQ(Collected.Count(), 1);
  EXPECT_EQ(Collected.Items(0)->GetTags(), "green");
  EXPECT_EQ(Tags("Ann"), "red");
}

// The card's membership button puts the shown contact into the groups ticked, stored on OK.
TEST_F(ContactsFormPaneTabsTest, TheCardsMembershipButtonStoresTheGroupsTicked)
{
  Params::Contacts.SplitMode = TContactsForm::ModeCards;
  const int64_t Ann = AddTagged("Ann", "");
  // Ann starts as a member of G only, so finding her in H later can only come from the dialog.
  AddGroup("G", 1, 0, {"Ann"});
  AddGroup("H");
  OpenActive();
  FocusContact(Ann);
  QToolButton* Button = Form->CardRows("ContNewMembPan").value(0)->findChild<QToolButton*>("MembershBtn");
  ASSERT_NE(Button, nullptr);
  // Registered before the click, so the handler is already waiting when the dialog opens. It finds
  // H by the text in column 1, ticks it and confirms.
  WhenShown<TMembershDialog>([](TMembershDialog* Dialog) {
    auto& Model = Dialog->GroupsVT->Model();
    Model.ForEachNode([&](TTreeNode& Node) {
      if (Model.OnGetText(Node, 1) == "H")
        Dialog->SetChecked(&Node, true);
    });
    Dialog->OKBtn->click();
  });
  Button->click();
  QTest::qWait(50);
  TContactList Groups(DB(), 0, false, true);
  Groups.Load(QString::number(IDs.at("H")));
  // The cast relies on the list having been opened for groups.
  auto* H = static_cast<TContactGroup*>(Groups.Items(0));
  EXPECT_TRUE(H->GetLoadedContacts().contains(QString::number(Ann)));
  // The row is looked up again instead of being kept from before the click, so the check holds
  // even if the card rebuilt its rows.
  const QLabel* Label = Form->CardRows("ContNewMembPan").value(0)->findChild<QLabel*>("MembershLbl");
  ASSERT_NE(Label, nullptr);
  EXPECT_TRUE(Label->text().contains("H")) << Label->text().toStdString();
}

TEST_F(ContactsFormPaneTabsTest, AReadOnlyContactsCardHasNoMembershipButton)
{
  Params::Contacts.SplitMode = TContactsForm::ModeCards;
  const int64_t Bo = AddTagged("Bo", "", true);
  AddGroup("G", 1, 0, {"Bo"});
  OpenActive();
  FocusContact(Bo);
  // Bo's group gives the card a membership row, so the missing button isn't just a missing row.
  // The check also guards the next line, as value(0) of an empty list is a null pointer.
  ASSERT_FALSE(Form->CardRows("ContNewMembPan").isEmpty());
  EXPECT_EQ(Form->CardRows("ContNewMembPan").value(0)->findChild<QToolButton*>("MembershBtn"), nullptr);
}
