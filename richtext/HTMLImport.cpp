#include "richtext/HTMLImport.h"

#include "foundation/text/WellNestedHTML.h"
#include "richtext/Links.h"
#include "richtext/RichDocument.h"
#include "richtext/TagTextConverters.h"

#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextList>
#include <memory>
#include <vector>

namespace
{
constexpr int MaxNesting = 256;

// Stand-ins for the comments that mean something, carried through the reader as
// characters: non-characters, which no page may use for text. The document keeps U+FDD0 and
// U+FDD1 for the bounds of its frames, so the marks lie above them, and a page's own
// non-characters of the block are dropped.
constexpr QChar TabMark(0xFDE0);
constexpr QChar FragmentStartMark(0xFDE1);
constexpr QChar FragmentEndMark(0xFDE2);

bool IsNonCharacter(QChar c)
{
  return c.unicode() >= 0xFDD0 && c.unicode() <= 0xFDEF;
}

// Tag text's background element, "fb" with a colour, is read as a span with that background;
// a colour that cannot be read gives a span without one. The page is well nested already:
// names in lower case, attribute values in double quotes (a ">" may stand inside one).
QString BackgroundTags(const QString& page)
{
  if (!page.contains(QLatin1String("<fb")))
    return page;
  static const QRegularExpression colorAttribute(QStringLiteral("\\scolor=\"([^\"]*)\""));
  QString result;
  result.reserve(page.size());
  qsizetype p = 0;
  while (p < page.size())
  {
    const qsizetype open = page.indexOf(u'<', p);
    if (open < 0)
      break;
    qsizetype close = open + 1;
    for (bool quoted = false; close < page.size() && (quoted || page[close] != u'>'); ++close)
      if (page[close] == u'"')
        quoted = !quoted;
    if (close >= page.size())
      break;
    const QStringView tag = QStringView(page).mid(open + 1, close - open - 1);
    result += QStringView(page).mid(p, open - p);
    if (tag == u"/fb")
      result += QLatin1String("</span>");
    else if (tag == u"fb" || tag.startsWith(u"fb "))
    {
      const QRegularExpressionMatch color = colorAttribute.match(tag.toString());
      TColor value;
      if (color.hasMatch() && ParseCSSColor(color.captured(1), value))
        result += QLatin1String("<span style=\"background-color:") + ColorToQColor(value).name() + QLatin1String("\">");
      else
        result += QLatin1String("<span>");
    }
    else
      result += QStringView(page).mid(open, close + 1 - open);
    p = close + 1;
  }
  result += QStringView(page).mid(p);
  return result;
}

std::unique_ptr<TRichDocument> ReadPage(const QString& html, bool comments)
{
  QString text = html;
  text.removeIf(IsNonCharacter);
  if (comments)
  {
    text.replace(QLatin1String("<!--Tab-->"), QString(TabMark));
    text.replace(QLatin1String("<!--StartFragment-->"), QString(FragmentStartMark), Qt::CaseInsensitive);
    text.replace(QLatin1String("<!--EndFragment-->"), QString(FragmentEndMark), Qt::CaseInsensitive);
  }
  auto document = std::make_unique<TRichDocument>();
  document->setUndoRedoEnabled(false);
  document->setHtml(BackgroundTags(QString::fromUtf8(WellNestedHTML(text.toUtf8(), MaxNesting))));
  NormalizeRichView(*document);
  return document;
}

// Replaces every tab mark by a tab in the mark's format.
void PutTabs(QTextDocument& document)
{
  for (QTextCursor found = document.find(QString(TabMark)); !found.isNull();
       found = document.find(QString(TabMark), found))
    found.insertText(QStringLiteral("\t"), found.charFormat());
}

// What of the page goes in: between the fragment marks when it has both, in that order;
// else all of it. Marks that mark nothing (a second pair, one alone) are dropped.
QTextDocumentFragment Selection(QTextDocument& document)
{
  const QTextCursor startMark = document.find(QString(FragmentStartMark));
  const QTextCursor endMark = startMark.isNull() ? QTextCursor() : document.find(QString(FragmentEndMark), startMark);
  const bool fragment = !startMark.isNull() && !endMark.isNull();
  int start = fragment ? startMark.selectionEnd() : 0;
  int end = fragment ? endMark.selectionStart() : -1;
  std::vector<int> marks;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
  {
    const QString text = block.text();
    for (qsizetype i = 0; i < text.size(); ++i)
      if (text[i] == FragmentStartMark || text[i] == FragmentEndMark)
        marks.push_back(block.position() + static_cast<int>(i));
  }
  // From the back, so that the positions before each stay as they are.
  QTextCursor cursor(&document);
  for (auto mark = marks.rbegin(); mark != marks.rend(); ++mark)
  {
    cursor.setPosition(*mark);
    cursor.setPosition(*mark + 1, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    start -= *mark < start ? 1 : 0;
    end -= *mark < end ? 1 : 0;
  }
  if (!fragment)
    return QTextDocumentFragment(&document);
  cursor.setPosition(start);
  cursor.setPosition(end, QTextCursor::KeepAnchor);
  return QTextDocumentFragment(cursor);
}

// The pictures a target document needs from the page's document.
void CopyPictures(const QTextDocument& from, QTextDocument& to)
{
  for (QTextBlock block = from.begin(); block.isValid(); block = block.next())
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it)
    {
      const QTextCharFormat format = it.fragment().charFormat();
      if (!format.isImageFormat())
        continue;
      const QUrl name(format.toImageFormat().name());
      const QVariant picture = from.resource(QTextDocument::ImageResource, name);
      if (picture.isValid() && !to.resource(QTextDocument::ImageResource, name).isValid())
        to.addResource(QTextDocument::ImageResource, name, picture);
    }
}

void Insert(QTextCursor& cursor, QTextDocument& page, const QTextDocumentFragment& fragment)
{
  if (fragment.isEmpty())
    return;
  if (cursor.document() != &page)
    CopyPictures(page, *cursor.document());
  cursor.beginEditBlock();
  cursor.insertFragment(fragment);
  cursor.endEditBlock();
}
}

