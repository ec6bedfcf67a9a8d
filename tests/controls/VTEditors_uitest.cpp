/*
 * Runs the in-cell editors of a tree view inside a real window and checks what they report, when
 * they end and where the focus goes. A test gives the form a factory, starts an edit on a row,
 * which makes the delegate call that factory, and then acts on the control it gets back. Reported
 * values collect in the form's list, to be compared with the expected ones. The form must be the
 * active window before an edit begins, since several checks depend on keyboard focus. Table-driven
 * tests build a new form for each case, so no report or selection carries over.
 */
#include "controls/VTEditors.h"

#include "TestClock.h"
#include "TestSupport.h"
#include "controls/DateTimeFrame.h"
#include "controls/TagEditFrame.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTest>
#include <QTimeEdit>
#include <QTreeView>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace
{
// A window with a three-row list whose cells the test edits with the editor it makes.
class EditForm : public QObject
{
public:
  EditForm()
  {
    auto* layout = new QVBoxLayout(&FForm);
    Tree = new QTreeView(&FForm);
    layout->addWidget(Tree);
    Model.setColumnCount(2);
    for (const char* text : {"first", "second", "third"})
      Model.appendRow({new QStandardItem(text), new QStandardItem("x")});
    Tree->setModel(&Model);
    Delegate = new TVTEditDelegate(Tree);
    Tree->setItemDelegate(Delegate);
    // Make is looked up when an edit starts, not here, so a test can set it after the form is
    // built. While it is empty the delegate gets no editor.
    Delegate->OnCreateEditor = [this](const QModelIndex&) { return Make ? Make() : nullptr; };
    // The filter sits on the window, not on the tree or the editor, so it sees the keys that
    // arrive at the window itself.
    FForm.installEventFilter(this);
    FForm.resize(400, 300);
    FForm.show();
    FForm.activateWindow();
    // Focus checks need an active window; without this wait they would depend on how fast the
    // window came up.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&FForm));
  }

  // Starts editing the first cell of a row; the running editor's control.
  QWidget* Begin(int row)
  {
    const QModelIndex index = Model.index(row, 0);
    Tree->setFocus();
    Tree->setCurrentIndex(index);
    Tree->edit(index);
    // The result is null when no editor was started, or when its control is missing. The tests
    // cast it to the control they expect and assert on that before using it.
    return Delegate->Editor() ? Delegate->Editor()->Edit() : nullptr;
  }
  bool Editing() const { return Delegate->Editor() != nullptr; }
  TOnNewDataEvent Report()
  {
    // The callback holds a pointer to this form, so the form has to outlive the editor that
    // reports through it. It appends and never replaces, so a value reported twice shows up as two
    // entries.
    return [this](QAbstractItemView* sender, const QVariant& data) {
      EXPECT_EQ(sender, Tree);
      Reports << data;
    };
  }

  QWidget FForm;
  QTreeView* Tree = nullptr;
  QStandardItemModel Model;
  TVTEditDelegate* Delegate = nullptr;
  std::function<std::shared_ptr<TVTCustomEditor>()> Make;
  QVariantList Reports;
  int WindowTabs = 0;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override
  {
    if (watched == &FForm && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Tab)
    {
      ++WindowTabs;
      // Swallowing the Tab keeps the window from moving the focus, which would end the edit that
      // the test still wants to find running.
      return true;
    }
    return false;
  }
};
}

TEST(VTEditorsTest, TheTextEditorReportsTextThatCountsAsEntered)
{
  struct Case
  {
    const char* Name;
    bool ForNew;
    // The null string and the empty one mean different things here: {} types nothing, while ""
    // clears the text and leaves it empty.
    QString Typed;  // replaces the text; null leaves it
    Qt::Key End;
    QVariantList Reports;
  };
  // The same untouched text gives different results: "second" is not reported for an existing row
  // but is for a new one. Emptying a new row reports nothing, and Escape drops even changed text.
  const Case cases[] = {
    {"unchanged", false, {}, Qt::Key_Return, {}},
    {"changed", false, "new text", Qt::Key_Return, {"new text"}},
    {"new row keeps its text", true, {}, Qt::Key_Return, {"second"}},
    {"new row emptied", true, "", Qt::Key_Return, {}},
    {"escaped", false, "new text", Qt::Key_Escape, {}},
  };
  for (const Case& c : cases)
  {
    EditForm form;
    form.Make = [&] { return std::make_shared<TVTTextEdit>("second", form.Report(), false, false, c.ForNew); };
    auto* edit = qobject_cast<QLineEdit*>(form.Begin(1));
    ASSERT_NE(edit, nullptr) << c.Name;
    EXPECT_TRUE(edit->hasFocus()) << c.Name;
    if (!c.Typed.isNull())
    {
      edit->selectAll();
      // The old text is removed separately because keyClicks with an empty string sends no key,
      // and the emptied case would otherwise keep "second".
      edit->del();
      QTest::keyClicks(edit, c.Typed);
    }
    QTest::keyClick(edit, c.End);
    EXPECT_EQ(form.Reports, c.Reports) << c.Name;
    EXPECT_FALSE(form.Editing()) << c.Name;
    // The delegate tells the host how the edit ended: the flag is set after Return and clear after
    // Escape.
    EXPECT_EQ(form.Delegate->EditDoneWithEnterKey, c.End == Qt::Key_Return) << c.Name;
    EXPECT_TRUE(form.Tree->hasFocus()) << c.Name;
    // The list keeps its own text: the host stores what was reported.
    EXPECT_EQ(form.Model.item(1)->text(), "second") << c.Name;
  }
}

