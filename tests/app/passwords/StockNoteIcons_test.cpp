/*
 * Checks the stock icons twice: with the installed theme folders, where each id needs its own
 * theme picture, and with an empty folder, where each id must still draw something. Pictures are
 * rendered and searched for an opaque pixel, because an icon object can exist and still paint
 * nothing.
 */
#include "app/passwords/StockNoteIcons.h"

#include "TestSupport.h"
#include "app/passwords/NoteIconImages.h"
#include "foundation/core/ImageList.h"
#include "foundation/core/ThemeIcon.h"
#include "model/types/NoteIcon.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSet>
#include <gtest/gtest.h>

// The stock icons entries and groups choose from: each id has a picture of its own.
namespace
{
bool HasOpaquePixel(const QImage& image)
{
  // One known format lets the alpha test work alike for any source format.
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < argb.height(); ++y)
    for (int x = 0; x < argb.width(); ++x)
      if (qAlpha(argb.pixel(x, y)) == 255)
        return true;
  return false;
}
}

TEST(StockNoteIcons, EveryIdShowsAPictureOfItsOwnFromTheTangoThemeAtEverySize)
{
  QSet<QString> names;
  for (int id = 0; id < StockNoteIconCount; ++id)
  {
    SCOPED_TRACE(id);
    const TStockNoteIconName name = StockNoteIconName(id);
    ASSERT_TRUE(name.Name);
    EXPECT_FALSE(names.contains(name.Name)) << name.Name << " shows for two ids";
    names.insert(name.Name);
    // Starts as the opposite of the expected value, so a call that leaves it unset fails.
    bool fromTango = false;
    const QIcon icon = LoadStockNoteIcon(id, IconThemeFolders(), &fromTango);
    ASSERT_TRUE(fromTango) << name.Context << "/" << name.Name
                           << " is not in the Tango theme (scripts/install-deps installs tango-icon-theme)";
    for (int size : {16, 22, 24, 32})
    {
      // The ratio of 1.0 keeps the pixmap at the requested pixel size on high-density screens.
      const QImage image = icon.pixmap(QSize(size, size), 1.0).toImage();
      EXPECT_EQ(image.size(), QSize(size, size)) << size;
      EXPECT_TRUE(HasOpaquePixel(image)) << size;
    }
  }
  // The image list the icon gallery and the group dialog draw from.
  const TImageList& images = NoteIconImages();
  // At least, not exactly: icons from a vault may have joined this shared list.
  ASSERT_GE(images.Count(), StockNoteIconCount);
  for (int id = 0; id < StockNoteIconCount; ++id)
    EXPECT_TRUE(HasOpaquePixel(images.Image(id))) << id;
}

TEST(StockNoteIcons, WithoutTheThemeEveryIdStillShowsAPictureAndOtherIdsNone)
{
  // An empty folder stands in for the theme folders, so nothing can be found there.
  ZelkTest::TempDir empty;
  for (int id = 0; id < StockNoteIconCount; ++id)
  {
    bool fromTango = true;
    const QIcon icon = LoadStockNoteIcon(id, {empty.Path()}, &fromTango);
    EXPECT_FALSE(fromTango) << id;
    EXPECT_TRUE(HasOpaquePixel(icon.pixmap(QSize(16, 16), 1.0).toImage())) << id;
  }
  // Just below the range, just past its end, and well beyond it.
  for (int id : {-1, StockNoteIconCount, 100})
  {
    EXPECT_TRUE(StockNoteIcon(id).isNull()) << id;
    EXPECT_FALSE(StockNoteIconName(id).Name) << id;
  }
}
