#include "controls/DropForm.h"

#include "controls/DropIcons.h"
#include "controls/IconList.h"
#include "TestSupport.h"

#include <QCursor>
#include <QImage>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace
{
// An editor's panel with three zones laid over it, as the editors show them while files are
// dragged: two side by side above one across the bottom.
class DropZones : public ::testing::Test
{
protected:
  void SetUp() override
  {
    FPanel.resize(600, 300);
    auto* layout = new QVBoxLayout(&FPanel);
    layout->setContentsMargins(0, 0, 0, 0);
    FEdit = new QTextEdit(&FPanel);
    FEdit->setPlainText("Some text of the note under the zones.");
    layout->addWidget(FEdit);
    const char* captions[] = {"Insert into the text", "Attach to the entry", "Link to the files"};
    for (int i = 0; i < 3; ++i)
    {
      FZones[i] = new TDropForm(&FPanel);
      FZones[i]->SetIconIndex(i);
      FZones[i]->SetDropCaption(captions[i]);
    }
    FPanel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&FPanel));
  }
  void ShowAll(Qt::MouseButtons buttons)
  {
    FZones[0]->ShowInBounds(20, 20, 270, 120, buttons);
    FZones[1]->ShowInBounds(310, 20, 270, 120, buttons);
    FZones[2]->ShowInBounds(20, 160, 560, 120, buttons);
  }
  void CursorOver(const QWidget* zone) { QCursor::setPos(zone->mapToGlobal(zone->rect().center())); }
  static QColor ColourAt(const QImage& image, QPoint point) { return image.pixelColor(point); }

  QWidget FPanel;
  QTextEdit* FEdit = nullptr;
  TDropForm* FZones[3] = {};
};
}

TEST_F(DropZones, ZoneUnderTheCursorIsActiveAndPaleBlue)
{
  ShowAll(Qt::LeftButton);
  for (TDropForm* zone : FZones)
    EXPECT_TRUE(zone->isVisible());
  CursorOver(FZones[1]);
  for (TDropForm* zone : FZones)
    zone->CheckMouse(Qt::LeftButton);
  EXPECT_FALSE(FZones[0]->Active());
  EXPECT_TRUE(FZones[1]->Active());
  EXPECT_FALSE(FZones[2]->Active());

  const QImage shot = FPanel.grab().toImage();
  ASSERT_TRUE(shot.save(ZelkTest::ArtifactPath("DropForm.png")));
  // Zones are painted at 220/255 over the editor's white: white stays white, the active zone
  // pale blue (230, 242, 250), outlines silver.
  const auto near = [](QColor seen, QColor painted) {
    const auto over = [](int c) { return (c * 220 + 255 * 35) / 255; };  // over the editor's white
    return std::abs(seen.red() - over(painted.red())) <= 1 && std::abs(seen.green() - over(painted.green())) <= 1 &&
           std::abs(seen.blue() - over(painted.blue())) <= 1;
  };
  const QPoint inside(30, 30);  // a corner of the zone, away from icon and caption
  EXPECT_TRUE(near(ColourAt(shot, FZones[1]->geometry().topLeft() + inside), QColor(230, 242, 250)))
    << ColourAt(shot, FZones[1]->geometry().topLeft() + inside).name().toStdString();
  EXPECT_TRUE(near(ColourAt(shot, FZones[0]->geometry().topLeft() + inside), Qt::white));
  const QColor outline = ColourAt(shot, FZones[0]->geometry().topLeft() + QPoint(20, 0));
  EXPECT_TRUE(near(outline, QColor(192, 192, 192))) << outline.name().toStdString();

  // Moving on: the zone left is no longer active.
  CursorOver(FZones[2]);
  for (TDropForm* zone : FZones)
    zone->CheckMouse(Qt::LeftButton);
  EXPECT_FALSE(FZones[1]->Active());
  EXPECT_TRUE(FZones[2]->Active());
}

TEST_F(DropZones, DragEndingHidesEveryZone)
{
  ShowAll(Qt::LeftButton);
  // The next drag step after the button came up hides each zone, wherever the cursor is.
  CursorOver(FZones[0]);
  for (TDropForm* zone : FZones)
    zone->CheckMouse(Qt::NoButton);
  for (TDropForm* zone : FZones)
    EXPECT_FALSE(zone->isVisible());

  // Showing them without the button down shows nothing; a visible zone keeps its place.
  ShowAll(Qt::NoButton);
  EXPECT_FALSE(FZones[0]->isVisible());
  ShowAll(Qt::LeftButton);
  FZones[0]->ShowInBounds(0, 0, 50, 50, Qt::LeftButton);
  EXPECT_EQ(FZones[0]->geometry(), QRect(20, 20, 270, 120));

  // A plain mouse move over a zone means no drag goes on any more.
  QTest::mouseMove(FZones[1], FZones[1]->rect().center());
  EXPECT_FALSE(FZones[1]->isVisible());
}

TEST_F(DropZones, IconAndCaptionAreCentredAsOneBlock)
{
  // Without an icon the caption is centred alone; without a caption the icon alone.
  const TIconList& icons = DropIconsIL();
  ASSERT_EQ(icons.Count(), 3);
  struct Case
  {
    int Icon;
    QString Caption;
    int Tolerance;  // an icon alone keeps the gap before its caption
  };
  for (const Case& c : {Case{-1, "Caption only", 4}, Case{2, "", 12}, Case{0, "Both", 4}})
  {
    SCOPED_TRACE(c.Icon);
    TDropForm zone(&FPanel);
    zone.SetIconIndex(c.Icon);
    zone.SetDropCaption(c.Caption);
    zone.ShowInBounds(0, 0, 300, 100, Qt::LeftButton);
    const QImage image = zone.grab().toImage();
    // The painted block's horizontal extent: columns holding anything darker than the fill.
    int first = -1, last = -1;
    for (int x = 1; x < image.width() - 1; ++x)
      for (int y = 1; y < image.height() - 1; ++y)
        if (qGray(image.pixel(x, y)) < 200)
        {
          if (first < 0)
            first = x;
          last = x;
          break;
        }
    ASSERT_GE(first, 0);
    EXPECT_NEAR(first + last, image.width() - 1, c.Tolerance) << first << ".." << last << " of " << image.width();
  }
}
