#include "app/passwords/NoteIconImages.h"

#include "foundation/core/ImageList.h"
#include "model/types/NoteIcon.h"

#include <QImage>

namespace
{
constexpr int NoteIconSize = 16;
}

TImageList& NoteIconImages()
{
  static TImageList List = [] {
    TImageList Result(QStringLiteral("NotesIL"), NoteIconSize, NoteIconSize);
    QImage Empty(NoteIconSize, NoteIconSize, QImage::Format_ARGB32);
    Empty.fill(Qt::transparent);
    for (int I = 0; I < StockNoteIconCount; ++I)
      Result.Add(Empty);
    return Result;
  }();
  return List;
}

void LoadNoteIcons(TNoteIconList& Icons)
{
  Icons.LoadAll();
  Icons.StoreToImageList(NoteIconImages());
}
