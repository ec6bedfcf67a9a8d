#include "controls/LetterBar.h"

#include "SettingsSandbox.h"
#include "TestSupport.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSplitter>
#include <QSplitterHandle>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace ZelkTest;

TEST(LetterBar, LettersThatDoNotFitShareButtonsInEvenRuns)
{
  struct TCase
  {
    QString Letters;
    int Rows;
    QStringList Captions;
  };
  const QString Thirty = QStringLiteral("abcdefghijklmnopqrstuvwxyz\u00e4\u00f6\u00fc\u00df");
  const TCase Cases[] = {
    {"abc", 5, {"a", "b", "c"}},
    {Thirty, 10, {"a-c", "d-f", "g-i", "j-l", "m-o", "p-r", "s-u", "v-x", "y-\u00e4", "\u00f6-\u00df"}},
    // 26 / 12: runs end at 2, 4, 6 (6.5 rounds to even), 9, 11, 13, 15, 17, 20 (19.5), 22, 24, 26.
    {"abcdefghijklmnopqrstuvwxyz", 12, {"ab", "cd", "ef", "g-i", "jk", "lm", "no", "pq", "r-t", "uv", "wx", "yz"}},
    // 26 / 9: runs end at 3, 6, 9, 12, 14, 17, 20, 23, 26.
    {"abcdefghijklmnopqrstuvwxyz", 9, {"a-c", "d-f", "g-i", "j-l", "mn", "o-q", "r-t", "u-w", "x-z"}},
    {"abcd", 0, {}},
  };
  for (const TCase& Case : Cases)
    EXPECT_EQ(TLetterBar::LetterCaptions(Case.Letters, Case.Rows), Case.Captions) << Case.Rows;
}

TEST(LetterBar, AJumpFindsTheFirstRowAtOrAfterTheLetterInTheListsOrder)
{
  struct TCase
  {
    QStringList FirstChars;
    QChar Letter;
    bool Ascending;
    int Index;
  };
  const TCase Cases[] = {
    {{"a", "c", "e"}, u'b', true, 1},  {{"a", "C", "e"}, u'c', true, 1},  // without regard to case
    {{"a", "c", "e"}, u'x', true, 2},                                     // none at or after it: the last
    {{"e", "c", "a"}, u'b', false, 1},                                    // descending: walking up from the bottom
    {{"e", "c", "a"}, u'x', false, 0},                                    // none: the first
    {{"1", "a"}, u'1', true, 0},       {{}, u'a', true, -1},
  };
  for (const TCase& Case : Cases)
    EXPECT_EQ(TLetterBar::JumpIndex(Case.FirstChars, Case.Letter, Case.Ascending), Case.Index)
      << Case.FirstChars.join(',').toStdString() << " " << QString(Case.Letter).toStdString();
}

// The alphabets offered: English's always, another language's only when it differs from the
// Latin one, and none at all without an English file.
TEST(LetterBar, EveryLanguageWithItsOwnLettersAddsAnAlphabetBesideEnglish)
{
  struct TCase
  {
    const char* Name;
    bool English;
    QStringList Files;
    QList<int32_t> IDs;
  };
  const TCase Cases[] = {
    {"English alone", true, {}, {9}},
    {"a file with the Latin letters", true, {"Dutch"}, {9}},
    {"German with umlauts", true, {"Dutch", "German"}, {9, 1031}},
    {"no English file", false, {"German"}, {}},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    SettingsSandbox Sandbox;
    WriteFile(Sandbox.Path("program/Languages/Dutch.lng"),
              "[Info]\nLanguageName=Dutch\nLanguageID=0413\nLetters=abcdefghijklmnopqrstuvwxyz\n[Texts]\n");
    WriteFile(Sandbox.Path("program/Languages/German.lng"),
              "[Info]\nLanguageName=German\nLanguageID=0407\nLetters=abcdefghijklmnopqrstuvwxyz\xc3\xa4\xc3\xb6\xc3\xbc\n"
              "[Texts]\n");
    ClearLanguages();
    if (Case.English)
      AddLanguageFile(Sandbox.Path("program/Languages/English.lng"));
    for (const QString& File : Case.Files)
      AddLanguageFile(Sandbox.Path("program/Languages/" + File + ".lng"));
    QList<int32_t> IDs;
    for (const TLetterBar::TLetters& Each : TLetterBar::LoadLetters())
      IDs << Each.LanguageID;
    EXPECT_EQ(IDs, Case.IDs);
  }
}

