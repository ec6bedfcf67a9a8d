// HTML to text on any markup (mail bodies, clipboard HTML, imported notes), and the two
// writers of plain text: as tag text it must parse back to exactly the text, as an HTML
// body its visible text must be the text as a browser would lay it out.
#include "FuzzSupport.h"

#include "foundation/text/HTMLText.h"
#include "foundation/text/TagText.h"

#include <QRegularExpression>

namespace
{
bool IsCollapsible(QChar c)
{
  return c == u' ' || c == u'\t' || c == u'\f';
}

// Code points the HTML parser replaces by U+FFFD: control characters other than the
// blanks and line breaks, and the non-characters.
bool Replaced(char32_t c)
{
  return (c >= 0x1 && c <= 0x8) || c == 0xB || (c >= 0xE && c <= 0x1F) || (c >= 0x7F && c <= 0x9F)
         || (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFF) == 0xFFFE || (c & 0xFFFF) == 0xFFFF;
}

// What rendering does to plain text: a line break of any kind becomes CR LF, a run of
// blanks one blank, blanks at either end of a line vanish, zero-width spaces are not
// shown, NUL characters are dropped and characters HTML cannot carry replaced.
QString Rendered(const QString& plain)
{
  const QStringList lines = plain.split(QRegularExpression(QStringLiteral("\\r\\n|\\r|\\n")));
  QStringList out;
  for (const QString& line : lines)
  {
    QString collapsed;
    bool space = false;
    for (char32_t c : line.toUcs4())
    {
      if (c == 0 || c == 0x200B)
        continue;
      if (c < 0x10000 && IsCollapsible(QChar(c)))
      {
        space = !collapsed.isEmpty();
        continue;
      }
      if (space)
        collapsed += u' ';
      space = false;
      collapsed += Replaced(c) ? QString(QChar(QChar::ReplacementCharacter)) : QString::fromUcs4(&c, 1);
    }
    out << collapsed;
  }
  return out.join(QStringLiteral("\r\n"));
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const QString text = ZelkFuzz::Utf8(data, size);

  TextIsHTML(text);
  HTMLToText(text, false);
  HTMLToText(text, true);

  ZelkFuzz::CheckEqual(text, TagTextToText(TextToHTML(text)), "plain text → tag text → plain text");
  ZelkFuzz::CheckEqual(Rendered(text), HTMLToText(TextToHTMLBody(text), true),
                       "plain text → HTML body → visible text");
  return 0;
}