TEST(VTEditorsTest, UpAndDownEndTheEditOnlyWithoutModifiers)
{
  struct Case
  {
    const char* Name;
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    bool DontEndOnUpDown;
    bool Ends;
    int CurrentRow;
  };
  // The edit starts in row 1, so a plain Up ends on row 0 and a plain Down on row 2. With Shift,
  // or with DontEndOnUpDown set, the editor stays open and the current row remains 1.
  const Case cases[] = {
    {"Up", Qt::Key_Up, Qt::NoModifier, false, true, 0},
    {"Down", Qt::Key_Down, Qt::NoModifier, false, true, 2},
    {"Shift+Up", Qt::Key_Up, Qt::ShiftModifier, false, false, 1},
    {"Up kept by the host", Qt::Key_Up, Qt::NoModifier, true, false, 1},
  };
  for (const Case& c : cases)
  {
    EditForm form;
    form.Make = [&] {
      auto editor = std::make_shared<TVTTextEdit>("second", form.Report());
      editor->DontEndOnUpDown = c.DontEndOnUpDown;
      return editor;
    };
    auto* edit = qobject_cast<QLineEdit*>(form.Begin(1));
    ASSERT_NE(edit, nullptr) << c.Name;
    edit->setText("edited");
    QTest::keyClick(edit, c.Key, c.Modifiers);
    EXPECT_EQ(form.Editing(), !c.Ends) << c.Name;
    EXPECT_EQ(form.Tree->currentIndex().row(), c.CurrentRow) << c.Name;
    // An edit that ends this way keeps what was typed.
    EXPECT_EQ(form.Reports, c.Ends ? QVariantList{"edited"} : QVariantList{}) << c.Name;
  }
}

TEST(VTEditorsTest, LeavingTheEditorEndsTheEdit)
{
  EditForm form;
  auto* other = new QLineEdit(&form.FForm);
  // A child added to a window that is already visible stays hidden until shown, and a hidden
  // widget cannot take the focus.
  other->show();
  form.Make = [&] { return std::make_shared<TVTTextEdit>("second", form.Report()); };
  auto* edit = qobject_cast<QLineEdit*>(form.Begin(1));
  ASSERT_NE(edit, nullptr);
  edit->setText("edited");
  other->setFocus();
  // Gives work queued by the focus change a chance to run before the result is read.
  QApplication::processEvents();
  EXPECT_FALSE(form.Editing());
  EXPECT_EQ(form.Reports, QVariantList{"edited"});
}

TEST(VTEditorsTest, WithWantTabsTabReachesTheWindow)
{
  for (const bool wantTabs : {false, true})
  {
    EditForm form;
    form.Make = [&] {
      auto editor = std::make_shared<TVTTextEdit>("second", form.Report());
      editor->WantTabs = wantTabs;
      return editor;
    };
    QWidget* edit = form.Begin(1);
    ASSERT_NE(edit, nullptr);
    QTest::keyClick(edit, Qt::Key_Tab);
    // The form's filter does the counting: with WantTabs the window receives the one Tab, without
    // it none.
    EXPECT_EQ(form.WindowTabs, wantTabs ? 1 : 0);
    // Either way the focus does not move on by itself.
    EXPECT_TRUE(form.Editing()) << wantTabs;
  }
}

TEST(VTEditorsTest, TheDropDownReportsANewChoice)
{
  struct Case
  {
    const char* Name;
    std::function<void(QComboBox*)> Act;
    QVariantList Reports;
  };
  // The edit starts at index 1, "green". Delete both clears the choice, reported as -1, and ends
  // the edit without Return. Index 2 is reported once Return is pressed, and Return on the
  // unchanged index 1 reports nothing.
  const Case cases[] = {
    {"Delete clears the choice", [](QComboBox* combo) { QTest::keyClick(combo, Qt::Key_Delete); }, {-1}},
    {"another choice",
     [](QComboBox* combo) {
       combo->setCurrentIndex(2);
       QTest::keyClick(combo, Qt::Key_Return);
     },
     {2}},
    {"the same choice", [](QComboBox* combo) { QTest::keyClick(combo, Qt::Key_Return); }, {}},
  };
  for (const Case& c : cases)
  {
    EditForm form;
    // The items come as one string with a line break between them, so this text makes three
    // entries.
    form.Make = [&] { return std::make_shared<TVTComboBoxEdit>("red\r\ngreen\r\nblue", 1, form.Report()); };
    auto* combo = qobject_cast<QComboBox*>(form.Begin(0));
    ASSERT_NE(combo, nullptr) << c.Name;
    EXPECT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->currentIndex(), 1);
    c.Act(combo);
    EXPECT_EQ(form.Reports, c.Reports) << c.Name;
    EXPECT_FALSE(form.Editing()) << c.Name;
    // Tree and editor do not end it a second time.
    QApplication::processEvents();
    EXPECT_EQ(form.Reports, c.Reports) << c.Name;
  }
}

