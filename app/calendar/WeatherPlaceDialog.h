#pragma once

#include "foundation/ui/ParentModalForm.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// The place of the weather forecast: its latitude and longitude in degrees, with the name the
// place lookup gives for them shown under the fields once the typing pauses.
class TWeatherPlaceDialog : public TParentModalForm
{
  Q_OBJECT

public:
  TWeatherPlaceDialog(QWidget* Owner, double Lat, double Lng);

  // The degrees typed, "." or the locale's decimal sign; false unless both are numbers within
  // ±90 and ±180.
  bool GetPlace(double& Lat, double& Lng) const;
  static bool ReadDegrees(const QString& Text, double Limit, double& Value);

  QLineEdit* LatEdit = nullptr;
  QLineEdit* LngEdit = nullptr;
  QLabel* NameLbl = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;

private:
  void PlaceChanged();
  QTimer* FLookupTimer = nullptr;
};

// Asks for the forecast's place; true on OK with the new one in Lat and Lng.
bool EditWeatherPlace(QWidget* Owner, double& Lat, double& Lng);
