/*
 * Drives one contacts view against a real test vault and compares what it shows with what was
 * stored. Most tests write accounts, contacts, groups or templates through lists of their own,
 * call Open, then change the chosen group, the search text, the layout or the vault and read the
 * tree, the list or painted pixels back. Fills run in steps on the event loop, so WaitForFill
 * stands between a change and the check of its rows. Params and the static flags of TContactsForm
 * outlive a single view: they are set before the call that should take them up, such as Open,
 * UpdateGroups or UpdateContacts.
 */
#include "ContactsFormFixture.h"
#include "app/contacts/ContactsForm.h"

#include "ModelTestVault.h"
#include "SettingsSandbox.h"
#include "TestLanguage.h"
#include "app/contacts/ContactUndoKinds.h"
#include "controls/SearchEdit.h"
#include "foundation/db/DB.h"
#include "foundation/db/DBEvents.h"
#include "foundation/db/ScopedAccessState.h"
#include "foundation/settings/Params.h"
#include "foundation/text/Colors.h"
#include "foundation/ui/Scaling.h"
#include "foundation/ui/TreeNodes.h"
#include "model/types/Account.h"
#include "model/types/ContactList.h"
#include "model/views/ContactView.h"
#include "app/contacts/ContactsPaint.h"
#include "app/contacts/ContactsRowDelegate.h"
#include "foundation/core/Picture.h"
#include "model/views/Field.h"
#include "model/views/GroupView.h"
#include "model/items/ItemAccess.h"
#include "model/items/Template.h"
#include "model/items/UndoStack.h"
#include "sync/threads/SyncThread.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QSplitter>
#include <QStackedWidget>
#include <QMouseEvent>
#include <QPalette>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace ZelkTest;

// The contacts view over a vault: the groups tree, the list's fill and its restarts, the
// columns per group, the events that flag changes, the selection from outside and the layout
// kept from run to run.

TEST_F(ContactsFormTest, TheTreeShowsTheDefaultAccountAndAnAccountThatHasContactsOrASyncProfileForThem)
{
  AddAccount(7, "Work");
  struct TCase
  {
    const char* Name;
    std::function<void()> Arrange;
    QStringList Rows;
  };
  // The cases run in order on one vault, and each opens a new view. The profile inserted by the
  // second case is therefore the only difference from the first, where account 7 exists but stays
  // out of the tree.
  const TCase Cases[] = {
    {"no contacts", [] {}, {"T237", "+"}},
    {"a WebDAV profile with contacts",
     [this] {
       // ItemTypes is the value that counts here: 1 brings the account in, while the next test
       // inserts the same row with 2 and the account stays out.
       DB().ExecSQLStrings(1,
                           "insert into ThreadView (idThread,LastChanged,SyncType,Name,ItemTypes) "
                           "values(7,current_timestamp,24,'dav',1)",
                           false);
     },
     {"T237", "Work", "+"}},
  };
  for (const TCase& Case : Cases)
  {
    Case.Arrange();
    Open();
    EXPECT_EQ(TreeRows(), Case.Rows) << Case.Name;
  }
}

TEST_F(ContactsFormTest, AProfileWithoutContactsLeavesAnAccountOutUntilItHoldsAContact)
{
  AddAccount(7, "Work");
  DB().ExecSQLStrings(1,
                      "insert into ThreadView (idThread,LastChanged,SyncType,Name,ItemTypes) "
                      "values(7,current_timestamp,24,'dav',2)",
                      false);
  Open();
  EXPECT_EQ(TreeRows(), QStringList({"T237", "+"}));
  AddContact("Ann", 7);
  // The contact was stored through a list outside the view, so the flag is raised by hand before
  // UpdateGroups. The view's DBEvent raises the same flag for "GROUP".
  TContactsForm::GroupsChanged = true;
  Form->UpdateGroups();
  EXPECT_EQ(TreeRows(), QStringList({"T237", "Work", "+"}));
}

TEST_F(ContactsFormTest, AGroupHangsUnderItsParentOnlyWithinItsOwnAccount)
{
  AddAccount(7, "Work");
  AddContact("Ann", 7);
  const int64_t Family = AddGroup("Family");
  AddGroup("Cousins", 1, Family);
  // A parent in another account leaves the group at its own account's top.
  AddGroup("Team", 7, Family);
  Open();
  // Two spaces of indent stand for one level. Cousins is on the second level below Family, while
  // Team is on the first level below Work although its parent id names Family.
  EXPECT_EQ(TreeRows(), QStringList({"T237", "  Family", "    Cousins", "Work", "  Team", "+"}));
}

TEST_F(ContactsFormTest, TheCollectedAddressesShowOnlyWithMailOnAndACollectedAddress)
{
  // The third constructor argument asks for the collected addresses; groups are asked for with the
  // fourth, as in the undo test further down.
  TContactList Collected(DB(), 0, true);
  TContact* Address = Collected.AddNew();
  Address->SetFieldByID(1, "from@mail.test");
  Address->Store(false);
  Open();
  EXPECT_EQ(TreeRows(), QStringList({"T237", "+"}));
  Form.reset();
  // The same vault is opened twice and only this option changes in between, so the extra row T207
  // comes from it. The address alone, checked just before, does not bring the row.
  Params::Options.EnabledModules[Params::mMail] = true;
  Open();
  EXPECT_EQ(TreeRows(), QStringList({"T237", "T207", "+"}));
}

