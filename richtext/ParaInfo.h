#pragma once

#include <QTextBlockFormat>

// A paragraph's layout as the paragraph dialog sets it, in the document's pixels: the form
// the note editor's paragraphs and the style templates' paragraph styles share.
struct TParaBorder
{
  int Style = 0;  // 0: no border
  int Width = 1;
  int Left = 0, Top = 0, Right = 0, Bottom = 0;  // the offsets between the border and the text
  bool operator==(const TParaBorder&) const = default;
};

struct TParaInfo
{
  // 0 left, 1 right, 2 centre, 3 justify, 4 distribute (shown justified).
  int Alignment = 0;
  int LeftIndent = 0, RightIndent = 0;
  // Negative: the first line hangs out by that much.
  int FirstIndent = 0;
  int SpaceBefore = 0, SpaceAfter = 0;
  // In per cent when LineSpacingPercent, else in pixels of the kind the paragraph had.
  int LineSpacing = 100;
  bool LineSpacingPercent = true;
  TParaBorder Border;
  bool StyleProtect = false;
  bool operator==(const TParaInfo&) const = default;
};

TParaInfo ParaInfoOf(const QTextBlockFormat& format);
// The format with the paragraph's layout; its other properties (lists, colours) stay.
QTextBlockFormat WithParaInfo(QTextBlockFormat format, const TParaInfo& info);

// What the dialog's values make of a paragraph: alignment, indents, spacing and the line
// spacing in per cent taken over; a border keeps the text outside it, each indent and space at
// least the border's offset plus its width less one.
TParaInfo ApplyParaValues(const TParaInfo& style, const TParaInfo& values);
