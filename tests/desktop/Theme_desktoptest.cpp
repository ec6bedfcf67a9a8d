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

  // The window's inside is mostly dark, with light text on it.
  void ExpectLegibleOnDark(const QImage& shot, const TWindow& window, const char* what)
  {
    const QRect area = Client(window).intersected(shot.rect());
    ASSERT_FALSE(area.isEmpty());
    const auto [dark, light] = DarkAndLight(shot, area);
    EXPECT_GT(dark, 0.5) << what << ": the ground is not dark";
    EXPECT_GT(light, 0.002) << what << ": no light text";
  }
};
}

TEST_F(ThemeOnDesktop, TheDarkThemeShowsLightTextOnDarkGroundInEveryWindow)
{
  ASSERT_NO_FATAL_FAILURE(StartWithTestVault());
  ASSERT_NO_FATAL_FAILURE(TypeNewEntry("Mail", "anna", "pw-1", "example.org"));
  ASSERT_TRUE(EndVault());
  ASSERT_NO_FATAL_FAILURE(SetSetting("Options", "Theme", "1"));

  ASSERT_NO_FATAL_FAILURE(StartVault());
  ASSERT_TRUE(WaitWhileWorking([&] { return WindowName(MainWindow()).contains("/test.zelk"); }));
  Xdotool({"windowactivate", "--sync", MainWindow()});
  Pause(1000);
  ExpectLegibleOnDark(Shot("dark-list"), MainWindow(), "the passwords view");

  // A new entry's editor.
  Keys("Insert");
  const TWindow editor = WaitForActiveWindowOtherThan(MainWindow());
  ASSERT_FALSE(editor.isEmpty()) << "no entry editor";
  Pause(800);
  ExpectLegibleOnDark(Shot("dark-editor"), editor, "the entry editor");
  Keys("Escape");
  ASSERT_TRUE(WaitUntil([&] { return ActiveWindow() == MainWindow(); }, 5000));

  // The options.
  Keys("alt+t Down Return");
  const TWindow options = WaitForActiveWindowOtherThan(MainWindow());
  ASSERT_FALSE(options.isEmpty()) << "no options";
  Pause(800);
  ExpectLegibleOnDark(Shot("dark-options"), options, "the options");
  Keys("Escape");
}