TEST_F(ContactsFormTest, ChoosingAGroupShowsItsMembersAndTheAccountShowsAllOfItsContacts)
{
  AddContact("Ann");
  AddContact("Bob");
  AddContact("Cyd");
  AddGroup("Friends", 1, 0, {"Ann", "Cyd"});
  Open();
  EXPECT_EQ(ShownNames(), QStringList({"Ann", "Bob", "Cyd"}));
  // The status text at index 1 carries the number of listed contacts, here all three.
  EXPECT_EQ(Status[1], "N3");
  FocusGroupRow("Friends");
  EXPECT_EQ(ShownNames(), QStringList({"Ann", "Cyd"}));
  // Going back to the account has to drop the group's restriction, so Bob must return to the list.
  FocusGroupRow("T237");
  EXPECT_EQ(ShownNames(), QStringList({"Ann", "Bob", "Cyd"}));
}

TEST_F(ContactsFormTest, TheFoundLabelCountsAndAnEmptyResultSaysWhatWasNotFound)
{
  AddContact("Bertha");
  AddContact("Albert");
  AddContact("Carl");
  Open();
  EXPECT_TRUE(Form->FindLbl->isHidden());
  struct TCase
  {
    const char* Typed;
    QStringList Shown;
    // Null means that the label must be hidden; its text is then not compared.
    const char* Label;
    bool Empty;
  };
  // The texts are typed one after another into the same view. "ber" is found inside a name and
  // whatever its case, so it gives both Albert and Bertha. The empty text comes last to show that
  // it takes back both the label and the message left by "zzz".
  const TCase Cases[] = {
    {"ber", {"Albert", "Bertha"}, "F2", false},
    {"zzz", {}, "none", true},
    {"", {"Albert", "Bertha", "Carl"}, nullptr, false},
  };
  for (const TCase& Case : Cases)
  {
    Form->FindCB->setText(Case.Typed);
    WaitForFill();
    EXPECT_EQ(ShownNames(), Case.Shown) << Case.Typed;
    EXPECT_EQ(Form->FindLbl->isVisible(), Case.Label != nullptr) << Case.Typed;
    if (Case.Label)
    {
      EXPECT_EQ(Form->FindLbl->text(), Case.Label) << Case.Typed;
    }
    EXPECT_EQ(Form->EmptyLbl->isVisible(), Case.Empty) << Case.Typed;
  }
}

TEST_F(ContactsFormTest, TextsTypedDuringALongFillEndInOneListForTheLastText)
{
  Open();
  // 20,000 contacts in the list itself, so that no store is needed.
  TContactList& Contacts = Form->Contacts();
  // Padding to five digits gives c00000 to c19999, which makes the matches easy to count: "c0"
  // finds 10,000 names, "c00" 1,000, "c1" 10,000 and "needle" just the one added last.
  for (int I = 0; I < 20000; ++I)
    Contacts.AddNew()->SetFieldByID(1, QStringLiteral("c%1").arg(I, 5, 10, QChar(u'0')));
  Contacts.AddNew()->SetFieldByID(1, "needle");
  // Zero keeps the fill from ending before the next text is typed; the asserts on Loading below
  // rest on that. The value is static and so is set on the class, not on this view.
  TContactsForm::FillPauseMs = 0;
  const int Before = Form->FillsDone();
  Form->FindCB->setText("c0");
  ASSERT_TRUE(Form->Loading());
  EXPECT_FALSE(Form->EditAction->isEnabled());
  for (const char* Typed : {"c00", "c1", "needle"})
  {
    // Each keystroke reaches the fill at one of its pauses.
    QApplication::processEvents();
    ASSERT_TRUE(Form->Loading());
    Form->FindCB->setText(Typed);
  }
  WaitForFill();
  // Four texts were typed but the counter rises by one: a fill that a new text overtakes is not
  // counted as done, and only the last one reaches its end.
  EXPECT_EQ(Form->FillsDone(), Before + 1);
  EXPECT_EQ(ShownNames(), QStringList({"needle"}));
  // The item commands are back (Edit itself waits for the list's focus).
  EXPECT_TRUE(Form->AddAction->isEnabled());
}

TEST_F(ContactsFormTest, AFillStopsWhenTheViewGoesAway)
{
  Open();
  for (int I = 0; I < 5000; ++I)
    Form->Contacts().AddNew()->SetFieldByID(1, QString::number(I));
  TContactsForm::FillPauseMs = 0;
  Form->FindCB->setText("1");
  ASSERT_TRUE(Form->Loading());
  Form.reset();
  // The fill's next step was bound to the view and does not run.
  QApplication::processEvents();
  // With the view gone there is nothing left to compare. Getting here is the result, since a step
  // still run for the destroyed view would have used freed memory while the events were processed.
  SUCCEED();
}

