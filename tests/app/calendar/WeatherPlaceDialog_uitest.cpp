/*
 * Types coordinates into the place dialog and checks what it accepts and which place name it
 * shows. The fixture resets the shared weather settings around each test and writes one known
 * place into a lookup cache in a temporary directory. One test runs valid and invalid pairs
 * through the same dialog, the other waits for the cached name and then changes a coordinate.
 */
#include "app/calendar/WeatherPlaceDialog.h"

#include "TestSupport.h"
#include "foundation/settings/Params.h"
#include "services/places/GooglePlacesReverseThread.h"

#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

// The forecast's place: degrees typed into the two fields, OK only for a place on the globe, and
// the place's name from the lookup's cache under them.
namespace
{
class WeatherPlaceDialogTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // The weather settings are shared, so they are changed only while their lock is held.
    std::lock_guard Lock(Params::WeatherLock());
    Params::Weather = Params::TWeatherParams{};
    Params::Weather.PlacesFile = FDir.File("places.txt");
    TGooglePlacesReverseThread::CacheSave(Params::Weather.PlacesFile, 50.9375, 6.9603, "Köln, Deutschland", "DE");
  }
  void TearDown() override
  {
    std::lock_guard Lock(Params::WeatherLock());
    Params::Weather = Params::TWeatherParams{};
  }
  static void Type(QLineEdit* Edit, const QString& Text)
  {
    // Clearing with the Delete key matters for an empty Text: keyClicks then sends nothing, and
    // the old value would otherwise stay.
    Edit->selectAll();
    QTest::keyClick(Edit, Qt::Key_Delete);
    QTest::keyClicks(Edit, Text);
  }
  ZelkTest::TempDir FDir;
};

TEST_F(WeatherPlaceDialogTest, OKTakesOnlyAPlaceOnTheGlobe)
{
  TWeatherPlaceDialog Dialog(nullptr, Params::TWeatherParams::NoPlace, Params::TWeatherParams::NoPlace);
  EXPECT_EQ(Dialog.LatEdit->text(), "");
  EXPECT_FALSE(Dialog.OKBtn->isEnabled());
  const struct
  {
    const char* Lat;
    const char* Lng;
    bool Valid;
    double WantLat, WantLng;
  } Cases[] = {
    {"50.9375", "6.9603", true, 50.9375, 6.9603}, {" -33.86 ", "151.21", true, -33.86, 151.21},
    {"90", "-180", true, 90, -180},                {"90.01", "0", false, 0, 0},
    {"0", "180.5", false, 0, 0},                   {"north", "7", false, 0, 0},
    {"", "7", false, 0, 0},                        {"nan", "inf", false, 0, 0},
  };
  for (const auto& Case : Cases)
  {
    // After this line the new latitude still stands beside the previous case's longitude, so the
    // checks wait until both are typed.
    Type(Dialog.LatEdit, Case.Lat);
    Type(Dialog.LngEdit, Case.Lng);
    EXPECT_EQ(Dialog.OKBtn->isEnabled(), Case.Valid) << Case.Lat << " " << Case.Lng;
    double Lat = 0;
    double Lng = 0;
    EXPECT_EQ(Dialog.GetPlace(Lat, Lng), Case.Valid) << Case.Lat << " " << Case.Lng;
    if (Case.Valid)
    {
      EXPECT_EQ(Lat, Case.WantLat);
      EXPECT_EQ(Lng, Case.WantLng);
    }
  }
}

TEST_F(WeatherPlaceDialogTest, ThePlacesNameShowsOnceTheTypingPauses)
{
  TWeatherPlaceDialog Dialog(nullptr, 50.9375, 6.9603);
  EXPECT_EQ(Dialog.LatEdit->text(), "50.9375");
  // The name arrives some time after the dialog is built; qWait keeps events running while the
  // loop polls, for five seconds at most.
  QDeadlineTimer Deadline(5000);
  while (Dialog.NameLbl->text().isEmpty() && !Deadline.hasExpired())
    QTest::qWait(20);
  EXPECT_EQ(Dialog.NameLbl->text(), "Köln, Deutschland");
  // Another place clears it at once.
  Type(Dialog.LatEdit, "51");
  EXPECT_EQ(Dialog.NameLbl->text(), "");
}
}
