/*
 * Tests the dialog that edits the saved and the remembered subjects, and the drop-down list made
 * from them. Both lists live in the object SubjectOptions() refers to, which the fixture fills
 * before a dialog is built. Some tests build the dialog themselves and call its actions; those
 * that need its result go through ManageSubjects, with a WhenShown callback registered beforehand
 * to work the open dialog. Rows gives the tree as text, "+" for a ticked subject and "-" for one
 * of the history.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "DialogDriver.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "foundation/core/Prompt.h"
#include "mail/ui/ManageSubjectsDialog.h"

using namespace ZelkTest;

namespace
{
// Two saved subjects and three of the history, restored after each test.
class ManageSubjectsDialogTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // Taken as a copy, since SubjectOptions() gives a reference and the next line overwrites what
    // it refers to.
    Kept = SubjectOptions();
    SubjectOptions() = {{"Saved 1", "Saved 2"}, {"Sent 1", "Sent 2", "Sent 3"}, false};
  }
  void TearDown() override { SubjectOptions() = Kept; }

  static QStringList Rows(const TManageSubjectsDialog& Dialog)
  {
    QStringList Texts;
    for (int Row = 0; Row < Dialog.SubjectsVT->topLevelItemCount(); ++Row)
    {
      const QTreeWidgetItem* Item = Dialog.SubjectsVT->topLevelItem(Row);
      // The tick is in column 0 and the subject in column 1, so a ticked "Saved 1" reads "+Saved
      // 1".
      Texts << (Item->checkState(0) == Qt::Checked ? "+" : "-") + Item->text(1);
    }
    return Texts;
  }
  static void Tick(TManageSubjectsDialog& Dialog, const QString& Subject, bool On)
  {
    const auto Found = Dialog.SubjectsVT->findItems(Subject, Qt::MatchExactly, 1);
    // Guards Found[0] against an empty result. In a helper an ASSERT leaves only the helper, so
    // the calling test goes on.
    ASSERT_EQ(Found.size(), 1) << Subject.toStdString();
    // Changing the item makes the tree report a changed item, which lets the dialog move the row
    // without a simulated click.
    Found[0]->setCheckState(0, On ? Qt::Checked : Qt::Unchecked);
  }
  static QLineEdit* Editor(TManageSubjectsDialog& Dialog) { return Dialog.SubjectEditor(); }

  TSubjectOptions Kept;
};

TEST_F(ManageSubjectsDialogTest, ShowsSavedSubjectsTickedAboveTheHistory)
{
  TManageSubjectsDialog Dialog;
  EXPECT_EQ(Rows(Dialog), QStringList({"+Saved 1", "+Saved 2", "-Sent 1", "-Sent 2", "-Sent 3"}));
}

TEST_F(ManageSubjectsDialogTest, TheDropDownListsSavedThenTenRememberedThenTheDialog)
{
  TTestLanguage Language({}, {{6233, "Manage"}});
  QStringList Twelve;
  // Two more than the history keeps, so "Sent 11" and "Sent 12" are cut. "Sent 12" is therefore a
  // new subject put above a full list, while "Sent 4" is taken out of its place: the rest goes on
  // with Ten.mid(4), that is "Sent 5".
  for (int I = 1; I <= 12; ++I)
    Twelve << QStringLiteral("Sent %1").arg(I);
  const QStringList Ten = Twelve.mid(0, 10);
  const struct
  {
    const char* Name;
    QString Subject;
    QStringList Entries;
    int Selected;
  } Cases[] = {
    {"no subject", QString(), QStringList{"Saved 1", "Saved 2"} + Ten + QStringList{"Manage..."}, -1},
    {"a listed subject moves up", "Sent 4",
     QStringList{"Sent 4", "Saved 1", "Saved 2", "Sent 1", "Sent 2", "Sent 3"} + Ten.mid(4) + QStringList{"Manage..."}, 0},
    {"a new subject goes on top", "Other", QStringList{"Other", "Saved 1", "Saved 2"} + Ten + QStringList{"Manage..."}, 0},
    {"a cut subject is new again", "Sent 12",
     QStringList{"Sent 12", "Saved 1", "Saved 2"} + Ten + QStringList{"Manage..."}, 0},
  };
  for (const auto& Case : Cases)
  {
    // Refilled for each case because the call itself shortens the stored history to ten.
    SubjectOptions().RememberedSubjects = Twelve;
    // Starts at a value that no case expects, so a call that left it alone would fail.
    int Selected = 7;
    EXPECT_EQ(SubjectDropDownEntries(Case.Subject, Selected), Case.Entries) << Case.Name;
    EXPECT_EQ(Selected, Case.Selected) << Case.Name;
    EXPECT_EQ(SubjectOptions().RememberedSubjects, Ten) << Case.Name << ": the history keeps ten";
  }
}

TEST_F(ManageSubjectsDialogTest, ATickMovesTheRowToTheEndOfTheTickedRows)
{
  const struct
  {
    const char* Name;
    QStringList Saved;
    const char* Subject;
    bool On;
    QStringList Rows;
  } Cases[] = {
    {"ticked under the other ticked rows", {"Saved 1", "Saved 2"}, "Sent 2", true,
     {"+Saved 1", "+Saved 2", "+Sent 2", "-Sent 1", "-Sent 3"}},
    {"unticked goes below the ticked rows", {"Saved 1", "Saved 2"}, "Saved 1", false,
     {"+Saved 2", "-Saved 1", "-Sent 1", "-Sent 2", "-Sent 3"}},
    {"ticked with none ticked goes to the top", {}, "Sent 3", true, {"+Sent 3", "-Sent 1", "-Sent 2"}},
    {"the last ticked one unticked stays", {"Saved 1"}, "Saved 1", false, {"-Saved 1", "-Sent 1", "-Sent 2", "-Sent 3"}},
  };
  for (const auto& Case : Cases)
  {
    // Set before the dialog is built, which takes its rows from the options.
    SubjectOptions().SavedSubjects = Case.Saved;
    TManageSubjectsDialog Dialog;
    Tick(Dialog, Case.Subject, Case.On);
    EXPECT_EQ(Rows(Dialog), Case.Rows) << Case.Name;
    // The moved row must stay the current one, so that the keyboard goes on from the subject just
    // ticked.
    EXPECT_EQ(Dialog.SubjectsVT->currentItem()->text(1), Case.Subject) << Case.Name;
  }
}

TEST_F(ManageSubjectsDialogTest, OKStoresTheRowsInTheirOrderAndCancelNothing)
{
  for (const bool OK : {true, false})
  {
    // The pass with OK changes the options, so the pass with Cancel needs the starting lists
    // again.
    SetUp();
    // Registered before ManageSubjects, which returns only when the dialog is closed; the callback
    // has to press a button in it.
    WhenShown<TManageSubjectsDialog>([OK](TManageSubjectsDialog* Dialog) {
      Tick(*Dialog, "Sent 2", true);
      // setChecked does not send the clicked signal, and the history is kept here, whereas a click
      // offers to delete it.
      Dialog->DontSaveCB->setChecked(true);
      (OK ? Dialog->OKBtn : Dialog->CancelBtn)->click();
    });
    EXPECT_EQ(ManageSubjects(nullptr), OK);
    if (OK)
    {
      EXPECT_EQ(SubjectOptions().SavedSubjects, QStringList({"Saved 1", "Saved 2", "Sent 2"}));
      // "Sent 2" was ticked, so it has left the history for the end of the saved subjects.
      EXPECT_EQ(SubjectOptions().RememberedSubjects, QStringList({"Sent 1", "Sent 3"}));
      EXPECT_TRUE(SubjectOptions().DontRememberSubjects);
    }
    else
    {
      EXPECT_EQ(SubjectOptions().SavedSubjects, QStringList({"Saved 1", "Saved 2"}));
      EXPECT_EQ(SubjectOptions().RememberedSubjects, QStringList({"Sent 1", "Sent 2", "Sent 3"}));
      EXPECT_FALSE(SubjectOptions().DontRememberSubjects);
    }
  }
}

TEST_F(ManageSubjectsDialogTest, AnAddedSubjectIsTypedInPlaceAndAnEmptyOneGoesAgain)
{
  TManageSubjectsDialog Dialog;
  Dialog.show();
  // Escape comes first and must leave no row behind; the final list then holds just the one
  // subject typed in the second pass, ticked and on top.
  for (const bool Cancel : {true, false})
  {
    Dialog.AddExecute();
    QLineEdit* Edit = Editor(Dialog);
    ASSERT_NE(Edit, nullptr);
    EXPECT_FALSE(Dialog.AddAction->isEnabled()) << "no second row while one is edited";
    // The key events go to the editor, which needs the focus for Escape and Return to end the
    // editing as they would for a user.
    ASSERT_TRUE(GiveFocus(Edit));
    if (Cancel)
      QTest::keyClick(Edit, Qt::Key_Escape);
    else
    {
      QTest::keyClicks(Edit, "New one");
      QTest::keyClick(Edit, Qt::Key_Return);
      // The view commits a typed subject from its event queue.
      QCoreApplication::processEvents();
    }
    EXPECT_FALSE(Dialog.Editing());
    EXPECT_TRUE(Dialog.isVisible()) << "Enter and Escape end the editing only";
  }
  EXPECT_EQ(Rows(Dialog), QStringList({"+New one", "+Saved 1", "+Saved 2", "-Sent 1", "-Sent 2", "-Sent 3"}));
}

TEST_F(ManageSubjectsDialogTest, OKWhileASubjectIsEditedKeepsWhatWasTyped)
{
  WhenShown<TManageSubjectsDialog>([](TManageSubjectsDialog* Dialog) {
    Dialog->AddExecute();
    // The second call comes while the first row is still being edited and must not add another: a
    // single new subject is expected in the result.
    Dialog->AddExecute();
    QLineEdit* Edit = Editor(*Dialog);
    ASSERT_NE(Edit, nullptr);
    QTest::keyClicks(Edit, "Typed");
    // A click made by the program does not move the focus, and no Return was sent, so the dialog
    // itself has to take over the text of the open editor.
    Dialog->OKBtn->click();
  });
  ASSERT_TRUE(ManageSubjects(nullptr));
  EXPECT_EQ(SubjectOptions().SavedSubjects, QStringList({"Typed", "Saved 1", "Saved 2"}));
}

TEST_F(ManageSubjectsDialogTest, DeleteTakesTheSelectedRowsAndFocusesTheNext)
{
  TManageSubjectsDialog Dialog;
  // Rows 1 and 2 are "Saved 2" and "Sent 1", one ticked and one not. The row that follows them,
  // "Sent 2", becomes the current one.
  Dialog.SubjectsVT->topLevelItem(1)->setSelected(true);
  Dialog.SubjectsVT->topLevelItem(2)->setSelected(true);
  Dialog.DeleteExecute();
  EXPECT_EQ(Rows(Dialog), QStringList({"+Saved 1", "-Sent 2", "-Sent 3"}));
  EXPECT_EQ(Dialog.SubjectsVT->currentItem()->text(1), "Sent 2");
  // Without this the row made current by the first deletion could be selected as well and would be
  // deleted together with "Saved 1".
  Dialog.SubjectsVT->clearSelection();
  Dialog.SubjectsVT->topLevelItem(0)->setSelected(true);
  Dialog.DeleteExecute();
  EXPECT_EQ(Dialog.SubjectsVT->currentItem()->text(1), "Sent 2");
}

TEST_F(ManageSubjectsDialogTest, NotRememberingOffersToDeleteTheHistory)
{
  for (const int Answer : {IDNO, IDYES})
  {
    // A new prompt and a new dialog for each answer, so that one question is counted per pass. No
    // dialog is accepted here, so the stored history is still full for the second pass.
    TTestPrompt Prompt;
    Prompt.MessageAnswers = {Answer};
    TManageSubjectsDialog Dialog;
    Dialog.DontSaveCB->click();
    EXPECT_EQ(Prompt.Messages.size(), 1);
    EXPECT_EQ(Rows(Dialog), Answer == IDYES ? QStringList({"+Saved 1", "+Saved 2"})
                                            : QStringList({"+Saved 1", "+Saved 2", "-Sent 1", "-Sent 2", "-Sent 3"}));
    // The answer decides about the history only; the box stays ticked after a no as well.
    EXPECT_TRUE(Dialog.DontSaveCB->isChecked());
  }
  // With the history empty only ticked rows are left, and the same click must raise no question.
  SubjectOptions().RememberedSubjects.clear();
  TTestPrompt Prompt;
  TManageSubjectsDialog Dialog;
  Dialog.DontSaveCB->click();
  EXPECT_TRUE(Prompt.Messages.isEmpty()) << "nothing to delete, nothing asked";
}
}
