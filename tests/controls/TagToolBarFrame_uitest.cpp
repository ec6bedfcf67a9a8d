/*
 * Drives the tag toolbar in real windows and checks which edit frame it serves, which buttons it
 * shows and enables, and what it does when space runs out. Fixture cases put a line edit and the
 * fields they need below the toolbar; Show() leaves the focus on the line edit, so a case that
 * wants a focused field moves it there itself. Table-driven cases build a separate window per row,
 * since the rows differ in what stands beside the toolbar. Either way the widgets go in before the
 * window is shown.
 */
#include "controls/TagToolBarFrame.h"

#include "controls/AttachmentsFrame.h"
#include "controls/TagEditFrame.h"
#include "foundation/settings/Params.h"

#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace ZelkTest;

namespace
{
// An attachments panel whose read-only state the test sets.
class TPanel : public QWidget, public TAttachmentsFrame
{
public:
  using QWidget::QWidget;
  void AddFiles(const QStringList&, int, bool) override {}
  void AddBtnClick() override { ++Adds; }
  bool ReadOnly() const override { return Locked; }
  TAttachmentList* GetAttachments() const override { return nullptr; }
  void UpdateAttachments() override {}
  void LanguageChanged() override {}
  void Load(TDB&, int64_t, bool, bool) override {}
  // Set before the window is shown, so the toolbar already finds this state when it binds.
  bool Locked = false;
  // Counts AddBtnClick calls, which shows that a toolbar click reached the panel itself.
  int Adds = 0;
};

// A window of its own with the toolbar at its top, for cases that each want another window.
struct TBarWindow
{
  // Must stay the first member: members are initialised in declaration order, and Layout and Bar
  // are built on this window, which then owns them.
  QWidget Window;
  QVBoxLayout* Layout = new QVBoxLayout(&Window);
  TTagToolBarFrame* Bar = new TTagToolBarFrame(&Window);

  TBarWindow()
  {
    Window.resize(600, 300);
    Layout->addWidget(Bar);
  }
  // The window owns the new widget and the caller only borrows the pointer. Add everything before
  // Show(), which binds the toolbar to what is there.
  template <typename T>
  T* Add()
  {
    auto* widget = new T(&Window);
    Layout->addWidget(widget);
    return widget;
  }
  // Shown, with the toolbar bound to what it finds there.
  bool Show()
  {
    Window.show();
    // A failed wait is returned rather than asserted, because gtest's ASSERT macros need a
    // function returning void; the caller asserts on the result.
    if (!QTest::qWaitForWindowExposed(&Window))
      return false;
    Bar->UpdateEditFrame();
    return true;
  }
};

// A window with the toolbar over an edit box and, as the test asks, fields and a panel.
class TagToolBar : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // Reset here and again in TearDown, so settings neither come in from an earlier test nor leak
    // into the next.
    Params::ResetParams();
    FWindow.resize(480, 300);
    FLayout = new QVBoxLayout(&FWindow);
    FBar = new TTagToolBarFrame(&FWindow);
    FLayout->addWidget(FBar);
    FOther = new QLineEdit(&FWindow);
    FLayout->addWidget(FOther);
  }
  void TearDown() override { Params::ResetParams(); }

  TTagEditFrame* AddField(const QString& text)
  {
    auto* field = new TTagEditFrame(&FWindow);
    field->setFixedHeight(80);
    field->SetIsNotesTEF(true);
    FLayout->addWidget(field);
    field->SetText(text);
    return field;
  }
  void Show()
  {
    FWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&FWindow));
    FWindow.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&FWindow));
    // The focus starts outside every tag field, which the case about the first field relies on.
    FOther->setFocus();
    QApplication::processEvents();
  }
  // The buttons that can be pressed now, by name.
  QStringList Enabled() const
  {
    QStringList names;
    // Hidden buttons are skipped even when enabled, and so is LastMoreSMI, which opens the
    // overflow menu and is no command of its own.
    for (QToolButton* button : FBar->TBXToolbar1->findChildren<QToolButton*>())
      if (button->isEnabled() && !button->isHidden() && button != FBar->LastMoreSMI)
        names << button->objectName();
    return names;
  }
  // The colour of the bar under a colour button's glyph, read from its picture's middle bottom.
  QColor BarMiddle(QToolButton* button, bool& outlineOnly) const
  {
    // The icon is drawn in the mode that matches the button's state, so a disabled button is
    // judged by its disabled picture.
    const QImage image = button->icon().pixmap(QSize(32, 32), button->isEnabled() ? QIcon::Normal : QIcon::Disabled).toImage();
    const QColor inside = image.pixelColor(16, 28);
    // A fully transparent pixel inside the bar means that only its border is painted. In a picture
    // 32 pixels high this is read at row 28 and the returned colour at row 27, both in column 16.
    outlineOnly = inside.alpha() == 0;
    return image.pixelColor(16, image.height() - 5);
  }

  QWidget FWindow;
  QVBoxLayout* FLayout = nullptr;
  TTagToolBarFrame* FBar = nullptr;
  QLineEdit* FOther = nullptr;
};
}

