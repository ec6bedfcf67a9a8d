/*
 * Builds the HTML pieces and style strings put into a mail being written, and turns its body from
 * rendered text to plain text and from plain text to HTML. The functions work on strings alone and
 * keep no state between calls; what they share is the table of point sizes and the signature
 * placeholder. Both body conversions find the signature's place by searching for that placeholder,
 * then adjust the line breaks between typed text, signature and quote.
 */
#include "mail/html/ComposeHTML.h"

#include <QRegularExpression>
#include <QStringList>
#include <QtMath>

#include "foundation/text/HTMLText.h"

// Letters and underscores only, so HTML escaping leaves it unchanged and the same search works in
// plain text and in HTML.
const QString SignaturePlaceholder = QStringLiteral("____signature_placeholder____");

namespace
{
// The points of HTML sizes 1 to 7.
constexpr int SizePoints[7] = {8, 10, 12, 14, 18, 24, 36};

// Replaces the first From in Text by To; true when there was one.
bool ReplaceFirst(QString& Text, const QString& From, const QString& To)
{
  // Only the first match counts: the same text further down, as in a quoted mail, stays as it is.
  const qsizetype At = Text.indexOf(From);
  if (At < 0)
    return false;
  Text.replace(At, From.size(), To);
  return true;
}
}  // namespace

QString GetHTMLFontNames(const QString& Name)
{
  const QString Lower = Name.toLower();
  if (Lower == QLatin1String("georgia") || Lower == QLatin1String("garamond") ||
      Lower == QLatin1String("times new roman"))
    return Lower + QStringLiteral(",serif");
  if (Lower == QLatin1String("serif") || Lower == QLatin1String("sans-serif"))
    return Lower;
  return Lower + QStringLiteral(", sans-serif");
}

