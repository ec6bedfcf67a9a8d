#include "app/shell/DateTimeKeys.h"

#include "foundation/settings/Params.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace
{
// A window with an edit box and a text editor, the keys on their defaults, a steady clock the
// test moves and a text source that notes whether it was asked with the dialog.
class DateTimeKeysTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    Params::ShortCuts.Enabled = true;
    Params::SetShortCut(199, 0x4020);  // Ctrl+Space
    Params::SetShortCut(198, 0x2020);  // Shift+Space
    Keys.OnSelectText = [this](QWidget*, bool Dialog) {
      Asked << Dialog;
      return Dialog ? QStringLiteral("picked") : QStringLiteral("12:00");
    };
    auto* Layout = new QVBoxLayout(&Window);
    Edit = new QLineEdit(&Window);
    Text = new QTextEdit(&Window);
    Layout->addWidget(Edit);
    Layout->addWidget(Text);
    Window.show();
    QApplication::setActiveWindow(&Window);
    qApp->installEventFilter(&Keys);
  }
  void TearDown() override { qApp->removeEventFilter(&Keys); }

  int64_t Now = 0;
  TDateTimeKeys Keys{nullptr, [this] { return Now; }};
  QList<bool> Asked;
  QWidget Window;
  QLineEdit* Edit = nullptr;
  QTextEdit* Text = nullptr;
};
}

// The keys insert into the focused edit box in place of its selection, and into a text editor
// at the caret; within a second of the start or of the last insertion nothing happens.
TEST_F(DateTimeKeysTest, TheKeysInsertTheDateAndTimeWhereTheCaretIs)
{
  Edit->setText("at X now");
  Edit->setFocus();
  Edit->setSelection(3, 1);
  Now = 500;
  QTest::keyClick(Edit, Qt::Key_Space, Qt::ControlModifier);
  EXPECT_TRUE(Asked.isEmpty()) << "half a second after the start";
  Now = 1500;
  QTest::keyClick(Edit, Qt::Key_Space, Qt::ControlModifier);
  EXPECT_EQ(Edit->text(), "at 12:00 now");
  EXPECT_EQ(Edit->cursorPosition(), 8);
  Now = 2000;
  QTest::keyClick(Edit, Qt::Key_Space, Qt::ShiftModifier);
  EXPECT_EQ(Asked, QList<bool>{false}) << "half a second after an insertion";

  Text->setFocus();
  Now = 3000;
  QTest::keyClick(Text, Qt::Key_Space, Qt::ShiftModifier);
  EXPECT_EQ(Text->toPlainText(), "picked");
  EXPECT_EQ(Asked, (QList<bool>{false, true}));

  // A read-only field takes nothing and the key goes on as it is.
  Edit->setReadOnly(true);
  Edit->setFocus();
  Now = 5000;
  QTest::keyClick(Edit, Qt::Key_Space, Qt::ControlModifier);
  EXPECT_EQ(Asked.size(), 2);
}
