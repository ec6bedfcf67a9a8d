/*
 * Supplies note-icon pictures from two sources: stock icons, whose ids run from 0 to below
 * StockNoteIconCount, and the vault's own icons. NoteIconImages builds the shared list with the
 * stock pictures, LoadNoteIcons has the vault's stored into it, and NoteIconPixmap draws one icon
 * at a requested size without that list.
 */
#include "app/passwords/NoteIconImages.h"

#include "app/passwords/StockNoteIcons.h"
#include "foundation/core/ImageList.h"
#include "model/types/NoteIcon.h"

#include <QImage>
#include <QPixmap>

namespace
{
constexpr int NoteIconSize = 16;
}

TImageList& NoteIconImages()
{
  static TImageList List = [] {
    TImageList Result(QStringLiteral("NotesIL"), NoteIconSize, NoteIconSize);
    for (int I = 0; I < StockNoteIconCount; ++I)
      Result.Add(StockNoteIcon(I).pixmap(QSize(NoteIconSize, NoteIconSize), 1.0).toImage());
    return Result;
  }();
  return List;
}

void LoadNoteIcons(TNoteIconList& Icons)
{
  Icons.LoadAll();
  Icons.StoreToImageList(NoteIconImages());
}

QPixmap NoteIconPixmap(TNoteIconList& Icons, int32_t idIcon, int Side, qreal DevicePixelRatio)
{
  if (idIcon >= 0 && idIcon < StockNoteIconCount)
    return StockNoteIcon(idIcon).pixmap(QSize(Side, Side), DevicePixelRatio);
  TNoteIcon* Icon = idIcon < 0 ? nullptr : Icons.FindIcon(idIcon);
  if (!Icon || !Icon->HasIcon() || Icon->GetIcon().Empty())
    return QPixmap();
  // With Side 16 and a ratio of 1.5 the picture is fitted into 24 pixels, and the ratio set
  // afterwards makes it show as 16.
  QPixmap Picture = QPixmap::fromImage(Icon->GetIcon().Image())
                      .scaled(qRound(Side * DevicePixelRatio), qRound(Side * DevicePixelRatio), Qt::KeepAspectRatio,
                              Qt::SmoothTransformation);
  Picture.setDevicePixelRatio(DevicePixelRatio);
  return Picture;
}
