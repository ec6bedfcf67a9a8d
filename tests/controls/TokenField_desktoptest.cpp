#include "controls/TagsFrame.h"

#include "XInput.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace ZelkTest;

// The token field in a dialog under a window manager, typed with the X keyboard: Tab reaches
// it and leaves it for its buttons and the next box (committing the word typed), words
// become chips, Backspace takes the last chip, the field keeps its height, and Enter and Escape
// are the dialog's.
namespace
{
void Keys(const QStringList& keys)
{
  RunTool("xdotool", QStringList{"key", "--delay", "60"} + keys);
  QTest::qWait(300);
}

void Type(const QString& text)
{
  RunTool("xdotool", {"type", "--delay", "60", text});
  QTest::qWait(300);
}

struct TFieldDialog
{
  TFieldDialog()
  {
    Dialog.setWindowTitle("Tags");
    Before = new QLineEdit(&Dialog);
    Field = new TTagsFrame(&Dialog);
    Field->Load();
    After = new QLineEdit(&Dialog);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &Dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &Dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &Dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&Dialog);
    layout->addWidget(Before);
    layout->addWidget(Field);
    layout->addWidget(After);
    layout->addWidget(buttons);
    Dialog.resize(420, 180);
  }
  // Shows the dialog with the focus before the field.
  bool Show()
  {
    if (!ShowActive(&Dialog))
      return false;
    Before->setFocus();
    QTest::qWait(200);
    return true;
  }

  QDialog Dialog;
  QLineEdit* Before;
  TTagsFrame* Field;
  QLineEdit* After;
};

TEST(TokenFieldOnDesktop, TabWordsBackspaceAndTheDialogsKeys)
{
  if (QGuiApplication::platformName() != "xcb")
    ZELK_SKIP_OR_FAIL_IN_CI("needs an X display (Xvfb and openbox)");
  TFieldDialog form;
  ASSERT_TRUE(form.Show());
  const int height = form.Field->height();

  Keys({"Tab"});
  ASSERT_TRUE(SpinUntil([&] { return form.Field->TagEd->hasFocus(); })) << "Tab did not reach the field";
  Type("alpha beta gamma");
  EXPECT_EQ(form.Field->Tags(), QStringList({"alpha", "beta"}));
  // Tab leaves the field for its picker and hide buttons, and goes on to the next box.
  Keys({"Tab"});
  EXPECT_TRUE(SpinUntil([&] { return form.Field->SelectBtn->hasFocus(); })) << "Tab did not leave the field";
  Keys({"Tab", "Tab"});
  EXPECT_TRUE(SpinUntil([&] { return form.After->hasFocus(); }))
    << "Tab went to " << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
  EXPECT_EQ(form.Field->Tags(), QStringList({"alpha", "beta", "gamma"})) << "leaving did not commit the word";
  ShootWidget(&form.Dialog, "token-field-chips");
  EXPECT_EQ(form.Field->height(), height) << "the field grew by itself";

  Keys({"shift+Tab", "shift+Tab", "shift+Tab"});
  ASSERT_TRUE(SpinUntil([&] { return form.Field->TagEd->hasFocus(); }));
  Keys({"ctrl+End", "BackSpace"});
  EXPECT_EQ(form.Field->Tags(), QStringList({"alpha", "beta"}));

  Keys({"Escape"});
  EXPECT_TRUE(SpinUntil([&] { return !form.Dialog.isVisible(); })) << "Escape in the field did not cancel the dialog";
  EXPECT_EQ(form.Dialog.result(), QDialog::Rejected);

  TFieldDialog again;
  ASSERT_TRUE(again.Show());
  Keys({"Tab"});
  ASSERT_TRUE(SpinUntil([&] { return again.Field->TagEd->hasFocus(); }));
  Type("delta");
  Keys({"Return"});
  EXPECT_TRUE(SpinUntil([&] { return !again.Dialog.isVisible(); })) << "Enter in the field did not answer the dialog";
  EXPECT_EQ(again.Dialog.result(), QDialog::Accepted);
  EXPECT_EQ(again.Field->Tags(), QStringList({"delta"}));
}
}  // namespace