TEST(VTEditorsTest, TheTagTextEditorReportsChangedTextOrAlways)
{
  for (const bool dontCheckChanges : {false, true})
  {
    EditForm form;
    form.Make = [&] {
      return std::make_shared<TVTTagTextEdit>("<b>bold</b> text", form.Report(), false, false, false, dontCheckChanges);
    };
    auto* frame = qobject_cast<TTagEditFrame*>(form.Begin(0));
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->RichViewEdit->hasFocus());
    QTest::keyClick(frame->RichViewEdit, Qt::Key_Return);
    EXPECT_FALSE(form.Editing());
    // Return is pressed on untouched text, so a report can come only from dontCheckChanges; it
    // then carries the markup unchanged.
    EXPECT_EQ(form.Reports, dontCheckChanges ? QVariantList{"<b>bold</b> text"} : QVariantList{}) << dontCheckChanges;
  }
}

TEST(VTEditorsTest, TheDateEditorStartsAnEmptyValueAtTheNearestTenMinutes)
{
  struct Case
  {
    QTime Now;
    bool SetTime;
    QTime Shown;
  };
  // 10:04 goes down to 10:00 and 10:06 up to 10:10. Without SetTime the same 10:06 is ignored and
  // midnight is shown.
  const Case cases[] = {
    {QTime(10, 4), true, QTime(10, 0)},
    {QTime(10, 6), true, QTime(10, 10)},
    {QTime(23, 57), true, QTime(0, 0)},  // rounds into the next day
    {QTime(10, 6), false, QTime(0, 0)},
  };
  for (const Case& c : cases)
  {
    // The clock is set before the form exists, so the editor already reads the fixed time when it
    // works out its starting value.
    ZelkTest::TTestClock clock(QDateTime(QDate(2021, 3, 2), c.Now));
    EditForm form;
    form.Make = [&] {
      return std::make_shared<TVTDateTimeEdit>(TDateTime(), form.Report(), true, true, TDateTime(), c.SetTime);
    };
    auto* frame = qobject_cast<TDateTimeFrame*>(form.Begin(0));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->TimeDTP->time(), c.Shown) << c.Now.toString().toStdString();
    // The date stays on 2 March even for 23:57, where the time shown wraps to 0:00: the rounding
    // does not carry into the day.
    EXPECT_EQ(frame->DateDTP->date(), QDate(2021, 3, 2));
    EXPECT_FALSE(frame->EnableCB->isChecked());
    EXPECT_FALSE(frame->DateDTP->isEnabled());
    // Unchecked it stays "no date": nothing to report.
    QTest::keyClick(frame->EnableCB, Qt::Key_Return);
    EXPECT_EQ(form.Reports, QVariantList{});
  }
}

TEST(VTEditorsTest, TheDateEditorReportsTheNewValue)
{
  ZelkTest::TTestClock clock;
  const TDateTime start = TDateTime::FromQDate(QDate(2021, 5, 6), QTime(8, 30));
  struct Case
  {
    const char* Name;
    std::function<void(TDateTimeFrame*)> Act;
    QVariantList Reports;
  };
  // Unchecking the box reports 0.0, the value that stands for no date. Moving to 7 May keeps the
  // 8:30 of the starting value, so the report holds the new day with the old time.
  const Case cases[] = {
    {"unchecked", [](TDateTimeFrame* frame) { frame->EnableCB->click(); }, {0.0}},
    {"another day",
     [](TDateTimeFrame* frame) { frame->DateDTP->setDate(QDate(2021, 5, 7)); },
     {TDateTime::FromQDate(QDate(2021, 5, 7), QTime(8, 30)).Value()}},
    {"untouched", [](TDateTimeFrame*) {}, {}},
  };
  for (const Case& c : cases)
  {
    EditForm form;
    form.Make = [&] { return std::make_shared<TVTDateTimeEdit>(start, form.Report(), true, true); };
    auto* frame = qobject_cast<TDateTimeFrame*>(form.Begin(0));
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->EnableCB->isChecked());
    EXPECT_EQ(frame->TimeDTP->time(), QTime(8, 30));
    c.Act(frame);
    QTest::keyClick(frame->DateDTP, Qt::Key_Return);
    EXPECT_EQ(form.Reports, c.Reports) << c.Name;
    EXPECT_FALSE(form.Editing()) << c.Name;
  }
}
