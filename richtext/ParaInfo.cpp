/*
 * Turns a paragraph's block format into plain layout values in whole pixels and back. ParaInfoOf
 * reads the values, ApplyParaValues lays a set of chosen values over a style's, and WithParaInfo
 * writes the result into a format. Reading and writing have to agree on the alignment numbers, the
 * order of the six border values and the marks for raised text, or a paragraph would change just
 * by passing through.
 */
#include "richtext/ParaInfo.h"

#include "richtext/RaisedText.h"
#include "richtext/RichDocument.h"

#include <QList>
#include <QMap>
#include <algorithm>

TParaInfo ParaInfoOf(const QTextBlockFormat& format)
{
  TParaInfo info;
  const Qt::Alignment align = format.alignment() & Qt::AlignHorizontal_Mask;
  // Alignment 4 is written as justify, so it reads back as 3.
  info.Alignment = align & Qt::AlignHCenter   ? 2
                   : align & Qt::AlignRight   ? 1
                   : align & Qt::AlignJustify ? 3
                                              : 0;
  info.LeftIndent = qRound(format.leftMargin());
  info.RightIndent = qRound(format.rightMargin());
  info.FirstIndent = qRound(format.textIndent());
  info.SpaceBefore = qRound(UserTopMargin(format));
  info.SpaceAfter = qRound(format.bottomMargin());
  const int type = format.lineHeightType();
  // The room a page gives raised text is no spacing of the paragraph's own.
  if (type == QTextBlockFormat::SingleHeight || format.boolProperty(rpRaisedTextRoom))
    info.LineSpacing = 100;
  else
  {
    // Every type but proportional counts as pixels: a proportional 150 gives 150 and true, a
    // minimum height of 20 gives 20 and false.
    info.LineSpacing = qRound(format.lineHeight());
    info.LineSpacingPercent = type == QTextBlockFormat::ProportionalHeight;
  }
  // Without the property, or with a list of another length, Border keeps its defaults, and Style 0
  // means no border.
  const QList<int> border = format.property(rpParaBorder).value<QList<int>>();
  if (border.size() == 6)
    info.Border = {border[0], border[1], border[2], border[3], border[4], border[5]};
  info.StyleProtect = format.boolProperty(rpParaStyleProtect);
  return info;
}

QTextBlockFormat WithParaInfo(QTextBlockFormat format, const TParaInfo& info)
{
  static const Qt::Alignment Alignments[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter, Qt::AlignJustify,
                                             Qt::AlignJustify};
  format.setAlignment(Alignments[std::clamp(info.Alignment, 0, 4)]);
  format.setLeftMargin(info.LeftIndent);
  format.setRightMargin(info.RightIndent);
  format.setTextIndent(info.FirstIndent);
  format.setTopMargin(info.SpaceBefore);
  format.setBottomMargin(info.SpaceAfter);
  // 100 per cent goes in as single height, which ParaInfoOf reads back as 100.
  if (info.LineSpacingPercent && info.LineSpacing == 100)
    format.setLineHeight(0, QTextBlockFormat::SingleHeight);
  else
    format.setLineHeight(info.LineSpacing, info.LineSpacingPercent ? QTextBlockFormat::ProportionalHeight
                                                                   : QTextBlockFormat::MinimumHeight);
  // The line height just set is the paragraph's own; with rpRaisedTextRoom left in place
  // ParaInfoOf would ignore it and report 100.
  format.clearProperty(rpRaisedTextRoom);
  format.clearProperty(rpRaisedTextTop);
  format.clearProperty(rpRaisedTextTopSet);
  if (info.Border.Style != 0)
  {
    const TParaBorder& b = info.Border;
    format.setProperty(rpParaBorder, QVariant::fromValue(QList<int>{b.Style, b.Width, b.Left, b.Top, b.Right, b.Bottom}));
  }
  else
    format.clearProperty(rpParaBorder);
  if (info.StyleProtect)
    format.setProperty(rpParaStyleProtect, true);
  else
    format.clearProperty(rpParaStyleProtect);
  // The document keeps equal formats once only when their properties stand in the same order:
  // in the order of their numbers.
  QTextBlockFormat ordered;
  const QMap<int, QVariant> properties = format.properties();
  for (auto it = properties.begin(); it != properties.end(); ++it)
    ordered.setProperty(it.key(), it.value());
  return ordered;
}

// Border and StyleProtect come from style; those in values are ignored.
TParaInfo ApplyParaValues(const TParaInfo& style, const TParaInfo& values)
{
  TParaInfo s = style;
  s.Alignment = values.Alignment;
  s.LeftIndent = values.LeftIndent;
  s.RightIndent = values.RightIndent;
  s.FirstIndent = values.FirstIndent;
  s.SpaceBefore = values.SpaceBefore;
  s.SpaceAfter = values.SpaceAfter;
  s.LineSpacing = values.LineSpacing;
  s.LineSpacingPercent = true;
  if (s.Border.Style != 0)
  {
    // A width of 3 and a left offset of 4 need 4 + 2 = 6 pixels: a left indent of 2 becomes 6, one
    // of 10 stays.
    const int w = s.Border.Width - 1;
    s.LeftIndent = std::max(s.LeftIndent, s.Border.Left + w);
    s.SpaceBefore = std::max(s.SpaceBefore, s.Border.Top + w);
    s.RightIndent = std::max(s.RightIndent, s.Border.Right + w);
    s.SpaceAfter = std::max(s.SpaceAfter, s.Border.Bottom + w);
  }
  return s;
}
