#include "controls/StatusComboBox.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QStyleOptionComboBox>
#include <gtest/gtest.h>

// The status box's face drawn by hand: the chosen entry indented and centred, grey while the box
// is disabled, and a focus frame while it has the focus.
namespace
{
class TShownStatus : public TStatusComboBox
{
public:
  // The part of the face that holds the text, between the frame and the arrow.
  QRect Field()
  {
    QStyleOptionComboBox Option;
    initStyleOption(&Option);
    return style()->subControlRect(QStyle::CC_ComboBox, &Option, QStyle::SC_ComboBoxEditField, this);
  }
};

struct TFace
{
  int FirstInkX = -1;  // the leftmost column holding text
  int InkTop = -1, InkBottom = -1;
  int Darkest = 255;  // the lowest lightness within the field
};

TFace Face(TShownStatus& Combo)
{
  const QImage Image = Combo.grab().toImage();
  // Inside the field, clear of the frame and of a focus frame around it.
  const QRect Field = Combo.Field().adjusted(3, 3, -3, -3);
  const int Back = Image.pixelColor(Field.right(), Field.center().y()).lightness();
  TFace Drawn;
  for (int X = Field.left(); X <= Field.right(); ++X)
    for (int Y = Field.top(); Y <= Field.bottom(); ++Y)
    {
      const int Lightness = Image.pixelColor(X, Y).lightness();
      Drawn.Darkest = std::min(Drawn.Darkest, Lightness);
      if (qAbs(Lightness - Back) > 40)
      {
        if (Drawn.FirstInkX < 0)
          Drawn.FirstInkX = X;
        Drawn.InkTop = Drawn.InkTop < 0 ? Y : std::min(Drawn.InkTop, Y);
        Drawn.InkBottom = std::max(Drawn.InkBottom, Y);
      }
    }
  return Drawn;
}

TEST(StatusComboBox, TheChosenEntryIsIndentedCentredAndGreyWhenDisabled)
{
  TShownStatus Combo;
  Combo.addItems({"Public", "Private"});
  Combo.setCurrentIndex(1);
  Combo.resize(160, 28);
  const TFace Shown = Face(Combo);
  ASSERT_GE(Shown.FirstInkX, 0) << "no text drawn";
  EXPECT_GE(Shown.FirstInkX, 6);
  EXPECT_LE(Shown.FirstInkX, 9);
  EXPECT_NEAR((Shown.InkTop + Shown.InkBottom) / 2.0, Combo.Field().center().y(), 2);
  Combo.setEnabled(false);
  const TFace Disabled = Face(Combo);
  ASSERT_GE(Disabled.FirstInkX, 0) << "no text drawn while disabled";
  EXPECT_GT(Disabled.Darkest, Shown.Darkest + 40) << "a disabled box's text is not greyed";
}

TEST(StatusComboBox, AFocusFrameShowsOnlyWhileTheBoxHasTheFocus)
{
  QWidget Window;
  auto* Other = new QLineEdit(&Window);
  auto* Combo = new TShownStatus;
  Combo->setParent(&Window);
  Combo->addItem("Public");
  Combo->setGeometry(0, 40, 160, 28);
  Window.show();
  Window.activateWindow();
  QApplication::setActiveWindow(&Window);
  Other->setFocus();
  QApplication::processEvents();
  ASSERT_FALSE(Combo->hasFocus());
  const QImage Without = Combo->grab().toImage();
  Combo->setFocus();
  QApplication::processEvents();
  ASSERT_TRUE(Combo->hasFocus());
  const QImage With = Combo->grab().toImage();
  // The dotted frame runs along the field's edge, clear of the text.
  const QRect Field = Combo->Field();
  int Changed = 0;
  for (int X = Field.left(); X <= Field.right(); ++X)
    Changed += Without.pixel(X, Field.top() + 1) != With.pixel(X, Field.top() + 1);
  EXPECT_GT(Changed, Field.width() / 4);
}

TEST(StatusComboBox, ItsListsItemsTakeTheHeightGiven)
{
  TStatusComboBox Combo;
  Combo.addItem("Public");
  Combo.SetItemHeight(21);
  EXPECT_EQ(Combo.itemDelegate()->sizeHint(QStyleOptionViewItem(), Combo.model()->index(0, 0)).height(), 21);
}
}  // namespace
