#include "foundation/core/ThemeIcon.h"

#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <algorithm>
#include <gtest/gtest.h>

// Pictures of a named icon theme found in its folders under the search paths, whatever theme
// the desktop uses.
namespace
{
using ZelkTest::TempDir;

// <root>/<theme>/<size>x<size>/<context>/<name>.png filled with one colour.
void Put(const QString& root, const QString& relative, int size, QRgb colour)
{
  const QString file = QDir(root).filePath(relative);
  QDir().mkpath(QFileInfo(file).path());
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(colour);
  ASSERT_TRUE(image.save(file));
}

QRgb CentreOf(const QIcon& icon, int size)
{
  return icon.pixmap(QSize(size, size), 1.0).toImage().pixel(size / 2, size / 2);
}
}

TEST(ThemeIcon, TheFirstPathHoldingThePictureGivesAllItsSizesAndNothingElseCounts)
{
  TempDir first, second;
  Put(first.Path(), "Tango/16x16/devices/computer.png", 16, 0xFFFF0000);
  Put(second.Path(), "Tango/16x16/devices/computer.png", 16, 0xFF0000FF);
  Put(second.Path(), "Tango/24x24/devices/computer.png", 24, 0xFF0000FF);
  Put(second.Path(), "Tango/16x16/places/folder.png", 16, 0xFF00FF00);
  Put(second.Path(), "Tango/24x24/places/folder.png", 24, 0xFF00FF00);
  Put(second.Path(), "Other/16x16/places/user-home.png", 16, 0xFF00FF00);
  // A file by the name that is no picture.
  QDir().mkpath(first.File("Tango/16x16/places"));
  ZelkTest::WriteFile(first.File("Tango/16x16/places/folder.png"), "not a picture");
  const QStringList paths{first.Path(), QDir(first.Path()).filePath("missing"), second.Path()};
  const QList<int> sizes{16, 22, 24, 32};

  const struct
  {
    const char* Context;
    const char* Name;
    QList<int> Sizes;  // empty: no picture
    QRgb Colour;
  } cases[] = {
    // The first path has it at one size: the second path's larger one is not mixed in.
    {"devices", "computer", {16}, 0xFFFF0000},
    // The first path's file cannot be read: the second path's pictures.
    {"places", "folder", {16, 24}, 0xFF00FF00},
    {"places", "computer", {}, 0},
    {"places", "user-home", {}, 0},  // another theme's
    {"devices", "printer", {}, 0},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(std::string(c.Context) + "/" + c.Name);
    const QIcon icon = ThemeIcon(paths, "Tango", c.Context, c.Name, sizes);
    if (c.Sizes.isEmpty())
    {
      EXPECT_TRUE(icon.isNull());
      continue;
    }
    QList<int> found;
    for (const QSize& size : icon.availableSizes())
      found << size.width();
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, c.Sizes);
    for (int size : c.Sizes)
      EXPECT_EQ(CentreOf(icon, size), c.Colour) << size;
  }
  EXPECT_TRUE(ThemeIcon({}, "Tango", "devices", "computer", sizes).isNull());
}
