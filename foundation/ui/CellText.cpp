#include "foundation/ui/CellText.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QWidget>

#include <algorithm>

namespace
{
// Right-to-left writing, its numbers, the marks that embed, override or isolate a direction,
// and the separators of lines and paragraphs.
bool RunsOtherwise(char32_t Character)
{
  switch (QChar::direction(Character))
  {
  case QChar::DirR:
  case QChar::DirAL:
  case QChar::DirAN:
  case QChar::DirB:
  case QChar::DirRLE:
  case QChar::DirRLO:
  case QChar::DirLRE:
  case QChar::DirLRO:
  case QChar::DirPDF:
  case QChar::DirRLI:
  case QChar::DirLRI:
  case QChar::DirFSI:
  case QChar::DirPDI: return true;
  default: return Character == QChar::LineSeparator;
  }
}
}

void CutOverflowingCellText(QStyleOptionViewItem& Option)
{
  if (!(Option.features & QStyleOptionViewItem::HasDisplay) || (Option.features & QStyleOptionViewItem::WrapText) ||
      Option.textElideMode != Qt::ElideRight || Option.direction != Qt::LeftToRight)
    return;
  const QFontMetrics Metrics(Option.font);
  const int Width = Option.rect.width();
  // Half as many again as the characters of average width the cell holds: a beginning that
  // long overflows in all but texts of narrow letters, and the measure below makes sure.
  const qsizetype Keep = 3 * static_cast<qsizetype>(std::max(Width, 0)) / (2 * std::max(Metrics.averageCharWidth(), 1)) + 8;
  const QString& Text = Option.text;
  // Measuring costs about what shaping the beginning costs: a text not much longer stays whole.
  if (Text.size() <= 2 * Keep)
    return;
  // A line break anywhere, or writing that runs right to left, lays the text out otherwise.
  for (qsizetype I = 0; I < Text.size(); ++I)
  {
    char32_t Character = Text[I].unicode();
    if (QChar::isHighSurrogate(Character) && I + 1 < Text.size() && Text[I + 1].isLowSurrogate())
    {
      Character = QChar::surrogateToUcs4(Text[I], Text[I + 1]);
      ++I;
    }
    if (Character < U' ' || (Character >= 0x0590 && RunsOtherwise(Character)))
      return;
  }
  // A surrogate pair is never split.
  qsizetype Cut = Keep;
  if (Text[Cut - 1].isHighSurrogate())
    --Cut;
  const QString Beginning = Text.left(Cut);
  if (Metrics.horizontalAdvance(Beginning) <= Width)
    return;
  Option.text = Beginning;
}

void DrawItemCell(QPainter& Painter, QStyleOptionViewItem& Option)
{
  CutOverflowingCellText(Option);
  const QWidget* Widget = Option.widget;
  QStyle* Style = Widget ? Widget->style() : QApplication::style();
  Style->drawControl(QStyle::CE_ItemViewItem, &Option, &Painter, Widget);
}
