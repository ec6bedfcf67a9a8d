// Text pasted into a page: its hashtags and the end of a link it is typed after. Every tag
// reported stands in the text after a "#" and holds none of the characters that end one; a
// link the text is typed after never takes the text in, and nothing of the text is lost.
#include "FuzzSupport.h"

#include "foundation/text/DocumentURLs.h"
#include "richtext/Links.h"
#include "richtext/RichDocument.h"
#include "richtext/TypingRules.h"

#include <QRegularExpression>
#include <QTextCursor>

namespace
{
void CheckTags(const QString& text)
{
  const QStringList tags = ScanForTags(text);
  ZelkFuzz::Check(tags.size() <= text.count(u'#'), "no more tags than hashes");
  qsizetype from = 0;
  for (const QString& tag : tags)
  {
    for (const QChar c : {u'#', u' ', u'\t', u'\r', u'\n', u',', u'.', u';'})
      ZelkFuzz::Check(!tag.contains(c), "a tag holds no character that ends it");
    const qsizetype at = text.indexOf(u'#' + tag, from);
    ZelkFuzz::Check(at >= 0, "each tag stands after a hash, in text order");
    from = at + 1;
  }
}

void CheckLinkEnd(const QString& text)
{
  // The text typed after a link, character by character as the page's rules take it.
  TRichDocument document;
  QTextCursor cursor(&document);
  QTextCharFormat link = RVConvertHypertextStyle(QTextCharFormat(), true);
  link.setAnchorHref(QStringLiteral("https://example.org"));
  cursor.insertText(QStringLiteral("example.org"), link);
  const int linkEnd = cursor.position();
  // The page takes line breaks of any kind as paragraphs; the document's own markers of frames
  // are no text anyone types.
  QString typed = text.left(200);
  for (QChar& c : typed)
    if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator || c == u'\r')
      c = u'\n';
    else if (c == QChar(0xFDD0) || c == QChar(0xFDD1) || c == QChar::Nbsp || c.isNull())
      c = u'?';
  for (const QChar c : typed)
  {
    TerminateHyperlink(cursor, RVConvertHypertextStyle, c == u'\t' || c == u' ' || c == u',');
    if (c == u'\n')
      cursor.insertBlock();
    else
      cursor.insertText(QString(c));
    if (c == u' ' || c == u',' || c == u'\t')
      DetectURL(cursor, RVConvertHypertextStyle, false, false, -1, false);
  }
  ZelkFuzz::CheckEqual(QStringLiteral("example.org") + typed, document.toPlainText(), "nothing typed is lost");
  // What follows the first blank after the link is never part of it.
  const int blank = document.toPlainText().indexOf(QRegularExpression(QStringLiteral("[ \\t,\\n]")), linkEnd);
  if (blank >= 0 && blank + 1 < document.characterCount() - 1)
  {
    QTextCursor after(&document);
    after.setPosition(blank + 1);
    after.setPosition(blank + 2, QTextCursor::KeepAnchor);
    ZelkFuzz::Check(after.charFormat().anchorHref() != QLatin1String("https://example.org"),
                    "text after the link's end is not the link");
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const QString text = ZelkFuzz::Utf8(data, size);
  CheckTags(text);
  CheckLinkEnd(text);
  return 0;
}
