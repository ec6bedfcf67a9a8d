#include "app/contacts/ContEditDialog.h"

#include "ContEditFixture.h"
#include "app/contacts/ContTagBar.h"
#include "controls/TagEditFrame.h"
#include "foundation/ui/TagChips.h"
#include "relations/tags/SelectTagsDialog.h"
#include "relations/tags/TagExplorerForm.h"

#include <QAction>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace ZelkTest;

// The contact editor's tag bar: tags typed in the texts, the buttons' sizes, hints and delete
// buttons, the read-only box, and a bar too narrow for its tags.
namespace
{
class ContEditTagsTest : public ContEditFixture
{
protected:
  int64_t TaggedContact(const QStringList& Tags)
  {
    TContactList Contacts(DB());
    TContact* Contact = Contacts.AddNew();
    Contact->SetFieldByID(1, "Ann");
    Contact->SetTags(Tags.join(','));
    Contact->Store(false);
    return Contact->GetidItem();
  }
  QString StoredTags(int64_t id)
  {
    TContactList Contacts(DB());
    Contacts.Load(QString::number(id));
    return Contacts.Count() == 1 ? Contacts.Items(0)->GetTags() : QStringLiteral("<none>");
  }
  static QStringList Shown(TContEditDialog& Dialog)
  {
    QStringList Tags;
    for (QToolButton* Button : Dialog.TagsPnl->TagButtons())
      Tags << Button->text();
    return Tags;
  }
};

TEST_F(ContEditTagsTest, ATagTypedInTheNotesOrATextRowShowsAtOnceAndIsStoredOnSave)
{
  const int64_t id = NewContact("Ann");
  TContEditDialog* Dialog = Open(id);
  Dialog->show();
  EXPECT_FALSE(Dialog->TagsPnl->isVisibleTo(Dialog));
  Dialog->NotesMem->RichViewEdit->setFocus();
  QTest::keyClicks(Dialog->NotesMem->RichViewEdit, "call #vip ");
  EXPECT_EQ(Shown(*Dialog), QStringList{"vip"});
  EXPECT_TRUE(Dialog->TagsPnl->isVisibleTo(Dialog));
  EXPECT_TRUE(Dialog->Modified());
  QLineEdit* Company = Edit(*Dialog, 2);
  ASSERT_NE(Company, nullptr);
  QTest::keyClicks(Company, "Lee #friend");
  EXPECT_EQ(Shown(*Dialog).size(), 1);
  QTest::keyClicks(Company, ",");
  EXPECT_EQ(Shown(*Dialog).size(), 2);
  EXPECT_TRUE(Shown(*Dialog).contains("friend"));
  ASSERT_TRUE(Dialog->Save());
  EXPECT_TRUE(StoredTags(id).contains("vip"));
  EXPECT_TRUE(StoredTags(id).contains("friend"));
}

TEST_F(ContEditTagsTest, ALongTagIsSizedForItsCutTextButHintedAndDeletedWhole)
{
  const QString Long = "abcdefghijklmnopqrst";  // 20 characters
  const int64_t id = TaggedContact({Long, "vip"});
  TContEditDialog* Dialog = Open(id);
  Dialog->show();
  QToolButton* Button = nullptr;
  for (QToolButton* Each : Dialog->TagsPnl->TagButtons())
    if (Each->text() == Long)
      Button = Each;
  ASSERT_NE(Button, nullptr);
  EXPECT_EQ(CropTag(Long), "abcdefghijklmno...");
  EXPECT_EQ(Button->toolTip(), Long);
  QToolButton* Delete = Dialog->TagsPnl->DeleteButton(Long);
  ASSERT_NE(Delete, nullptr);
  EXPECT_EQ(Button->width(), Button->fontMetrics().horizontalAdvance(CropTag(Long)) + 12 + Delete->width());
  Delete->click();
  Settle();
  EXPECT_EQ(Shown(*Dialog), QStringList{"vip"});
  EXPECT_EQ(Dialog->Contact().GetTags(), "vip");
  ASSERT_TRUE(Dialog->Save());
  EXPECT_EQ(StoredTags(id), "vip");
}

TEST_F(ContEditTagsTest, TheReadOnlyBoxTakesTheDeleteButtonsAndTheTagPickerAway)
{
  TContEditDialog* Dialog = Open(TaggedContact({"vip", "work"}));
  Dialog->show();
  EXPECT_NE(Dialog->TagsPnl->DeleteButton("vip"), nullptr);
  EXPECT_TRUE(Dialog->SelectTagsAC->isEnabled());
  Dialog->ReadOnlyCB->setChecked(true);
  EXPECT_EQ(Dialog->TagsPnl->TagButtons().size(), 2);
  EXPECT_EQ(Dialog->TagsPnl->DeleteButton("vip"), nullptr);
  EXPECT_EQ(Dialog->TagsPnl->DeleteButton("work"), nullptr);
  EXPECT_FALSE(Dialog->SelectTagsAC->isEnabled());
  for (QToolButton* Button : Dialog->TagsPnl->TagButtons())
    EXPECT_EQ(Button->width(), Button->fontMetrics().horizontalAdvance(Button->text()) + 12);
  // A tag shortcut of the main window adds nothing either.
  Dialog->AddTag("new");
  EXPECT_FALSE(Dialog->Contact().GetTags().contains("new"));
  Dialog->ReadOnlyCB->setChecked(false);
  EXPECT_NE(Dialog->TagsPnl->DeleteButton("vip"), nullptr);
  Dialog->AddTag("new");
  EXPECT_TRUE(Shown(*Dialog).contains("new"));
}

TEST_F(ContEditTagsTest, ManyTagsInANarrowWindowShrinkInProportionOnceTheResizeSettles)
{
  QStringList Tags;
  for (int i = 0; i < 12; ++i)
    Tags << QStringLiteral("tag%1").arg(i) + QString(i % 3 * 4, u'x');
  TContEditDialog* Dialog = Open(TaggedContact(Tags));
  Dialog->resize(900, 560);
  Dialog->show();
  QApplication::processEvents();
  Dialog->resize(460, 560);
  QApplication::processEvents();
  EXPECT_TRUE(Dialog->ResizeTimer->isActive());
  EXPECT_EQ(Dialog->ResizeTimer->interval(), 250);
  QTest::qWait(400);
  EXPECT_FALSE(Dialog->ResizeTimer->isActive());
  const QList<QToolButton*> Buttons = Dialog->TagsPnl->TagButtons();
  ASSERT_EQ(Buttons.size(), 12);
  EXPECT_LE(Buttons.last()->geometry().right(), Dialog->TagsPnl->width());
  // The longer tags keep the wider buttons.
  for (int i = 0; i + 2 < 12; i += 3)
  {
    EXPECT_LE(Buttons[i]->width(), Buttons[i + 1]->width());
    EXPECT_LT(Buttons[i]->width(), Buttons[i + 2]->width());
  }
}
}  // namespace