TEST_F(TagToolBar, ItServesTheFirstFieldUntilAnotherHasTheFocus)
{
  TTagEditFrame* first = AddField("one");
  TTagEditFrame* second = AddField("two");
  Show();
  EXPECT_EQ(FBar->EditFrame(), first) << "the focus in neither field";
  second->RichViewEdit->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(FBar->EditFrame(), second) << "the focus moving rebinds at once";
  // The button carries the field's own action, so a click on it runs that field's command and
  // shows its checked state.
  EXPECT_EQ(FBar->BoldBtn->defaultAction(), second->Bold);

  // The toolbar's bold presses the served field's command.
  QTextCursor cursor = second->RichViewEdit->textCursor();
  cursor.select(QTextCursor::Document);
  second->RichViewEdit->setTextCursor(cursor);
  // The selection was made in code, so the field's actions are brought up to date with it before
  // the button is pressed.
  second->UpdateActions();
  FBar->BoldBtn->click();
  EXPECT_EQ(second->GetText(), "<b>two</b>");
  EXPECT_TRUE(FBar->BoldBtn->isChecked());
  EXPECT_EQ(first->GetText(), "one");
}

TEST_F(TagToolBar, AWindowWithoutFieldsLeavesOnlyTheTagButtonOn)
{
  // Enabled() leaves out hidden buttons, so this one is made visible first to be counted.
  FBar->SetItemVisible(FBar->SelectTagsBtn, true);
  Show();
  EXPECT_EQ(FBar->EditFrame(), nullptr);
  EXPECT_EQ(Enabled(), QStringList{"SelectTagsBtn"});
}

TEST_F(TagToolBar, TheAttachButtonFollowsTheWindowsAttachmentsPanel)
{
  const struct
  {
    const char* Name;
    bool Panel;
    bool Locked;
    bool Shown;
    bool On;
  } cases[] = {
    {"no panel", false, false, false, false},
    {"a panel", true, false, true, true},
    {"a read-only panel", true, true, true, false},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.Name);
    TBarWindow window;
    window.Add<TTagEditFrame>();
    TPanel* panel = nullptr;
    if (c.Panel)
    {
      panel = window.Add<TPanel>();
      panel->Locked = c.Locked;
    }
    ASSERT_TRUE(window.Show());
    TTagToolBarFrame* bar = window.Bar;
    EXPECT_EQ(!bar->AttachFileBtn->isHidden(), c.Shown);
    EXPECT_EQ(bar->AttachFileBtn->isEnabled(), c.On);
    // The panel pointer is null in the row without a panel; the only row with On set has one.
    if (c.On)
    {
      bar->AttachFileBtn->click();
      EXPECT_EQ(panel->Adds, 1) << "the panel's own add command";
    }
  }
}

