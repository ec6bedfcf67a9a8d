#pragma once

#include <QIcon>

class QWidget;

// The pictures of the print preview's and the PDF viewers' bars that the style has none of,
// drawn in the widget's text colour: a magnifier with a plus or a minus, a printer, an arrow
// turning to the left and a text cursor.
enum class TPreviewGlyph
{
  ZoomIn,
  ZoomOut,
  Printer,
  RotateLeft,
  SelectText
};

QIcon GlyphIcon(const QWidget* Widget, TPreviewGlyph Glyph);
