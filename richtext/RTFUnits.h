#pragma once

#include <QString>

// What the RTF reader and writer agree on.
namespace RTFUnits
{
// 1440 twips an inch, 96 pixels an inch.
constexpr double TwipsPerPixel = 15.0;
// Pictures read are image resources of this scheme and a number; the bytes of a JPEG read are
// kept beside its image (EncodedPictureName) and written again as they were.
inline const QString PictureScheme = QStringLiteral("rtfpict:");
// Font sizes either way, in points.
constexpr double MinFontSize = 1.0;
constexpr double MaxFontSize = 200.0;
// A picture wider or higher than this is written scaled down.
constexpr int MaxWrittenSide = 4000;
// Tab stops of a paragraph either way: as many as other writers keep, each within the widest
// page RTF can describe (22 inches); stops beyond either bound are left out.
constexpr int MaxTabStops = 64;
constexpr int MaxTabTwips = 31680;
}
