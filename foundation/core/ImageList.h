#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <vector>

class TPicture;

// A list of equally sized images that menus, tool bars and views draw from, kept without
// widgets. A tool-bar list holds 32-bit images with alpha; a plain list keeps images whose
// magenta pixels count as transparent. Name and Tag follow the window's declarations: a list
// drawn at double size has Tag 1, and lists whose names end in a percentage ("…150", "…200")
// are the pre-drawn larger variants of the list named without it.
class TImageList
{
public:
  TImageList(QString Name, int Width, int Height, bool Toolbar = true, int Tag = 0);

  QString Name;
  int Tag = 0;
  bool Toolbar = true;

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  int Count() const { return static_cast<int>(FImages.size()); }
  const QImage& Image(int Index) const { return FImages.at(Index); }
  // Adds an image of the list's size; another size is stretched to it. Its position.
  int Add(const QImage& Image);
  void Delete(int Index);
  void Clear() { FImages.clear(); }
  // Takes another list's size and images.
  void AssignImages(const TImageList& Source);
  // A new image size empties the list.
  void SetSize(int Width, int Height);

  friend void ExchangeImageList(TImageList& A, TImageList& B);

private:
  int FWidth;
  int FHeight;
  QList<QImage> FImages;
};

// The transparent colour of plain image lists.
constexpr QRgb ImageListMagenta = 0xFFFF00FF;

// Adds a picture to a list: a PNG of the list's size unchanged, a PNG of another size
// stretched to it, any other picture stretched onto magenta with magenta then transparent.
// With Deduplicate an image whose pixels equal an earlier image's is taken out again and
// -(index of the earlier image) - 2 returned; otherwise the new position.
int TBXImageListAddPicture(TImageList& List, const TPicture& Picture, bool Deduplicate);

// Rebuilds a list at a new image size: a tool-bar list from its images stretched, a plain
// list from its images drawn stretched on magenta. A list of that size is left alone.
void ResizeTBXImageList(TImageList& List, int Width, int Height);
void ResizeImageList(TImageList& List, int Width, int Height);
// Swaps the contents (size and images) of two lists.
void ExchangeImageList(TImageList& A, TImageList& B);

// The image lists of one window, scaled to the screen: for each list not named as a variant
// (its last three characters are not a number above 0; names holding "100IL" are left out) the
// scale is PixelsPerInch / 96, or / 192 for a list of Tag 1. A list of Tag 0 takes the images
// of its variant for that percentage when the window has one; from 150 % on, else those of its
// "200" or "150" variant, scaled by what remains. The rest is stretched.
void ResizeImageLists(const std::vector<TImageList*>& Lists, double PixelsPerInch);
// Swaps every list named "Dark…" (not a variant) with the list of the same name without
// "Dark", for the dark theme and back.
void ExchangeImageLists(const std::vector<TImageList*>& Lists);
