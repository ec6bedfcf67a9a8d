/*
 * Checks the program's own message window and the message box used by core code. Both wait for an
 * answer, so a test first gives WhenShown a handler, then makes the call, and finally compares
 * what the handler saw with the result. The tests cover which buttons appear, what each way of
 * closing answers, the box that turns a message off, the size of the window and where links go.
 * Most run with numbered texts, such as T25 for id 25; the last test loads real English and saves
 * pictures.
 */
#include "foundation/ui/MessageDialog.h"

#include "DialogDriver.h"
#include "TestLanguage.h"
#include "TestSupport.h"
#include "foundation/core/Prompt.h"
#include "foundation/core/Shell.h"
#include "foundation/settings/LangStr.h"
#include "foundation/ui/ModalOwners.h"
#include "foundation/ui/Scaling.h"
#include "foundation/ui/TagText.h"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using ZelkTest::WhenShown;

namespace
{
// What the message window showed, read while it was open.
struct TSeen
{
  int Width = 0;
  bool OK = false, Yes = false, No = false, Box = false, BoxChecked = false;
  QString YesText, NoText, BoxText;
};

// Shows the message window and answers it with the button named by answer
// ("OK", "Yes", "No", "close"), ticking the box first when tick is set.
std::shared_ptr<TSeen> Answer(const QString& answer, bool tick = false)
{
  // Call this before ShowMessage: it just prepares the answer. The returned object holds its
  // defaults until the window has been open, so read it after ShowMessage has returned.
  auto seen = std::make_shared<TSeen>();
  WhenShown<TMessageDialog>([=](TMessageDialog* d) {
    seen->Width = d->width();
    seen->OK = d->OKBtn->isVisible();
    seen->Yes = d->YesBtn->isVisible();
    seen->No = d->NoBtn->isVisible();
    seen->Box = d->DontShowCB->isVisible();
    seen->BoxChecked = d->DontShowCB->isChecked();
    seen->YesText = d->YesBtn->text();
    seen->NoText = d->NoBtn->text();
    seen->BoxText = d->DontShowCB->text();
    // The tick comes after BoxChecked was read, so that field tells how the box started, not how
    // it was left.
    if (tick)
      d->DontShowCB->setChecked(true);
    if (answer == "OK")
      d->OKBtn->click();
    else if (answer == "Yes")
      d->YesBtn->click();
    else if (answer == "No")
      d->NoBtn->click();
    else
      d->close();
  });
  return seen;
}

class MessageWindow : public ::testing::Test
{
protected:
  // 25 and 26 are the usual yes and no texts, 40 and 41 a custom pair, 8912 the usual text of the
  // box and 77 a text for it chosen by the caller.
  ZelkTest::TTestLanguage FLanguage{10, 11, 25, 26, 8912, 77, 40, 41};
};

TEST_F(MessageWindow, ButtonsAndResultsFollowTheIds)
{
  struct Case
  {
    int YesId, NoId;
    QString Answer;
    bool Result;
  };
  // One id alone, as in {25, 0}, still gives a single OK button. Closing the window counts as no,
  // even when OK is the only button.
  for (const Case& c :
       {Case{0, 0, "OK", true}, Case{0, 0, "close", false}, Case{25, 0, "OK", true}, Case{25, 26, "Yes", true},
        Case{25, 26, "No", false}, Case{25, 26, "close", false}, Case{40, 41, "Yes", true}})
  {
    SCOPED_TRACE(QString("yes %1 no %2 answer %3").arg(c.YesId).arg(c.NoId).arg(c.Answer).toStdString());
    auto seen = std::make_shared<TSeen>();
    WhenShown<TMessageDialog>([=](TMessageDialog* d) {
      seen->OK = d->OKBtn->isVisible();
      seen->Yes = d->YesBtn->isVisible();
      seen->No = d->NoBtn->isVisible();
      seen->Box = d->DontShowCB->isVisible();
      seen->YesText = d->YesBtn->text();
      seen->NoText = d->NoBtn->text();
      if (c.Answer == "OK")
        d->OKBtn->click();
      else if (c.Answer == "Yes")
        d->YesBtn->click();
      else if (c.Answer == "No")
        d->NoBtn->click();
      else
        d->close();
    });
    EXPECT_EQ(ShowMessage("Text", c.YesId, c.NoId), c.Result);
    // Both ids are needed for the pair of buttons; otherwise the window shows OK instead of them,
    // never along with them.
    const bool yesNo = c.YesId > 0 && c.NoId > 0;
    EXPECT_EQ(seen->OK, !yesNo);
    EXPECT_EQ(seen->Yes, yesNo);
    EXPECT_EQ(seen->No, yesNo);
    EXPECT_FALSE(seen->Box);
    if (yesNo)
    {
      EXPECT_EQ(seen->YesText, GetLangStr(c.YesId));
      EXPECT_EQ(seen->NoText, GetLangStr(c.NoId));
    }
  }
}

TEST_F(MessageWindow, YesNoFlagGivesTheUsualTexts)
{
  bool show = true;
  const auto seen = Answer("No");
  // The flag asks for yes and no without naming texts. The id -1 means no box to turn the message
  // off, so show stays true.
  EXPECT_FALSE(ShowMessage("Caption", "Text", show, true, -1));
  EXPECT_TRUE(seen->Yes);
  EXPECT_EQ(seen->YesText, "T25");
  EXPECT_EQ(seen->NoText, "T26");
  EXPECT_TRUE(show);
}

TEST_F(MessageWindow, DoNotShowBoxTurnsTheMessageOff)
{
  struct Case
  {
    int Id;
    bool ShowBefore;
    bool Tick;
    bool Box;
    QString BoxText;
    bool BoxChecked;
    bool ShowAfter;
  };
  // Id -1 shows no box, 0 shows it with the usual text, and an id such as 77 shows it with that
  // text.
  for (const Case& c :
       {Case{-1, true, false, false, {}, false, true}, Case{0, true, false, true, "T8912", false, true},
        Case{0, true, true, true, "T8912", false, false}, Case{77, true, false, true, "T77", false, true},
        // A message the caller had turned off starts with the box ticked.
        Case{0, false, false, true, "T8912", true, false}})
  {
    SCOPED_TRACE(c.Id);
    bool show = c.ShowBefore;
    auto seen = std::make_shared<TSeen>();
    WhenShown<TMessageDialog>([=](TMessageDialog* d) {
      seen->Box = d->DontShowCB->isVisible();
      seen->BoxText = d->DontShowCB->text();
      seen->BoxChecked = d->DontShowCB->isChecked();
      if (c.Tick)
        d->DontShowCB->setChecked(true);
      d->OKBtn->click();
    });
    // The window opens even when show is already false, so checking the flag beforehand is up to
    // the caller. On return show is the opposite of the tick.
    EXPECT_TRUE(ShowMessage("Caption", "Text", show, c.Id, 0, 0, {}));
    EXPECT_EQ(seen->Box, c.Box);
    // The text and tick of a box that is not shown carry no meaning and are not compared.
    if (c.Box)
    {
      EXPECT_EQ(seen->BoxText, c.BoxText);
      EXPECT_EQ(seen->BoxChecked, c.BoxChecked);
    }
    EXPECT_EQ(show, c.ShowAfter);
  }
}

TEST_F(MessageWindow, LongTextsGetTheWideWindowAndAllTheirLines)
{
  // The two lengths lie on either side of the limit: 200 characters still get the narrow window,
  // 201 the wide one.
  for (const int length : {200, 201})
  {
    auto geometry = std::make_shared<std::pair<int, QRect>>();
    auto below = std::make_shared<int>();
    WhenShown<TMessageDialog>([=](TMessageDialog* d) {
      geometry->first = d->width();
      geometry->second = d->TagText1->geometry();
      *below = d->OKBtn->geometry().top();
      d->OKBtn->click();
    });
    // For both lengths 200 / 5 + 1 gives 41 words, or 205 characters, which are then cut to the
    // exact length.
    ShowMessage(QString("word ").repeated(length / 5 + 1).left(length));
    EXPECT_EQ(geometry->first, SPix(length > 200 ? 560 : 434)) << length;
    // Every line of the text fits above the buttons.
    const QFontMetrics metrics(QApplication::font());
    // Texts this long need more than one line in either window, so a label one line high would
    // mean that some text is cut off.
    EXPECT_GE(geometry->second.height(), 2 * metrics.height());
    EXPECT_LT(geometry->second.bottom(), *below);
  }
}

TEST_F(MessageWindow, LinksGoToTheHandlerOrTheDesktop)
{
  QStringList opened;
  // The hook takes the place of opening a link on the desktop. It returns true to report success,
  // so no browser is started by the test.
  SetShellOpenHook([&](const QString& name) {
    opened << name;
    return true;
  });
  const QString text = "<a href=\"https://example.org/\">Example</a>";
  auto clickLink = [](TMessageDialog* d) {
    // The point is 4 pixels in and half a line down, on the first letters of the link that begins
    // the text.
    QTest::mouseClick(d->TagText1, Qt::LeftButton, {}, QPoint(4, d->TagText1->fontMetrics().height() / 2));
    d->OKBtn->click();
  };

  QStringList handled;
  bool fromLabel = false;
  WhenShown<TMessageDialog>(clickLink);
  bool show = true;
  // With a handler given, the link goes there and nowhere else. The first argument is the label
  // that was clicked, not the dialog.
  ShowMessage(nullptr, "Caption", text, show, -1, 0, 0, [&](QObject* from, const QString& link) {
    fromLabel = qobject_cast<TTagText*>(from) != nullptr;
    handled << link;
  });
  EXPECT_EQ(handled, QStringList{"https://example.org/"});
  EXPECT_TRUE(fromLabel);
  EXPECT_TRUE(opened.isEmpty());

  WhenShown<TMessageDialog>(clickLink);
  // An empty handler sends the link to the desktop, which the hook records.
  ShowMessage(nullptr, "Caption", text, show, -1, 0, 0, {});
  EXPECT_EQ(opened, QStringList{"https://example.org/"});
  // The hook refers to a local list, so it has to be removed before that list goes out of scope.
  SetShellOpenHook({});
}

// The message box of core code: buttons by flags, Escape answers the cautious
// one, the box stands centred on its owner and the owner is listed while it is
// open.
TEST_F(MessageWindow, MessageBoxCentredOnItsOwner)
{
  QWidget owner;
  owner.setGeometry(100, 80, 700, 500);
  // The owner starts minimized; the second value read below shows that it was restored by the time
  // the box stood over it.
  owner.showMinimized();
  auto seen = std::make_shared<QList<QVariant>>();
  // These values have to be read while the box is open, as the owner is taken off the list again
  // when the box closes.
  WhenShown<QMessageBox>([=, &owner](QMessageBox* box) {
    const QRect frame = box->frameGeometry();
    const QRect ownerFrame = owner.frameGeometry();
    *seen << (frame.center() - ownerFrame.center()).manhattanLength() << owner.isMinimized()
          << ModalOwners().Windows().contains(&owner) << box->buttons().size();
    QTest::keyClick(box, Qt::Key_Escape);
  });
  EXPECT_EQ(MessageBox(&owner, "Delete the entry?", "Caption", MB_YESNOCANCEL | MB_ICONQUESTION), IDCANCEL);
  ASSERT_EQ(seen->size(), 4);
  // The distance is the sum of the horizontal and vertical offsets between the centres; a few
  // pixels are left for rounding.
  EXPECT_LE(seen->at(0).toInt(), 8);
  EXPECT_FALSE(seen->at(1).toBool());
  EXPECT_TRUE(seen->at(2).toBool());
  EXPECT_EQ(seen->at(3).toInt(), 3);
  EXPECT_TRUE(ModalOwners().IsEmpty());

  struct Case
  {
    int Flags;
    QString Click;  // the text of the button to press, '' for Escape
    int Result;
  };
  // Escape answers Cancel where there is such a button, No for a plain yes or no question, and OK
  // when that is the only button.
  for (const Case& c : {Case{MB_OK, "", IDOK}, Case{MB_OKCANCEL, "T10", IDOK}, Case{MB_OKCANCEL, "", IDCANCEL},
                        Case{MB_YESNO, "T25", IDYES}, Case{MB_YESNO, "", IDNO},
                        Case{MB_YESNOCANCEL | MB_ICONWARNING, "T26", IDNO}, Case{MB_RETRYCANCEL, "", IDCANCEL}})
  {
    SCOPED_TRACE(c.Flags);
    WhenShown<QMessageBox>([=](QMessageBox* box) {
      // Buttons are found by their text. If none matches, or no text is given, the loop falls
      // through to Escape, so the box is closed in any case and the call returns.
      for (QAbstractButton* button : box->buttons())
        if (!c.Click.isEmpty() && button->text() == c.Click)
        {
          button->click();
          return;
        }
      QTest::keyClick(box, Qt::Key_Escape);
    });
    EXPECT_EQ(MessageBox(&owner, "Text", "Caption", c.Flags), c.Result);
  }
}

// The title bar shows the caption and the program's name: a short question's box is wide
// enough for both, so the window manager need not cut the title in the middle.
TEST_F(MessageWindow, AShortQuestionIsAsWideAsItsTitle)
{
  QFont Bold = QApplication::font();
  Bold.setBold(true);
  const QString Caption = "A rather long caption of a question";
  // The title is measured in bold, so that it also fits a title bar with a bold font.
  const int Title =
    QFontMetrics(Bold).horizontalAdvance(Caption + QStringLiteral(" \u2014 ") + QGuiApplication::applicationDisplayName());
  int Width = 0;
  // Taking Width by reference is possible because the handler runs inside MessageBox, while the
  // variable still exists.
  WhenShown<QMessageBox>([&Width](QMessageBox* box) {
    Width = box->width();
    QTest::keyClick(box, Qt::Key_Escape);
  });
  MessageBox(nullptr, "Delete?", Caption, MB_YESNO | MB_ICONQUESTION);
  // The question itself is far shorter than the title, so only a width derived from the title can
  // pass.
  EXPECT_GT(Width, Title);
}

// English texts, as the user sees them.
TEST(MessageWindowLook, GrabbedForInspection)
{
  // Languages left by an earlier test are removed, so that the texts in the pictures come from the
  // English file.
  ClearLanguages();
  SetLanguage(AddLanguageFile(ZelkTest::SourcePath("resources/Languages/English.lng")));
  WhenShown<TMessageDialog>([](TMessageDialog* d) {
    EXPECT_TRUE(d->grab().save(ZelkTest::ArtifactPath("foundation/ui/message-window.png")));
    d->NoBtn->click();
  });
  bool show = true;
  // Id 0 adds the box with its usual text and 25 and 26 name the buttons, so the picture shows the
  // window with all its parts.
  ShowMessage(nullptr, "ZELK Vault",
              "The hot key <b>Ctrl+Alt+Z</b> could not be registered because "
              "another program uses it. "
              "Choose another one in the options, or read <a "
              "href=\"https://zelk.invalid/help\">the help page</a> "
              "about hot keys. Do you want to open the options now?",
              show, 0, 25, 26, {});
  WhenShown<TMessageDialog>([](TMessageDialog* d) {
    EXPECT_TRUE(d->grab().save(ZelkTest::ArtifactPath("foundation/ui/message-window-short.png")));
    d->OKBtn->click();
  });
  ShowMessage("The entry was copied.");
  WhenShown<QMessageBox>([](QMessageBox* box) {
    EXPECT_TRUE(box->grab().save(ZelkTest::ArtifactPath("foundation/ui/message-box.png")));
    // Rejecting closes the box as soon as the picture is saved; the answer is not used.
    box->reject();
  });
  QWidget owner;
  owner.resize(500, 300);
  owner.show();
  MessageBox(&owner, "Delete the entry \"Bank\" and its 3 attachments?", "ZELK Vault",
             MB_YESNOCANCEL | MB_ICONQUESTION);
  // The shared language list is emptied again, so that the English texts do not reach other tests.
  ClearLanguages();
}
}  // namespace
