/*
 * Builds the weather pictures as SVG text and renders them to images. A name is checked against
 * the known icons, then split into a sky ending and a base name, and the base decides which shape
 * helpers are strung together. The helpers share a 16 by 16 grid with y growing downwards, and
 * later shapes paint over earlier ones. Rendered images are kept in a cache behind a mutex, keyed
 * by name and pixel size.
 */
#include "app/calendar/WeatherIcons.h"

#include "services/weather/WeatherData.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>

namespace
{
// Colours that read on light and dark backgrounds alike: every shape has an outline.
constexpr const char* SunFill = "#f7b500";
constexpr const char* SunLine = "#c77c00";
constexpr const char* MoonFill = "#f2e8a6";
constexpr const char* MoonLine = "#8a7f3c";
constexpr const char* CloudFill = "#e3e8ee";
constexpr const char* DarkCloudFill = "#9ba5b1";
constexpr const char* CloudLine = "#5d6875";
constexpr const char* DropColour = "#1f78d1";
constexpr const char* FlakeColour = "#3aa0e8";
constexpr const char* BoltFill = "#ffd21f";
constexpr const char* BoltLine = "#a66f00";
constexpr const char* FogColour = "#7d8894";

// What stands in the sky, taken from the name's ending. skNone means no ending was recognised, and
// then no sun or moon is drawn.
enum TSky
{
  skNone,
  skDay,
  skNight,
  skTwilight
};

// Four significant digits keep at least two decimals for coordinates below 100. The decimal point
// is a dot in every locale, as SVG requires.
QByteArray Number(double Value)
{
  return QByteArray::number(Value, 'g', 4);
}

QByteArray Sun(double X, double Y, double R)
{
  // The colour is wrapped in QByteArray because a literal and a plain char pointer cannot be
  // joined with +.
  QByteArray Svg = "<g stroke=\"" + QByteArray(SunLine) + "\" stroke-width=\"" + Number(R * 0.28) +
                   "\" stroke-linecap=\"round\">";
  for (int i = 0; i < 8; ++i)
  {
    // Eight rays 45 degrees apart, from 1.45 to 1.95 radii. With R = 3.6 around the centre 8, the
    // tips reach 7.02, and about 7.5 with the round cap, so the sun stays within the grid.
    const double Angle = i * M_PI / 4;
    Svg += "<line x1=\"" + Number(X + std::cos(Angle) * R * 1.45) + "\" y1=\"" + Number(Y + std::sin(Angle) * R * 1.45) +
           "\" x2=\"" + Number(X + std::cos(Angle) * R * 1.95) + "\" y2=\"" + Number(Y + std::sin(Angle) * R * 1.95) +
           "\"/>";
  }
  return Svg + "</g><circle cx=\"" + Number(X) + "\" cy=\"" + Number(Y) + "\" r=\"" + Number(R) + "\" fill=\"" +
         SunFill + "\" stroke=\"" + SunLine + "\" stroke-width=\"" + Number(R * 0.22) + "\"/>";
}

// A crescent opening to the right.
QByteArray Moon(double X, double Y, double R)
{
  // Both arcs join the same two points, 0.94 R above and below the centre line. Inner is shorter
  // than that half chord, and SVG enlarges a radius that is too small, so the inner edge is drawn
  // as a half circle of 0.94 R.
  const double Inner = R * 0.8;
  return "<path d=\"M" + Number(X + R * 0.35) + " " + Number(Y - R * 0.94) + " A" + Number(R) + " " + Number(R) +
         " 0 1 0 " + Number(X + R * 0.35) + " " + Number(Y + R * 0.94) + " A" + Number(Inner) + " " + Number(Inner) +
         " 0 1 1 " + Number(X + R * 0.35) + " " + Number(Y - R * 0.94) + " Z\" fill=\"" + MoonFill + "\" stroke=\"" +
         MoonLine + "\" stroke-width=\"" + Number(R * 0.2) + "\" stroke-linejoin=\"round\"/>";
}

// A sun half below the horizon, its rays upwards.
QByteArray Twilight(double X, double Y, double R)
{
  QByteArray Svg = "<g stroke=\"" + QByteArray(SunLine) + "\" stroke-width=\"" + Number(R * 0.28) +
                   "\" stroke-linecap=\"round\">";
  for (int i = 0; i < 5; ++i)
  {
    // Angles run from 180 to 360 degrees, where the sine is not positive, so the five rays point
    // sideways and up.
    const double Angle = M_PI + i * M_PI / 4;
    Svg += "<line x1=\"" + Number(X + std::cos(Angle) * R * 1.45) + "\" y1=\"" + Number(Y + std::sin(Angle) * R * 1.45) +
           "\" x2=\"" + Number(X + std::cos(Angle) * R * 1.95) + "\" y2=\"" + Number(Y + std::sin(Angle) * R * 1.95) +
           "\"/>";
  }
  Svg += "</g><path d=\"M" + Number(X - R) + " " + Number(Y) + " A" + Number(R) + " " + Number(R) + " 0 0 1 " +
         Number(X + R) + " " + Number(Y) + " Z\" fill=\"" + SunFill + "\" stroke=\"" + SunLine +
         "\" stroke-width=\"" + Number(R * 0.22) + "\"/>";
  // The horizon is 0.3 R thick and centred 0.15 R below Y, so its upper edge meets the flat side
  // of the half disc. At 2.1 R it reaches just past the ray tips.
  return Svg + "<line x1=\"" + Number(X - R * 2.1) + "\" y1=\"" + Number(Y + R * 0.15) + "\" x2=\"" +
         Number(X + R * 2.1) + "\" y2=\"" + Number(Y + R * 0.15) + "\" stroke=\"" + SunLine + "\" stroke-width=\"" +
         Number(R * 0.3) + "\" stroke-linecap=\"round\"/>";
}

QByteArray Celestial(TSky Sky, double X, double Y, double R)
{
  switch (Sky)
  {
    case skDay: return Sun(X, Y, R);
    case skNight: return Moon(X, Y, R);
    // Only the upper half is drawn, so it is moved down a little to sit where a full sun would.
    case skTwilight: return Twilight(X, Y + R * 0.4, R);
    case skNone: break;
  }
  return {};
}

// A cloud whose base runs at Bottom, Width wide from Left.
QByteArray Cloud(double Left, double Bottom, double Width, bool Dark)
{
  // The outline is laid out 14 units wide, with y counted upwards from the base. For Left 1,
  // Bottom 9.2 and Width 14, S is 1 and P(3.2, 0) gives "4.2 9.2".
  const double S = Width / 14;
  const auto P = [&](double X, double Y) { return Number(Left + X * S) + " " + Number(Bottom - Y * S); };
  return "<path d=\"M" + P(3.2, 0) + " L" + P(11, 0) + " A" + Number(3 * S) + " " + Number(3 * S) + " 0 0 0 " +
         P(11.6, 5.9) + " A" + Number(4.2 * S) + " " + Number(4.2 * S) + " 0 0 0 " + P(3.6, 5.2) + " A" +
         Number(2.7 * S) + " " + Number(2.7 * S) + " 0 0 0 " + P(3.2, 0) + " Z\" fill=\"" +
         (Dark ? DarkCloudFill : CloudFill) + "\" stroke=\"" + CloudLine + "\" stroke-width=\"" + Number(0.9 * S) +
         "\" stroke-linejoin=\"round\"/>";
}

QByteArray Drop(double X, double Y)
{
  return "<line x1=\"" + Number(X + 0.6) + "\" y1=\"" + Number(Y) + "\" x2=\"" + Number(X - 0.4) + "\" y2=\"" +
         Number(Y + 2.6) + "\" stroke=\"" + DropColour + "\" stroke-width=\"1.4\" stroke-linecap=\"round\"/>";
}

QByteArray Flake(double X, double Y)
{
  // Three lines through one centre make six arms. The centre lies 1.3 below Y, half the height of
  // a drop, so that flakes and drops in a row line up.
  QByteArray Svg = "<g stroke=\"" + QByteArray(FlakeColour) + "\" stroke-width=\"0.9\" stroke-linecap=\"round\">";
  for (int i = 0; i < 3; ++i)
  {
    const double Angle = M_PI / 2 + i * M_PI / 3;
    Svg += "<line x1=\"" + Number(X - std::cos(Angle) * 1.4) + "\" y1=\"" + Number(Y + 1.3 - std::sin(Angle) * 1.4) +
           "\" x2=\"" + Number(X + std::cos(Angle) * 1.4) + "\" y2=\"" + Number(Y + 1.3 + std::sin(Angle) * 1.4) +
           "\"/>";
  }
  return Svg + "</g>";
}

QByteArray Bolt()
{
  // Fixed coordinates that fit the precipitation cloud in Compose: the top at 8.6 overlaps the
  // cloud's base at 9.2, and the bolt spans x from 6.2 to 10.6.
  return "<path d=\"M8.6 8.6 L6.2 12.2 H8 L7.2 15.6 L10.6 11.2 H8.7 L9.9 8.6 Z\" fill=\"" + QByteArray(BoltFill) +
         "\" stroke=\"" + BoltLine + "\" stroke-width=\"0.6\" stroke-linejoin=\"round\"/>";
}

QByteArray Fog()
{
  QByteArray Svg = "<g stroke=\"" + QByteArray(FogColour) + "\" stroke-width=\"1.3\" stroke-linecap=\"round\">";
  Svg += "<line x1=\"2\" y1=\"11\" x2=\"14\" y2=\"11\"/><line x1=\"3.5\" y1=\"13.6\" x2=\"12.5\" y2=\"13.6\"/>";
  return Svg + "</g>";
}

// The drawing of a name: its sky (from the ending), then what its base name holds.
QByteArray Compose(const QString& Name)
{
  TSky Sky = skNone;
  QString Base = Name;
  if (Name.endsWith(QLatin1String("_day")))
    Sky = skDay;
  else if (Name.endsWith(QLatin1String("_night")))
    Sky = skNight;
  else if (Name.endsWith(QLatin1String("_polartwilight")))
    Sky = skTwilight;
  // The base is cut only when an ending was recognised; other names are compared whole.
  if (Sky != skNone)
    Base = Name.section(u'_', 0, 0);

  QByteArray Body;
  // The moon gets a larger radius than the sun because it has no rays to fill the space. Without a
  // sky ending the body stays empty, and so does the result.
  if (Base == u"clearsky")
    Body = Celestial(Sky, 8, 8, Sky == skNight ? 5.6 : 3.6);
  else if (Base == u"fair")
    Body = Celestial(Sky, 6.2, 6.2, Sky == skNight ? 4.4 : 2.9) + Cloud(6.5, 14, 9, false);
  else if (Base == u"partlycloudy")
    Body = Celestial(Sky, 5, 5.2, Sky == skNight ? 3.8 : 2.5) + Cloud(1.5, 14, 13, false);
  else if (Base == u"cloudy")
    Body = Cloud(0.5, 13.5, 15, false);
  else if (Base == u"fog")
    Body = Cloud(2, 9, 12, false) + Fog();
  else
  {
    // The remaining names are read by their parts: "heavyrainshowers" sets Heavy, Rain and
    // Showers.
    const bool Heavy = Base.startsWith(QLatin1String("heavy"));
    const bool Light = Base.startsWith(QLatin1String("light"));
    const bool Thunder = Base.contains(QLatin1String("thunder"));
    const bool Showers = Base.contains(QLatin1String("showers"));
    const bool Rain = Base.contains(QLatin1String("rain"));
    const bool Sleet = Base.contains(QLatin1String("sleet"));
    // A base without rain, sleet or snow has no drawing.
    if (!Rain && !Sleet && !Base.contains(QLatin1String("snow")))
      return {};
    if (Showers)
      Body += Celestial(Sky, 4.4, 4.2, Sky == skNight ? 3.4 : 2.2);
    // With showers the cloud is narrower and moved right, leaving the upper left to the sun or
    // moon. Heavy or thundery weather darkens it.
    Body += Cloud(Showers ? 2.5 : 1, 9.2, Showers ? 12.5 : 14, Heavy || Thunder);
    // Light: two marks, heavy: four, else three; lightning takes the middle.
    QList<double> Xs = Light ? QList<double>{5, 10.5} : Heavy ? QList<double>{3, 6.2, 9.4, 12.6} : QList<double>{3.8, 7.8, 11.8};
    // These positions keep clear of the bolt, so thunder has fewer marks, and heavy thunder as
    // many as ordinary thunder.
    if (Thunder)
      Xs = Light ? QList<double>{4} : QList<double>{3.6, 12.4};
    for (int i = 0; i < Xs.size(); ++i)
    {
      const double Y = 10.8 + (i % 2) * 1.6;
      // Marks alternate between two heights. Sleet alternates kinds as well: three marks give
      // drop, flake, drop.
      const bool Snow = !Rain && (!Sleet || i % 2 == 1);
      Body += Snow ? Flake(Xs[i], Y) : Drop(Xs[i], Y);
    }
    if (Thunder)
      Body += Bolt();
  }
  if (Body.isEmpty())
    return {};
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\" viewBox=\"0 0 16 16\">" + Body +
         "</svg>";
}
}

