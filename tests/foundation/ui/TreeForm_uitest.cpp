/*
 * Tests the popup in which the user picks a parent for an item. The fixture builds a small tree of
 * items, and Open passes them to a new picker through a TTreeFormSource and shows it at a button.
 * Tests read the offered rows back from the model as text and take the outcome in a slot on
 * Closed, because the picker deletes itself after closing. The size chosen by the user outlives a
 * picker in the settings, so one picker in a test can affect the next.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCursor>
#include <QLabel>
#include <QGuiApplication>
#include <QMenu>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include "TestLanguage.h"
#include "TestSupport.h"
#include "TreeTestItems.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/ItemEditors.h"
#include "foundation/ui/ItemHint.h"
#include "foundation/ui/TreeForm.h"
#include "foundation/ui/TreeNodes.h"

using namespace ZelkTest;

// The drop-down parent picker: what it offers, its search, where it opens and how it resizes.
namespace
{
class TreeFormTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // Work (1) > Mail (2) > Archive (3); Work > Web (4); Home (5) > Bank (6) > Mail accounts (7).
    Items.Add(1, 0, "Work");
    // The second number is the id of the parent, 0 for an item at the top.
    Items.Add(2, 1, "Mail");
    Items.Add(3, 2, "Archive");
    Items.Add(4, 1, "Web");
    Items.Add(5, 0, "Home");
    Items.Add(6, 5, "Bank");
    Items.Add(7, 6, "Mail accounts");
    Owner.setGeometry(100, 100, 400, 300);
    Button.setGeometry(20, 20, 80, 24);
    Owner.show();
    // The picker is placed by the button's position on the screen, so the window has to be really
    // shown first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Owner));
  }

  // A picker for the parent of the item with that id (none: a new item), shown at the button.
  TTreeForm* Open(int64_t idCurrent, const std::function<void(TTreeFormSource&)>& Adjust = {})
  {
    // Nobody deletes the picker here: it does so itself some time after closing. Callers therefore
    // hold it in a QPointer, which turns null at that moment.
    auto* Form = new TTreeForm(&Owner);
    Form->SetCurrentItem(idCurrent ? Items.Find(idCurrent) : nullptr);
    Form->SetParentBtn(&Button);
    TTreeFormSource Source;
    for (int64_t ID : {1, 2, 3, 4, 5, 6, 7})  // the group tree's order
      Source.Items.push_back(Items.Find(ID));
    // The cast holds because every item in the source comes from the fixture's TTestItems.
    Source.GetText = [](const ITreeItem& Item) { return static_cast<const TTestItem&>(Item).Text(); };
    if (Adjust)
      Adjust(Source);
    // The source is moved into the form, so Adjust had to make its changes before this line.
    Form->SetSource(std::move(Source));
    Form->Show();
    return Form;
  }

  // The rows as "text<children>" in order, e.g. "(None),Work<Mail,Web>".
  static QString Rows(const TTreeForm& Form)
  {
    // The lambda calls itself for rows with children, which needs a declared std::function type
    // and not auto. Bank with its one child gives "Bank<Mail accounts>", and Home wraps that into
    // "Home<Bank<Mail accounts>>". It walks the model and not the view, so collapsed rows are
    // included.
    std::function<QString(const TTreeNode&)> Text = [&](const TTreeNode& Parent) {
      QStringList Parts;
      for (const auto& Child : Parent.Children)
      {
        QString Part = Form.Tree().Model().data(Form.Tree().Model().IndexOf(Child.get()), Qt::DisplayRole).toString();
        if (!Child->Children.empty())
          Part += "<" + Text(*Child) + ">";
        Parts << Part;
      }
      return Parts.join(',');
    };
    return Text(Form.Tree().Model().Root());
  }

  TTestLanguage Language{{899, 45}, {{10, "OK"}}};
  TTestItems Items;
  QWidget Owner;
  // The button is a child of Owner but also a member, so it must be declared after it. Members are
  // destroyed in reverse order: the button goes first and leaves its parent, otherwise Owner would
  // try to delete an object that was not made with new.
  QPushButton Button{&Owner};
};

TEST_F(TreeFormTest, TheItemItselfAndEverythingBelowItAreNeverOffered)
{
  struct TCase
  {
    int64_t idCurrent;
    const char* Rows;
    int64_t Focused;
  };
  const QString None = "(" + GetLangStr(899) + ")";
  // An item placed below itself or one of its descendants would close a loop in the tree. For item
  // 2 both Mail and Archive are missing and the focus is on its parent, 1. Item 7 has no children,
  // so only its own row is missing. Item 1 has no parent, and 0 stands for a new item: both focus
  // the row with id 0.
  for (const TCase& Case : {TCase{2, "Work<Web>,Home<Bank<Mail accounts>>", 1},
                            TCase{1, "Home<Bank<Mail accounts>>", 0}, TCase{7, "Work<Mail<Archive>,Web>,Home<Bank>", 6},
                            TCase{0, "Work<Mail<Archive>,Web>,Home<Bank<Mail accounts>>", 0}})
  {
    SCOPED_TRACE(Case.idCurrent);
    QPointer<TTreeForm> Form = Open(Case.idCurrent);
    EXPECT_EQ(Rows(*Form), None + "," + Case.Rows);
    // The current parent is focused; without one the "(None)" row.
    EXPECT_EQ(Form->GetSelectedID(), Case.Focused);
    EXPECT_TRUE(Form->OKButton().isEnabled());
    Form->close();
  }
}

TEST_F(TreeFormTest, ASearchShowsMatchingChildrenOfNonMatchingParentsAtTheTop)
{
  QPointer<TTreeForm> Form = Open(4);
  QTest::keyClicks(&Form->SearchEdit(), "mAiL");
  EXPECT_EQ(Form->GetSearchText(), "mAiL");
  // Case is ignored, and the result is flat: Mail accounts appears without Bank and Home, Archive
  // is not shown below Mail, and the "(None)" row is gone too.
  EXPECT_EQ(Rows(*Form), "Mail,Mail accounts");
  // The current parent does not match: the first row is focused.
  EXPECT_EQ(Form->GetSelectedID(), 2);
  Form->grab().save(ArtifactPath("TreeForm-search.png"));
  // The keys are added to the text already there, so the search is now "mAiLxyz" and matches
  // nothing. Without a row there is nothing to accept, hence the disabled button.
  QTest::keyClicks(&Form->SearchEdit(), "xyz");
  EXPECT_EQ(Rows(*Form), "");
  EXPECT_FALSE(Form->OKButton().isEnabled());
  // Back without a search, the row focused last keeps the focus.
  Form->SetSearchText("");
  // Web is missing below Work because it is the item whose parent is being picked.
  EXPECT_TRUE(Rows(*Form).startsWith("(" + GetLangStr(899) + "),Work<Mail<Archive>>"));
  // Mail was focused by the first search. It is remembered even though the second search left no
  // rows at all.
  EXPECT_EQ(Form->GetSelectedID(), 2);
  Form->close();
}

TEST_F(TreeFormTest, OKClosesWithTheFocusedParentAndLosingTheFocusCancels)
{
  QPointer<TTreeForm> Form = Open(4);
  QSignalSpy Closed(Form.data(), &TTreeForm::Closed);
  bool OK = false;
  int64_t Chosen = -1;
  // The result is read while the signal is being sent, since the form may be gone once the event
  // loop runs again.
  QObject::connect(Form.data(), &TTreeForm::Closed, [&] {
    OK = Form->ModalResultOK();
    Chosen = Form->GetSelectedID();
  });
  Form->Tree().setCurrentIndex(Form->Tree().Model().IndexOf(Form->Tree().Model().FindNode(int64_t(6))));
  QTest::mouseClick(&Form->OKButton(), Qt::LeftButton);
  EXPECT_EQ(Closed.count(), 1);
  EXPECT_TRUE(OK);
  EXPECT_EQ(Chosen, 6);
  EXPECT_TRUE(QTest::qWaitFor([&] { return Form.isNull(); }));  // it deletes itself

  // Choosing "(None)" gives 0.
  Form = Open(4);
  // This is a new form, so the slot has to be connected again.
  QObject::connect(Form.data(), &TTreeForm::Closed, [&] {
    OK = Form->ModalResultOK();
    Chosen = Form->GetSelectedID();
  });
  Form->Tree().setCurrentIndex(Form->Tree().Model().index(0, 0));
  // Return in the search field accepts like the OK button. Chosen still held 6 from the first
  // picker, so the 0 below comes from this one.
  QTest::keyClick(&Form->SearchEdit(), Qt::Key_Return);
  EXPECT_TRUE(OK);
  EXPECT_EQ(Chosen, 0);

  Form = Open(4);
  // Only a window that is active can lose the focus, so the test waits for that before it
  // activates the owner.
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form.data()));
  QObject::connect(Form.data(), &TTreeForm::Closed, [&] { OK = Form->ModalResultOK(); });
  Owner.activateWindow();
  EXPECT_TRUE(QTest::qWaitFor([&] { return Form.isNull(); }));
  // OK was left true by the picker before, so false shows that this closing ran the slot and was a
  // cancel.
  EXPECT_FALSE(OK);
}

TEST_F(TreeFormTest, NearTheBottomOfTheScreenItOpensAboveItsButtonAndResizesFromItsTop)
{
  const QRect Screen = QGuiApplication::primaryScreen()->availableVirtualGeometry();
  Params::MainForm.PassTreeFormWidth = 200;
  Params::MainForm.PassTreeFormHeight = 280;

  QPointer<TTreeForm> Below = Open(4);
  EXPECT_FALSE(Below->GetFromTop());
  // The picker hangs from the lower left corner of the button.
  EXPECT_EQ(Below->geometry().topLeft(), Button.mapToGlobal(QPoint(0, Button.height())));
  EXPECT_EQ(Below->size(), QSize(200, 280));
  Below->close();

  // The button now has fewer than 60 pixels below it, far too few for a height of 280. It also
  // starts about 130 pixels from the right edge, too near for a width of 200.
  Owner.move(Screen.right() - 150, Screen.bottom() - 100);
  // The window system may carry out a move later, so the position is awaited before a picker is
  // placed by it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Owner.pos() == QPoint(Screen.right() - 150, Screen.bottom() - 100); }));
  QPointer<TTreeForm> Above = Open(4);
  EXPECT_TRUE(Above->GetFromTop());
  // QRect::bottom() is the last row inside the rectangle. One more is the first row below it,
  // which must be the top of the button.
  EXPECT_EQ(Above->geometry().bottom() + 1, Button.mapToGlobal(QPoint(0, 0)).y());
  EXPECT_EQ(Above->geometry().right(), Screen.width() - 2);  // pulled back onto the screen

  struct TCase
  {
    QPoint Point;
    TTreeForm::THitZone Below;
    TTreeForm::THitZone Above;
  };
  const int W = 200, H = 280;
  // The edge at the button stays fixed, so a picker above it has its grips at the top and the
  // right. The corner point (197, 277) is therefore just a right grip for it. The right grip is
  // six pixels wide: x 194 still hits, 193 does not.
  for (const TCase& Case :
       {TCase{{W - 3, H - 3}, TTreeForm::hzBottomRight, TTreeForm::hzRight},
        TCase{{50, H - 3}, TTreeForm::hzBottom, TTreeForm::hzNone},
        TCase{{W - 6, 100}, TTreeForm::hzRight, TTreeForm::hzRight},
        TCase{{W - 7, 100}, TTreeForm::hzNone, TTreeForm::hzNone},
        TCase{{W - 2, 3}, TTreeForm::hzRight, TTreeForm::hzTopRight},
        TCase{{50, 6}, TTreeForm::hzNone, TTreeForm::hzTop}, TCase{{50, 100}, TTreeForm::hzNone, TTreeForm::hzNone}})
  {
    SCOPED_TRACE(testing::Message() << Case.Point.x() << "," << Case.Point.y());
    EXPECT_EQ(Above->HitTest(Case.Point), Case.Above);
  }
  // Dragging the top edge up makes it taller; the size is kept for the next picker.
  const QPoint Top(50, 2);
  const QRect Before = Above->geometry();
  QTest::mousePress(Above.data(), Qt::LeftButton, Qt::NoModifier, Top);
  // The target lies 40 pixels higher, at y -38 and so outside the form. The event is sent straight
  // to the form with the left button marked as held, which makes it a drag.
  QMouseEvent Move(QEvent::MouseMove, QPointF(Top - QPoint(0, 40)), QPointF(Above->mapToGlobal(Top - QPoint(0, 40))),
                   Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(Above.data(), &Move);
  QTest::mouseRelease(Above.data(), Qt::LeftButton, Qt::NoModifier, Top - QPoint(0, 40));
  // The drag of 40 pixels turns the height of 280 into 320, while the bottom edge stays at the
  // button.
  EXPECT_TRUE(QTest::qWaitFor([&] { return Above->height() == H + 40; }));
  EXPECT_EQ(Above->geometry().bottom(), Before.bottom());
  // The new height is in the settings before the picker is closed.
  EXPECT_EQ(Params::MainForm.PassTreeFormHeight, H + 40);
  Above->close();

  // Taller than the room above and below the button: it takes the larger side and fits in it.
  const int Tall = Params::MainForm.PassTreeFormHeight;
  // With this height neither side of the button has enough room, wherever the owner stands.
  Params::MainForm.PassTreeFormHeight = Screen.height() - 40;
  // The first position puts the button above the middle of the screen, with more room below it.
  // The second puts it under the middle, with more room above.
  for (const int Y : {Screen.top() + Screen.height() / 2 - 100, Screen.top() + Screen.height() / 2 + 40})
  {
    Owner.move(100, Y);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Owner.pos() == QPoint(100, Y); }));
    QPointer<TTreeForm> Fitted = Open(4);
    SCOPED_TRACE(Y);
    EXPECT_GE(Fitted->geometry().top(), Screen.top());
    EXPECT_LE(Fitted->geometry().bottom(), Screen.bottom());
    // The expected side is worked out from the button's real position: above only if the room
    // there is strictly larger than the room below.
    EXPECT_EQ(Fitted->GetFromTop(), Button.mapToGlobal(QPoint(0, 0)).y() - Screen.top() >
                                      Screen.bottom() + 1 - Button.mapToGlobal(QPoint(0, Button.height())).y());
    Fitted->close();
  }
  // Puts back the 320 from the drag, which the points tested next rely on.
  Params::MainForm.PassTreeFormHeight = Tall;

  Owner.move(100, 100);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Owner.pos() == QPoint(100, 100); }));
  QPointer<TTreeForm> Again = Open(4);
  // Below the button the grips are at the bottom and the right. At a height of 320 the point (197,
  // 317) is the corner, while (198, 3) is only a right grip because the top edge is fixed.
  for (const TCase& Case :
       {TCase{{W - 3, H + 40 - 3}, TTreeForm::hzBottomRight, TTreeForm::hzNone},
        TCase{{50, H + 40 - 3}, TTreeForm::hzBottom, TTreeForm::hzNone},
        TCase{{W - 2, 3}, TTreeForm::hzRight, TTreeForm::hzNone}, TCase{{50, 6}, TTreeForm::hzNone, TTreeForm::hzNone}})
    EXPECT_EQ(Again->HitTest(Case.Point), Case.Below);
  Again->close();
}
// "Mail" (2) and "Bank" (6) are completed to-dos.
bool Completed(const ITreeItem& Item)
{
  return Item.GetidItem() == 2 || Item.GetidItem() == 6;
}

TEST_F(TreeFormTest, CompletedToDosAreLeftOutWithTheirChildrenWhileTheListHidesThem)
{
  for (const bool Hide : {false, true})
  {
    SCOPED_TRACE(Hide ? "hidden" : "shown");
    QPointer<TTreeForm> Form = Open(0, [Hide](TTreeFormSource& Source) {
      Source.Kind = tfkToDo;
      Source.IsCompleted = Completed;
      Source.HideCompleted = Hide;
    });
    // Archive and Mail accounts are not completed themselves. They disappear because their parents
    // do, which leaves Home without children.
    EXPECT_EQ(Rows(*Form), "(" + GetLangStr(899) + ")," +
                             (Hide ? "Work<Web>,Home" : "Work<Mail<Archive>,Web>,Home<Bank<Mail accounts>>"));
    Form->close();
  }
}

// A completed to-do's row holds no dark ink: it is grey, where the others are black.
TEST_F(TreeFormTest, ACompletedToDoIsDrawnGrey)
{
  QPointer<TTreeForm> Form = Open(0, [](TTreeFormSource& Source) {
    Source.Kind = tfkToDo;
    Source.IsCompleted = Completed;
  });
  Form->Tree().setFocus();
  // The focus is moved to Web so that the highlight of the current row does not fall on one of the
  // rows measured below.
  Form->Tree().setCurrentIndex(Form->Tree().Model().IndexOf(Form->Tree().Model().FindNode(int64_t(4))));
  const QImage Picture = Form->Tree().viewport()->grab().toImage();
  Picture.save(ArtifactPath("TreeForm-completed.png"));
  const auto DarkestInk = [&](int64_t ID) {
    const QRect Row = Form->Tree().visualRect(Form->Tree().Model().IndexOf(Form->Tree().Model().FindNode(ID)));
    int Darkest = 255;
    // Row rectangles are in widget units but the picture is in device pixels. At a ratio of 2 a
    // row starting at 20 is read from pixel row 40.
    const qreal Ratio = Picture.devicePixelRatio();
    for (int Y = int(Row.top() * Ratio); Y < int(Row.bottom() * Ratio); ++Y)
      for (int X = int(Row.left() * Ratio); X < int(Row.right() * Ratio); ++X)
        Darkest = std::min(Darkest, qGray(Picture.pixel(X, Y)));
    return Darkest;
  };
  // The limits leave a gap, 96 for black text and 112 for grey, so slight differences in smoothing
  // do not blur the two cases.
  EXPECT_LT(DarkestInk(1), 0x60) << "an open to-do";
  EXPECT_GE(DarkestInk(2), 0x70) << "a completed to-do";
  EXPECT_GE(DarkestInk(6), 0x70) << "a completed to-do";
  Form->close();
}

TEST_F(TreeFormTest, OpenInAToDoOrNotePickerOpensTheRowsItemAndClosesThePicker)
{
  std::vector<int64_t> Opened;
  // The handler is global and writes to a local vector, so it is removed again at the end of the
  // test.
  SetOpenItem([&](int64_t ID) { Opened.push_back(ID); });
  QPointer<TTreeForm> Groups = Open(0);
  EXPECT_EQ(Groups->ContextMenu(), nullptr) << "a password group's picker has none";
  Groups->close();

  for (const TTreeFormKind Kind : {tfkToDo, tfkNote})
  {
    Opened.clear();
    QPointer<TTreeForm> Form = Open(0, [Kind](TTreeFormSource& Source) { Source.Kind = Kind; });
    ASSERT_NE(Form->ContextMenu(), nullptr);
    // Starts as true, so the false expected later can only come from the slot.
    bool OK = true;
    QObject::connect(Form.data(), &TTreeForm::Closed, [&] { OK = Form->ModalResultOK(); });
    // On "(None)" there is nothing to open.
    const QPoint None = Form->Tree().visualRect(Form->Tree().Model().index(0, 0)).center();
    // Emitting the signal stands in for a right click. The call returns with the menu still open,
    // so the action can be checked before the menu is closed.
    emit Form->Tree().customContextMenuRequested(None);
    EXPECT_FALSE(Form->OpenAction()->isEnabled());
    Form->ContextMenu()->close();
    const QPoint Web =
      Form->Tree().visualRect(Form->Tree().Model().IndexOf(Form->Tree().Model().FindNode(int64_t(4)))).center();
    emit Form->Tree().customContextMenuRequested(Web);
    ASSERT_TRUE(Form->OpenAction()->isEnabled());
    Form->OpenAction()->trigger();
    EXPECT_EQ(Opened, std::vector<int64_t>{4});
    EXPECT_FALSE(OK) << "opening chooses no parent";
    EXPECT_TRUE(QTest::qWaitFor([&] { return Form.isNull(); }));
  }
  SetOpenItem({});
}

// The hint of a row is its item's whole text, read once however long the mouse moves over it.
TEST_F(TreeFormTest, ARowsHintIsItsWholeTextReadOnce)
{
  int Read = 0;
  QPointer<TTreeForm> Form = Open(0, [&Read](TTreeFormSource& Source) {
    Source.Kind = tfkNote;
    Source.GetHint = [&Read](ITreeItem& Item) {
      ++Read;
      return static_cast<TTestItem&>(Item).Text() + " with its tabs";
    };
  });
  const QRect Row = Form->Tree().visualRect(Form->Tree().Model().IndexOf(Form->Tree().Model().FindNode(int64_t(5))));
  QWidget* Viewport = Form->Tree().viewport();
  // Three points five pixels apart, all in the Home row, act as a mouse moving along it.
  for (int X : {Row.left() + 5, Row.left() + 10, Row.left() + 15})
  {
    const QPoint Point(X, Row.center().y());
    // The real cursor is put where the event says it is, so both give the same position.
    QCursor::setPos(Viewport->mapToGlobal(Point));
    QMouseEvent Move(QEvent::MouseMove, QPointF(Point), QPointF(Viewport->mapToGlobal(Point)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Viewport, &Move);
  }
  // Runs the timer's work directly instead of waiting for the delay.
  HintTimerProc();
  EXPECT_EQ(Read, 1);
  auto* Hint = qobject_cast<QLabel*>(VisibleHintWindow());
  ASSERT_NE(Hint, nullptr);
  EXPECT_EQ(Hint->text(), "Home with its tabs");
  // The hint window does not belong to this test's form alone, so it is taken down before the next
  // test.
  CancelHint();
  Form->close();
}

TEST_F(TreeFormTest, ToDoAndNotePickersKeepTheirOwnSizes)
{
  QPointer<TTreeForm> ToDo = Open(0, [](TTreeFormSource& Source) { Source.Kind = tfkToDo; });
  ToDo->resize(310, 330);
  ToDo->close();
  QPointer<TTreeForm> Note = Open(0, [](TTreeFormSource& Source) { Source.Kind = tfkNote; });
  EXPECT_NE(Note->size(), QSize(310, 330));
  Note->resize(250, 260);
  Note->close();
  // Besides its own size, 310 by 330, the settings now also hold the 250 by 260 of the note picker
  // closed last. Getting the first one back shows that the two are stored apart.
  QPointer<TTreeForm> Again = Open(0, [](TTreeFormSource& Source) { Source.Kind = tfkToDo; });
  EXPECT_EQ(Again->size(), QSize(310, 330));
  Again->close();
}
}