// The chosen alphabets come from the setting; those whose language file is gone are dropped, and
// with none left the interface's language is chosen.
TEST(LetterBar, TheChosenAlphabetsAreTheSettingsThatStillHaveAFileElseTheInterfaceLanguage)
{
  struct TCase
  {
    const char* Setting;
    QStringList Chosen;
  };
  const TCase Cases[] = {
    {"1049,9", {"1049", "9"}},
    {"1032,9", {"9"}},
    {"1032", {"9"}},
    {"", {"9"}},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Setting);
    SettingsSandbox Sandbox;
    WriteFile(Sandbox.Path("program/Languages/Cyrillic.lng"),
              "[Info]\nLanguageName=Cyrillic\nLanguageID=0419\nLetters=\xd0\xb0\xd0\xb1\xd0\xb2\n[Texts]\n");
    ASSERT_TRUE(InitLang());
    QString Setting = Case.Setting;
    bool Shown = true;
    TLetterBar Bar(Setting, Shown);
    Bar.resize(30, 400);
    Bar.BtnPanResize();
    EXPECT_EQ(Bar.LettersLangs(), Case.Chosen);
    EXPECT_EQ(Setting, Case.Chosen.join(u','));
  }
}

// The language button shows the descending sort arrow on the window colour, and a line in the
// window colour runs across the bar above it, apart from the letters.
TEST(LetterBar, TheLanguageButtonShowsTheSortArrowUnderALineAcrossTheBar)
{
  SettingsSandbox Sandbox;
  ASSERT_TRUE(InitLang());
  QString Setting;
  bool Shown = true;
  TLetterBar Bar(Setting, Shown);
  Bar.resize(60, 400);
  Bar.BtnPanResize();
  const QRgb Base = Bar.palette().color(QPalette::Base).rgb();
  ASSERT_NE(Base, Bar.palette().color(QPalette::Window).rgb());
  const QImage Image = Bar.grab().toImage();
  const int Line = Bar.SeparatorY();
  ASSERT_GT(Line, 0);
  ASSERT_LT(Line, Bar.LettersLangBtn->y());
  for (int X = 0; X < Image.width(); ++X)
    EXPECT_EQ(Image.pixel(X, Line), Base) << X;
  EXPECT_NE(Image.pixel(Image.width() / 2, Line - 1), Base);

  EXPECT_TRUE(Bar.LettersLangBtn->text().isEmpty());
  const QImage Button = Bar.LettersLangBtn->grab().toImage();
  EXPECT_EQ(Button.pixel(1, 1), Base);
  // The arrow's upper edge is its widest: dark across the middle, just under the centre's top.
  const QColor Arrow(Button.pixel(Button.width() / 2, Button.height() / 2 - 1));
  EXPECT_LT(Arrow.value(), 160) << Arrow.name().toStdString();
}

namespace
{
// A list with the bar beside it behind a splitter, at its right as the passwords view holds
// them or at its left as the contacts view does, showing the English, Cyrillic and Greek
// alphabets in three columns.
class LetterBarSplitterTest : public ::testing::TestWithParam<bool>
{
protected:
  void SetUp() override
  {
    WriteFile(Sandbox.Path("program/Languages/Cyrillic.lng"),
              "[Info]\nLanguageName=Cyrillic\nLanguageID=0419\nLetters=\xd0\xb0\xd0\xb1\xd0\xb2\n[Texts]\n");
    WriteFile(Sandbox.Path("program/Languages/Greek.lng"),
              "[Info]\nLanguageName=Greek\nLanguageID=0408\nLetters=\xce\xb1\xce\xb2\xce\xb3\n[Texts]\n");
    ASSERT_TRUE(InitLang());
    Params::Passwords.LettersLangs = All.join(u',');
    Bar = new TLetterBar(Params::Passwords.LettersLangs, Params::Passwords.ShowLetters);
    if (Left)
    {
      Splitter.addWidget(Bar);
      Splitter.addWidget(new QWidget);
      Splitter.setStretchFactor(1, 1);
    }
    else
    {
      Splitter.addWidget(new QWidget);
      Splitter.addWidget(Bar);
      Splitter.setStretchFactor(0, 1);
    }
    Bar->SetSplitter(&Splitter);
    Splitter.resize(500, 400);
    Splitter.show();
    Settle();
  }

  void Settle()
  {
    QApplication::processEvents();
    QApplication::processEvents();
  }

  // Drags the handle by Dx pixels towards the bar (narrower) in two moves and lets go. The
  // handle follows the pointer, so the points are fixed on the screen.
  void Drag(int Dx)
  {
    if (Left)
      Dx = -Dx;
    QWidget* Handle = Splitter.handle(1);
    const QPoint From = Handle->mapToGlobal(Handle->rect().center());
    const auto Send = [Handle](QEvent::Type Type, QPoint At, Qt::MouseButton Button, Qt::MouseButtons Buttons) {
      QMouseEvent Event(Type, Handle->mapFromGlobal(At), At, Button, Buttons, Qt::NoModifier);
      QApplication::sendEvent(Handle, &Event);
    };
    Send(QEvent::MouseButtonPress, From, Qt::LeftButton, Qt::LeftButton);
    Send(QEvent::MouseMove, From + QPoint(Dx / 2, 0), Qt::NoButton, Qt::LeftButton);
    Settle();
    Send(QEvent::MouseMove, From + QPoint(Dx, 0), Qt::NoButton, Qt::LeftButton);
    Settle();
    Send(QEvent::MouseButtonRelease, From + QPoint(Dx, 0), Qt::LeftButton, Qt::NoButton);
    Settle();
  }

