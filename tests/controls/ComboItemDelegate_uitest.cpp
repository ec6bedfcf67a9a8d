/*
 * Paints combo box items into an off-screen image with the delegate that DrawLikeStatusCombo sets,
 * and measures where the text lands and how light it is. DrawItem paints one row and scans the
 * pixels; the test compares the results of an enabled and a disabled item and reads the height
 * from sizeHint.
 */
#include "controls/ComboItemDelegate.h"

#include <QComboBox>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <gtest/gtest.h>

// A list's items drawn as the status box draws them: indented, centred, grey when disabled.
namespace
{
// The numbers stay -1 when no text was found, which the test asserts against first.
struct TDrawn
{
  int FirstInkX = -1;  // the leftmost column holding text
  int InkTop = -1, InkBottom = -1;
  QColor Ink;
};

TDrawn DrawItem(QComboBox& Combo, int Row, bool Enabled, QStyle::State Extra = {})
{
  auto* Model = static_cast<QStandardItemModel*>(Combo.model());
  Model->item(Row)->setEnabled(Enabled);
  QStyleOptionViewItem Option;
  Option.initFrom(&Combo);
  Option.rect = QRect(0, 0, 200, 30);
  // The state says enabled even for a disabled item, so the grey has to come from the item's own
  // flag in the model.
  Option.state = QStyle::State_Enabled | Extra;
  Option.font = Combo.font();
  QImage Image(200, 30, QImage::Format_ARGB32);
  Image.fill(Option.palette.base().color());
  {
    QPainter Painter(&Image);
    Combo.itemDelegate()->paint(&Painter, Option, Model->index(Row, 0));
  }
  TDrawn Drawn;
  const QColor Back = Option.palette.base().color();
  // Columns are the outer loop, so the first hit is the leftmost ink. The threshold passes over
  // faint edge pixels.
  for (int X = 0; X < Image.width(); ++X)
    for (int Y = 1; Y < Image.height() - 1; ++Y)
      if (QColor Pixel = Image.pixelColor(X, Y); qAbs(Pixel.lightness() - Back.lightness()) > 60)
      {
        if (Drawn.FirstInkX < 0)
        {
          Drawn.FirstInkX = X;
          Drawn.Ink = Pixel;
        }
        Drawn.InkTop = Drawn.InkTop < 0 ? Y : std::min(Drawn.InkTop, Y);
        Drawn.InkBottom = std::max(Drawn.InkBottom, Y);
      }
  return Drawn;
}

TEST(ComboItemDelegate, ItemsAreIndentedCentredAndGreyWhenDisabled)
{
  QComboBox Combo;
  Combo.addItems({"Married", "Single"});
  DrawLikeStatusCombo(Combo, 23);
  EXPECT_EQ(Combo.itemDelegate()->sizeHint(QStyleOptionViewItem(), Combo.model()->index(0, 0)).height(), 23);
  const TDrawn Shown = DrawItem(Combo, 0, true);
  ASSERT_GE(Shown.FirstInkX, 0) << "no text drawn";
  EXPECT_GE(Shown.FirstInkX, 6);
  EXPECT_LE(Shown.FirstInkX, 10);
  // Vertically centred within a pixel or two.
  EXPECT_NEAR((Shown.InkTop + Shown.InkBottom) / 2.0, 15, 3);
  const TDrawn Disabled = DrawItem(Combo, 1, false);
  ASSERT_GE(Disabled.FirstInkX, 0);
  EXPECT_GT(Disabled.Ink.lightness(), Shown.Ink.lightness()) << "a disabled item is not greyed";
  // Without a height of its own an item keeps the style's.
  QComboBox Plain;
  Plain.addItem("Public");
  DrawLikeStatusCombo(Plain, 0);
  EXPECT_GT(Plain.itemDelegate()->sizeHint(QStyleOptionViewItem(), Plain.model()->index(0, 0)).height(), 0);
}
}  // namespace