TEST_F(ContactsFormTest, AGroupsEventWhileHiddenOnlyFlagsAndTheNextShowStartsOneRefresh)
{
  Open();
  Form->hide();
  // The flags are static and may still be set from opening the view or from earlier work, so they
  // are cleared for the events below to be the only cause of a change.
  TContactsForm::GroupsChanged = false;
  TContactsForm::ContactsChanged = false;
  TContactsForm::FieldsChanged = false;
  // An event for another kind of item must leave all three flags alone.
  Form->DBEvent("TASK");
  EXPECT_FALSE(TContactsForm::GroupsChanged || TContactsForm::ContactsChanged || TContactsForm::FieldsChanged);
  const int Before = Form->GroupRefreshes();
  Form->DBEvent("GROUP");
  EXPECT_TRUE(TContactsForm::GroupsChanged);
  EXPECT_FALSE(TContactsForm::ContactsChanged);
  // The counter and the thread count are both checked: while the view is hidden, the event neither
  // counts as a refresh nor leaves a thread running for the groups.
  EXPECT_EQ(Form->GroupRefreshes(), Before);
  EXPECT_EQ(SyncThreadCount(&Form->GrView().GetGroups()), 0);
  Form->show();
  // The refresh starts once the show is done (and may have ended by now).
  for (int I = 0; I < 100 && Form->GroupRefreshes() == Before; ++I)
    QTest::qWait(10);
  // The loop above ends as soon as the counter moves, or after about one second (100 times 10 ms).
  // This further wait gives a second, unwanted refresh the time to show, so that Before + 1 really
  // means one.
  QTest::qWait(50);
  EXPECT_EQ(Form->GroupRefreshes(), Before + 1);
  EXPECT_EQ(SyncThreadCount(&Form->Contacts()), 0);
}

TEST_F(ContactsFormTest, EachGroupKeepsItsOwnColumnsAndTheTopRowsTheirKeys)
{
  AddAccount(7, "Work");
  AddContact("Ann");
  AddContact("Bob", 7);
  AddGroup("A", 1, 0, {"Ann"});
  AddGroup("B", 1, 0, {"Ann"});
  Open();
  // The columns are kept under a key: 0 for the default account's row, 1 for Work although its
  // account id is 7, and for a group its own item id.
  EXPECT_EQ(Form->ColumnsKey(), 0);
  FocusGroupRow("Work");
  EXPECT_EQ(Form->ColumnsKey(), 1);
  FocusGroupRow("A");
  EXPECT_EQ(Form->ColumnsKey(), IDs["A"]);
  const int Column = Form->ContView().FindFieldColumn(1);
  ASSERT_GE(Column, 0);
  // The column is hidden on the header itself, as a user's change would leave it. Switching to B
  // must keep that state for A, and coming back to A must restore it.
  Form->ContactsVT->header()->setSectionHidden(Column, true);
  FocusGroupRow("B");
  // The column is looked up by its field again after each switch, because its position belongs to
  // the columns of the group now chosen.
  EXPECT_FALSE(Form->ContactsVT->header()->isSectionHidden(Form->ContView().FindFieldColumn(1)));
  FocusGroupRow("A");
  EXPECT_TRUE(Form->ContactsVT->header()->isSectionHidden(Form->ContView().FindFieldColumn(1)));
}

TEST_F(ContactsFormTest, SelectRecordShowsAContactThatTheChosenGroupHides)
{
  AddContact("Ann");
  AddContact("Bob");
  AddGroup("Friends", 1, 0, {"Ann"});
  Open();
  FocusGroupRow("Friends");
  const int Fills = Form->FillsDone();
  // A group is selected in the tree without a fill.
  Form->SelectRecord(QString(), IDs["Friends"]);
  EXPECT_EQ(Form->FillsDone(), Fills);
  // Bob is not a member of Friends, so selecting him has to leave the group and fill the list
  // again. That is why the wait comes before the selected contact is read.
  Form->SelectRecord(QString(), IDs["Bob"]);
  WaitForFill();
  EXPECT_EQ(Form->GetSelectedGroup(), nullptr);
  ASSERT_NE(Form->GetSelectedContact(), nullptr);
  EXPECT_EQ(Form->GetSelectedContact()->GetidItem(), IDs["Bob"]);
}

TEST_F(ContactsFormTest, TheSplitModeAndThePaneSizesSurviveARestart)
{
  Params::InitParam();
  AddContact("Ann");
  Open();
  // Index 2 is the card mode, in which the list has no header.
  Form->SplitModeActions[2]->trigger();
  WaitForFill();
  EXPECT_EQ(Form->SplitMode(), TContactsForm::ModeCards);
  EXPECT_TRUE(Form->ContactsVT->isHeaderHidden());
  Form->Splitter1->setSizes({420, 580});
  Form->Splitter2->setSizes({150, 270});
  // From here the order makes up the restart: the view hands over its layout while it still
  // exists, then the parameters are saved, reset and read again, and only then is a new view
  // opened. Saving after the reset would keep the defaults instead.
  Form->SaveData();
  // The sizes are read back rather than taken from the calls above, since a splitter adjusts the
  // requested sizes to the room it has.
  const QList<int> Lists = Form->Splitter1->sizes();
  const QList<int> Groups = Form->Splitter2->sizes();
  Form.reset();
  Params::SaveParam();
  Params::ResetParams();
  Params::InitParam();
  Open();
  EXPECT_EQ(Form->SplitMode(), TContactsForm::ModeCards);
  EXPECT_TRUE(Form->SplitModeActions[2]->isChecked());
  EXPECT_EQ(Form->Splitter1->sizes().value(0), Lists.value(0));
  EXPECT_EQ(Form->Splitter2->sizes().value(0), Groups.value(0));
}

