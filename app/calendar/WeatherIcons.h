#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// The forecast's weather pictures, one for each of the 83 icon names: drawn as SVG from a few
// shapes (sun, moon, a sun on the horizon for polar twilight, cloud, drops, flakes, lightning,
// fog) that the name picks, so that they stay sharp at any screen scale.

// The SVG of an icon name on a 16 by 16 grid; empty for a name that is no icon.
QByteArray WeatherIconSvg(const QString& Name);
// The picture at 16 px times Scale (device pixels), transparent around the shapes; null for a
// name that is no icon. Made once per name and size.
QImage WeatherIconImage(const QString& Name, qreal Scale = 1);
