#include "app/contacts/ContEditDialog.h"

#include "ContEditFixture.h"
#include "controls/tabs/PageControl.h"
#include "relations/attachments/AttachmFilesFrame.h"
#include "relations/attachments/AttachmFrame2.h"

#include <QAction>
#include <QCheckBox>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

using namespace ZelkTest;

// The contact editor's attachments: the strip at the foot of the field page that shows, the list
// on its own page when the user chose the list, and the files of a new contact written with it.
namespace
{
class ContEditAttachmentsTest : public ContEditFixture
{
};

TEST_F(ContEditAttachmentsTest, ANewContactsFilesAreWrittenWithItOnOKAndCancelWritesNothing)
{
  const struct
  {
    const char* Name;
    bool List;  // the user chose the list over the strip
    bool OK;
  } Cases[] = {{"strip, OK", false, true},
               {"strip, Cancel", false, false},
               {"list, OK", true, true},
               {"list, Cancel", true, false}};
  const QString File = FileNamed("minutes.txt");
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    Params::MainForm.AttFullMode[Params::mContacts] = Case.List;
    QPointer<TContEditDialog> Dialog = Open(0);
    const int64_t ID = Dialog->ContactId();
    Edit(*Dialog, 1)->setText("Ada");
    if (Case.List)
      AddThrough(*Dialog->AttachmFilesFrame2, File);
    else
      AddThrough(*Dialog->AttachmFilesFrame1, File);
    // Nothing reaches the vault before the contact does.
    EXPECT_EQ(Attachments(ID), 0);
    EXPECT_TRUE(Dialog->Modified());
    (Case.OK ? Dialog->OKBtn : Dialog->CancelBtn)->click();
    Settle();
    ASSERT_TRUE(Dialog.isNull());
    EXPECT_EQ(Rows("ContactEditView", ID), Case.OK ? 1 : 0);
    EXPECT_EQ(Attachments(ID), Case.OK ? 1 : 0);
    EXPECT_EQ(DB().ReadFieldAsUTF8String("select list(FileName) from AttachmentNameView where idParent=:P0", ID),
              Case.OK ? "minutes.txt" : "");
  }
}

TEST_F(ContEditAttachmentsTest, TheStripGoesToTheFootOfTheFieldPageThatShowsAndGivesWayToTheList)
{
  TContEditDialog* Dialog = Open(NewContact("Ann"));
  Dialog->show();
  Settle();
  TAttachmFrame2* Strip = Dialog->AttachmFilesFrame1;
  // The strip shows with its add chip while the contact has no file; the list's page is offered
  // only with the list.
  EXPECT_TRUE(Strip->isVisible());
  EXPECT_TRUE(Strip->AddBtn->isVisible());
  EXPECT_FALSE(Dialog->AttachmTabBtn->isVisibleTo(Dialog));
  for (TZELKTabSheet* Page : {Dialog->AllFieldsTS, Dialog->MainTS})
  {
    SCOPED_TRACE(Page->objectName().toStdString());
    Dialog->ShowPage(Page);
    Settle();
    EXPECT_EQ(Strip->parentWidget(), Page);
    EXPECT_EQ(Page->layout()->indexOf(Strip), Page->layout()->count() - 1);
    EXPECT_TRUE(Strip->isVisible());
  }
  delete Dialog;

  // With the list chosen, the strip stays hidden on either page and the list has its page.
  Params::MainForm.AttFullMode[Params::mContacts] = true;
  Dialog = Open(NewContact("Bob"));
  Dialog->show();
  Settle();
  EXPECT_TRUE(Dialog->AttachmTabBtn->isVisibleTo(Dialog));
  for (TZELKTabSheet* Page : {Dialog->AllFieldsTS, Dialog->MainTS})
  {
    Dialog->ShowPage(Page);
    Settle();
    EXPECT_FALSE(Dialog->AttachmFilesFrame1->isVisible());
  }
  Dialog->AttachmTabBtn->click();
  Settle();
  EXPECT_EQ(Dialog->PageControl1->ActivePage(), Dialog->AttachmTS);
  EXPECT_TRUE(Dialog->AttachmFilesFrame2->isVisible());
  EXPECT_TRUE(Dialog->AttachmTabBtn->isChecked());
  delete Dialog;
}

TEST_F(ContEditAttachmentsTest, TheReadOnlyBoxLocksBothFramesAndTheListsCountNamesItsPage)
{
  Params::MainForm.AttFullMode[Params::mContacts] = true;
  QPointer<TContEditDialog> Dialog = Open(NewContact("Ann"));
  AddThrough(*Dialog->AttachmFilesFrame2, FileNamed("a.txt"));
  // A stored contact's file is written at once, as in every editor, and counted on its button.
  EXPECT_EQ(Attachments(Dialog->ContactId()), 1);
  EXPECT_EQ(Dialog->AttachmTabBtn->text(), Dialog->AttachmTS->Caption());
  EXPECT_TRUE(Dialog->AttachmTS->Caption().contains(u'1')) << Dialog->AttachmTS->Caption().toStdString();
  for (const bool Ticked : {true, false})
  {
    SCOPED_TRACE(Ticked);
    Dialog->ReadOnlyCB->setChecked(Ticked);
    EXPECT_EQ(Dialog->AttachmFilesFrame2->ReadOnly(), Ticked);
    EXPECT_EQ(Dialog->AttachmFilesFrame1->ReadOnly(), Ticked);
    EXPECT_EQ(Dialog->AttachmFilesFrame2->AddAttachm->isEnabled(), !Ticked);
  }
  delete Dialog.data();
}

TEST_F(ContEditAttachmentsTest, AStoreRefusedAfterTheContactWasWrittenIsWrittenWholeByTheNextOK)
{
  // The vault refuses the membership row, which is written after the contact and its files.
  ASSERT_NO_FATAL_FAILURE(RefuseWrites("Assignees", "1=1"));
  const int64_t Group = NewGroup("G");
  SetRefusing(true);
  QPointer<TContEditDialog> Dialog = Open(0, Group);
  const int64_t ID = Dialog->ContactId();
  Edit(*Dialog, 1)->setText("Ada");
  AddThrough(*Dialog->AttachmFilesFrame1, FileNamed("minutes.txt"));
  Dialog->OKBtn->click();
  Settle();
  ASSERT_FALSE(Dialog.isNull());
  ASSERT_EQ(FPrompt.Messages.size(), 1);
  EXPECT_TRUE(FPrompt.Messages[0].contains("refused")) << FPrompt.Messages[0].toStdString();
  EXPECT_EQ(Rows("ContactEditView", ID), 0);
  EXPECT_EQ(Attachments(ID), 0);
  // Allowed again, the same window writes the contact, its file and its membership.
  SetRefusing(false);
  Dialog->OKBtn->click();
  Settle();
  EXPECT_TRUE(Dialog.isNull());
  EXPECT_EQ(Rows("ContactEditView", ID), 1);
  EXPECT_EQ(Stored(ID, 1), "Ada");
  EXPECT_EQ(Attachments(ID), 1);
  EXPECT_EQ(Rows("Assignees", ID), 1);
}
}  // namespace