TEST_F(ContactsFormTest, AWindowShrunkAndGrownAgainGivesThePanesTheirKeptSizes)
{
  AddContact("Ann");
  // Each layout: the pane whose size is kept, and that size (the designed one).
  const struct
  {
    int Mode;
    int Pane;
    int Kept;
  } Cases[] = {{TContactsForm::ModeBelow, 1, 200}, {TContactsForm::ModeRight, 0, 560}, {TContactsForm::ModeCards, 0, 560}};
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Mode);
    Params::Contacts.SplitMode = Case.Mode;
    Open();
    // A resize reaches the splitters through the event loop, so the sizes are read only after a
    // short wait.
    const auto Sizes = [&] {
      QTest::qWait(20);
      return Form->Splitter1->sizes();
    };
    // Narrower and lower than the kept size: the other pane keeps a share of the window.
    Form->resize(420, 240);
    const QList<int> Small = Sizes();
    ASSERT_EQ(Small.size(), 2);
    // 1 - Pane is the index of the other pane. With 560 kept in a window 420 wide, the kept pane
    // cannot have its size, and the other must still get at least a quarter of the sum.
    EXPECT_GE(Small[1 - Case.Pane], (Small[0] + Small[1]) / 4);
    EXPECT_GT(Small[Case.Pane], 1);
    EXPECT_GE(Form->Splitter2->sizes().value(1), Form->Splitter2->sizes().value(0)) << "the list beside the groups";
    // Grown again, the kept pane is as it was before and the other takes the rest.
    Form->resize(1600, 1000);
    const QList<int> Large = Sizes();
    EXPECT_EQ(Large[Case.Pane], Case.Kept);
    EXPECT_EQ(Form->Splitter2->sizes().value(0), 200) << "the groups tree's width";
    // The bounds leave room for the bars around the panes: 1000 high less 200 gives at most 800
    // for the pane above the preview, and 1600 wide less 560 gives at most 1040 beside the kept
    // one.
    EXPECT_GT(Large[1 - Case.Pane], Case.Mode == TContactsForm::ModeBelow ? 500 : 800);
    Form.reset();
  }
}

TEST_F(ContactsFormTest, APreviewDraggedLowerThanALineCollapsesToAHair)
{
  AddContact("Ann");
  Params::Contacts.SplitMode = TContactsForm::ModeBelow;
  Open();
  QSplitterHandle* Handle = Form->Splitter1->handle(1);
  const int Whole = Form->Splitter1->sizes().value(0) + Form->Splitter1->sizes().value(1);
  // The handle dragged with the mouse to leave the preview Low pixels.
  const auto DragTo = [&](int Low) {
    const QPoint Grip(Handle->width() / 2, Handle->height() / 2);
    // The distance is counted from the preview's present height, and moving down makes it smaller.
    // From 200 pixels, Low 120 means 80 down; from a collapsed preview of 1 pixel, Low 90 gives
    // -89, which is a drag upwards.
    const int Down = Form->Splitter1->sizes().value(1) - Low;
    QTest::mousePress(Handle, Qt::LeftButton, {}, Grip);
    // The move is built by hand so that it carries the held left button, without which a splitter
    // handle ignores it, and a global position that matches the local one.
    QMouseEvent Move(QEvent::MouseMove, QPointF(Grip + QPoint(0, Down)), Handle->mapToGlobal(QPointF(Grip + QPoint(0, Down))),
                     Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Handle, &Move);
    QTest::mouseRelease(Handle, Qt::LeftButton, {}, Grip + QPoint(0, Down));
    return Form->Splitter1->sizes().value(1);
  };
  // The handle shows the window's colour while the preview shows its pages and a lighter one
  // once the preview is a hair: the palette keeps the two apart.
  QPalette Palette = QApplication::palette();
  Palette.setColor(QPalette::Base, QColor(255, 255, 255));
  Palette.setColor(QPalette::Light, QColor(250, 230, 180));
  Palette.setColor(QPalette::Midlight, QColor(250, 230, 180));
  QApplication::setPalette(Palette);
  const QColor Open = ColorToQColor(clWindow), Collapsed = ColorToQColor(cl3DLight);
  ASSERT_NE(Open, Collapsed);
  // Each pair holds the height asked for and the height left. 61 stays and 59 collapses to 1, so
  // the limit lies between them. The cases build on each other: 20 is pulled up from a collapsed
  // preview and is still too low, while 90 opens it again.
  const std::pair<int, int> Cases[] = {{120, 120}, {61, 61}, {59, 1}, {20, 1}, {90, 90}};
  for (const auto& [Low, Left] : Cases)
  {
    SCOPED_TRACE(Low);
    EXPECT_EQ(DragTo(Low), Left);
    // The pixels the preview loses go to the other pane, so the sum stays as it was before the
    // first drag.
    EXPECT_EQ(Form->Splitter1->sizes().value(0) + Form->Splitter1->sizes().value(1), Whole);
    EXPECT_EQ(Form->ContactEditPC->isVisibleTo(Form->PreviewPnl), Left > 1);
    const QImage Shot = Handle->grab().toImage();
    EXPECT_EQ(Shot.pixelColor(Shot.width() / 2, Shot.height() / 2), Left > 1 ? Open : Collapsed);
  }
  // The palette belongs to the application and not to the view, so the special colours are taken
  // back for the tests that follow.
  QApplication::setPalette(QPalette());
}