QString StyleValueByFont(const QFont& Font, TColor Color)
{
  // The style goes into a double-quoted attribute: nothing in a name may end the declaration,
  // the attribute or the tag.
  QString Family = Font.family();
  Family.remove(QRegularExpression(QStringLiteral("[\"'\\\\;:<>&{}]")));
  // Qt reports a size of -1 for a font set in pixels; such a font is written as 10pt.
  const int Points = Font.pointSizeF() > 0 ? qRound(Font.pointSizeF()) : 10;
  QString Style = QStringLiteral("FONT-FAMILY:%1;FONT-SIZE:%2pt;").arg(GetHTMLFontNames(Family)).arg(Points);
  // The low byte is red and is written first: 0x0000FF becomes "#ff0000".
  const TColor RGB = ColorToRGB(Color) & 0xFFFFFF;
  if (RGB != (ColorToRGB(clWindowText) & 0xFFFFFF))
    Style += QStringLiteral("COLOR:#%1%2%3;")
               .arg(RGB & 0xFF, 2, 16, QLatin1Char('0'))
               .arg((RGB >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
               .arg((RGB >> 16) & 0xFF, 2, 16, QLatin1Char('0'));
  if (Font.italic())
    Style += QStringLiteral("FONT-STYLE:italic;");
  if (Font.bold())
    Style += QStringLiteral("FONT-WEIGHT:bold;");
  // Both lines share one declaration, since a second TEXT-DECORATION would override the first.
  QString Decoration = Font.strikeOut() ? QStringLiteral("line-through") : QString();
  if (Font.underline())
    Decoration += QStringLiteral(" underline");
  if (!Decoration.isEmpty())
    Style += QStringLiteral("TEXT-DECORATION:%1;").arg(Decoration);
  return Style;
}

QString TableHTML(int Rows, int Cols, int Width, bool Percent)
{
  // At least one row and one column, which also keeps the division by Cols below from dividing by
  // zero.
  Rows = std::max(Rows, 1);
  Cols = std::max(Cols, 1);
  const QString Unit = Percent ? QStringLiteral("%") : QString();
  // Whole-number division: three columns in 100 per cent get 33 each.
  const QString Cell = QStringLiteral("<td width=%1%2></td>").arg(Width / Cols).arg(Unit);
  const QString Row = QStringLiteral("<tr>") + Cell.repeated(Cols) + QStringLiteral("</tr>");
  return QStringLiteral("<table border=1 cellspacing=0 cellpadding=2 width=%1%2>%3</table>")
    .arg(Width)
    .arg(Unit, Row.repeated(Rows));
}

QString QuoteBlockHTML(const QString& Fragment)
{
  return QStringLiteral("<BLOCKQUOTE style=\"PADDING-RIGHT:0px;PADDING-LEFT:5px;MARGIN-LEFT:5px;"
                        "BORDER-LEFT:#0000ff 2px solid;MARGIN-RIGHT:0px\">") +
         Fragment + QStringLiteral("</BLOCKQUOTE>");
}

QString PastedTextAsHTML(const QString& Text)
{
  QString Lines = Text;
  // Pairs go first; a lone "\r" replaced earlier would turn each "\r\n" into two breaks.
  Lines.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
  QStringList Escaped = Lines.split(u'\n');
  // Escaped before joining, so the <br> tags added afterwards remain tags.
  for (QString& Line : Escaped)
    Line = Line.toHtmlEscaped();
  return Escaped.join(QStringLiteral("<br>"));
}

QString PastedTextAsQuote(const QString& Text)
{
  QString Lines = Text;
  Lines.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
  // A final line end closes the last line; it starts none.
  const bool Closed = Lines.endsWith(u'\n');
  if (Closed)
    Lines.chop(1);
  // "a\n\nb\n" becomes ">a\n>\n>b\n"; an empty text becomes a single ">".
  QStringList Quoted = Lines.split(u'\n');
  for (QString& Line : Quoted)
    Line.prepend(u'>');
  return Quoted.join(u'\n') + (Closed ? QStringLiteral("\n") : QString());
}

const int* HTMLFontSizePoints()
{
  return SizePoints;
}

int32_t EmojiKeyCodePoint(const QString& Key)
{
  const qsizetype Underscore = Key.indexOf(u'_');
  if (Underscore < 0)
    return 0;
  QString Hex = Key.mid(Underscore + 1);
  if (Hex.size() % 2 != 0)
    Hex.prepend(u'0');
  bool Ok = false;
  // "1f600" is read as "01f600", giving 128512. An empty or overlong number fails the conversion,
  // and a value past the last Unicode code point also gives 0.
  const uint Value = Hex.toUInt(&Ok, 16);
  return Ok && Value <= 0x10FFFF ? int32_t(Value) : 0;
}

QString EmojiHTML(int32_t CodePoint, const QString& FontName)
{
  return QStringLiteral("<font face=\"%1\">&#%2;</font>").arg(FontName.toHtmlEscaped()).arg(CodePoint);
}

int StepHTMLFontSize(int Current, int ComposePoints, bool Up)
{
  // The document holds the size within its own limits.
  if (Current != 0)
    return Up ? Current + 1 : Current - 1;
  if (Up)
  {
    // With 12 points, up finds 14 and returns size 4, while down finds 10 and returns size 2.
    for (int I = 0; I < 7; ++I)
      if (SizePoints[I] > ComposePoints)
        return I + 1;
    return 0;
  }
  for (int I = 6; I >= 0; --I)
    if (SizePoints[I] < ComposePoints)
      return I + 1;
  return 0;
}

QString PlainBodyFromRendering(const QString& Rendering, bool HasSignature, const QString& QuoteBegin)
{
  QString Text = Rendering;
  // One pass: four line ends in a row become two.
  Text.replace(QLatin1String("\r\n\r\n"), QLatin1String("\r\n"));
  // Removed after the halving, so line ends parted by such a character were not paired, and before
  // the searches below, which need the line end and the placeholder side by side.
  Text.remove(QChar(0x200B));
  if (HasSignature)
  {
    ReplaceFirst(Text, QStringLiteral("\r\n") + SignaturePlaceholder, SignaturePlaceholder);
    if (!QuoteBegin.isEmpty())
      ReplaceFirst(Text, SignaturePlaceholder + QuoteBegin, SignaturePlaceholder + QStringLiteral("\r\n") + QuoteBegin);
  }
  // Applies without a signature too: three line ends before the quote header become two.
  if (!QuoteBegin.isEmpty())
    ReplaceFirst(Text, QStringLiteral("\r\n\r\n\r\n") + QuoteBegin, QStringLiteral("\r\n\r\n") + QuoteBegin);
  return Text;
}

QString HTMLBodyFromPlain(const QString& Text, const QString& Opening, bool HasSignature, const QString& QuoteBegin)
{
  QString Lines = Text;
  Lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  QString Html = Opening + TextToHTMLBody(Lines) + QStringLiteral("</DIV>");
  if (HasSignature)
  {
    // QuoteBegin is only tested here, not searched for. With a quote, one break after the
    // placeholder is dropped, whether or not a space precedes it.
    if (!QuoteBegin.isEmpty())
    {
      ReplaceFirst(Html, SignaturePlaceholder + QStringLiteral(" <br>"), SignaturePlaceholder + QStringLiteral("<br>"));
      ReplaceFirst(Html, SignaturePlaceholder + QStringLiteral("<br>"), SignaturePlaceholder);
    }
    // "Hi" and the placeholder in one block become "Hi&#8203;</DIV><DIV>", the placeholder and
    // "</DIV>"; the next step then strips the second DIV pair, as nothing else is in it. If text
    // follows the placeholder, that block stays.
    ReplaceFirst(Html, SignaturePlaceholder, QStringLiteral("&#8203;</DIV><DIV>") + SignaturePlaceholder);
    ReplaceFirst(Html, QStringLiteral("<DIV>") + SignaturePlaceholder + QStringLiteral("</DIV>"), SignaturePlaceholder);
  }
  else
    Html += QStringLiteral("&#8203;");
  return Html;
}
