/*
 * Tests a label whose caption may hold links and bold text: what a click does, which cursor shows,
 * and which colours are used. A click on a link goes to the listeners of OnURLClick or, when there
 * are none, to the shell, where a hook records the name instead of opening it. The fixture works
 * out one point on the link and one beside it from the font, so the tests do not depend on a fixed
 * text size.
 */
#include "foundation/ui/TagText.h"

#include "foundation/core/Shell.h"
#include "TestSupport.h"

#include <QFontMetrics>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace
{
// Without its markup this reads "Example then plain words", the text the fixture measures to find
// its points.
const QString LinkCaption = "<a href=\"https://example.org/x?a=1\">Example</a> then <b>plain</b> words";

class TagTextLabel : public ::testing::Test
{
protected:
  void SetUp() override
  {
    FLabel.resize(320, 60);
    FLabel.SetCaption(LinkCaption);
    FLabel.show();
    const QFontMetrics metrics(FLabel.font());
    FOnLink = QPoint(metrics.horizontalAdvance("Ex"), metrics.height() / 2);
    // This point falls inside the bold "plain", so the tests also show that markup other than a
    // link does not react as one.
    FOnPlain = QPoint(metrics.horizontalAdvance("Example then pla"), metrics.height() / 2);
  }
  // The hooks capture a list local to their test by reference, so they must not stay set after it
  // ends.
  void TearDown() override { SetShellOpenHook({}); }

  TTagText FLabel;
  QPoint FOnLink, FOnPlain;
};

TEST_F(TagTextLabel, ClickOnLinkRaisesOnURLClickAndNothingElse)
{
  QStringList opened;
  SetShellOpenHook([&](const QString& name) { opened << name; return true; });
  // The spy is itself a connection to the signal, so it counts as the listener that keeps the link
  // from reaching the shell.
  QSignalSpy clicks(&FLabel, &TTagText::OnURLClick);

  QTest::mouseClick(&FLabel, Qt::LeftButton, {}, FOnPlain);
  EXPECT_EQ(clicks.count(), 0);
  QTest::mouseClick(&FLabel, Qt::RightButton, {}, FOnLink);
  ASSERT_EQ(clicks.count(), 1);
  EXPECT_EQ(clicks.at(0).at(0).toString(), "https://example.org/x?a=1");
  EXPECT_TRUE(opened.isEmpty());
}

TEST_F(TagTextLabel, WithoutListenerTheDesktopOpensTheLink)
{
  QStringList opened;
  SetShellOpenHook([&](const QString& name) { opened << name; return true; });

  QTest::mouseClick(&FLabel, Qt::LeftButton, {}, FOnLink);
  QTest::mouseClick(&FLabel, Qt::LeftButton, {}, FOnPlain);
  EXPECT_EQ(opened, QStringList{"https://example.org/x?a=1"});
}

TEST_F(TagTextLabel, CursorShowsWhereALinkIs)
{
  FLabel.SetJumpCursor(Qt::CrossCursor);
  QTest::mouseMove(&FLabel, FOnLink);
  EXPECT_EQ(FLabel.cursor().shape(), Qt::CrossCursor);
  QTest::mouseMove(&FLabel, FOnPlain);
  EXPECT_EQ(FLabel.cursor().shape(), Qt::ArrowCursor);

  FLabel.SetURLColor(0x008000);
  ASSERT_TRUE(FLabel.grab().save(ZelkTest::ArtifactPath("foundation/ui/tag-text-label.png")));
}
}

// A theme turned dark after the label was made: its text takes the window's light text colour
// and its links a light blue, so neither is dark on dark.
TEST(TagTextColours, TextAndLinksFollowADarkPaletteSetLater)
{
  QWidget Window;
  auto* Label = new TTagText(&Window);
  Label->SetCaption(LinkCaption);
  Label->resize(320, 40);
  // Taken before the palette changes, for comparison with the link colour afterwards.
  const QColor Blue = ColorToQColor(Label->LinkColor());
  QPalette Dark = Window.palette();
  Dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
  Dark.setColor(QPalette::WindowText, QColor(0xE0, 0xE0, 0xE0));
  // Qt hands a parent's palette on to its children, so the label gets the new colours without
  // being touched itself.
  Window.setPalette(Dark);
  EXPECT_EQ(Label->palette().color(QPalette::WindowText), QColor(0xE0, 0xE0, 0xE0));
  EXPECT_GT(ColorToQColor(Label->LinkColor()).lightness(), 128);
  EXPECT_LT(Blue.lightness(), ColorToQColor(Label->LinkColor()).lightness());
  Window.resize(320, 40);
  Window.setAutoFillBackground(true);
  Window.show();
  ASSERT_TRUE(Window.grab().save(ZelkTest::ArtifactPath("foundation/ui/tag-text-label-dark.png")));
}
