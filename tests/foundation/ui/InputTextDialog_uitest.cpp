/*
 * Checks the dialog that asks for one line of text, with up to three check boxes, and the
 * functions that open it. The OK button is tested directly on a dialog that is not shown; the
 * other tests go through the calling functions, which return only after the dialog has closed. For
 * those, WhenShown is given a handler beforehand that reads the open dialog, types and clicks.
 * What the handler saw is kept in a shared object and checked after the call.
 */
#include "foundation/ui/InputTextDialog.h"

#include "DialogDriver.h"
#include "TestLanguage.h"
#include "TestSupport.h"
#include "foundation/settings/LangStr.h"
#include "foundation/ui/Edit.h"
#include "foundation/ui/Scaling.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

using ZelkTest::WhenShown;

namespace
{
class InputTextPrompt : public ::testing::Test
{
protected:
  // Defines the text ids the dialog uses. Each reads as its number with a T, such as T513, so a
  // test can tell which text was taken.
  ZelkTest::TTestLanguage FLanguage{10, 11, 501, 513};
};

TEST_F(InputTextPrompt, OKFollowsTheText)
{
  struct Case
  {
    bool DenyEmpty, MustBeEMail;
    QString Text;
    bool Enabled;
  };
  // Spaces around an address and a name before it in angle brackets are accepted. An empty text is
  // refused even with both checks off, whereas a single space then passes; it takes DenyEmpty to
  // refuse blanks.
  const Case cases[] = {
    {true, true, "someone@example.org", true},
    {true, true, "  someone@example.org ", true},
    {true, true, "Some One <someone@example.org>", true},
    {true, true, "someone", false},
    {true, true, "someone@", false},
    {true, true, "", false},
    {true, true, "   ", false},
    {false, false, " ", true},
    {false, false, "", false},
    {true, false, " ", false},
    {true, false, " x ", true},
  };
  // One dialog serves all the cases, so the button must also change back when the rules or the
  // text change.
  TInputTextDialog dialog(nullptr);
  for (const Case& c : cases)
  {
    dialog.SetChecks(c.DenyEmpty, c.MustBeEMail);
    dialog.TextEd->setText(c.Text);
    EXPECT_EQ(dialog.OKBtn->isEnabled(), c.Enabled)
      << c.Text.toStdString() << " deny " << c.DenyEmpty << " e-mail " << c.MustBeEMail;
  }
}

TEST_F(InputTextPrompt, EmailReturnsTheTextAsTyped)
{
  QWidget owner;
  owner.setGeometry(50, 50, 600, 400);
  owner.show();
  // The handler runs inside InputEmail. It holds its own reference to this object, so the values
  // outlive the dialog and can be compared afterwards.
  auto seen = std::make_shared<std::pair<int, QPoint>>();
  WhenShown<TInputTextDialog>([=, &owner](TInputTextDialog* d) {
    seen->first = d->width();
    seen->second = d->frameGeometry().center() - owner.frameGeometry().center();
    d->TextEd->setText(" someone@example.org ");
    d->OKBtn->click();
  });
  QString text = "old";
  ASSERT_TRUE(InputEmail(&owner, "Caption", "Address", text));
  // The spaces are ignored when the address is checked but kept in the answer; a caller that needs
  // the bare address has to trim it.
  EXPECT_EQ(text, " someone@example.org ");
  EXPECT_EQ(seen->first, SPix(300));
  // A few pixels are allowed between the two centres, as rounding and the window frames can shift
  // them.
  EXPECT_LE(seen->second.manhattanLength(), 8);

  WhenShown<TInputTextDialog>([](TInputTextDialog* d) {
    d->TextEd->setText("changed");
    d->CancelBtn->click();
  });
  EXPECT_FALSE(InputEmail(&owner, "Caption", "Address", text));
  // Cancel leaves the caller's variable with the earlier answer, not with "changed".
  EXPECT_EQ(text, " someone@example.org ");
}

TEST_F(InputTextPrompt, CheckBoxesShownByCaptionAndReturned)
{
  for (const int captions : {1, 2, 3})
  {
    SCOPED_TRACE(captions);
    auto seen = std::make_shared<QList<bool>>();
    WhenShown<TInputTextDialog>([=](TInputTextDialog* d) {
      *seen << d->CheckBox->isVisible() << d->CheckBox2->isVisible() << d->CheckBox3->isVisible()
            << d->CheckBox->isChecked() << d->CheckBox2->isChecked() << d->CheckBox3->isChecked();
      // Nothing overlaps: each box stands below the one before, the buttons
      // below them all.
      int bottom = d->TextEd->geometry().bottom();
      // Hidden boxes are skipped and bottom moves down with each visible one, so the OK button is
      // compared with the last box shown, or with the edit box if there is none.
      for (QCheckBox* box : {d->CheckBox, d->CheckBox2, d->CheckBox3})
        if (box->isVisible())
        {
          EXPECT_GT(box->geometry().top(), bottom);
          bottom = box->geometry().bottom();
        }
      EXPECT_GT(d->OKBtn->geometry().top(), bottom);
      d->CheckBox->setChecked(false);
      // The third box is ticked even when it is hidden, to show that the shorter call is not
      // affected by it.
      d->CheckBox3->setChecked(true);
      d->TextEd->setText("new");
      d->OKBtn->click();
    });
    QString text = "old";
    bool check1 = true, check2 = true, check3 = false;
    QWidget owner;
    bool ok;
    // The three-box call is a separate overload. In the other one an empty second caption hides
    // the second box, which covers the case of one box.
    if (captions == 3)
      ok = InputText(&owner, "Caption", "Subtitle", "One", "Two", "Three", text, check1, check2, check3);
    else
      ok = InputText(&owner, "Caption", "Subtitle", "One", captions == 2 ? "Two" : "", text, check1, check2);
    ASSERT_TRUE(ok);
    // First the three visibilities, then the three ticks. The second box carries its tick even
    // while hidden, and the third starts unticked in both overloads.
    EXPECT_EQ(*seen, (QList<bool>{true, captions >= 2, captions == 3, true, true, false}));
    EXPECT_EQ(text, "new");
    EXPECT_FALSE(check1);
    EXPECT_TRUE(check2);
    // With fewer than three captions check3 is not passed at all and keeps its false.
    EXPECT_EQ(check3, captions == 3);
  }
}

TEST_F(InputTextPrompt, FindTextUsesItsTextsAndRefusesBlanks)
{
  auto seen = std::make_shared<QStringList>();
  WhenShown<TInputTextDialog>([=](TInputTextDialog* d) {
    *seen << d->windowTitle() << d->SubTitleLab->text() << d->TextEd->text();
    // Blanks typed over the suggested text must disable OK, so this request refuses blanks without
    // being told to by the caller.
    d->TextEd->setText("  ");
    *seen << (d->OKBtn->isEnabled() ? "enabled" : "disabled");
    d->CancelBtn->click();
  });
  QString text = "last";
  EXPECT_FALSE(InputFindText(nullptr, text));
  EXPECT_EQ(*seen, (QStringList{"T513", "T501", "last", "disabled"}));
}

TEST(InputTextPromptLook, GrabbedForInspection)
{
  ClearLanguages();
  // The real English texts replace the numbered ones here, so that the saved pictures look as the
  // user sees them.
  SetLanguage(AddLanguageFile(ZelkTest::SourcePath("resources/Languages/English.lng")));
  WhenShown<TInputTextDialog>([](TInputTextDialog* d) {
    d->TextEd->setText("someone@example.org");
    EXPECT_TRUE(d->grab().save(ZelkTest::ArtifactPath("foundation/ui/input-email.png")));
    d->CancelBtn->click();
  });
  QString text;
  InputEmail(nullptr, "Send by e-mail", "The e-mail address of the recipient:", text);
  WhenShown<TInputTextDialog>([](TInputTextDialog* d) {
    EXPECT_TRUE(d->grab().save(ZelkTest::ArtifactPath("foundation/ui/input-text-checks.png")));
    d->CancelBtn->click();
  });
  bool one = true, two = false;
  InputText(nullptr, "New tag", "Name of the new tag:", "Add it to the selected entries", "Show it in the tag bar",
            text, one, two);
  // The language list is shared by the whole program, so it is emptied again for the tests that
  // follow.
  ClearLanguages();
}
}  // namespace