QByteArray WeatherIconSvg(const QString& Name)
{
  if (!WeatherIconNames.contains(Name))
    return {};
  return Compose(Name);
}

QImage WeatherIconImage(const QString& Name, qreal Scale)
{
  static QMutex Lock;
  static QHash<QString, QImage> Made;
  // At least one pixel, even for a scale of zero. Scale 1.5 gives 24. The key holds the rounded
  // side, so scales 1 and 1.02 share one image.
  const int Side = std::max(1, static_cast<int>(std::lround(16 * Scale)));
  const QString Key = Name + u'@' + QString::number(Side);
  // Held until the return, so the cache is never changed by two threads at once and a picture is
  // not rendered twice in parallel.
  QMutexLocker Locker(&Lock);
  if (const auto Found = Made.constFind(Key); Found != Made.cend())
    return *Found;
  const QByteArray Svg = WeatherIconSvg(Name);
  if (Svg.isEmpty())
    return {};
  QSvgRenderer Renderer(Svg);
  QImage Image(Side, Side, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, so it must be cleared before the shapes are drawn.
  Image.fill(Qt::transparent);
  QPainter Painter(&Image);
  Painter.setRenderHint(QPainter::Antialiasing);
  Renderer.render(&Painter, QRectF(0, 0, Side, Side));
  // Painting is finished before the image is copied into the cache and returned.
  Painter.end();
  Made.insert(Key, Image);
  return Image;
}
