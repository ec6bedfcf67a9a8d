/*
 * Draws a contact as a round picture, either from its photo or as a coloured disc with initials.
 * DrawAva tries DrawPhoto first and falls back to the disc when that returns false;
 * AvatarBrightness then decides between white and black lettering.
 */
#include "controls/ContactAvatar.h"

#include "model/types/Contact.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace
{
// Below this the initials are white.
constexpr double DarkDisc = 0.6;

// The part of the photo the avatar shows: the crop the user chose when it lies within the
// photo, else the largest centred square.
QRect ShownPart(const QImage& Photo, const TRect& Crop)
{
  // An empty crop, or one reaching outside the photo, is ignored. A 300 x 200 photo then gives
  // Side 200 and the square from (50, 0).
  const QRect Chosen(Crop.Left, Crop.Top, Crop.Width(), Crop.Height());
  if (Chosen.width() > 0 && Chosen.height() > 0 && Photo.rect().contains(Chosen))
    return Chosen;
  const int Side = std::min(Photo.width(), Photo.height());
  return QRect((Photo.width() - Side) / 2, (Photo.height() - Side) / 2, Side, Side);
}

bool DrawPhoto(TContact& Contact, QPainter& Painter, const QRect& Rect)
{
  if (!Contact.HasPicture())
    return false;
  const QImage& Photo = Contact.GetPicture().Image();
  if (Photo.isNull())
    return false;
  // The clip stays set on the painter; the restore in DrawAva removes it.
  QPainterPath Circle;
  Circle.addEllipse(QRectF(Rect));
  Painter.setClipPath(Circle);
  Painter.drawImage(Rect, Photo, ShownPart(Photo, Contact.GetImageCropRect()));
  return true;
}
}

double AvatarBrightness(uint32_t AvaColor)
{
  const int Red = (AvaColor >> 16) & 0xFF;
  const int Green = (AvaColor >> 8) & 0xFF;
  const int Blue = AvaColor & 0xFF;
  // Green weighs most: 0x00FF00 gives 0.587, just under DarkDisc, so white initials; 0xFFFF00
  // gives 0.886, so black ones.
  return (0.299 * Red + 0.587 * Green + 0.114 * Blue) / 255.0;
}

void DrawAva(TContact& Contact, QPainter& Painter, const QRect& Rect, bool LastNameFirst)
{
  Painter.save();
  Painter.setRenderHint(QPainter::Antialiasing);
  Painter.setRenderHint(QPainter::SmoothPixmapTransform);
  if (!DrawPhoto(Contact, Painter, Rect))
  {
    const QColor Disc = QColor::fromRgb(Contact.FAvaColor & 0xFFFFFF);
    Painter.setPen(Qt::NoPen);
    Painter.setBrush(Disc);
    Painter.drawEllipse(QRectF(Rect));
    const QString Initials = Contact.GetInitials(LastNameFirst);
    if (!Initials.isEmpty())
    {
      QFont Font = Painter.font();
      // The letters scale with the avatar: 22 pixels at a height of 32, 44 at 64. A font's pixel
      // size must be above zero, hence the lower bound of 1.
      Font.setPixelSize(std::max(1, static_cast<int>(std::lround(Rect.height() * 22.0 / 32.0))));
      Painter.setFont(Font);
      Painter.setPen(AvatarBrightness(Contact.FAvaColor) < DarkDisc ? Qt::white : Qt::black);
      Painter.drawText(Rect.translated(0, 1), Qt::AlignCenter | Qt::TextSingleLine, Initials);
    }
  }
  Painter.restore();
}