TEST_F(ContactsFormTest, TheGroupsHandleDrawsALineWhereTheListsHeaderEndsOrInCardModeWhereTheListBegins)
{
  AddContact("Ann");
  for (const int Mode : {TContactsForm::ModeBelow, TContactsForm::ModeCards})
  {
    SCOPED_TRACE(Mode);
    Params::Contacts.SplitMode = Mode;
    Open();
    QSplitterHandle* Handle = Form->Splitter2->handle(1);
    const QImage Shot = Handle->grab().toImage();
    // The bottom pixel gives the handle's plain colour; any row of the middle column that differs
    // from it is taken for part of a line.
    const QColor Band = Shot.pixelColor(Shot.width() / 2, Shot.height() - 1);
    QList<int> Lines;
    for (int Y = 0; Y < Shot.height(); ++Y)
      if (Shot.pixelColor(Shot.width() / 2, Y) != Band)
        Lines << Y;
    // The list and the handle are different widgets with their own coordinates, so both tops are
    // brought to global ones before they are subtracted.
    const int ListTop = Form->ContactsVT->mapToGlobal(QPoint()).y() - Handle->mapToGlobal(QPoint()).y();
    const int HeaderEnd = ListTop + (Mode == TContactsForm::ModeCards ? 0 : Form->ContactsVT->header()->height());
    // The whole list of rows is compared, so a second line or one thicker than a pixel fails as
    // well as one at the wrong height.
    EXPECT_EQ(Lines, QList<int>{HeaderEnd});
    if (Mode != TContactsForm::ModeCards)
    {
      // Makes sure that the header has a height at all; otherwise this mode would check the same
      // place as the card mode.
      EXPECT_GT(HeaderEnd, ListTop);
    }
  }
}

TEST_F(ContactsFormTest, ContactAndGroupChangesAreUndoneWithTheirMembers)
{
  // The undo kinds are registered before anything is changed, so that the changes made below can
  // be recorded and undone.
  RegisterContactUndoKinds();
  AddContact("Ann");
  AddGroup("Friends", 1, 0, {"Ann"});
  Open();
  TUndoStack* Stack = Form->GetUndoStack();
  ASSERT_NE(Stack, nullptr);
  auto* Group = static_cast<TContactGroup*>(Form->GrView().GetGroups().FindItem(IDs["Friends"]));
  ASSERT_NE(Group, nullptr);
  // The rename records the group as it was, members included; the members then go at once.
  Group->SetFieldByID(80, "Renamed");
  Group->SetContacts({});
  Group->Store(false);
  ASSERT_TRUE(Stack->CanUndo());
  Stack->Undo();
  // A new list reads the group from the vault, so the check shows that the undo was stored and did
  // not just change the object in memory.
  TContactList Stored(DB(), 0, false, true);
  Stored.Load(QString::number(IDs["Friends"]));
  ASSERT_EQ(Stored.Count(), 1);
  auto* Back = static_cast<TContactGroup*>(Stored.Items(0));
  EXPECT_EQ(Back->GetFieldByID(80), "Friends");
  EXPECT_EQ(Back->GetLoadedContacts(), QStringList({QString::number(IDs["Ann"])}));
}

