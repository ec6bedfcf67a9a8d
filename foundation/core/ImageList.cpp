/*
 * Keeps sets of equally sized 32-bit images and fits them to the screen resolution and the dark
 * theme. Pictures enter through TBXImageListAddPicture, which brings them to the list's size.
 * ResizeImageLists later gives a base list either the images of a pre-drawn variant or its own
 * images stretched, and ExchangeImageLists trades contents between a dark list and its light
 * partner. Lists find each other by Name alone, and the functions here work on the pointers they
 * get without owning them.
 */
#include "foundation/core/ImageList.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "foundation/core/Picture.h"

namespace
{
QImage Stretched(const QImage& Image, int Width, int Height)
{
  // Converted even when the size already fits, so that the images of a list share one pixel
  // format.
  const QImage Argb = Image.convertToFormat(QImage::Format_ARGB32);
  if (Argb.width() == Width && Argb.height() == Height)
    return Argb;
  return Argb.scaled(Width, Height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The image drawn stretched on magenta, whose pixels then count as transparent.
QImage OnMagenta(const QImage& Image, int Width, int Height)
{
  QImage Canvas(Width, Height, QImage::Format_ARGB32);
  Canvas.fill(ImageListMagenta);
  {
    // The inner block ends the painter before scanLine touches the pixels below.
    QPainter Painter(&Canvas);
    Painter.setRenderHint(QPainter::SmoothPixmapTransform);
    Painter.drawImage(QRect(0, 0, Width, Height), Image);
  }
  for (int Y = 0; Y < Height; ++Y)
  {
    auto* Line = reinterpret_cast<QRgb*>(Canvas.scanLine(Y));
    for (int X = 0; X < Width; ++X)
      if (Line[X] == ImageListMagenta)
        Line[X] = 0;
  }
  return Canvas;
}

// The number a list name ends in (its last three characters), 0 when none.
int VariantNumber(const QString& Name)
{
  bool Ok = false;
  // "Menu150" gives 150, while "Icons16" gives 0 because "s16" is no number. A negative result is
  // possible ("A-15"), so callers test for > 0.
  const int Number = Name.right(3).toInt(&Ok);
  return Ok ? Number : 0;
}

TImageList* Named(const std::vector<TImageList*>& Lists, const QString& Name)
{
  for (TImageList* List : Lists)
    if (List->Name == Name)
      return List;
  return nullptr;
}

void Rebuild(TImageList& List, int Width, int Height)
{
  if (List.Toolbar)
    ResizeTBXImageList(List, Width, Height);
  else
    ResizeImageList(List, Width, Height);
}
}

TImageList::TImageList(QString Name, int Width, int Height, bool Toolbar, int Tag)
  : Name(std::move(Name)), Tag(Tag), Toolbar(Toolbar), FWidth(Width), FHeight(Height)
{
}

int TImageList::Add(const QImage& Image)
{
  FImages.append(Stretched(Image, FWidth, FHeight));
  return Count() - 1;
}

void TImageList::Delete(int Index)
{
  FImages.removeAt(Index);
}

void TImageList::AssignImages(const TImageList& Source)
{
  FWidth = Source.FWidth;
  FHeight = Source.FHeight;
  FImages = Source.FImages;
}

void TImageList::SetSize(int Width, int Height)
{
  if (Width == FWidth && Height == FHeight)
    return;
  FWidth = Width;
  FHeight = Height;
  // The old images go because they no longer fit the new size; a caller that wants to keep them
  // copies them first.
  FImages.clear();
}

int TBXImageListAddPicture(TImageList& List, const TPicture& Picture, bool Deduplicate)
{
  const QImage Image = Picture.Format() == "png" ? Stretched(Picture.Image(), List.Width(), List.Height())
                                                 : OnMagenta(Picture.Image(), List.Width(), List.Height());
  const int Index = List.Add(Image);
  if (Deduplicate)
  {
    const QImage& Added = List.Image(Index);
    for (int I = 0; I < Index; ++I)
      if (List.Image(I) == Added)
      {
        List.Delete(Index);
        // Index 0 comes back as -2 and index 3 as -5, so a negative result always means a
        // duplicate and -result - 2 gives the earlier index again.
        return -I - 2;
      }
  }
  return Index;
}

void ResizeTBXImageList(TImageList& List, int Width, int Height)
{
  if (List.Width() == Width && List.Height() == Height)
    return;
  // The stretched images are collected first because SetSize empties the list. Add then finds them
  // at the new size and does not scale them again.
  QList<QImage> Images;
  for (int I = 0; I < List.Count(); ++I)
    Images.append(Stretched(List.Image(I), Width, Height));
  List.SetSize(Width, Height);
  for (const QImage& Image : Images)
    List.Add(Image);
}

void ResizeImageList(TImageList& List, int Width, int Height)
{
  if (List.Width() == Width && List.Height() == Height)
    return;
  QList<QImage> Images;
  // Pixels that are already transparent let the magenta canvas show through and so end up
  // transparent again.
  for (int I = 0; I < List.Count(); ++I)
    Images.append(OnMagenta(List.Image(I), Width, Height));
  List.SetSize(Width, Height);
  for (const QImage& Image : Images)
    List.Add(Image);
}

void ExchangeImageList(TImageList& A, TImageList& B)
{
  // Name, Tag and Toolbar stay where they are: only size and images move, so lookups by name still
  // find the same objects.
  std::swap(A.FWidth, B.FWidth);
  std::swap(A.FHeight, B.FHeight);
  std::swap(A.FImages, B.FImages);
}

void ResizeImageLists(const std::vector<TImageList*>& Lists, double PixelsPerInch)
{
  std::vector<TImageList*> Sorted;
  for (TImageList* List : Lists)
    if (!List->Name.contains(QLatin1String("100IL")))
      Sorted.push_back(List);
  std::sort(Sorted.begin(), Sorted.end(), [](const TImageList* A, const TImageList* B) { return A->Name < B->Name; });
  for (TImageList* List : Sorted)
  {
    // Variants keep their drawn size, since they are the source for their base list.
    if (VariantNumber(List->Name) > 0)
      continue;
    double Scale = PixelsPerInch / (List->Tag == 1 ? 192.0 : 96.0);
    if (Scale == 1.0)
      continue;
    if (List->Tag == 0)
    {
      if (const TImageList* Exact = Named(Lists, List->Name + QString::number(std::lround(Scale * 100))))
      {
        List->AssignImages(*Exact);
        continue;
      }
      if (Scale >= 1.5)
      {
        int Percent = 200;
        const TImageList* Variant = Named(Lists, List->Name + "200");
        if (!Variant)
        {
          Percent = 150;
          Variant = Named(Lists, List->Name + "150");
        }
        if (Variant)
        {
          List->AssignImages(*Variant);
          // At 168 pixels per inch the scale is 1.75. Without a "175" variant, a 16-pixel list
          // takes the 32-pixel images of its "200" variant, and 1.75 / 200 * 100 = 0.875 remains,
          // which gives 28 pixels, the same as 16 * 1.75.
          Scale = Scale / Percent * 100;
        }
      }
    }
    // The scale multiplies the current size: at 1.25 a width of 16 becomes 20, and a second call
    // would make it 25.
    Rebuild(*List, int(std::lround(List->Width() * Scale)), int(std::lround(List->Height() * Scale)));
  }
}

void ExchangeImageLists(const std::vector<TImageList*>& Lists)
{
  for (TImageList* List : Lists)
  {
    if (!List->Name.startsWith(QLatin1String("Dark")) || VariantNumber(List->Name) > 0)
      continue;
    // "DarkMenu" looks for "Menu"; without such a partner the dark list stays as it is. A second
    // call swaps the contents back.
    if (TImageList* Light = Named(Lists, List->Name.mid(4)))
      ExchangeImageList(*List, *Light);
  }
}
