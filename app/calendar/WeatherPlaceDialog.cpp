/*
 * Lets the user type a latitude and longitude and shows the name of that place. Every edit goes
 * through PlaceChanged, which sets the OK button and restarts a timer; when the typing pauses, the
 * timer starts a lookup whose answer fills the name label. GetPlace is the single reader of both
 * fields, used for the button, the lookup and the final result.
 */
#include "app/calendar/WeatherPlaceDialog.h"

#include "foundation/core/LangTexts.h"
#include "foundation/settings/Params.h"
#include "foundation/text/StringUtils.h"
#include "foundation/ui/DialogLayout.h"
#include "foundation/ui/LangControls.h"
#include "services/places/GooglePlacesReverseThread.h"
#include "services/weather/WeatherDownload.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace
{
constexpr int PlaceCaptionText = /*lang*/ 8236;
constexpr int LatitudeText = /*lang*/ 8234;
constexpr int LongitudeText = /*lang*/ 8235;
// The place lookup is asked once the typing has paused this long.
constexpr int LookupDelayMs = 600;

QString DegreesText(double Value)
{
  // An unset place shows as an empty field. The result is read back from this text, so even an
  // unedited place returns with the precision shown here.
  return Value == Params::TWeatherParams::NoPlace ? QString() : DecimalText(Value, 4);
}
}

TWeatherPlaceDialog::TWeatherPlaceDialog(QWidget* Owner, double Lat, double Lng) : TParentModalForm(Owner)
{
  setObjectName("WeatherPlaceDialog");
  SetTag(this, -PlaceCaptionText);
  LatEdit = new QLineEdit(DegreesText(Lat), this);
  LatEdit->setObjectName("LatEdit");
  LngEdit = new QLineEdit(DegreesText(Lng), this);
  LngEdit->setObjectName("LngEdit");
  NameLbl = new QLabel(this);
  NameLbl->setObjectName("NameLbl");
  NameLbl->setWordWrap(true);
  auto* LatLbl = new QLabel(this);
  SetTag(LatLbl, -LatitudeText);
  LatLbl->setBuddy(LatEdit);
  auto* LngLbl = new QLabel(this);
  SetTag(LngLbl, -LongitudeText);
  LngLbl->setBuddy(LngEdit);
  DialogLayout::AddOKCancel(this, OKBtn, CancelBtn);

  auto* Fields = new QFormLayout;
  Fields->addRow(LatLbl, LatEdit);
  Fields->addRow(LngLbl, LngEdit);
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(DialogLayout::Margin(), DialogLayout::Margin(), DialogLayout::Margin(),
                             DialogLayout::Margin());
  Layout->addLayout(Fields);
  Layout->addWidget(NameLbl);
  Layout->addStretch(1);
  Layout->addLayout(DialogLayout::ButtonRow({OKBtn, CancelBtn}));

  FLookupTimer = new QTimer(this);
  FLookupTimer->setSingleShot(true);
  FLookupTimer->setInterval(LookupDelayMs);
  connect(FLookupTimer, &QTimer::timeout, this, [this] {
    double NewLat = 0;
    double NewLng = 0;
    if (!GetPlace(NewLat, NewLng))
      return;
    // The answer may come after the dialog has closed. The label is its child, so a null pointer
    // here stops the callback before GetPlace touches the fields.
    QPointer<QLabel> Label = NameLbl;
    TGooglePlacesReverseThread::Start(this, TWeatherDataGetThread::PlacesFileName(), NewLat, NewLng, [this, Label](const TPlaceName& Place) {
      double ShownLat = 0;
      double ShownLng = 0;
      // An answer for a place typed over meanwhile is left out.
      if (Label && GetPlace(ShownLat, ShownLng) && ShownLat == Place.Lat && ShownLng == Place.Lng)
        Label->setText(Place.Name == u"?" ? QString() : Place.Name);
    });
  });
  connect(LatEdit, &QLineEdit::textChanged, this, [this] { PlaceChanged(); });
  connect(LngEdit, &QLineEdit::textChanged, this, [this] { PlaceChanged(); });
  SetLangStr(this);
  // The first texts were set before the signals were connected, so the starting state is set by
  // hand. The timer, label and OK button must exist by now.
  PlaceChanged();
  resize(sizeHint().expandedTo(QSize(320, 0)));
}

bool TWeatherPlaceDialog::ReadDegrees(const QString& Text, double Limit, double& Value)
{
  QString Trimmed = Text.trimmed();
  bool Ok = false;
  double Read = Trimmed.toDouble(&Ok);
  // The dot form is tried first, then the user's locale: "52,52" fails at first and is read as
  // 52.52 under a German one.
  if (!Ok)
    Read = QLocale().toDouble(Trimmed, &Ok);
  if (!Ok || !std::isfinite(Read) || std::abs(Read) > Limit)
    return false;
  Value = Read;
  return true;
}

bool TWeatherPlaceDialog::GetPlace(double& Lat, double& Lng) const
{
  // Lat may already be written when the longitude fails, so both values count only if the result
  // is true.
  return ReadDegrees(LatEdit->text(), 90, Lat) && ReadDegrees(LngEdit->text(), 180, Lng);
}

void TWeatherPlaceDialog::PlaceChanged()
{
  double Lat = 0;
  double Lng = 0;
  const bool Valid = GetPlace(Lat, Lng);
  OKBtn->setEnabled(Valid);
  // The old name no longer fits the typed place, so it goes at once rather than when the next
  // answer arrives.
  NameLbl->clear();
  if (Valid)
    FLookupTimer->start();
  else
    FLookupTimer->stop();
}

bool EditWeatherPlace(QWidget* Owner, double& Lat, double& Lng)
{
  TWeatherPlaceDialog Dialog(Owner, Lat, Lng);
  // Cancelling leaves the caller's Lat and Lng unchanged.
  if (Dialog.ShowParentModal() != QDialog::Accepted)
    return false;
  return Dialog.GetPlace(Lat, Lng);
}