namespace
{
// The tag picker and the tag explorer as the editor opens them: the picker's choice reaches the
// bar and the contact only on OK, and a tag's button shows the explorer on that tag.
class ContEditTagDialogsTest : public ContEditTagsTest
{
protected:
  void TearDown() override
  {
    DoneTagExplorer();
    ContEditTagsTest::TearDown();
  }
};

TEST_F(ContEditTagDialogsTest, ThePickersChoiceReachesTheBarOnlyOnOK)
{
  // A tag another contact carries is one the picker offers.
  TaggedContact({"fair"});
  const int64_t ID = TaggedContact({"vip"});
  TContEditDialog* Dialog = Open(ID);
  Dialog->show();
  Settle();
  const struct
  {
    const char* What;
    bool OK;
    QStringList Shown;
  } cases[] = {{"Cancel", false, {"vip"}}, {"OK", true, {"fair", "vip"}}};
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.What);
    bool Asked = false;
    WhenShown<TSelectTagsDialog>([&](TSelectTagsDialog* Picker) {
      Asked = true;
      EXPECT_EQ(Picker->TagState("vip"), TSelectTagsDialog::tsChecked);
      Picker->SetNodeState("fair", TSelectTagsDialog::tsChecked);
      (c.OK ? Picker->OKBtn : Picker->CancelBtn)->click();
    });
    Dialog->SelectTagsAC->trigger();
    Settle();
    EXPECT_TRUE(Asked);
    QStringList Tags = Shown(*Dialog);
    Tags.sort();
    EXPECT_EQ(Tags, c.Shown);
    EXPECT_EQ(Dialog->Modified(), c.OK);
  }
  ASSERT_TRUE(Dialog->Save());
  EXPECT_EQ(ReadTagsText(StoredTags(ID)), (QStringList{"fair", "vip"}));
  // With the read-only box ticked the picker does not open.
  Dialog->ReadOnlyCB->setChecked(true);
  EXPECT_FALSE(Dialog->SelectTagsAC->isEnabled());
  TDialogCounter<TSelectTagsDialog> Pickers;
  Dialog->SelectTagsAC->trigger();
  Settle();
  EXPECT_EQ(Pickers.Count(), 0);
}

TEST_F(ContEditTagDialogsTest, ATagsButtonShowsTheExplorerOnThatTagWithTheContactsTags)
{
  const int64_t ID = TaggedContact({"fair", "vip"});
  TContEditDialog* Dialog = Open(ID);
  Dialog->show();
  Settle();
  QToolButton* Vip = nullptr;
  for (QToolButton* Button : Dialog->TagsPnl->TagButtons())
    if (Button->toolTip() == "vip")
      Vip = Button;
  ASSERT_NE(Vip, nullptr);
  Vip->click();
  TTagExplorerForm* Explorer = TagExplorer();
  ASSERT_NE(Explorer, nullptr);
  // Its first refresh, which its timer brings, takes the clicked tag and clears it: what the
  // explorer was handed is looked at before an event loop can run that timer.
  Explorer->UpdateTimer->stop();
  EXPECT_EQ(Explorer->FCurrentTag, "vip");
  EXPECT_EQ(Explorer->FCurrentItemTags, "fair,vip");
  EXPECT_EQ(Explorer->FItem, &Dialog->Contact());
  Settle();
  // Its refresh at once instead of after its timer: the clicked tag is the one selected.
  Explorer->UpdateTimerTag = 1;
  Explorer->UpdateTimerTimer();
  EXPECT_EQ(Explorer->SelectedTags(), QStringList{"vip"});
  // Looking at a tag changes nothing of the contact.
  EXPECT_FALSE(Dialog->Modified());
}
}  // namespace
