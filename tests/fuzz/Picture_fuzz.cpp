// Stored pictures of any content: they load or raise EInvalidGraphic, and a loaded picture is
// within the bounds.
#include "FuzzSupport.h"

#include <QBuffer>

#include "foundation/core/Picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  QBuffer Stream;
  Stream.setData(ZelkFuzz::Bytes(data, size));
  Stream.open(QIODevice::ReadOnly);
  TPicture Picture;
  TRect Crop;
  try
  {
    PictureLoadFromStream(Picture, Stream, Crop);
  }
  catch (const EInvalidGraphic&)
  {
    ZelkFuzz::Check(Picture.Empty(), "a picture that failed is empty");
    return 0;
  }
  ZelkFuzz::Check(Picture.Width() <= MaxPictureSide && Picture.Height() <= MaxPictureSide &&
                    int64_t(Picture.Width()) * Picture.Height() <= MaxPicturePixels,
                  "a loaded picture is within the bounds");
  return 0;
}
