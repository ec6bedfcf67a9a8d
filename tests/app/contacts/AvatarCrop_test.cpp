#include <gtest/gtest.h>

#include "app/contacts/AvatarCrop.h"

// The square of a picture the round avatar shows, as the crop dialog works it out for its
// preview and the drag so far.
namespace
{
TEST(AvatarCrop, TheSquareStartsCentredFollowsTheDragAndStopsAtTheEdges)
{
  const QSize Preview(300, 300);
  const struct
  {
    QSize Picture;
    QPoint Offset;
    QSize Scaled;
    QPoint SPos;
    TRect Rect;  // left, top, right, bottom
  } Cases[] = {
    // Landscape: the square slides along the width; dragging right shows more of the left.
    {{600, 300}, {0, 0}, {600, 300}, {150, 0}, {150, 0, 450, 300}},
    {{600, 300}, {100, 40}, {600, 300}, {50, 0}, {50, 0, 350, 300}},
    {{600, 300}, {-100, 0}, {600, 300}, {250, 0}, {250, 0, 550, 300}},
    {{600, 300}, {151, 0}, {600, 300}, {0, 0}, {0, 0, 300, 300}},
    {{600, 300}, {-9999, 0}, {600, 300}, {300, 0}, {300, 0, 600, 300}},
    // Portrait: only the vertical drag counts.
    {{300, 900}, {0, 0}, {300, 900}, {0, 300}, {0, 300, 300, 600}},
    {{300, 900}, {500, -600}, {300, 900}, {0, 600}, {0, 600, 300, 900}},
    {{300, 900}, {0, 301}, {300, 900}, {0, 0}, {0, 0, 300, 300}},
    // Scaled: a drag of the preview's pixels moves the picture's pixels times the scale.
    {{4000, 3000}, {0, 0}, {400, 300}, {50, 0}, {500, 0, 3500, 3000}},
    {{4000, 3000}, {20, 0}, {400, 300}, {30, 0}, {300, 0, 3300, 3000}},
    {{150, 100}, {0, 0}, {450, 300}, {75, 0}, {25, 0, 125, 100}},
    // A scale that is no whole number keeps the square the preview's full side and inside the
    // picture.
    {{1000, 700}, {0, 0}, {428, 300}, {64, 0}, {149, 0, 849, 700}},
    {{1000, 700}, {-9999, 0}, {428, 300}, {128, 0}, {298, 0, 998, 700}},
    {{700, 1001}, {0, -9999}, {300, 429}, {0, 129}, {0, 301, 700, 1001}},
    // A square picture is the whole square.
    {{500, 500}, {40, 40}, {300, 300}, {0, 0}, {0, 0, 500, 500}},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(testing::Message() << Case.Picture.width() << "x" << Case.Picture.height() << " dragged "
                                    << Case.Offset.x() << "," << Case.Offset.y());
    const TAvatarCrop Crop = AvatarCropOf(Case.Picture, Preview, Case.Offset);
    EXPECT_EQ(Crop.Scaled, Case.Scaled);
    EXPECT_EQ(Crop.WH, 300);
    EXPECT_EQ(Crop.SPos, Case.SPos);
    EXPECT_EQ(Crop.PictureRect, Case.Rect);
    EXPECT_EQ(Crop.PictureRect.Width(), Crop.PictureRect.Height());
    EXPECT_LE(Crop.PictureRect.Right, Case.Picture.width());
    EXPECT_LE(Crop.PictureRect.Bottom, Case.Picture.height());
  }
}

TEST(AvatarCrop, APreviewLargerThan96DpiDragsByTheSameShareOfThePicture)
{
  // At 150 % the preview is 450 pixels: a drag of 150 is a third of it, as 100 is at 300.
  EXPECT_EQ(AvatarCropOf({600, 300}, {450, 450}, {150, 0}).PictureRect, (TRect{50, 0, 350, 300}));
  EXPECT_EQ(AvatarCropOf({600, 300}, {300, 300}, {100, 0}).PictureRect, (TRect{50, 0, 350, 300}));
}

TEST(AvatarCrop, NothingToCropGivesAnEmptyCrop)
{
  for (const QSize Picture : {QSize(0, 0), QSize(0, 300), QSize(600, 0)})
    EXPECT_EQ(AvatarCropOf(Picture, {300, 300}, {}).PictureRect, TRect{});
  EXPECT_EQ(AvatarCropOf({600, 300}, {0, 0}, {}).PictureRect, TRect{});
}
}  // namespace
