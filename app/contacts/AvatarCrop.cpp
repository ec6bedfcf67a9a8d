#include "app/contacts/AvatarCrop.h"

#include <algorithm>
#include <cmath>

TAvatarCrop AvatarCropOf(QSize Picture, QSize Preview, QPoint PixOffset)
{
  TAvatarCrop Crop;
  if (Picture.isEmpty() || Preview.isEmpty())
    return Crop;
  // The scale is the shorter side over the preview's side along it. The scaled sizes and the
  // rectangle are worked out in whole numbers from the sides themselves: a scale kept as a
  // fraction (700 / 300) would floor an exact 300 to 299.
  const bool Portrait = Picture.width() < Picture.height();
  const int64_t Short = Portrait ? Picture.width() : Picture.height();
  const int64_t Side = Portrait ? Preview.width() : Preview.height();
  Crop.Scaled = QSize(int(Picture.width() * Side / Short), int(Picture.height() * Side / Short));
  Crop.WH = std::min(Crop.Scaled.width(), Crop.Scaled.height());
  if (Crop.Scaled.height() < Crop.Scaled.width())
  {
    const int Start = (Crop.Scaled.width() - Crop.Scaled.height()) / 2 -
                      int(std::lround(double(PixOffset.x()) * Crop.WH / Preview.height()));
    Crop.SPos = QPoint(std::clamp(Start, 0, Crop.Scaled.width() - Crop.WH), 0);
  }
  else
  {
    const int Start = (Crop.Scaled.height() - Crop.Scaled.width()) / 2 -
                      int(std::lround(double(PixOffset.y()) * Crop.WH / Preview.width()));
    Crop.SPos = QPoint(0, std::clamp(Start, 0, Crop.Scaled.height() - Crop.WH));
  }
  const auto ToPicture = [&](int64_t Scaled) { return int32_t(Scaled * Short / Side); };
  Crop.PictureRect.Left = ToPicture(Crop.SPos.x());
  Crop.PictureRect.Top = ToPicture(Crop.SPos.y());
  Crop.PictureRect.Right = Crop.PictureRect.Left + ToPicture(Crop.WH);
  Crop.PictureRect.Bottom = Crop.PictureRect.Top + ToPicture(Crop.WH);
  return Crop;
}
