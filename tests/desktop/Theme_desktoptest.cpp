#include "VaultDesktop.h"

#include <QDir>

// The dark theme as a user sees it: the passwords view with an entry's card, a new entry's editor
// and the options, each light text on a dark ground.
namespace
{
class ThemeOnDesktop : public TVaultDesktop
{
protected:
  // The share of the area's pixels that are dark (the ground) and light (the text).
  static std::pair<double, double> DarkAndLight(const QImage& shot, const QRect& area)
  {
    qint64 dark = 0, light = 0, all = 0;
    for (int y = area.top(); y <= area.bottom(); y += 2)
      for (int x = area.left(); x <= area.right(); x += 2)
      {
        const int grey = qGray(shot.pixel(x, y));
        dark += grey < 90;
        light += grey > 170;
        ++all;
      }
    return {double(dark) / all, double(light) / all};
  }

  // The window's inside, once painted, is mostly dark with light text on it: the screen is
  // looked at again as long as the program works (a loaded machine paints a window seconds after
  // it shows), with the window's place read at each look (the window manager may still move
  // it), and a failure names the shares the last look had.
  void ExpectLegibleOnDark(const QString& step, const TWindow& window, const char* what)
  {
    QRect area;
    const auto legible = [&](const QImage& shot) {
      area = Client(window).intersected(shot.rect());
      if (area.isEmpty())
        return false;
      const auto [dark, light] = DarkAndLight(shot, area);
      return dark > 0.5 && light > 0.002;
    };
    const QImage shot = ShotOnceShown(step, legible);
    ASSERT_FALSE(area.isEmpty()) << what << ": the window is not on the screen";
    const auto [dark, light] = DarkAndLight(shot, area);
    EXPECT_GT(dark, 0.5) << what << ": the ground is not dark (" << dark << " of the pixels)";
    EXPECT_GT(light, 0.002) << what << ": no light text (" << light << " of the pixels)";
  }
};
}

TEST_F(ThemeOnDesktop, TheDarkThemeShowsLightTextOnDarkGroundInEveryWindow)
{
  ASSERT_NO_FATAL_FAILURE(StartWithTestVault());
  ASSERT_NO_FATAL_FAILURE(TypeNewEntry("Mail", "anna", "pw-1", "example.org"));
  ASSERT_TRUE(EndVault());
  ASSERT_NO_FATAL_FAILURE(SetSetting("Options", "Theme", "1"));

  ASSERT_NO_FATAL_FAILURE(StartWithTestVault());
  ExpectLegibleOnDark("dark-list", MainWindow(), "the passwords view");

  // A new entry's editor.
  Keys("Insert");
  const TWindow editor = WaitForActiveWindowOtherThan(MainWindow());
  ASSERT_FALSE(editor.isEmpty()) << "no entry editor";
  ExpectLegibleOnDark("dark-editor", editor, "the entry editor");
  Keys("Escape");
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == MainWindow(); }))
    << "the editor stays; active: " << ActiveWindow().toStdString() << "; " << VaultState().toStdString();

  // Tools > Options, by its underlined letter (Down took the item above it, Add account).
  Keys("alt+t o");
  const TWindow options = WaitForActiveWindowOtherThan(MainWindow());
  ASSERT_FALSE(options.isEmpty()) << "no options";
  ExpectLegibleOnDark("dark-options", options, "the options");
  Keys("Escape");
}