// The host's assignee command: shown only when the host handles it, and pressed only for a field
// that may be changed.
TEST_F(TagToolBar, TheAssigneeButtonShowsForAHostThatHandlesItAndServesOnlyAWritableField)
{
  enum TField
  {
    fNone,
    fWritable,
    fReadOnly,
    fDisabled
  };
  // Shown follows the handler and On follows the field, so the row without a handler expects a
  // button that is hidden yet enabled.
  const struct
  {
    const char* Name;
    bool Handler;
    TField Field;
    bool Shown;
    bool On;
  } cases[] = {
    {"no handler", false, fWritable, false, true},
    {"a writable field", true, fWritable, true, true},
    {"a read-only field", true, fReadOnly, true, false},
    {"a disabled field", true, fDisabled, true, false},
    {"no field", true, fNone, true, false},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.Name);
    TBarWindow window;
    TTagToolBarFrame* bar = window.Bar;
    int clicks = 0;
    if (c.Handler)
      bar->OnAssignee = [&clicks] { ++clicks; };
    if (c.Field != fNone)
    {
      auto* field = window.Add<TTagEditFrame>();
      // Two separate ways to make a field unwritable: read-only is set on the inner editor,
      // disabled on the whole frame.
      field->RichViewEdit->setReadOnly(c.Field == fReadOnly);
      field->setEnabled(c.Field != fDisabled);
    }
    ASSERT_TRUE(window.Show());
    EXPECT_EQ(!bar->AssigneeBtn->isHidden(), c.Shown);
    EXPECT_EQ(bar->AssigneeBtn->isEnabled(), c.On);
    // click() does nothing on a disabled button, so the count reaches 1 only in the writable row
    // that has a handler.
    bar->AssigneeBtn->click();
    EXPECT_EQ(clicks, c.Handler && c.On ? 1 : 0);
  }
}

TEST_F(TagToolBar, TheBackgroundBarIsAnOutlineWhileThereIsNoBackgroundColour)
{
  TTagEditFrame* field = AddField("one <fb color=\"#FFFF00\">two</fb>");
  Show();
  field->RichViewEdit->setFocus();
  QApplication::processEvents();
  bool outline = false;
  BarMiddle(FBar->FontBackColorBtn, outline);
  EXPECT_TRUE(outline) << "the caret at the start stands in text without a background";
  QTextCursor cursor = field->RichViewEdit->textCursor();
  // Position 6 lies inside "two": "one " takes positions 0 to 4, and the coloured word runs from 4
  // to 7.
  cursor.setPosition(6);
  field->RichViewEdit->setTextCursor(cursor);
  QApplication::processEvents();
  const QColor bar = BarMiddle(FBar->FontBackColorBtn, outline);
  EXPECT_FALSE(outline);
  EXPECT_EQ(bar.name(), "#ffff00");
}

TEST_F(TagToolBar, NarrowingMovesTheRightmostButtonsIntoTheMoreMenuAndWideningBringsThemBack)
{
  AddField("one");
  Show();
  ASSERT_TRUE(FBar->LastMoreSMI->isHidden());
  FWindow.resize(250, 300);
  QApplication::processEvents();
  const QList<QWidget*> moved = FBar->MovedItems();
  ASSERT_FALSE(moved.isEmpty());
  EXPECT_FALSE(FBar->LastMoreSMI->isHidden());
  EXPECT_EQ(moved.last(), FBar->InsDateTimeBtn) << "the rightmost went first and lies lowest";
  for (QWidget* item : moved)
    EXPECT_TRUE(item->isHidden());
  EXPECT_FALSE(FBar->BoldBtn->isHidden());

  // Sending the signal by hand lets the entries be read without popping the menu up.
  emit FBar->LastMoreSMI->menu()->aboutToShow();
  QStringList captions;
  for (QAction* entry : FBar->LastMoreSMI->menu()->actions())
    captions << entry->text();
  // Moved widgets that are not tool buttons get no entry: with five moved items, one of them not a
  // button, four captions are expected.
  EXPECT_EQ(captions.size(), moved.size() - std::count_if(moved.begin(), moved.end(), [](QWidget* item) {
                                               return !qobject_cast<QToolButton*>(item);
                                             }));

  FWindow.resize(600, 300);
  QApplication::processEvents();
  EXPECT_TRUE(FBar->MovedItems().isEmpty());
  EXPECT_TRUE(FBar->LastMoreSMI->isHidden());
  EXPECT_FALSE(FBar->InsDateTimeBtn->isHidden());
}
