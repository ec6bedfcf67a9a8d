#pragma once

#include <QPoint>
#include <QSize>

#include "foundation/core/Rect.h"

// Where the square that the round avatar shows lies on a picture that is not square. The
// picture is scaled so that its shorter side fills the preview; the square starts centred on
// the longer side and moves the other way round from the mouse, as if the picture were dragged
// under it, and never leaves the picture.
struct TAvatarCrop
{
  // The scaled copy's size and the square's side and top-left corner in it.
  QSize Scaled;
  int WH = 0;
  QPoint SPos;
  // The square in the picture's own pixels.
  TRect PictureRect;
};

// Picture: the picture's size; Preview: the preview's size; PixOffset: how far the mouse was
// dragged in all, in preview pixels. Only the offset along the longer side counts. An empty
// picture or preview gives an empty crop.
TAvatarCrop AvatarCropOf(QSize Picture, QSize Preview, QPoint PixOffset);