void NormalizeRichView(QTextDocument& document)
{
  const QColor pageLinkColor = QGuiApplication::palette().color(QPalette::Link);
  TFormatChanges changes;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it)
    {
      const QTextFragment fragment = it.fragment();
      const QTextCharFormat old = fragment.charFormat();
      QTextCharFormat format = old;
      if (format.isImageFormat())
      {
        QTextImageFormat picture = format.toImageFormat();
        const QImage image = document.resource(QTextDocument::ImageResource, QUrl(picture.name())).value<QImage>();
        if (!image.isNull() && !picture.hasProperty(QTextFormat::ImageWidth) &&
            !picture.hasProperty(QTextFormat::ImageHeight))
        {
          picture.setWidth(image.width());
          picture.setHeight(image.height());
        }
        format = picture;
      }
      else if (format.isAnchor())
      {
        if (!format.property(rpAnchorId).isValid())
          format.clearProperty(QTextFormat::AnchorName);
        if (format.anchorHref().isEmpty() && !format.hasProperty(rpLinkStyle))
        {
          // An anchor of ours stays one.
          if (format.anchorNames().isEmpty())
            format.setAnchor(false);
        }
        else if (!format.hasProperty(rpLinkStyle))
        {
          // The reader gives links the palette's link colour unless the page names its own.
          const bool ownColor =
            format.hasProperty(QTextFormat::ForegroundBrush) && format.foreground().color() != pageLinkColor;
          if (ownColor)
            format.setProperty(rpLinkStyle, lsOwnColor);
          else
          {
            SetTextColor(format, clBlue);
            format.setProperty(rpLinkStyle, lsLink);
          }
        }
      }
      if (format != old)
        changes.emplace_back(fragment, format);
    }
  QTextCursor cursor(&document);
  cursor.beginEditBlock();
  ApplyFormatChanges(cursor, changes);
  if (document.lastBlock().textList())
  {
    cursor.movePosition(QTextCursor::End);
    cursor.insertBlock(QTextBlockFormat(), document.lastBlock().charFormat());
  }
  cursor.endEditBlock();
}

void InsertHTML2(QTextCursor& cursor, const QString& html)
{
  try
  {
    if (html.isEmpty())
      return;
    const std::unique_ptr<TRichDocument> page = ReadPage(html, true);
    PutTabs(*page);
    Insert(cursor, *page, Selection(*page));
  }
  catch (...)
  {
    // Whatever a page holds, the editor stays as it was or with what went in.
  }
}

void PasteHTML2(QTextCursor& cursor, const QString& html)
{
  try
  {
    if (html.isEmpty())
      return;
    const std::unique_ptr<TRichDocument> page = ReadPage(html, false);
    Insert(cursor, *page, QTextDocumentFragment(page.get()));
  }
  catch (...)
  {
  }
}