  QWidget* List() const { return Splitter.widget(Left ? 1 : 0); }

  const bool Left = GetParam();
  const QStringList All{"9", "1049", "1032"};
  SettingsSandbox Sandbox;
  QSplitter Splitter;
  TLetterBar* Bar = nullptr;
};
}

// Dragging the handle sizes the bar in whole columns, never wider than it was; the alphabets
// whose columns were closed are unchosen, in the settings too, and a bar dragged shut keeps them.
TEST_P(LetterBarSplitterTest, ADragClosesWholeColumnsAndUnchoosesTheirAlphabets)
{
  const int Column = Bar->ColumnWidth();
  struct TCase
  {
    const char* Name;
    int Dx;
    int Columns;
    QStringList Shown;
  };
  const TCase Cases[] = {
    {"a third of a column snaps back", Column / 3, 3, All},
    {"two thirds close one", Column * 2 / 3, 2, {"9", "1049"}},
    {"outwards it does not grow", -2 * Column, 3, All},
    {"two columns at once", 2 * Column, 1, {"9"}},
    {"dragged shut", 4 * Column, 0, All},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    Bar->SetLettersLangs(All);
    Settle();
    ASSERT_EQ(Bar->width(), 3 * Column);
    Drag(Case.Dx);
    EXPECT_EQ(Bar->width(), Case.Columns * Column);
    EXPECT_EQ(Bar->LettersLangs(), Case.Shown);
    EXPECT_EQ(Params::Passwords.LettersLangs, Case.Shown.join(u','));
    EXPECT_EQ(Bar->ViewLettersChecked(), Case.Columns > 0);
    // Shut, the bar keeps its buttons out of sight.
    for (int Each = 0; Case.Columns > 0 && Each < 3; ++Each)
      EXPECT_EQ(Bar->ColumnButtons(Each).isEmpty(), Each >= Case.Columns) << Each;
  }
}

// Choosing alphabets resizes the bar; the list beside it takes whatever room the bar leaves, so
// no empty strip stands beside a narrowed bar.
TEST_P(LetterBarSplitterTest, TheListTakesTheRoomTheBarLeaves)
{
  const QStringList Choices[] = {{"9"}, All, {"9", "1049"}, {"1032"}};
  for (const QStringList& Shown : Choices)
  {
    SCOPED_TRACE(qPrintable(Shown.join(u',')));
    Bar->SetLettersLangs(Shown);
    Settle();
    EXPECT_EQ(Bar->width(), Shown.size() * Bar->ColumnWidth());
    EXPECT_EQ(Left ? Bar->geometry().left() : Bar->geometry().right(), Left ? 0 : Splitter.width() - 1);
    EXPECT_EQ(List()->width() + Splitter.handleWidth() + Bar->width(), Splitter.width());
  }
}

// The layout menu's switch on a bar dragged shut opens one column, whether the bar was shown or
// not, keeping the first alphabet, or English's when none is chosen.
TEST_P(LetterBarSplitterTest, TheSwitchGivesABarDraggedShutOneColumn)
{
  struct TCase
  {
    const char* Name;
    bool Shown;
    QStringList Chosen;
    QStringList ShownAfter;
  };
  const TCase Cases[] = {
    {"shown", true, {"1049", "1032"}, {"1049"}},
    {"hidden", false, {"1049", "1032"}, {"1049"}},
    {"without an alphabet", true, {}, {"9"}},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    Params::Passwords.ShowLetters = true;
    Bar->show();
    Bar->SetLettersLangs(Case.Chosen);
    Settle();
    Drag(4 * Bar->ColumnWidth());
    ASSERT_EQ(Bar->width(), 0);
    Params::Passwords.ShowLetters = Case.Shown;
    Bar->setVisible(Case.Shown);
    Bar->ViewLettersExecute();
    Settle();
    EXPECT_TRUE(Bar->isVisible());
    EXPECT_TRUE(Params::Passwords.ShowLetters);
    EXPECT_EQ(Bar->width(), Bar->ColumnWidth());
    EXPECT_EQ(Bar->LettersLangs(), Case.ShownAfter);
    EXPECT_FALSE(Bar->ColumnButtons(0).isEmpty());
  }
}

TEST_P(LetterBarSplitterTest, TheHandleIsDrawnWithALineOnTheListsSide)
{
  QWidget* Handle = Splitter.handle(1);
  ASSERT_GE(Handle->width(), 2);
  const QImage Image = Handle->grab().toImage();
  const int ListSide = Left ? Image.width() - 1 : 0;
  const int BarSide = Left ? 0 : Image.width() - 1;
  EXPECT_EQ(Image.pixel(ListSide, Image.height() / 2), Handle->palette().color(QPalette::Dark).rgb());
  EXPECT_EQ(Image.pixel(BarSide, Image.height() / 2), Handle->palette().color(QPalette::Window).rgb());
}

INSTANTIATE_TEST_SUITE_P(BesideTheList, LetterBarSplitterTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& Info) { return Info.param ? "Left" : "Right"; });
