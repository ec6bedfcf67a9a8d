#include "controls/ContactAvatar.h"

#include "foundation/db/ScopedAccessState.h"
#include "model/ModelTestVault.h"
#include "model/types/ContactList.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <vector>

// The round avatar of a contact, probed pixel by pixel: the initials' ink against the disc's
// colour, and the part of a photo that lands in the circle.
namespace
{
class ContactAvatarTest : public ::testing::Test
{
protected:
  // The avatar drawn on a transparent 64x64 image.
  QImage Avatar(TContact& Contact)
  {
    QImage Image(64, 64, QImage::Format_ARGB32);
    Image.fill(Qt::transparent);
    QPainter Painter(&Image);
    DrawAva(Contact, Painter, Image.rect());
    Painter.end();
    return Image;
  }
  // How many opaque pixels of the disc's middle are near white and near black.
  static std::pair<int, int> InkPixels(const QImage& Image)
  {
    int White = 0, Black = 0;
    for (int y = 8; y < 56; ++y)
      for (int x = 8; x < 56; ++x)
      {
        const QColor C = Image.pixelColor(x, y);
        if (C.alpha() < 255)
          continue;
        if (C.red() > 240 && C.green() > 240 && C.blue() > 240)
          ++White;
        else if (C.red() < 15 && C.green() < 15 && C.blue() < 15)
          ++Black;
      }
    return {White, Black};
  }

  TScopedAccessState AccessState;
  ZelkTest::TModelTestVault Vault;
};
}

TEST_F(ContactAvatarTest, TheInitialsAreWhiteOnADarkDiscAndBlackOnALightOne)
{
  const struct
  {
    uint32_t Colour;
    bool WhiteInk;
  } cases[] = {
    {0x1E1E1E, true},
    {0xE0E0E0, false},
    // Orange is light by its red and green; read with red and blue swapped it would pass as dark.
    {0xFF8C00, false},
    {0x0000FF, true},
  };
  for (const auto& c : cases)
  {
    TContactList List(Vault.DB());
    TContact* Contact = List.AddNew();
    Contact->SetFieldByID(1, "Ada");
    Contact->SetFieldByID(2, "Lovelace");
    Contact->FAvaColor = c.Colour;
    const QImage Image = Avatar(*Contact);
    SCOPED_TRACE(QString::number(c.Colour, 16).toStdString());
    EXPECT_EQ(Image.pixelColor(32, 4).rgb() & 0xFFFFFF, c.Colour) << "the disc has the contact's colour";
    EXPECT_EQ(Image.pixelColor(1, 1).alpha(), 0) << "the corner stays outside the circle";
    const auto [White, Black] = InkPixels(Image);
    EXPECT_GT(c.WhiteInk ? White : Black, 20);
    EXPECT_EQ(c.WhiteInk ? Black : White, 0);
  }
}

TEST_F(ContactAvatarTest, AContactWithoutInitialsGetsTheDiscAlone)
{
  TContactList List(Vault.DB());
  TContact* Contact = List.AddNew();
  Contact->FAvaColor = 0x1E1E1E;
  const auto [White, Black] = InkPixels(Avatar(*Contact));
  EXPECT_EQ(White, 0);
  EXPECT_EQ(Black, 0);
}

TEST_F(ContactAvatarTest, APhotoShowsItsCropInTheCircle)
{
  // Four bands across a 600x300 photo; the crop (150,0)-(300,300) is the second band, with a
  // red mark at its centre (225,150).
  QImage Photo(600, 300, QImage::Format_RGB32);
  const QColor Bands[] = {Qt::blue, Qt::green, Qt::yellow, Qt::cyan};
  for (int i = 0; i < 4; ++i)
  {
    QPainter Painter(&Photo);
    Painter.fillRect(i * 150, 0, 150, 300, Bands[i]);
  }
  {
    QPainter Painter(&Photo);
    Painter.fillRect(215, 120, 20, 60, Qt::red);
  }
  struct TProbe
  {
    QPoint At;
    QColor Colour;
  };
  const struct
  {
    TRect Crop;
    std::vector<TProbe> Probes;
  } cases[] = {
    {{150, 0, 300, 300}, {{{32, 32}, Qt::red}, {{6, 32}, Qt::green}, {{58, 32}, Qt::green}}},
    // No crop chosen: the centred square (150,0)-(450,300), green on the left, yellow on the right.
    {{}, {{{24, 32}, Qt::green}, {{44, 32}, Qt::yellow}}},
    // A crop reaching out of the photo counts as none.
    {{500, 0, 800, 300}, {{{24, 32}, Qt::green}, {{44, 32}, Qt::yellow}}},
  };
  for (const auto& c : cases)
  {
    TContactList List(Vault.DB());
    TContact* Contact = List.AddNew();
    Contact->SetFieldByID(1, "Ada");
    TPicture Picture;
    Picture.SetImage(Photo);
    Contact->SetPicture(&Picture);
    Contact->SetImageCropRect(c.Crop);
    const QImage Image = Avatar(*Contact);
    SCOPED_TRACE(c.Crop.Left);
    for (const TProbe& Probe : c.Probes)
      EXPECT_EQ(Image.pixelColor(Probe.At).rgb(), Probe.Colour.rgb()) << Probe.At.x();
    EXPECT_EQ(Image.pixelColor(1, 1).alpha(), 0);
  }
}
