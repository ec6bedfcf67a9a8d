#include "app/contacts/ContEditDialog.h"

#include "ContEditFixture.h"
#include "app/contacts/ContTagBar.h"
#include "controls/TagEditFrame.h"
#include "controls/tabs/PageControl.h"
#include "relations/dialogs/FieldsGrid.h"

#include <QAction>
#include <QApplication>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

using namespace ZelkTest;

// The contact editor's pages chosen by the buttons above them, and its tool bar fitted to its
// width.
namespace
{
class ContEditPagesTest : public ContEditFixture
{
protected:
  // The editor of the contact shown, active, on its all-fields page.
  TContEditDialog* OpenOnAllFields(int64_t idContact)
  {
    TContEditDialog* Dialog = Open(idContact);
    Dialog->show();
    Dialog->activateWindow();
    QApplication::setActiveWindow(Dialog);
    Dialog->SecondTabBtn->click();
    Settle();
    return Dialog;
  }
};

TEST_F(ContEditPagesTest, EachPageButtonShowsItsPageAndOnlyTheActivePagesButtonIsChecked)
{
  TContEditDialog* Dialog = Open(NewContact("Ann", {{5, "ann@x.org"}}));
  Dialog->show();
  Settle();
  EXPECT_FALSE(Dialog->PageControl1->TabsShown());
  const struct
  {
    QToolButton* Button;
    TZELKTabSheet* Page;
  } Pages[] = {{Dialog->SecondTabBtn, Dialog->AllFieldsTS},
               {Dialog->ReferencesTabBtn, Dialog->ReferencesTS},
               {Dialog->MainTabBtn, Dialog->MainTS}};
  for (const auto& [Button, Page] : Pages)
  {
    Button->click();
    Settle();
    EXPECT_EQ(Dialog->PageControl1->ActivePage(), Page) << Button->objectName().toStdString();
    for (QToolButton* Other : {Dialog->MainTabBtn, Dialog->SecondTabBtn, Dialog->ReferencesTabBtn})
    {
      EXPECT_EQ(Other->isChecked(), Other == Button) << Other->objectName().toStdString();
      // The active page's caption is semibold; the widths stay, so the buttons do not jump.
      EXPECT_EQ(Other->font().weight() == QFont::DemiBold, Other == Button);
      EXPECT_GE(Other->width(), Other->fontMetrics().horizontalAdvance(Other->text()) + 20);
    }
  }
  // The related-items button takes its page's caption with the count of its links.
  EXPECT_EQ(Dialog->ReferencesTabBtn->text(), Dialog->ReferencesTS->Caption());
  // A page chosen otherwise (the grid's own steps, a test) checks its button too.
  Dialog->PageControl1->SetActivePage(Dialog->AllFieldsTS);
  Settle();
  EXPECT_TRUE(Dialog->SecondTabBtn->isChecked());
  EXPECT_FALSE(Dialog->MainTabBtn->isChecked());
}

TEST_F(ContEditPagesTest, TheFieldCommandsDropTheirTextsOnlyWhenTheToolBarIsShortOfRoom)
{
  TContEditDialog* Dialog = Open(NewContact("Ann"));
  Dialog->show();
  Settle();
  // Texts as long as a translation's.
  Dialog->AddField->setText("Add a field of your very own choosing");
  Dialog->EditFields->setText("Edit the whole list of the fields");
  Dialog->resize(1200, 560);
  Settle();
  EXPECT_EQ(Dialog->TagToolBar->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
  // At the window's smallest the status and read-only boxes leave no room for the texts.
  Dialog->resize(460, 400);
  Settle();
  EXPECT_EQ(Dialog->TagToolBar->toolButtonStyle(), Qt::ToolButtonIconOnly);
  // Every command stays on the bar, reachable and with its own image.
  for (QAction* Command : {Dialog->AddField, Dialog->EditFields, Dialog->SelectTagsAC})
  {
    EXPECT_TRUE(Dialog->TagToolBar->actions().contains(Command)) << Command->objectName().toStdString();
    EXPECT_FALSE(Command->icon().isNull()) << Command->objectName().toStdString();
  }
  Dialog->resize(1200, 560);
  Settle();
  EXPECT_EQ(Dialog->TagToolBar->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
}

TEST(ContEditNotesSplit, TheNotesSnapSoThatTheGridAboveShowsWholeRows)
{
  const struct
  {
    int Room, Proposed, RowStep, Notes;
  } cases[] = {
    // 300 above the notes are 14.3 rows of 21: 14 rows, the notes take the rest.
    {400, 100, 21, 107},
    // Already whole rows: the notes stay.
    {400, 107, 21, 107},
    // Past half a row the grid gives the row up.
    {400, 117, 21, 128},
    // Dragged to the page's foot or top, the notes stay within the room.
    {400, 400, 21, 400},
    {400, 0, 21, 2},
    // No rows to snap to: as proposed.
    {400, 90, 0, 90},
  };
  for (const auto& c : cases)
  {
    const int Notes = SnapNotesHeight(c.Room, c.Proposed, c.RowStep);
    EXPECT_EQ(Notes, c.Notes) << c.Room << " " << c.Proposed << " " << c.RowStep;
    if (c.RowStep > 0 && Notes > 1 && Notes < c.Room)
    {
      EXPECT_EQ((c.Room - Notes + 1) % c.RowStep, 0) << c.Proposed;
    }
  }
}

TEST_F(ContEditPagesTest, TheToolBarTagsAndNotesGoToTheFieldPageThatShows)
{
  TContEditDialog* Dialog = Open(NewContact("Ann"));
  Dialog->show();
  Dialog->activateWindow();
  QApplication::setActiveWindow(Dialog);
  Settle();
  QTest::keyClicks(Dialog->NotesMem->RichViewEdit, "Met at the #fair ");
  Settle();
  ASSERT_TRUE(Dialog->TagsPnl->isVisible());
  const auto Where = [&] {
    return std::tuple{Dialog->TagToolBar->parentWidget(), Dialog->ForTagsPan->parentWidget(),
                      Dialog->NotesMem->parentWidget()};
  };
  EXPECT_EQ(Where(), std::tuple(Dialog->MainTS, Dialog->MainTS, Dialog->NotesPan));
  EXPECT_FALSE(Dialog->TagsLine->isVisible());

  Dialog->SecondTabBtn->click();
  Settle();
  EXPECT_EQ(Where(), std::tuple(Dialog->AllFieldsTS, Dialog->AllFieldsTS, Dialog->NotesAllPan));
  // The tool bar first, the tags under it with their line, the grid and the notes below.
  EXPECT_EQ(Dialog->AllFieldsTS->layout()->indexOf(Dialog->TagToolBar), 0);
  EXPECT_EQ(Dialog->AllFieldsTS->layout()->indexOf(Dialog->ForTagsPan), 1);
  EXPECT_TRUE(Dialog->TagToolBar->isVisible());
  EXPECT_TRUE(Dialog->TagsLine->isVisible());
  EXPECT_TRUE(Dialog->NotesMem->isVisible());
  EXPECT_LT(Dialog->PersonalSG->mapTo(Dialog, QPoint()).y(), Dialog->NotesMem->mapTo(Dialog, QPoint()).y());
  // The grid, or the editor of its current row, has the focus.
  EXPECT_TRUE(Dialog->PersonalSG->parentWidget()->isAncestorOf(QApplication::focusWidget()));
  // The same notes: what was typed on one page goes on on the other, and a tag typed here
  // shows in the bar at once.
  Dialog->NotesMem->RichViewEdit->setFocus();
  Dialog->NotesMem->RichViewEdit->moveCursor(QTextCursor::End);
  QTest::keyClicks(Dialog->NotesMem->RichViewEdit, "and #later ");
  Settle();
  EXPECT_EQ(Dialog->Contact().GetTags(), "fair, later");
  EXPECT_EQ(Dialog->TagsPnl->TagButtons().size(), 2);

  Dialog->MainTabBtn->click();
  Settle();
  EXPECT_EQ(Where(), std::tuple(Dialog->MainTS, Dialog->MainTS, Dialog->NotesPan));
  EXPECT_EQ(Dialog->MainTS->layout()->indexOf(Dialog->TagToolBar), 0);
  EXPECT_FALSE(Dialog->TagsLine->isVisible());
  EXPECT_TRUE(Dialog->NotesMem->isVisible());
  EXPECT_TRUE(Dialog->NotesMem->GetText().contains("and #later"));
  // The related-items page leaves them where they were.
  Dialog->ReferencesTabBtn->click();
  Settle();
  EXPECT_EQ(Where(), std::tuple(Dialog->MainTS, Dialog->MainTS, Dialog->NotesPan));

  const int64_t ID = Dialog->ContactId();
  ASSERT_TRUE(Dialog->Save());
  TContactList Contacts(DB());
  Contacts.Load(QString::number(ID));
  ASSERT_EQ(Contacts.Count(), 1);
  EXPECT_TRUE(Contacts.Items(0)->GetNotesHTML().contains("and #later"));
}

TEST_F(ContEditPagesTest, OnTheAllFieldsPageTabGoesFromTheGridToTheNotesAndShiftTabBack)
{
  TContEditDialog* Dialog = OpenOnAllFields(NewContact("Ann", {{3, "555 1234"}}));
  TFieldsGrid& Grid = *Dialog->PersonalSG;
  Grid.setFocus();
  Grid.setCurrentCell(Grid.GroupsRow(), 1);
  QTest::keyClick(&Grid, Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), Grid.MembershAllBtn);
  QTest::keyClick(Grid.MembershAllBtn, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), Dialog->NotesMem->RichViewEdit);
  QTest::keyClick(Dialog->NotesMem->RichViewEdit, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_TRUE(Grid.parentWidget()->isAncestorOf(QApplication::focusWidget()));
  EXPECT_EQ(Grid.currentRow(), Grid.FieldRowCount() - 1);
  // Nothing was typed into the notes by the keys.
  EXPECT_TRUE(Dialog->NotesMem->RichViewEdit->toPlainText().isEmpty());
  // On the main page the notes keep the window's own order.
  Dialog->MainTabBtn->click();
  Settle();
  Dialog->NotesMem->RichViewEdit->setFocus();
  QTest::keyClick(Dialog->NotesMem->RichViewEdit, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_FALSE(Grid.parentWidget()->isAncestorOf(QApplication::focusWidget()));
}

TEST_F(ContEditPagesTest, TheGridLeavesRoomForTheNotesAndTheirHeightIsKeptForTheNextWindow)
{
  TContEditDialog* Dialog = Open(NewContact("Ann"));
  Dialog->resize(860, 760);
  Dialog->show();
  Dialog->SecondTabBtn->click();
  Settle();
  // The notes dragged low, then the window made lower: the page keeps room below the grid.
  const int Room = Dialog->Splitter1->sizes()[0] + Dialog->Splitter1->sizes()[1];
  Dialog->Splitter1->setSizes({Room - 20, 20});
  Dialog->resize(860, 460);
  Settle();
  const auto BelowGrid = [&] {
    return Dialog->AllFieldsTS->height() - Dialog->Splitter1->y() - Dialog->Splitter1->sizes()[0];
  };
  EXPECT_GE(BelowGrid(), 140);
  // The height the user gave the notes comes back in the next window.
  Dialog->resize(860, 760);
  Settle();
  const int Given = Dialog->Splitter1->sizes()[1] + 30;
  Dialog->Splitter1->setSizes({Dialog->Splitter1->sizes()[0] - 30, Given});
  Settle();
  delete Dialog;
  TContEditDialog* Next = Open(NewContact("Bob"));
  Next->resize(860, 760);
  Next->show();
  Next->SecondTabBtn->click();
  Settle();
  EXPECT_EQ(Next->Splitter1->sizes()[1], Given);
}
}  // namespace

// Ctrl+Enter stores the contact from wherever the keyboard is on the all-fields page: a text
// row's editor, a phone row's editor, the grid itself.
TEST_F(ContEditPagesTest, CtrlEnterInTheAllFieldsGridSavesTheContact)
{
  const struct
  {
    const char* Name;
    int32_t Field;
    bool OnGrid;  // the grid, not the row's editor, has the keyboard
  } Cases[] = {{"text row", 1, false}, {"phone row", 3, false}, {"grid", 1, true}};
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    QPointer<TContEditDialog> Dialog = OpenOnAllFields(NewContact("Ann", {{3, "555 1234"}}));
    const int64_t ID = Dialog->ContactId();
    TFieldsGrid& Grid = *Dialog->PersonalSG;
    Grid.setFocus();
    Grid.setCurrentCell(Grid.RowOfField(Case.Field), 1);
    Settle();
    QWidget* Keys = &Grid;
    if (!Case.OnGrid)
    {
      Keys = Grid.Overlay(Grid.currentRow()) ? Grid.Overlay(Grid.currentRow())->RichViewEdit
                                             : static_cast<QWidget*>(Grid.InplaceEditor());
      ASSERT_NE(Keys, nullptr);
      QTest::keyClick(Keys, Qt::Key_End);
      QTest::keyClicks(Keys, "9");
    }
    QTest::keyClick(Keys, Qt::Key_Return, Qt::ControlModifier);
    Settle();
    EXPECT_TRUE(Dialog.isNull());
    delete Dialog.data();
    EXPECT_EQ(Stored(ID, Case.Field), Case.OnGrid ? "Ann" : Case.Field == 1 ? "Ann9" : "555 12349");
  }
}