TEST_F(ContactsFormTest, ThePhotoColumnShowsTheMiddleOfAPhotoAndOnlyTheFocusedRowGrows)
{
  // A 60 × 90 picture whose pixels tell where they came from.
  QImage Picture(60, 90, QImage::Format_RGB32);
  // Red tells the column and green the row. The largest values are 59 * 4 = 236 and 89 * 2 = 178,
  // so both fit a colour byte without wrapping and neighbouring pixels differ.
  for (int Y = 0; Y < Picture.height(); ++Y)
    for (int X = 0; X < Picture.width(); ++X)
      Picture.setPixel(X, Y, qRgb(X * 4, Y * 2, 100));
  const int64_t Ann = AddContact("Ann");
  // Bob's row, neither focused nor selected, shows the photo on the list's own ground.
  const int64_t Bob = AddContact("Bob");
  {
    TContactList Contacts(DB());
    Contacts.Load(QString::number(Bob));
    TPicture Photo;
    Photo.SetImage(Picture);
    Contacts.Items(0)->SetPicture(&Photo);
    Contacts.Items(0)->Store(false);
  }
  Open();
  TField* Photo = Form->ContView().GetFields().AddNew();
  Photo->FidField = TContactView::PictureField;
  Photo->SetVisible(true);
  Photo->SetWidth(46);
  Photo->SetIndex(-1);
  Form->ContView().Store();
  // The new column is stored first and then flagged, so that the following UpdateContacts takes up
  // the changed fields. Ann's id passed there makes hers the focused row.
  TContactsForm::FieldsChanged = true;
  Form->UpdateContacts(QString::number(Ann), false);
  WaitForFill();
  ASSERT_TRUE(Form->PhotoColumnVisible());
  // The row grows only while the list has the keyboard focus, so the window is made active and the
  // list focused before anything is measured.
  Form->activateWindow();
  Form->ContactsVT->setFocus();
  QTest::qWait(50);
  ASSERT_TRUE(Form->ContactsVT->hasFocus());
  TTreeModel& Model = Form->ContactsVT->Model();
  const int PhotoColumn = Form->ContView().FindFieldColumn(TContactView::PictureField);
  // The focused row grows when the list lays its rows out again after the focus arrived, which
  // a loaded machine can put off past any fixed wait.
  ZelkTest::WaitUntil([&] {
    return Form->ContactsVT->visualRect(Model.IndexOf(Model.FindNode(Ann), PhotoColumn)).height() ==
           ContactsPaint::PhotoRowHeight;
  }, 5000);
  const QRect AnnCell = Form->ContactsVT->visualRect(Model.IndexOf(Model.FindNode(Ann), PhotoColumn));
  const QRect BobCell = Form->ContactsVT->visualRect(Model.IndexOf(Model.FindNode(Bob), PhotoColumn));
  // The focused row: 38 (the new-contact row above it takes the top row's 2); the other keeps
  // the list's row height.
  EXPECT_EQ(AnnCell.height(), ContactsPaint::PhotoRowHeight);
  EXPECT_LT(BobCell.height(), ContactsPaint::PhotoRowHeight);

  const QImage Shot = Form->ContactsVT->viewport()->grab().toImage();
  // The visual position is asked for because columns can be moved. In the first visible column the
  // thumbnail begins 11 pixels into the cell, in another one 5, and in both 2 below the top.
  const bool FirstColumn = Form->ContactsVT->header()->visualIndex(PhotoColumn) == 0;
  const QPoint Thumb = BobCell.topLeft() + QPoint(FirstColumn ? 11 : 5, 2);
  // The picture as the vault gave it back (its stored form may not keep every pixel).
  auto* Shown = static_cast<TContact*>(Form->Contacts().FindItem(Bob));
  ASSERT_NE(Shown, nullptr);
  ASSERT_EQ(Shown->GetPicture().Image().size(), QSize(60, 90));
  // Half of 60 × 90 is 30 × 45, which is why the size is asserted first. Row 15 of the thumbnail
  // is compared with row 22 of this copy. The mask in the comparison drops the alpha byte, which
  // may differ between the two images.
  const QImage Scaled = Shown->GetPicture().Image().scaled(30, 45, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  // The middle of the round thumbnail is the photo's, 7 rows down its 45.
  for (const QPoint At : {QPoint(15, 15), QPoint(10, 20), QPoint(20, 8)})
    EXPECT_EQ(Shot.pixel(Thumb + At) & 0xFFFFFF, Scaled.pixel(At + QPoint(0, 7)) & 0xFFFFFF) << At.x() << "," << At.y();
}

TEST_F(ContactsFormTest, TheDarkThemeMarksAFilteredColumnWithItsOwnGlyph)
{
  AddContact("Ann", 1, "Paris");
  Open();
  Params::Options.Theme = 1;
  Form->FilterAction->trigger();
  WaitForFill();
  // An entry is a field id and a value that is left out, here field 1 and "Bob". It is set
  // directly on the filter, so only the header is painted again and the rows stay.
  Form->Filter().Filters = QStringList{"1=Bob"};
  QHeaderView& Header = *Form->ContactsVT->header();
  Header.viewport()->repaint();
  const QImage Shot = Header.viewport()->grab().toImage();
  const auto GlyphPixel = [&](int Column) {
    const int Right = Header.sectionViewportPosition(Column) + Header.sectionSize(Column);
    // The glyph begins 17 pixels left of the section's right edge and 3 below its top; adding 6
    // and 3 gives the same point as pixel (6, 3) of the glyph compared below.
    return Shot.pixel(QPoint(Right - 17 + 6, 3 + 3)) & 0xFFFFFF;
  };
  const int Filtered = Form->ContView().FindFieldColumn(1);
  const int Other = Form->ContView().FindFieldColumn(2);
  ASSERT_GE(Filtered, 0);
  ASSERT_GE(Other, 0);
  EXPECT_EQ(GlyphPixel(Filtered), TFilterGlyphs::Glyph(3).pixel(6, 3) & 0xFFFFFF);
  EXPECT_NE(GlyphPixel(Other), TFilterGlyphs::Glyph(3).pixel(6, 3) & 0xFFFFFF);
}

TEST_F(ContactsFormTest, EachGroupsSavedColumnFilterAppliesWhileItIsChosen)
{
  AddContact("Ann", 1, "Paris");
  AddContact("Bob", 1, "Rome");
  const int64_t Friends = AddGroup("Friends", 1, 0, {"Ann", "Bob"});
  {
    TTemplateList Saved(DB());
    TTemplate* Filter = Saved.AddNew();
    Filter->SetType(ttContactsFilter);
    // The saved filter finds its group through its name, which is the group's id as text. Its line
    // "3=Paris" leaves out contacts whose field 3 is Paris, so of the two members Bob from Rome
    // stays. It is stored before Open so that the view finds it.
    Filter->SetName(QString::number(Friends));
    Filter->FText.Add("3=Paris");
    Saved.Store(false);
  }
  Open();
  // A saved filter switches column filtering on; the account has none of its own.
  ASSERT_TRUE(Form->Filter().Filters.has_value());
  EXPECT_TRUE(Form->FilterAction->isChecked());
  EXPECT_EQ(ShownNames(), QStringList({"Ann", "Bob"}));
  FocusGroupRow("Friends");
  EXPECT_EQ(ShownNames(), QStringList({"Bob"}));
  EXPECT_TRUE(Form->CustomizedPnl->isVisibleTo(Form.get()));
  FocusGroupRow("T237");
  EXPECT_EQ(ShownNames(), QStringList({"Ann", "Bob"}));
  // The bar goes together with the filter: the account has no saved one, so nothing is customised
  // once it is chosen.
  EXPECT_FALSE(Form->CustomizedPnl->isVisibleTo(Form.get()));
}

TEST_F(ContactsFormTest, UndoOfADeletedContactBringsItBackWithItsPhoto)
{
  RegisterContactUndoKinds();
  const int64_t Ann = AddContact("Ann");
  {
    TContactList Contacts(DB());
    Contacts.Load(QString::number(Ann));
    QImage Image(40, 40, QImage::Format_RGB32);
    Image.fill(QColor(10, 200, 30));
    TPicture Photo;
    Photo.SetImage(Image);
    Contacts.Items(0)->SetPicture(&Photo);
    Contacts.Items(0)->Store(false);
  }
  Open();
  TUndoStack* Stack = Form->GetUndoStack();
  ASSERT_NE(Stack, nullptr);
  Form->Contacts().DeleteItems(QString::number(Ann), false, false);
  // The vault is asked directly, past the view's list, to be sure that the contact is really gone
  // and that the undo has to write it again.
  ASSERT_EQ(DB().ReadFieldAsInteger("select count(*) from ContactEditView where idContact=:P0", Ann), 0);
  ASSERT_TRUE(Stack->CanUndo());
  Stack->Undo();
  TContactList Back(DB());
  Back.Load(QString::number(Ann));
  ASSERT_EQ(Back.Count(), 1);
  EXPECT_EQ(Back.Items(0)->GetFieldByID(1), "Ann");
  ASSERT_TRUE(Back.Items(0)->HasPicture());
  EXPECT_EQ(Back.Items(0)->GetPicture().Image().size(), QSize(40, 40));
}

TEST_F(ContactsFormTest, TheListKeepsTheViewsOrderByEachSortKeyThenTheNames)
{
  struct TPerson
  {
    const char* First;
    const char* Last;
    const char* City;
  };
  // The people are chosen for ties: first names that differ only in case, two with the same full
  // name in different cities, and one without a city. A single key therefore seldom settles the
  // order and the later comparisons matter.
  const TPerson People[] = {{"bob", "Young", "Oslo"},
                            {"Ann", "Zane", "Lima"},
                            {"ann", "Adams", "Oslo"},
                            {"Cyd", "Brown", ""},
                            {"Ann", "Adams", "Rome"}};
  for (const TPerson& Person : People)
  {
    TContactList Contacts(DB());
    TContact* Contact = Contacts.AddNew();
    Contact->SetFieldByID(1, Person.First);
    Contact->SetFieldByID(2, Person.Last);
    Contact->SetFieldByID(CityField, Person.City);
    Contact->Store(false);
  }
  Open();
  const auto Order = [this] {
    QStringList Names;
    // The rows are walked as they stand in the list and are not sorted, since their order is what
    // is tested. Rows of another kind, such as the one for a new contact, are skipped.
    for (const auto& Node : Form->ContactsVT->Model().Root().Children)
    {
      if (Node->Kind != 0)
        continue;
      auto* Contact = static_cast<TContact*>(static_cast<TZELKItem*>(Node->Item));
      Names << Contact->GetFieldByID(1) + u' ' + Contact->GetFieldByID(2) + u' ' + Contact->GetFieldByID(CityField);
    }
    return Names;
  };
  // Whatever the keys, the list shows the order the view's own comparison gives.
  for (const QStringList& Keys :
       {QStringList{}, QStringList{"2"}, QStringList{"-3"}, QStringList{"3", "-1"}, QStringList{"94"}})
  {
    // The default key (the first name) empties the keys.
    Form->ContView().SetSortField(1);
    ASSERT_TRUE(Form->ContView().GetSortFields().isEmpty());
    // All keys are added first, in their order, and the negative ones are then added a second time
    // to turn them round. {"3", "-1"} becomes calls with 3, 1 and again 1, so field 3 stays the
    // first key.
    for (const QString& Key : Keys)
      Form->ContView().AddSortFiled(Key.toInt() < 0 ? -Key.toInt() : Key.toInt());
    for (const QString& Key : Keys)
      if (Key.toInt() < 0)
        Form->ContView().AddSortFiled(-Key.toInt());
    Form->UpdateContacts(QString(), false);
    WaitForFill();
    std::vector<TContact*> Expected;
    for (int I = 0; I < Form->Contacts().Count(); ++I)
      Expected.push_back(Form->Contacts().Items(I));
    // The stable sort leaves contacts that compare as equal in the order of the contact list, so
    // the expected order is definite. The test shows that the list agrees with CompareItem, not
    // which order CompareItem should give.
    std::stable_sort(Expected.begin(), Expected.end(),
                     [this](TContact* A, TContact* B) { return Form->ContView().CompareItem(A, B) < 0; });
    QStringList ExpectedNames;
    for (TContact* Contact : Expected)
      ExpectedNames << Contact->GetFieldByID(1) + u' ' + Contact->GetFieldByID(2) + u' ' +
                         Contact->GetFieldByID(CityField);
    EXPECT_EQ(Order(), ExpectedNames) << Keys.join(u',').toStdString();
  }
}

TEST_F(ContactsFormTest, TheStatusColumnShowsAPadlockOnlyForAPrivateContactAndNoUsersOnALocalVault)
{
  const int64_t Ann = AddContact("Ann");
  const int64_t Bob = AddContact("Bob");
  {
    TContactList Contacts(DB());
    Contacts.Load(QString::number(Bob));
    Contacts.Items(0)->SetStatus(isPrivate);
    Contacts.Items(0)->Store(false);
  }
  Open();
  // The column is added only if the view has none for this field, so that it does not appear
  // twice. Its position is looked up afterwards in either case.
  if (Form->ContView().FindFieldColumn(TContactView::StatusField) < 0)
  {
    TField* Status = Form->ContView().GetFields().AddNew();
    Status->FidField = TContactView::StatusField;
    Status->SetWidth(120);
    Status->SetIndex(-1);
  }
  const int Column = Form->ContView().FindFieldColumn(TContactView::StatusField);
  ASSERT_GE(Column, 0);
  Form->ContView().SetColumnVisible(Column, true);
  Form->ContView().Store();
  TContactsForm::FieldsChanged = true;
  Form->UpdateContacts(QString(), false);
  WaitForFill();
  TTreeModel& Model = Form->ContactsVT->Model();
  const QImage Shot = Form->ContactsVT->viewport()->grab().toImage();
  // The padlock's body lies low in the middle of its 16 pixels, 4 into the cell.
  const auto LockPixel = [&](int64_t Contact) {
    const QRect Cell = Form->ContactsVT->visualRect(Model.IndexOf(Model.FindNode(Contact), Column));
    const QImage Lock = ContactsPaint::StatusImage(34);
    const QPoint Body(8, 11);
    const int Side = SPix(ContactsPaint::StatusImageSide);
    // The point is found as the cell is painted: 4 pixels in from the left, centred in height,
    // then the place within the image at its scaled size. Unscaled, that is 4 + 8 = 12 from the
    // cell's left edge and 11 below the image's top.
    const QPoint At(Cell.left() + SPix(4) + Body.x() * Side / ContactsPaint::StatusImageSide,
                    Cell.top() + (Cell.height() - Side) / 2 + Body.y() * Side / ContactsPaint::StatusImageSide);
    return std::pair(Shot.pixel(At) & 0xFFFFFF, Lock.pixel(Body) & 0xFFFFFF);
  };
  const auto [BobShown, LockColour] = LockPixel(Bob);
  EXPECT_EQ(BobShown, LockColour);
  // Ann is read at the same place of her own cell, where the padlock's colour must be missing.
  // Otherwise the match for Bob could come from the background.
  EXPECT_NE(LockPixel(Ann).first, LockColour);
  // A vault only this user opens names nobody beside the status or the times.
  auto* Shown = static_cast<TContact*>(Form->Contacts().FindItem(Bob));
  ASSERT_NE(Shown, nullptr);
  for (const int32_t idField : {TContactView::StatusField, TContactView::CreatedField, TContactView::LastChangedField})
    EXPECT_TRUE(Form->UserNames(*Shown, idField).isEmpty()) << idField;
}

TEST_F(ContactsFormTest, TheAddAddGroupAndHideGroupsCommandsTakeTheKeysChosenInTheOptions)
{
  // The low byte is the key, 0x4000 adds Ctrl and 0x2000 adds Shift: 0x6048 is 0x4000 + 0x2000 +
  // 0x48, the letter H. The keys are set before Open so that the new view gives them to its
  // commands.
  Params::SetShortCut(600, 0x4047);  // Ctrl+G
  Params::SetShortCut(601, 0x6048);  // Ctrl+Shift+H
  Params::SetShortCut(602, 0x002D);  // Insert
  Open();
  const auto Keys = [&] {
    return QStringList{Form->findChild<QAction*>("AddGroupMI")->shortcut().toString(),
                       Form->findChild<QAction*>("HideGroupMI")->shortcut().toString(),
                       Form->findChild<QAction*>("AddMI")->shortcut().toString()};
  };
  EXPECT_EQ(Keys(), (QStringList{"Ctrl+G", "Ctrl+Shift+H", "Ins"}));
  // Shortcuts switched off leave the commands without keys when the view is shown again.
  Params::ShortCuts.Enabled = false;
  Form->UpdateData();
  WaitForFill();
  EXPECT_EQ(Keys(), (QStringList{"", "", ""}));
}

// Contacts and groups another writer of the vault stores (a sync run on its own connection)
// appear in the open view without a keystroke, as they do when the vault's events bring them.
TEST_F(ContactsFormTest, ContactsAndGroupsAnotherWriterStoresAppearInTheOpenView)
{
  InstallContactItemListMakers();  // as the program does at start: the refresh makes its lists so
  AddContact("Ann");
  Open();
  ASSERT_EQ(ShownNames(), QStringList{"Ann"});
  // A second connection to the same database, with the same parameters. What it stores does not
  // pass through the view's own lists and can only appear there by a refresh.
  TDB Other;
  Other.DBParams() = DB().DBParams();
  Other.Open(DB().DatabaseName());
  {
    TContactList Contacts(Other);
    TContact* Contact = Contacts.AddNew();
    Contact->SetFieldByID(1, "Ben");
    Contacts.Store(false);
    TContactList Groups(Other, 0, false, true);
    Groups.AddNew()->SetFieldByID(80, "Club");
    Groups.Store(false);
  }
  // Waits up to about three seconds (300 times 10 ms) and goes on while either the contact or the
  // group is missing, as the two may arrive in separate refreshes. The wait runs the event loop,
  // which the refresh needs.
  for (int I = 0; I < 300 && (ShownNames().size() < 2 || !TreeRows().join('|').contains("Club")); ++I)
    QTest::qWait(10);
  WaitForFill();
  QStringList Names = ShownNames();
  // Only the presence of both names is tested here, so they are sorted before the comparison.
  Names.sort();
  EXPECT_EQ(Names, (QStringList{"Ann", "Ben"}));
  EXPECT_TRUE(TreeRows().join('|').contains("Club")) << TreeRows().join('|').toStdString();
}
